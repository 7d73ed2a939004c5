#pragma once
// What the local player's data asks of the item rules, the skill-use controller and the social state
// for its attack rules. The item rules (ItemActionManager) and the social state (SocialState: the duel's
// opponents) answer by default (those defaults are the session's: imbrel/session/attackrules.cpp);
// until the controller installs itself no skill waits and there is no target, so its answers never
// block and nothing is attacked on its behalf.
#include <cstdint>

class Actor;

class ItemHoldLink {
public:
    virtual ~ItemHoldLink() = default;
    // An item rides on the mouse (ItemActionManager::isHoldingItem).
    virtual bool isHoldingItem() const { return false; }
    // An item request waits for its reply (the item rules' pending byte is 1).
    virtual bool requestPending() const { return false; }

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

    // The target actor's id and type; (0, 0) when none.
    virtual int32_t targetId() const { return 0; }
    virtual uint8_t targetType() const { return 0; }
    virtual void setTarget(int32_t /*id*/) {}
    virtual void setTargetKey(int32_t id, uint8_t /*type*/) { setTarget(id); }
    virtual bool automatic() const { return false; }
    // The last try on this target was refused and nothing (target, click) has changed since.
    virtual bool refused() const { return false; }
    // When the controller last attacked (ms).
    virtual uint32_t lastAttackTime() const { return 0; }
    // The time stamp the timeout check writes.
    virtual void stampTimeoutCheck(uint32_t /*now*/) {}
    // The target's actor (findSkillTarget): null, and the target forgotten, when it is gone.
    virtual Actor* findTarget() { return nullptr; }
    // Tries the active skill on the target: the checks, a walk into range, the request.
    virtual void tryUse() {}
    // A click on the world: the walking, chain-active and combo-step bytes cleared.
    virtual void clearWalking() {}
    virtual void clearAutomatic() {}
    virtual void selectActiveSkill(int /*index*/) {}
    // The local actor's move destination becomes the aim point.
    virtual void setGroundTarget() {}
    // The active skill's range.
    virtual float range() const { return 0.0f; }

    static SkillUseLink& current();
    static void install(SkillUseLink* link);
};

class SocialTargetLink {
public:
    // In this mode the players it lists may be attacked whatever their alignment.
    static constexpr uint8_t MODE_LISTED_PLAYERS = 1;
    static constexpr int LISTED_PLAYERS = 10;

    virtual ~SocialTargetLink() = default;
    virtual uint8_t mode() const { return 0; }
    // Whether the id is one of the ten players the mode lists.
    virtual bool listsPlayer(int32_t /*id*/) const { return false; }

    static SocialTargetLink& current();
    static void install(SocialTargetLink* link);
};
