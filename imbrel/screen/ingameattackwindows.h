#pragma once
// The in-game screen's answers to the automatic attack's questions (AttackWindowQuery,
// imbrel/character/attackwindows.h). The dialog kind is the number of the notice the screen's notice
// panel shows (a trade request, party invitation or duel request holds the attack while it is up).
// The attention windows are the shop, trade and stall windows and the party request, duel and
// incoming-request windows while shown; the chat log's trade advert is never on.
#include "imbrel/character/attackwindows.h"

class InGameAttackWindows : public AttackWindowQuery {
public:
    bool attentionWindowOpen() const override;
    int dialogKind() const override;
};

// The program's answers, for its whole run.
InGameAttackWindows& inGameAttackWindows();
