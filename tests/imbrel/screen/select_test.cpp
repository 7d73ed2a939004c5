// The select window's list: the models standing from the fifth frame, picking, the notices, start,
// the mark, restore and delete requests with their replies, the exit dialog and the ends of the
// screen's loop.
#include "selectfixture.h"
#include "tools/mkdata/mkdata_lib.h"

using selecttest::characterRecord;
using selecttest::ModelLog;

namespace {

constexpr float PI = Vantrel::Math::PI;

class SelectList : public selecttest::SelectTest {};

TEST_F(SelectList, ModelsStandFromTheFifthFrameMarkedOnesFacingAway) {
    setCharacter(0, characterRecord("alpha"));
    setCharacter(3, characterRecord("delta"), 1);
    screen = std::make_unique<SelectScreen>(&stage, &mainWindow);
    screen->create();
    EXPECT_EQ(&window(), NetHandler::instance().selectWindow());
    // Five calls leave the stage bare and the sixth brings the models: the fifth frame is counted
    // from zero. A test that needs models has to run at least that many frames.
    for (int i = 0; i < 5; ++i) window().frame();
    EXPECT_EQ(0, stage.alivePlayers()) << "nothing stands before the fifth frame";
    window().frame();
    ASSERT_NE(nullptr, stage.slotModel(0));
    ASSERT_NE(nullptr, stage.slotModel(3));
    EXPECT_EQ(nullptr, stage.slotModel(1));
    EXPECT_FLOAT_EQ(0.0f, stage.slotModel(0)->yaw);
    // A deletion mark turns the figure by half a circle, while an unmarked one keeps yaw 0.
    EXPECT_FLOAT_EQ(PI, stage.slotModel(3)->yaw);
    EXPECT_EQ("idle", stage.slotModel(0)->pose);
    // The creature stands on slot 2's place at ground height 50.
    int creatures = 0;
    // Each comparison adds 1 or 0, so the sum is the number of monsters standing at that height.
    for (const auto& m : stage.models) creatures += m->type == SelectStage::MONSTER && m->ground == 50.0f;
    EXPECT_EQ(1, creatures);
    EXPECT_EQ(0, window().selectedSlot()) << "slot 0 is chosen when it holds a character";
    screen->finish();
    // create() registered the window with the network handler. finish() must take it out again, or
    // later packets would reach a window that is gone.
    EXPECT_EQ(nullptr, NetHandler::instance().selectWindow());
}

// A record whose place no map can hold shows an empty place, not what the conversion makes of it.
TEST_F(SelectList, APlaceOutOfRangeShowsEmpty) {
    // Converting NaN or -3.0e12 to int is undefined in C++, so the window has to check the range
    // first. One bad coordinate empties the whole place: the second record's x of 12 is fine, and
    // still nothing is shown.
    setCharacter(1, characterRecord("first", 1, 3, std::nanf(""), 5.0f));
    setCharacter(2, characterRecord("second", 1, 7, 12.0f, -3.0e12f));
    open();
    stage.aimAt(512.0f);
    mouseDown(900, 300);
    ASSERT_EQ(2, window().selectedSlot());
    EXPECT_EQ("", window().infoLabel(2)->getText());
    stage.aimAt(495.0f);
    mouseDown(900, 300);
    ASSERT_EQ(1, window().selectedSlot());
    EXPECT_EQ("", window().infoLabel(2)->getText());
    // Only the place is blanked; the name of the same record still appears.
    EXPECT_EQ("first", window().infoLabel(0)->getText());
}

TEST_F(SelectList, PickingTheHigherSlotWinsBetweenTwoModelsUnderTheRay) {
    setCharacter(1, characterRecord("first"));
    setCharacter(2, characterRecord("second", 1, 7, 321.9f, -77.2f));
    open();
    // Slot 1 stands at x 500, slot 2 at x 512: a ray at 506 touches both spheres of radius 6.
    stage.aimAt(506.0f);
    // The pointer position stays the same throughout this test. What is hit depends on the ray set
    // by aimAt().
    mouseDown(900, 300);
    EXPECT_EQ(2, window().selectedSlot());
    EXPECT_EQ("chosen", stage.slotModel(2)->pose);
    EXPECT_EQ("second", window().infoLabel(0)->getText());
    EXPECT_EQ("7", window().infoLabel(1)->getText());
    // The place is cut toward zero and not rounded: 321.9 gives 321 and -77.2 gives -77, where
    // rounding would give 322 and flooring -78.
    EXPECT_EQ("321 , -77", window().infoLabel(2)->getText());
    EXPECT_TRUE(window().infoLabel(0)->isVisible());

    // Beyond slot 1's sphere only: slot 1 is picked, slot 2 goes back to standing.
    stage.aimAt(495.0f);
    // 495 is 5 away from slot 1's centre, inside the radius of 6, and 17 away from slot 2's.
    mouseDown(900, 300);
    EXPECT_EQ(1, window().selectedSlot());
    EXPECT_EQ("idle", stage.slotModel(2)->pose);
    EXPECT_EQ("first", window().infoLabel(0)->getText());

    // A miss keeps the choice; the right button picks too.
    stage.aimAt(700.0f);
    mouseDown(900, 300, 3);
    EXPECT_EQ(1, window().selectedSlot());
    // The slot stays chosen, but its figure is back in the idle pose after the miss.
    EXPECT_EQ("idle", stage.slotModel(1)->pose);
}

TEST_F(SelectList, StartAndDeleteWithoutAChosenCharacterShowTheirNotices) {
    setCharacter(2, characterRecord("only"));
    open();
    // The only character is in slot 2. Opening the screen preselects slot 0 alone, so nothing is
    // chosen here.
    ASSERT_EQ(SelectWindow::NO_SLOT, window().selectedSlot());
    pressControl(window().bottomBar(), SelectWindow::ID_START);
    EXPECT_EQ(1102, shownNotice());
    EXPECT_TRUE(sentOf(1, 9).empty());
    // The popup closes itself after its 2000 ms.
    clock.advance(1999);
    // The popup's age is looked at in frame(). Moving the clock alone closes nothing, so a frame
    // follows each advance.
    window().frame();
    EXPECT_EQ(1102, shownNotice());
    clock.advance(1);
    window().frame();
    EXPECT_EQ(-1, shownNotice());

    pressControl(window().infoPanel(), SelectWindow::ID_DELETE);
    EXPECT_EQ(1103, shownNotice());
    // The refusal comes before the confirmation, which must not open for a missing character.
    EXPECT_FALSE(window().deleteConfirm()->isVisible());
}

TEST_F(SelectList, CreateOpensTheJobChoiceOnlyWhileASlotIsFree) {
    for (int s = 0; s < 5; ++s) setCharacter(s, characterRecord(("c" + std::to_string(s)).c_str()));
    open();
    // Opening the screen leaves stage calls of its own, which are dropped so that only those
    // caused by the button count.
    stage.calls.clear();
    pressControl(window().bottomBar(), SelectWindow::ID_CREATE);
    EXPECT_FALSE(window().jobPanel()->isVisible());
    EXPECT_TRUE(window().bottomBar()->isVisible());
    EXPECT_TRUE(stage.calls.empty());

    // Zeroing its record frees slot 4. The screen is closed and opened again so that the window
    // takes up the changed list.
    std::memset(NetHandler::instance().characters().info[4], 0, CHARACTER_INFO_SIZE);
    screen->finish();
    open();
    stage.calls.clear();
    pressControl(window().bottomBar(), SelectWindow::ID_CREATE);
    EXPECT_TRUE(window().jobPanel()->isVisible());
    EXPECT_FALSE(window().bottomBar()->isVisible());
    EXPECT_FALSE(window().infoPanel()->isVisible());
    // Entering the job choice moves the camera and does nothing else to the stage.
    EXPECT_EQ(std::vector<std::string>{"camera 0"}, stage.calls);
}

TEST_F(SelectList, StartSendsTheSlotCopiesTheRecordsThenBuildsTheGameWindowsOnce) {
    setCharacter(0, characterRecord("zero"));
    setCharacter(1, characterRecord("hero"), 0, 17);
    open();
    // 500 is where slot 1 stands. Choosing it over the preselected slot 0 shows that the request
    // and the copied records follow the choice.
    stage.aimAt(500.0f);
    mouseDown(900, 300);
    ASSERT_EQ(1, window().selectedSlot());
    stage.calls.clear();
    pressControl(window().bottomBar(), SelectWindow::ID_START);
    ASSERT_EQ(1u, sentOf(1, 9).size());
    // The start request is a single byte, the slot number.
    EXPECT_EQ(selecttest::Bytes{1}, sentOf(1, 9)[0]);
    EXPECT_TRUE(window().waiting());
    EXPECT_EQ(1, window().startSlot());
    EXPECT_EQ(std::vector<std::string>{"stop music"}, stage.calls);
    EXPECT_EQ(1, mainWindow.builds);
    // The recorder noted these values at the moment of the build. Building first and copying
    // afterwards would leave the windows with the data of an earlier character or none.
    EXPECT_EQ("hero", mainWindow.nameSeen) << "the records are in PlayerData before the windows are built";
    EXPECT_EQ(17, mainWindow.strSeen);
    EXPECT_EQ(3, mainWindow.pointsSeen);
    // A second press while the world entry is awaited sends nothing and builds nothing.
    pressControl(window().bottomBar(), SelectWindow::ID_START);
    EXPECT_EQ(1u, sentOf(1, 9).size());
    EXPECT_EQ(1, mainWindow.builds);
}

// Slot 0 is preselected, so it is the mark that stops the start and not a missing choice.
TEST_F(SelectList, AMarkedCharacterCannotStart) {
    setCharacter(0, characterRecord("marked"), 1);
    open();
    pressControl(window().bottomBar(), SelectWindow::ID_START);
    EXPECT_TRUE(sentOf(1, 9).empty());
    EXPECT_EQ(0, mainWindow.builds);
}

TEST_F(SelectList, AMarkTurnsTheModelAwayAlsoAfterTheScreenIsEnteredAgain) {
    setCharacter(0, characterRecord("zero"));
    setCharacter(1, characterRecord("one"));
    open();
    stage.aimAt(500.0f);
    mouseDown(900, 300);
    pressControl(window().infoPanel(), SelectWindow::ID_DELETE);
    ASSERT_TRUE(window().deleteConfirm()->isVisible());
    // The slot is remembered when the dialog opens and kept until the reply has been handled, so
    // the answer applies to the character the question was about.
    EXPECT_EQ(1, window().commandSlot());
    pressControl(window().deleteConfirm(), SelectWindow::ID_CONFIRM_DELETE);
    EXPECT_FALSE(window().deleteConfirm()->isVisible());
    ASSERT_EQ(1u, sentOf(1, 7).size());
    // A request is two bytes: the slot, then 0 to delete or 1 to restore.
    EXPECT_EQ((selecttest::Bytes{1, 0}), sentOf(1, 7)[0]);
    EXPECT_TRUE(window().waiting());

    // Byte 2 of the reply carries the new mark: 1 marks the character, 0 lifts the mark and 2
    // removes the character for good. The window changes mark and model on this reply, not when
    // the request is sent.
    receive(3, 7, {1, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(1, window().deletionMark(1));
    EXPECT_FALSE(window().waiting());
    EXPECT_EQ(SelectWindow::NO_SLOT, window().commandSlot());
    ASSERT_NE(nullptr, stage.slotModel(1));
    EXPECT_FLOAT_EQ(PI, stage.slotModel(1)->yaw);
    EXPECT_FLOAT_EQ(0.0f, stage.slotModel(0)->yaw);

    // The next list carries the mark: the new screen's model faces away from the start.
    screen->finish();
    // Set by hand in the handler's list, from which the new window reads its marks.
    NetHandler::instance().characters().deletionMarks[1] = 1;
    open();
    EXPECT_FLOAT_EQ(PI, stage.slotModel(1)->yaw);
}

TEST_F(SelectList, RestoreAndFinalDeleteGoThroughTheCommandReplies) {
    setCharacter(0, characterRecord("zero"));
    setCharacter(1, characterRecord("one"), 1);
    open();
    stage.aimAt(500.0f);
    mouseDown(900, 300);
    // The mark decides which buttons the panel offers: a marked character can be restored, an
    // unmarked one deleted.
    EXPECT_TRUE(window().infoPanel()->findChild(SelectWindow::ID_RESTORE)->isVisible());
    EXPECT_FALSE(window().infoPanel()->findChild(SelectWindow::ID_DELETE)->isVisible());
    pressControl(window().infoPanel(), SelectWindow::ID_RESTORE);
    ASSERT_EQ(1u, sentOf(1, 7).size());
    EXPECT_EQ((selecttest::Bytes{1, 1}), sentOf(1, 7)[0]);
    // While the reply is awaited a second restore is refused.
    pressControl(window().infoPanel(), SelectWindow::ID_RESTORE);
    EXPECT_EQ(1u, sentOf(1, 7).size());
    receive(3, 7, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(0, window().deletionMark(1));
    EXPECT_FLOAT_EQ(0.0f, stage.slotModel(1)->yaw);

    // Mark again, then the final delete of the marked character clears its slot.
    NetHandler::instance().characters().deletionMarks[1] = 1;
    screen->finish();
    open();
    stage.aimAt(500.0f);
    mouseDown(900, 300);
    pressControl(window().infoPanel(), SelectWindow::ID_FINAL_DELETE);
    // The final delete uses the same confirmation and sends the same two bytes as the first. The
    // outcome differs only through the 2 in the reply.
    pressControl(window().deleteConfirm(), SelectWindow::ID_CONFIRM_DELETE);
    EXPECT_EQ((selecttest::Bytes{1, 0}), sentOf(1, 7).back());
    receive(3, 7, {1, 0, 2, 0, 0, 0, 0, 0});
    EXPECT_EQ(2, window().deletionMark(1));
    EXPECT_EQ(nullptr, stage.slotModel(1));
    // A zero first byte is how an empty record looks. Model and record both have to go, or the
    // slot would still seem taken.
    EXPECT_EQ(0, window().characterRecord(1)[0]);
    EXPECT_FALSE(window().hasModel(1));

    // A reply with no request pending changes nothing.
    receive(3, 7, {1, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(0, window().deletionMark(0));
}

TEST_F(SelectList, CancelledDeleteSendsNothing) {
    setCharacter(0, characterRecord("zero"));
    open();
    pressControl(window().infoPanel(), SelectWindow::ID_DELETE);
    pressControl(window().deleteConfirm(), SelectWindow::ID_CANCEL_DELETE);
    EXPECT_FALSE(window().deleteConfirm()->isVisible());
    EXPECT_TRUE(sentOf(1, 7).empty());
    // Cancelling must not leave the window waiting, since no reply would come to release it.
    EXPECT_FALSE(window().waiting());
}

TEST_F(SelectList, EscapeTogglesTheExitDialogAndKeysAreSwallowed) {
    setCharacter(0, characterRecord("zero"));
    open();
    // Escape acts when the key is released; each release flips the dialog.
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, 27));
    EXPECT_TRUE(window().exitPanel()->isVisible());
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, 27));
    EXPECT_FALSE(window().exitPanel()->isVisible());
    // The window reports a plain letter as handled though it does nothing with it, so the key goes
    // no further.
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, 'a'));
    // The empty() test comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(stage.calls.empty() || stage.calls.back() != "screenshot");
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, SelectWindow::KEY_PRINT_SCREEN));
    EXPECT_EQ("screenshot", stage.calls.back());
}

