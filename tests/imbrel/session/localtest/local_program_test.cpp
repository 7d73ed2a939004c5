// `zerath --local-test` on the demo archive, on an X server of this program's own: no server, the
// player "wibbo" on the start map's ground (its place and height as the program reports them, and its
// figure in the picture), another map by its id, and the program's end with status 0 when the window
// closes, the battle mode saved for the record's empty name.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry.h"
#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"
#include "tools/xprobe/xprobe.h"

namespace {

namespace fs = std::filesystem;

class LocalTestDisplay : public ::testing::Environment {
public:
    void SetUp() override { XProbe::startPrivateServer(); }
    void TearDown() override { XProbe::stopPrivateServer(); }
};

const auto* const localTestDisplay = ::testing::AddGlobalTestEnvironment(new LocalTestDisplay);

std::string localProgramPath() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "zerath").string();
}

class LocalProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(localProgramPath())) GTEST_SKIP() << "the program is not built here";
        if (!XProbe::available()) GTEST_SKIP() << "no X display";
        char pattern[] = "/tmp/zerath_local_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::string error;
        ASSERT_TRUE(
            MkData::buildFolder(std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo", dir_ + "/src", &error))
            << error;
        ASSERT_TRUE(VfsTool::pack(dir_ + "/src", dir_ + "/game", &error)) << error;
        fs::create_directories(dir_ + "/config/zerath");
        fs::create_directories(dir_ + "/run");
        Platform::Registry settings;
        settings.setPath(dir_ + "/config/zerath/settings.reg");
        ASSERT_TRUE(settings.writeString("Software\\Quorvane\\Zerath", "devpass", "windowed"));
    }
    void TearDown() override {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void start(const std::vector<std::string>& args) {
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir((dir_ + "/game").c_str()) != 0) _exit(126);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            FILE* err = std::freopen((dir_ + "/err").c_str(), "w", stderr);
            FILE* out = std::freopen((dir_ + "/out").c_str(), "w", stdout);
            (void)err;
            (void)out;
            const std::string path = localProgramPath();
            std::vector<char*> argv{const_cast<char*>(path.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
    }
    int waitExit(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string errText() const {
        std::ifstream in(dir_ + "/err");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The program's line saying where the player stands, once it came.
    std::string waitForPlace(int seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const std::string text = errText();
            const size_t at = text.find("local test: ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                return text.substr(at, text.find('\n', at) - at);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    unsigned long waitForWindow() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            unsigned long w = XProbe::findWindow("Zerath");
            int cw = 0, ch = 0;
            if (w != 0 && XProbe::windowSize(w, cw, ch) && cw == 1024 && ch == 768) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    void savePicture(const std::vector<uint32_t>& pixels, int w, int h, const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t p : pixels) {
            const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
            out.write(rgb, 3);
        }
    }

    std::string dir_;
    pid_t pid_ = -1;
};

// The figure's own colours (the demo body's reds and white) against the grass and the dirt road.
bool figurePixel(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const bool red = r > 180 && g < 140 && b < 130;
    const bool white = r > 230 && g > 230 && b > 230;
    return red || white;
}

TEST_F(LocalProgramTest, EntersTheStartMapWithWibboOnTheGroundAndQuitsOnClose) {
    start({"--local-test", "windowed"});
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u) << errText();
    // Map 0's start lies on flat ground at height 40.
    EXPECT_EQ(waitForPlace(60), "local test: wibbo on map 0 at 520.0 40.0 -9650.0, ground 40.0") << errText();
    // The first frames may still be on their way under load: look again until the figure shows.
    const int w = 1024, h = 768;
    std::vector<uint32_t> pixels;
    int lowestFigureRow = -1, figureInMiddle = 0, figureAtSides = 0;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pixels = XProbe::pixels(window, 0, 0, w, h);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
        // The third-person camera looks at the player from behind: its figure fills the middle columns
        // and its feet stand on the ground in the lower middle of the picture; the sides show only the
        // ground.
        lowestFigureRow = -1, figureInMiddle = 0, figureAtSides = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!figurePixel(pixels[static_cast<size_t>(y) * w + x])) continue;
                // The in-game windows over the scene are not the figure: the minimap and the clock at
                // the top right, the gauges and state icons at the top left, the quick-slot bar at the
                // left edge, the chat window above the menu bar and the menu bar itself.
                if (x >= w - 135 && y < 261) continue;
                if ((x < 300 && y < 110) || (x < 40 && y < 483) || y >= h - 60) continue;
                if (x >= 319 && x < 705 && y >= 572) continue;
                if (x >= 400 && x < 624) {
                    ++figureInMiddle;
                    lowestFigureRow = std::max(lowestFigureRow, y);
                } else if (x < 300 || x >= 724) {
                    ++figureAtSides;
                }
            }
        }
    } while (figureInMiddle <= 5000 && std::chrono::steady_clock::now() < shown);
    if (const char* keep = std::getenv("ZERATH_KEEP_PICTURE")) savePicture(pixels, w, h, keep);
    EXPECT_GT(figureInMiddle, 5000) << "no player in the middle of the picture";
    EXPECT_EQ(figureAtSides, 0);
    EXPECT_GE(lowestFigureRow, 400) << "the feet should reach the ground below the picture's middle";
    EXPECT_LT(lowestFigureRow, 560);

    XProbe::requestClose(window);
    EXPECT_EQ(0, waitExit(60000)) << errText();
    // The battle mode was loaded and saved for the record, whose name is empty.
    std::ifstream ini(dir_ + "/config/zerath/option.ini");
    std::ostringstream text;
    text << ini.rdbuf();
    EXPECT_EQ(text.str(), "[_KEYSET]\nBATTLE_MODE=\n");
}

TEST_F(LocalProgramTest, AMapIdEntersThatMap) {
    start({"--local-test", "1", "windowed"});
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u) << errText();
    // Map 1's origin block rises under its start.
    EXPECT_EQ(waitForPlace(60), "local test: wibbo on map 1 at 512.0 12.0 512.0, ground 12.0") << errText();
    XProbe::requestClose(window);
    EXPECT_EQ(0, waitExit(60000)) << errText();
}

}  // namespace
