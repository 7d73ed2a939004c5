/*
 * Shows numbered notices with a sound and keeps a single pending flag for requests.
 * tryBeginRequest supplies the clock to tryBeginRequestAt, which stamps the time that releaseStale
 * later measures from.
 */
#include "imbrel/session/messagenotifier.h"

#include "imbrel/session/hudlinks.h"
#include "imbrel/world/interfacesound.h"
#include "platform/pclock.h"

MessageNotifier& MessageNotifier::instance() {
    static MessageNotifier notifier;
    return notifier;
}

bool MessageNotifier::showError(int code, bool asPopup) {
    if (code == -1) return false;
    interfaceSound().play2D(1, NOTICE_SOUND_ID);
    if (code > 1000) asPopup = true;
    if (ErrorPanelLink* panel = hudLinks().errorPanel) panel->show(code, asPopup, false, 2000);
    return true;
}

bool MessageNotifier::tryBeginRequest() {
    return tryBeginRequestAt(Platform::timeGetTime());
}

bool MessageNotifier::tryBeginRequestAt(uint32_t now) {
    if (pending_) return true;
    pending_ = true;
    pendingSince_ = now;
    return false;
}

void MessageNotifier::releaseStale(uint32_t now) {
    // The limit itself does not release: a stamp of 1000 still holds at 16000 and clears at 16001.
    if (now - pendingSince_ > RELEASE_AFTER_MS) pending_ = false;
}
