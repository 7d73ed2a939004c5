#include "imbrel/session/chatlinks.h"

namespace {

ChatWindowsLink idleChatWindows;
ChatWindowsLink* installedChatWindows = nullptr;
SocialRulesLink idleSocialRules;
SocialRulesLink* installedSocialRules = nullptr;

}  // namespace

ChatWindowsLink& ChatWindowsLink::current() {
    return installedChatWindows ? *installedChatWindows : idleChatWindows;
}

void ChatWindowsLink::install(ChatWindowsLink* link) {
    installedChatWindows = link;
}

SocialRulesLink& SocialRulesLink::current() {
    return installedSocialRules ? *installedSocialRules : idleSocialRules;
}

void SocialRulesLink::install(SocialRulesLink* link) {
    installedSocialRules = link;
}
