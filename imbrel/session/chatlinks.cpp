/*
 * Picks which object answers for the chat windows and the social rules, each time current() is
 * called. The install calls only store a pointer, so a link must be uninstalled with null before
 * it is destroyed.
 */
#include "imbrel/session/chatlinks.h"

#include "imbrel/session/screenlesschatwindows.h"
#include "imbrel/session/socialstate.h"

namespace {

ScreenlessChatWindows idleChatWindows;
ChatWindowsLink* programChatWindows = nullptr;
ChatWindowsLink* installedChatWindows = nullptr;
SocialRulesLink* installedSocialRules = nullptr;

}  // namespace

ChatWindowsLink& ChatWindowsLink::current() {
    // An installed object hides the program's windows without replacing them, so removing it
    // brings them back.
    if (installedChatWindows) return *installedChatWindows;
    return programChatWindows ? *programChatWindows : idleChatWindows;
}

void ChatWindowsLink::installProgram(ChatWindowsLink* link) {
    programChatWindows = link;
}

void ChatWindowsLink::install(ChatWindowsLink* link) {
    installedChatWindows = link;
}

SocialRulesLink& SocialRulesLink::current() {
    return installedSocialRules ? *installedSocialRules : SocialState::instance();
}

void SocialRulesLink::install(SocialRulesLink* link) {
    installedSocialRules = link;
}
