// The status window on the built in-game screen: job titles and standing names, what its labels show
// (texts of full width among them), the points put on stats and their bounds, the request apply
// sends, the buttons without points, Esc and the revival lock, the slide beside the inventory, the
// chart's vertices and the device states it draws in, the points kept across a refresh of the texts
// alone, the menu bar's status blink, and the links that reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/gagepanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/eventcommand.h"
#include "imbrel/session/itemreplylinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/screenwindowlinks.h"
#include "imbrel/windows/statuspanel.h"
#include "imbrel/windows/statusrefresh.h"
#include "imbrel/windows/windowitemreplies.h"
#include "imbrel/windows/windowsocialservices.h"
#include "platform/gfx/pgfxtypes.h"
#include "tools/mkdata/imagewriter.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vinput.h"
#include "windowfixture.h"

namespace statuswindow {
namespace {

using ingametest::cp949;
using Stat = StatusPanel::Stat;

constexpr int RIGHT_EDGE = 1024 - 318;

class StatusWindowTest : public windowtest::ItemWindowTest {
protected:
    void SetUp() override {
        ItemWindowTest::SetUp();
        // An 8 x 8 picture: the only texture of that size, so the chart's texture is found by it.
        addEntry(StatusPanel::FIVE_TEXTURE, MkData::bmp24(8, 8, MkData::flatPaint(0xFF40C040)));
        windowtest::recordSentFrames(sent);
        PlayerData& p = hud.data;
        p.info.setName("Bom");
        p.info.setLevel(23);
        p.info.setCharacterClass(2);
        p.stats.str = 20;
        p.stats.inte = 11;
        p.stats.dex = 15;
        p.stats.vital = 18;
        p.stats.agil = 12;
        p.stats.statPoints = 3;
        screen.create();
        status = screen.statusPanel();
        ASSERT_NE(status, nullptr);
        status->refresh();
    }
    void TearDown() override {
        screen.teardown();
        NetHandler::instance().setPacketSink(nullptr);
        Vantrel::MouseState::instance().clear();
        ItemWindowTest::TearDown();
    }
    // Opened and slid to its place at the right edge.
    void open() {
        status->setOpen(true);
        for (int frame = 0; frame < 40 && status->getPosition().x != RIGHT_EDGE; ++frame) status->draw();
        ASSERT_EQ(status->getPosition().x, RIGHT_EDGE);
    }
    std::string text(const Vantrel::GULabel* label) const { return label ? label->getText() : "(none)"; }
    // The five stat labels in the window's order STR, INTE, DEX, VITAL, AGIL.
    std::vector<std::string> statTexts() const {
        std::vector<std::string> t;
        for (int s = 0; s < StatusPanel::STAT_COUNT; ++s)
            t.push_back(text(status->statLabel(static_cast<Stat>(s))));
        return t;
    }
    bool send(uint8_t type, int id, int button) {
        const Vantrel::GUComponent* c = status->findChild(id);
        EXPECT_NE(c, nullptr) << id;
        if (c == nullptr) return false;
        const Vantrel::GUPoint at = c->getAbsolutePosition(), size = c->getSize();
        const int x = at.x + size.x / 2, y = at.y + size.y / 2;
        Vantrel::MouseState::instance().move(x, y);
        Vantrel::Event e(clock.now, type, x, y, button, 0);
        return status->onEvent(&e);
    }
    // A left press as the mouse gives it over the control `id`; what the release answered.
    bool press(int id) {
        send(Vantrel::EVENT_MOUSE_MOVE, id, 0);
        send(Vantrel::EVENT_MOUSE_DOWN, id, 1);
        const bool released = send(Vantrel::EVENT_MOUSE_UP, id, 1);
        send(Vantrel::EVENT_MOUSE_CLICK, id, 1);
        return released;
    }
    bool escape() {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, GamePanel::KEY_ESCAPE, GamePanel::KEY_ESCAPE, 0);
        return status->onEvent(&e);
    }
    std::vector<std::string> takeSent() {
        std::vector<std::string> s;
        s.swap(sent);
        return s;
    }

