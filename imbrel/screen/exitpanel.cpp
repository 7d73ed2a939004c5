/*
 * Asks one question before leaving and, on OK, picks a leave sequence by the state due to follow
 * the running screen. A sequence that goes ahead plays the leaving sound, queues the end of the
 * loop after a delay and sets the quit as next state; gameout and playout also tell the server
 * before the end is queued. setMode picks the question and, in the main game, which of those two
 * runs, so it belongs before the panel is shown.
 */
#include "imbrel/screen/exitpanel.h"

#include "imbrel/screen/screenservices.h"
#include "tovask/terrorlog.h"

namespace {
constexpr int EXIT_ALIGN_CENTRE = 2;
constexpr uint32_t LOGIN_QUIT_DELAY_MS = 1000;
constexpr uint32_t GAMEOUT_DELAY_MS = 14000;
constexpr uint32_t PLAYOUT_DELAY_MS = 5000;
const char* const EXIT_QUESTION_QUIT =
    "\xB0\xD4\xC0\xD3\xC0\xBB \xC1\xA4\xB8\xBB\xB7\xCE "
    "\xC1\xBE\xB7\xE1\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?";
const char* const EXIT_QUESTION_SELECT =
    "\xBC\xB1\xC5\xC3\xC8\xAD\xB8\xE9\xC0\xB8\xB7\xCE "
    "\xB5\xB9\xBE\xC6\xB0\xA1\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?";
}  // namespace

ExitPanel::ExitPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

void ExitPanel::createChildren() {
    // Without the UI texture table no control is made; label_ stays null, which setMode allows
    // for.
    if (!uiEntry(2)) return;
    createChildrenWithAtlas(uiAtlas(2));
}

void ExitPanel::createChildrenWithAtlas(Platform::GfxTexture* atlas) {
    label_ = new Vantrel::GULabel(nullptr, 0, 70, width_, 12, 0, 0, 0xFFFFFFFFu);
    addChild(label_);
    label_->setText(EXIT_QUESTION_QUIT, EXIT_ALIGN_CENTRE);
    okButton_ = new Vantrel::GUButton(atlas, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, 0xFFFFFFFFu);
    addChild(okButton_, ID_OK);
    cancelButton_ =
        new Vantrel::GUButton(atlas, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, 0xFFFFFFFFu);
    addChild(cancelButton_, ID_CANCEL);
    updateTransform();
}

void ExitPanel::setMode(uint8_t mode) {
    mode_ = mode;
    // mode_ is kept even when the label is missing, since OK reads it and not the text.
    if (label_) label_->setText(mode ? EXIT_QUESTION_QUIT : EXIT_QUESTION_SELECT, EXIT_ALIGN_CENTRE);
}

bool ExitPanel::onControl(int id) {
    switch (id) {
        case ID_CANCEL:
            setVisible(false);
            mode_ = 0;
            return true;
        case ID_OK:
            // Hidden first, so the dialog goes whichever branch follows, even when playout refuses
            // to leave.
            setVisible(false);
            switch (ScreenServices::current().nextState()) {
                case NEXT_AFTER_LOGIN:
                    quitFromLogin();
                    break;
                case NEXT_AFTER_SELECT:
                    gameout();
                    break;
                // The main game alone has two ways out: with mode_ 1 it logs out through gameout,
                // with 0 it leaves the world through playout.
                case NEXT_AFTER_MAIN_GAME:
                    if (mode_ == 1)
                        gameout();
                    else
                        playout();
                    break;
                case STATE_QUIT:
                    quitWithoutServer();
                    break;
                default:
                    mode_ = 0;
                    break;
            }
            return true;
        default:
            return false;
    }
}

void ExitPanel::quitFromLogin() {
    ScreenServices& services = ScreenServices::current();
    services.playSound(SOUND_LEAVE);
    services.queueDelayedCommand(LOGIN_QUIT_DELAY_MS, COMMAND_END_LOOP);
    services.setNextState(STATE_QUIT, ERROR_LOGIN);
}

void ExitPanel::quitWithoutServer() {
    ScreenServices& services = ScreenServices::current();
    services.playSound(SOUND_LEAVE);
    services.queueDelayedCommand(LOGIN_QUIT_DELAY_MS, COMMAND_END_LOOP);
    services.setNextState(STATE_QUIT, ERROR_UNKNOWN);
}

void ExitPanel::gameout() {
    Tovask::debugTrace(" gameout");
    ScreenServices& services = ScreenServices::current();
    services.playSound(SOUND_LEAVE);
    services.sendLogout();
    // The screen goes on until the server's goodbye or the end below: the notice counts the seconds
    // down to that end, so the player sees the quit coming rather than a screen that carries on for
    // fourteen seconds after the dialog vanished.
    if (services.hasSelectWindow()) {
        // The notice and the queued end share one delay, 14000 ms, so the countdown runs out as
        // the loop ends; changing one alone would part them.
        services.selectShowCountdown(NOTICE_LOGGING_OUT, GAMEOUT_DELAY_MS);
        services.selectSetWaiting(true);
    } else {
        services.showKeptNotice(NOTICE_LOGGING_OUT, GAMEOUT_DELAY_MS);
    }
    services.queueDelayedCommand(GAMEOUT_DELAY_MS, COMMAND_END_LOOP);
    services.setNextState(STATE_QUIT, ERROR_UNKNOWN);
}

void ExitPanel::playout() {
    Tovask::debugTrace(" playout");
    ScreenServices& services = ScreenServices::current();
    // Refused before the first side effect: nothing is sent, closed or queued, and the next state
    // stays as it was.
    if (services.playerCannotLeave()) return;
    services.playSound(SOUND_LEAVE);
    // Help image, duel and picked icon are each ended only if present, and before the server hears
    // of the leaving.
    if (services.helpImageVisible()) services.closeHelpImage();
    if (services.isInDuel()) services.endDuel();
    if (services.pickedIconVisible()) services.dropPickedIcon();
    services.clearPartyId();
    services.sendLeaveWorld();
    services.queueDelayedCommand(PLAYOUT_DELAY_MS, COMMAND_END_LOOP);
    services.setNextState(STATE_QUIT, ERROR_UNKNOWN);
}
