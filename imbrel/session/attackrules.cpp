// The defaults of the attack rules' links that are the session's own objects: the item rules answer
// whether an item is held, the social state which players the duel lets the player attack.
#include "imbrel/character/attackrules.h"

#include "imbrel/session/itemactions.h"
#include "imbrel/session/socialstate.h"

namespace {

ItemHoldLink* installedItemHold = nullptr;
SocialTargetLink* installedSocialTarget = nullptr;

}  // namespace

ItemHoldLink& ItemHoldLink::current() {
    return installedItemHold ? *installedItemHold : ItemActionManager::instance();
}

void ItemHoldLink::install(ItemHoldLink* link) {
    installedItemHold = link;
}

SocialTargetLink& SocialTargetLink::current() {
    return installedSocialTarget ? *installedSocialTarget : SocialState::instance();
}

void SocialTargetLink::install(SocialTargetLink* link) {
    installedSocialTarget = link;
}