    MainWindow& screen = MainWindow::instance();
    StatusPanel* status = nullptr;
    std::vector<std::string> sent;
};

TEST(StatusTexts, JobTitlesByClassRankAndFaction) {
    struct Case {
        int characterClass, rank, faction;
        const char* title;  // null: the label is left as it was
    };
    const Case cases[] = {
        {0, 0, 0, "무직"},     {0, 3, 2, "무직"},     {0, 9, 9, "무직"},     {1, 0, 0, "예비무사"},
        {1, 1, 2, "정식무사"}, {1, 2, 0, "중파무사"}, {1, 2, 1, "정파무사"}, {1, 2, 2, "사파무사"},
        {1, 3, 1, "무사"},     {2, 0, 1, "예비자객"}, {2, 2, 2, "사파자객"}, {3, 1, 0, "정식도사"},
        {3, 2, 1, "정파도사"}, {4, 2, 0, "중파승려"}, {4, 3, 0, "승려"},     {1, 4, 0, nullptr},
        {4, 2, 3, nullptr},    {5, 0, 0, nullptr},    {-1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.characterClass) + " " + std::to_string(c.rank) + " " +
                     std::to_string(c.faction));
        const std::optional<std::string_view> title = statusJobTitle(c.characterClass, c.rank, c.faction);
        if (c.title == nullptr) {
            EXPECT_FALSE(title.has_value());
        } else {
            ASSERT_TRUE(title.has_value());
            EXPECT_EQ(std::string(*title), cp949(c.title));
        }
    }
}

TEST(StatusTexts, StandingByFactionAndTheSignOfTheAlignment) {
    struct Case {
        int faction;
        float alignment;
        const char* name;
    };
    const Case cases[] = {
        {1, -0.5f, "마교"}, {1, 0.0f, "정도"},   {1, 40.0f, "정도"}, {2, -3.0f, "마교"},
        {2, 0.0f, "사도"},  {0, -10.0f, "중도"}, {0, 5.0f, "중도"},  {7, -1.0f, "중도"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.faction) + " " + std::to_string(c.alignment));
        EXPECT_EQ(std::string(statusAlignmentName(c.faction, c.alignment)), cp949(c.name));
    }
}

TEST_F(StatusWindowTest, LabelsShowThePlayerAndTextsOfFullWidthEndAtTheirWidth) {
    PlayerData& p = hud.data;
    // Name and the text after it fill their 17 bytes with no NUL; the faction byte follows.
    std::memcpy(p.info.data(), "ABCDEFGHIJKLMNOPQ", 17);
    std::memcpy(p.info.data() + 17, "abcdefghijklmnopq", 17);
    p.info.setAlignment(2);
    p.info.setKarma(-1.5f);
    RecordBytes::putU8(p.info.data(), CharInfo::STAGE, 2);
    status->refresh();
    EXPECT_EQ(text(status->nameLabel()), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(text(status->recordTextLabel()), "abcdefghijklmnopq");
    EXPECT_EQ(text(status->jobLabel()), cp949("사파자객"));
    EXPECT_EQ(text(status->levelLabel()), "23");
    EXPECT_EQ(text(status->alignmentLabel()), cp949("마교"));
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"20", "11", "15", "18", "12"}));
    EXPECT_EQ(text(status->pointsLabel()), "3");

    // A class the titles do not know leaves the last title up.
    p.info.setCharacterClass(7);
    status->refresh();
    EXPECT_EQ(text(status->jobLabel()), cp949("사파자객"));
}

TEST_F(StatusWindowTest, PoolsAndExperienceAreTheGaugesAndTheMenuBarsTexts) {
    hud.data.info.setOuter(40);
    hud.data.info.setInner(25);
    hud.data.stats.vigor = 7;
    hud.maxima[0] = 90;
    hud.maxima[1] = 60;
    hud.maxima[2] = 30;
    screen.gagePanel()->update();
    open();
    status->draw();
    EXPECT_EQ(text(status->gaugeLabel(0)), "40/90");
    EXPECT_EQ(text(status->gaugeLabel(1)), "25/60");
    EXPECT_EQ(text(status->gaugeLabel(2)), "7/30");
    ASSERT_NE(screen.defaultMenu()->meterLabel(), nullptr);
    screen.defaultMenu()->updateMeter();
    status->draw();
    EXPECT_FALSE(text(status->experienceLabel()).empty());
    EXPECT_EQ(text(status->experienceLabel()), screen.defaultMenu()->meterLabel()->getText());
    // Attack and defence of the fixture's stats at level 23 differ, so that each label must show its
    // own: attack 0.2 x (2 x 18 + 2.3 x 15 + 2.5 x 20 + 12 + 11) + 0.1 + 11.5 = 40.3, defence
    // 0.2 x (2.1 x 12 + 1.1 x 11 + 2.65 x 18 + 1.5 x 15 + 1.4 x 20) + 0.1 + 11.5 = 38.7.
    EXPECT_EQ(text(status->attackLabel()), "40");
    EXPECT_EQ(text(status->defenceLabel()), "38");
    // And each stands in its own place of the window: attack on the left, defence on the right.
    ASSERT_NE(status->attackLabel(), nullptr);
    ASSERT_NE(status->defenceLabel(), nullptr);
    EXPECT_EQ(status->attackLabel()->getPosition().x, 94);
    EXPECT_EQ(status->attackLabel()->getPosition().y, 371);
    EXPECT_EQ(status->defenceLabel()->getPosition().x, 250);
    EXPECT_EQ(status->defenceLabel()->getPosition().y, 371);
}

