#pragma once
// What the chat commands need of the in-game screen: the chat log's tabs with the chat line for the
// party and whisper commands. installClientLinks installs them.
#include <string_view>

#include "imbrel/screen/textcommand.h"

class ProgramTextCommandLinks : public TextCommandLinks {
public:
    // The chat log's tab sets the chat mode; the text goes through the chat line like a typed one,
    // so the party line is echoed and the whisper takes its target from the first word. Nothing
    // without the in-game screen's chat log and line.
    void sendChat(int tab, std::string_view text) override;
    // The rest keep the defaults: the actor registry, the social rules, the stall and storage windows
    // and, for the party window's recorded target, the duel question and the friend window, nothing
    // until those windows are built.
};
