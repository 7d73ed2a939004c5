#include "imbrel/session/chatlinks.h"

#include "imbrel/session/socialstate.h"

namespace {

ChatWindowsLink idleChatWindows;
ChatWindowsLink* installedChatWindows = nullptr;
SocialRulesLink* installedSocialRules = nullptr;

}  // namespace

ChatWindowsLink& ChatWindowsLink::current() {
    return installedChatWindows ? *installedChatWindows : idleChatWindows;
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