TEST_F(StatusWindowTest, PointsStayWithinTheUnspentAndWhatWasPut) {
    for (int i = 0; i < 5; ++i) status->addPoint(StatusPanel::STR);
    EXPECT_EQ(status->added(StatusPanel::STR), 3);
    EXPECT_EQ(status->pointsLeft(), 0);
    status->takePoint(StatusPanel::STR);
    EXPECT_EQ(status->pointsLeft(), 1);
    status->takePoint(StatusPanel::INTE);  // nothing put there
    EXPECT_EQ(status->added(StatusPanel::INTE), 0);
    EXPECT_EQ(status->pointsLeft(), 1);
    status->addPoint(StatusPanel::AGIL);
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"22", "11", "15", "18", "13"}));
    EXPECT_EQ(text(status->pointsLabel()), "0");
    status->resetPoints();
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"20", "11", "15", "18", "12"}));
    EXPECT_EQ(status->pointsLeft(), 3);
}

TEST_F(StatusWindowTest, ButtonsPutPointsOnTheirOwnStat) {
    open();
    struct Case {
        int id;
        Stat stat;
        int added;
    };
    // Plus buttons 300-304 and minus 305-309 in the order STR, INTE, DEX, AGIL, VITAL.
    const Case cases[] = {{300, StatusPanel::STR, 1},   {301, StatusPanel::INTE, 1},
                          {302, StatusPanel::DEX, 1},   {306, StatusPanel::INTE, 0},
                          {303, StatusPanel::AGIL, 1},  {307, StatusPanel::DEX, 0},
                          {304, StatusPanel::VITAL, 1}, {309, StatusPanel::VITAL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        services.take();
        EXPECT_TRUE(press(c.id));
        EXPECT_EQ(status->added(c.stat), c.added);
        EXPECT_EQ(services.take(), (std::vector<std::string>{"sound 862020102"}));
    }
    EXPECT_EQ(status->pointsLeft(), 1);
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"21", "11", "15", "18", "13"}));
}

TEST_F(StatusWindowTest, ApplySendsBasePlusPutInStrDexVitalInteAgilOrder) {
    struct Case {
        const char* name;
        std::vector<Stat> put;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"nothing put", {}, {}},
        {"two on STR, one on VITAL",
         {StatusPanel::STR, StatusPanel::STR, StatusPanel::VITAL},
         {"2/29 22 0 15 0 19 0 11 0 12 0"}},
        {"one each on INTE, DEX, AGIL",
         {StatusPanel::INTE, StatusPanel::DEX, StatusPanel::AGIL},
         {"2/29 20 0 16 0 18 0 12 0 13 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->resetPoints();
        for (Stat s : c.put) status->addPoint(s);
        status->apply();
        EXPECT_EQ(takeSent(), c.sent);
        // The points stay on screen until the server's answer refreshes the window.
        EXPECT_EQ(status->pointsLeft(), 3 - static_cast<int>(c.put.size()));
    }
    // Through its button, the same request.
    open();
    status->resetPoints();
    status->addPoint(StatusPanel::DEX);
    EXPECT_TRUE(press(StatusPanel::ID_APPLY));
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"2/29 20 0 16 0 18 0 11 0 12 0"}));
}

