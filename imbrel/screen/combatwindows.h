#pragma once
// The combat packets' calls on the in-game screen's windows: a resurrection cast on the dead local
// player asks the revival question. The program installs it for its whole run; while no screen is
// built there is no window to ask and the offer is dropped. The quest and pet windows are not built
// yet: the lost-quest report and the pet keep their do-nothing defaults.
#include "imbrel/session/combatpackets.h"

class ScreenCombatServices : public CombatServices {
public:
    void openRevivalOffer(int32_t casterId) override;
};
