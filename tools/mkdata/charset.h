#pragma once
// Builds a whole character set from a short description: a humanoid of boxes 25 units tall on the
// select screen and a third of that in the world, and a four-legged beast, their bind poses, body skins,
// motions, textures, item meshes and the character lists that tie them to species, body-part keys and emotes.
// The keys come from the actor's own key function (motionslots.h), so the set always holds what an actor
// looks up.
//
//   @characters
//   class 1 1001 180 60 50        # player class: texture id, colour (trainees wear class 1's)
//   creature monster 1 humanoid 1201 120 90 60   # monster or npc, model, humanoid or beast, texture, colour
//   itemskin 101 blade 101 200 200 220 90 60 40  # item mesh gi101.skn of a shape; texture id (0: none),
//                                                # colour and, optionally, the accent colour
//   armour 201 3 202                             # body skin 201 for slot kind 3 with item texture 202
//   skillmotion 1101 1102 1103                   # skill actions every humanoid can play
//   held 20000001                                # an inner art's stance or a lightness skill's dash m
//   emote 0 /인사 0                               # emote index, chat word, stance value
//   sounds 800010002 800010003 800010004         # walk and run footsteps, death
//   pick humanoid 3.6                            # the pick radius of every species on that body
//
// Texture lists: class textures in the 256 x 256 list, monsters' in 512 x 512, NPCs' in 256 x 512;
// the 1024 x 1024 list is written empty (the loader then has nothing to load at once).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/mapwriter.h"

namespace MkData {

struct Colour {
    uint8_t r = 128, g = 128, b = 128;
};

struct CharacterSetDesc {
    struct ClassLook {
        int characterClass = 1;
        int32_t texture = 0;
        Colour colour;
    };
    struct Creature {
        bool npc = false;
        int model = 1;
        bool beast = false;
        int32_t texture = 0;
        Colour colour;
    };
    struct ItemSkin {
        uint32_t number = 0;
        std::string shape = "box";  // one of itemShapeNames()
        int32_t texture = 0;
        Colour colour;
        Colour accent{40, 30, 24};  // the texture's fourth band: grips, seals, ties, page edges
    };
    struct Armour {
        int32_t skin = 0;
        int slotKind = 2;
        int32_t texture = 0;
    };
    struct Emote {
        int index = 0;
        std::string word;  // CP949
        int32_t stance = 0;
    };
    std::vector<ClassLook> classes;
    std::vector<Creature> creatures;
    std::vector<ItemSkin> itemSkins;
    std::vector<Armour> armours;
    std::vector<int32_t> skillMotions;
    std::vector<int32_t> heldMotions;
    std::vector<Emote> emotes;
    int32_t sounds[3] = {0, 0, 0};  // walk, run, death
    // A click picks the nearest actor whose sphere of this radius, standing 1 above its feet, the
    // ray crosses: a sphere much larger than the figure takes clicks meant for the ground or for the
    // figures behind it. The same radius sets the reach of talk and of the player menu (twice it plus
    // 7), which 6 keeps at 19 for the humanoid (8.3 tall); the beast is 4.2 tall.
    float humanoidPickRadius = 6.0f;
    float beastPickRadius = 1.8f;
};

// Fixed ids of the generated set, for checks and tests.
namespace CharacterSetIds {
constexpr int32_t HUMANOID_POSE = 1;
constexpr int32_t BEAST_POSE = 2;
constexpr int32_t HUMANOID_MOTION_BASE = 2000;  // + motion slot
constexpr int32_t BEAST_MOTION_BASE = 2100;     // + motion slot
constexpr int32_t EMOTE_MOTION_BASE = 3000;     // + class x 100 + emote index
constexpr float HUMANOID_HEIGHT = 25.0f;
// Joints of the humanoid: 0 the per-actor root, 1 pelvis, 2 chest, 3 head, 4-5 left upper arm and
// forearm, 6-7 right upper arm and forearm, 8-9 left thigh and shin, 10-11 right thigh and shin; then
// the places a weapon hangs on: the right and left fists (in battle) and the left and right hips (in
// peace), each turned so that an item's -y, its blade, points ahead from the fist and down and back
// from the hip.
constexpr int32_t RIGHT_GRIP = 12;
constexpr int32_t LEFT_GRIP = 13;
constexpr int32_t LEFT_HIP_SHEATH = 14;
constexpr int32_t RIGHT_HIP_SHEATH = 15;
}  // namespace CharacterSetIds

bool isCharacterSource(const std::string& source);
// False with `error` naming the line on bad input.
bool parseCharacterSource(const std::string& source, CharacterSetDesc& desc, std::string* error);
std::vector<MapFile> buildCharacterSet(const CharacterSetDesc& desc);
// The item mesh shapes an itemskin line may name.
const std::vector<std::string>& itemShapeNames();

}  // namespace MkData