TEST_F(StatusWindowTest, WithoutUnspentPointsTheButtonsHideAndApplySendsNothing) {
    hud.data.stats.statPoints = 0;
    status->refresh();
    for (int id = StatusPanel::ID_FIRST_PLUS; id < StatusPanel::ID_FIRST_MINUS + StatusPanel::POINT_BUTTONS;
         ++id)
        EXPECT_FALSE(status->pointButton(id)->isVisible()) << id;
    status->addPoint(StatusPanel::STR);
    EXPECT_EQ(status->added(StatusPanel::STR), 0);
    open();
    EXPECT_TRUE(press(StatusPanel::ID_APPLY));
    EXPECT_TRUE(takeSent().empty());

    hud.data.stats.statPoints = 2;
    status->refresh();
    for (int id = StatusPanel::ID_FIRST_PLUS; id < StatusPanel::ID_FIRST_MINUS + StatusPanel::POINT_BUTTONS;
         ++id)
        EXPECT_TRUE(status->pointButton(id)->isVisible()) << id;
}

TEST_F(StatusWindowTest, EscAndCloseDropThePointsAndSlideOutButNotWhileWaitingForRevival) {
    open();
    status->addPoint(StatusPanel::STR);
    services.waiting = true;
    services.take();
    EXPECT_FALSE(escape());
    EXPECT_FALSE(press(StatusPanel::ID_FIRST_PLUS));
    EXPECT_EQ(status->added(StatusPanel::STR), 1);
    EXPECT_TRUE(status->isOpen());
    const std::vector<std::string> refused = services.take();
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "notice 812"), 2);

    services.waiting = false;
    EXPECT_TRUE(escape());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"sound 862020102"}));
    EXPECT_FALSE(status->isOpen());
    EXPECT_EQ(status->added(StatusPanel::STR), 0);
    EXPECT_EQ(status->pointsLeft(), 3);
    for (int frame = 0; frame < 40 && status->isVisible(); ++frame) status->draw();
    EXPECT_FALSE(status->isVisible());

    open();
    status->addPoint(StatusPanel::DEX);
    EXPECT_TRUE(press(StatusPanel::ID_CLOSE));
    EXPECT_FALSE(status->isOpen());
    EXPECT_EQ(status->added(StatusPanel::DEX), 0);
}

TEST_F(StatusWindowTest, HelpOpensItsTopicOneColumnIn) {
    open();
    EXPECT_TRUE(press(StatusPanel::ID_HELP));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"help 2 " + cp949("캐릭터 정보 (단축키 C)")}));
}

TEST_F(StatusWindowTest, SlidesInFromTheRightOrStandsLeftOfTheInventoryAtOnce) {
    EXPECT_EQ(status->getPosition().x, 1024 + 318);
    status->setOpen(true);
    status->draw();
    EXPECT_EQ(status->getPosition().x, 1024 + 318 - 25);
    std::vector<int> xs;
    for (int frame = 0; frame < 40 && status->getPosition().x != RIGHT_EDGE; ++frame) {
        status->draw();
        xs.push_back(status->getPosition().x);
    }
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(xs.back(), RIGHT_EDGE);
    // 25 a frame, the last step shorter: it never passes its place.
    for (size_t i = 1; i + 1 < xs.size(); ++i) EXPECT_EQ(xs[i - 1] - xs[i], 25);

    ItemPanel* inventory = screen.itemPanel();
    inventory->setOpen(true);
    for (int frame = 0; frame < 40 && inventory->getPosition().x != RIGHT_EDGE; ++frame)
        inventory->slideStep();
    status->draw();
    EXPECT_EQ(status->getPosition().x, RIGHT_EDGE - 318);

    // Closed, it leaves from where it stands and hides once off the screen.
    status->setOpen(false);
    for (int frame = 0; frame < 80 && status->isVisible(); ++frame) status->draw();
    EXPECT_FALSE(status->isVisible());
    EXPECT_GE(status->getPosition().x, 1024);
}

// The last value a state call gave before line `before` ("setRenderState 22 " → "1"), "" for none.
std::string lastValue(const std::vector<std::string>& calls, size_t before, const std::string& prefix) {
    for (size_t i = before; i-- > 0;)
        if (calls[i].rfind(prefix, 0) == 0) return calls[i].substr(prefix.size());
    return "";
}

