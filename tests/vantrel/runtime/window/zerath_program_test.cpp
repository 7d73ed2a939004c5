// The program itself: windowed for the developer's pass phrase, full screen otherwise, closed by its
// window, a second copy refused while one runs, and no start at all without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../../support/keeploaded.h"
#include "../../../support/testneeds.h"
#include "platform/registry.h"
#include "tools/xprobe/xprobe.h"

namespace {

std::string programPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zerath").string();
}

// Runs the program in a folder of its own with settings of its own.
class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED(std::filesystem::exists(programPath()),
                    "the program is not built beside the test programs: " << programPath());
        char pattern[] = "/tmp/zerath_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/config");
        std::filesystem::create_directories(dir_ + "/run");
        // The phrase of this test's own settings file.
        Platform::Registry settings;
        settings.setPath(dir_ + "/config/zerath/settings.reg");
        ASSERT_TRUE(settings.writeString("Software\\Quorvane\\Zerath", "devpass", "open sesame"));
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // `display`: the DISPLAY the program sees (null: unset); Wayland is never offered.
    pid_t start(const std::vector<std::string>& args, const std::string& errFile,
                const char* display = std::getenv("DISPLAY")) {
        const std::string displayValue = display != nullptr ? display : "";
        const bool hasDisplay = display != nullptr;
        const std::string keepLoaded = keeploaded::libraryPath();
        const pid_t pid = fork();
        if (pid == 0) {
            chdir(dir_.c_str());
            if (hasDisplay) {
                setenv("DISPLAY", displayValue.c_str(), 1);
            } else {
                unsetenv("DISPLAY");
            }
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("ZERATH_HEADLESS", "1", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            keeploaded::preload(keepLoaded);
            FILE* err = std::freopen(errFile.c_str(), "w", stderr);
            (void)err;
            std::vector<char*> argv;
            const std::string path = programPath();
            argv.push_back(const_cast<char*>(path.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        started_.push_back(pid);
        return pid;
    }
    // Waits for the process to end; its exit code, or -1 when it did not end in time.
    int waitExit(pid_t pid, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    unsigned long waitForWindow(int width, int height, int ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            unsigned long w = XProbe::findWindow("Zerath");
            int cw = 0, ch = 0;
            if (w != 0 && XProbe::windowSize(w, cw, ch) && cw == width && ch == height) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // The window comes up windowed and is put on the whole desktop a moment later when that is
    // chosen: a windowed size counts only once it has stayed a while.
    unsigned long waitForSteadyWindow(int width, int height) {
        const unsigned long w = waitForWindow(width, height);
        if (w == 0) return 0;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int cw = 0, ch = 0;
            if (!XProbe::windowSize(w, cw, ch) || cw != width || ch != height) return 0;
        }
        return w;
    }
    std::string fileText(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string dir_;
    std::vector<pid_t> started_;
};

class ZerathProgramTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ZERATH_NEED(XProbe::available(), "no X display");
        ProgramRunTest::SetUp();
    }
};

TEST_F(ZerathProgramTest, PassPhraseRunsWindowedAndASecondCopyIsRefused) {
    const pid_t first = start({"open", "sesame"}, dir_ + "/first.err");
    const unsigned long window = waitForSteadyWindow(1024, 768);
    ASSERT_NE(window, 0u) << fileText(dir_ + "/first.err");

    const pid_t second = start({"open", "sesame"}, dir_ + "/second.err");
    EXPECT_EQ(waitExit(second, 60000), 1);
    EXPECT_NE(fileText(dir_ + "/second.err").find("[error 1]"), std::string::npos)
        << fileText(dir_ + "/second.err");
    EXPECT_NE(fileText(dir_ + "/second.err").find("already running"), std::string::npos)
        << fileText(dir_ + "/second.err");

    XProbe::requestClose(window);
    EXPECT_EQ(waitExit(first, 60000), 0) << fileText(dir_ + "/first.err");
    // The phrase never shows in what the program writes.
    EXPECT_EQ(fileText(dir_ + "/first.err").find("sesame"), std::string::npos);
}

// A lock file that cannot be opened stops the start with its cause, not with "already running".
TEST_F(ZerathProgramTest, AnUnusableLockFileIsNamedAsTheCause) {
    std::filesystem::create_symlink(dir_ + "/elsewhere", dir_ + "/run/zerath.lock");
    const pid_t pid = start({}, dir_ + "/err");
    EXPECT_EQ(waitExit(pid, 60000), 1);
    const std::string err = fileText(dir_ + "/err");
    EXPECT_NE(err.find("[error 1]"), std::string::npos) << err;
    EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
    EXPECT_EQ(err.find("already running"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/elsewhere"));
}

// The command line arrives in UTF-8 and is compared in CP949, the code page of the settings.
TEST_F(ZerathProgramTest, KoreanPassPhraseIsComparedInCp949) {
    Platform::Registry settings;
    settings.setPath(dir_ + "/config/zerath/settings.reg");
    ASSERT_TRUE(settings.writeString("Software\\Quorvane\\Zerath", "devpass",
                                     "\xBF\xAD\xB7\xC1\xB6\xF3\x20\xC2\xFC\xB1\xFA"));
    const pid_t pid =
        start({"\xEC\x97\xB4\xEB\xA0\xA4\xEB\x9D\xBC", "\xEC\xB0\xB8\xEA\xB9\xA8"}, dir_ + "/err");
    const unsigned long window = waitForSteadyWindow(1024, 768);
    ASSERT_NE(window, 0u) << fileText(dir_ + "/err");
    XProbe::requestClose(window);
    EXPECT_EQ(waitExit(pid, 60000), 0) << fileText(dir_ + "/err");
}

// Any other command line runs full screen, also one that matches only after its characters without a
// CP949 form are dropped.
TEST_F(ZerathProgramTest, AnyOtherCommandLineRunsOnTheWholeDesktop) {
    struct Row {
        const char* phrase;
        std::vector<std::string> args;
    } rows[] = {
        {"open sesame", {"open", "sesame!"}},
        {"abcd",
         {"ab\xF0\x9F\x98\x80"
          "c\xFF"
          "d"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.phrase);
        Platform::Registry settings;
        settings.setPath(dir_ + "/config/zerath/settings.reg");
        ASSERT_TRUE(settings.writeString("Software\\Quorvane\\Zerath", "devpass", r.phrase));
        const pid_t pid = start(r.args, dir_ + "/err");
        const unsigned long window = waitForWindow(1280, 1024);
        ASSERT_NE(window, 0u) << fileText(dir_ + "/err");
        XProbe::requestClose(window);
        EXPECT_EQ(waitExit(pid, 60000), 0) << fileText(dir_ + "/err");
    }
}

}  // namespace
