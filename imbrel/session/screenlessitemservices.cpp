/*
 * Answers the item rules' questions without any window. Window queries return false, zero or null
 * and window commands do nothing, while the duel, target and own-actor queries read the live
 * session objects on every call, so nothing is cached here and the answers follow those objects at
 * once.
 */
#include "imbrel/session/screenlessitemservices.h"

#include "imbrel/character/actor.h"
#include "imbrel/character/attackrules.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/session/socialstate.h"

void ScreenlessItemServices::setHeldItem3D(int32_t) {}

void ScreenlessItemServices::clearHeldItem3D() {}

bool ScreenlessItemServices::upgradePick() const {
    return false;
}

void ScreenlessItemServices::clearUpgradePick() {}

int32_t ScreenlessItemServices::selectedQuickSkill() const {
    return 0;
}

bool ScreenlessItemServices::itemWindowsBuilt() const {
    return false;
}

ItemSlot* ScreenlessItemServices::shopEntries() {
    // Null, not an empty array: callers must test it before indexing, as with the trade, stall and
    // quest lists below.
    return nullptr;
}

void ScreenlessItemServices::openShop() {}

int ScreenlessItemServices::shopTab() const {
    return 0;
}

bool ScreenlessItemServices::shopRewardMode() const {
    return false;
}

bool ScreenlessItemServices::tradeShown() const {
    return false;
}

bool ScreenlessItemServices::tradeAccepted() const {
    return false;
}

TradeOffer* ScreenlessItemServices::tradeOffers(int) {
    return nullptr;
}

bool ScreenlessItemServices::stallShown() const {
    return false;
}

bool ScreenlessItemServices::stallOpen() const {
    return false;
}

StallEntry* ScreenlessItemServices::stallEntries() {
    return nullptr;
}

ItemSlot* ScreenlessItemServices::questItems() {
    return nullptr;
}

void ScreenlessItemServices::showNpcWindow(NpcWindow) {}

void ScreenlessItemServices::hideNpcWindow(NpcWindow) {}

bool ScreenlessItemServices::tryNpcQuestStep() {
    return false;
}

void ScreenlessItemServices::openWorldMap() {}

bool ScreenlessItemServices::isInDuel() const {
    return SocialState::instance().isInDuel();
}

int ScreenlessItemServices::duelKind() const {
    const SocialState& s = SocialState::instance();
    // The stored kind is passed on only during a duel; otherwise the answer is -1, whatever value
    // SocialState still holds.
    return s.isInDuel() ? s.duelKind() : -1;
}

int32_t ScreenlessItemServices::targetId() const {
    return SkillUseLink::current().targetId();
}

uint8_t ScreenlessItemServices::targetType() const {
    return SkillUseLink::current().targetType();
}

// On false `state` is left untouched, so the caller must check the result before using it.
bool ScreenlessItemServices::targetCaptureState(uint8_t& state) const {
    Actor* target = SkillUseLink::current().findTarget();
    if (target == nullptr) return false;
    state = target->info().stage();
    return true;
}

int32_t ScreenlessItemServices::ownActorId() const {
    // The cast gives null both when there is no actor and when the linked object is not an Actor;
    // either way the id is 0.
    const auto* own = dynamic_cast<const Actor*>(PlayerData::instance().actor);
    return own ? own->getId() : 0;
}

CharInfo* ScreenlessItemServices::ownActorInfo() {
    PlayerActorLink* own = PlayerData::instance().actor;
    // Needs only the link, not a full Actor, so it can give data even where ownActorId() returns
    // 0.
    return own ? &own->info() : nullptr;
}
