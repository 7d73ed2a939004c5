// The system menu and the options window over a recording options link: the community page's sends
// (none without a change, all five for one, a change made while another request waited sent by the
// next apply, also after the page was reopened), the graphics page's boxes, water notice, brightness
// drag and apply, the sound sliders, the main page's buttons and the menu opening the exit window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/optionpanels.h"
#include "platform/registry.h"
#include "systemfixture.h"

namespace {

// Runs the system menu and the options window against a link that holds its settings in memory.
// Reads are answered from plain fields, while setters, battle mode calls and sends append a text
// line to one list, so a test can check the order of effects as well as their values. The fixture
// installs the link and wires the panels; each test then clicks real controls, drains the list and
// compares. The last test takes the link out again and checks the file that gets written instead.
struct RecordingOptions : SystemOptionsLink {
    std::vector<std::string> calls;
    std::map<std::string, std::string> file;
    // Values are 1-based columns: a row holding 2 has its second box marked. The starting rows
    // cover all three columns.
    int graphicsValues[GRAPHICS_ROWS] = {1, 2, 3, 1, 2, 3, 1};
    int brightValue = 40;
    int volumes[SOUND_ROWS] = {100, 50, 0};
    // When false, a send is still recorded, with " (pending)" after it, but reports failure to the
    // caller, as if another request were waiting.
    bool sendGoesOut = true;

    int graphics(int row) const override { return graphicsValues[row]; }
    void setGraphics(int row, int value) override {
        graphicsValues[row] = value;
        calls.push_back("graphics " + std::to_string(row) + " " + std::to_string(value));
    }
    int bright() const override { return brightValue; }
    void setBright(int value) override {
        brightValue = value;
        calls.push_back("bright " + std::to_string(value));
    }
    int volume(int row) const override { return volumes[row]; }
    // Records the position without storing it, so volume() goes on answering the starting value
    // after an apply.
    void setVolumeSlider(int row, int position) override {
        calls.push_back("volume " + std::to_string(row) + " " + std::to_string(position));
    }
    // A missing key reads as 0. Stored text must be a decimal number, since std::stoi throws on
    // anything else.
    int readCommunity(const char* key) const override {
        auto it = file.find(key);
        return it == file.end() ? 0 : std::stoi(it->second);
    }
    // Leaves no line in calls; tests look at file to see what was saved.
    bool writeCommunity(const char* key, const char* value) override {
        file[key] = value;
        return true;
    }
    void loadBattleMode() override { calls.push_back("load battle mode"); }
    void saveBattleMode() override { calls.push_back("save battle mode"); }
    bool sendCommunityOptions(const Community& v) override {
        std::string line = "send";
        for (uint8_t b : v) line += " " + std::to_string(b);
        calls.push_back(line + (sendGoesOut ? "" : " (pending)"));
        return sendGoesOut;
    }
    // Empties the list as it returns it, so each expectation sees just what was recorded since the
    // take before. Calling it and ignoring the result discards the noise of opening a page.
    std::vector<std::string> take() {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
};

class OptionsTest : public systemtest::SystemWindowTest {
protected:
    // The menu is wired last because it needs the exit panel and the options window to exist. All
    // three start hidden, so each test shows what it needs.
    void SetUp() override {
        SystemWindowTest::SetUp();
        SystemOptionsLink::install(&options);
        exitPanel = place(new ExitPanel(GamePanel::uiAtlas(2)));
        menu = place(new OptionPanel(GamePanel::uiAtlas(1)));
        setup = place(new SetupPanel());
        for (GamePanel* p : std::initializer_list<GamePanel*>{exitPanel, menu, setup}) p->setVisible(false);
        menu->setNeighbours(exitPanel, setup);
    }
    // The installed pointer refers to a member of this fixture, so it has to be withdrawn before
    // the fixture is destroyed.
    void TearDown() override {
        SystemOptionsLink::install(nullptr);
        SystemWindowTest::TearDown();
    }
    Vantrel::GUComponent* control(int page, int id) const { return setup->page(page)->findChild(id); }
    // The looked-up control is dereferenced unchecked, so the id must belong to that page.
    bool press(int page, int id) { return clickOn(*control(page, id)); }
    // Always enters by way of the main page, so opening the page already shown leaves and reloads
    // it. Back buttons have consecutive ids starting with page 1, hence the minus one: page 3 uses
    // ID_BACK_FIRST + 2. On the main page, a page's number is also the id of the button that opens
    // it.
    void openPage(int page) {
        setup->setVisible(true);
        if (setup->currentPage() != SetupPanel::PAGE_MAIN)
            press(setup->currentPage(), SetupPanel::ID_BACK_FIRST + setup->currentPage() - 1);
        press(SetupPanel::PAGE_MAIN, page);
    }
    void applyCommunity() { press(SetupPanel::PAGE_COMMUNITY, SetupPanel::ID_APPLY_FIRST); }
    void toggleCommunity(int row) { clickOn(*setup->communityBox(row)); }

