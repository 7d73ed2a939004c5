// The program's links of the automatic attack and the tables: the in-game screen's notice panel holds
// the attack while a trade, party or duel request is up, and the chivalry table is told the server
// the player logged in to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/screen/clientlinks.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/gamestate.h"
#include "ingamefixture.h"
#include "platform/registry.h"
#include "tools/mkdata/mkdata_lib.h"

namespace {

// The request notices and two others, so that a notice asked for as a popup stands on the screen.
const char* const ATTACK_GATE_NOTICES =
    "[record]\nid = 705\ntext = \"other\"\n"
    "[record]\nid = 706\ntext = \"trade asked\"\n"
    "[record]\nid = 800\ntext = \"party asked\"\n"
    "[record]\nid = 820\ntext = \"duel asked\"\n"
    "[record]\nid = 821\ntext = \"another\"\n";

class ReadyActor : public PlayerActorLink {
public:
    bool canAct() const override { return true; }
    bool actionQueueEmpty() const override { return true; }
    CharInfo& info() override { return record; }
    CharInfo record;
};

class AttackGateTest : public ingametest::InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        std::vector<uint8_t> notices;
        std::string error;
        ASSERT_TRUE(MkData::buildTable("errorinfo", ATTACK_GATE_NOTICES, notices, &error)) << error;
        addEntry("data/script/errorinfo.zerath", notices);
        loadUiTable({1, 2, 3, 4, 8, 9, 14, 26});
        AttackWindowQuery::install(&inGameAttackWindows());
        data.actor = &actor;
    }
    void TearDown() override {
        MainWindow::instance().teardown();
        AttackWindowQuery::install(nullptr);
        InGameTest::TearDown();
    }

    ReadyActor actor;
    PlayerData data;
};

TEST_F(AttackGateTest, RequestNoticesOfTheInGameScreenHoldTheAutomaticAttack) {
    // Before the in-game windows exist no notice is up.
    MainWindow::instance().teardown();
    EXPECT_EQ(AttackWindowQuery::current().dialogKind(), 0);
    EXPECT_TRUE(data.canStartAutoAttack());

    MainWindow::instance().create();
    ErrorPanel* notices = MainWindow::instance().errorPanel();
    ASSERT_NE(notices, nullptr);
    struct Row {
        int notice;
        bool attacks;
    } rows[] = {{ErrorPanel::NOTICE_TRADE_REQUEST, false},
                {ErrorPanel::NOTICE_PARTY_INVITE, false},
                {ErrorPanel::NOTICE_DUEL_REQUEST, false},
                {705, true},
                {821, true}};
    for (const Row& row : rows) {
        notices->show(row.notice, true, true, 30000);
        ASSERT_TRUE(notices->isVisible()) << row.notice;
        EXPECT_EQ(AttackWindowQuery::current().dialogKind(), row.notice);
        EXPECT_EQ(data.canStartAutoAttack(), row.attacks) << row.notice;
        notices->setVisible(false);
        EXPECT_EQ(AttackWindowQuery::current().dialogKind(), 0) << row.notice;
        EXPECT_TRUE(data.canStartAutoAttack()) << row.notice;
    }
}

// A notice that was only written as a chat line never stood on the screen: it holds no attack and no
// walk, however long ago it was written and whatever was shown before it.
TEST_F(AttackGateTest, ARequestNoticeWrittenToTheChatLogHoldsNothing) {
    services.chatLog = true;
    MainWindow::instance().create();
    ErrorPanel* notices = MainWindow::instance().errorPanel();
    ASSERT_NE(notices, nullptr);
    for (int notice : {ErrorPanel::NOTICE_TRADE_REQUEST, ErrorPanel::NOTICE_PARTY_INVITE,
                       ErrorPanel::NOTICE_DUEL_REQUEST}) {
        notices->show(notice, false, false, 3000);
        ASSERT_FALSE(notices->isVisible()) << notice << " went to the chat log";
        EXPECT_EQ(AttackWindowQuery::current().dialogKind(), 0) << notice;
        EXPECT_TRUE(data.canStartAutoAttack()) << notice;
    }
    // Shown on the screen it holds the attack; written to the chat log after that, the panel gone, it
    // holds nothing again.
    notices->show(ErrorPanel::NOTICE_PARTY_INVITE, true, true, 30000);
    EXPECT_FALSE(data.canStartAutoAttack());
    notices->setVisible(false);
    notices->show(ErrorPanel::NOTICE_PARTY_INVITE, false, false, 3000);
    EXPECT_TRUE(data.canStartAutoAttack());
}

// The program's link installation, as its start-up runs it, over a scratch settings store.
TEST(ClientLinksTables, TheAttackGateAndTheChosenServerReachTheirReaders) {
    const std::string dir = ::testing::TempDir() + "client_links_tables";
    std::filesystem::create_directories(dir);
    Platform::Registry::instance().setPath(dir + "/settings.reg");
    installClientLinks();
    EXPECT_EQ(&AttackWindowQuery::current(), &inGameAttackWindows());
    for (int server : {2, 7}) {
        GameState::instance().setServer(server);
        EXPECT_EQ(gameServerNumber(), server);
    }
    uninstallClientLinks();
    EXPECT_NE(&AttackWindowQuery::current(), &inGameAttackWindows());
    EXPECT_EQ(gameServerNumber(), 0);
    GameState::instance().reset();
    Platform::Registry::instance().setPath("");
    std::filesystem::remove_all(dir);
}

}  // namespace
