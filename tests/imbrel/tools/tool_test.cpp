// The tool dispatcher and the diffuse tool on their dialog models: kinds refused and taken, the
// wire-view flag, the colour chooser, and the light-map save over the blocks around the player.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/tools/tool.h"
#include "imbrel/tools/tooldiffuse.h"
#include "imbrel/tools/toolsession.h"
#include "imbrel/world/terrain.h"
#include "imbrel/world/tilelightmap.h"
#include "platform/pcodepage.h"
#include "toolfixture.h"
#include "tools/mkdata/mapwriter.h"

namespace {

using Platform::ToolDialog;
using ToolTest::command;
using ToolTest::ScriptedServices;

// The dispatcher with the test's services, closed again afterwards.
class ToolDispatchTest : public ::testing::Test {
protected:
    // Services go in before a test opens a tool, since attaching, titles and questions all pass
    // through them. The tracer lambda holds this fixture, so TearDown has to remove it.
    void SetUp() override {
        Tool::instance().setServices(&services_);
        Tovask::setDebugTraceCapture([this](int, const std::string& line) { traces_.push_back(line); });
    }
    // The dispatcher and the diffuse tool are singletons that outlive the fixture, so each pointer
    // or lambda given to them is taken back here.
    void TearDown() override {
        // Closing comes before the services are cleared, because closing a tool detaches its
        // dialog and asks its question through them. With no scripted answer left the question
        // counts as Cancel.
        Tool::instance().init(0);
        Tool::instance().setServices(nullptr);
        Tovask::setDebugTraceCapture(nullptr);
        ToolDiffuse::instance().setBlocks(nullptr);
    }
    ScriptedServices services_;
    std::vector<std::string> traces_;
};

// The separator appears only with a non-empty tool name; null is treated like an empty string.
TEST(ToolGameTitle, TheGamesNameStaysBesideTheTools) {
    EXPECT_EQ(gameTitleWithTool("ITEM"), "Zerath - ITEM");
    EXPECT_EQ(gameTitleWithTool("FX"), "Zerath - FX");
    EXPECT_EQ(gameTitleWithTool(""), "Zerath");
    EXPECT_EQ(gameTitleWithTool(nullptr), "Zerath");
}

// Opens kind 2 and changes its state first, so that a refused kind which closed, reopened or reset
// anything would show up in the dialog pointer, kind, flag, title count or detach count.
TEST_F(ToolDispatchTest, KindsOutsideTheTableChangeNothing) {
    Tool& tool = Tool::instance();
    tool.init(2);
    ToolDialog* diffuse = services_.dialog(ToolDiffuse::DIALOG);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(services_.titles, std::vector<std::string>{"DIFFUSE"});
    // Setting the check mark alone does not tell the tool; the click sent next makes its procedure
    // run and set wireView_.
    diffuse->setChecked(ToolDiffuse::WIRE_VIEW, true);
    diffuse->send(command(ToolDiffuse::WIRE_VIEW));
    EXPECT_TRUE(tool.wireView_);
    // One value above the accepted kinds and one negative, so both ends of the range check are
    // exercised.
    for (int kind : {6, -1}) {
        tool.init(kind);
        EXPECT_EQ(tool.dialog(), diffuse) << kind;
        EXPECT_EQ(tool.kind(), 2) << kind;
        EXPECT_TRUE(tool.wireView_) << kind;
    }
    EXPECT_EQ(services_.titles.size(), 1u) << "the title stays";
    EXPECT_EQ(services_.detachCount, 0);
    const std::vector<std::string> expected = {"[Tool::init] tool kind fail (6)\n",
                                               "[Tool::init] tool kind fail (-1)\n"};
    // Other trace lines may be captured too, so only the refusals are compared, in the order they
    // were sent.
    std::vector<std::string> refusals;
    for (const std::string& t : traces_)
        if (t.find("tool kind fail") != std::string::npos) refusals.push_back(t);
    EXPECT_EQ(refusals, expected);
}

TEST_F(ToolDispatchTest, ClosingAndReopeningClearTheWireView) {
    Tool& tool = Tool::instance();
    tool.init(2);
    ToolDialog* diffuse = services_.dialog(ToolDiffuse::DIALOG);
    ASSERT_NE(diffuse, nullptr);
    diffuse->setChecked(ToolDiffuse::WIRE_VIEW, true);
    diffuse->send(command(ToolDiffuse::WIRE_VIEW));
    // The same kind again: the dialog is destroyed (its question asked) and made anew.
    tool.init(2);
    EXPECT_EQ(services_.detachCount, 1);
    EXPECT_EQ(services_.questions.size(), 1u);
    ASSERT_NE(services_.dialog(ToolDiffuse::DIALOG), nullptr);
    EXPECT_FALSE(services_.dialog(ToolDiffuse::DIALOG)->checked(ToolDiffuse::WIRE_VIEW));
    EXPECT_FALSE(tool.wireView_);
    EXPECT_EQ(tool.kind(), 2);
    // The dialog is looked up again instead of using the earlier pointer, because init(2)
    // destroyed the one it referred to. The flag is set once more so that init(0) has something to
    // clear.
    services_.dialog(ToolDiffuse::DIALOG)->setChecked(ToolDiffuse::WIRE_VIEW, true);
    services_.dialog(ToolDiffuse::DIALOG)->send(command(ToolDiffuse::WIRE_VIEW));
    tool.init(0);
    EXPECT_TRUE(services_.attached.empty());
    EXPECT_EQ(tool.dialog(), nullptr);
    EXPECT_FALSE(tool.wireView_);
    EXPECT_EQ(tool.kind(), 0);
    EXPECT_EQ(services_.titles.size(), 2u) << "closing leaves the closed tool's title";
    // Each kind opens its own dialog under its own title.
    tool.init(5);
    EXPECT_EQ(tool.kind(), 5);
    EXPECT_EQ(services_.titles.back(), "FX");
    EXPECT_NE(services_.dialog(131), nullptr);
}

TEST_F(ToolDispatchTest, TheChooserSetsTheColourOnlyOnOk) {
    Tool::instance().init(2);
    ToolDialog* d = services_.dialog(ToolDiffuse::DIALOG);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text(ToolDiffuse::RED), "0");
    // Two scripted openings: the first is confirmed with pure red, the second is cancelled.
    services_.colours = {std::array<uint8_t, 3>{255, 0, 0}, std::nullopt};
    d->send(command(ToolDiffuse::CHOOSE));
    EXPECT_EQ(d->text(ToolDiffuse::RED), "255");
    EXPECT_EQ(d->text(ToolDiffuse::GREEN), "0");
    EXPECT_EQ(d->text(ToolDiffuse::BLUE), "0");
    // The colour is kept blue first with alpha last, so red 255, 0, 0 becomes 0, 0, 255, 255.
    EXPECT_EQ(ToolDiffuse::instance().colour_, (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // The custom colour slot has red in its lowest byte, so the same red reads 0x0000FF.
    EXPECT_EQ(ToolDiffuse::instance().custom_[0], 0x0000FFu);
    // Cancel changes nothing; a notification other than the click opens nothing.
    d->send(command(ToolDiffuse::CHOOSE));
    EXPECT_EQ(d->text(ToolDiffuse::RED), "255");
    d->send(command(ToolDiffuse::CHOOSE, Platform::EDIT_SET_FOCUS));
    // Three messages were sent but only the two clicks reached the chooser; the focus notification
    // was ignored.
    EXPECT_EQ(services_.chooserOpenings, 2);
    // Reopening starts again from black.
    Tool::instance().init(2);
    EXPECT_EQ(services_.dialog(ToolDiffuse::DIALOG)->text(ToolDiffuse::RED), "0");
    EXPECT_EQ(ToolDiffuse::instance().custom_[0], 0u);
}

// The close button on the dialog's title bar sends TOOL_CLOSE: it closes the tool as "0 none" does,
// the save question first.
TEST_F(ToolDispatchTest, TheTitleBarCloseClosesTheTool) {
    Tool& tool = Tool::instance();
    tool.init(2);
    ToolDialog* diffuse = services_.dialog(ToolDiffuse::DIALOG);
    ASSERT_NE(diffuse, nullptr);
    diffuse->setChecked(ToolDiffuse::WIRE_VIEW, true);
    diffuse->send(command(ToolDiffuse::WIRE_VIEW));
    Platform::ToolMessage close;
    close.kind = Platform::TOOL_CLOSE;
    diffuse->send(close);
    EXPECT_EQ(tool.kind(), 0);
    EXPECT_EQ(tool.dialog(), nullptr);
    EXPECT_FALSE(tool.wireView_);
    EXPECT_TRUE(services_.attached.empty());
    EXPECT_EQ(services_.detachCount, 1);
    EXPECT_EQ(services_.questions.size(), 1u) << "the save question, once";
}

// Light-map saves by path, in order.
class RecordingLightMapFiles : public LightMapFiles {
public:
    // Accepts every write and seek, so a save runs to its end without touching the disk.
    class Sink : public LightMapFile {
    public:
        bool write(const uint8_t*, size_t) override { return true; }
        bool seek(long) override { return true; }
    };
    std::unique_ptr<LightMapFile> open(const std::string& path, const char* mode) override {
        // Only opens for binary writing count as saves; other modes still get a sink but leave no
        // entry.
        if (std::string(mode) == "wb") saved.push_back(path);
        return std::make_unique<Sink>();
    }
    std::vector<std::string> saved;
};

// Blocks of map 7 around (10001, 10001), the places in `present` loaded.
class DiffuseWindow : public DiffuseBlocks {
public:
    // Writes a small map source, for instance "block 10000 10002" followed by flat ground for each
    // place, builds it into files and loads the terrains back from an archive. The archive has to
    // be open before the first load. EXPECT is used because ASSERT cannot return from a
    // constructor.
    explicit DiffuseWindow(const std::vector<std::pair<int, int>>& present) {
        std::string source = "@map 7\n";
        for (auto [x, z] : present)
            source += "block " + std::to_string(x) + " " + std::to_string(z) + "\n  ground flat 0\n";
        std::vector<MkData::MapFile> files;
        std::string error;
        EXPECT_TRUE(MkData::buildMap(source, files, &error)) << error;
        for (const MkData::MapFile& f : files) archive_.add(f.path, f.bytes);
        archive_.open();
        for (auto [x, z] : present) {
            auto t = std::make_unique<Terrain>();
            EXPECT_TRUE(t->load(x, z, 7));
            blocks_[{x, z}] = std::move(t);
        }
    }
    // Reports the fixed centre and returns false when that block itself is not loaded.
    bool centre(int& bx, int& bz) override {
        bx = bz = 10001;
        return blocks_.count({10001, 10001}) != 0;
    }
    Terrain* block(int bx, int bz) override {
        // Counted before the lookup, so holes count as well and the total shows how many places
        // the save visited.
        ++asked;
        auto it = blocks_.find({bx, bz});
        return it == blocks_.end() ? nullptr : it->second.get();
    }
    int asked = 0;

private:
    // Declared before blocks_, so the terrains are destroyed first and the archive closes after
    // them.
    ToolTest::ToolArchive archive_;
    std::map<std::pair<int, int>, std::unique_ptr<Terrain>> blocks_;
};

// The light-map path of a block on map 7; 10000, 10002 gives
// data/map007/dat/d007x10000z10002.ted.post.
std::string postOf(int x, int z) {
    return "data/map007/dat/d007x" + std::to_string(x) + "z" + std::to_string(z) + ".ted.post";
}

TEST_F(ToolDispatchTest, SaveWalksTheInnerWindowInSlotOrderSkippingHoles) {
    RecordingLightMapFiles files;
    // The recorder is a local of this test, so it is unset again before the body ends.
    TileLightMap::setFiles(&files);
    // Holes at three places, and a block outside the inner window that is never asked for.
    DiffuseWindow window({{10000, 10000},
                          {10000, 10002},
                          {10001, 10000},
                          {10001, 10001},
                          {10002, 10001},
                          {10002, 10002},
                          {10003, 10001}});
    ToolDiffuse::instance().setBlocks(&window);
    Tool::instance().init(2);
    ToolDialog* d = services_.dialog(ToolDiffuse::DIALOG);
    ASSERT_NE(d, nullptr);
    d->send(command(ToolDiffuse::SAVE));
    // x is the outer step and z the inner one, each from 10000 to 10002. The holes at (10000,
    // 10001), (10001, 10002) and (10002, 10000) leave six saves.
    const std::vector<std::string> expected = {postOf(10000, 10000), postOf(10000, 10002),
                                               postOf(10001, 10000), postOf(10001, 10001),
                                               postOf(10002, 10001), postOf(10002, 10002)};
    EXPECT_EQ(files.saved, expected);
    // Three by three places around the centre, holes included; (10003, 10001) lies two steps off
    // and is not among them.
    EXPECT_EQ(window.asked, 9);
    EXPECT_TRUE(services_.questions.empty()) << "\"save\" saves without asking";

    // Closing asks; Cancel saves nothing, OK saves again.
    files.saved.clear();
    services_.answers = {false};
    Tool::instance().init(0);
    ASSERT_EQ(services_.questions.size(), 1u);
    // The question reaches the services in CP949, so the expected text is converted before
    // comparing.
    EXPECT_EQ(services_.questions[0], Platform::utf8ToCp949("저장하시겠습니까?"));
    EXPECT_TRUE(files.saved.empty());
    Tool::instance().init(2);
    services_.answers = {true};
    // Closed inside the body, while window and files still exist; the confirmed save needs both,
    // and they are gone by TearDown.
    Tool::instance().init(0);
    EXPECT_EQ(files.saved, expected);
    TileLightMap::setFiles(nullptr);
}

// Calls the save directly with no dialog open. Eight of the nine places are empty and are passed
// over without ending the walk.
TEST_F(ToolDispatchTest, OnlyTheCentreLoadedSavesThatBlock) {
    RecordingLightMapFiles files;
    TileLightMap::setFiles(&files);
    DiffuseWindow window({{10001, 10001}});
    ToolDiffuse::instance().setBlocks(&window);
    ToolDiffuse::instance().saveLightMaps();
    EXPECT_EQ(files.saved, std::vector<std::string>{postOf(10001, 10001)});
    TileLightMap::setFiles(nullptr);
}

}  // namespace
