/*
 * Parses a word-per-line world source into lists of rows, then encodes those lists as the files of
 * one map, with a fixed set of sky pictures added for map 0. buildWorldSet reads the whole source
 * before it appends anything, so a refused source leaves the output list as it was. The sky tables
 * share one curve, daylight(), over 48 half-hour slots: sky, cloud and fog colours, materials and
 * lights derive from it, so they brighten and darken together. The encoders keep no state, and the
 * pictures are computed pixel by pixel from formulas.
 */
#include "tools/mkdata/worldset.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <cmath>
#include <map>
#include <sstream>

#include "imbrel/data/recordbytes.h"
#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/mkdata/skywriter.h"

namespace MkData {

namespace {

// Slots in a day. The light table's block offsets (2304 = 48 slots x 48 bytes, and so on) are
// written out as numbers, so a change here alone would break that layout.
constexpr int SKY_SLOTS = 48;
// The scene ambient at midnight and at noon. The ground and the figures are drawn as texture x lit
// colour x 2 with the ground's baked colours halved, so a lit colour of one half shows a texture as it
// is: the tables below give about that on open ground at noon (ambient x material ambient plus sun x
// N.L x the baked colour) and less towards midnight. The brightness option adds up to 50 to each
// ambient channel, summed in 8 bits: the noon value leaves room for it.
constexpr float NIGHT_AMBIENT = 40.0f, NOON_AMBIENT = 80.0f;

// Daylight of a half-hour slot: 0 at midnight, 1 at noon.
float daylight(int slot) {
    // One cosine turn over the day: slot 12 gives 0.5, slot 24 gives 1 and slot 36 is back at 0.5,
    // so the last slot leads into slot 0 without a jump.
    return 0.5f - 0.5f * std::cos(static_cast<float>(slot) * 6.2831853f / SKY_SLOTS);
}

uint32_t rgbOf(float r, float g, float b) {
    // Clamps before scaling, since a value above 1 would spill into the bits of the next channel.
    // Rounding goes to the nearest step: 0.5 x 255 = 127.5 becomes 128.
    auto ch = [](float v) {
        return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
    };
    return ch(r) << 16 | ch(g) << 8 | ch(b);
}

// Sky colour of a slot at a dome vertex: deep blue at night, light blue by day, paler towards the
// horizon (the higher vertex numbers).
uint32_t skyColour(int slot, int vertex) {
    const float d = daylight(slot);
    // Vertex 47 gives h = 1. The horizon term is h x d, so it fades out at night: at noon red runs
    // from 0.5 at vertex 0 to 0.7 at vertex 47, while at midnight every vertex has 0.05.
    const float h = static_cast<float>(vertex) / 47.0f;
    return rgbOf(0.05f + 0.45f * d + 0.2f * h * d, 0.07f + 0.55f * d + 0.15f * h * d, 0.15f + 0.75f * d);
}

std::string worldCode(int map) {
    std::string code = std::to_string(map);
    // Pads to three digits for the file names: 7 becomes "007". The size test keeps the unsigned
    // subtraction from wrapping when the number is longer than three digits.
    return std::string(code.size() < 3 ? 3 - code.size() : 0, '0') + code;
}

// Paints a bright core inside half the radius and the edge colour around it. With `disc` the
// pixels beyond 0.9 of the radius keep the edge's colour but lose their alpha, so the square's
// corners do not show.
std::vector<uint8_t> skyPicture(int size, uint32_t centre, uint32_t edge, bool disc) {
    return ddsArgb(size, size, [=](int x, int y) {
        // Measures from the pixel's middle, scaled to -1..1: in a 64-pixel picture x = 0 gives
        // -0.984 and x = 63 gives 0.984, so the picture is symmetric.
        const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2 - 1;
        const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2 - 1;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (disc && r > 0.9f) return edge & 0x00FFFFFFu;
        return r < 0.5f ? centre : edge;
    });
}

}  // namespace

// Lays the records out by slot, then material: 48 x 3 x 68 = 9792 bytes, where 204 is the three
// materials of one slot. Slot 2, material 1 starts at 2 x 204 + 68 = 476.
std::vector<uint8_t> encodeMaterialTable() {
    std::vector<uint8_t> out(SKY_SLOTS * 3 * 68, 0);
    for (int s = 0; s < SKY_SLOTS; ++s) {
        const float d = daylight(s);
        const float ambient = 0.4f + 0.1f * d, diffuse = 0.6f + 0.1f * d;
        for (int m = 0; m < 3; ++m) {
            const size_t at = static_cast<size_t>(s) * 204 + static_cast<size_t>(m) * 68;
            // Seventeen floats fill a 68-byte record exactly. The three materials of a slot differ
            // only in the last one: 10, 20 and 30.
            const float values[17] = {ambient,
                                      ambient,
                                      ambient,
                                      1,
                                      diffuse,
                                      diffuse,
                                      diffuse,
                                      1,
                                      0.1f,
                                      0.1f,
                                      0.1f,
                                      1,
                                      0,
                                      0,
                                      0,
                                      1,
                                      10.0f + 10.0f * static_cast<float>(m)};
            for (int i = 0; i < 17; ++i)
                RecordBytes::putF32(out.data(), at + 4 * static_cast<size_t>(i), values[i]);
        }
    }
    return out;
}

// The table is a run of blocks, not one record per slot: 48-byte sun lights from 0, a byte per
// slot from 2304, character lights from 2352, a byte per slot from 4656, floats from 4704 and
// 4896, and four ambient bytes per slot from 5088 to the end at 5280.
std::vector<uint8_t> encodeLightTable() {
    std::vector<uint8_t> out(5280, 0);
    uint8_t* p = out.data();
    for (int s = 0; s < SKY_SLOTS; ++s) {
        const float d = daylight(s), sun = 0.2f + 0.8f * d;
        // Ambient, diffuse, specular. The sun is slightly warm; the character light is a fill for the
        // night and nearly off by day.
        const float sunColour[3] = {0.1f * sun, 0.75f * sun, 0.2f * d};
        const float characterColour[3] = {0.05f + 0.15f * (1 - d), 0.1f + 0.3f * (1 - d), 0.0f};
        for (int i = 0; i < 3; ++i) {
            // Each light is three colours of four floats, 16 bytes apart. The character block
            // repeats the layout 2352 bytes on: slot 1's second colour is at 64 in the first block
            // and at 2416 in the other.
            const size_t at = static_cast<size_t>(48 * s + 16 * i), character = 2352 + at;
            for (int c = 0; c < 3; ++c) {
                RecordBytes::putF32(p, at + 4 * static_cast<size_t>(c),
                                    sunColour[i] * (c == 2 ? 0.95f : 1.0f));
                RecordBytes::putF32(p, character + 4 * static_cast<size_t>(c), characterColour[i]);
            }
            RecordBytes::putF32(p, at + 12, 1.0f);
            RecordBytes::putF32(p, character + 12, 1.0f);
        }
        p[2304 + s] = 0;
        p[4656 + s] = 0;
        RecordBytes::putF32(p, 4704 + 4 * static_cast<size_t>(s), 80.0f);
        // Runs against the daylight: 1 at midnight, 0 at noon.
        RecordBytes::putF32(p, 4896 + 4 * static_cast<size_t>(s), 1.0f - d);
        // B, G, R, A.
        const auto a = static_cast<uint8_t>(NIGHT_AMBIENT + (NOON_AMBIENT - NIGHT_AMBIENT) * d);
        const size_t at = 5088 + 4 * static_cast<size_t>(s);
        // Green and red are cut down from the truncated byte `a`, so blue stays the strongest
        // channel and a slight blue tint remains at every slot.
        p[at] = a;
        p[at + 1] = static_cast<uint8_t>(a * 0.95f);
        p[at + 2] = static_cast<uint8_t>(a * 0.9f);
        p[at + 3] = 255;
    }
    return out;
}

// The clouds' colours: by night close to the sky behind them (a little lighter, so that they show as
// faint shapes against the stars), by day near white. The cloud pictures multiply them.
std::string cloudDomeText() {
    std::string out;
    for (int s = 0; s < SKY_SLOTS; ++s) {
        out += "SLOT " + std::to_string(s) + "\r\n";
        const float d = daylight(s);
        for (int k = 0; k < 48; ++k) {
            const uint32_t sky = skyColour(s, k);
            auto mixed = [&](int shift, float dayValue) {
                // The night value is the sky's own channel times 1.4, held at 1. The result moves
                // from it to `dayValue` with the daylight: red at vertex 0 is 13 x 1.4, about 18,
                // at midnight and 0.97 x 255, about 247, at noon.
                const float night =
                    std::fmin(1.0f, static_cast<float>((sky >> shift) & 0xFF) / 255.0f * 1.4f);
                return std::to_string(std::lround((night + (dayValue - night) * d) * 255.0f));
            };
            // Each vertex line carries two colours. At midnight the day values have no weight, so
            // both are the same; by day the second is the darker one.
            const std::string first = mixed(16, 0.97f) + "," + mixed(8, 0.97f) + "," + mixed(0, 1.0f);
            const std::string second = mixed(16, 0.85f) + "," + mixed(8, 0.86f) + "," + mixed(0, 0.9f);
            out += std::to_string(k) + " " + first + "," + second + "\r\n";
        }
        out += "END " + std::to_string(s) + "\r\n";
    }
    return out;
}

std::string cloudPatternText(int speed) {
    // The slower the clock, the longer the pattern: speed 16 gives e = 3, so 30 values for the
    // first cloud layer and 60 for the second. `speed` must be a divisor of 48; buildWorldSet
    // checks this before it calls.
    const int e = 48 / speed;
    auto values = [](int count, int first) {
        std::string s;
        // Alternates between `first` and the number after it: 1,2,1,2 and so on.
        for (int i = 0; i < count; ++i) s += (i ? "," : "") + std::to_string(first + i % 2);
        return s;
    };
    std::string out = "CLOUD_SPEED 1,1,2,1,1,2,1,1,2,1\r\n";
    out += "CLOUD1 " + values(e * 10, 1) + "\r\n";
    out += "CLOUD2 " + values(e * 20, 1) + "\r\n";
    return out;
}

std::vector<uint8_t> encodeSoundTable(const std::vector<SoundSourceRow>& rows) {
    std::vector<uint8_t> out(256 * 48, 0);
    for (const SoundSourceRow& r : rows) {
        // The index picks the record, so the order of the rows does not matter, except that a
        // later row with the same index replaces the earlier one. The mask keeps the write inside
        // the 256 records. Indexes without a row stay all zero.
        const size_t at = static_cast<size_t>(r.index & 0xFF) * 48;
        RecordBytes::putU32(out.data(), at, r.id);
        // One flag per hour of the day, all set.
        for (int h = 0; h < 24; ++h) out[at + 4 + static_cast<size_t>(h)] = 1;
        RecordBytes::putF32(out.data(), at + 32, r.x);
        RecordBytes::putF32(out.data(), at + 40, r.z);
        RecordBytes::putF32(out.data(), at + 44, r.distance);
    }
    return out;
}

bool isWorldSource(const std::string& source) {
    return sourceKindWord(source) == "@world";
}

bool buildWorldSet(const std::string& source, std::vector<MapFile>& out, std::string* error) {
    SourceLines lines(source);
    int map = -1;
    std::vector<MapPointSpec> points;
    std::vector<RegionSpec> regions;
    std::vector<float> facings;
    // The five names are there from the start, so each table gets its file even without a row, and
    // a name outside this list can be told apart by count().
    std::map<std::string, std::vector<SoundSourceRow>> sounds{
        {"wlk", {}}, {"run", {}}, {"bgm", {}}, {"bge", {}}, {"eff", {}}};
    std::vector<int> speeds;
    std::vector<LampSpec> lamps;
    std::vector<int> rainDays, snowDays;
    std::vector<std::pair<float, float>> starts;
    std::vector<int> startMaps;
    auto fail = [&](const std::string& why) { return lines.fail(error, why); };
    std::istringstream& words = lines.words();
    std::string word;
    while (lines.next(word)) {
        if (word == "@world") {
            if (!(words >> map) || map < 0 || map > 999) return fail("map number 0 to 999 expected");
            continue;
        }
        // `map` stays -1 until an @world line is read; the check gives the later lines a map to
        // belong to, which a start line uses as its default.
        if (map < 0) return fail("@world must come first");
        if (word == "point") {
            MapPointSpec p{};
            int enabled = 0;
            if (!(words >> p.index >> p.x >> p.z >> enabled) || p.index < 0 || p.index > 15)
                return fail("point INDEX(0-15) X Z ENABLED expected");
            p.enabled = enabled != 0;
            points.push_back(p);
        } else if (word == "region") {
            std::string name;
            RegionSpec r{};
            if (!(words >> name >> r.kind) || regions.size() >= 32) return fail("region NAME KIND expected");
            // The limit counts bytes after the conversion, not letters: a Hangul syllable takes
            // two bytes in CP949, so 19 of them fit and 20 do not.
            if (!toCp949(name, r.name) || r.name.size() > 39)
                return fail("region name not CP949 or too long");
            regions.push_back(r);
        } else if (word == "facing") {
            float f;
            if (!(words >> f)) return fail("facing DEGREES expected");
            facings.push_back(f);
        } else if (word == "sound") {
            std::string table;
            SoundSourceRow row;
            // The id is read whole: nine digits do not survive a float.
            if (!(words >> table >> row.index >> row.id >> row.x >> row.z >> row.distance) ||
                !sounds.count(table) || row.index < 1 || row.index > 255)
                return fail("sound wlk|run|bgm|bge|eff INDEX(1-255) ID X Z DISTANCE expected");
            sounds[table].push_back(row);
        } else if (word == "speeds") {
            int s;
            while (words >> s) {
                // Each value is budgeted at four characters in the longer layer of 20 x 48 / s
                // values. Speed 8 gives 6 x 20 x 4 = 480 and passes; speed 6 gives 640 and is
                // refused. What passes is 8, 12, 16, 24 and 48.
                if (s < 1 || s > 48 || 48 % s != 0 || (48 / s) * 20 * 4 > 500)
                    return fail("speed whose cloud patterns fit a line expected");
                speeds.push_back(s);
            }
        } else if (word == "lamp") {
            LampSpec l{};
            if (!(words >> l.position[0] >> l.position[1] >> l.position[2] >> l.range))
                return fail("lamp X Y Z RANGE expected");
            // The source sets only place and range; each lamp gets the same warm colour, with less
            // blue in the diffuse part.
            for (int c = 0; c < 3; ++c) {
                l.ambient[c] = 0.2f;
                l.diffuse[c] = c == 2 ? 0.6f : 0.9f;
                l.specular[c] = 0.1f;
            }
            l.always = 0;
            l.swing = 1;
            lamps.push_back(l);
        } else if (word == "weather") {
            std::string kind;
            int day;
            words >> kind;
            // An unknown kind binds to the rain list here, but the next check returns before any
            // day is added.
            auto& days = kind == "snow" ? snowDays : rainDays;
            if (kind != "rain" && kind != "snow") return fail("weather rain|snow DAYS expected");
            while (words >> day) days.push_back(day);
        } else if (word == "start") {
            float x, z;
            if (!(words >> x >> z)) return fail("start X Z [MAP] expected");
            int startMap = map;
            // A start on another map joins this world's local-test list: the archive holds one list.
            if (!(words >> startMap)) startMap = map;
            starts.push_back({x, z});
            startMaps.push_back(startMap);
        } else {
            return fail("unknown word '" + word + "'");
        }
    }
    // Reached with -1 when the source holds no word at all; the error then names the last line
    // read.
    if (map < 0) return fail("no @world line");
    const std::string code = worldCode(map), n = std::to_string(map);
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    out.push_back({"data/map" + code + "/map" + code + ".bin", encodeMapInfo(points)});
    out.push_back({"data/map" + code + "/regiontable" + code + ".bin", encodeRegionTable(regions)});
    out.push_back({"data/map" + code + "/npc" + code + ".arr", encodeNpcPlacements(facings)});
    for (const auto& [table, rows] : sounds)
        out.push_back({"data/map" + code + "/soundtable" + code + "." + table, encodeSoundTable(rows)});

    // The sky of the map.
    auto has = [](const std::vector<int>& days, int d) {
        return std::find(days.begin(), days.end(), d) != days.end();
    };
    // A day listed as both rain and snow counts as rain, since that test comes first. The weather
    // lasts from hour 6 up to and including hour 17.
    out.push_back({"data/sky/map/weather" + n + ".txt", text(weatherText([&](int day, int hour) {
                       if (has(rainDays, day)) return hour >= 6 && hour < 18 ? 15 : 0;
                       if (has(snowDays, day)) return hour >= 6 && hour < 18 ? 25 : 0;
                       return 0;
                   }))});
    out.push_back({"data/sky/map/stardome" + n + ".txt", text(starDomeText(skyColour))});
    out.push_back({"data/sky/map/clouddome" + n + ".txt", text(cloudDomeText())});
    for (int s : speeds)
        out.push_back(
            {"data/sky/map/cloudpattern" + n + "_" + std::to_string(s) + ".txt", text(cloudPatternText(s))});
    out.push_back({"data/sky/map/material" + n + ".bin", encodeMaterialTable()});
    out.push_back({"data/sky/map/light" + n + ".bin", encodeLightTable()});
    out.push_back({"data/sky/map/light_map" + n + ".txt", text(lightMapText(lamps))});
    // The fog takes the colour of vertex 47, the horizon, in each slot, so that far ground fades
    // into the sky behind it.
    out.push_back({"data/sky/map/fog" + n + ".txt",
                   text(fogText("0.4", "0.95", 1, [](int slot, int) { return skyColour(slot, 47); }))});
    out.push_back(
        {"data/sky/map/wind" + n + ".txt", text(windText({{1.0f, 0.0f, 5.0f}, {2.5f, 0.3f, 8.0f}}))});
    if (!starts.empty()) {
        std::string local =
            "MAP_START_ID " + n + "\r\nMAP_LOCAL_COUNT " + std::to_string(starts.size()) + "\r\n";
        for (size_t i = 0; i < starts.size(); ++i) {
            char xz[64];
            // %g drops trailing zeros (500 stays "500", -9738.5 stays "-9738.5") and keeps six
            // significant digits, so two numbers and a comma fit well within the buffer.
            std::snprintf(xz, sizeof xz, "%g,%g", static_cast<double>(starts[i].first),
                          static_cast<double>(starts[i].second));
            local += "ENTRY " + std::to_string(i) + "\r\nMAP_ID " + std::to_string(startMaps[i]) +
                     "\r\nMAP_DAY 0\r\nMAP_SEC 43200\r\nMAP_SPEED 16\r\n";
            local += std::string("LOCATION ") + xz + "\r\nEND " + std::to_string(i) + "\r\n";
        }
        out.push_back({"data/test_local.txt", text(local)});
    }
    // Only map 0 carries the shared pictures; building them for every map would put the same paths
    // in the output again and again.
    if (map != 0) return true;

    // Pictures every map's sky shares.
    out.push_back({"data/sky/texture/sun.dds", skyPicture(64, 0xFFFFF0C0u, 0x80FFE080u, true)});
    out.push_back({"data/sky/texture/star.dds", ddsArgb(64, 64, [](int x, int y) {
                       // Lights one pixel in 29 along each row, shifted from row to row, so the
                       // stars form an even scatter that comes out the same on each build.
                       return (x * 7 + y * 13) % 29 == 0 ? 0xFFFFFFFFu : 0x00000000u;
                   })});
    for (int phase = 0; phase < 15; ++phase) {
        const float lit = static_cast<float>(phase) / 14.0f;
        out.push_back(
            {"data/sky/texture/moon" + std::to_string(phase) + ".dds", ddsArgb(32, 32, [=](int x, int y) {
                 const float dx = (static_cast<float>(x) + 0.5f) / 16 - 1,
                             dy = (static_cast<float>(y) + 0.5f) / 16 - 1;
                 if (dx * dx + dy * dy > 0.8f) return 0x00000000u;
                 // The lit part grows from the left: phase 0 has its border at -1 and shows no lit
                 // pixel, phase 7 has it at 0 and lights half, and phase 14 has it at 1 and lights
                 // the whole disc.
                 return dx < 2 * lit - 1 ? 0xFFF0F0E0u : 0xFF303040u;
             })});
    }
    for (int picture = 1; picture <= 2; ++picture) {
        // Black is see-through (the client keys it out): the clouds are round puffs, a few dozen
        // scattered over the picture and each brighter to its middle, so that the dome shows small
        // soft clouds rather than blocks as wide as its own triangles.
        out.push_back({"data/sky/texture/cloud" + std::to_string(picture) + ".dds",
                       ddsDxt1(512, 512, [=](int x, int y) {
                           float most = 0;
                           for (int p = 0; p < 40; ++p) {
                               // One wrapping hash per puff gives its place and size from separate
                               // bits. Puff 0 of picture 1 has h = 40503, so it sits at (55, 79)
                               // with radius 14; radii run from 14 to 33.
                               const uint32_t h = static_cast<uint32_t>(p * 2654435761u + picture * 40503u);
                               const float px = static_cast<float>(h % 512),
                                           py = static_cast<float>((h >> 9) % 512);
                               const float r = 14.0f + static_cast<float>((h >> 18) % 20);
                               float dx = std::fabs(static_cast<float>(x) - px),
                                     dy = std::fabs(static_cast<float>(y) - py);
                               dx = std::fmin(dx, 512 - dx);  // the picture wraps
                               dy = std::fmin(dy, 512 - dy);
                               most = std::fmax(most, 1.0f - std::sqrt(dx * dx + dy * dy) / r);
                           }
                           if (most <= 0) return 0xFF000000u;
                           const auto v = static_cast<uint32_t>(120 + 120 * most);
                           return 0xFF000000u | v << 16 | v << 8 | std::min(255u, v + 8);
                       })});
    }
    // The counts must agree with what follows: three SPOT blocks from the array below, and texture
    // ids 1 and 2 for the two lensflare pictures.
    std::string flare = "SPOT_COUNT 3\r\nTEXTURE_COUNT 2\r\nINTENSITY_BORDER 0.6\r\n";
    const char* spots[3][4] = {{"1", "0.20", "1.0", "255,240,200,200"},
                               {"2", "0.08", "0.6", "200,220,255,150"},
                               {"1", "0.05", "0.2", "255,200,160,120"}};
    for (int i = 0; i < 3; ++i) {
        flare += "SPOT " + std::to_string(i) + "\r\nTEXTURE_ID " + spots[i][0] + "\r\nRADIUS " + spots[i][1] +
                 "\r\nPOSITION " + spots[i][2] + "\r\nCOLOR " + spots[i][3] + "\r\nEND " + std::to_string(i) +
                 "\r\n";
    }
    out.push_back({"data/sky/lensflare.txt", text(flare)});
    out.push_back({"data/sky/texture/lensflare1.dds", skyPicture(64, 0xFFFFFFFFu, 0x60FFFFFFu, true)});
    out.push_back({"data/sky/texture/lensflare2.dds", skyPicture(64, 0x80FFFFFFu, 0x40FFFFFFu, true)});
    out.push_back({"data/sky/texture/rains.dds",
                   ddsArgb(16, 64, [](int x, int) { return x == 8 ? 0x90C0D0FFu : 0x00000000u; })});
    out.push_back({"data/sky/texture/rain_drop.dds", skyPicture(16, 0xC0D0E0FFu, 0x40D0E0FFu, true)});
    out.push_back({"data/sky/texture/snow.dds", skyPicture(16, 0xFFFFFFFFu, 0x80FFFFFFu, true)});
    return true;
}

}  // namespace MkData
