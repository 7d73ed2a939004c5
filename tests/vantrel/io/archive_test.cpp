#include <gtest/gtest.h>

#include "io_fixture.h"
#include "vantrel/io/vvfs.h"

namespace {

using IoTest::ArchiveTest;
using Vantrel::CVFSManager;

TEST_F(ArchiveTest, PackedEntriesReadBack) {
    ASSERT_TRUE(build({{"data/ui/Loading.DDS", "dds"}, {"a.txt", "hello"}}));
    ASSERT_TRUE(CVFSManager::instance().open(folder_.path()));
    EXPECT_EQ(entry("data/ui/loading.dds"), "dds");
    EXPECT_EQ(entry("A.TXT"), "hello");
    EXPECT_EQ(entry("missing"), "<absent>");
}

}  // namespace
