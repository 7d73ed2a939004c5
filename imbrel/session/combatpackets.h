#pragma once
// What the combat packets (skill actions, deaths, state entries, item effects, effect messages,
// values and taming: Member::onSkillAction and the handlers beside it) reach outside the actors: the
// registry, the player data, the skill-use controller, the clock, the chat log, the delayed commands,
// effects and sounds, and the in-game windows. The defaults are the program's: the state icons and
// the menu bar's revival icon go through the menu link, consumed skill items and effect messages to
// the item rules. The revival offer is the in-game screen's (ScreenCombatServices, which the program
// installs); the lost-quest report and the pet reach the quest journal and the pet window
// (imbrel/windows/questwindowlinks.cpp, imbrel/windows/socialwindowlinks.cpp).
#include <cstdint>

class Actor;
class PlayerData;
class SkillData;
class SkillUseController;

class CombatServices {
public:
    virtual ~CombatServices() = default;

    virtual Actor* findActor(int32_t id, uint8_t type);
    virtual PlayerData& playerData();
    virtual SkillUseController& controller();
    virtual uint32_t now();
    // Channel 9 of the chat log (CP949).
    virtual void addChatLine(const char* text, uint32_t colour);
    virtual void queueCommand(uint32_t delayMs, int command, int a1, int a2, int a3, int a4);
    // An effect owned by the actor (scale 1), after the delay.
    virtual void spawnEffect(int32_t templateId, const Actor& owner, uint32_t delayMs);
    virtual void playSound(int32_t soundId, Actor& at);
    // The pools' maxima of the local player.
    virtual int maxOuter();
    virtual int maxInner();
    virtual int maxVigor();
    // The input handler's click movement stops.
    virtual void stopClickMovement();

    // The windows.
    virtual void openRevivalOffer(int32_t /*casterId*/) {}
    virtual void clearStateIcons();
    virtual void refreshStateIcons();
    virtual void showRevivalIcon();
    // The quest journal's lines of the held quests lost with the death (the in-game screen's).
    virtual void reportLostQuests();
    virtual int32_t petActorId();
    // Shows the monster in the pet window (the window also sends the pet command).
    virtual void setPet(int32_t actorId);
    virtual void clearPet();
    // The item rules: the consumed items of the skill leave the bag (bag slots from the action), and
    // the message of an effect on the player (itempackets.cpp).
    virtual void consumeSkillItems(const SkillData& skill, uint8_t slot1, uint8_t slot2);
    virtual void showBuffNotice(int16_t kind);
};

// Null restores the program's.
void setCombatServices(CombatServices* services);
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
