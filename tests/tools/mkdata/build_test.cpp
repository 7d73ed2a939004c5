// The demo set builds the same bytes every time and stays small enough to ship with the client.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "demoset.h"

namespace {

// Compares the shared demo set with a fresh build, entry by entry in memory.
TEST(DemoBuild, TwoBuildsGiveTheSameArchiveUnder16MB) {
    const demoset::Built& first = demoset::demo();
    ASSERT_EQ(first.error, "");
    demoset::Built second = demoset::buildDemo("second");
    // Removed before the checks, so a failing assertion leaves no second build on disk.
    std::filesystem::remove_all(second.folder.parent_path());
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(first.packedBytes, second.packedBytes);
    // With equal counts, finding each first-build name in the second also rules out extra entries
    // there.
    ASSERT_EQ(first.entries.size(), second.entries.size());
    for (const auto& [name, bytes] : first.entries) {
        auto it = second.entries.find(name);
        ASSERT_NE(it, second.entries.end()) << name;
        // A plain == keeps a failure message to the entry's name instead of printing its contents.
        EXPECT_TRUE(it->second == bytes) << name << " differs between two builds";
    }
    std::cout << "[ demo set ] " << first.entries.size() << " entries, " << first.packedBytes
              << " bytes packed\n";
    ::testing::Test::RecordProperty("demo_set_bytes", std::to_string(first.packedBytes));
    EXPECT_LT(first.packedBytes, 16u * 1024 * 1024);
}

}  // namespace
