/*
 * Shows numbered notices and two-line dialogs whose texts come from two table files read in
 * createChildren. In ErrorPanel, show finds the record and present sends it either to the chat log
 * or to the popup, starting the clock. From then on draw drives the popup: it refreshes a
 * countdown, tests the time and, at the end, answers a pending request before hiding. MessagePanel
 * has no clock; it stays until one of its buttons reaches onControl, and the id remembered by show
 * decides whether OK does more than close.
 */
#include "imbrel/screen/noticepanels.h"

#include "imbrel/data/tablecore.h"
#include "imbrel/screen/screenservices.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"

using Vantrel::GUButton;
using Vantrel::GULabel;

namespace {
constexpr int NOTICE_ALIGN_LEFT = 0, NOTICE_ALIGN_CENTRE = 2;
constexpr int NOTICE_ATLAS_X = 318;
constexpr int NOTICE_ATLAS_Y = 647;
const char* const ERROR_INFO_PATH = "data/script/errorinfo.zerath";
const char* const MSG_INFO_PATH = "data/script/msginfo.zerath";
// Notices that report what was done rather than what was refused: a quest taken (143), a trade,
// duel request sent (706, 820), money put on the trade window (724), a duel begun (824), the other
// party's information received (840).
constexpr int DONE_NOTICES[] = {143, 706, 724, 820, 824, 840};
}  // namespace

// A linear search is enough for so short a list. Notice 143 gets the green of a finished action,
// while 800 is not listed and gets the refusal colour.
uint32_t ErrorPanel::chatColourOf(int id) {
    for (int done : DONE_NOTICES)
        if (done == id) return DONE_CHAT_COLOUR;
    return CHAT_COLOUR;
}

ErrorPanel::ErrorPanel(Platform::GfxTexture* atlas, bool inGame)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, NOTICE_ATLAS_X, NOTICE_ATLAS_Y, true),
      inGame_(inGame) {}

bool ErrorPanel::loadErrorInfo(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::debugTrace("파일 로딩 실패 at loadErrorInfo()!!\n");
        return false;
    }
    // show and showText do nothing until loaded_ is true, so a table that fails to parse keeps the
    // panel silent.
    loaded_ = parseErrorInfo(bytes.data(), bytes.size(), infos_);
    return loaded_;
}

void ErrorPanel::createChildren() {
    loadErrorInfo(ERROR_INFO_PATH);
    // With a height of 190 the label starts at 95 - 6 = 89, about the middle of the box.
    label_ = new GULabel(nullptr, 0, height_ / 2 - 6, width_, 20, 0, 0, 0xFFFFFFFFu);
    addChild(label_, LABEL_ID);
    updateTransform();
}

void ErrorPanel::present(const std::string& text, bool popup, uint32_t chatColour, int id) {
    ScreenServices& services = ScreenServices::current();
    // All three conditions must hold for the chat line. That path returns before the clock,
    // position or label is touched; in every other case the notice becomes a popup, even if the
    // caller did not ask for one.
    if (!popup && inGame_ && services.hasChatLog()) {
        services.addChatLine(text.c_str(), CHAT_CHANNEL, chatColour);
        return;
    }
    setPosition(centerX(WIDTH), id == NOTICE_DUEL_START ? FIGHT_NOTICE_Y : centerY(HEIGHT));
    // The box is drawn where its transform says: moved without it, the text went up and the empty
    // box stayed over the duellists.
    updateTransform();
    setVisible(true);
    // isExpired and the countdown both measure from this moment, so each new popup gets its full
    // time.
    startTime_ = lastTick_ = Platform::timeGetTime();
    if (label_) label_->setText(text.c_str(), NOTICE_ALIGN_CENTRE);
}

// The first record with the id wins if the table repeats it. The pointer leads into infos_ and is
// valid only until the table is loaded again.
const NoticeRecord* ErrorPanel::record(int id) const {
    for (const NoticeRecord& r : infos_)
        if (r.id == id) return &r;
    return nullptr;
}

