#include "imbrel/character/attackwindows.h"

namespace {

// Before the client's links are installed there is no in-game screen to ask.
class NoInGameScreen : public AttackWindowQuery {
public:
    bool attentionWindowOpen() const override { return false; }
    int dialogKind() const override { return 0; }
};

NoInGameScreen noAttackWindows;
AttackWindowQuery* installedAttackWindows = nullptr;

}  // namespace

AttackWindowQuery& AttackWindowQuery::current() {
    return installedAttackWindows ? *installedAttackWindows : noAttackWindows;
}

void AttackWindowQuery::install(AttackWindowQuery* query) {
    installedAttackWindows = query;
}
