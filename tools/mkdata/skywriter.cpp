/*
 * Turns small specs and colour callbacks into complete file images in memory: binary tables, sky
 * text files and a DDS picture. The binary encoders size their buffer up front and then write
 * fields at fixed offsets, so bytes they do not touch keep the fill value. The text writers append
 * a header and then one block or line per entry, sharing skyRgbLine and skyValueLine for
 * comma-separated values. No state is kept between calls, and callers choose the values, including
 * counts that differ from the entries written.
 */
#include "tools/mkdata/skywriter.h"

#include <cstdio>
#include <cstring>

#include "imbrel/data/recordbytes.h"

namespace MkData {

std::vector<uint8_t> encodeMapInfo(const std::vector<MapPointSpec>& points) {
    std::vector<uint8_t> out(328, 0);
    for (const MapPointSpec& p : points) {
        // The index must be 0 to 15: the x/z pairs fill bytes 8 to 135 and the flags start at 136.
        // Index 3 puts x at 32, z at 36 and its flag at 148. A repeated index overwrites the
        // earlier point.
        size_t i = static_cast<size_t>(p.index);
        RecordBytes::putF32(out.data(), 8 + 8 * i, p.x);
        RecordBytes::putF32(out.data(), 12 + 8 * i, p.z);
        RecordBytes::putU32(out.data(), 136 + 4 * i, p.enabled ? 1 : 0);
    }
    return out;
}

std::vector<uint8_t> encodeRegionTable(const std::vector<RegionSpec>& regions) {
    std::vector<uint8_t> out(32 * 48, 0);
    for (size_t r = 0; r < regions.size() && r < 32; ++r) {
        // At most 39 bytes are copied into the zeroed record, so byte 39 stays zero and ends the
        // name before the kind at byte 40. Regions past the 32nd are dropped.
        std::memcpy(out.data() + 48 * r, regions[r].name.data(),
                    std::min<size_t>(regions[r].name.size(), 39));
        RecordBytes::putU32(out.data(), 48 * r + 40, regions[r].kind);
    }
    return out;
}

std::vector<uint8_t> encodeNpcPlacements(const std::vector<float>& facings, size_t tail) {
    // All bytes but the facings stay 0xAB, so unset fields are not zero. Two facings with a tail
    // of 3 give 35 bytes, with facings at 12 and 28.
    std::vector<uint8_t> out(16 * facings.size() + tail, 0xAB);
    for (size_t k = 0; k < facings.size(); ++k) RecordBytes::putF32(out.data(), 16 * k + 12, facings[k]);
    return out;
}

std::string windText(const std::vector<WindSpec>& fronts, long long count) {
    // A count of zero or more is written as given, even if it disagrees with the blocks below;
    // only a negative one is replaced by the real number.
    std::string out =
        "# wind fronts\nWIND_COUNT " + std::to_string(count < 0 ? (long long)fronts.size() : count) + "\n";
    char line[160];
    for (size_t i = 0; i < fronts.size(); ++i) {
        // %g keeps six significant digits, so 0.1234567 is written as 0.123457.
        std::snprintf(line, sizeof line, "[front %zu]\nSpeed %g\nInit %g\nDelay %g\nend\n", i,
                      fronts[i].speed, fronts[i].init, fronts[i].delay);
        out += line;
    }
    return out;
}

std::string weatherText(const WeatherCode& code, int days) {
    std::string out = "# weather codes per hour\n";
    // Zero or negative days leave just the heading line.
    for (int d = 0; d < days; ++d) {
        out += std::to_string(d) + "DAY ";
        for (int h = 0; h < 24; ++h) out += (h ? "," : "") + std::to_string(code(d, h));
        out += "\n";
    }
    return out;
}

namespace {

std::string skyRgbLine(const std::string& key, uint32_t rgb) {
    // Bits above the low 24 are ignored: 0xFF8000 becomes "255,128,0".
    return key + " " + std::to_string((rgb >> 16) & 0xFF) + "," + std::to_string((rgb >> 8) & 0xFF) + "," +
           std::to_string(rgb & 0xFF) + "\n";
}

}  // namespace

std::string lightMapText(const std::vector<LampSpec>& lamps, long long count) {
    std::string out = "LIGHT_COUNT " + std::to_string(count < 0 ? (long long)lamps.size() : count) + "\n";
    char line[400];
    for (size_t i = 0; i < lamps.size(); ++i) {
        const LampSpec& l = lamps[i];
        std::snprintf(line, sizeof line,
                      "[lamp %zu]\nAmbient %g,%g,%g\nDiffuse %g,%g,%g\nSpecular %g,%g,%g\nPosition %g,%g,%g\n"
                      "Range %g\nAlways %d\nSwing %d\nend\n",
                      i, l.ambient[0], l.ambient[1], l.ambient[2], l.diffuse[0], l.diffuse[1], l.diffuse[2],
                      l.specular[0], l.specular[1], l.specular[2], l.position[0], l.position[1],
                      l.position[2], l.range, l.always, l.swing);
        out += line;
    }
    return out;
}

std::string starDomeText(const SlotColour& colour) {
    std::string out;
    // The callback gets the slot first and the entry second, 48 of each, 2304 calls in all.
    for (int slot = 0; slot < 48; ++slot) {
        out += "[slot " + std::to_string(slot) + "]\n";
        for (int k = 0; k < 48; ++k) out += skyRgbLine(std::to_string(k), colour(slot, k));
        out += "end\n";
    }
    return out;
}

std::string fogText(const std::string& start, const std::string& end, int fogData, const SlotColour& colour) {
    std::string out =
        "FOG_START " + start + "\nFOG_END " + end + "\nFOG_DATA " + std::to_string(fogData) + "\n";
    // Returning here means the colour callback is not called when fogData is 0, so it may be empty
    // in that case.
    if (fogData == 0) return out;
    out += "[colours]\n";
    char key[8];
    for (int j = 0; j < 48; ++j) {
        // Two slots make an hour: j = 1 gives "00:30" and j = 47 gives "23:30". The entry passed
        // to the callback is always 0.
        std::snprintf(key, sizeof key, "%02d:%02d", j / 2, (j % 2) * 30);
        out += skyRgbLine(key, colour(j, 0));
    }
    return out;
}

std::string cloudDomeText(const SlotColour& layer1, const SlotColour& layer2) {
    std::string out;
    char line[96];
    for (int slot = 0; slot < 48; ++slot) {
        out += "[slot " + std::to_string(slot) + "]\n";
        for (int k = 0; k < 48; ++k) {
            uint32_t a = layer1(slot, k), b = layer2(slot, k);
            // Both layers share one line under one key: 0x102030 and 0xFFFFFF for entry 5 give "5
            // 16,32,48,255,255,255".
            std::snprintf(line, sizeof line, "%d %u,%u,%u,%u,%u,%u\n", k, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                          a & 0xFF, (b >> 16) & 0xFF, (b >> 8) & 0xFF, b & 0xFF);
            out += line;
        }
        out += "end\n";
    }
    return out;
}

namespace {

std::string skyValueLine(const std::string& key, const std::vector<int>& values) {
    std::string out = key + " ";
    // The comma goes before each value but the first, so {3, 5} gives "3,5"; an empty list leaves
    // the key and a blank.
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
    return out + "\n";
}

void putLe32(std::vector<uint8_t>& out, size_t offset, uint32_t v) {
    // Shifting writes the lowest byte first whatever the host's byte order. The buffer must
    // already reach offset + 4, since nothing is grown here.
    for (int i = 0; i < 4; ++i) out[offset + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::string cloudPatternText(const std::vector<int>& daySpeeds, const std::vector<int>& cloud1,
                             const std::vector<int>& cloud2) {
    return skyValueLine("CLOUD_SPEED", daySpeeds) + skyValueLine("CLOUD1", cloud1) +
           skyValueLine("CLOUD2", cloud2);
}

std::string lensFlareText(const std::vector<FlareSpotSpec>& spots, int textureCount,
                          const std::string& border, int spotCount) {
    // The border is text and is copied unchanged, so its number format is the caller's choice.
    std::string out = "SPOT_COUNT " + std::to_string(spotCount < 0 ? int(spots.size()) : spotCount) +
                      "\nTEXTURE_COUNT " + std::to_string(textureCount) + "\nINTENSITY_BORDER " + border +
                      "\n";
    char line[256];
    for (size_t i = 0; i < spots.size(); ++i) {
        const FlareSpotSpec& s = spots[i];
        std::snprintf(line, sizeof line,
                      "[spot %zu]\nTEXTURE_ID %d\nRADIUS %g\nPOSITION %g\nCOLOR %d,%d,%d,%d\nend\n", i,
                      s.textureId, s.radius, s.position, s.red, s.green, s.blue, s.alpha);
        out += line;
    }
    return out;
}

std::vector<uint8_t> encodeDds(uint32_t width, uint32_t height,
                               const std::function<uint32_t(int x, int y)>& argb) {
    // The 128 bytes are the 4-byte magic plus the 124-byte DDS header. Widening width to size_t
    // keeps the product from wrapping at 32 bits.
    std::vector<uint8_t> out(128 + size_t(width) * height * 4, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putLe32(out, 4, 124);
    putLe32(out, 8, 0x100F);  // caps, height, width, pitch, pixel format
    putLe32(out, 12, height);
    putLe32(out, 16, width);
    putLe32(out, 20, width * 4);
    putLe32(out, 28, 1);
    putLe32(out, 76, 32);
    putLe32(out, 80, 0x41);  // RGB with alpha
    putLe32(out, 88, 32);
    // The masks for red, green, blue and alpha must match the 0xAARRGGBB value from the callback,
    // which is stored as the bytes B, G, R, A.
    putLe32(out, 92, 0x00FF0000u);
    putLe32(out, 96, 0x0000FF00u);
    putLe32(out, 100, 0x000000FFu);
    putLe32(out, 104, 0xFF000000u);
    putLe32(out, 108, 0x1000);
    // Rows follow each other from y = 0 without padding, matching the pitch of width * 4. In a 2
    // by 2 picture, pixel (1, 1) starts at byte 140.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            putLe32(out, 128 + (size_t(y) * width + x) * 4, argb(int(x), int(y)));
    return out;
}

}  // namespace MkData
