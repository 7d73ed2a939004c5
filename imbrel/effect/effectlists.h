#pragma once
// The text lists that place effects on actors and maps: the monster and item joint effects, the
// weapon and monster trails and each map's placed effects. Each is a count, then lines of
// whitespace-separated fields. The readers take whole file contents and keep only lines that can be
// used: a count past the lines present reads those present, a negative count none, a field that is
// not a number ends the list, and a line naming no place (a kind without a species base, a trail key
// without a slot, a time window that cannot be computed) is skipped. Each of these leaves a line in
// the debug trace; nothing reads past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vantrel/scene/vmath.h"

namespace EffectLists {

inline const char* const MOB_JOINT_PATH = "data/effect/mobjointeff.txt";
inline const char* const ITEM_JOINT_PATH = "data/effect/itemjointeff.txt";
inline const char* const ITEM_TRAIL_PATH = "data/effect/itemswordlight.txt";
inline const char* const MOB_TRAIL_PATH = "data/effect/mobswordlight.txt";
// The map's three-digit code goes in place of %s.
inline const char* const MAP_EFFECT_FORMAT = "data/effect/map%s.txt";

// Monster trail keys count from the first kind-1 species; the table has slots for species 0-169.
constexpr int32_t MOB_TRAIL_KEY_BASE = 40;
constexpr int32_t MOB_TRAIL_KEYS = 130;

struct MobJointLine {
    int32_t speciesId = 0;
    int32_t templateId = 0;
    int32_t jointIndex = 0;
    float scale = 1.0f;
    bool followRotation = false;
};

struct ItemJointLine {
    int32_t itemId = 0;
    int32_t templateId = 0;
    int32_t hand = 0;
    int32_t jointIndex = 0;
    float scale = 1.0f;
    bool followRotation = false;
};

struct TrailLine {
    // The item id, or for monsters the species id (the file's key + 40).
    int32_t key = 0;
    int32_t segments = 0;
    Vantrel::Vec3 tipOffset;
    int32_t hand = 0;
    int32_t colorOp = 0;
    // The rest of the line without its leading blanks and line end; may be empty.
    std::string textureName;
};

struct MapEffectLine {
    int32_t templateId = 0;
    Vantrel::Vec3 position;
    float scale = 1.0f;
    float startHour = 0.0f;
    float durationHours = 0.0f;
};

std::vector<MobJointLine> parseMobJoints(const uint8_t* bytes, size_t size, const char* path);
std::vector<ItemJointLine> parseItemJoints(const uint8_t* bytes, size_t size, const char* path);
// `monsters` reads keys as species indices among the kind-1 species (0-129).
std::vector<TrailLine> parseTrails(const uint8_t* bytes, size_t size, const char* path, bool monsters);
std::vector<MapEffectLine> parseMapEffects(const uint8_t* bytes, size_t size, const char* path);

// Whether the effect shows at hour:minute of the game day. Windows whose end passes midnight wrap
// into the next day; a start and a duration both below half an hour mean all day.
bool mapEffectShownAt(const MapEffectLine& line, uint32_t hour, uint32_t minute);

}  // namespace EffectLists
