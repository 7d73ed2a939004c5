#pragma once
// What the client knows about each kind of character body ("species"): its skeleton, size and movement
// figures, emote motions, the joints weapons hang from, and the skin and texture each wearable item
// puts on it. Filled from the lists of "data/char" at the end of loading (the item table registers its
// skins earlier, through ItemSkinRegistry); read-only afterwards.
//
// Species indexes, emote numbers and classes come from server bytes and model numbers, so every
// lookup answers nothing (null, 0) outside its table.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "imbrel/data/tablehooks.h"

struct GameDataSteps;
class Actor;
class ActorWorld;

class CharacterDataTable : public ItemSkinRegistry {
public:
    static constexpr int SPECIES_COUNT = 300;
    static constexpr int EMOTE_COUNT = 15;
    // Player species run up to 40 (gender 2, class 4, the last weapon type).
    static constexpr int USER_JOINT_COUNT = 41;
    static constexpr int MOTION_COUNT = 9;

    struct Emote {
        std::string word;
        int32_t value = 0;
        int32_t stance = 0;
        int32_t motions[4] = {};  // classes 1-4
        int32_t further[4] = {};
    };
    struct Species {
        int32_t coreActorId = 0;
        float walkStep = 0.0f;
        float runStep = 0.0f;
        float radius = 0.0f;
        float scale = 0.0f;
        int32_t walkKeys = 0;
        int32_t runKeys = 0;
        float walkSpeed = 0.0f;
        float runSpeed = 0.0f;
        int32_t motions[MOTION_COUNT] = {};
        int32_t sounds[MOTION_COUNT] = {};
    };
    // Battle and peace stance joints for attachment kinds 1 and 2; 0 (the root) until the list fills them.
    struct UserJoints {
        int32_t joints[4] = {};
    };
    // (skin number, texture number).
    using ItemSkin = std::pair<int32_t, int32_t>;

    static CharacterDataTable& instance();

    // The lists, in order: bind poses, skins, the five texture lists, motions, emotes, item skins,
    // species, user joints. A missing list is traced and the rest goes on. True.
    bool loadAll();

    // Players (type 1): 0 for a gender other than 1 and 2, else 20 x gender + 5 x class - 24, a trainee
    // (class 0) and a class past 4 counted as class 1, so a player is never drawn as a creature. Monsters and
    // companions (2, 9-11): 40 + the monster's model, 41 when unknown. NPCs (3): 200 + the NPC's model, 201
    // when unknown. Anything else 1.
    static int speciesIndex(int type, int number, int gender);
    // Kinds -1 (none) and 0 players: 0; 1 monsters: 40; 2 NPCs: 200; others -1.
    static int speciesBase(int kind);

    bool registerItemSkin(int32_t itemId, int32_t skin, int32_t texture, int speciesBase,
                          int slotKind) override;
    // The skin registered under exactly this species, slot kind and item id.
    const ItemSkin* findItemSkin(int speciesIndex, int slotKind, int32_t itemId) const;
    // The lookup an actor makes for an equipment part: monsters and NPCs (species above 40) by their own
    // species; players by the species of their gender and class and the item id without its hundreds
    // digits (the variants share their base item's skin).
    const ItemSkin* findEquipmentSkin(int speciesIndex, int gender, int characterClass, int slotKind,
                                      int32_t itemId) const;

    // The skin under a key made by itemSkinKey; null for NO_KEY.
    const ItemSkin* findItemSkinByKey(int64_t key) const;

    // A new actor of `type` from a 336-byte information record, set up, dressed and idling; null (with a
    // log line where the data lacks something) for a null record, a species outside the table or one
    // without a loaded skeleton. `world`: the installed ActorWorld when null.
    Actor* createActor(int type, const uint8_t* info, ActorWorld* world = nullptr) const;

    // The distance beyond which another actor catches up with its server position by running, for a
    // character class 0-4 (other classes take class 0's).
    static float runThreshold(int characterClass);

    const Species* species(int index) const;
    const Emote* emote(int index) const;
    // The emote's motion for a class 1-4; 0 for anything else.
    int32_t emoteMotion(int index, int characterClass) const;
    const UserJoints* userJoints(int species) const;
    size_t itemSkinCount() const { return itemSkins_.size(); }

    // The lists one by one (loadAll's steps; tests and the fuzz target call them too). False for a
    // missing file.
    enum class ResourceKind { POSE, SKIN, MOTION };
    bool loadResourceList(const std::string& path, const std::string& folder, ResourceKind kind);
    // `detail`: 0 none, 1 or 2 the first or second character texture detail option.
    bool loadTextureList(const std::string& path, const std::string& folder, uint32_t width, uint32_t height,
                         int detail, int loadNow);
    bool loadEmotes(const std::string& path);
    bool loadItemSkins(const std::string& path);
    bool loadSpecies(const std::string& path);
    bool loadUserJoints(const std::string& path);

    // Forgets everything loaded (tests, tools).
    void clear();

private:
    CharacterDataTable();
    bool insertItemSkin(int64_t speciesIndex, int64_t slotKind, int64_t itemId, int32_t skin,
                        int32_t texture);

    Emote emotes_[EMOTE_COUNT];
    UserJoints userJoints_[USER_JOINT_COUNT];
    Species species_[SPECIES_COUNT];
    std::map<int64_t, ItemSkin> itemSkins_;
};

// Texture width or height for a detail option: 1, 2, 3 full, half, quarter; other values unchanged.
uint32_t textureSizeForDetail(uint32_t nominal, int option);

// Readies the loading steps for the characters: installs the character data table as the item table's
// skin registry (so the items register their skins as they load) and appends the item meshes and the
// character lists to the steps' last stage.
void addCharacterDataSteps(GameDataSteps& steps);