void ErrorPanel::show(int id, bool popup, bool keepOpen, uint32_t durationMs) {
    currentId_ = id;
    // Ends any countdown still running; otherwise draw would write the old counted text over the
    // new notice.
    secondsShown_ = -1;
    if (!loaded_) return;
    duration_ = durationMs;
    keepOpen_ = keepOpen ? 1 : 0;
    const NoticeRecord* found = record(id);
    if (!found) {
        if (label_) label_->setVisible(false);
        return;
    }
    if (label_) label_->setVisible(true);
    present(found->text, popup, chatColourOf(id), id);
}

void ErrorPanel::showCountdown(int id, uint32_t durationMs) {
    // Forcing the popup keeps the notice out of the chat log, where it could not count. Keeping it
    // open means draw leaves it standing at 0 seconds.
    show(id, true, true, durationMs);
    const NoticeRecord* found = record(id);
    if (!found || !isVisible()) return;
    countedText_ = found->text;
    // Writes the first number at once and makes secondsShown_ non-negative, which is what tells
    // draw to go on counting.
    showSecondsLeft();
}

void ErrorPanel::showSecondsLeft() {
    const uint32_t passed = Platform::timeGetTime() - startTime_;
    // Stops at 0, because the unsigned subtraction would otherwise wrap to a huge remainder once
    // the time has passed.
    const uint32_t left = passed >= duration_ ? 0 : duration_ - passed;
    // Rounds up, so a second stays on show until it has fully run out: 13001 ms left gives 14,
    // 13000 gives 13, and 0 appears only when nothing is left.
    const int seconds = static_cast<int>((left + 999) / 1000);
    // The label is rewritten only when the number changes, not on every frame.
    if (seconds == secondsShown_ || !label_) return;
    secondsShown_ = seconds;
    // "초", seconds.
    const std::string text = countedText_ + " (" + std::to_string(seconds) + "\xC3\xCA)";
    label_->setText(text.c_str(), NOTICE_ALIGN_CENTRE);
}

void ErrorPanel::showText(const char* text, bool popup, bool keepOpen, uint32_t durationMs) {
    secondsShown_ = -1;
    if (!loaded_ || !text) return;
    duration_ = durationMs;
    keepOpen_ = keepOpen ? 1 : 0;
    if (label_) label_->setVisible(true);
    present(text, popup);
}

bool ErrorPanel::isExpired() {
    lastTick_ = Platform::timeGetTime();
    // Unsigned subtraction gives the right span even when the millisecond clock wraps around
    // between the two readings. A duration of 0 has expired at once.
    return lastTick_ - startTime_ >= duration_;
}

// Needs the panel still visible and currentId_ still set, so it must run before setVisible(false).
// The 0 passed in each request is the refusal.
void ErrorPanel::notifyRelease() {
    if (!isVisible()) return;
    ScreenServices& services = ScreenServices::current();
    switch (currentId_) {
        case NOTICE_PARTY_INVITE:
            services.sendPartyInvite(0, services.selectedPlayerId());
            break;
        case NOTICE_DUEL_REQUEST: {
            // Read before endDuel, so the refusal goes to the player who was selected before the
            // duel state was ended.
            const int32_t target = services.selectedPlayerId();
            services.endDuel();
            services.sendDuelRequest(0, target);
            break;
        }
        case NOTICE_TRADE_REQUEST:
            services.requestPcTrade(0, services.selectedPlayerId());
            break;
        default:
            currentId_ = -1;
            break;
    }
}

// Every way of hiding the panel passes here, so a hidden popup has no request left to answer and
// no countdown to refresh.
void ErrorPanel::setVisible(bool visible) {
    GamePanel::setVisible(visible);
    if (!visible) {
        currentId_ = -1;
        secondsShown_ = -1;
    }
}

// The countdown is refreshed before drawing so that the new number appears in this frame. Expiry
// is tested afterwards, so the popup is drawn one last time before it goes.
void ErrorPanel::draw() {
    if (secondsShown_ >= 0) showSecondsLeft();
    Vantrel::GUPanel::draw();
    if (isExpired() && !keepOpen_) {
        notifyRelease();
        setVisible(false);
    }
}

MessagePanel::MessagePanel(Platform::GfxTexture* atlas)
    : MessagePanel(atlas, centerX(WIDTH), centerY(HEIGHT)) {}

MessagePanel::MessagePanel(Platform::GfxTexture* atlas, int x, int y)
    : GamePanel(atlas, x, y, WIDTH, HEIGHT, NOTICE_ATLAS_X, NOTICE_ATLAS_Y, true) {}

