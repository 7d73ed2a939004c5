// The single-instance lock and the machine figures read from /proc.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/instance.h"
#include "platform/sysinfo.h"

namespace {

// Checks that only one holder at a time gets the single-instance lock, and that the /proc parsers
// read fixed texts correctly. Before each lock test the fixture points the runtime and
// configuration variables at a fresh temporary folder, so the lock paths fall inside it, and
// afterwards it restores the environment. Lock objects in this process and in a forked child then
// compete for the same name. The parser test needs no fixture and ends with one reading of the
// running machine.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerath_run_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        // It creates the folder with mode 0700, which the lock needs: a folder open to others is
        // refused below.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (Saved& v : saved_) {
            const char* old = std::getenv(v.name);
            // Keeps an unset variable apart from one set to an empty text, so that TearDown can
            // unset it again.
            v.had = old != nullptr;
            if (old) v.value = old;
        }
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        for (const Saved& v : saved_) {
            if (v.had)
                setenv(v.name, v.value.c_str(), 1);
            else
                unsetenv(v.name);
        }
        std::filesystem::remove_all(dir_);
    }
    struct Saved {
        const char* name;
        bool had = false;
        std::string value;
    };
    Saved saved_[2] = {{"XDG_RUNTIME_DIR", false, ""}, {"XDG_CONFIG_HOME", false, ""}};
    std::string dir_;
};

TEST_F(InstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    // Two objects in one process must exclude each other, which a lock owned by the process as a
    // whole would not do.
    Platform::InstanceLock first, second;
    EXPECT_EQ(Platform::InstanceLock::lockPath("zerath"), dir_ + "/zerath.lock");
    ASSERT_TRUE(first.acquire("zerath"));
    EXPECT_TRUE(first.acquire("zerath"));  // already held
    EXPECT_FALSE(second.acquire("zerath"));
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.busy());

    // Another process is refused too.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Platform::InstanceLock other;
        // Exit code 0 means refused as busy, 1 means wrongly acquired, 2 means refused for another
        // reason. _exit skips destructors, so the child's copy of the first lock is not released
        // on the way out.
        _exit(other.acquire("zerath") ? 1 : other.busy() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.release();
    EXPECT_TRUE(second.acquire("zerath"));
    EXPECT_TRUE(second.failure().empty());
}

// Without a runtime folder the lock lives in the configuration folder, made private on first use: a
// shared folder would let another user create the name first and keep the program from starting.
TEST_F(InstanceTest, WithoutARuntimeFolderTheLockIsInTheConfigFolder) {
    unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = dir_ + "/config/zerath";
    EXPECT_EQ(Platform::InstanceLock::lockPath("zerath"), folder + "/zerath.lock");
    Platform::InstanceLock lock;
    ASSERT_TRUE(lock.acquire("zerath")) << lock.failure();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/zerath.lock"));
}

// A lock file that cannot be used is refused with its cause named, never taken for a running copy,
// and nothing it points at is touched.
TEST_F(InstanceTest, AnUnusableLockFileIsRefusedWithItsCause) {
    const std::string lock = dir_ + "/zerath.lock";
    const std::string target = dir_ + "/elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* cause;
    };
    // All cases share one folder, so each relies on the clean-up at the loop's end. The cause is
    // only a part of the expected failure text.
    const Case cases[] = {
        {"a link to a missing file", [&] { std::filesystem::create_symlink(target, lock); }, "symbolic link"},
        {"a link to a file",
         [&] {
             std::ofstream(target) << "keep";
             std::filesystem::create_symlink(target, lock);
         },
         "symbolic link"},
        {"a folder", [&] { std::filesystem::create_directory(lock); }, "zerath.lock"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder others can write", [&] { chmod(dir_.c_str(), 0777); }, "not this user's alone"},
        {"a missing runtime folder", [&] { setenv("XDG_RUNTIME_DIR", (dir_ + "/missing").c_str(), 1); },
         "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Platform::InstanceLock instance;
        EXPECT_FALSE(instance.acquire("zerath"));
        EXPECT_FALSE(instance.held());
        EXPECT_FALSE(instance.busy());
        EXPECT_NE(instance.failure().find(c.cause), std::string::npos) << instance.failure();
        // If the lock were created through the dangling link, the target would exist, read as
        // empty and fail this comparison.
        if (std::filesystem::exists(target)) {
            std::ifstream in(target);
            std::string text;
            in >> text;
            EXPECT_EQ(text, "keep");
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        // remove_all deletes a link itself and not what it points at, so the target needs its own
        // call.
        std::filesystem::remove_all(lock);
        std::filesystem::remove_all(target);
        chmod(dir_.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
}

TEST(SysInfoTest, ParsesProcTexts) {
    // The first of several processors counts: 2893.204 gives 2893, and the later 1000.000 is
    // ignored.
    EXPECT_EQ(Platform::processorMhzFromCpuinfo("processor\t: 0\nmodel name\t: X\ncpu MHz\t\t: 2893.204\n"
                                                "cpu MHz\t\t: 1000.000\n"),
              2893u);
    EXPECT_EQ(Platform::processorMhzFromCpuinfo("processor\t: 0\nBogoMIPS\t: 48.00\n"), 0u);
    EXPECT_EQ(Platform::processorMhzFromCpuinfo("cpu MHz\t: nonsense\n"), 0u);
    // MemAvailable wins although MemFree comes first. 8000000 kB times 1024 is 8192000000 bytes,
    // more than 32 bits hold.
    EXPECT_EQ(Platform::availableMemoryFromMeminfo("MemTotal:  16000000 kB\nMemFree:  1000 kB\n"
                                                   "MemAvailable:  8000000 kB\n"),
              8000000ull * 1024);
    EXPECT_EQ(Platform::availableMemoryFromMeminfo("MemFree:  1000 kB\n"), 1000ull * 1024);
    EXPECT_EQ(Platform::availableMemoryFromMeminfo("nothing\n"), 0u);
    // This machine's own figures are there.
    EXPECT_GT(Platform::availableMemoryBytes(), 0u);
}

}  // namespace
