// The menu bar in the running client beside the windows that hold the world: Ara (level 14) meets the
// level's help page on entering, a modal window that stays until closed; the bar's buttons beside it
// and beside the friend list open their windows, and the clicks send no walk.
#include <gtest/gtest.h>

#include "../../../support/multiclient.h"

namespace {

using programrun::ProgramRun;
using programrun::waitFor;

constexpr int STEP_MS = 60000;
// The bar's buttons (29 x 29 at y 10 of the bar, 60 high at the screen's foot): a point on each below
// the side windows' lower edge (y 732), which the help window's picture reaches.
constexpr int BAR_Y = 768 - 60, BUTTON_Y = BAR_Y + 10 + 22;
constexpr int FRIEND_X = 653 + 14, OPTIONS_X = 715 + 14;

class MenuBarProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ZERATH_NEED_PROGRAM(); }
};

size_t walksOf(TestServer::GamePeer& game, int connection) {
    return multiclient::gameRequests(game, connection, 2).size();
}

TEST_F(MenuBarProgramTest, TheBarsButtonsBesideTheHelpAndFriendWindowsOpenTheirWindowsAndSendNoWalk) {
    multiclient::SharedWorld world;
    ASSERT_TRUE(world.start());
    ProgramRun a("menubar_a");
    const int connection = world.enter(a, "usera", "usera1234");
    ASSERT_NE(connection, 0);
    auto shown = [&](const char* window) { return multiclient::readState(a).window[window]; };
    ASSERT_TRUE(waitFor([&] { return multiclient::readState(a).help == 1; }, STEP_MS, 200))
        << "the level's help page never greeted Ara\n"
        << a.stateText();
    a.settled(STEP_MS);
    const size_t walks = walksOf(world.game(), connection);

    a.clickAt(FRIEND_X, BUTTON_Y);
    EXPECT_TRUE(waitFor([&] { return shown("friendPanel_"); }, STEP_MS, 200)) << a.stateText();
    a.keep(a.settled(STEP_MS), "help_and_friends");
    // The friend list is modal too: the options button beside it is the bar's.
    a.clickAt(OPTIONS_X, BUTTON_Y);
    EXPECT_TRUE(waitFor([&] { return shown("optionPanel_"); }, STEP_MS, 200)) << a.stateText();
    a.keep(a.settled(STEP_MS), "options");
    EXPECT_EQ(walksOf(world.game(), connection), walks) << "a click on the bar sent a walk";
    EXPECT_EQ(multiclient::readState(a).help, 1) << "the help page stays until closed";
    EXPECT_TRUE(a.running()) << a.errText();
}

}  // namespace
