// The character data table: species indexes, the item-skin registry and its lookups, the lists of
// "data/char" read by loadAll (with texture detail), and the range checks of every lookup.
#include <string>
#include <vector>

#include "charfixture.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/character/gtexturemanager.h"
#include "imbrel/character/optionsettings.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vtexture.h"

using namespace chartest;

namespace {

class FixedOptions : public OptionSettings {
public:
    int getCharacterTextureDetail() const override { return first; }
    int getCharacterTextureDetail2() const override { return second; }
    int first = 0, second = 0;
};

class CharDataTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        StaticSkinDataManager::instance().clear();
        clearMobTable();
        clearNpcTable();
        clearItemTable();
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { traces.push_back(line); });
        Vantrel::GHTexManager::instance().setLoader(
            [this](const std::string&, uint32_t, const Vantrel::GHTexLoadOptions&, Platform::GfxTexture**) {
                ++loads;
                return false;
            });
    }
    void TearDown() override {
        Vantrel::GHTexManager::instance().setLoader(nullptr);
        Tovask::setDebugTraceCapture(nullptr);
        setOptionSettings(nullptr);
        setItemSkinRegistry(nullptr);
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        StaticSkinDataManager::instance().clear();
        clearMobTable();
        clearNpcTable();
        clearItemTable();
        ResourceTest::TearDown();
    }
    bool traced(const std::string& needle) const {
        for (const std::string& t : traces)
            if (t.find(needle) != std::string::npos) return true;
        return false;
    }
    void setTable(const std::string& path, const std::string& table, const std::string& source) {
        Bytes out;
        std::string error;
        ASSERT_TRUE(MkData::buildTable(table, source, out, &error)) << error;
        files.set(path, out);
    }

    std::vector<std::string> traces;
    int loads = 0;
};

TEST_F(CharDataTest, SpeciesIndexes) {
    setTable("mobs", "monsters", "[record]\nid = 900\nmodel = 5\n");
    setTable("npcs", "npcs", "[record]\nid = 77\nmodel = 14\n");
    ASSERT_TRUE(loadMobTable("mobs"));
    ASSERT_TRUE(loadNpcTable("npcs"));
    struct Case {
        int type, number, gender, species;
    } cases[] = {
        // players
        {1, 2, 2, 26},
        {1, 4, 1, 16},
        {1, 3, 3, 0},
        // a trainee wears the first class's body, and so does a class past the four
        {1, 0, 1, 1},
        {1, 0, 2, 21},
        {1, 9, 1, 1},
        {1, 5, 2, 21},
        {1, -1, 1, 1},
        {1, 32767, 2, 21},
        // a gender without a body: the genderless figure
        {1, 2, 0, 0},
        {1, 2, 4, 0},
        {1, 4, 255, 0},
        // monsters and companions
        {2, 900, 0, 45},
        {9, 900, 0, 45},
        {11, 900, 0, 45},
        {2, 901, 0, 41},
        // NPCs and other types
        {3, 77, 0, 214},
        {3, 78, 0, 201},
        {7, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.number << " " << c.gender);
        EXPECT_EQ(c.species, CharacterDataTable::speciesIndex(c.type, c.number, c.gender));
    }
    // Whatever a player's record holds, its figure stays in the player rows (0-40), below the monsters.
    for (int gender = 0; gender <= 255; ++gender)
        for (int cls = -40; cls <= 40; ++cls) {
            const int species = CharacterDataTable::speciesIndex(1, cls, gender);
            ASSERT_TRUE(species >= 0 && species < 40) << cls << " " << gender << ": " << species;
        }
}

