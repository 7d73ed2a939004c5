#pragma once
// One running client program for the end-to-end tests: the demo data set built once per test
// program, a settings folder of its own, the program started in a window against the given login
// port, and input injected into that window only (raised and focused before each action), each step
// waiting until the client has read it (`taken`). Every wait is for a condition with a generous
// time: a loaded machine draws a frame in a second or more.
// In the main game the program keeps its state report (imbrel/screen/statereport.h) at statePath();
// tests/support/multiclient.h reads it. `DemoPeers` and `logIn` drive the login of a demo account.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demoarchive.h"
#include "keeploaded.h"
#include "platform/registry.h"
#include "testneeds.h"
#include "tools/mkdata/demoscript.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/loginpeer.h"
#include "tools/xprobe/xprobe.h"

namespace programrun {

inline std::string programPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zerath").string();
}

// Ends the test where this machine cannot run the program (as testneeds.h says: a failure in CI, a
// skip elsewhere): the program not built beside the test programs, or no X display.
#define ZERATH_NEED_PROGRAM()                                                                          \
    ZERATH_NEED(std::filesystem::exists(::programrun::programPath()),                                  \
                "the program is not built beside the test programs: " << ::programrun::programPath()); \
    ZERATH_NEED(XProbe::available(), "no X display")

