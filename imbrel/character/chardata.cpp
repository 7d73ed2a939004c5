/*
 * Loads the character lists at startup and answers lookups from them: species rows, emotes, user
 * joints and the skin an item shows on a species. Players, monsters and NPCs share one species
 * numbering, split by speciesBase; both the loaders and the lookups depend on it. Item skins sit
 * in one map under a key packed from species, slot and item id, which insertItemSkin and
 * findItemSkin must build alike. addCharacterDataSteps hooks the loading in after the data tables,
 * because speciesIndex reads monster and NPC records.
 */
#include "imbrel/character/chardata.h"

#include <vector>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/motionslots.h"
#include "imbrel/character/optionsettings.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/world/skymaterial.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// Room for the item id in the low nine digits of a key. Species 41, slot 3, item 1200305 gives (41
// * 100 + 3) * 1000000000 + 1200305 = 4103001200305. Keys stay distinct while slots are 0 to 99
// and item ids 0 to 999999999.
constexpr int64_t ITEM_SKIN_KEY_STEP = 1000000000;
constexpr size_t LIST_LINE_MAX = 255;

// A character list read whole and served as a text file; false (traced) when it is missing.
bool openCharacterList(const std::string& path, Vantrel::DiskFile& file) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::debugTrace("cannot find file %s\n", path.c_str());
        return false;
    }
    file.openMemory(bytes.data(), static_cast<uint32_t>(bytes.size()),
                    Vantrel::FILE_READ | Vantrel::FILE_TEXT);
    return true;
}

// The numeric lists: a count, then rows of values each ended by a tab or a line break. A list that
// ends early stops the reading, whatever its count says.
class NumericList {
public:
    explicit NumericList(Vantrel::DiskFile& file) : file_(file) {}
    // A failed read gives 0 and clears ok_ for good, so a caller may read a whole row and test
    // ok() once at its end. A failed count is 0 and loads no rows.
    int32_t i32() {
        int32_t v = 0;
        if (!file_.readInt(v)) ok_ = false;
        return v;
    }
    float f32() {
        float v = 0.0f;
        if (!file_.readFloat(v)) ok_ = false;
        return v;
    }
    std::string token() {
        Tovask::StringBuffer s;
        if (!file_.readToken(s, LIST_LINE_MAX)) ok_ = false;
        return std::string(s.c_str());
    }
    bool ok() const { return ok_; }

private:
    Vantrel::DiskFile& file_;
    bool ok_ = true;
};

bool inCharacterTable(int value, int count) {
    return value >= 0 && value < count;
}

}  // namespace

CharacterDataTable& CharacterDataTable::instance() {
    static CharacterDataTable table;
    return table;
}

// Runs at the first call of instance(), which therefore also creates the sky material's render
// states.
CharacterDataTable::CharacterDataTable() {
    SkyMaterialTable::createRenderStates();
}

// The number added to a list's own numbering: number 3 of kind 1 is species 43. -1 marks an
// unknown kind, and the loaders drop such rows.
int CharacterDataTable::speciesBase(int kind) {
    switch (kind) {
        case -1:
        case 0:
            return 0;
        case 1:
            return 40;
        case 2:
            return 200;
        default:
            return -1;
    }
}

int CharacterDataTable::speciesIndex(int type, int number, int gender) {
    switch (type) {
        case 1:
            // A player's record never reaches past the player rows: a gender without a body is the
            // genderless species 0, a trainee or a class the data does not know wears the first
            // class's body (the bare formula put gender 1's class 9 on the bandit, species 41).
            if (!hasPlayerBody(gender)) return 0;
            // Gender 2 with body class 3 gives 40 + 15 - 24 = 31. Each gender spans 20 rows and
            // each body class 5.
            return static_cast<int>(int64_t{gender} * 20 + bodyClass(number) * 5 - 24);
        case 2:
        case 9:
        case 10:
        case 11: {
            const MobData* mob = findMob(number);
            // A monster without a record takes the first monster row, as an NPC without one takes
            // 201, the first NPC row.
            return mob ? mob->speciesIndex() : 41;
        }
        case 3: {
            const NpcData* npc = findNpc(number);
            return npc ? npc->speciesIndex() : 201;
        }
        default:
            return 1;
    }
}

