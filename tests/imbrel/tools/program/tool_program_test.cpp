// `zerath --local-test --tool 4` on the demo archive, on an X server of this program's own: the light
// editor in its own window beside the game, offline. Scrolling the character light's ambient red
// re-lights the player at once and Cancel brings the picture back; a key typed in the tool window
// never reaches the game; closing the game window ends the program. The tool window's top row opens
// the FX view. The pictures stay in the run folder with ZERATH_KEEP_RUN.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <tuple>

#include "../../../support/privatedisplay.h"
#include "../../../support/programrun.h"

namespace {

using programrun::ProgramRun;

struct PartRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The tool report's controls by (template, id, part), and its dialogs' shown flags.
struct ToolReport {
    std::map<std::tuple<int, int, int>, PartRect> parts;
    std::map<int, bool> shown;

    static ToolReport read(const std::string& text) {
        ToolReport r;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string kind;
            f >> kind;
            if (kind == "dialog") {
                int id = 0, shownFlag = 0, enabled = 0;
                if (f >> id >> shownFlag >> enabled) r.shown[id] = shownFlag != 0;
            } else if (kind == "control") {
                int dialog = 0, id = 0, part = 0;
                PartRect p;
                if (f >> dialog >> id >> part >> p.x >> p.y >> p.width >> p.height)
                    r.parts[{dialog, id, part}] = p;
            }
        }
        return r;
    }
};

// The demo figure's reds in the middle columns, above the chat window. The editor shows slot 00:00,
// night, so the figure stands dark red against dark grass.
int figurePixels(const programrun::Frame& f) {
    int n = 0;
    for (int y = 100; y < 560 && y < f.height; ++y)
        for (int x = 400; x < 624 && x < f.width; ++x) {
            const uint32_t rgb = f.at(x, y);
            const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            n += r > 80 && r > g + 40 && r > b + 40;
        }
    return n;
}

// The figure's red against its green, in a box round the figure: the character light's ambient red
// moves it, a change of the whole picture's light (the world goes on around a held clock) hardly.
double figureRedness(const programrun::Frame& f) {
    double r = 0, g = 0;
    for (int y = 280; y < 460; ++y)
        for (int x = 470; x < 560; ++x) {
            const uint32_t rgb = f.at(x, y);
            r += (rgb >> 16) & 0xFF;
            g += (rgb >> 8) & 0xFF;
        }
    return r / (g + 1.0);
}

class ToolProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZERATH_NEED_PROGRAM();
        ASSERT_FALSE(programrun::demoDataFolder().empty());
    }
    // The part's place once the report lists it (shown), or a failure naming it.
    bool partOf(int dialog, int id, int part, PartRect& out) {
        const bool found = programrun::waitFor(
            [&] {
                ToolReport r = ToolReport::read(run_.toolText());
                auto it = r.parts.find({dialog, id, part});
                if (it == r.parts.end() || !r.shown[dialog]) return false;
                out = it->second;
                return true;
            },
            60000, 100);
        if (!found)
            ADD_FAILURE() << "control " << id << " of dialog " << dialog << " never shown\n"
                          << run_.toolText();
        return found;
    }
    bool clickPart(int dialog, int id, int part, bool atRightEnd = false) {
        PartRect p;
        if (!partOf(dialog, id, part, p)) return false;
        run_.clickIn(tools_, atRightEnd ? p.x + p.width - 2 : p.x + p.width / 2, p.y + p.height / 2);
        return true;
    }
    bool dialogShown(int dialog, bool shown) {
        return programrun::waitFor([&] { return ToolReport::read(run_.toolText()).shown[dialog] == shown; },
                                   60000, 100);
    }
    bool inventoryShown() const { return run_.stateText().find("window itemPanel_ 1") != std::string::npos; }

    ProgramRun run_{"tool_program"};
    unsigned long tools_ = 0;
};