    RecordingOptions options;
    ExitPanel* exitPanel = nullptr;
    OptionPanel* menu = nullptr;
    SetupPanel* setup = nullptr;
};

TEST_F(OptionsTest, CommunityAppliesSendOnlyWhatTheServerHasNotGot) {
    // Trade is the third of the five values and the missing keys read 0, which gives "send 0 0 1 0
    // 0".
    options.file = {{"COM_TRADE", "1"}};
    setup->sendStartingCommunity();
    EXPECT_EQ(options.take(), (std::vector<std::string>{"load battle mode", "send 0 0 1 0 0"}));

    openPage(SetupPanel::PAGE_COMMUNITY);
    EXPECT_TRUE(setup->communityBox(2)->isChecked());
    EXPECT_FALSE(setup->communityBox(0)->isChecked());
    options.take();
    // Battle mode is saved on every apply; the send depends on a difference from what last went
    // out.
    applyCommunity();  // no change
    EXPECT_EQ(options.take(), (std::vector<std::string>{"save battle mode"}));
    toggleCommunity(0);
    applyCommunity();
    EXPECT_EQ(options.take(), (std::vector<std::string>{"save battle mode", "send 1 0 1 0 0"}));
    EXPECT_EQ(options.file["COM_SECRET"], "1");
    EXPECT_EQ(options.file["COM_FORM"], "0");

    // Another request waits: the change is saved but does not go out ...
    options.sendGoesOut = false;
    toggleCommunity(4);
    applyCommunity();
    EXPECT_EQ(options.take(), (std::vector<std::string>{"save battle mode", "send 1 0 1 0 1 (pending)"}));
    EXPECT_EQ(options.file["COM_FORM"], "1");
    // The loaded values already include the change although the send failed. What was saved and
    // what was sent must be tracked apart, or the next apply would find no difference and the
    // change would never go out.
    EXPECT_EQ(setup->loadedCommunity(), (SystemOptionsLink::Community{1, 0, 1, 0, 1}));
    // ... so the next apply without a change sends it, also after the page was left and reopened
    // (which reloads the saved file).
    options.sendGoesOut = true;
    openPage(SetupPanel::PAGE_COMMUNITY);
    EXPECT_TRUE(setup->communityBox(4)->isChecked());
    options.take();
    applyCommunity();
    EXPECT_EQ(options.take(), (std::vector<std::string>{"save battle mode", "send 1 0 1 0 1"}));
    applyCommunity();
    EXPECT_EQ(options.take(), (std::vector<std::string>{"save battle mode"}));
    EXPECT_EQ(setup->lastSentCommunity(), (SystemOptionsLink::Community{1, 0, 1, 0, 1}));
}

// Five zeros are sent here although no box was touched. "Nothing sent yet" must therefore stay
// distinct from "five zeros sent", or this apply would be skipped.
TEST_F(OptionsTest, NothingSentAtTheStartMeansTheFirstApplySends) {
    options.sendGoesOut = false;
    setup->sendStartingCommunity();
    options.sendGoesOut = true;
    openPage(SetupPanel::PAGE_COMMUNITY);
    options.take();
    applyCommunity();
    EXPECT_EQ(options.take(), (std::vector<std::string>{"save battle mode", "send 0 0 0 0 0"}));
}

TEST_F(OptionsTest, GraphicsPageShowsStoredValuesAndAppliesOnlyChanges) {
    openPage(SetupPanel::PAGE_GRAPHICS);
    for (int r = 0; r < SystemOptionsLink::GRAPHICS_ROWS; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(setup->graphicsBox(r, c)->isChecked(), options.graphicsValues[r] == c + 1)
                << r << "," << c;
    // The knob sits at 87 plus the brightness, one pixel a step, so the strip runs from 87 for 0
    // to 187 for 100.
    EXPECT_EQ(setup->brightKnob()->getPosition().x, 87 + 40);

    // The marked box clicked again clears itself and keeps the pending value.
    clickOn(*setup->graphicsBox(0, 0));
    EXPECT_FALSE(setup->graphicsBox(0, 0)->isChecked());
    // Because the pending value stays 1, row 0 counts as unchanged and is missing from the apply
    // below, even with no box marked.
    EXPECT_EQ(setup->pendingGraphics(0), 1);
    // Another column: the old box is cleared.
    clickOn(*setup->graphicsBox(1, 0));
    EXPECT_TRUE(setup->graphicsBox(1, 0)->isChecked());
    EXPECT_FALSE(setup->graphicsBox(1, 1)->isChecked());
    EXPECT_TRUE(services.take().empty());
    // The notice comes with the choice itself, before any apply; the change in row 1 above raised
    // none.
    clickOn(*setup->graphicsBox(5, 0));  // water
    EXPECT_EQ(services.take(), std::vector<std::string>{"popup notice 1"});

    // Brightness drags to both ends of its strip; outside the strip nothing is taken.
    links.leftDown = true;
    const Vantrel::GUPoint page = setup->page(SetupPanel::PAGE_GRAPHICS)->getAbsolutePosition();
    // One pixel left of the strip: the move is not taken and the brightness stays at 40.
    EXPECT_FALSE(route(Vantrel::EVENT_MOUSE_MOVE, page.x + 86, page.y + 390, 0));
    EXPECT_EQ(setup->pendingBright(), 40);
    route(Vantrel::EVENT_MOUSE_MOVE, page.x + 87, page.y + 390, 0);
    EXPECT_EQ(setup->pendingBright(), 0);
    route(Vantrel::EVENT_MOUSE_MOVE, page.x + 187, page.y + 412, 0);
    EXPECT_EQ(setup->pendingBright(), 100);
    EXPECT_EQ(setup->brightKnob()->getPosition().x, 187);
    links.leftDown = false;
    press(SetupPanel::PAGE_GRAPHICS, SetupPanel::ID_APPLY_FIRST + 2);
    // Changed rows come first in row order, then brightness. Row 1 went from 2 to 1 and row 5 from
    // 3 to 1.
    EXPECT_EQ(options.take(), (std::vector<std::string>{"graphics 1 1", "graphics 5 1", "bright 100"}));
    // Applied values become the new basis for comparison, so a second apply has nothing to do.
    press(SetupPanel::PAGE_GRAPHICS, SetupPanel::ID_APPLY_FIRST + 2);
    EXPECT_TRUE(options.take().empty());

    // An unapplied choice is dropped when the page opens again.
    clickOn(*setup->graphicsBox(6, 2));
    openPage(SetupPanel::PAGE_GRAPHICS);
    EXPECT_EQ(setup->pendingGraphics(6), 1);
    EXPECT_TRUE(setup->graphicsBox(6, 0)->isChecked());
    EXPECT_FALSE(setup->graphicsBox(6, 2)->isChecked());
}

TEST_F(OptionsTest, SoundSlidersFollowTheDragAndApplyChangedRows) {
    openPage(SetupPanel::PAGE_SOUND);
    // A volume knob sits at 42 plus its volume: 100 gives 142 and 50 gives 92.
    EXPECT_EQ(setup->volumeKnob(0)->getPosition().x, 142);
    EXPECT_EQ(setup->volumeKnob(1)->getPosition().x, 92);
    links.leftDown = true;
    const Vantrel::GUPoint page = setup->page(SetupPanel::PAGE_SOUND)->getAbsolutePosition();
    EXPECT_TRUE(setup->isVisible());
    // Thirty pixels into the strip of row 1 gives volume 30 and puts the knob at 42 + 30 = 72.
    route(Vantrel::EVENT_MOUSE_MOVE, page.x + 42 + 30, page.y + 160 + 5, 0);
    EXPECT_EQ(setup->volume(1), 30);
    EXPECT_EQ(setup->volumeKnob(1)->getPosition().x, 72);
    press(SetupPanel::PAGE_SOUND, SetupPanel::ID_APPLY_FIRST + 3);
    EXPECT_EQ(options.take(), std::vector<std::string>{"volume 1 30"});
}

TEST_F(OptionsTest, MainPageButtonsAndTheSystemMenu) {
    setup->setVisible(true);
    for (int id : {0, 2, 5}) {
        EXPECT_TRUE(press(SetupPanel::PAGE_MAIN, id));
        EXPECT_EQ(services.take(), std::vector<std::string>{"popup notice 1"}) << id;
    }
    press(SetupPanel::PAGE_MAIN, 6);
    EXPECT_FALSE(setup->isVisible());

    // Each menu button hides the menu and opens at most one window. A mode of -1 marks the cases
    // where the exit window stays closed and its mode is not checked.
    const struct {
        int id;
        bool exitShown, setupShown;
        int mode;
    } cases[] = {{OptionPanel::ID_SELECT, true, false, 0},
                 {OptionPanel::ID_QUIT, true, false, 1},
                 {OptionPanel::ID_OPTIONS, false, true, -1},
                 {OptionPanel::ID_CLOSE, false, false, -1}};
    for (const auto& c : cases) {
        exitPanel->setVisible(false);
        setup->setVisible(false);
        menu->setVisible(true);
        EXPECT_TRUE(clickOn(*menu->findChild(c.id))) << c.id;
        EXPECT_FALSE(menu->isVisible()) << c.id;
        EXPECT_EQ(exitPanel->isVisible(), c.exitShown) << c.id;
        EXPECT_EQ(setup->isVisible(), c.setupShown) << c.id;
        if (c.mode >= 0) {
            EXPECT_EQ(exitPanel->getMode(), c.mode) << c.id;
        }
    }
}

TEST_F(OptionsTest, RefusalsLiveInOptionIniBesideTheSettingsFilePerCharacter) {
    SystemOptionsLink::install(nullptr);  // the real file
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/zerath_options_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The registry is shared by the whole process. Its path is put back at the end, so that later
    // tests don't use the directory removed here.
    const std::string saved = Platform::Registry::instance().path();
    Platform::Registry::instance().setPath(dir + "/settings.reg");  // no "home" in it
    PlayerData& player = PlayerData::instance();
    const std::string kim = systemtest::cp949("김무사");

    // The name selects the section, so it is set before the page opens and loads its boxes.
    player.info.setName(kim.c_str());
    openPage(SetupPanel::PAGE_COMMUNITY);
    toggleCommunity(1);
    applyCommunity();
    player.info.setName("Lee");
    openPage(SetupPanel::PAGE_COMMUNITY);
    EXPECT_FALSE(setup->communityBox(1)->isChecked());  // a section of its own
    toggleCommunity(3);
    applyCommunity();

    std::ifstream in(dir + "/option.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The section is the name's CP949 bytes followed directly by COMMUNITY, with the keys in row
    // order; row 1 is COM_SHOWDOWN and row 3 is COM_PARTY.
    EXPECT_NE(text.str().find("[" + kim + "COMMUNITY]\nCOM_SECRET=0\nCOM_SHOWDOWN=1\n"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("[LeeCOMMUNITY]\nCOM_SECRET=0\nCOM_SHOWDOWN=0\nCOM_TRADE=0\nCOM_PARTY=1\n"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("[Lee_KEYSET]\nBATTLE_MODE="), std::string::npos) << text.str();
    // Reopened, each character's page shows what was stored for it.
    player.info.setName(kim.c_str());
    openPage(SetupPanel::PAGE_COMMUNITY);
    EXPECT_TRUE(setup->communityBox(1)->isChecked());
    EXPECT_FALSE(setup->communityBox(3)->isChecked());

    // Before a character is chosen nothing is written: no "COMMUNITY" or "_KEYSET" section of nobody.
    player.info.setName("");
    openPage(SetupPanel::PAGE_COMMUNITY);
    // Gives the apply a real change to save, so the unchanged file below shows that the empty name
    // stopped the write.
    toggleCommunity(0);
    applyCommunity();
    std::ifstream again(dir + "/option.ini", std::ios::binary);
    std::ostringstream after;
    after << again.rdbuf();
    EXPECT_EQ(after.str(), text.str());

    // The player data is a singleton too and would carry its state into the next test.
    player.reset();
    Platform::Registry::instance().setPath(saved);
    std::filesystem::remove_all(dir);
}

}  // namespace
