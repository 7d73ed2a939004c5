#pragma once
// Builds a map's world files apart from its blocks: the map tables (map points, regions, NPC
// facings), the five sound tables, the sky of the map (weather, star and cloud domes, cloud patterns
// for the clock speeds given, materials, lights with their lamps, fog, wind) and, for map 0, the
// sky pictures every map shares (sun, stars, moons 0-14, clouds, flare, rain and snow).
//
//   @world 0
//   point 0 2000 -2000 1              # map point index, x, z, enabled
//   region 시작의숲 2                  # region name (no blanks) and kind
//   facing 90                         # facing in degrees of the NPC with the next actor id
//   sound bgm 1 920100200 512 -9738 300   # table (wlk run bgm bge eff), index 1-255, sound id, x, z,
//   distance speeds 16 48                      # clock speeds with cloud patterns lamp 512 76 -9738.5 120 # a
//   map lamp: position and range weather rain 3                    # game days (mod 10) with rain; "snow" the
//   same start 500 -9700                   # a local-test entry: x and z (map, day 0, noon, speed 16)
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/mapwriter.h"

namespace MkData {

bool isWorldSource(const std::string& source);
bool buildWorldSet(const std::string& source, std::vector<MapFile>& out, std::string* error);

// Files of their fixed formats, for tests and other builders.
std::vector<uint8_t> encodeMaterialTable();  // 48 slots x 3 materials x 17 floats
// The day's light table; every ambient channel stays at or below 205.
std::vector<uint8_t> encodeLightTable();
std::string cloudDomeText();
std::string cloudPatternText(int speed);
struct SoundSourceRow {
    int index = 1;  // 1-255; 0 means none
    uint32_t id = 0;
    float x = 0, z = 0, distance = 0;
};
// A sound table: every row at its index, playing all day.
std::vector<uint8_t> encodeSoundTable(const std::vector<SoundSourceRow>& rows);

}  // namespace MkData