// The demo content, packed as the client opens it from its working folder; empty on failure.
inline const std::string& demoDataFolder() {
    struct Built {
        std::string folder;
        Built() {
            const std::string root = "/tmp/zerath_program_demo_" + std::to_string(::getpid());
            std::string error;
            if (enginegl::packDemoSet(root, &error)) {
                folder = root + "/packed";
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

// A picture as a binary PPM, for a look after a failure.
inline void writePpm(const std::vector<uint32_t>& pixels, int width, int height, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

class ProgramRun {
public:
    static constexpr const char* KEY = "Software\\Quorvane\\Zerath";
    static constexpr const char* OPTION_KEY = "software\\Quorvane\\option";
    static constexpr uint32_t LOGIN_TIMEOUT_MS = 30000;
    // How long the client may take to read injected input (see `taken`).
    static constexpr int INPUT_TAKEN_MS = 90000;
    // How long a drag's button stays down at its end (see `dragAt`).
    static constexpr int DRAG_HOLD_MS = 600;
    // Two clicks at one place closer together than the game's double-click time (300 ms) make a
    // double click; `clickAt` means one click, so a click at the place of the last waits out this
    // much (with room) since that one ended.
    static constexpr int CLICK_APART_MS = 500;
    static constexpr int CLICK_PLACE_PX = 2;
    // Between a key's release and its next press (see `key`).
    static constexpr int SAME_KEY_APART_MS = 5;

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
        expectNoSanitizerReport();
        expectNoDroppedReplies();
    }
    // The test peers answer as an honest server does, and an honest session drops none of their
    // replies: each line the program wrote to its error log about a server packet it dropped or
    // refused fails the run, once, when it ends. A run that sends unfit replies on purpose names the
    // lines it expects (a part of each line's text); those pass.
    void allowDropLines(const std::vector<std::string>& parts) {
        allowedDrops_.insert(allowedDrops_.end(), parts.begin(), parts.end());
    }
    // The error log's lines about server packets of this start so far (the program echoes each
    // line it writes there on its standard output, and only while the working folder has one).
    std::vector<std::string> dropLines() const {
        std::vector<std::string> lines;
        std::istringstream in(fileText(dir_ + "/out"));
        for (std::string line; std::getline(in, line);)
            if (line.find("\tserver packet") != std::string::npos) lines.push_back(line);
        return lines;
    }
    void expectNoDroppedReplies() {
        if (dropsChecked_) return;
        dropsChecked_ = true;
        std::string unexpected;
        for (const std::string& line : dropLines()) {
            const bool allowed =
                std::any_of(allowedDrops_.begin(), allowedDrops_.end(),
                            [&](const std::string& part) { return line.find(part) != std::string::npos; });
            if (!allowed) unexpected += line + "\n";
        }
        if (!unexpected.empty())
            ADD_FAILURE() << dir_
                          << ": the client dropped replies of the test peer, which answers as an honest "
                          << "server does:\n"
                          << unexpected;
    }
    // In the sanitizer build a fault the program met is reported on its error output, and the
    // program ends (or, for a leak, ends with another status) in a way a test may not look at: the
    // run fails with the report, once, whatever the test saw.
    void expectNoSanitizerReport() {
        if (reported_) return;
        const std::string err = errText();
        for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                 "runtime error:", "WARNING: ThreadSanitizer"}) {
            const size_t at = err.find(mark);
            if (at == std::string::npos) continue;
            reported_ = true;
            const size_t from = err.rfind('\n', at);
            ADD_FAILURE() << dir_ << ": the program's sanitizer report\n"
                          << err.substr(from == std::string::npos ? 0 : from + 1, 6000);
            return;
        }
    }

    struct Options {
        // The working folder; empty: the demo data folder.
        std::string folder;
        // The command line after the program's name; "windowed" is the developer pass phrase.
        std::vector<std::string> args{"windowed"};
        // The login server's port base; 0 leaves the setting out (the program's default).
        uint16_t loginPort = 0;
        // Windows of the same title that belong to other runs.
        std::vector<unsigned long> others;
        // The game window's title to wait for (a developer tool run retitles it once the game runs).
        std::string title = "Zerath";
        // Set in the program's environment (an empty value unsets the name).
        std::map<std::string, std::string> environment;
    };

    // Starts the program in the demo data folder; false when the window never came.
    bool start(uint16_t loginPort, const std::vector<unsigned long>& others = {}) {
        Options options;
        options.loginPort = loginPort;
        options.others = others;
        return start(options);
    }
    bool start(const Options& options) { return launch(options) && awaitWindow(); }
    // Starts the program without waiting for its window (awaitWindow does).
    bool launch(const Options& options) {
        Platform::Registry settings;
        settings.setPath(dir_ + "/config/zerath/settings.reg");
        if (!settings.writeString(KEY, "devpass", "windowed") ||
            !settings.writeString(KEY, "statefile", statePath()) ||
            !settings.writeString(KEY, "toolfile", toolPath()) ||
            // Each login exchange may wait for a loaded machine's next frame: 5 s is too short there.
            !settings.writeDword(KEY, "timeout", LOGIN_TIMEOUT_MS))
            return false;
        if (options.loginPort != 0 && !settings.writeDword(KEY, "portbase", options.loginPort)) return false;
        if (shadowOption_ != 0 &&
            !settings.writeDword(OPTION_KEY, "shadow", static_cast<uint32_t>(shadowOption_)))
            return false;
        // The output of an earlier start is about to be written over.
        expectNoSanitizerReport();
        expectNoDroppedReplies();
        dropsChecked_ = false;
        const std::string folder = options.folder.empty() ? demoDataFolder() : options.folder;
        const std::string path = programPath();
        std::vector<std::string> args{path};
        args.insert(args.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A program may hold more than one window of the title: none that exists now is this one's.
        before_ = options.others;
        title_ = options.title;
        for (unsigned long w : XProbe::findWindows(title_)) before_.push_back(w);
        const std::string keepLoaded = keeploaded::libraryPath();
        window_ = 0;
        exitCode_ = -1;
        // Output buffered in this process would otherwise be written twice, once by the child.
        std::fflush(nullptr);
        const pid_t parent = ::getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The program ends with the test program, however that ends (a crash, a time-out's kill).
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
            if (chdir(folder.c_str()) != 0) _exit(126);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // No sound device: a second client would wait for the one the first holds.
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The software renderer starts a drawing thread per core and waits for the slowest each
            // frame: with several clients and other tests sharing the cores, fewer threads finish
            // their frames sooner. A value set by the caller stays.
            setenv("LP_NUM_THREADS", "2", 0);
            // Half the pictures or less of a display's rate: each is drawn in software and copied to
            // the X server, most of a run's work, while the steps wait on the game's own clock.
            setenv("ZERATH_FRAME_RATE", "20", 0);
            // Every message box a line on standard error: a box in a window holds the program until
            // it is answered. A test that reads a box in a window unsets ZERATH_HEADLESS below.
            setenv("ZERATH_HEADLESS", "1", 1);
            unsetenv("ZERATH_MESSAGE_BOX");
            for (const auto& [name, value] : options.environment) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            keeploaded::preload(keepLoaded);
            FILE* err = std::freopen((dir_ + "/err").c_str(), "w", stderr);
            FILE* out = std::freopen((dir_ + "/out").c_str(), "w", stdout);
            (void)err;
            (void)out;
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    // Waits for the launched program's window, mapped at the game's size; false when it never came
    // or the program ended first (its status is then exitCode()).
    bool awaitWindow() {
        const std::vector<unsigned long>& before = before_;
        // The window of this program: the one of its title that is none of the others'.
        const bool found = waitFor(
            [&] {
                if (ended()) return true;
                for (unsigned long w : XProbe::findWindows(title_)) {
                    // Of clients started together, each takes the window its process put its id on.
                    const unsigned long owner = XProbe::windowPid(w);
                    if (owner != 0 && owner != static_cast<unsigned long>(pid_)) continue;
                    int cw = 0, ch = 0;
                    // Until it is mapped, input aimed at it reaches the window under it: an
                    // earlier client's game took the login's keys as hot keys.
                    if (std::find(before.begin(), before.end(), w) == before.end() &&
                        XProbe::windowSize(w, cw, ch) && cw == 1024 && ch == 768 && XProbe::viewable(w)) {
                        window_ = w;
                        return true;
                    }
                }
                return false;
            },
            60000);
        if (!found || window_ == 0) return false;
        return XProbe::windowOrigin(window_, originX_, originY_);
    }
    // The shadow option the program starts with (0: the program's default). 3, no projected
    // shadows, for a run that does not look at them: the largest shadow target makes a
    // software-drawn frame take most of a second.
    void setShadowOption(int option) { shadowOption_ = option; }
    unsigned long window() const { return window_; }
    // The running program's process id; -1 once it ended.
    pid_t pid() const { return pid_; }
    bool running() { return !ended(); }
    // Whether the program has ended (or never started); its status then goes to exitCode().
    bool ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return true;
    }
    // The ended program's exit status, 128 after a signal; -1 while it runs.
    int exitCode() const { return exitCode_; }

    void front() {
        XProbe::raise(window_);
        XProbe::focus(window_);
        XProbe::sync();
    }
    // Waits until the client has read the input injected so far (XProbe::pingAnswered): its event
    // pump answered a ping sent behind it. A loaded machine running the sanitizer build draws a frame
    // in seconds and a loading step holds the pump longer: the limit is generous, and a running
    // program that never answers fails the test naming what it never took. An ended program fails
    // nothing here: the test's own checks (and its sanitizer report) say what became of it.
    // With `laterPump`, a second ping is answered too, normally in a later frame's pump: keys reach the
    // game through the client's keyboard thread, apart from the pump that hands the mouse over at
    // once, and a click sent the moment the keys were read was handled before them (the id's last
    // letters went into the password box clicked next, Esc's menu opened after the click meant for
    // it). The frame between gives the keyboard thread its time.
    bool taken(const std::string& what, bool laterPump = false) {
        for (int ping = 0; ping < (laterPump ? 2 : 1); ++ping) {
            if (XProbe::pingAnswered(window_, INPUT_TAKEN_MS)) continue;
            if (!ended())
                ADD_FAILURE() << what << " never reached the client: its event pump did not answer in "
                              << INPUT_TAKEN_MS / 1000 << " s\n"
                              << errText();
            return false;
        }
        return true;
    }
    void moveTo(int x, int y) {
        front();
        // A window raised over another while the pointer stood still learns of no motion over it
        // (the client went on drawing the pointer where it last saw it, and took the click there):
        // the pointer leaves the window and enters it again, which the client always hears of.
        if (originX_ > 0 && originY_ > 0) {
            XProbe::moveTo(originX_ - 1, originY_ - 1);
            taken("the pointer leaving the window");
        }
        XProbe::moveTo(originX_ + x, originY_ + y);
        taken("the pointer's move to " + std::to_string(x) + ", " + std::to_string(y));
    }
    // The button is held until the client has read the press and let go after: a handler that asks
    // whether the button is down while it takes the press finds it down, as under a hand.
    // The press and the release go together, as a hand's click does: the client makes a click of them
    // only when the release comes within the double-click time of the press, and waiting for a loaded
    // client to read the press first left dialogs that act on the click (a confirmation's OK) deaf.
    void clickAt(int x, int y, unsigned button = 1) {
        moveTo(x, y);
        keepClickApart(x, y);
        XProbe::button(button, true);
        XProbe::button(button, false);
        noteClick(x, y);
        taken("the click of button " + std::to_string(button));
    }
    // The button pressed at the point and held there until `letGo`: what the game does while a button
    // stays down (a casting bar filling) is watched meanwhile.
    void holdAt(int x, int y, unsigned button = 1) {
        moveTo(x, y);
        keepClickApart(x, y);
        XProbe::button(button, true);
        heldX_ = x;
        heldY_ = y;
        taken("the press of button " + std::to_string(button));
    }
    void letGo(unsigned button = 1) {
        XProbe::button(button, false);
        noteClick(heldX_, heldY_);
        taken("the release of button " + std::to_string(button));
    }
    // The button pressed at the first point, the pointer moved to the second in steps (the client
    // reads each move before the next) and the button released there.
    void dragAt(int x0, int y0, int x1, int y1, unsigned button, int steps = 8) {
        moveTo(x0, y0);
        keepClickApart(x0, y0);
        XProbe::button(button, true);
        taken("the press of button " + std::to_string(button));
        for (int i = 1; i <= steps; ++i) {
            XProbe::moveTo(originX_ + x0 + (x1 - x0) * i / steps, originY_ + y0 + (y1 - y0) * i / steps);
            taken("step " + std::to_string(i) + " of the drag");
        }
        // The game's own pace, the behaviour under test: while the button is held the camera turns by
        // how far the pointer stands from the press, for as long as it is held. The hold lasts into a
        // pump after it, so that frames with the pointer at the end were drawn with the button down.
        std::this_thread::sleep_for(std::chrono::milliseconds(DRAG_HOLD_MS));
        taken("the held drag");
        XProbe::button(button, false);
        noteClick(x1, y1);
        taken("the release of button " + std::to_string(button));
    }
    // A key pressed and let go `times` times. Each press is short in the server's time, whatever the
    // client's pace: the game repeats a key it finds held past its repeat delay, so the release
    // follows the press at once, and the client is waited for once they are all sent (it reads
    // them in order).
    void press(const char* sym, int times = 1) {
        front();
        for (int i = 0; i < times; ++i) tap(sym);
        taken(std::string("the key ") + sym + (times > 1 ? " x" + std::to_string(times) : std::string()),
              true);
    }
    // Letters, digits, blanks and slashes; a capital letter is typed with Shift held.
    void type(const std::string& text) {
        front();
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') {
                taken("the keys of '" + text + "' before '" + std::string(1, c) + "'", true);
                pressWith("Shift_L", std::string(1, static_cast<char>(c - 'A' + 'a')).c_str());
            } else {
                tap(c == ' ' ? "space" : c == '/' ? "slash" : std::string(1, c).c_str());
            }
        }
        taken("the keys of '" + text + "'", true);
    }
    // A key pressed while a modifier ("Shift_L", "Control_L") is held: the modifier stays down until
    // the client has read the key, so whatever asks for the held modifiers while it takes the key
    // finds it held.
    void pressWith(const char* modifier, const char* sym) {
        front();
        key(modifier, true);
        taken(std::string("the modifier ") + modifier);
        tap(sym);
        taken(std::string(modifier) + "+" + sym);
        key(modifier, false);
        taken(std::string("the release of ") + modifier, true);
    }
    // A click with a modifier ("Control_L") held, as `clickAt` clicks. The game asks the keyboard
    // thread whether the modifier is down while it takes the press and the release, and keys reach
    // that thread apart from the pump that hands the mouse over: the modifier is read (a later pump)
    // before the button goes down, and let go only once a frame after the click has run.
    void clickWith(const char* modifier, int x, int y, unsigned button = 1) {
        moveTo(x, y);
        key(modifier, true);
        taken(std::string("the modifier ") + modifier, true);
        keepClickApart(x, y);
        XProbe::button(button, true);
        XProbe::button(button, false);
        noteClick(x, y);
        taken(std::string(modifier) + "+click of button " + std::to_string(button), true);
        key(modifier, false);
        taken(std::string("the release of ") + modifier, true);
    }
    // A click into another window of the program (the developer tools' window), at a point of that
    // window: it is raised and focused first, and the client has read the click when this returns.
    void clickIn(unsigned long other, int x, int y) {
        int ox = 0, oy = 0;
        XProbe::raise(other);
        XProbe::focus(other);
        XProbe::sync();
        if (!XProbe::windowOrigin(other, ox, oy)) {
            ADD_FAILURE() << "no origin of window " << other;
            return;
        }
        // Entering afresh, as moveTo does for the game's window.
        XProbe::moveTo(ox > 0 ? ox - 1 : ox + x, oy > 0 ? oy - 1 : oy + y);
        taken("the pointer leaving the other window");
        XProbe::moveTo(ox + x, oy + y);
        taken("the pointer's move in the other window to " + std::to_string(x) + ", " + std::to_string(y));
        XProbe::button(1, true);
        XProbe::button(1, false);
        taken("the click in the other window", true);
    }
    // A key pressed and let go with another window of the program focused.
    void pressIn(unsigned long other, const char* sym) {
        XProbe::raise(other);
        XProbe::focus(other);
        XProbe::sync();
        tap(sym);
        taken(std::string("the key ") + sym + " in the other window", true);
    }
    Frame grab() {
        front();
        Frame f;
        if (!XProbe::grab(window_, f.pixels, f.width, f.height)) f = Frame();
        return f;
    }
    // Waits until a picture is drawn (more than `minLit` of it not black, and not of one colour) and
    // stands still (two grabs `gapMs` apart differ in under 1 per cent of the pixels); the last grab,
    // or an empty frame on time-out.
    Frame settled(int timeoutMs, int gapMs = 800, double minLit = 1.0 / 3.0) {
        Frame last = grab(), now;
        const bool still = waitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                now = grab();
                const bool varied = std::any_of(now.pixels.begin(), now.pixels.end(),
                                                [&](uint32_t p) { return p != now.pixels[0]; });
                const bool same = now.width > 0 && varied && litShare(now) > minLit &&
                                  changedShare(last, now, 0, 0, now.width, now.height) < 0.01;
                last = now;
                return same;
            },
            timeoutMs, 0);
        return still ? now : Frame();
    }
    // Writes a frame as a PPM beside the run's error output, for a look after a failure.
    void keep(const Frame& f, const std::string& name) const {
        writePpm(f.pixels, f.width, f.height, dir_ + "/" + name + ".ppm");
    }
    std::string errText() const { return fileText(dir_ + "/err"); }
    static std::string fileText(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Sends the running program a signal; false when it is not running.
    bool signal(int number) { return pid_ > 0 && !ended() && ::kill(pid_, number) == 0; }
    int waitExit(int ms) {
        if (!waitFor([&] { return ended(); }, ms, 20)) return -1;
        return exitCode_;
    }
    const std::string& dir() const { return dir_; }
    // Where a developer tool run reports its tool window's controls.
    std::string toolPath() const { return dir_ + "/tools.txt"; }
    std::string toolText() const { return fileText(toolPath()); }
    // Where the program keeps its state report in the main game.
    std::string statePath() const { return dir_ + "/state.txt"; }
    std::string stateText() const { return fileText(statePath()); }
    // The number on the state report's line that starts with `key` ("report", "select"); none while
    // the report has no such line.
    std::optional<long> reported(const std::string& key) const {
        std::istringstream in(stateText());
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, key.size() + 1, key + " ") != 0) continue;
            char* end = nullptr;
            const long n = std::strtol(line.c_str() + key.size() + 1, &end, 10);
            if (end != line.c_str() + key.size() + 1) return n;
        }
        return std::nullopt;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::vector<unsigned long> before_;
    std::string title_ = "Zerath";
    unsigned long window_ = 0;
    int originX_ = 0, originY_ = 0;
    int shadowOption_ = 0;
    bool reported_ = false;
    bool dropsChecked_ = true;
    std::vector<std::string> allowedDrops_;
    // When each key was last let go.
    std::map<std::string, std::chrono::steady_clock::time_point> released_;
    // Where and when the last click ended.
    int lastClickX_ = -1000, lastClickY_ = -1000;
    int heldX_ = -1000, heldY_ = -1000;
    std::chrono::steady_clock::time_point lastClick_{};

    // A key down or up. The toolkit's own rule: a release of a key while a press of the same key
    // follows within 2 ms (server time) among the events the client has not read yet is taken for
    // the key's auto-repeat and dropped, and the press then repeats a held key ("a b c" typed at once
    // came out as "a bc"). A key is pressed again only a few milliseconds after its release.
    void key(const char* sym, bool down) {
        auto released = released_.find(sym);
        if (down && released != released_.end())
            std::this_thread::sleep_until(released->second + std::chrono::milliseconds(SAME_KEY_APART_MS));
        XProbe::keyBySym(sym, down);
        if (down) return;
        // The release's time is the server's: counted from when it has handled it.
        XProbe::sync();
        released_[sym] = std::chrono::steady_clock::now();
    }
    // A key down and up, the client not waited for.
    void tap(const char* sym) {
        key(sym, true);
        key(sym, false);
    }
    // The game's own pace: a click near the last one's place within the double-click time would pair
    // with it into a double click.
    void keepClickApart(int x, int y) {
        if (std::abs(x - lastClickX_) > CLICK_PLACE_PX || std::abs(y - lastClickY_) > CLICK_PLACE_PX) return;
        std::this_thread::sleep_until(lastClick_ + std::chrono::milliseconds(CLICK_APART_MS));
    }
    void noteClick(int x, int y) {
        lastClickX_ = x;
        lastClickY_ = y;
        lastClick_ = std::chrono::steady_clock::now();
    }
};

