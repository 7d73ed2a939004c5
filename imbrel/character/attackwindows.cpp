#include "imbrel/character/attackwindows.h"

namespace {

AttackWindowQuery noAttackWindows;
AttackWindowQuery* installedAttackWindows = nullptr;

}  // namespace

AttackWindowQuery& AttackWindowQuery::current() {
    return installedAttackWindows ? *installedAttackWindows : noAttackWindows;
}

void AttackWindowQuery::install(AttackWindowQuery* query) {
    installedAttackWindows = query;
}
