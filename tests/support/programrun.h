#pragma once
// One running client program for the end-to-end tests: the demo data set built once per test
// program, a settings folder of its own, the program started in a window against the given login
// port, and input injected into that window only (raised and focused before each action). Every wait
// is for a condition with a generous time: a loaded machine draws a frame in a second or more.
// In the main game the program keeps its state report (imbrel/screen/statereport.h) at statePath();
// tests/support/multiclient.h reads it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"
#include "tools/xprobe/xprobe.h"

namespace programrun {

inline std::string programPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zerath").string();
}

// The demo content, packed as the client opens it from its working folder; empty on failure.
inline const std::string& demoDataFolder() {
    struct Built {
        std::string folder;
        Built() {
            const std::string root = "/tmp/zerath_program_demo_" + std::to_string(::getpid());
            std::filesystem::remove_all(root);
            std::string error;
            if (MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo", root + "/src",
                                    &error) &&
                VfsTool::pack(root + "/src", root + "/data", &error)) {
                folder = root + "/data";
                // The program writes its error log only where one exists.
                std::ofstream(folder + "/error.log").close();
            } else {
                ADD_FAILURE() << "demo data: " << error;
            }
        }
        ~Built() {
            if (!folder.empty() && !std::getenv("ZERATH_KEEP_RUN"))
                std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
        }
    };
    static Built built;
    return built.folder;
}

template <typename Condition>
bool waitFor(Condition done, int ms, int stepMs = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

struct Frame {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The share of pixels (0-1) in the rectangle whose colour moved by more than `tolerance` in a channel.
inline double changedShare(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1,
                           int tolerance = 24) {
    if (a.width != b.width || a.height != b.height) return 1.0;
    size_t changed = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            ++all;
            for (int shift : {0, 8, 16}) {
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) >
                    tolerance) {
                    ++changed;
                    break;
                }
            }
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(all);
}

// The share of pixels that are not black.
inline double litShare(const Frame& f) {
    if (f.pixels.empty()) return 0.0;
    const size_t lit = static_cast<size_t>(
        std::count_if(f.pixels.begin(), f.pixels.end(), [](uint32_t p) { return p != 0; }));
    return static_cast<double>(lit) / static_cast<double>(f.pixels.size());
}