// The login and game servers of demo accounts in this process, the game server at the script's first
// listed server.
struct DemoPeers {
    TestServer::DemoScript script;
    std::unique_ptr<TestServer::GamePeer> game;
    std::unique_ptr<TestServer::LoginServerPeer> login;

    ::testing::AssertionResult start(const std::vector<MkData::DemoAccountSpec>& accounts) {
        std::string error;
        if (!script.parse(MkData::writeDemoScript(accounts, "127.0.0.1", 1), &error))
            return ::testing::AssertionFailure() << "demo script: " << error;
        game = std::make_unique<TestServer::GamePeer>(script);
        if (!game->start()) return ::testing::AssertionFailure() << "the game peer did not start";
        std::vector<TestServer::DemoServer> servers = script.servers;
        if (servers.empty()) return ::testing::AssertionFailure() << "the demo script lists no server";
        servers[0].port = game->port();
        login = std::make_unique<TestServer::LoginServerPeer>(servers, 0);
        if (!login->start()) return ::testing::AssertionFailure() << "the login peer did not start";
        return ::testing::AssertionSuccess();
    }
};

// From the opening slide to a login the game server accepted: agree, the id, the password and
// Enter until the server list is asked for, then a click on the first server's row until the game
// peer holds a new connection (its number goes to `connection` when given) and has read the login.
// The slide is 112 frames and may pause on its way; whatever a try met, the next one clears the
// fields before it types. A login the game server refused (the id or password arrived mistyped)
// sends the client back to its slide: the whole way is tried again, three times at most.
inline ::testing::AssertionResult logIn(ProgramRun& run, TestServer::LoginServerPeer& login,
                                        TestServer::GamePeer& game, const std::string& id,
                                        const std::string& password, int* connection = nullptr) {
    std::string refusals;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int listed = login.answered();
        const int logins = game.peer().acceptedCount();
        const std::vector<int> before = game.peer().openConnections();
        // Without data the screen is mostly black: any drawn picture standing still will do. The
        // slide moves one step a drawn frame, and a loaded machine draws one in a second or more:
        // two looks a little apart may meet the same frame.
        const Frame opening = run.settled(60000, 2500, 0.0);
        run.keep(opening.width > 0 ? opening : run.grab(), "login");
        const bool listedNow = waitFor(
            [&] {
                run.clickAt(356 + 40 + 20, 531 + 82 + 15);  // agree
                // Each box is clicked before it is typed into: a try that met a slow screen may
                // have left the focus in either box, and Tab only swaps it (the id went into the
                // password box).
                for (int i = 0; i < 2; ++i) {
                    run.clickAt(i == 0 ? 440 : 618, 586);  // the id box, the password box
                    run.press("BackSpace", 16);
                    run.type(i == 0 ? id : password);
                }
                run.press("Return");
                return waitFor([&] { return login.answered() > listed; }, 20000);
            },
            // The slide's 111 steps alone took minutes on a machine running every program test.
            300000, 0);
        if (!listedNow)
            return ::testing::AssertionFailure() << id << ": the server list was never asked for\n"
                                                 << refusals << run.errText();
        // The list may still be fading in when it is answered: a click it did not take is tried
        // again, none once the peer has the connection.
        int opened = 0;
        const bool accepted = waitFor(
            [&] {
                if (game.peer().acceptedCount() <= logins) {
                    run.clickAt(270 + 9 + 100, 85 + 82 - 5 + 10);  // the first server's row
                    waitFor([&] { return game.peer().acceptedCount() > logins; }, 5000);
                }
                for (int c : game.peer().openConnections())
                    if (std::find(before.begin(), before.end(), c) == before.end()) opened = c;
                return opened != 0;
            },
            60000, 0);
        if (!accepted)
            return ::testing::AssertionFailure() << id << ": no login reached the game server\n"
                                                 << refusals << run.errText();
        std::optional<TestServer::GamePeer::LoginSeen> seen;
        waitFor(
            [&] {
                for (const TestServer::GamePeer::LoginSeen& l : game.logins())
                    if (l.connection == opened) seen = l;
                return seen.has_value();
            },
            60000);
        if (!seen)
            return ::testing::AssertionFailure() << id << ": connection " << opened << " sent no login\n"
                                                 << refusals << run.errText();
        if (seen->id == id && seen->outcome == TestServer::GamePeer::LoginOutcome::ACCEPTED) {
            if (connection) *connection = opened;
            return ::testing::AssertionSuccess();
        }
        refusals += "the game server read the login '" + seen->id + "', outcome " +
                    std::to_string(static_cast<int>(seen->outcome)) + "\n";
    }
    return ::testing::AssertionFailure() << id << ": no login was accepted\n" << refusals << run.errText();
}

