// `zerath --local-test --tool 4` (and 3, 1) on the demo archive, on an X server of this program's own:
// the light editor in its own window beside the game, offline. Scrolling the character light's ambient red
// re-lights the player at once and Cancel brings the picture back; a key typed in the tool window
// never reaches the game; closing the game window ends the program. `--tool 3`: a particle script
// chosen in the editor draws its sprites at the player, and a new start colour shows at their next
// start. `--tool 1`: the item editor previews its records in bag slot 0 and gives the slot back when it
// closes. The tool window's top row opens the FX view. The pictures stay in the run folder with
// ZERATH_KEEP_RUN.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "imbrel/data/recordbytes.h"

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
    // The files a test put into the demo folder go with it: every test of this program shares that
    // folder, and a script list or items_extra.zerath left there would change what a later tool opens.
    void TearDown() override {
        std::error_code ignored;
        for (const std::string& path : placed_) std::filesystem::remove(path, ignored);
    }
    // The full path of `relative` in the demo folder, its folders made, taken away after the test.
    std::string place(const std::string& relative) {
        const std::filesystem::path path = std::filesystem::path(programrun::demoDataFolder()) / relative;
        std::filesystem::create_directories(path.parent_path());
        placed_.push_back(path.string());
        return path.string();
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
    bool listed(int dialog, int id, int part) {
        const ToolReport r = ToolReport::read(run_.toolText());
        return r.shown.count(dialog) && r.shown.at(dialog) && r.parts.count({dialog, id, part});
    }
    // The report's file: each report is a new file put in place of the last.
    ino_t reportFile() const {
        struct stat st {};
        return ::stat(run_.toolPath().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Row `row` of a combo box: the list opened, the row clicked once the list has been drawn in a
    // later report than the one that first placed it (the first frame of a list lays it out unshown,
    // and a click then closes it). A list that closed without the pick is opened again.
    bool chooseRow(int dialog, int id, int row) {
        const int part = 100 + row;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!listed(dialog, id, part) && !clickPart(dialog, id, 0)) return false;
            ino_t first = 0;
            const bool placed = programrun::waitFor(
                [&] {
                    if (!listed(dialog, id, part)) return false;
                    if (first == 0) first = reportFile();
                    return reportFile() != first && listed(dialog, id, part);
                },
                10000, 50);
            if (!placed) continue;
            if (!clickPart(dialog, id, part)) return false;
            if (programrun::waitFor([&] { return !listed(dialog, id, part); }, 10000, 100)) return true;
        }
        int w = 0, h = 0;
        XProbe::windowSize(tools_, w, h);
        programrun::writePpm(XProbe::pixels(tools_, 0, 0, w, h), w, h, run_.dir() + "/tools.ppm");
        ADD_FAILURE() << "row " << row << " of box " << id << " never taken\n" << run_.toolText();
        return false;
    }
    // `zerath --local-test --tool <kind>` until its tool window shows. A tool titles the game window
    // once the main game runs (kind 0 leaves the game's own title); no projected shadows, which these
    // runs do not look at.
    void startTool(const char* kind, const char* title = "Zerath") {
        ProgramRun::Options options;
        options.args = {"--local-test", "--tool", kind, "windowed"};
        options.title = title;
        run_.setShadowOption(3);
        ASSERT_TRUE(run_.start(options)) << run_.errText();
        ASSERT_TRUE(programrun::waitFor(
            [&] {
                tools_ = XProbe::findWindow("Zerath Tools");
                return tools_ != 0 && XProbe::viewable(tools_);
            },
            60000))
            << "no tool window\n"
            << run_.errText();
    }
    bool inventoryShown() const { return run_.stateText().find("window itemPanel_ 1") != std::string::npos; }
    // A click into the game window the way a hand gives it: the pointer moved there and the button
    // pressed, the keyboard focus left where it was.
    void clickGameAsAHand(int x, int y) {
        int ox = 0, oy = 0;
        ASSERT_TRUE(XProbe::windowOrigin(run_.window(), ox, oy));
        XProbe::moveTo(ox + x, oy + y);
        run_.taken("the pointer's move into the game window");
        XProbe::button(1, true);
        XProbe::button(1, false);
        run_.taken("the click into the game window", true);
        // The client reads the click after it has answered the pings behind it: the keys wait for
        // the focus it moves.
        EXPECT_TRUE(programrun::waitFor([&] { return XProbe::focused() == run_.window(); }, 60000, 20))
            << "the click never moved the keyboard to the game window";
    }

    ProgramRun run_{"tool_program"};
    unsigned long tools_ = 0;
    std::vector<std::string> placed_;
};

