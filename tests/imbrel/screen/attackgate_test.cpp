// The program's links of the automatic attack and the tables: the in-game screen's notice panel holds
// the attack while a trade, party or duel request is up, and the chivalry table is told the server
// the player logged in to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/tablehooks.h"
#include "imbrel/screen/clientlinks.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/gamestate.h"
#include "ingamefixture.h"
#include "platform/registry.h"

namespace {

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
        EXPECT_EQ(AttackWindowQuery::current().dialogKind(), row.notice);
        EXPECT_EQ(data.canStartAutoAttack(), row.attacks) << row.notice;
        notices->setVisible(false);
        EXPECT_EQ(AttackWindowQuery::current().dialogKind(), 0) << row.notice;
        EXPECT_TRUE(data.canStartAutoAttack()) << row.notice;
    }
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
