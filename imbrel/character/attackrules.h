#pragma once
// What the local player's data asks of the item rules, the skill-use controller and the social state
// for its attack rules. The item rules (ItemActionManager) and the social state (SocialState: the duel's
// opponents) make themselves the program's answers when they are first used; until then, and until
// the controller installs itself, the idle answers below hold: no item is held, no skill waits, there
// is no target and nobody is listed, so nothing blocks and nothing is attacked on anyone's behalf.
#include <cstdint>

class Actor;

class ItemHoldLink {
public:
    virtual ~ItemHoldLink() = default;
    // An item rides on the mouse (ItemActionManager::isHoldingItem).
    virtual bool isHoldingItem() const = 0;
    // An item request waits for its reply (the item rules' pending byte is 1).
    virtual bool requestPending() const = 0;

    // The installed link, else the program's, else IdleItemHoldLink.
    static ItemHoldLink& current();
    // Over the program's; null goes back to it. The caller keeps ownership.
    static void install(ItemHoldLink* link);
    // The program's (the item rules, from their first use on); null: none.
    static void installProgram(ItemHoldLink* link);
};

// The answers while the item rules are not in use: nothing held, nothing pending.
class IdleItemHoldLink : public ItemHoldLink {
public:
    bool isHoldingItem() const override { return false; }
    bool requestPending() const override { return false; }
};

class SkillUseLink {
public:
    virtual ~SkillUseLink() = default;
    // The controller's next-use time has come (compared across the clock's wrap).
    virtual bool nextUseReached(uint32_t now) const = 0;
    // The local player performed a skill: the next use waits until this time.
    virtual void setNextUseTime(uint32_t time) = 0;

    // The target actor's id and type; (0, 0) when none.
    virtual int32_t targetId() const = 0;
    virtual uint8_t targetType() const = 0;
    virtual void setTarget(int32_t id) = 0;
    virtual void setTargetKey(int32_t id, uint8_t type) = 0;
    virtual bool automatic() const = 0;
    // The last try on this target was refused and nothing (target, click) has changed since.
    virtual bool refused() const = 0;
    // When the controller last attacked (ms).
    virtual uint32_t lastAttackTime() const = 0;
    // The time stamp the timeout check writes.
    virtual void stampTimeoutCheck(uint32_t now) = 0;
    // The target's actor (findSkillTarget): null, and the target forgotten, when it is gone.
    virtual Actor* findTarget() = 0;
    // Tries the active skill on the target: the checks, a walk into range, the request.
    virtual void tryUse() = 0;
    // A click on the world: the walking, chain-active and combo-step bytes cleared.
    virtual void clearWalking() = 0;
    virtual void clearAutomatic() = 0;
    virtual void selectActiveSkill(int index) = 0;
    // The local actor's move destination becomes the aim point.
    virtual void setGroundTarget() = 0;
    // The active skill's range.
    virtual float range() const = 0;

    // The installed link (the skill-use controller's), else IdleSkillUseLink.
    static SkillUseLink& current();
    static void install(SkillUseLink* link);
};

// The answers while no skill-use controller is installed: every use is due, there is no target and
// nothing is tried.
class IdleSkillUseLink : public SkillUseLink {
public:
    bool nextUseReached(uint32_t /*now*/) const override { return true; }
    void setNextUseTime(uint32_t /*time*/) override {}
    int32_t targetId() const override { return 0; }
    uint8_t targetType() const override { return 0; }
    void setTarget(int32_t /*id*/) override {}
    void setTargetKey(int32_t id, uint8_t /*type*/) override { setTarget(id); }
    bool automatic() const override { return false; }
    bool refused() const override { return false; }
    uint32_t lastAttackTime() const override { return 0; }
    void stampTimeoutCheck(uint32_t /*now*/) override {}
    Actor* findTarget() override { return nullptr; }
    void tryUse() override {}
    void clearWalking() override {}
    void clearAutomatic() override {}
    void selectActiveSkill(int /*index*/) override {}
    void setGroundTarget() override {}
    float range() const override { return 0.0f; }
};

class SocialTargetLink {
public:
    // In this mode the players it lists may be attacked whatever their alignment.
    static constexpr uint8_t MODE_LISTED_PLAYERS = 1;
    static constexpr int LISTED_PLAYERS = 10;

    virtual ~SocialTargetLink() = default;
    virtual uint8_t mode() const = 0;
    // Whether the id is one of the ten players the mode lists.
    virtual bool listsPlayer(int32_t id) const = 0;

    // The installed link, else the program's, else IdleSocialTargetLink.
    static SocialTargetLink& current();
    // Over the program's; null goes back to it. The caller keeps ownership.
    static void install(SocialTargetLink* link);
    // The program's (the social state, from its first use on); null: none.
    static void installProgram(SocialTargetLink* link);
};

// The answers while the social state is not in use: no mode, nobody listed.
class IdleSocialTargetLink : public SocialTargetLink {
public:
    uint8_t mode() const override { return 0; }
    bool listsPlayer(int32_t /*id*/) const override { return false; }
};