TEST_F(SelectList, ExitLogsOutCountsTheFourteenSecondsDownAndQuits) {
    // The session's own services: the exit dialog reaches this window through the network handler.
    ScreenServices::install(nullptr);
    setCharacter(0, characterRecord("zero"));
    open();
    // No engine loop runs in the test. The flag is raised by hand so that its fall can be seen at
    // the end.
    Vantrel::Engine::instance().setRunning(true);
    pressControl(window().bottomBar(), SelectWindow::ID_EXIT);
    ASSERT_TRUE(window().exitPanel()->isVisible());
    Vantrel::GUComponent* ok = window().exitPanel()->findChild(ExitPanel::ID_OK);
    const Vantrel::GUPoint at = ok->getAbsolutePosition();
    // A real click at the button's screen position, so the event has to find its way from the
    // window to the dialog's button.
    Vantrel::Event click(0, Vantrel::EVENT_MOUSE_CLICK, at.x + 10, at.y + 10, 1, 0);
    window().handleEvent(&click);
    EXPECT_EQ(1u, sentOf(1, 0).size()) << "the logout request";
    EXPECT_EQ(1112, shownNotice());
    EXPECT_TRUE(window().waiting());
    // The quit state is stored at once, while the loop runs on until the countdown is over.
    EXPECT_EQ(STATE_QUIT, GameState::instance().state());

    // The notice stays for the whole wait, its count going down with the seconds.
    const auto counted = [](const char* seconds) {
        std::string text;
        // Labels hold CP949 text and this source is UTF-8, so the expected string is converted
        // before the comparison.
        MkData::toCp949((std::string("접속을 종료하는 중입니다 (") + seconds + "초)").c_str(), text);
        return text;
    };
    EXPECT_EQ(counted("14"), window().errorPanel()->label()->getText());
    clock.advance(7999);
    window().frame();
    EXPECT_EQ(1112, shownNotice());
    // The seconds left are rounded up: after 7999 ms there are 6001 ms to go, shown as 7, and one
    // millisecond later 6000 ms, shown as 6.
    EXPECT_EQ(counted("7"), window().errorPanel()->label()->getText());
    clock.advance(1);
    window().frame();
    EXPECT_EQ(1112, shownNotice()) << "kept open past the eighth second";
    EXPECT_EQ(counted("6"), window().errorPanel()->label()->getText());
    clock.advance(6000);
    window().frame();
    EXPECT_EQ(counted("0"), window().errorPanel()->label()->getText());
    // At exactly 14000 ms the count reads 0 but nothing ends yet. The limit has to be exceeded, so
    // the end comes at 14001 ms.
    EXPECT_TRUE(poster.posted.empty());
    EXPECT_TRUE(Vantrel::Engine::instance().isRunning());
    clock.advance(1);
    window().frame();
    EXPECT_EQ(std::vector<intptr_t>{Vantrel::CMD_END_SCREEN}, poster.posted);
    EXPECT_FALSE(Vantrel::Engine::instance().isRunning());
    EXPECT_EQ(STATE_QUIT, GameState::instance().state());
    EXPECT_EQ(ERR_UNKNOWN, GameState::instance().error());
}

