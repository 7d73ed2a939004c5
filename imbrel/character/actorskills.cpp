// Placeholder bodies for the few skill operations the animation states call, so the actor links
// before the skills work lands; that work replaces this whole file.
#include "imbrel/character/actor.h"

void Actor::cancelCast() {}

void Actor::playCastLoop() {
    resetAction();
    playIdle();
}

void Actor::applyAllStates() {}
