// The character lists and resources read from a real packed archive (no file source installed).
#include <filesystem>

#include "charfixture.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/character/gtexturemanager.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

using namespace chartest;

namespace {

// Copies by range, not as a C string, so zero bytes inside the binary files survive into the
// archive items.
std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(CharacterArchive, LoadAllReadsTheListsAndFilesFromTheArchive) {
    // The resource managers and the table are process-wide, so entries left by an earlier test
    // could satisfy the checks below without anything being read.
    clearSkeletalResources();
    CharacterDataTable::instance().clear();
    // The seed and a stack address in the name help keep runs from sharing a folder.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("char_archive_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         std::to_string(reinterpret_cast<uintptr_t>(&dir)));
    std::string error;
    // The lists hold bare file names, while the files lie under bind, skin and mot. Id 9 ties the
    // skin and the motion to the skeleton.
    ASSERT_TRUE(VfsTool::writeArchive(
        dir.string(),
        {{"data/char/bindlist.txt", MkData::writeList({"body.bnd"})},
         {"data/char/skinlist.txt", MkData::writeList({"body.skn"})},
         {"data/char/motlist.txt", MkData::writeList({"idle.mot"})},
         {"data/char/bind/body.bnd", text(MkData::writeBindPose(9, "body", chainJoints(3)))},
         {"data/char/skin/body.skn", text(MkData::writeSkin(31, 9, MkData::squareMesh(2)))},
         {"data/char/mot/idle.mot", text(MkData::writeMotion(41, 9, "idle", {{1, {{}, {}, {}}}}))},
         {"data/char/userjoint.txt", MkData::writeNumericList({{"26", "4", "5", "6", "7"}})}},
        &error))
        << error;
    ASSERT_TRUE(Vantrel::CVFSManager::instance().open(dir.string()));
    EXPECT_TRUE(CharacterDataTable::instance().loadAll());
    // The archive is closed before its folder is deleted, so the checks below see only what
    // loadAll kept in memory.
    Vantrel::CVFSManager::instance().close();
    std::filesystem::remove_all(dir);

    CoreActor* actor = CoreActorManager::instance().find(9);
    ASSERT_NE(nullptr, actor);
    ASSERT_NE(nullptr, actor->getSkin(31));
    EXPECT_EQ(4, actor->getSkin(31)->getVertexCount());
    ASSERT_NE(nullptr, actor->getAnimation(41));
    EXPECT_NEAR(0.3f, actor->getAnimation(41)->getDuration(), 1e-6f);
    // The row's first number, 26, is the key; 4, 5, 6, 7 become joints 0 to 3.
    EXPECT_EQ(7, CharacterDataTable::instance().userJoints(26)->joints[3]);
    CharacterDataTable::instance().clear();
    GTextureManager::instance().clear();
    clearSkeletalResources();
}

}  // namespace
