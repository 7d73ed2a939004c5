#include "imbrel/session/attackrules.h"

#include "imbrel/session/itemactions.h"
#include "imbrel/session/socialstate.h"

namespace {

ItemHoldLink* installedItemHold = nullptr;
SkillUseLink idleSkillUse;
SkillUseLink* installedSkillUse = nullptr;
SocialTargetLink* installedSocialTarget = nullptr;

}  // namespace

ItemHoldLink& ItemHoldLink::current() {
    return installedItemHold ? *installedItemHold : ItemActionManager::instance();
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

SocialTargetLink& SocialTargetLink::current() {
    return installedSocialTarget ? *installedSocialTarget : SocialState::instance();
}

void SocialTargetLink::install(SocialTargetLink* link) {
    installedSocialTarget = link;
}