bool CharacterDataTable::insertItemSkin(int64_t speciesIndex, int64_t slotKind, int64_t itemId, int32_t skin,
                                        int32_t texture) {
    // Species numbers come from a list file: a key past 64 bits is refused rather than wrapped.
    int64_t key;
    if (__builtin_mul_overflow(speciesIndex, int64_t{100}, &key) ||
        __builtin_add_overflow(key, slotKind, &key) ||
        __builtin_mul_overflow(key, ITEM_SKIN_KEY_STEP, &key) || __builtin_add_overflow(key, itemId, &key))
        return false;
    // emplace does not overwrite, so the first skin given for a key stays, and a later duplicate
    // still returns true.
    itemSkins_.emplace(key, ItemSkin(skin, texture));
    return true;
}

bool CharacterDataTable::registerItemSkin(int32_t itemId, int32_t skin, int32_t texture, int speciesBase,
                                          int slotKind) {
    // Only ids whose hundreds and thousands digits are 0 are taken: 1200005 passes, 1200305 does
    // not. These are the ids findEquipmentSkin reduces a player's item to.
    if ((itemId % 10000) / 100 != 0 || speciesBase == 0) return false;
    if (slotKind != 2 && slotKind != 3 && slotKind != 4 && slotKind != 6 && slotKind != 11) return false;
    // The parameter hides the static function of the same name, hence the qualified call. It adds
    // 0, the base of the player rows.
    return insertItemSkin(int64_t{speciesBase} + CharacterDataTable::speciesBase(0), slotKind, itemId, skin,
                          texture);
}

// Must pack the key exactly as insertItemSkin does. A key that would overflow cannot have been
// stored, so it is simply not found.
const CharacterDataTable::ItemSkin* CharacterDataTable::findItemSkin(int speciesIndex, int slotKind,
                                                                     int32_t itemId) const {
    int64_t key;
    if (__builtin_mul_overflow(int64_t{speciesIndex}, int64_t{100}, &key) ||
        __builtin_add_overflow(key, int64_t{slotKind}, &key) ||
        __builtin_mul_overflow(key, ITEM_SKIN_KEY_STEP, &key) ||
        __builtin_add_overflow(key, int64_t{itemId}, &key))
        return nullptr;
    auto it = itemSkins_.find(key);
    return it == itemSkins_.end() ? nullptr : &it->second;
}

const CharacterDataTable::ItemSkin* CharacterDataTable::findEquipmentSkin(int speciesIndex, int gender,
                                                                          int characterClass, int slotKind,
                                                                          int32_t itemId) const {
    // Species above 40 look the item up by its full id.
    if (speciesIndex > 40) return findItemSkin(speciesIndex, slotKind, itemId);
    int playerSpecies = static_cast<int>(int64_t{gender} * 20 + bodyClass(characterClass) * 5 - 24);
    // For players the species is worked out again from gender and class, whatever row was passed
    // in. Dropping the hundreds and thousands digits lets variants share one skin: 1200305 becomes
    // 1200000 + 5 = 1200005.
    return findItemSkin(playerSpecies, slotKind, itemId / 10000 * 10000 + itemId % 100);
}

const CharacterDataTable::ItemSkin* CharacterDataTable::findItemSkinByKey(int64_t key) const {
    if (key == NO_KEY) return nullptr;
    auto it = itemSkins_.find(key);
    return it == itemSkins_.end() ? nullptr : &it->second;
}

float CharacterDataTable::runThreshold(int characterClass) {
    if (characterClass < 0 || characterClass >= CLASS_RUN_THRESHOLD_COUNT) characterClass = 0;
    return CLASS_RUN_THRESHOLDS[characterClass];
}

const CharacterDataTable::Species* CharacterDataTable::species(int index) const {
    return inCharacterTable(index, SPECIES_COUNT) ? &species_[index] : nullptr;
}

const CharacterDataTable::Emote* CharacterDataTable::emote(int index) const {
    return inCharacterTable(index, EMOTE_COUNT) ? &emotes_[index] : nullptr;
}

// Class 1 reads motions[0] and class 4 motions[3]; 0 stands for no motion.
int32_t CharacterDataTable::emoteMotion(int index, int characterClass) const {
    if (!inCharacterTable(index, EMOTE_COUNT) || characterClass < 1 || characterClass > 4) return 0;
    return emotes_[index].motions[characterClass - 1];
}

const CharacterDataTable::UserJoints* CharacterDataTable::userJoints(int species) const {
    return inCharacterTable(species, USER_JOINT_COUNT) ? &userJoints_[species] : nullptr;
}

// Species, emote and joint rows are reset in place, so pointers to them stay valid but read
// defaults. Pointers to item skins dangle after this.
void CharacterDataTable::clear() {
    for (Emote& e : emotes_) e = Emote();
    for (UserJoints& u : userJoints_) u = UserJoints();
    for (Species& s : species_) s = Species();
    itemSkins_.clear();
}

