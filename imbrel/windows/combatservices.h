#pragma once
// The program's combat services: the registry, the player data, the controller, the clock, the chat
// log, the delayed commands, effects, sounds, the state icons and the item rules as the screenless
// services reach them, and the in-game screen's windows while it is built: a resurrection cast on the
// dead local player asks the revival question, a death reports the lost quests in the quest journal,
// a tamed monster shows in the pet window. installGameWindows installs it for the whole run.
#include "imbrel/session/combatpackets.h"

class WindowCombatServices final : public CombatServices {
public:
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    PlayerData& playerData() override { return world_.playerData(); }
    SkillUseController& controller() override { return world_.controller(); }
    uint32_t now() override { return world_.now(); }
    void addChatLine(const char* text, uint32_t colour) override { world_.addChatLine(text, colour); }
    void queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) override {
        world_.queueCommand(delayMs, command, a1, a2, a3, a4);
    }
    void spawnEffect(int32_t templateId, const Actor& owner, uint32_t delayMs) override {
        world_.spawnEffect(templateId, owner, delayMs);
    }
    void playSound(int32_t soundId, Actor& at) override { world_.playSound(soundId, at); }
    int maxOuter() override { return world_.maxOuter(); }
    int maxInner() override { return world_.maxInner(); }
    int maxVigor() override { return world_.maxVigor(); }
    void stopClickMovement() override { world_.stopClickMovement(); }

    // The screen's revival question in its resurrection mode.
    void openRevivalOffer(int32_t casterId) override;
    void clearStateIcons() override { world_.clearStateIcons(); }
    void refreshStateIcons() override { world_.refreshStateIcons(); }
    void showRevivalIcon() override { world_.showRevivalIcon(); }
    // imbrel/windows/questwindowlinks.cpp.
    void reportLostQuests() override;
    int32_t petActorId() override { return world_.petActorId(); }
    // imbrel/windows/socialwindowlinks.cpp.
    void setPet(int32_t actorId) override;
    void clearPet() override;
    void consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2) override {
        world_.consumeSkillItems(skill, slot1, slot2);
    }
    void showBuffNotice(int16_t kind) override { world_.showBuffNotice(kind); }

private:
    // What needs no window.
    ScreenlessCombatServices world_;
};
