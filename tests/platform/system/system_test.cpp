// The single-instance lock and the machine figures read from /proc.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/instance.h"
#include "platform/sysinfo.h"

namespace {

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerath_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::string dir_, old_;
    bool hadOld_ = false;
};

TEST_F(InstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    Platform::InstanceLock first, second;
    EXPECT_EQ(Platform::InstanceLock::lockPath("zerath"), dir_ + "/zerath.lock");
    ASSERT_TRUE(first.acquire("zerath"));
    EXPECT_TRUE(first.acquire("zerath"));  // already held
    EXPECT_FALSE(second.acquire("zerath"));
    EXPECT_FALSE(second.held());

    // Another process is refused too.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Platform::InstanceLock other;
        _exit(other.acquire("zerath") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.release();
    EXPECT_TRUE(second.acquire("zerath"));
}

TEST_F(InstanceTest, WithoutARuntimeFolderTheLockGoesToTmp) {
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Platform::InstanceLock::lockPath("zerath"),
              "/tmp/zerath-" + std::to_string(getuid()) + ".lock");
    Platform::InstanceLock lock;
    setenv("XDG_RUNTIME_DIR", (dir_ + "/missing/folder").c_str(), 1);
    EXPECT_FALSE(lock.acquire("zerath"));  // cannot open the file: refused, not crashed
}

TEST(SysInfoTest, ParsesProcTexts) {
    EXPECT_EQ(Platform::processorMhzFromCpuinfo("processor\t: 0\nmodel name\t: X\ncpu MHz\t\t: 2893.204\n"
                                                "cpu MHz\t\t: 1000.000\n"),
              2893u);
    EXPECT_EQ(Platform::processorMhzFromCpuinfo("processor\t: 0\nBogoMIPS\t: 48.00\n"), 0u);
    EXPECT_EQ(Platform::processorMhzFromCpuinfo("cpu MHz\t: nonsense\n"), 0u);
    EXPECT_EQ(Platform::availableMemoryFromMeminfo("MemTotal:  16000000 kB\nMemFree:  1000 kB\n"
                                                   "MemAvailable:  8000000 kB\n"),
              8000000ull * 1024);
    EXPECT_EQ(Platform::availableMemoryFromMeminfo("MemFree:  1000 kB\n"), 1000ull * 1024);
    EXPECT_EQ(Platform::availableMemoryFromMeminfo("nothing\n"), 0u);
    // This machine's own figures are there.
    EXPECT_GT(Platform::availableMemoryBytes(), 0u);
}

}  // namespace
