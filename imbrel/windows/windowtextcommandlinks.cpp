// The text commands' answers that need no window, as ScreenlessTextCommandLinks gives them, and the
// chat line. The stall, storage and side windows are reached in tradewindowlinks.cpp, the inventory's
// stall in itemwindowlinks.cpp, the duel question and the friend window in socialwindowlinks.cpp.
#include "imbrel/windows/windowtextcommandlinks.h"

#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/mainwindow.h"

// Forwarding to rules_ needs no null check, since it is held by value, and no screen lookup, so
// this works before the screen is built.
void WindowTextCommandLinks::showNotice(int code) {
    rules_.showNotice(code);
}

// The optional may come back empty, so a caller has to test it before reading the player.
std::optional<NamedPlayer> WindowTextCommandLinks::findPlayer(std::string_view name) {
    return rules_.findPlayer(name);
}

uint32_t WindowTextCommandLinks::selfId() {
    return rules_.selfId();
}

// Signed, while selfId is unsigned: comparing the two directly converts this side, so -1 would
// compare as 4294967295.
int32_t WindowTextCommandLinks::selfPartyId() {
    return rules_.selfPartyId();
}

// Both parts are looked up before either is touched, so with one of them absent the tab stays as
// it was and no text is sent.
void WindowTextCommandLinks::sendChat(int tab, std::string_view text) {
    ChatOutputPanel* log = MainWindow::existingPart(&MainWindow::chatOutputPanel);
    ChatPanel* line = MainWindow::existingPart(&MainWindow::chatPanel);
    if (log == nullptr || line == nullptr) return;
    // The tab has to be selected before send(), because the line goes out in the mode the tab
    // sets.
    log->selectTab(tab);
    // The view need not end in a zero byte, so it is copied into a string of its own first.
    line->setLine(std::string(text));
    line->send();
}

bool WindowTextCommandLinks::itemHeld() {
    return rules_.itemHeld();
}

void WindowTextCommandLinks::play2D(int soundClass, uint32_t id) {
    rules_.play2D(soundClass, id);
}

void WindowTextCommandLinks::selectForSocial(uint32_t id) {
    rules_.selectForSocial(id);
}

void WindowTextCommandLinks::requestPartyInvite(uint32_t id, int kind) {
    rules_.requestPartyInvite(id, kind);
}

bool WindowTextCommandLinks::isPartyLeader() {
    return rules_.isPartyLeader();
}

void WindowTextCommandLinks::recordPartyTarget(uint32_t id) {
    rules_.recordPartyTarget(id);
}

std::optional<uint32_t> WindowTextCommandLinks::partyTarget() {
    return rules_.partyTarget();
}

void WindowTextCommandLinks::requestPartyLeave(uint32_t id, int kind) {
    rules_.requestPartyLeave(id, kind);
}

void WindowTextCommandLinks::requestLeaderChange(uint32_t id) {
    rules_.requestLeaderChange(id);
}

void WindowTextCommandLinks::follow(uint32_t id, uint8_t type) {
    rules_.follow(id, type);
}

void WindowTextCommandLinks::requestDuelInfo(uint32_t id) {
    rules_.requestDuelInfo(id);
}

// Returned by value, so the caller's word does not depend on later calls.
std::string WindowTextCommandLinks::emoteWord(int index) {
    return rules_.emoteWord(index);
}

void WindowTextCommandLinks::sendEmote(int index) {
    rules_.sendEmote(index);
}
