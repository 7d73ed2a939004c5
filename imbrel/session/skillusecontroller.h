#pragma once
// Whether the local player may use the active martial-arts skill now, on whom, and the use-skill
// request: range, line of sight, costs, cool-down, required items, taming and the targets of each
// targeting mode; the combo chain; the inner-art and lightness switches. Every refusal is a chat line
// or silent, never a notice.
//
// The controller reaches the registry, the terrain, the keyboard, the chat log and the connection
// through SkillUseServices, and the in-game windows (skill window, quick-slot bar, casting bar, pet
// and party windows) through SkillWindowLink, so its rules run in tests over fakes. It fills the
// actors' SkillUseLink and SkillToggleLink once installed. Main thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "imbrel/data/charinfo.h"

#include "imbrel/character/actorlinks.h"
#include "imbrel/character/attackrules.h"
#include "vantrel/scene/vmath.h"

class Actor;
class PlayerData;
class SkillData;

// What the controller reaches outside itself; the defaults are the program's registry, player data,
// terrain, keyboard, chat log, input handler and connection.
class SkillUseServices {
public:
    virtual ~SkillUseServices() = default;
    virtual PlayerData& playerData();
    virtual Actor* findActor(int32_t id, uint8_t type);
    // The registry's actors in its order (type, then id), none null, side by side: the area scans
    // read it as a plain array. Valid until the registry next changes.
    virtual std::span<const std::pair<IDKey, Actor*>> actors();
    // The actor's collision radius on the ground (its species').
    virtual float collisionRadius(const Actor& actor);
    virtual bool keyDown(int code);
    // True when the terrain's solid regions cut the segment.
    virtual bool clipMovement(const Vantrel::Vec3& from, const Vantrel::Vec3& to);
    // Walks the player toward the aim point until the controller's range is reached.
    virtual void walkIntoRange(const Vantrel::Vec3& aim, int kind);
    // A line of the chat log (CP949).
    virtual void addChatLine(const char* text, int channel, uint32_t colour);
    virtual bool sendUseSkill(const uint8_t (&head)[16], const int32_t* players, int16_t p,
                              const int32_t* others, int16_t o);
    virtual bool sendSkillToggle(uint8_t skillIndex, uint8_t code);
};

// What the controller asks of the in-game windows. The in-game screen's heads-up wiring (HudWiring,
// imbrel/screen/hudwiring.h) installs itself while its windows exist and answers for the skill
// window's general skill, the quick-slot bar, the casting bar, and the pet and party windows.
// ScreenlessSkillWindows answers while none is installed.
class SkillWindowLink {
public:
    static constexpr uint8_t NO_SKILL = 255;

    virtual ~SkillWindowLink() = default;
    // The skill window: the learned general skill for the equipped weapon and the tactical skill the
    // quick-slot bar selected (skill ids, 0 when none), and their learned-skill indexes.
    virtual int32_t generalSkill() = 0;
    virtual uint8_t generalSkillIndex() = 0;
    virtual int32_t tacticalSkill() = 0;
    virtual uint8_t tacticalSkillIndex() = 0;
    // The quick-slot bar's inner-art and lightness skills (learned-skill indexes).
    virtual uint8_t findInnerArtSkill() = 0;
    virtual uint8_t findLightnessSkill() = 0;
    // The casting bar.
    virtual bool castRunning() = 0;
    virtual void startCast(const SkillData& skill) = 0;
    virtual void stopCast() = 0;
    // How far the bar has charged, 0 to 1.
    virtual float castRatio() = 0;
    // The pet window's monster (actor id), 0 when none.
    virtual int32_t petActorId() = 0;
    // The party window's members (actor ids); the walk stops when `visit` gives false.
    virtual void forEachPartyMember(const std::function<bool(int32_t)>& visit) = 0;

    static SkillWindowLink& current();
    // Null goes back to ScreenlessSkillWindows. The caller keeps ownership.
    static void install(SkillWindowLink* link);
};

// The answers while no in-game screen is installed: no general skill is learned (index 255), the
// casting bar never runs, no pet is shown and the party is empty.
class ScreenlessSkillWindows : public SkillWindowLink {
public:
    int32_t generalSkill() override { return 0; }
    uint8_t generalSkillIndex() override { return NO_SKILL; }
    int32_t tacticalSkill() override { return 0; }
    uint8_t tacticalSkillIndex() override { return NO_SKILL; }
    uint8_t findInnerArtSkill() override { return NO_SKILL; }
    uint8_t findLightnessSkill() override { return NO_SKILL; }
    bool castRunning() override { return false; }
    void startCast(const SkillData&) override {}
    void stopCast() override {}
    float castRatio() override { return 1.0f; }
    int32_t petActorId() override { return 0; }
    void forEachPartyMember(const std::function<bool(int32_t)>&) override {}
};

class SkillUseController {
public:
    static constexpr int32_t DEFAULT_GENERAL_SKILL = 121100050;
    static constexpr int MAX_LISTED = 30;
    static constexpr int MODE_GENERAL = 0, MODE_TACTICAL = 1;
    static constexpr uint32_t TOGGLE_GAP_MS = 1000;
    static constexpr int CHAT_CHANNEL = 9;
    static constexpr uint32_t CHAT_COLOUR = 0xFFFF0000u;
    // Skill kinds with rules here.
    static constexpr int16_t KIND_CAST = 1, KIND_REVIVAL = 14, KIND_COMBO_202 = 17, KIND_TAMING = 18;
    static constexpr uint8_t COMBO_STEP_202 = 202;
    // Item kind of gathering tools: no skill while one is held.
    static constexpr int16_t ITEM_KIND_GATHERING = 29;
    static constexpr int PASSIVE_RANGE = 30;

