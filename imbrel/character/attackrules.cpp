#include "imbrel/character/attackrules.h"

namespace {

SkillUseLink idleSkillUse;
SkillUseLink* installedSkillUse = nullptr;

}  // namespace

SkillUseLink& SkillUseLink::current() {
    return installedSkillUse ? *installedSkillUse : idleSkillUse;
}

void SkillUseLink::install(SkillUseLink* link) {
    installedSkillUse = link;
}
