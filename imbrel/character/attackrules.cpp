/*
 * Chooses who answers each link's questions. An installed link comes first, then the program's
 * where there is one, then an idle object, so current() always has something to return. The
 * pointers are borrowed and must be reset to null before their objects are destroyed.
 */
#include "imbrel/character/attackrules.h"

namespace {

IdleSkillUseLink idleSkillUse;
SkillUseLink* installedSkillUse = nullptr;

IdleItemHoldLink idleItemHold;
ItemHoldLink* programItemHold = nullptr;
ItemHoldLink* installedItemHold = nullptr;

IdleSocialTargetLink idleSocialTarget;
SocialTargetLink* programSocialTarget = nullptr;
SocialTargetLink* installedSocialTarget = nullptr;

}  // namespace

SkillUseLink& SkillUseLink::current() {
    return installedSkillUse ? *installedSkillUse : idleSkillUse;
}

void SkillUseLink::install(SkillUseLink* link) {
    installedSkillUse = link;
}

ItemHoldLink& ItemHoldLink::current() {
    if (installedItemHold) return *installedItemHold;
    return programItemHold ? *programItemHold : idleItemHold;
}

void ItemHoldLink::install(ItemHoldLink* link) {
    installedItemHold = link;
}

// Kept apart from the installed link, so it can be set while another is installed and takes over
// once that is removed.
void ItemHoldLink::installProgram(ItemHoldLink* link) {
    programItemHold = link;
}

SocialTargetLink& SocialTargetLink::current() {
    if (installedSocialTarget) return *installedSocialTarget;
    return programSocialTarget ? *programSocialTarget : idleSocialTarget;
}

void SocialTargetLink::install(SocialTargetLink* link) {
    installedSocialTarget = link;
}

void SocialTargetLink::installProgram(SocialTargetLink* link) {
    programSocialTarget = link;
}
