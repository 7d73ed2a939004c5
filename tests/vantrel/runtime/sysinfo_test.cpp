// The machine figures and the option helpers over the settings store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/registry.h"
#include "vantrel/runtime/vsysinfo.h"

namespace {

using Vantrel::SystemInfo;

class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerath_sysinfo_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Platform::Registry::instance().setPath(dir_ + "/settings.reg");
    }
    void TearDown() override {
        Platform::Registry::instance().setPath("");
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(SystemInfoTest, FiguresComeFromTheMachine) {
    SystemInfo& info = SystemInfo::instance();
    EXPECT_EQ(info.systemCode(), SystemInfo::SYSTEM_CODE_DEFAULT);
    EXPECT_GT(info.freeMemory(), 0u);
    EXPECT_GT(info.processorClock(), 0u);
    info.setVideoMemory(64);
    EXPECT_EQ(info.videoMemory(), 64u);
}

TEST_F(SystemInfoTest, MissingValuesGiveTheDefaultOrEmptyText) {
    SystemInfo& info = SystemInfo::instance();
    const std::string key = "software\\Quorvane\\option";
    EXPECT_EQ(info.readRegistryDword(key, "width", 1024), 1024u);
    EXPECT_EQ(info.readRegistryString(key, "id"), "");

    // Writing creates the key; what was written reads back under any spelling.
    EXPECT_TRUE(info.writeRegistryString(key, "id", "player"));
    EXPECT_TRUE(info.writeRegistryDword(key, "width", 1280));
    EXPECT_TRUE(Platform::Registry::instance().keyExists("SOFTWARE\\QUORVANE\\OPTION"));
    EXPECT_EQ(info.readRegistryString("Software\\Quorvane\\Option", "ID"), "player");
    EXPECT_EQ(info.readRegistryDword(key, "WIDTH", 0), 1280u);

    // A text the store could not give back whole is refused and the old one stays.
    EXPECT_FALSE(info.writeRegistryString(key, "id", std::string(255, 'x')));
    EXPECT_EQ(info.readRegistryString(key, "id"), "player");
    EXPECT_TRUE(info.writeRegistryString(key, "id", std::string(254, 'x')));
    EXPECT_EQ(info.readRegistryString(key, "id").size(), 254u);
}

}  // namespace
