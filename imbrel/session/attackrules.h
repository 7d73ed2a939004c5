#pragma once
// What the local player's data asks of the item rules and the skill-use controller before an automatic
// attack. Both live in this folder but are not built yet; until they install themselves nothing is
// held on the mouse and no skill waits, so the answers never block.
#include <cstdint>

class ItemHoldLink {
public:
    virtual ~ItemHoldLink() = default;
    // An item rides on the mouse (ItemActionManager::isHoldingItem).
    virtual bool isHoldingItem() const { return false; }

    static ItemHoldLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(ItemHoldLink* link);
};

class SkillUseLink {
public:
    virtual ~SkillUseLink() = default;
    // The controller's next-use time has come (compared across the clock's wrap).
    virtual bool nextUseReached(uint32_t /*now*/) const { return true; }
    // The local player performed a skill: the next use waits until this time.
    virtual void setNextUseTime(uint32_t /*time*/) {}

    static SkillUseLink& current();
    static void install(SkillUseLink* link);
};