TEST_F(StatusWindowTest, TheChartIsAFanInWindowPixelsDrawnInItsOwnStates) {
    open();
    // The picture in the device's alpha format (A8R8G8B8 here), made on the first drawing.
    std::string five;
    for (const std::string& c : recorder->callsStartingWith("createTexture 8 8 "))
        if (c.find(" 21 ") != std::string::npos) five = c.substr(c.rfind(' ') + 1);
    ASSERT_FALSE(five.empty()) << "the chart's picture was not made in the alpha format";
    recorder->clearCalls();
    status->draw();
    const std::vector<std::string>& calls = recorder->calls();
    size_t draw = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "drawPrimitiveUP 6 5 24") draw = i;
    ASSERT_LT(draw, calls.size()) << "no fan of 5 triangles";

    // Centre (706 + 138, 628), then the outer points at 72-degree steps, reaching 64 pixels times
    // 1.0, 0.8, 0.9, 0.7, 0.6, 0.8; the texture spans the same shape around (0.5, 0.5).
    struct Expected {
        float x, y, u, v;
    };
    const Expected expected[StatusPanel::FAN_VERTICES] = {
        {844.0f, 628.0f, 0.5f, 0.5f},           {844.0f, 564.0f, 0.5f, 0.0f},
        {892.694f, 612.178f, 0.8804f, 0.3764f}, {877.856f, 674.599f, 0.7645f, 0.8641f},
        {817.667f, 664.244f, 0.2943f, 0.7832f}, {807.479f, 616.134f, 0.2147f, 0.4073f},
        {844.0f, 576.8f, 0.5f, 0.1f},
    };
    for (int k = 0; k < StatusPanel::FAN_VERTICES; ++k) {
        SCOPED_TRACE(k);
        const StatusPanel::FanVertex& v = status->fanVertices()[k];
        EXPECT_NEAR(v.x, expected[k].x, 0.01f);
        EXPECT_NEAR(v.y, expected[k].y, 0.01f);
        EXPECT_EQ(v.z, 20.0f);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_NEAR(v.u, expected[k].u, 0.001f);
        EXPECT_NEAR(v.v, expected[k].v, 0.001f);
    }

    EXPECT_EQ(lastValue(calls, draw, "setTexture 0 "), five);
    using namespace Platform;
    auto at = [](uint32_t state) { return std::to_string(state) + " "; };
    const std::pair<std::string, std::string> states[] = {
        {"setTransform " + at(TS_WORLD), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
        {"setTransform " + at(TS_VIEW), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
        // x 0..1024 and y 0..768 (top down) over the screen, z -300..300.
        {"setTransform " + at(TS_PROJECTION),
         "0.00195312 0 0 0 0 -0.00260417 0 0 0 0 0.00166667 0 -1 1 0.5 1"},
        {"setRenderState " + at(RS_CULLMODE), std::to_string(CULL_NONE)},
        {"setRenderState " + at(RS_ZENABLE), "0"},
        {"setRenderState " + at(RS_LIGHTING), "0"},
        {"setRenderState " + at(RS_ALPHABLENDENABLE), "1"},
        {"setRenderState " + at(RS_SRCBLEND), std::to_string(BLEND_SRCALPHA)},
        {"setRenderState " + at(RS_DESTBLEND), std::to_string(BLEND_INVSRCALPHA)},
        {"setTextureStageState 0 " + at(TSS_COLOROP), std::to_string(TOP_SELECTARG1)},
        {"setTextureStageState 0 " + at(TSS_COLORARG1), std::to_string(TA_TEXTURE)},
        {"setTextureStageState 0 " + at(TSS_ALPHAOP), std::to_string(TOP_SELECTARG1)},
        {"setTextureStageState 0 " + at(TSS_ALPHAARG1), std::to_string(TA_TEXTURE)},
        {"setVertexShader ", "0x142"},  // position, diffuse, one texture set
    };
    for (const auto& [prefix, value] : states) EXPECT_EQ(lastValue(calls, draw, prefix), value) << prefix;
    // Afterwards the interface's 2D states and its screen-space vertex format again.
    EXPECT_EQ(lastValue(calls, calls.size(), "setVertexShader "), "0x144");
    EXPECT_EQ(lastValue(calls, calls.size(), "setRenderState " + at(RS_ZENABLE)), "0");
    EXPECT_EQ(lastValue(calls, calls.size(), "setTextureStageState 1 " + at(TSS_COLOROP)),
              std::to_string(TOP_DISABLE));
}

TEST_F(StatusWindowTest, TextsAloneKeepThePointsPutWhileTheUnspentStillCoverThem) {
    status->addPoint(StatusPanel::STR);
    status->addPoint(StatusPanel::STR);
    // More points came (a level): the two put stay, the rest is offered.
    hud.data.stats.statPoints = 5;
    status->updateTexts();
    EXPECT_EQ(status->added(StatusPanel::STR), 2);
    EXPECT_EQ(status->pointsLeft(), 3);
    EXPECT_EQ(statTexts()[StatusPanel::STR], "22");
    // The same count again: nothing is offered twice.
    status->updateTexts();
    EXPECT_EQ(status->pointsLeft(), 3);
    for (int i = 0; i < 5; ++i) status->addPoint(StatusPanel::DEX);
    EXPECT_EQ(status->added(StatusPanel::DEX), 3);
    // Fewer than were put: the distribution starts again.
    hud.data.stats.statPoints = 1;
    status->updateTexts();
    EXPECT_EQ(status->added(StatusPanel::STR), 0);
    EXPECT_EQ(status->added(StatusPanel::DEX), 0);
    EXPECT_EQ(status->pointsLeft(), 1);
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"20", "11", "15", "18", "12"}));
}

