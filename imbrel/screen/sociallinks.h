#pragma once
// What the chat packets need of the in-game screen: the quantity entry that a closing stall hides.
// installClientLinks installs it.
#include "imbrel/session/chatlinks.h"

class ProgramChatWindows : public ChatWindowsLink {
public:
    // StackCountPanel::hide on the in-game screen's quantity entry.
    void hideQuantityEntry() override;
    // The shop and stall windows take their lines through the defaults, which reach the built
    // screen's windows; the party window's names wait for that window.
};