TEST_F(SelectList, TheEndCommandQuitsOnlyWhileNoOtherEndingIsStored) {
    struct Row {
        int stateBefore, stateAfter;
    } rows[] = {
        {STATE_GAME, STATE_QUIT},    // the select screen still runs: quit
        {STATE_ERROR, STATE_ERROR},  // a lost connection stored its error
        {STATE_QUIT, STATE_QUIT},
    };
    setCharacter(0, characterRecord("zero"));
    open();
    for (const Row& r : rows) {
        GameState::instance().setState(r.stateBefore);
        // Raised again in each round, because the round before has stopped the engine.
        Vantrel::Engine::instance().setRunning(true);
        // The end command is handed to the window directly, without a countdown. It stops the
        // engine in all three cases but replaces the stored state only in the first.
        Vantrel::Event e(0, Vantrel::EVENT_COMMAND, Vantrel::CMD_END_SCREEN, 0, 0, 0, 0);
        EXPECT_TRUE(window().handleEvent(&e));
        EXPECT_FALSE(Vantrel::Engine::instance().isRunning());
        EXPECT_EQ(r.stateAfter, GameState::instance().state()) << r.stateBefore;
    }
}

TEST_F(SelectList, APeerCloseEndsInTheErrorStateWithTheLostConnectionText) {
    setCharacter(0, characterRecord("zero"));
    open();
    Vantrel::Engine::instance().setRunning(true);
    NetHandler::instance().onDisconnected();
    // After a lost connection the window runs on for 5000 ms and ends at 5001, again only once the
    // limit is exceeded.
    clock.advance(5000);
    window().frame();
    EXPECT_TRUE(Vantrel::Engine::instance().isRunning());
    clock.advance(1);
    window().frame();
    EXPECT_FALSE(Vantrel::Engine::instance().isRunning());
    // The state is read after finish() because closing the screen must not overwrite the stored
    // error with an ordinary ending.
    screen->finish();
    GameState& gs = GameState::instance();
    EXPECT_EQ(STATE_ERROR, gs.state());
    EXPECT_EQ(EXIT_REASON_CONNECTION_LOST, gs.reason());
    EXPECT_EQ(std::string(exitReasonText(EXIT_REASON_CONNECTION_LOST)),
              errorStateText(gs.error(), gs.reason()));
}