bool MessagePanel::loadMsgInfo(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        Tovask::debugTrace("파일 로딩 실패 at loadMsgInfo()!!\n");
        return false;
    }
    parseMsgInfo(bytes.data(), bytes.size(), records_);
    return true;
}

void MessagePanel::createChildren() {
    // A table loaded earlier through loadMsgInfo is kept instead of being read again.
    if (records_.empty()) loadMsgInfo(MSG_INFO_PATH);
    line1_ = new GULabel(nullptr, 0, 50, width_, 20, 0, 0, 0xFFFFFFFFu);
    addChild(line1_);
    line2_ = new GULabel(nullptr, 0, 80, width_, 20, 0, 0, 0xFFFFFFFFu);
    addChild(line2_);
    if (!uiEntry(8)) return;
    Platform::GfxTexture* buttons = uiAtlas(8);
    // The pair sits around the middle of the 340 pixel box: OK covers x 50 to 163 and Cancel
    // starts at 177.
    okButton_ = new GUButton(buttons, width_ / 2 - 120, height_ - 60, 113, 40, 660, 984, 660, 984, 187, 956,
                             0xFFFFFFFFu);
    addChild(okButton_, ID_OK);
    cancelButton_ = new GUButton(buttons, width_ / 2 + 7, height_ - 60, 113, 40, 773, 984, 773, 984, 886, 984,
                                 0xFFFFFFFFu);
    addChild(cancelButton_, ID_CANCEL);
    if (!uiEntry(2)) return;
    // Starts at 170 - 56 = 114, which centres the 113 pixel button.
    singleButton_ = new GUButton(uiAtlas(2), width_ / 2 - 56, height_ - 55, 113, 40, 302, 860, 302, 860, 415,
                                 860, 0xFFFFFFFFu);
    addChild(singleButton_, ID_SINGLE);
    updateTransform();
}

// Each button is tested on its own because createChildren stops early when a UI entry is missing
// and leaves the later ones null.
void MessagePanel::setButtonMode(int mode) {
    if (mode != 0 && mode != 1) return;
    if (okButton_) okButton_->setVisible(mode == 1);
    if (cancelButton_) cancelButton_->setVisible(mode == 1);
    if (singleButton_) singleButton_->setVisible(mode == 0);
}

void MessagePanel::show(int id) {
    if (records_.empty()) return;
    const DialogRecord* found = nullptr;
    for (const DialogRecord& r : records_) {
        if (r.id == id) {
            found = &r;
            break;
        }
    }
    setVisible(true);
    if (!found) {
        if (line1_) line1_->setVisible(false);
        if (line2_) line2_->setVisible(false);
        return;
    }
    if (line1_ && line2_) {
        line1_->setVisible(true);
        line2_->setVisible(true);
        line1_->setText(found->line1.c_str(), NOTICE_ALIGN_CENTRE);
        line2_->setText(found->line2.c_str(), NOTICE_ALIGN_CENTRE);
    }
    setButtonMode(found->buttons);
    // onControl compares this id when OK is pressed, so it must name the dialog now on screen.
    currentId_ = id;
}

void MessagePanel::showLines(const char* line1, const char* line2) {
    setVisible(true);
    if (line1_ && line2_) {
        line1_->setVisible(true);
        line2_->setVisible(true);
        // A left-aligned text keeps the label's offset: the centring of the dialog before would
        // still push it right.
        line1_->setText(line1 ? line1 : "", NOTICE_ALIGN_LEFT);
        line1_->setTextOffset(0, line1_->getTextOffset().y);
        line2_->setText(line2 ? line2 : "", NOTICE_ALIGN_CENTRE);
    }
    // The single button only closes. An id left over from the shop question therefore cannot close
    // the shop from here, since that needs ID_OK.
    setButtonMode(0);
}

bool MessagePanel::onControl(int id) {
    switch (id) {
        case ID_OK:
            if (currentId_ == DIALOG_SHOP_CLOSE) ScreenServices::current().closeShopNow();
            setVisible(false);
            return true;
        case ID_CANCEL:
        case ID_SINGLE:
            setVisible(false);
            return true;
        default:
            return false;
    }
}