// Each line is a file name added to `folder`. A file that fails to load is traced and the rest go
// on; false means only that the list itself could not be opened.
bool CharacterDataTable::loadResourceList(const std::string& path, const std::string& folder,
                                          ResourceKind kind) {
    Vantrel::DiskFile file;
    if (!openCharacterList(path, file)) return false;
    Tovask::StringBuffer line;
    while (file.readLine(line, LIST_LINE_MAX)) {
        std::string name = folder + line.c_str();
        CoreActorManager& actors = CoreActorManager::instance();
        switch (kind) {
            case ResourceKind::POSE:
                if (actors.loadPose(name) == -1)
                    Tovask::debugTrace("error load bind file %s\n", name.c_str());
                break;
            case ResourceKind::SKIN:
                if (actors.loadSkin(name) == -1)
                    Tovask::debugTrace("error load skin file %s\n", name.c_str());
                break;
            case ResourceKind::MOTION:
                if (actors.loadAnimation(name) == -1)
                    Tovask::debugTrace("error load bind file %s\n", name.c_str());
                break;
        }
    }
    return true;
}

// Options 1, 2 and 3 give the full, half and quarter size, so 1024 becomes 1024, 512 or 256. Other
// options keep the nominal size, and 0 stays 0.
uint32_t textureSizeForDetail(uint32_t nominal, int option) {
    return option >= 1 && option <= 3 ? nominal >> (option - 1) : nominal;
}

bool CharacterDataTable::loadTextureList(const std::string& path, const std::string& folder, uint32_t width,
                                         uint32_t height, int detail, int loadNow) {
    Vantrel::DiskFile file;
    if (!openCharacterList(path, file)) return false;
    // `detail` picks which of the two settings applies; with any other value the option stays 0
    // and the size is left as given.
    int option = 0;
    if (detail == 1) option = optionSettings().getCharacterTextureDetail();
    if (detail == 2) option = optionSettings().getCharacterTextureDetail2();
    width = textureSizeForDetail(width, option);
    height = textureSizeForDetail(height, option);
    uint32_t format = Vantrel::GDevice::instance().getTextureFormat();
    Tovask::StringBuffer line;
    while (file.readLine(line, LIST_LINE_MAX)) {
        // The texture id is the name's leading decimal number.
        int64_t id = 0;
        // The mask keeps the low 32 bits at each digit, so a long run of digits cannot overflow
        // the sum. A name starting with 12 followed by a non-digit gets id 12, and one without
        // leading digits gets id 0.
        for (const char* c = line.c_str(); *c >= '0' && *c <= '9'; ++c)
            id = (id * 10 + (*c - '0')) & 0xFFFFFFFF;
        GTextureManager::instance().getTexture(static_cast<int32_t>(id), folder + line.c_str(), format, width,
                                               height, loadNow);
    }
    return true;
}

bool CharacterDataTable::loadEmotes(const std::string& path) {
    Vantrel::DiskFile file;
    if (!openCharacterList(path, file)) return false;
    NumericList list(file);
    int32_t count = list.i32();
    for (int32_t i = 0; i < count && list.ok(); ++i) {
        Emote e;
        // The index is checked only after the whole row is read, because skipping early would
        // leave the next row starting in the middle of this one. A row cut short is not stored.
        int32_t index = list.i32();
        e.word = list.token();
        e.value = list.i32();
        e.stance = list.i32();
        for (int32_t& m : e.motions) m = list.i32();
        for (int32_t& f : e.further) f = list.i32();
        if (list.ok() && inCharacterTable(index, EMOTE_COUNT)) emotes_[index] = std::move(e);
    }
    return true;
}

bool CharacterDataTable::loadItemSkins(const std::string& path) {
    Vantrel::DiskFile file;
    if (!openCharacterList(path, file)) return false;
    NumericList list(file);
    int32_t count = list.i32();
    for (int32_t i = 0; i < count && list.ok(); ++i) {
        // Each declarator is complete before the next begins, so the reads follow the order of the
        // columns. As arguments of one call their order would not be fixed.
        int32_t kind = list.i32(), number = list.i32(), slot = list.i32(), item = list.i32(),
                skin = list.i32(), texture = list.i32();
        if (!list.ok()) break;
        int base = speciesBase(kind);
        // The sum is made in 64 bits, so a huge number from the list cannot overflow before
        // insertItemSkin checks it. A refused row is logged and reading goes on.
        if (base < 0 || !insertItemSkin(int64_t{base} + number, slot, item, skin, texture))
            tableLog("%s: entry %d (kind %d, species %d) names no species", path.c_str(), i, kind, number);
    }
    return true;
}