// `--tool 0` opens the tool window with no tool; its top row's "5 FX" opens the FX view with its two
// small dialogs hidden, and the game window takes the FX title. Searching with no layer chosen is
// refused with its notice (a line on standard error here), and the view stays as it was.
TEST_F(ToolProgramTest, TheTopRowOpensTheFxViewAndItsSearchNeedsALayer) {
    ProgramRun::Options options;
    options.args = {"--local-test", "--tool", "0", "windowed"};
    ASSERT_TRUE(run_.start(options)) << run_.errText();
    ASSERT_TRUE(programrun::waitFor(
        [&] {
            tools_ = XProbe::findWindow("Zerath Tools");
            return tools_ != 0 && XProbe::viewable(tools_);
        },
        30000))
        << "no tool window\n"
        << run_.errText();
    ASSERT_TRUE(clickPart(1, 6, 0));
    ASSERT_TRUE(dialogShown(131, true)) << run_.toolText();
    ToolReport report = ToolReport::read(run_.toolText());
    EXPECT_FALSE(report.shown[133]);
    EXPECT_FALSE(report.shown[134]);
    EXPECT_TRUE(programrun::waitFor([&] { return XProbe::findWindow("FX") != 0; }, 30000, 100));
    ASSERT_TRUE(clickPart(131, 1322, 0));
    const std::string refusal = "[message box] 알림: FX 종류를 선택하지 않았네유";
    EXPECT_TRUE(
        programrun::waitFor([&] { return run_.errText().find(refusal) != std::string::npos; }, 60000, 100))
        << run_.errText();
    EXPECT_TRUE(ToolReport::read(run_.toolText()).shown[131]);
    XProbe::requestClose(run_.window());
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

TEST_F(ToolProgramTest, TheLightEditorRelightsThePlayerAndKeepsItsKeys) {
    ProgramRun::Options options;
    options.args = {"--local-test", "--tool", "4", "windowed"};
    // The light editor titles the game window once the main game runs.
    options.title = "LIGHT";
    run_.setShadowOption(3);
    ASSERT_TRUE(run_.start(options)) << run_.errText();
    ASSERT_TRUE(programrun::waitFor(
        [&] {
            tools_ = XProbe::findWindow("Zerath Tools");
            return tools_ != 0 && XProbe::viewable(tools_);
        },
        30000))
        << "no tool window\n"
        << run_.errText();

    // The editor lights the world at 00:00 as it opens, before the frame step has chosen the lamps
    // round the player; the lamps chosen then come on with the next light update, and a held clock
    // gives none until an edit. So the value editor is opened and cancelled first: no value changes,
    // the world is lit again, and the picture afterwards is the one every later edit starts from.
    ASSERT_TRUE(clickPart(128, 1249, 0));
    ASSERT_TRUE(dialogShown(130, true)) << run_.toolText();
    ASSERT_TRUE(clickPart(130, 1240, 0));
    ASSERT_TRUE(dialogShown(130, false)) << run_.toolText();
    // The player in the picture, settled under the night's light: two grabs two seconds apart agree
    // (frames of the reloaded map come slowly here, and grabs closer together can fall between two).
    programrun::Frame before;
    const bool playerShown = programrun::waitFor(
        [&] {
            before = run_.settled(60000, 2000);
            return figurePixels(before) > 500;
        },
        120000, 0);
    run_.keep(before, "before");
    ASSERT_TRUE(playerShown) << "the player never showed (" << figurePixels(before) << " figure pixels)\n"
                             << run_.errText();

    // Character Light, "Ambient": the value editor opens; its red bar's thumb to the right end.
    ASSERT_TRUE(clickPart(128, 1249, 0));
    ASSERT_TRUE(dialogShown(130, true)) << run_.toolText();
    ASSERT_TRUE(clickPart(130, 1236, 3, true));
    programrun::Frame lit;
    const bool relit = programrun::waitFor(
        [&] {
            lit = run_.settled(30000);
            return figureRedness(lit) > 1.4 * figureRedness(before);
        },
        60000, 200);
    EXPECT_TRUE(relit) << "the player never turned red: " << figureRedness(before) << " then "
                       << figureRedness(lit);

    // Cancel: the light from before, and the picture with it.
    ASSERT_TRUE(clickPart(130, 1240, 0));
    if (!dialogShown(130, false)) {
        int w = 0, h = 0;
        XProbe::windowSize(tools_, w, h);
        programrun::writePpm(XProbe::pixels(tools_, 0, 0, w, h), w, h, run_.dir() + "/tools.ppm");
        FAIL() << "Cancel never closed the value editor\n" << run_.toolText();
    }
    programrun::Frame back;
    const bool restored = programrun::waitFor(
        [&] {
            back = run_.settled(30000);
            return figureRedness(back) < 1.2 * figureRedness(before);
        },
        60000, 0);
    run_.keep(lit, "lit");
    run_.keep(back, "back");
    EXPECT_TRUE(restored) << "the player's red never came back: " << figureRedness(before) << " then "
                          << figureRedness(back);
    EXPECT_GT(figureRedness(back), 0.8 * figureRedness(before));

    // "i" in the tool window stays there: the "i" typed in the game window after it opens the
    // inventory (had the first reached the game too, the second would have closed it again).
    ASSERT_FALSE(inventoryShown());
    run_.pressIn(tools_, "i");
    run_.press("i");
    EXPECT_TRUE(programrun::waitFor([&] { return inventoryShown(); }, 30000, 100)) << run_.stateText();

    // Closing the game window ends the program, the tool closed on the way.
    XProbe::requestClose(run_.window());
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

}  // namespace