// `--tool 0` opens the tool window with no tool; its top row's "5 FX" opens the FX view with its two
// small dialogs hidden, and the game window takes the FX title. Searching with no layer chosen is
// refused with its notice (a line on standard error here), and the view stays as it was.
TEST_F(ToolProgramTest, TheTopRowOpensTheFxViewAndItsSearchNeedsALayer) {
    ASSERT_NO_FATAL_FAILURE(startTool("0"));
    // On the 1280-pixel wide screen the two windows cannot stand side by side: the game steps to the
    // left edge and the tools cover only the part the screen lacks.
    int overlap = 0;
    auto windowsOverlap = [&] {
        int gx = 0, gy = 0, gw = 0, gh = 0, tx = 0, ty = 0, tw = 0, th = 0;
        if (!XProbe::windowOrigin(run_.window(), gx, gy) || !XProbe::windowSize(run_.window(), gw, gh) ||
            !XProbe::windowOrigin(tools_, tx, ty) || !XProbe::windowSize(tools_, tw, th))
            return false;
        overlap = std::max(0, std::min(gx + gw, tx + tw) - std::max(gx, tx));
        return gx == 0 && overlap <= std::max(0, gw + tw - 1280);
    };
    EXPECT_TRUE(programrun::waitFor(windowsOverlap, 60000, 100))
        << "the tools cover " << overlap << " columns";
    ASSERT_TRUE(clickPart(1, 6, 0));
    ASSERT_TRUE(dialogShown(131, true)) << run_.toolText();
    ToolReport report = ToolReport::read(run_.toolText());
    EXPECT_FALSE(report.shown[133]);
    EXPECT_FALSE(report.shown[134]);
    EXPECT_TRUE(programrun::waitFor([&] { return XProbe::findWindow("Zerath - FX") != 0; }, 60000, 100));
    ASSERT_TRUE(clickPart(131, 1322, 0));
    const std::string refusal = "[message box] 알림: FX 종류를 선택하지 않았네유";
    EXPECT_TRUE(
        programrun::waitFor([&] { return run_.errText().find(refusal) != std::string::npos; }, 60000, 100))
        << run_.errText();
    EXPECT_TRUE(ToolReport::read(run_.toolText()).shown[131]);
    XProbe::requestClose(run_.window());
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

// "--tool" with no kind after it opens nothing: the program says what it needs and ends with 1.
TEST_F(ToolProgramTest, AToolWordThatIsNoKindIsRefusedBeforeAnythingOpens) {
    const std::string needs =
        "Zerath could not start: --tool needs a tool kind 0 to 5 as the next word (0 none, 1 item graphics, "
        "2 diffuse, 3 particle, 4 light, 5 FX view), ";
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--local-test", "--tool", "6", "windowed"}, needs + "not \"6\""},
        {{"--local-test", "--tool", "7"}, needs + "not \"7\""},
        {{"--local-test", "--tool", "-1"}, needs + "not \"-1\""},
        {{"--local-test", "windowed", "--tool"}, needs + "and none follows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        ProgramRun::Options options;
        options.args = c.args;
        ASSERT_TRUE(run_.launch(options));
        EXPECT_EQ(1, run_.waitExit(60000)) << run_.errText();
        EXPECT_NE(run_.errText().find(c.said + "\n"), std::string::npos) << run_.errText();
        EXPECT_EQ(0u, XProbe::findWindow("Zerath Tools"));
        EXPECT_EQ(0u, XProbe::findWindow("Zerath"));
        // A program that did start goes before the next case starts another.
        if (run_.signal(SIGKILL)) run_.waitExit(60000);
    }
}

// SIGTERM while the diffuse tool is open ends the program at once with status 0: the tool's closing
// question is not put to anybody (the desktop's box, where it can open, would hold the end), it takes
// Cancel and no light map is saved. Boxes in windows are chosen, so that a question put shows: it
// would not leave the line that says it was not.
TEST_F(ToolProgramTest, ATerminationWhileTheDiffuseToolIsOpenSavesNothingAndAsksNothing) {
    ProgramRun::Options options;
    options.args = {"--local-test", "--tool", "2", "windowed"};
    options.title = "Zerath - DIFFUSE";
    options.environment = {{"ZERATH_HEADLESS", ""}, {"ZERATH_MESSAGE_BOX", "window"}};
    run_.setShadowOption(3);
    ASSERT_TRUE(run_.start(options)) << run_.errText();
    ASSERT_TRUE(dialogShown(115, true)) << run_.toolText();
    const std::filesystem::path saved = std::filesystem::path(programrun::demoDataFolder()) / "data/map000";
    ASSERT_FALSE(std::filesystem::exists(saved)) << "a save of an earlier run is in the way";

    ASSERT_TRUE(run_.signal(SIGTERM));
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
    EXPECT_NE(run_.errText().find(
                  "[question] 저장하시겠습니까? (not shown: the program is ending; answered Cancel)\n"),
              std::string::npos)
        << run_.errText();
    EXPECT_FALSE(std::filesystem::exists(saved));
    std::error_code ignored;
    std::filesystem::remove_all(saved, ignored);
}