bool CharacterDataTable::loadSpecies(const std::string& path) {
    Vantrel::DiskFile file;
    if (!openCharacterList(path, file)) return false;
    NumericList list(file);
    int32_t count = list.i32();
    for (int32_t i = 0; i < count && list.ok(); ++i) {
        int32_t kind = list.i32(), number = list.i32();
        Species s;
        s.coreActorId = list.i32();
        s.walkStep = list.f32();
        s.walkKeys = list.i32();
        s.runStep = list.f32();
        s.runKeys = list.i32();
        s.radius = list.f32();
        s.scale = list.f32();
        // A key count of 0 would divide by zero in the speeds below.
        if (s.walkKeys == 0) s.walkKeys = 1;
        if (s.runKeys == 0) s.runKeys = 1;
        // A step of 20 over 10 keys gives 20 * 15 / 10 = 30.
        s.walkSpeed = s.walkStep * 15.0f / static_cast<float>(s.walkKeys);
        s.runSpeed = s.runStep * 15.0f / static_cast<float>(s.runKeys);
        for (int32_t& m : s.motions) m = list.i32();
        for (int32_t& sound : s.sounds) sound = list.i32();
        if (!list.ok()) break;
        int base = speciesBase(kind);
        int64_t index = int64_t{base} + number;
        // Rows outside the table are dropped without a log entry, unlike in loadItemSkins.
        if (base >= 0 && index >= 0 && index < SPECIES_COUNT) species_[index] = s;
    }
    return true;
}

bool CharacterDataTable::loadUserJoints(const std::string& path) {
    Vantrel::DiskFile file;
    if (!openCharacterList(path, file)) return false;
    NumericList list(file);
    int32_t count = list.i32();
    for (int32_t i = 0; i < count && list.ok(); ++i) {
        int32_t index = list.i32();
        UserJoints u;
        for (int32_t& j : u.joints) j = list.i32();
        // The index is used as it stands; no speciesBase is added here.
        if (list.ok() && inCharacterTable(index, USER_JOINT_COUNT)) userJoints_[index] = u;
    }
    return true;
}

// The loaders' results are ignored: a missing list is traced, leaves its part of the table as it
// was, and the others still load. Nothing is cleared first, so a repeated call writes over rows
// but keeps the item skins already stored.
bool CharacterDataTable::loadAll() {
    Tovask::debugTrace("bindlist\n");
    loadResourceList("data/char/bindlist.txt", "data/char/bind/", ResourceKind::POSE);
    Tovask::debugTrace("skinlist\n");
    loadResourceList("data/char/skinlist.txt", "data/char/skin/", ResourceKind::SKIN);
    Tovask::debugTrace("texlist\n");
    loadTextureList("data/char/tex10241024list.txt", "data/char/tex10241024/", 1024, 1024, 1, 1);
    loadTextureList("data/char/tex512512list.txt", "data/char/tex512512/", 512, 512, 2, 0);
    loadTextureList("data/char/tex256512list.txt", "data/char/tex256512/", 256, 512, 2, 0);
    loadTextureList("data/char/tex256256list.txt", "data/char/tex256256/", 256, 256, 2, 0);
    // With size 0 and detail 0 no size is asked for, whatever the texture settings are.
    loadTextureList("data/item/texturelist.txt", "data/item/texture/", 0, 0, 0, 0);
    Tovask::debugTrace("motlist\n");
    loadResourceList("data/char/motlist.txt", "data/char/mot/", ResourceKind::MOTION);
    Tovask::debugTrace("emoticon\n");
    loadEmotes("data/char/emoticon.txt");
    Tovask::debugTrace("skin\n");
    loadItemSkins("data/char/skin.txt");
    Tovask::debugTrace("actormotion\n");
    loadSpecies("data/char/actormotion.txt");
    Tovask::debugTrace("userjoint\n");
    loadUserJoints("data/char/userjoint.txt");
    return true;
}

void addCharacterDataSteps(GameDataSteps& steps) {
    // The registry is set at once, not inside the step, so skins can be registered before loadAll
    // runs. Those then win over the same keys in skin.txt.
    setItemSkinRegistry(&CharacterDataTable::instance());
    // The earlier step is taken out first, because the assignment below replaces it. It may be
    // empty, and calling an empty std::function throws, hence the test inside the lambda.
    std::function<void()> before = std::move(steps.afterTables);
    steps.afterTables = [before] {
        if (before) before();
        StaticSkinDataManager::instance().loadSkins();
        CharacterDataTable::instance().loadAll();
    };
}
