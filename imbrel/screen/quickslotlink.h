#pragma once
// What a skill the local player performs asks of the quick-slot bar: show that learned skill's
// cooldown starting. The in-game screen installs the bar once it is built; until then nothing shows.

class QuickSlotBarLink {
public:
    virtual ~QuickSlotBarLink() = default;
    // The skill's index among the 50 learned skills; the bar refreshes every cooldown it shows.
    virtual void startSkillCooldown(int /*learnedIndex*/) {}

    static QuickSlotBarLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(QuickSlotBarLink* link);
};
