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

}  // namespace MkData