// The largest difference of the two colours' channels.
inline int colourDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(
            most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

class ProgramRun {
public:
    static constexpr const char* KEY = "Software\\Quorvane\\Zerath";
    static constexpr const char* OPTION_KEY = "software\\Quorvane\\option";
    static constexpr uint32_t LOGIN_TIMEOUT_MS = 30000;

    explicit ProgramRun(const std::string& tag) {
        dir_ = "/tmp/zerath_" + tag + "_" + std::to_string(::getpid());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/config");
        std::filesystem::create_directories(dir_ + "/run");
    }
    ~ProgramRun() {
        stop();
        if (!std::getenv("ZERATH_KEEP_RUN")) std::filesystem::remove_all(dir_);
    }
    void stop() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    // Starts the program in the demo data folder; false when the window never came.
    bool start(uint16_t loginPort, const std::vector<unsigned long>& others = {}) {
        Platform::Registry settings;
        settings.setPath(dir_ + "/config/zerath/settings.reg");
        if (!settings.writeString(KEY, "devpass", "windowed") ||
            !settings.writeString(KEY, "statefile", statePath()) ||

            !settings.writeDword(KEY, "portbase", loginPort) ||
            // Each login exchange may wait for a loaded machine's next frame: 5 s is too short there.
            !settings.writeDword(KEY, "timeout", LOGIN_TIMEOUT_MS))
            return false;
        if (shadowOption_ != 0 &&
            !settings.writeDword(OPTION_KEY, "shadow", static_cast<uint32_t>(shadowOption_)))
            return false;
        const std::string data = demoDataFolder();
        // A program may hold more than one window of the title: none that exists now is this one's.
        std::vector<unsigned long> before = others;
        for (unsigned long w : XProbe::findWindows("Zerath")) before.push_back(w);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(data.c_str()) != 0) _exit(126);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // No sound device: a second client would wait for the one the first holds.
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            FILE* err = std::freopen((dir_ + "/err").c_str(), "w", stderr);
            (void)err;
            const std::string path = programPath();
            execl(path.c_str(), path.c_str(), "windowed", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The window of this program: the one of its title that is none of the others'.
        const bool found = waitFor(
            [&] {
                for (unsigned long w : XProbe::findWindows("Zerath")) {
                    int cw = 0, ch = 0;
                    if (std::find(before.begin(), before.end(), w) == before.end() &&
                        XProbe::windowSize(w, cw, ch) && cw == 1024 && ch == 768) {
                        window_ = w;
                        return true;
                    }
                }
                return false;
            },
            30000);
        if (!found) return false;
        return XProbe::windowOrigin(window_, originX_, originY_);
    }
    // The shadow option the program starts with (0: the program's default). 3, no projected
    // shadows, for a run that does not look at them: the largest shadow target makes a
    // software-drawn frame take most of a second.
    void setShadowOption(int option) { shadowOption_ = option; }
    unsigned long window() const { return window_; }
    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    void front() {
        XProbe::raise(window_);
        XProbe::focus(window_);
        XProbe::sync();
    }
    void moveTo(int x, int y) {
        front();
        XProbe::moveTo(originX_ + x, originY_ + y);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void clickAt(int x, int y, unsigned button = 1) {
        moveTo(x, y);
        XProbe::button(button, true);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        XProbe::button(button, false);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    void press(const char* sym) {
        front();
        XProbe::keyBySym(sym, true);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        XProbe::keyBySym(sym, false);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // Letters, digits and blanks; a capital letter is typed with Shift held.
    void type(const std::string& text) {
        for (char c : text) {
            if (c == ' ')
                press("space");
            else if (c >= 'A' && c <= 'Z')
                pressWith("Shift_L", std::string(1, static_cast<char>(c - 'A' + 'a')).c_str());
            else
                press(std::string(1, c).c_str());
        }
    }
    // A key pressed while a modifier ("Shift_L", "Control_L") is held.
    void pressWith(const char* modifier, const char* sym) {
        front();
        XProbe::keyBySym(modifier, true);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        press(sym);
        XProbe::keyBySym(modifier, false);
        XProbe::sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    Frame grab() {
        front();
        Frame f;
        if (!XProbe::grab(window_, f.pixels, f.width, f.height)) f = Frame();
        return f;
    }
    // Waits until a picture is drawn (a third of it not black) and stands still (two grabs `gapMs`
    // apart differ in under 1 per cent of the pixels); the last grab, or an empty frame on time-out.
    Frame settled(int timeoutMs, int gapMs = 800) {
        Frame last = grab(), now;
        const bool still = waitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                now = grab();
                const bool same = now.width > 0 && litShare(now) > 1.0 / 3.0 &&
                                  changedShare(last, now, 0, 0, now.width, now.height) < 0.01;
                last = now;
                return same;
            },
            timeoutMs, 0);
        return still ? now : Frame();
    }
    // Writes a frame as a PPM beside the run's error output, for a look after a failure.
    void keep(const Frame& f, const std::string& name) const {
        std::ofstream out(dir_ + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << f.width << " " << f.height << "\n255\n";
        for (uint32_t p : f.pixels) {
            const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
            out.write(rgb, 3);
        }
    }
    std::string errText() const {
        std::ifstream in(dir_ + "/err");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    int waitExit(int ms) {
        int code = -1;
        waitFor(
            [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
                pid_ = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                return true;
            },
            ms, 20);
        return code;
    }
    const std::string& dir() const { return dir_; }
    // Where the program keeps its state report in the main game.
    std::string statePath() const { return dir_ + "/state.txt"; }
    std::string stateText() const {
        std::ifstream in(statePath());
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    unsigned long window_ = 0;
    int originX_ = 0, originY_ = 0;
    int shadowOption_ = 0;
};

}  // namespace programrun
