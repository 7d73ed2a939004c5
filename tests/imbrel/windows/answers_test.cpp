// The answers to another player's trade request and party invitation: each names the asking player,
// a click leaves the dialog up until the outcome and a second click meets the pending request, Esc
// refuses and hides at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "companionfixture.h"
#include "imbrel/screen/ingameattackwindows.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/requestdialogs.h"

namespace answerdialogs {
namespace {

class AnswersTest : public windowtest::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        SocialState::instance().reset();
        ASSERT_FALSE(screen.isPlaceholder(InGameWindow::REQUEST));
        ASSERT_FALSE(screen.isPlaceholder(InGameWindow::PARTY_REQ));
        // The kept trade request names its asker at byte 16.
        uint8_t* request = items().tradeRequest();
        request[16] = 93;
        request[17] = 27;
        // The kept invitation names its inviter at byte 52 (kind 2, meant for another player).
        uint8_t invitation[SocialState::REPLY_SIZE] = {};
        invitation[8] = 1;
        invitation[10] = SocialState::KIND_REQUEST;
        invitation[4] = 1;
        invitation[52] = 93;
        invitation[53] = 27;
        SocialState::instance().onPartyInviteReply(invitation);
        takeSent();
    }
    void TearDown() override {
        SocialState::instance().reset();
        CompanionTest::TearDown();
    }
};

TEST_F(AnswersTest, EachDialogAnswersItsAskerOnceAndStaysUntilTheOutcome) {
    struct Case {
        const char* name;
        AnswerDialog* dialog;
        std::string accept, refuse;
        std::function<void()> outcome;
    };
    const Case cases[] = {
        {"trade", screen.requestPanel(), "2/23 1 0 0 0 93 27 0 0", "2/23 0 0 0 0 93 27 0 0",
         [&] { items().replyWindows().hideTradeRequest(); }},
        {"party", screen.partyReqPanel(), "2/35 1 0 0 0 93 27 0 0", "2/35 0 0 0 0 93 27 0 0",
         [&] { socialServices().hidePartyRequest(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageNotifier::instance().reset();
        c.dialog->ask("Chan asks");
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_STREQ(c.dialog->question(), "Chan asks");
        EXPECT_TRUE(inGameAttackWindows().attentionWindowOpen());
        press(*c.dialog, AnswerDialog::ID_ACCEPT);
        EXPECT_EQ(takeSent(), std::vector<std::string>({c.accept}));
        EXPECT_TRUE(c.dialog->isVisible()) << "waits for the outcome";
        press(*c.dialog, AnswerDialog::ID_REFUSE);
        press(*c.dialog, AnswerDialog::ID_ACCEPT);
        EXPECT_TRUE(takeSent().empty()) << "the first answer still waits";
        c.outcome();
        EXPECT_FALSE(c.dialog->isVisible());
        EXPECT_FALSE(inGameAttackWindows().attentionWindowOpen());

        // Esc refuses and hides at once.
        MessageNotifier::instance().reset();
        c.dialog->ask("Chan asks again");
        keyUpTo(*c.dialog, 27);
        EXPECT_EQ(takeSent(), std::vector<std::string>({c.refuse}));
        EXPECT_FALSE(c.dialog->isVisible());
    }
}

TEST_F(AnswersTest, TheShopTradeStallAndAnswerWindowsHoldTheAutomaticAttack) {
    EXPECT_FALSE(inGameAttackWindows().attentionWindowOpen());
    for (InGameWindow w : {InGameWindow::TRADE, InGameWindow::PC_TRADE, InGameWindow::STALL_KEEPER,
                           InGameWindow::PARTY_REQ, InGameWindow::REQUEST}) {
        SCOPED_TRACE(hudtest::windowName(w));
        screen.window(w)->setVisible(true);
        EXPECT_TRUE(inGameAttackWindows().attentionWindowOpen());
        screen.window(w)->setVisible(false);
    }
    // The storage and the inventory do not.
    screen.window(InGameWindow::KEEP)->setVisible(true);
    screen.window(InGameWindow::ITEM)->setVisible(true);
    EXPECT_FALSE(inGameAttackWindows().attentionWindowOpen());
}

}  // namespace
}  // namespace answerdialogs