TEST_F(CharDataTest, ItemSkinRegistryAndLookups) {
    CharacterDataTable& t = CharacterDataTable::instance();
    struct Case {
        int32_t item;
        int speciesBase, slot;
        bool registered;
    } cases[] = {
        {10005, 26, 3, true}, {11405, 26, 3, false},  // hundreds digits: a variant, not registered
        {10006, 0, 3, false}, {10007, 26, 5, false},  // no species; slot kind 5 carries no skin
        {10008, 26, 2, true}, {10009, 26, 4, true},  {10010, 26, 6, true}, {10011, 26, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(c.registered, t.registerItemSkin(c.item, c.item + 1, c.item + 2, c.speciesBase, c.slot));
        EXPECT_EQ(c.registered, t.findItemSkin(c.speciesBase, c.slot, c.item) != nullptr);
    }
    EXPECT_TRUE(t.registerItemSkin(10005, 1, 1, 26, 3));  // a second registration keeps the first
    EXPECT_EQ(10006, t.findItemSkin(26, 3, 10005)->first);

    // A player (gender 2, class 2: species 26) wearing item 21405 uses the skin of 20005.
    ASSERT_TRUE(t.registerItemSkin(20005, 50, 60, 26, 3));
    const CharacterDataTable::ItemSkin* skin = t.findEquipmentSkin(27, 2, 2, 3, 21405);
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(50, skin->first);
    EXPECT_EQ(60, skin->second);
    EXPECT_EQ(nullptr, t.findEquipmentSkin(27, 2, 1, 3, 21405));  // another class, another body
    // Monsters look up by their own species and the item id as it is.
    ASSERT_TRUE(t.registerItemSkin(30005, 70, 80, 45, 3));
    EXPECT_EQ(70, t.findEquipmentSkin(45, 0, 0, 3, 30005)->first);
    EXPECT_EQ(nullptr, t.findEquipmentSkin(45, 0, 0, 3, 31405));
}

TEST_F(CharDataTest, LookupsOutsideTheirTablesAnswerNothing) {
    CharacterDataTable& t = CharacterDataTable::instance();
    EXPECT_EQ(nullptr, t.species(-1));
    EXPECT_EQ(nullptr, t.species(300));
    EXPECT_EQ(nullptr, t.species(3981));  // NPC gender 200, class 1
    EXPECT_NE(nullptr, t.species(299));
    EXPECT_EQ(nullptr, t.emote(15));
    EXPECT_EQ(nullptr, t.emote(-1));
    EXPECT_EQ(0, t.emoteMotion(0, 0));
    EXPECT_EQ(0, t.emoteMotion(0, 5));
    EXPECT_EQ(0, t.emoteMotion(15, 1));
    EXPECT_EQ(nullptr, t.userJoints(41));
    EXPECT_EQ(nullptr, t.userJoints(-1));
    ASSERT_NE(nullptr, t.userJoints(40));
    EXPECT_EQ(nullptr, t.findItemSkin(2000000000, 3, 5));  // a key past 64 bits: nothing, no overflow
}

TEST_F(CharDataTest, LoadAllReadsEveryList) {
    // Skeleton 9 with a skin and a motion; one bind file that is missing.
    files.set("data/char/bind/body.bnd", MkData::writeBindPose(9, "body", chainJoints(3)));
    files.set("data/char/skin/body.skn", MkData::writeSkin(31, 9, MkData::squareMesh(1)));
    files.set("data/char/mot/idle.mot", MkData::writeMotion(41, 9, "idle", {{0, {{}, {}}}}));
    files.setText("data/char/bindlist.txt", MkData::writeList({"body.bnd", "gone.bnd"}));
    files.setText("data/char/skinlist.txt", MkData::writeList({"body.skn"}));
    files.setText("data/char/motlist.txt", MkData::writeList({"idle.mot"}));
    files.setText("data/char/tex10241024list.txt", MkData::writeList({"1001.png"}));
    files.setText("data/char/tex512512list.txt", MkData::writeList({"2002.dds"}));
    files.setText("data/char/tex256512list.txt", MkData::writeList({"3003.dds"}));
    files.setText("data/char/tex256256list.txt", MkData::writeList({"1234.png"}));
    files.setText("data/item/texturelist.txt", MkData::writeList({"5005_sword.png"}));
    files.setText("data/char/emoticon.txt",
                  MkData::writeNumericList(
                      {{"2", "\xC0\xCE\xBB\xE7", "1", "3", "11", "12", "13", "14", "0", "0", "0", "0"},
                       {"15", "x", "0", "0", "1", "1", "1", "1", "0", "0", "0", "0"}}));
    files.setText("data/char/skin.txt", MkData::writeNumericList({{"0", "26", "3", "1005", "300", "400"},
                                                                  {"1", "5", "4", "1006", "301", "401"},
                                                                  {"7", "5", "4", "1007", "302", "402"}}));
    files.setText("data/char/actormotion.txt",
                  MkData::writeNumericList(
                      {{"0", "26", "9", "2.0", "0",  "3.0", "6",  "1.5", "1.2", "1",  "2",  "3",  "4", "5",
                        "6", "7",  "8", "9",   "11", "12",  "13", "14",  "15",  "16", "17", "18", "19"},
                       {"2", "99", "9", "1", "1", "1", "1", "1", "1", "0", "0", "0", "0", "0",
                        "0", "0",  "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
                       {"2", "100", "5", "1", "1", "1", "1", "1", "1", "0", "0", "0", "0", "0",
                        "0", "0",   "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}}));
    files.setText("data/char/userjoint.txt",
                  MkData::writeNumericList({{"40", "1", "2", "3", "4"}, {"41", "5", "6", "7", "8"}}));
    FixedOptions options;
    options.first = 2;
    options.second = 3;
    setOptionSettings(&options);

    CharacterDataTable& t = CharacterDataTable::instance();
    EXPECT_TRUE(t.loadAll());

    CoreActor* actor = CoreActorManager::instance().find(9);
    ASSERT_NE(nullptr, actor);
    EXPECT_NE(nullptr, actor->getSkin(31));
    EXPECT_NE(nullptr, actor->getAnimation(41));
    EXPECT_TRUE(traced("error load bind file data/char/bind/gone.bnd"));
    for (const char* step : {"bindlist\n", "skinlist\n", "texlist\n", "motlist\n", "emoticon\n", "skin\n",
                             "actormotion\n", "userjoint\n"})
        EXPECT_TRUE(traced(step)) << step;

    struct Texture {
        int32_t id;
        const char* file;
        uint32_t width, height;
        uint32_t idle;
    } textures[] = {
        {1001, "data/char/tex10241024/1001.png", 512, 512, 0},     // first detail 2: half; kept for good
        {2002, "data/char/tex512512/2002.dds", 128, 128, 180000},  // second detail 3: quarter
        {3003, "data/char/tex256512/3003.dds", 64, 128, 180000},
        {1234, "data/char/tex256256/1234.png", 64, 64, 180000},
        {5005, "data/item/texture/5005_sword.png", 0, 0, 180000},
    };
    for (const Texture& x : textures) {
        SCOPED_TRACE(x.id);
        Vantrel::GTexture* texture = GTextureManager::instance().find(x.id);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(x.id, texture->getCacheId());
        Vantrel::GHTex* handle = texture->getHandle();
        EXPECT_EQ(x.file, handle->getName());
        EXPECT_EQ(x.width, handle->getLoadOptions()->width);
        EXPECT_EQ(x.height, handle->getLoadOptions()->height);
        EXPECT_EQ(1u, handle->getLoadOptions()->mipLevels);
        EXPECT_EQ(x.idle, handle->getIdleTime());
    }
    EXPECT_EQ(1, loads);  // only the 1024 list loads at once

    ASSERT_NE(nullptr, t.emote(2));
    EXPECT_EQ("\xC0\xCE\xBB\xE7", t.emote(2)->word.substr(0, 4));
    EXPECT_EQ(3, t.emote(2)->stance);
    EXPECT_EQ(13, t.emoteMotion(2, 3));
    EXPECT_EQ(300, t.findItemSkin(26, 3, 1005)->first);
    EXPECT_EQ(401, t.findItemSkin(45, 4, 1006)->second);
    EXPECT_EQ(2u, t.itemSkinCount());  // kind 7 names no species

    const CharacterDataTable::Species* s = t.species(26);
    EXPECT_EQ(9, s->coreActorId);
    EXPECT_EQ(1, s->walkKeys);  // 0 stored as 1
    EXPECT_FLOAT_EQ(30.0f, s->walkSpeed);
    EXPECT_FLOAT_EQ(7.5f, s->runSpeed);
    EXPECT_FLOAT_EQ(1.5f, s->radius);
    EXPECT_FLOAT_EQ(1.2f, s->scale);
    EXPECT_EQ(9, s->motions[8]);
    EXPECT_EQ(19, s->sounds[8]);
    EXPECT_EQ(9, t.species(299)->coreActorId);  // NPC 99 is the last species; NPC 100 is read and dropped
    for (int i = 0; i < 299; ++i) {
        if (i == 26) continue;
        EXPECT_EQ(0, t.species(i)->coreActorId) << i;
    }

    EXPECT_EQ(4, t.userJoints(40)->joints[3]);
    EXPECT_EQ(0, t.userJoints(39)->joints[0]);  // absent: the root
}

TEST_F(CharDataTest, TextureDetailOptions) {
    struct Case {
        int option;
        uint32_t width;
    } cases[] = {{1, 512}, {2, 256}, {3, 128}, {0, 512}, {4, 512}, {-1, 512}};
    FixedOptions options;
    setOptionSettings(&options);
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        options.second = c.option;
        files.setText("list", MkData::writeList({std::to_string(id) + ".png"}));
        ASSERT_TRUE(CharacterDataTable::instance().loadTextureList("list", "f/", 512, 512, 2, 0));
        EXPECT_EQ(c.width, GTextureManager::instance().find(id)->getHandle()->getLoadOptions()->width);
        ++id;
    }
    // A second list under an id already there keeps the first texture.
    files.setText("list", MkData::writeList({"1.other"}));
    CharacterDataTable::instance().loadTextureList("list", "g/", 64, 64, 0, 0);
    EXPECT_EQ("f/1.png", GTextureManager::instance().find(1)->getHandle()->getName());
    EXPECT_FALSE(CharacterDataTable::instance().loadTextureList("absent", "g/", 64, 64, 0, 0));
    EXPECT_TRUE(traced("cannot find file absent"));
}

TEST_F(CharDataTest, NumericListsStopWhereTheyEnd) {
    // Counts far beyond the rows, and rows cut short: what is whole is read, the rest ignored.
    files.setText("data/char/userjoint.txt", "2000000000\r\n3\t1\t2\t3\t4\r\n4\t9\r\n");
    files.setText("data/char/skin.txt", "-5\r\n0\t26\t3\t1005\t300\t400\r\n");
    files.setText("data/char/emoticon.txt", "");
    CharacterDataTable& t = CharacterDataTable::instance();
    EXPECT_TRUE(t.loadUserJoints("data/char/userjoint.txt"));
    EXPECT_EQ(4, t.userJoints(3)->joints[3]);
    EXPECT_EQ(0, t.userJoints(4)->joints[0]);
    EXPECT_TRUE(t.loadItemSkins("data/char/skin.txt"));
    EXPECT_EQ(0u, t.itemSkinCount());
    EXPECT_TRUE(t.loadEmotes("data/char/emoticon.txt"));
    // A species number that would take the item-skin key past 64 bits is refused with a log line.
    files.setText("data/char/skin.txt", MkData::writeNumericList({{"0", "2000000000", "3", "5", "1", "1"}}));
    EXPECT_TRUE(t.loadItemSkins("data/char/skin.txt"));
    EXPECT_EQ(0u, t.itemSkinCount());
    EXPECT_TRUE(log.logged("names no species"));
}

TEST_F(CharDataTest, LoadingStepsRegisterItemSkinsAndReadTheLists) {
    setTable("data/script/items.scr", "items",
             "[record]\nid = 20005\nskin = 77\ntexture = 88\nslot_kind = 3\nclass_flags = 0 1 0 0\n");
    files.set(MkData::staticSkinPath(77), MkData::writeStaticSkin(77, MkData::squareMesh()));
    files.set("data/char/bind/body.bnd", MkData::writeBindPose(9, "body", chainJoints(2)));
    files.setText("data/char/bindlist.txt", MkData::writeList({"body.bnd"}));
    bool earlier = false;
    GameDataSteps steps;
    steps.afterTables = [&earlier] { earlier = true; };
    addCharacterDataSteps(steps);
    EXPECT_EQ(&CharacterDataTable::instance(), itemSkinRegistry());
    loadGameTables(steps);
    EXPECT_TRUE(earlier);
    const ItemData* item = findItem(20005);
    ASSERT_NE(nullptr, item);
    ASSERT_NE(nullptr, CharacterDataTable::instance().findItemSkin(item->speciesBase(), 3, 20005));
    EXPECT_EQ(77, CharacterDataTable::instance().findItemSkin(item->speciesBase(), 3, 20005)->first);
    EXPECT_NE(nullptr, StaticSkinDataManager::instance().find(20005));
    EXPECT_NE(nullptr, CoreActorManager::instance().find(9));
}

}  // namespace
