#pragma once
// What the combat packets (skill actions, deaths, state entries, item effects, effect messages,
// values and taming: Member::onSkillAction and the handlers beside it) reach outside the actors: the
// registry, the player data, the skill-use controller, the clock, the chat log, the delayed commands,
// effects and sounds, and the in-game windows. The program's services (WindowCombatServices,
// imbrel/windows/combatservices.h) add the revival question, the quest journal and the pet window to
// what the screenless ones below reach.
#include <cstdint>

class Actor;
class PlayerData;
class SkillData;
class SkillUseController;

class CombatServices {
public:
    virtual ~CombatServices() = default;

    virtual Actor* findActor(int32_t id, uint8_t type) = 0;
    virtual PlayerData& playerData() = 0;
    virtual SkillUseController& controller() = 0;
    virtual uint32_t now() = 0;
    // Channel 9 of the chat log (CP949).
    virtual void addChatLine(const char* text, uint32_t colour) = 0;
    virtual void queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) = 0;
    // An effect owned by the actor (scale 1), after the delay.
    virtual void spawnEffect(int32_t templateId, const Actor& owner, uint32_t delayMs) = 0;
    virtual void playSound(int32_t soundId, Actor& at) = 0;
    // The pools' maxima of the local player.
    virtual int maxOuter() = 0;
    virtual int maxInner() = 0;
    virtual int maxVigor() = 0;
    // The input handler's click movement stops.
    virtual void stopClickMovement() = 0;

    // The windows.
    virtual void openRevivalOffer(int32_t casterId) = 0;
    virtual void clearStateIcons() = 0;
    virtual void refreshStateIcons() = 0;
    virtual void showRevivalIcon() = 0;
    // The quest journal's lines of the held quests lost with the death.
    virtual void reportLostQuests() = 0;
    virtual int32_t petActorId() = 0;
    // Shows the monster in the pet window (the window also sends the pet command).
    virtual void setPet(int32_t actorId) = 0;
    virtual void clearPet() = 0;
    // The item rules: the consumed items of the skill leave the bag (bag slots from the action), and
    // the message of an effect on the player (itempackets.cpp).
    virtual void consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2) = 0;
    virtual void showBuffNotice(int16_t kind) = 0;
};

// The answers while no in-game screen is installed: the program's registry, player data, controller,
// clock, chat log, delayed commands, effects and sounds; the state icons and the menu bar's revival
// icon through the menu link, the pet's id through the skill window link, consumed skill items and
// effect messages through the item rules; no revival question, no quest journal and no pet window.
class ScreenlessCombatServices : public CombatServices {
public:
    Actor* findActor(int32_t id, uint8_t type) override;
    PlayerData& playerData() override;
    SkillUseController& controller() override;
    uint32_t now() override;
    void addChatLine(const char* text, uint32_t colour) override;
    void queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) override;
    void spawnEffect(int32_t templateId, const Actor& owner, uint32_t delayMs) override;
    void playSound(int32_t soundId, Actor& at) override;
    int maxOuter() override;
    int maxInner() override;
    int maxVigor() override;
    void stopClickMovement() override;
    void openRevivalOffer(int32_t /*casterId*/) override {}
    void clearStateIcons() override;
    void refreshStateIcons() override;
    void showRevivalIcon() override;
    void reportLostQuests() override {}
    int32_t petActorId() override;
    void setPet(int32_t /*actorId*/) override {}
    void clearPet() override {}
    void consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2) override;
    void showBuffNotice(int16_t kind) override;
};

// The installed services (a test's or a console's), else the program's, else the screenless ones.
// Null takes the installed ones back.
void setCombatServices(CombatServices* services);
// The program's (WindowCombatServices, installed with the game windows); null: none.
void installProgramCombatServices(CombatServices* services);
CombatServices& combatServices();

namespace CombatPackets {
constexpr uint32_t ACTION_HEAD_SIZE = 20;
constexpr uint32_t ACTION_TARGET_SIZE = 20;
constexpr int MAX_ACTION_TARGETS = 30;
constexpr uint32_t NEXT_SKILL_GAP_MS = 1000;
constexpr uint8_t CODE_INNER_ART_ON = 200, CODE_INNER_ART_OFF = 201, CODE_LIGHTNESS_ON = 202,
                  CODE_LIGHTNESS_OFF = 203, CODE_SUMMONS_ATTACK = 204;
constexpr float SUMMON_DISTANCE = 3.0f;
constexpr int32_t DEATH_EFFECT_1 = 350000010, DEATH_EFFECT_2 = 360000003, DEATH_SOUND_1 = 862090101;
constexpr uint32_t DEATH_EFFECT_2_DELAY_MS = 1000;
constexpr int COMMAND_DEATH_COUNTDOWN = 10003;
constexpr int DEATH_KIND_STAND_UP = 3;
constexpr uint32_t STAND_UP_DELAY_MS = 4000, COUNTDOWN_DELAY_MS = 1000;
constexpr int COUNTDOWN_SECONDS = 600;
constexpr uint32_t NOTICE_COLOUR = 0xFFFF6600u;
constexpr int32_t RESTORE_OUTER_EFFECT = 350000021, RESTORE_INNER_EFFECT = 350000022;
}  // namespace CombatPackets
