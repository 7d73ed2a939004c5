#pragma once
// The stat reset's refresh of the status window: the window shows the stats again while the in-game
// screen is built, and nothing happens without it. installGameWindows installs it.
#include "imbrel/session/eventcommand.h"

class WindowStatusRefresh final : public StatusRefreshLink {
public:
    void refresh() override;
};
