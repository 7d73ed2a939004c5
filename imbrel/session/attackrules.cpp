#include "imbrel/session/attackrules.h"

#include "imbrel/session/itemactions.h"

namespace {

ItemHoldLink* installedItemHold = nullptr;
SkillUseLink idleSkillUse;
SkillUseLink* installedSkillUse = nullptr;
SocialTargetLink idleSocialTarget;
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
    return installedSocialTarget ? *installedSocialTarget : idleSocialTarget;
}

void SocialTargetLink::install(SocialTargetLink* link) {
    installedSocialTarget = link;
}