TEST_F(ToolProgramTest, TheLightEditorRelightsThePlayerAndKeepsItsKeys) {
    ASSERT_NO_FATAL_FAILURE(startTool("4", "Zerath - LIGHT"));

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

    // "i" in the tool window stays there. Then a click into the game window gives the game the
    // keyboard, with no window manager to move it: the "i" typed next opens the inventory (had the
    // first reached the game too, the second would have closed it again).
    ASSERT_FALSE(inventoryShown());
    run_.pressIn(tools_, "i");
    clickGameAsAHand(200, 300);
    XProbe::keyBySym("i", true);
    XProbe::keyBySym("i", false);
    run_.taken("the key i after the click", true);
    EXPECT_TRUE(programrun::waitFor([&] { return inventoryShown(); }, 60000, 100)) << run_.stateText();

    // Closing the game window ends the program, the tool closed on the way.
    XProbe::requestClose(run_.window());
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

// Pixels of the particle probe's colours in the middle of the picture, where the player stands: the
// sprite adds its colour over the ground, so magenta takes red and blue to the top, blue alone leaves
// the ground's red below it.
struct ProbeColours {
    int magenta = 0, blue = 0;
};
ProbeColours probeColours(const programrun::Frame& f) {
    ProbeColours c;
    for (int y = 100; y < 600 && y < f.height; ++y)
        for (int x = 300; x < 724 && x < f.width; ++x) {
            const uint32_t rgb = f.at(x, y);
            const int r = (rgb >> 16) & 0xFF, b = rgb & 0xFF;
            c.magenta += r > 230 && b > 230;
            c.blue += b > 230 && r < 200;
        }
    return c;
}

TEST_F(ToolProgramTest, TheParticleEditorDrawsAScriptAtThePlayerAndShowsANewStartColour) {
    // One script in the working folder: a large magenta cross, added to the picture, standing still
    // over the player and starting again each second.
    std::ofstream(place("tool/effect/particle_list.txt"), std::ios::binary) << "10001\tprobe\n";
    std::ofstream(place("tool/effect/particle_10001.txt"), std::ios::binary)
        << "1\t512.000000\t1.000000\t1\tdata/effect/texture/mark.tga\t\n"
        << "0\t0\t20\t400\t255\t0\t255\t255\t0\t20\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n";
    ASSERT_NO_FATAL_FAILURE(startTool("3", "Zerath - PARTICLE"));
    programrun::Frame before = run_.settled(120000, 2000);
    run_.keep(before, "particle_before");
    ASSERT_GT(before.width, 0) << run_.errText();
    const ProbeColours plain = probeColours(before);

    // The script box, then its one row: the preview starts at the player.
    ASSERT_TRUE(chooseRow(122, 1174, 0));
    programrun::Frame drawn;
    const bool sprites = programrun::waitFor(
        [&] {
            drawn = run_.settled(30000);
            return probeColours(drawn).magenta > plain.magenta + 4000;
        },
        90000, 200);
    run_.keep(drawn, "particle_drawn");
    ASSERT_TRUE(sprites) << "no sprites at the player: " << plain.magenta << " then "
                         << probeColours(drawn).magenta << "\n"
                         << run_.toolText();

    // The start colour's red to 0: the sprites' next start is blue.
    ASSERT_TRUE(chooseRow(122, 1221, 0));
    programrun::Frame recoloured;
    const bool blue = programrun::waitFor(
        [&] {
            recoloured = run_.settled(30000);
            const ProbeColours c = probeColours(recoloured);
            return c.blue > plain.blue + 2000 && c.magenta < plain.magenta + 2000;
        },
        90000, 200);
    run_.keep(recoloured, "particle_recoloured");
    EXPECT_TRUE(blue) << "the new start colour never showed: blue " << probeColours(recoloured).blue
                      << ", magenta " << probeColours(recoloured).magenta << " (before " << plain.blue << ", "
                      << plain.magenta << ")";

    XProbe::requestClose(run_.window());
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

// The item editor's file at `path`: the demo blade (1 x 3 cells) and the potion (1 x 1), each with
// the placement the demo's own table gives it.
void writeItemEditorFile(const std::string& path) {
    struct Record {
        int32_t item;
        float scale;
        int32_t values[9];  // grab site, offsets x y, scales x y z, angles x y z
    };
    const Record records[] = {{10101, 0.4f, {2, 19, 99, 16, 16, 16, 0, 0, 180}},
                              {1001001, 1.0f, {0, 20, 20, 7, 7, 7, 30, 40, 0}}};
    std::vector<uint8_t> bytes;
    for (const Record& r : records) {
        uint8_t b[44] = {};
        RecordBytes::putI32(b, 0, r.item);
        RecordBytes::putF32(b, 4, r.scale);
        for (int k = 0; k < 9; ++k) RecordBytes::putI32(b, 8 + 4 * k, r.values[k]);
        bytes.insert(bytes.end(), b, b + 44);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A column of bag cells of the inventory at the right edge: x of the column, y from the top of row
// `first` to the bottom of row `last` (38-pixel cells from (6, 418) in the 318-pixel-wide window),
// 4 pixels in from each side.
struct CellBox {
    int x0, y0, x1, y1;
};
CellBox bagCells(const programrun::Frame& f, int column, int first, int last) {
    const int x = f.width - 318 + 6 + 38 * column;
    return {x + 4, 418 + 38 * first + 4, x + 34, 418 + 38 * (last + 1) - 4};
}
// The share of the box's pixels off its first pixel's colour by more than 24 in a channel: 0 over
// the inventory's plain bag, a sixth or more where an item model stands (the blade is a thin mesh).
double markedShare(const programrun::Frame& f, const CellBox& c) {
    const uint32_t ground = f.at(c.x0, c.y0);
    int marked = 0, all = 0;
    for (int y = c.y0; y < c.y1; ++y)
        for (int x = c.x0; x < c.x1; ++x) {
            marked += programrun::colourDistance(f.at(x, y), ground) > 24;
            ++all;
        }
    return all ? static_cast<double>(marked) / all : 0.0;
}

// What the bag shows in column 2 (row 1, rows 2 and 3) beside the plain column 6, once the picture
// stands still with the inventory in place (its column 6 plain).
struct BagColumn {
    double top = 0, lower = 0;
    bool plainBeside = false;
};
BagColumn bagColumn(const programrun::Frame& f) {
    return {markedShare(f, bagCells(f, 2, 1, 1)), markedShare(f, bagCells(f, 2, 2, 3)),
            f.width > 0 && markedShare(f, bagCells(f, 6, 1, 3)) < 0.01};
}

TEST_F(ToolProgramTest, TheItemEditorPreviewsInBagSlotZeroAndPutsTheSlotBack) {
    writeItemEditorFile(place("data/item/items_extra.zerath"));
    ASSERT_NO_FATAL_FAILURE(startTool("1", "Zerath - ITEM"));
    ASSERT_TRUE(dialogShown(120, true)) << run_.toolText();
    // Waits for a still picture of the inventory in place whose column 2 passes `shows`.
    programrun::Frame frame;
    auto await = [&](const char* name, auto shows) {
        const bool seen = programrun::waitFor(
            [&] {
                frame = run_.settled(30000);
                const BagColumn c = bagColumn(frame);
                return c.plainBeside && shows(c);
            },
            90000, 200);
        run_.keep(frame, name);
        const BagColumn c = bagColumn(frame);
        return seen ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << name << ": column 2 " << c.top << " / " << c.lower
                                                    << ", column 6 plain " << c.plainBeside << "\n"
                                                    << run_.stateText();
    };
    // The editor opens the inventory with the file's first record, the blade, in bag slot 0 (row 1,
    // column 2), three cells tall.
    EXPECT_TRUE(await("blade", [](const BagColumn& c) { return c.top > 0.05 && c.lower > 0.05; }));
    // "Next": the potion, one cell.
    ASSERT_TRUE(clickPart(120, 1146, 0));
    EXPECT_TRUE(await("potion", [](const BagColumn& c) { return c.top > 0.05 && c.lower < 0.01; }));
    // The top row's "0 none" closes the editor: slot 0 as the game had it, empty in the local test.
    ASSERT_TRUE(clickPart(1, 1, 0));
    ASSERT_TRUE(dialogShown(120, false)) << run_.toolText();
    EXPECT_TRUE(await("closed", [](const BagColumn& c) { return c.top < 0.01 && c.lower < 0.01; }));

    XProbe::requestClose(run_.window());
    EXPECT_EQ(0, run_.waitExit(60000)) << run_.errText();
}

}  // namespace
