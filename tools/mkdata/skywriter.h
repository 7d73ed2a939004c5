#pragma once
// Byte images of the per-map tables and the sky text files the world reads, for tests, fuzz seeds
// and the demo data.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MkData {

struct MapPointSpec {
    int index;
    float x, z;
    bool enabled;
};
// map<code>.bin: 328 bytes with the given points (others zero and disabled).
std::vector<uint8_t> encodeMapInfo(const std::vector<MapPointSpec>& points);

struct RegionSpec {
    std::string name;  // bytes as stored (CP949), cut to 39
    uint32_t kind;
};
// regiontable<code>.bin: 32 records of 48 bytes, the given regions first.
std::vector<uint8_t> encodeRegionTable(const std::vector<RegionSpec>& regions);
// npc<code>.arr: one 16-byte record per facing, then `tail` stray bytes.
std::vector<uint8_t> encodeNpcPlacements(const std::vector<float>& facings, size_t tail = 0);

struct WindSpec {
    float speed, init, delay;
};
// wind%d.txt with its count line (count < 0: the number of fronts).
std::string windText(const std::vector<WindSpec>& fronts, long long count = -1);
// weather%d.txt: lines 0DAY .. (days - 1)DAY, each with 24 codes (fewer days leave the rest out).
using WeatherCode = std::function<int(int day, int hour)>;
std::string weatherText(const WeatherCode& code, int days = 10);

// 0xRRGGBB per half-hour slot and entry.
using SlotColour = std::function<uint32_t(int slot, int entry)>;
// stardome%d.txt: 48 blocks of 48 keyed vertex colours.
std::string starDomeText(const SlotColour& colour);
// fog%d.txt; with fogData 0 no colour lines follow.
std::string fogText(const std::string& start, const std::string& end, int fogData, const SlotColour& colour);

struct LampSpec {
    float ambient[3], diffuse[3], specular[3], position[3];
    float range;
    int always, swing;
};
// light_map%d.txt with its count line (count < 0: the number of lamps).
std::string lightMapText(const std::vector<LampSpec>& lamps, long long count = -1);

// clouddome%d.txt: 48 blocks of 48 keyed lines of layer 1 then layer 2 colours.
std::string cloudDomeText(const SlotColour& layer1, const SlotColour& layer2);
// cloudpattern%d_%d.txt: CLOUD_SPEED, CLOUD1 and CLOUD2 lines with the values given.
std::string cloudPatternText(const std::vector<int>& daySpeeds, const std::vector<int>& cloud1,
                             const std::vector<int>& cloud2);

struct FlareSpotSpec {
    int textureId;
    float radius, position;
    int red, green, blue, alpha;
};
// lensflare.txt with its counts (spotCount < 0: the number of spots).
std::string lensFlareText(const std::vector<FlareSpotSpec>& spots, int textureCount,
                          const std::string& border, int spotCount = -1);

// An uncompressed 32-bit DDS picture (A8R8G8B8, one level) of `argb(x, y)`.
std::vector<uint8_t> encodeDds(uint32_t width, uint32_t height,
                               const std::function<uint32_t(int x, int y)>& argb);

}  // namespace MkData
