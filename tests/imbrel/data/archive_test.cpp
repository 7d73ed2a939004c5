// Tables read from a real packed archive (no file source installed).
#include <filesystem>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/data/uitex.h"
#include "tablefixture.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

// The loaded tables and the archive manager are global state that outlives one test, so the
// fixture empties the tables on both sides of a test and closes the archive afterwards. Without
// that, a lookup could succeed on records an earlier test left behind.
class ArchiveTables : public ::testing::Test {
protected:
    void SetUp() override {
        clearGameTables();
        // The fixture's own address is part of the name, so two fixtures alive in one process get
        // different directories. The directory is not created here.
        dir_ = std::filesystem::temp_directory_path() /
               ("tables_archive_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
    }
    void TearDown() override {
        // The archive is closed before its directory is removed, because some platforms refuse to
        // delete files that are still open. remove_all accepts a path that was never created.
        Vantrel::CVFSManager::instance().close();
        std::filesystem::remove_all(dir_);
        clearGameTables();
    }
    std::filesystem::path dir_;
};

TEST_F(ArchiveTables, LoadersReadEntriesByNameFromTheArchive) {
    Bytes item(1016, 0);
    put32(item, 256, 70001);
    putStr(item, 0, "sword");
    Bytes mob(1564, 0);
    put16(mob, 0, 7);
    std::string error;
    // Entry names are the same full paths with forward slashes that the loaders are given below,
    // since the lookup goes by name.
    ASSERT_TRUE(VfsTool::writeArchive(dir_.string(),
                                      {{"data/script/items.scr", std::string(item.begin(), item.end())},
                                       {"data/script/mobs.scr", std::string(mob.begin(), mob.end())}},
                                      &error))
        << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(dir_.string()));
    EXPECT_TRUE(loadItemTable("data/script/items.scr"));
    EXPECT_TRUE(loadMobTable("data/script/mobs.scr"));
    // A name the archive lacks makes the loader return false, and item 70001 from the earlier load
    // is still found afterwards.
    EXPECT_FALSE(loadItemTable("data/script/absent.scr"));
    ASSERT_NE(findItem(70001), nullptr);
    EXPECT_EQ(findItem(70001)->name(), "sword");
    EXPECT_NE(findMob(7), nullptr);
}

}  // namespace

namespace {

TEST_F(ArchiveTables, TheDemoDataBuildsPacksAndLoads) {
    std::string error;
    std::filesystem::path built = dir_ / "built";
    std::filesystem::path packed = dir_ / "packed";
    ASSERT_TRUE(
        MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo", built.string(), &error))
        << error;
    ASSERT_TRUE(VfsTool::pack(built.string(), packed.string(), &error)) << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(packed.string()));
    // The hook is removed again before the first table check, because a failing ASSERT leaves the
    // test at once and would keep it installed for later tests.
    setGameServerNumberSource([] { return 1; });
    loadGameTables();
    setGameServerNumberSource(nullptr);

    const ItemData* sword = findItem(10101);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(findItemByName("\xC3\xBB\xB7\xE6\xB0\xCB"), sword);  // "청룡검" in CP949
    EXPECT_EQ(sword->speciesBase(), 1);
    ASSERT_NE(findSkillGroup(1001), nullptr);
    EXPECT_EQ(findSkillGroup(1001)->id(), 100101);
    EXPECT_EQ(findSkill(100201)->passiveValue(0), 120);
    EXPECT_EQ(findMob(1)->maxOuter(), 100);
    // The monster's skill is the skill table's own record, compared by pointer and not by content.
    EXPECT_EQ(findMob(1)->skill(0), findSkill(100101));
    // A weapon, an armour, a potion, a stackable meal, the sword art's book and the sickle.
    EXPECT_EQ(findNpc(1)->goodsItems().size(), 6u);
    EXPECT_NE(findTalkScript(4), nullptr);
    EXPECT_EQ(findQuestInfo(1)->taskCount(), 1);
    EXPECT_EQ(findSkillAssist(100102)->mark(0), 1);
    EXPECT_EQ(countNpcSkillAssist(), 1);
    EXPECT_NE(findExtraItem(10101), nullptr);
    // The skill topic, the eight window topics, storage, the party, the duel and revival.
    EXPECT_EQ(helpIndex().size(), 13u);
    EXPECT_NE(findEmoticonByLinkKey(1), nullptr);
    EXPECT_NE(findChivalry(1001), nullptr);
    EXPECT_EQ(findUpgradeFor(30001, 10101), 1);
    ASSERT_NE(findProduct(1), nullptr);
    EXPECT_EQ(findProduct(1)->materialCount, 2);
    EXPECT_EQ(findProduct(1)->produced, 10101);
    ASSERT_NE(UITexCollector::instance().lookUp(10), nullptr);
    EXPECT_EQ(UITexCollector::instance().lookUp(10)->count, 4);
}

}  // namespace