TEST_F(SelectList, TheGamesOwnStageRunsWithoutDataForItsFigures) {
    // No character data, map or terrain loaded: the slots keep models that draw nothing.
    setCharacter(0, characterRecord("zero"));
    setCharacter(3, characterRecord("three"), 1);
    // Built without a stage or main window of the test's own, so the program's real stage has to
    // cope with the missing data.
    SelectScreen plain;
    plain.create();
    // Seven frames, one more than the models need to appear.
    for (int i = 0; i < 7; ++i) plain.window().frame();
    EXPECT_TRUE(plain.window().hasModel(0));
    EXPECT_TRUE(plain.window().hasModel(3));
    EXPECT_FALSE(plain.window().hasModel(1));
    plain.finish();
    // After finish() the view must not go on pointing at the scene that was taken down.
    EXPECT_EQ(nullptr, plain.window().getView()->getScene());
}

TEST_F(SelectList, WorldEntryTurnsTheEndIntoTheMainGame) {
    setCharacter(0, characterRecord("zero"));
    open();
    // Through the link, as the world-entry handler reaches the window.
    SelectWindowLink* link = NetHandler::instance().selectWindow();
    // The cast yields the address of the link part, which can differ from the window's own address
    // if the class has several bases.
    ASSERT_EQ(static_cast<SelectWindowLink*>(&window()), link);
    link->setActive(false);
    // The counter stands still while the window is inactive, which shows that frame() returns
    // before doing its work.
    const int frames = window().frameCount();
    window().frame();
    EXPECT_EQ(frames, window().frameCount()) << "the frame step stops";
    link->setEnteredWorld(true);
    // A different ending is stored on purpose. The game state found below can then only come from
    // finish() acting on the world-entry flag.
    GameState::instance().setState(STATE_QUIT);
    screen->finish();
    EXPECT_EQ(STATE_GAME, GameState::instance().state());
    EXPECT_EQ(ERR_UNKNOWN, GameState::instance().error());
}

}  // namespace
