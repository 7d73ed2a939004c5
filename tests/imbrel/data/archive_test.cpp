// Tables read from a real packed archive (no file source installed).
#include <filesystem>

#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "tablefixture.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

class ArchiveTables : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllTables();
        dir_ = std::filesystem::temp_directory_path() /
               ("tables_archive_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
    }
    void TearDown() override {
        Vantrel::CVFSManager::instance().close();
        std::filesystem::remove_all(dir_);
        clearAllTables();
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
    ASSERT_TRUE(VfsTool::writeArchive(dir_.string(),
                                      {{"data/script/items.scr", std::string(item.begin(), item.end())},
                                       {"data/script/mobs.scr", std::string(mob.begin(), mob.end())}},
                                      &error))
        << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(dir_.string()));
    EXPECT_TRUE(loadItemTable("data/script/items.scr"));
    EXPECT_TRUE(loadMobTable("data/script/mobs.scr"));
    EXPECT_FALSE(loadItemTable("data/script/absent.scr"));
    ASSERT_NE(findItem(70001), nullptr);
    EXPECT_EQ(findItem(70001)->name(), "sword");
    EXPECT_NE(findMob(7), nullptr);
}

}  // namespace
