// `zerath --local-test` on the demo archive, on an X server of this program's own: no server, the
// player "wibbo" on the start map's ground (its place and height as the program reports them, and its
// figure in the picture), another map by its id, and the program's end with status 0 when the window
// closes, the battle mode saved for the record's empty name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../../support/privatedisplay.h"
#include "../../../support/programrun.h"
#include "imbrel/effect/effectlists.h"
#include "tools/mkdata/effectset.h"
#include "tools/vfs/vfs_lib.h"

namespace {

namespace fs = std::filesystem;
using programrun::ProgramRun;

class LocalProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_PROGRAM();
        ASSERT_FALSE(programrun::demoDataFolder().empty());
    }
    // The program started with `args` in `folder` (empty: the packed demo data); its window, or 0 when
    // none came.
    unsigned long start(const std::vector<std::string>& args, const std::string& folder = "") {
        ProgramRun::Options options;
        options.folder = folder;
        options.args = args;
        return run_.start(options) ? run_.window() : 0;
    }
    // The program's line saying where the player stands, once it came.
    std::string waitForPlace(int seconds) const {
        std::string place;
        programrun::waitFor(
            [&] {
                const std::string text = run_.errText();
                const size_t at = text.find("local test: ");
                if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
                place = text.substr(at, text.find('\n', at) - at);
                return true;
            },
            seconds * 1000);
        return place;
    }

    ProgramRun run_{"local_program"};
};

// The figure's own colours (the demo body's reds and white) against the grass and the dirt road.
bool figurePixel(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const bool red = r > 180 && g < 140 && b < 130;
    const bool white = r > 230 && g > 230 && b > 230;
    return red || white;
}

// The figure's pixels in the middle columns once it shows: the demo figure, some 170 rows from head
// to feet in the world's camera, has over twice as many.
constexpr int FIGURE_SHOWN = 1000;

// The picture once the figure shows in the middle (polled: the first frames may be on their way
// under load), or the last one after 60 s.
std::vector<uint32_t> figureShown(unsigned long window) {
    const int w = 1024, h = 768;
    std::vector<uint32_t> pixels;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int inMiddle = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pixels = XProbe::pixels(window, 0, 0, w, h);
        if (pixels.size() != static_cast<size_t>(w * h)) return pixels;
        inMiddle = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 400; x < 624; ++x) inMiddle += figurePixel(pixels[static_cast<size_t>(y) * w + x]);
    } while (inMiddle <= FIGURE_SHOWN && std::chrono::steady_clock::now() < shown);
    return pixels;
}

TEST_F(LocalProgramTest, EntersTheStartMapWithWibboOnTheGroundAndQuitsOnClose) {
    const unsigned long window = start({"--local-test", "windowed"});
    ASSERT_NE(window, 0u) << run_.errText();
    // Map 0's start lies on flat ground at height 40.
    EXPECT_EQ(waitForPlace(60), "local test: wibbo on map 0 at 520.0 40.0 -9650.0, ground 40.0")
        << run_.errText();
    // The first frames may still be on their way under load: look again until the figure shows.
    const int w = 1024, h = 768;
    std::vector<uint32_t> pixels;
    int highestFigureRow = h, lowestFigureRow = -1, figureInMiddle = 0, figureAtSides = 0;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pixels = XProbe::pixels(window, 0, 0, w, h);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
        // The third-person camera looks at the player from behind: its whole figure stands in the
        // middle columns, the head well inside the picture and the feet on the ground in the lower
        // middle; the sides show only the ground.
        highestFigureRow = h, lowestFigureRow = -1, figureInMiddle = 0, figureAtSides = 0;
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
                    highestFigureRow = std::min(highestFigureRow, y);
                    lowestFigureRow = std::max(lowestFigureRow, y);
                } else if (x < 300 || x >= 724) {
                    ++figureAtSides;
                }
            }
        }
    } while (figureInMiddle <= FIGURE_SHOWN && std::chrono::steady_clock::now() < shown);
    if (const char* keep = std::getenv("ZERATH_KEEP_PICTURE")) programrun::writePpm(pixels, w, h, keep);
    EXPECT_GT(figureInMiddle, FIGURE_SHOWN) << "no player in the middle of the picture";
    EXPECT_EQ(figureAtSides, 0);
    EXPECT_GE(lowestFigureRow, 400) << "the feet should reach the ground below the picture's middle";
    EXPECT_LT(lowestFigureRow, 560);
    // The head's top shows with room above it, below the gauges' rows: the camera frames the whole
    // figure, not its legs with the rest above the picture. From head to feet it stands a fair part
    // of the picture's height, so the middle columns hold one figure, not a speck.
    EXPECT_GE(highestFigureRow, 150) << "the head reaches out of the picture";
    EXPECT_GT(lowestFigureRow - highestFigureRow, 120);

    XProbe::requestClose(window);
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
    // The record's name is empty: no character, so no section of nobody's is written.
    std::ifstream ini(run_.dir() + "/config/zerath/option.ini");
    std::ostringstream text;
    text << ini.rdbuf();
    EXPECT_EQ(text.str(), "");
}

