/*
 * Holds the one link through which callers reach the effects subsystem. A file-wide pointer
 * selects the installed object, and a static fallback answers while that pointer is null.
 */
#include "imbrel/effect/effectlink.h"

#include "imbrel/effect/delayedcommands.h"

namespace {

NoEffectManager absentEffectManager;
EffectLink* installedEffectLink = nullptr;

}  // namespace

void NoEffectManager::queueDelayedEffect(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) {
    DelayedCommandQueue::instance().queueDelayedEffect(delayMs, command, a1, a2, a3, a4);
}

EffectLink& EffectLink::current() {
    return installedEffectLink ? *installedEffectLink : absentEffectManager;
}

void EffectLink::install(EffectLink* link) {
    installedEffectLink = link;
}