    static SkillUseController& instance();
    // Null services: the program's. Resets at once.
    explicit SkillUseController(SkillUseServices* services = nullptr);
    ~SkillUseController();
    SkillUseController(const SkillUseController&) = delete;
    SkillUseController& operator=(const SkillUseController&) = delete;

    // Makes this controller the actors' SkillUseLink and SkillToggleLink; uninstall puts the defaults
    // back when they are still this controller's.
    void install();
    void uninstall();

    void reset();
    // Mode non-zero: the quick-slot bar's tactical skill; 0: the learned general skill. False when the
    // table lacks it and the default general skill took over (mode 0).
    bool selectActiveSkill(int mode);
    void setTacticalSkill(const SkillData* skill);
    // The own actor's picked ground point becomes the aim point.
    void setGroundTarget();
    void setTarget(int32_t id, uint8_t type);

    bool checkRequiredItems(const SkillData& skill);
    bool checkTaming(const Actor* target);
    bool selectTargets(const Actor* target, const Vantrel::Vec3& aim);
    // True when the request left or the call was absorbed; false when refused.
    bool tryUse();
    // The last try was refused (not sent walking) and neither the target nor a click has changed
    // since: the automatic attack does not repeat it, nor its chat line, every frame.
    bool refused() const { return refused_; }

    // The quick-slot bar's hooks.
    void onSlotPress(int button);
    void onSlotKey() { beginCast(); }
    bool onSlotRelease() { return finishCastAndUseSkill(); }
    void beginCast();
    bool finishCastAndUseSkill();

    bool toggleInnerArt(bool on);
    bool toggleLightness(bool on);

    // The fields the player data, the input handler and the packets read and write.
    int mode() const { return mode_; }
    int32_t targetId() const { return targetId_; }
    uint8_t targetType() const { return targetType_; }
    const Vantrel::Vec3& aimPoint() const { return aim_; }
    bool groundTargetSet() const { return groundTarget_ != 0; }
    float range() const { return range_; }
    bool walking() const { return walking_ != 0; }
    uint8_t comboStep() const { return comboStep_; }
    bool chainActive() const { return chainActive_ != 0; }
    bool automatic() const { return automatic_ != 0; }
    // The death handler clears these three together.
    void clearAutomaticWalkingAndChain() { automatic_ = walking_ = chainActive_ = 0; }
    void clearWalking() {
        walking_ = chainActive_ = comboStep_ = 0;
        refused_ = false;
    }
    // The player arrived where the server confirms a walk's end. A walk that began because the target
    // was out of reach turns into the automatic attack on it, its chain from the first step (true);
    // any other arrival changes nothing (false).
    bool startAttackOnArrival();
    void clearAutomatic() { automatic_ = 0; }
    int32_t requiredItemSlot(int i) const { return i >= 0 && i < 2 ? requiredSlots_[i] : -1; }
    const SkillData* activeSkill() const { return active_; }
    const SkillData* generalSkill() const { return general_; }
    const SkillData* tacticalSkill() const { return tactical_; }
    bool defaultStandsIn() const { return defaultStandsIn_; }
    const int32_t* playerTargets() const { return players_; }
    const int32_t* otherTargets() const { return others_; }
    int playerTargetCount() const { return playerCount_; }
    int otherTargetCount() const { return otherCount_; }

    uint32_t lastUseTime() const { return lastUse_; }
    uint32_t checkTime() const { return checkTime_; }
    uint32_t nextUseTime() const { return nextUse_; }
    void setNextUseTime(uint32_t time) { nextUse_ = time; }
    void stampCheckTime(uint32_t now) { checkTime_ = now; }
    // Compared across the clock's wrap.
    bool nextUseReached(uint32_t now) const { return static_cast<int32_t>(now - nextUse_) >= 0; }

private:
    // tryUse without the refusal memory.
    bool attempt();
    class Links;

    Actor* ownActor();
    void chat(const char* text);
    void failureEnd() { automatic_ = chainActive_ = walking_ = 0; }
    // The default general skill active in mode 0; false (with a log line) when the table lacks it.
    bool useDefaultSkill();
    bool validState(const Actor* actor) const;
    // Into the player list (players) or the other list; false when that list is full.
    bool addTarget(const Actor& actor);
    bool areaFull() const;
    void scanAround(const Vantrel::Vec3& centre, float radius, const Actor* skip, bool enemiesOnly,
                    bool skipNpcs);

    SkillUseServices* services_;
    int mode_ = MODE_GENERAL;
    uint32_t lastUse_ = 0, checkTime_ = 0, nextUse_ = 0, spare_ = 0;
    int32_t targetId_ = 0;
    uint8_t targetType_ = 0;
    Vantrel::Vec3 aim_;
    uint8_t groundTarget_ = 0;
    float range_ = 0.0f;
    uint8_t walking_ = 0;
    bool refused_ = false;
    uint8_t comboStep_ = 0;
    uint8_t chainActive_ = 0;
    int32_t requiredSlots_[2] = {};
    uint8_t automatic_ = 0;
    const SkillData* tactical_ = nullptr;
    const SkillData* general_ = nullptr;
    const SkillData* active_ = nullptr;
    bool defaultStandsIn_ = false;
    int32_t players_[MAX_LISTED] = {};
    int32_t others_[MAX_LISTED] = {};
    int playerCount_ = 0, otherCount_ = 0;
    bool toggledBefore_ = false;
    uint32_t lastToggle_ = 0;
    Links* links_;
};

// The number of entries of a skill's chain (its motion list up to the first 0).
int skillChainLength(const SkillData& skill);