// A termination signal while the game runs ends the program through the quit: status 0, soon, and
// the settings as a quit leaves them (the local test's record has no name, so no section of
// nobody's is written, as after a close).
TEST_F(LocalProgramTest, TerminationSignalQuitsTheRunningGame) {
    ASSERT_NE(start({"--local-test", "windowed"}), 0u) << run_.errText();
    ASSERT_NE(waitForPlace(60), "") << run_.errText();
    const std::string options = run_.dir() + "/config/zerath/option.ini";
    std::filesystem::remove(options);
    ASSERT_TRUE(run_.signal(SIGTERM));
    // Generous for a loaded machine; the quit itself takes a frame or two.
    EXPECT_EQ(0, run_.waitExit(30000)) << run_.errText();
    std::ifstream ini(options);
    std::ostringstream text;
    text << ini.rdbuf();
    EXPECT_EQ(text.str(), "");
}

// A termination signal during loading ends the program at once, as the quit does, not after the rest
// of the load: it ends with the loader still running (the program says so), status 0, and the game
// never starts.
TEST_F(LocalProgramTest, TerminationSignalDuringLoadingEndsBeforeTheLoad) {
    // The window opens and the loading screen follows at once; the demo's load takes many seconds.
    // A signal before the loading screen's first picture ends the start itself.
    ASSERT_NE(start({"--local-test", "windowed"}), 0u) << run_.errText();
    ASSERT_TRUE(
        programrun::waitFor([&] { return run_.ended() || programrun::litShare(run_.grab()) > 0.1; }, 120000))
        << run_.errText();
    ASSERT_TRUE(run_.signal(SIGTERM)) << "ended before the loading screen, status " << run_.exitCode() << "\n"
                                      << run_.errText();
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
    const std::string err = run_.errText();
    EXPECT_NE(err.find("loading: ended by a termination request before the data was loaded"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("local test: "), std::string::npos) << err;
}

// A map's placed effect in the program: the start map's list replaced by one all-day glow ahead of
// the start, right of the figure where the camera first stands (the demo's own glow stands behind the
// camera), against an archive without the list. Once the picture left of the figure has settled (the
// day's light comes up over the first frames), the run with the glow is lit up where the glow stands
// and agrees with the other run on the left. The map's effects switch on a few frames after the player
// appears, so the run with the glow is watched until they do and its left has come to the other's.
// Shadows are off in both runs.
TEST_F(LocalProgramTest, AMapsPlacedGlowShowsWhereItStands) {
    const std::string list = "/data/effect/map000.txt";
    const std::string dir = run_.dir();
    // The demo set's sources stand beside its packed folder.
    const fs::path sources = fs::path(programrun::demoDataFolder()).parent_path() / "src";
    fs::copy(sources, dir + "/src_glow", fs::copy_options::recursive);
    fs::copy(sources, dir + "/src_bare", fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(dir + "/src_bare" + list));
    EffectLists::MapEffectLine glow;
    glow.templateId = 380003001;
    glow.position.set(540.0f, 32.0f, -9680.0f);
    const std::vector<uint8_t> bytes = MkData::writeMapEffectList({glow});
    std::ofstream(dir + "/src_glow" + list, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string error;
    ASSERT_TRUE(VfsTool::pack(dir + "/src_glow", dir + "/glow", &error)) << error;
    ASSERT_TRUE(VfsTool::pack(dir + "/src_bare", dir + "/bare", &error)) << error;
    run_.setShadowOption(3);

    const int w = 1024, h = 768;
    // Pixels whose colour sum moved by more than 60 between two pictures, in a rectangle.
    auto moved = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1,
                     int y1, bool brighterOnly) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                int gain = 0;
                for (int shift : {0, 8, 16})
                    gain += int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
                n += brighterOnly ? gain > 60 : std::abs(gain) > 60;
            }
        return n;
    };
    // The left of the picture (ground, road and sky, no figure) no longer changing over four looks a
    // second apart: a loaded machine may draw one frame in more than a second, so two looks that agree
    // may still be the same frame of a light coming up.
    auto settled = [&](unsigned long window) {
        std::vector<uint32_t> last = figureShown(window), now;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int still = 0;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            now = XProbe::pixels(window, 0, 0, w, h);
            if (now.size() != last.size()) return now;
            still = moved(now, last, 0, 0, 380, h, false) == 0 ? still + 1 : 0;
            if (still == 4) return now;
            last = now;
        }
        return now;
    };

    unsigned long window = start({"--local-test", "windowed"}, run_.dir() + "/bare");
    ASSERT_NE(window, 0u) << run_.errText();
    EXPECT_NE(waitForPlace(60), "") << run_.errText();
    const std::vector<uint32_t> without = settled(window);
    ASSERT_EQ(without.size(), static_cast<size_t>(w * h));
    XProbe::requestClose(window);
    ASSERT_EQ(0, run_.waitExit(60000)) << run_.errText();

    window = start({"--local-test", "windowed"}, run_.dir() + "/glow");
    ASSERT_NE(window, 0u) << run_.errText();
    EXPECT_NE(waitForPlace(60), "") << run_.errText();
    std::vector<uint32_t> with = settled(window);
    ASSERT_EQ(with.size(), without.size());
    // Where the glow stands: right of the figure, level with its middle, left of the minimap.
    const int glowX0 = 640, glowY0 = 60, glowX1 = 880, glowY1 = 300;
    const auto lightsUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((moved(with, without, glowX0, glowY0, glowX1, glowY1, true) < 4000 ||
            moved(with, without, 0, 0, 380, h, false) >= 380 * h / 100) &&
           std::chrono::steady_clock::now() < lightsUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        with = XProbe::pixels(window, 0, 0, w, h);
        ASSERT_EQ(with.size(), without.size());
    }
    if (const char* keep = std::getenv("ZERATH_KEEP_PICTURE")) {
        programrun::writePpm(with, w, h, std::string(keep) + ".with.ppm");
        programrun::writePpm(without, w, h, std::string(keep) + ".without.ppm");
    }
    EXPECT_GE(moved(with, without, glowX0, glowY0, glowX1, glowY1, true), 4000) << "the glow's place lit up";
    EXPECT_LT(moved(with, without, 0, 0, 380, h, false), 380 * h / 100) << "the left as without the glow";
    XProbe::requestClose(window);
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

TEST_F(LocalProgramTest, AMapIdEntersThatMap) {
    const unsigned long window = start({"--local-test", "1", "windowed"});
    ASSERT_NE(window, 0u) << run_.errText();
    // Map 1's origin block rises under its start.
    EXPECT_EQ(waitForPlace(60), "local test: wibbo on map 1 at 512.0 12.0 512.0, ground 12.0")
        << run_.errText();
    XProbe::requestClose(window);
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

}  // namespace
