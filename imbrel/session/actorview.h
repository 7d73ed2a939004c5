#pragma once
// What the area snapshot (surroundings.cpp) and the single actor packets (actorpackets.cpp) share:
// the registry, the local-player test, making and placing actors from a record, the catch-up rule.
#include <cstdint>

#include "imbrel/character/actor.h"

class ActorManager;

namespace ActorView {

constexpr float APPEAR_ANIMATION_SPEED = 1.5f;
constexpr float CATCH_UP_ANIMATION_SPEED = 3.0f;
// Past 70 units a character is put where the server says instead of walking there.
constexpr float JUMP_DISTANCE_SQUARED = 4900.0f;
constexpr size_t STALL_TITLE_LIMIT = 31;

ActorManager& registry();
// Whether (id, type) names the local player's own actor.
bool isLocalKey(int32_t id, int32_t type);
// A new actor of the type (1-255) from the record, with its id; null when the record makes none.
Actor* makeActor(int32_t type, int32_t id, const uint8_t* record);
// Position (y 0), block key and cell index from (x, z).
void placeActor(Actor& actor, float x, float z);
// Life flag and action state 1, a fresh action, idle.
void standIdle(Actor& actor);
// Another character's server position moved to (x, z): it walks, runs or jumps there.
void catchUp(Actor& actor, float x, float z);
// Names trimmed of blanks inside the record's 17 bytes, NUL-padded again.
void trimRecordName(uint8_t* record);
// A NUL-terminated title of at most STALL_TITLE_LIMIT bytes within `bytes` bytes.
std::string boundedTitle(const uint8_t* bytes, size_t size);

}  // namespace ActorView