TEST_F(StatusWindowTest, TheStatusBlinkStopsOnceTheWindowShowsThePointsOrNoneAreLeft) {
    DefaultMenu* menu = screen.defaultMenu();
    WindowSocialServices socialProgram;
    // A level reached with the window away: the blink goes on.
    socialProgram.setStatusBlink(true);
    socialProgram.refreshStatus();
    EXPECT_TRUE(menu->statusBlink());
    // The menu bar opens the window and refreshes it: the player sees the points.
    status->setOpen(true);
    WindowHudServices().refreshStatus();
    EXPECT_FALSE(menu->statusBlink());
    // The points spent (the server's answer): none left, no blink, also with the window away.
    status->setOpen(false);
    status->setVisible(false);
    socialProgram.setStatusBlink(true);
    hud.data.stats.statPoints = 0;
    socialProgram.refreshStatus();
    EXPECT_FALSE(menu->statusBlink());
}

// The stat reset's refresh reaches the built window: the four stats back at 10, their points above
// it added to the unspent (3 + 10 + 1 + 5 + 8), AGIL kept.
TEST_F(StatusWindowTest, TheStatResetShowsInTheWindow) {
    class StatReset : public StatInitEventCommand {
    public:
        using StatInitEventCommand::StatInitEventCommand;
        void execute() override { resetStats(); }
    };
    WindowStatusRefresh toWindow;
    StatReset reset(&hud.data, &toWindow);
    reset.execute();
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"10", "10", "10", "10", "12"}));
    EXPECT_EQ(text(status->pointsLabel()), "27");
}

// The refresh the game windows install for the stat reset is the window's.
TEST_F(StatusWindowTest, TheInstalledStatResetRefreshReachesTheWindow) {
    class StatReset : public StatInitEventCommand {
    public:
        using StatInitEventCommand::StatInitEventCommand;
        void execute() override { resetStats(); }
    };
    ASSERT_NE(StatusRefreshLink::current(), nullptr);
    StatReset reset(&hud.data, StatusRefreshLink::current());
    reset.execute();
    EXPECT_EQ(statTexts(), (std::vector<std::string>{"10", "10", "10", "10", "12"}));
    EXPECT_EQ(text(status->pointsLabel()), "27");
}

TEST_F(StatusWindowTest, TheRepliesRefreshAndCloseTheWindow) {
    WindowItemReplies programReplies;
    open();
    status->addPoint(StatusPanel::VITAL);
    hud.data.stats.str = 30;
    programReplies.refreshStatus();
    EXPECT_EQ(status->added(StatusPanel::VITAL), 0);
    EXPECT_EQ(statTexts()[StatusPanel::STR], "30");
    status->addPoint(StatusPanel::INTE);
    programReplies.closeStatus();
    EXPECT_FALSE(status->isOpen());
    EXPECT_EQ(status->added(StatusPanel::INTE), 0);

    screen.teardown();
    programReplies.refreshStatus();  // no screen: nothing to reach
    programReplies.closeStatus();
    WindowSocialServices().refreshStatus();
}

}  // namespace
}  // namespace statuswindow
