#pragma once
// The combat packets' calls on the in-game screen's windows: a resurrection cast on the dead local
// player asks the revival question. The program installs it for its whole run; while no screen is
// built there is no window to ask and the offer is dropped. The lost-quest report and the pet reach
// the quest journal and the pet window through the links defined with them
// (imbrel/windows/questwindowlinks.cpp, imbrel/windows/socialwindowlinks.cpp).
#include "imbrel/session/combatpackets.h"

class ScreenCombatServices : public CombatServices {
public:
    void openRevivalOffer(int32_t casterId) override;
};
