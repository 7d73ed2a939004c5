#include "imbrel/session/attackrules.h"

namespace {

ItemHoldLink idleItemHold;
ItemHoldLink* installedItemHold = nullptr;
SkillUseLink idleSkillUse;
SkillUseLink* installedSkillUse = nullptr;

}  // namespace

ItemHoldLink& ItemHoldLink::current() {
    return installedItemHold ? *installedItemHold : idleItemHold;
}

void ItemHoldLink::install(ItemHoldLink* link) {
    installedItemHold = link;
}

SkillUseLink& SkillUseLink::current() {
    return installedSkillUse ? *installedSkillUse : idleSkillUse;
}

void SkillUseLink::install(SkillUseLink* link) {
    installedSkillUse = link;
}