inline ::testing::AssertionResult logIn(ProgramRun& run, DemoPeers& peers, const std::string& id,
                                        const std::string& password, int* connection = nullptr) {
    return logIn(run, *peers.login, *peers.game, id, password, connection);
}

// Clicks the select screen's start button until the connection's character selection (1/9) reaches
// the peer (loading comes first); `selectionsBefore` counts the ones it sent earlier.
inline ::testing::AssertionResult startFirstCharacter(ProgramRun& run, TestServer::GamePeer& game,
                                                      int connection, size_t selectionsBefore = 0) {
    auto selected = [&] {
        size_t selections = 0;
        for (const TestServer::Request& r : game.requests(connection))
            selections += r.group == 1 && r.type == 9;
        return selections > selectionsBefore;
    };
    // The list takes clicks from the frame it shows in, and says so in the report: a click sent before
    // met the screen before it (the login's last frames) and was lost.
    const bool listed = waitFor(
        [&] {
            const std::optional<long> slot = run.reported("select");
            return selected() || (slot && *slot >= 0);
        },
        90000, 100);
    if (!listed) {
        run.keep(run.grab(), "select");
        return ::testing::AssertionFailure() << "the select screen never listed a character\n"
                                             << run.errText();
    }
    // A click is clicked again only when its selection has plainly not come: one more click landing
    // after the world loaded would walk the player off the start.
    const bool started = waitFor(
        [&] {
            if (selected()) return true;
            run.clickAt(224 + 232 + 56, 768 - 58 + 7 + 20);
            return waitFor(selected, 20000, 100);
        },
        90000, 100);
    if (started) return ::testing::AssertionSuccess();
    run.keep(run.grab(), "select");
    return ::testing::AssertionFailure() << "no character selection came\n" << run.errText();
}

}  // namespace programrun
