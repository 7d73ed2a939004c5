/*
 * Decides whether the player's own character can use the active skill now, gathers the actors it
 * applies to and sends the request to the server. tryUse() runs attempt(), which checks state,
 * items, cooldown, range, obstacles and cost, then lets selectTargets() fill the two id lists that
 * go out with a 16-byte head. A target out of range can start a walk instead, and
 * startAttackOnArrival() arms the attack again afterwards. The request flag in the player data
 * holds back a second request while one is pending. Actors and player data reach the controller
 * through its Links object, so install() must come first.
 */
#include "imbrel/session/skillusecontroller.h"

#include <cstring>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/terrainmanager.h"
#include "platform/pclock.h"
#include "vantrel/runtime/vinput.h"
#include "vantrel/scene/vbound.h"

using Vantrel::Vec3;

namespace {

// 전술 무공이 없습니다.
constexpr char LINE_NO_TACTICAL[] =
    "\xC0\xFC\xBC\xFA \xB9\xAB\xB0\xF8\xC0\xCC \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 필요한 아이템이 없어 무공을 쓸수 없습니다.
constexpr char LINE_NO_ITEMS[] =
    "\xC7\xCA\xBF\xE4\xC7\xD1 \xBE\xC6\xC0\xCC\xC5\xDB\xC0\xCC \xBE\xF8\xBE\xEE \xB9\xAB\xB0\xF8\xC0\xBB "
    "\xBE\xB5\xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 재사용할려면 시간이 필요합니다.
constexpr char LINE_COOLDOWN[] =
    "\xC0\xE7\xBB\xE7\xBF\xEB\xC7\xD2\xB7\xC1\xB8\xE9 \xBD\xC3\xB0\xA3\xC0\xCC "
    "\xC7\xCA\xBF\xE4\xC7\xD5\xB4\xCF"
    "\xB4\xD9.";
// 타겟과 사이에 장애물이 있어 무공을 쓸수 없습니다.
constexpr char LINE_OBSTACLE[] =
    "\xC5\xB8\xB0\xD9\xB0\xFA \xBB\xE7\xC0\xCC\xBF\xA1 \xC0\xE5\xBE\xD6\xB9\xB0\xC0\xCC \xC0\xD6\xBE\xEE "
    "\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 지정할수 없는 타겟이라 무공을 쓸수 없습니다.
constexpr char LINE_BAD_TARGET[] =
    "\xC1\xF6\xC1\xA4\xC7\xD2\xBC\xF6 \xBE\xF8\xB4\xC2 \xC5\xB8\xB0\xD9\xC0\xCC\xB6\xF3 "
    "\xB9\xAB\xB0\xF8\xC0\xBB "
    "\xBE\xB5\xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 생명력이 부족해서 무공을 쓸수 없습니다.
constexpr char LINE_NO_LIFE[] =
    "\xBB\xFD\xB8\xED\xB7\xC2\xC0\xCC \xBA\xCE\xC1\xB7\xC7\xD8\xBC\xAD \xB9\xAB\xB0\xF8\xC0\xBB "
    "\xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 내공이 부족해서 무공을 쓸수 없습니다.
constexpr char LINE_NO_INNER[] =
    "\xB3\xBB\xB0\xF8\xC0\xCC \xBA\xCE\xC1\xB7\xC7\xD8\xBC\xAD \xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 길들이기를 할수 없는 몹입니다.
constexpr char LINE_NOT_TAMEABLE[] =
    "\xB1\xE6\xB5\xE9\xC0\xCC\xB1\xE2\xB8\xA6 \xC7\xD2\xBC\xF6 \xBE\xF8\xB4\xC2 "
    "\xB8\xF7\xC0\xD4\xB4\xCF\xB4\xD9.";
// 이미 다른 몹이 포획상태입니다.
constexpr char LINE_PET_HELD[] =
    "\xC0\xCC\xB9\xCC \xB4\xD9\xB8\xA5 \xB8\xF7\xC0\xCC "
    "\xC6\xF7\xC8\xB9\xBB\xF3\xC5\xC2\xC0\xD4\xB4\xCF\xB4\xD9.";
// 이무공을 적용할수 있는 상태가 아닙니다.
constexpr char LINE_WRONG_STATE[] =
    "\xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xC0\xFB\xBF\xEB\xC7\xD2\xBC\xF6 \xC0\xD6\xB4\xC2 "
    "\xBB\xF3\xC5\xC2\xB0\xA1 "
    "\xBE\xC6\xB4\xD5\xB4\xCF\xB4\xD9.";
// 성향이 틀리면 이무공을 쓸수 없습니다.
constexpr char LINE_WRONG_FACTION[] =
    "\xBC\xBA\xC7\xE2\xC0\xCC \xC6\xB2\xB8\xAE\xB8\xE9 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 적이 아니면 이무공을 쓸수 없습니다.
constexpr char LINE_NOT_ENEMY[] =
    "\xC0\xFB\xC0\xCC \xBE\xC6\xB4\xCF\xB8\xE9 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 문파가 틀리면 이무공을 쓸수 없습니다.
constexpr char LINE_WRONG_SCHOOL[] =
    "\xB9\xAE\xC6\xC4\xB0\xA1 \xC6\xB2\xB8\xAE\xB8\xE9 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// 자기자신에게 이무공을 쓸수 없습니다.
constexpr char LINE_SELF[] =
    "\xC0\xDA\xB1\xE2\xC0\xDA\xBD\xC5\xBF\xA1\xB0\xD4 \xC0\xCC\xB9\xAB\xB0\xF8\xC0\xBB \xBE\xB5\xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";

// The school number of a character's record (int16 beside the job at 48).
constexpr size_t RECORD_SCHOOL = 50;
constexpr int EQUIPMENT_PARTS = 14;
// Equipment part 8 holds no item a skill can ask for.
constexpr int SKIPPED_EQUIPMENT_PART = 8;
// The part attempt() reads to refuse skills while a gathering tool is held.
constexpr int WEAPON_PART = 7;
constexpr uint8_t LOCATION_EQUIPMENT = 1;
constexpr int MOVE_KIND_WALK = 2;
// The codes a toggle request carries for switching an inner art or lightness skill on and off.
constexpr uint8_t TOGGLE_ON = 200, TOGGLE_OFF = 201;
constexpr int MOUSE_LEFT_BUTTON = 1;

// Distance on the ground plane, height ignored. It stays squared, so callers must compare it with
// a squared radius or range.
float skillUseSquaredXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

int16_t skillUseSchool(const Actor& actor) {
    return RecordBytes::i16(actor.info().data(), RECORD_SCHOOL);
}

// The taming table: the grades a job may tame and how far above (or below) the player's level the
// monster's level may lie. The limits are signed: a level-1 tamer of job 1 tames nothing.
bool skillUseTamingAllowed(int job, int grade, int monsterLevel, int playerLevel) {
    // Example: a job 3 player of level 20 may tame grades up to 2 and monsters up to level 21. Job
    // 4 has no grade limit, and a job outside 1 to 4 has no limit at all.
    switch (job) {
        case 1:
            return grade <= 1 && monsterLevel <= playerLevel - 2;
        case 2:
            return grade <= 1 && monsterLevel <= playerLevel - 1;
        case 3:
            return grade <= 2 && monsterLevel <= playerLevel + 1;
        case 4:
            return monsterLevel <= playerLevel + 2;
        default:
            return true;
    }
}

// Stands in while no windows are installed, so SkillWindowLink::current() can return a reference
// without callers testing for null.
ScreenlessSkillWindows idleSkillWindows;
// Not owned: whoever installs a link must replace it or install null before destroying it.
SkillWindowLink* installedSkillWindows = nullptr;

}  // namespace

int skillChainLength(const SkillData& skill) {
    // Counts up to the first empty motion, so motions 5, 6, 0, 7 give a length of 2. A skill whose
    // first motion is 0 has length 0.
    int n = 0;
    while (n < static_cast<int>(SkillData::LIST_COUNT) && skill.motion(static_cast<size_t>(n)) != 0) ++n;
    return n;
}

// --- The program's services ---

PlayerData& SkillUseServices::playerData() {
    return PlayerData::instance();
}

Actor* SkillUseServices::findActor(int32_t id, uint8_t type) {
    return ActorManager::instance().findActor(id, type);
}

std::span<const std::pair<IDKey, Actor*>> SkillUseServices::actors() {
    return ActorManager::instance().keys().actors();
}

// An unknown species has radius 0; selectTargets() passes over a circle that reports itself empty.
float SkillUseServices::collisionRadius(const Actor& actor) {
    const CharacterDataTable::Species* species = CharacterDataTable::instance().species(actor.speciesIndex());
    return species ? species->radius : 0.0f;
}

bool SkillUseServices::keyDown(int code) {
    return Vantrel::KeyboardState::instance().isKeyDown(code);
}

// True means the way is blocked, which is how attempt() reads it. The clipped end point is dropped
// because the skill needs just the yes or no.
bool SkillUseServices::clipMovement(const Vec3& from, const Vec3& to) {
    Vec3 out = to;
    return TerrainManager::instance().clipMovement(from, to, out);
}

void SkillUseServices::walkIntoRange(const Vec3& aim, int kind) {
    MainHandlerLink::current().walkIntoSkillRange(aim.x, aim.y, aim.z, kind);
}

// Without a chat window the line is dropped, and the refusal it explains still stands.
void SkillUseServices::addChatLine(const char* text, int channel, uint32_t colour) {
    if (ChatLogLink* chat = hudLinks().chat) chat->addLine(text, channel, colour);
}

bool SkillUseServices::sendUseSkill(const uint8_t (&head)[16], const int32_t* players, int16_t p,
                                    const int32_t* others, int16_t o) {
    return NetHandler::instance().sendUseSkill(head, players, p, others, o);
}

bool SkillUseServices::sendSkillToggle(uint8_t skillIndex, uint8_t code) {
    return NetHandler::instance().sendSkillToggle(skillIndex, code);
}

SkillWindowLink& SkillWindowLink::current() {
    return installedSkillWindows ? *installedSkillWindows : idleSkillWindows;
}

// Null brings back the idle windows.
void SkillWindowLink::install(SkillWindowLink* link) {
    installedSkillWindows = link;
}

// --- The links the actors and the player data call ---

class SkillUseController::Links : public SkillUseLink, public SkillToggleLink {
public:
    // Runs while the controller is still being constructed, so it may keep the reference but must
    // not call through it.
    explicit Links(SkillUseController& c) : c_(c) {}
    bool nextUseReached(uint32_t now) const override { return c_.nextUseReached(now); }
    void setNextUseTime(uint32_t time) override { c_.setNextUseTime(time); }
    int32_t targetId() const override { return c_.targetId(); }
    uint8_t targetType() const override { return c_.targetType(); }
    // Id 0 clears the type as well, giving the (0, 0) key that means no target. Another id keeps
    // the present type, so a caller that changes the type must use setTargetKey().
    void setTarget(int32_t id) override { c_.setTarget(id, id == 0 ? 0 : c_.targetType()); }
    void setTargetKey(int32_t id, uint8_t type) override { c_.setTarget(id, type); }
    bool automatic() const override { return c_.automatic(); }
    bool refused() const override { return c_.refused(); }
    uint32_t lastAttackTime() const override { return c_.lastUseTime(); }
    void stampTimeoutCheck(uint32_t now) override { c_.stampCheckTime(now); }
    // A key whose actor is gone is cleared on the way out, so later calls return at once. Clearing
    // goes through setTarget(), which also drops the refusal noted for the old target.
    Actor* findTarget() override {
        if (c_.targetId() == 0 && c_.targetType() == 0) return nullptr;
        Actor* actor = c_.services_->findActor(c_.targetId(), c_.targetType());
        if (!actor) c_.setTarget(0, 0);
        return actor;
    }
    void tryUse() override { c_.tryUse(); }
    void clearWalking() override { c_.clearWalking(); }
    void clearAutomatic() override { c_.clearAutomatic(); }
    void selectActiveSkill(int index) override { c_.selectActiveSkill(index); }
    void setGroundTarget() override { c_.setGroundTarget(); }
    float range() const override { return c_.range(); }

    void toggleInnerArt(int on) override { c_.toggleInnerArt(on != 0); }
    void toggleLightness(int on) override { c_.toggleLightness(on != 0); }

private:
    SkillUseController& c_;
};

// --- The controller ---

SkillUseController& SkillUseController::instance() {
    static SkillUseController controller;
    return controller;
}

// Null selects one service object shared by the controllers built that way. A passed object stays
// the caller's: the destructor deletes just the links, so the services must outlive the
// controller.
SkillUseController::SkillUseController(SkillUseServices* services) : links_(new Links(*this)) {
    static SkillUseServices programServices;
    services_ = services ? services : &programServices;
    reset();
}

// Uninstalling comes before the delete; otherwise the global links would point at freed memory.
SkillUseController::~SkillUseController() {
    uninstall();
    delete links_;
}

void SkillUseController::install() {
    SkillUseLink::install(links_);
    SkillToggleLink::install(links_);
}

// Each link is cleared only if it is still this controller's, so destroying an old controller
// leaves a newer one installed.
void SkillUseController::uninstall() {
    if (&SkillUseLink::current() == links_) SkillUseLink::install(nullptr);
    if (&SkillToggleLink::current() == links_) SkillToggleLink::install(nullptr);
}

// Back to the state before any skill was chosen: no active skill, no target, general mode, and the
// four times set to one reading of the clock. The toggle gap's fields are not touched here.
void SkillUseController::reset() {
    mode_ = MODE_GENERAL;
    targetId_ = 0;
    targetType_ = 0;
    aim_ = Vec3();
    groundTarget_ = walking_ = comboStep_ = chainActive_ = automatic_ = 0;
    requiredSlots_[0] = requiredSlots_[1] = 0;
    tactical_ = general_ = active_ = nullptr;
    defaultStandsIn_ = refused_ = false;
    range_ = 0.0f;
    playerCount_ = otherCount_ = 0;
    const uint32_t now = Platform::timeGetTime();
    lastUse_ = checkTime_ = nextUse_ = spare_ = now;
}

Actor* SkillUseController::ownActor() {
    return localActor(services_->playerData());
}

void SkillUseController::chat(const char* text) {
    services_->addChatLine(text, CHAT_CHANNEL, CHAT_COLOUR);
}

// Replaces the active skill and mode but leaves general_ as chosen. The flag makes attempt() send
// NO_SKILL as the index, since the default skill does not come from the window. On failure active_
// is null.
bool SkillUseController::useDefaultSkill() {
    mode_ = MODE_GENERAL;
    active_ = findSkill(DEFAULT_GENERAL_SKILL);
    defaultStandsIn_ = true;
    if (!active_) {
        tableLog("skill use: the default general skill %d is not in the table\n", DEFAULT_GENERAL_SKILL);
        return false;
    }
    return true;
}

// Any mode other than MODE_GENERAL counts as tactical. When the window's skill is not in the
// table, the default general skill steps in and the result is false, so false does not mean that
// no skill is active.
bool SkillUseController::selectActiveSkill(int mode) {
    SkillWindowLink& windows = SkillWindowLink::current();
    const SkillData* found = nullptr;
    if (mode != MODE_GENERAL) {
        found = findSkill(windows.tacticalSkill());
        if (found) tactical_ = found;
    } else {
        found = findSkill(windows.generalSkill());
        if (found) general_ = found;
    }
    if (!found) {
        useDefaultSkill();
        return false;
    }
    active_ = found;
    mode_ = mode != MODE_GENERAL ? MODE_TACTICAL : MODE_GENERAL;
    defaultStandsIn_ = false;
    return true;
}

// Starts the combo from its first step. Null is accepted and leaves tactical mode with no skill,
// which attempt() refuses.
void SkillUseController::setTacticalSkill(const SkillData* skill) {
    mode_ = MODE_TACTICAL;
    comboStep_ = 0;
    active_ = skill;
    tactical_ = skill;
    defaultStandsIn_ = false;
}

// Takes the point the own actor is heading for, not where it stands now. Without an own actor
// nothing changes.
void SkillUseController::setGroundTarget() {
    Actor* own = ownActor();
    if (!own) return;
    groundTarget_ = 1;
    aim_ = own->arrivalPoint();
}

// A refusal belongs to one target: choosing the same key again keeps it, while a new id or type
// clears it.
void SkillUseController::setTarget(int32_t id, uint8_t type) {
    if (id != targetId_ || type != targetType_) refused_ = false;
    targetId_ = id;
    targetType_ = type;
}

// Finds a slot for each item the skill asks for and keeps it for the request's head. An entry with
// neither type nor id asks for nothing; the first one that cannot be met ends the check with
// false.
bool SkillUseController::checkRequiredItems(const SkillData& skill) {
    const PlayerData& data = services_->playerData();
    for (size_t i = 0; i < SkillData::REQUIRED_ITEM_COUNT; ++i) {
        const int16_t kind = skill.requiredItemType(i);
        const int32_t id = skill.requiredItemId(i);
        if (kind == 0 && id == 0) continue;
        // A type takes precedence over an id: with type 5 and id 900, any item of type 5 will do
        // and the id is not compared. Empty slots match nothing.
        auto matches = [kind, id](int32_t itemId) {
            if (itemId == 0) return false;
            if (kind != 0) {
                const ItemData* item = findItem(itemId);
                return item && item->type() == kind;
            }
            return itemId == id;
        };
        int found = -1;
        // Both searches stop at the first match, so the lowest fitting slot is the one sent.
        if (skill.requiredItemLocation(i) == LOCATION_EQUIPMENT) {
            for (int part = 0; part < EQUIPMENT_PARTS && found < 0; ++part) {
                if (part != SKIPPED_EQUIPMENT_PART && matches(data.info.slotItem(static_cast<size_t>(part))))
                    found = part;
            }
        } else {
            for (int slot = 0; slot < PlayerBagBlock::BAG_SLOTS && found < 0; ++slot) {
                if (matches(data.bag.bag[slot].itemId)) found = slot;
            }
        }
        if (found < 0) return false;
        requiredSlots_[i] = found;
    }
    return true;
}

// Skills of other kinds pass untouched. For taming, the target must be a monster in the mob table
// that fits the job and level limits and is not held by somebody else.
bool SkillUseController::checkTaming(const Actor* target) {
    if (!active_ || active_->kind() != KIND_TAMING) return true;
    if (!target || target->getType() != Actor::TYPE_MONSTER) return false;
    const MobData* mob = findMob(target->info().characterClass());
    if (!mob) return false;
    // A taming figure of exactly 0 marks a monster that cannot be tamed.
    if (mob->tamingFigure() == 0.0f) {
        chat(LINE_NOT_TAMEABLE);
        return false;
    }
    const PlayerData& data = services_->playerData();
    if (!skillUseTamingAllowed(data.info.characterClass(), mob->grade(), mob->level(), data.info.level()))
        return false;
    const uint8_t captured = target->info().stage();
    // An uncaptured monster needs the player to have no pet yet.
    if (captured == 0 && SkillWindowLink::current().petActorId() != 0) {
        chat(LINE_PET_HELD);
        return false;
    }
    if (captured != 0) {
        // On a captured monster the party id is compared with the player's own actor id, so a pet
        // held by another player is refused without a message.
        const Actor* own = localActor(services_->playerData());
        if (!own || target->info().partyId() != own->getId()) return false;
    }
    return true;
}

// Revival turns the test round: it needs a dead actor, other skills a living one. Either sign of
// death is enough, and null is never valid.
bool SkillUseController::validState(const Actor* actor) const {
    if (!actor) return false;
    const bool dead = actor->lifeFlag() == 0 || actor->isDead();
    return active_ && active_->kind() == KIND_REVIVAL ? dead : !dead;
}

// Players and other actors go into separate lists because the request sends them separately.
// Duplicates are not checked, so callers must keep an actor from being added twice.
bool SkillUseController::addTarget(const Actor& actor) {
    if (actor.getType() == Actor::TYPE_PLAYER) {
        if (playerCount_ >= MAX_LISTED) return false;
        players_[playerCount_++] = actor.getId();
    } else {
        if (otherCount_ >= MAX_LISTED) return false;
        others_[otherCount_++] = actor.getId();
    }
    return true;
}

// The skill's limit covers both lists together: with a limit of 3, two players and one monster are
// full. One full list alone does not end a scan, as the other may still take actors. Needs an
// active skill.
bool SkillUseController::areaFull() const {
    return playerCount_ + otherCount_ >= active_->maxTargets() ||
           (playerCount_ >= MAX_LISTED && otherCount_ >= MAX_LISTED);
}

// Adds actors around a point until the lists are full. The own actor is never added, and the
// caller passes an already listed target as skip. The edge is outside: with radius 10, an actor at
// exactly 10 is left out.
void SkillUseController::scanAround(const Vec3& centre, float radius, const Actor* skip, bool enemiesOnly,
                                    bool skipNpcs) {
    PlayerData& data = services_->playerData();
    const Actor* own = localActor(data);
    const float r2 = radius * radius;
    if (areaFull()) return;
    // The tests only read, so their order is free: the distance goes first, and the few actors within
    // it are the only ones whose type and state are read (most of the registry stands farther off).
    for (const auto& [key, actor] : services_->actors()) {
        if (actor == skip || actor == own) continue;
        // The negated less-than also skips a distance that is not a number; a plain >= would let
        // it through.
        if (!(skillUseSquaredXZ(actor->getPosition(), centre) < r2)) continue;
        if (skipNpcs && actor->getType() == Actor::TYPE_NPC) continue;
        if (enemiesOnly && !data.isValidTarget(actor)) continue;
        if (!validState(actor)) continue;
        addTarget(*actor);
        if (areaFull()) return;
    }
}

// Fills the lists according to the skill's targeting mode. True means the request may go out, not
// that somebody is listed: several modes succeed with empty lists. The lists are cleared here, so
// they hold the targets of one attempt.
bool SkillUseController::selectTargets(const Actor* target, const Vec3& aim) {
    if (!active_ || !checkTaming(target)) return false;
    playerCount_ = otherCount_ = 0;
    PlayerData& data = services_->playerData();
    Actor* own = localActor(data);
    if (!own) return false;
    const float radius = active_->areaRadius();
    // Alignment 0 on either side counts as no faction and never differs, so 0 against 2 passes
    // while 1 against 2 is refused.
    auto factionsDiffer = [&](const Actor& other) {
        const uint8_t theirs = other.info().alignment(), ours = own->info().alignment();
        return &other != own && theirs != 0 && ours != 0 && theirs != ours;
    };
    auto refuse = [this](const char* line) {
        chat(line);
        return false;
    };

    switch (active_->targetingMode()) {
        case 0:
            addTarget(*own);
            return true;
        // One player in a fitting state and not of an opposing faction.
        case 1:
            if (!target || target->getType() != Actor::TYPE_PLAYER) return false;
            if (!validState(target)) return refuse(LINE_WRONG_STATE);
            if (factionsDiffer(*target)) return refuse(LINE_WRONG_FACTION);
            addTarget(*target);
            return true;
        // One enemy. The state test comes first and also catches a null target.
        case 2:
            if (!validState(target)) return refuse(LINE_WRONG_STATE);
            if (!data.isValidTarget(target)) return refuse(LINE_NOT_ENEMY);
            addTarget(*target);
            return true;
        // The chosen enemy goes in before the scan, so it is listed even when the area is crowded,
        // and is then skipped to avoid a second entry.
        case 3:
            if (!data.isValidTarget(target)) return refuse(LINE_NOT_ENEMY);
            addTarget(*target);
            scanAround(target->getPosition(), radius, target, true, false);
            return true;
        // Enemies along the line from the own actor to the target. Ray and circles are laid at
        // height 0, so slopes do not make an actor on the line miss.
        case 4: {
            if (!data.isValidTarget(target)) return refuse(LINE_NOT_ENEMY);
            addTarget(*target);
            const Vec3 from(own->getPosition().x, 0.0f, own->getPosition().z);
            const Vec3 to(target->getPosition().x, 0.0f, target->getPosition().z);
            const Vantrel::Ray line(from, to);
            for (const auto& [key, actor] : services_->actors()) {
                if (areaFull()) break;
                if (actor == target || actor == own) continue;
                if (!data.isValidTarget(actor) || !validState(actor)) continue;
                // Each actor meets its own copy: a hit shortens the ray, and the next one behind must
                // still be found.
                Vantrel::Ray ray = line;
                const Vantrel::GBoundingSphere circle(services_->collisionRadius(*actor),
                                                      actor->getPosition().x, 0.0f, actor->getPosition().z);
                if (!circle.isEmpty() && circle.intersectRay(ray) != Vantrel::RAY_MISS) addTarget(*actor);
            }
            return true;
        }
        // A skill aimed at the ground: it fails while a target is selected. The scan takes friend
        // and foe alike but leaves out NPCs.
        case 5:
            if (target) return false;
            scanAround(aim, radius, nullptr, false, true);
            return true;
        // Party members near the own actor, who is not listed. A member with no actor here or in
        // the wrong state is passed over, and the callback returns false once the lists are full.
        case 6: {
            const float r2 = radius * radius;
            SkillWindowLink::current().forEachPartyMember([&](int32_t id) {
                if (areaFull()) return false;
                Actor* member = services_->findActor(id, Actor::TYPE_PLAYER);
                if (!member || member == own || !validState(member)) return true;
                if (skillUseSquaredXZ(member->getPosition(), own->getPosition()) < r2) addTarget(*member);
                return true;
            });
            return true;
        }
        // Another school is refused aloud, but a target that is no player or in the wrong state
        // merely leaves the lists empty and the use goes on.
        case 7:
            if (target && target != own && skillUseSchool(*target) != skillUseSchool(*own))
                return refuse(LINE_WRONG_SCHOOL);
            if (target && target->getType() == Actor::TYPE_PLAYER && validState(target)) addTarget(*target);
            return true;
        case 8:
            return true;
        // As mode 7, but the own actor is refused and factions are compared instead of schools.
        case 9:
            if (target == own) return refuse(LINE_SELF);
            if (target && factionsDiffer(*target)) return refuse(LINE_WRONG_FACTION);
            if (target && target->getType() == Actor::TYPE_PLAYER && validState(target)) addTarget(*target);
            return true;
        // An area around the own actor. A selected monster or enemy player is listed first, even
        // outside the radius, and the scan skips it so that it appears once.
        case 10:
            if (target && (target->getType() == Actor::TYPE_MONSTER ||
                           (target->getType() == Actor::TYPE_PLAYER && data.isValidTarget(target))))
                addTarget(*target);
            scanAround(own->getPosition(), radius, target, true, false);
            return true;
        default:
            return true;
    }
}

// Does nothing unless attempt() had started a walk. It arms automatic attack and the chain from
// step 0 but sends nothing itself; the use still takes a tryUse().
bool SkillUseController::startAttackOnArrival() {
    if (walking_ != 1) return false;
    walking_ = 0;
    automatic_ = chainActive_ = 1;
    comboStep_ = 0;
    return true;
}

// A failed attempt that began a walk is not a refusal: out of range gives false with walking_ at
// 1, and refused_ stays false.
bool SkillUseController::tryUse() {
    const bool used = attempt();
    refused_ = !used && walking_ == 0;
    return used;
}

// True does not prove that a request was sent: it is also returned while one is pending, while an
// inner art runs, or when an out-of-range attack may not start yet. tryUse() then does not mark
// the target refused.
bool SkillUseController::attempt() {
    PlayerData& data = services_->playerData();
    Actor* own = ownActor();
    // Before world entry there is nobody to use a skill.
    if (!own) return false;

    data.checkAutoAttackTimeout();
    if (data.requestInFlight != 0) return true;
    if (own->isDead()) return false;
    if (own->info().innerArtSkill() != 0) return true;
    if (const int32_t weapon = own->info().slotItem(WEAPON_PART); weapon != 0) {
        const ItemData* item = findItem(weapon);
        if (item && item->type() == ITEM_KIND_GATHERING) return false;
    }

    if (mode_ == MODE_GENERAL) {
        // In general mode a missing skill or item falls back silently to the default skill;
        // tactical mode stops with a message instead.
        if (!active_ || !checkRequiredItems(*active_)) {
            if (!useDefaultSkill()) return false;
        }
    } else {
        if (!active_) {
            if (services_->keyDown(Vantrel::KEY_CTRL)) chat(LINE_NO_TACTICAL);
            return false;
        }
        if (!checkRequiredItems(*active_)) {
            chat(LINE_NO_ITEMS);
            return false;
        }
        data.updateCooldowns();
        // The cooldown is tested for the first step alone, as later steps of a combo belong to a
        // use already begun. A running chain gets no message, so repeated tries do not fill the
        // chat.
        if (!data.isSkillReady(active_->id()) && comboStep_ == 0) {
            if (!chainActive_) chat(LINE_COOLDOWN);
            return false;
        }
    }

    // Read after the fallback above, which may have changed the active skill.
    const uint8_t targeting = active_->targetingMode();
    Actor* target = targeting == 0 ? own : services_->findActor(targetId_, targetType_);
    if (targeting == 5)
        aim_ = own->arrivalPoint();
    else if (target)
        aim_ = target->getPosition();
    // Nobody to hit ends the automatic attack, so it does not carry on against a vanished target.
    // A ground skill needs no actor.
    if (!target && targeting != 5) {
        automatic_ = chainActive_ = 0;
        return false;
    }

    // Example: attack range 15, cast range 20 and a passive bonus of 5 reach 40, compared below as
    // 1600. A ground skill without a target has no attack range to add.
    range_ = (target ? own->attackRange(*target) : 0.0f) + active_->castRange();
    if (const PassiveSkill* passive = data.getPassiveSkill(PASSIVE_RANGE); passive && passive->value != 0)
        range_ += passive->value;

    // Standing exactly at the range counts as within reach. Beyond it the chain stops, since the
    // attack starts anew after the walk.
    if (skillUseSquaredXZ(own->getPosition(), aim_) > range_ * range_) {
        chainActive_ = automatic_ = 0;
        if (!data.canStartAutoAttack()) {
            walking_ = 0;
            return true;
        }
        // Marks the walk as one made for a skill; startAttackOnArrival() ignores an arrival
        // without this mark.
        walking_ = 1;
        services_->walkIntoRange(aim_, MOVE_KIND_WALK);
        return false;
    }

    if (services_->clipMovement(own->getPosition(), aim_)) {
        chat(LINE_OBSTACLE);
        failureEnd();
        return false;
    }
    if (targeting != 5 && !validState(target)) {
        chat(LINE_BAD_TARGET);
        failureEnd();
        return false;
    }

    // A cost of 0 or less is free, and having exactly the cost is enough: 30 life pays for a cost
    // of 30. When both run short, both messages appear.
    const int16_t outerCost = active_->costOuter(), innerCost = active_->costInner();
    const bool lifeShort = outerCost > 0 && outerCost > data.info.outer();
    const bool innerShort = innerCost > 0 && innerCost > data.info.inner();
    if (lifeShort) chat(LINE_NO_LIFE);
    if (innerShort) chat(LINE_NO_INNER);
    if (lifeShort || innerShort) {
        // General mode goes on with the default skill; a tactical skill ends here.
        if (mode_ != MODE_GENERAL || !useDefaultSkill()) {
            failureEnd();
            return false;
        }
    }

    // Comes after the cost check because the target lists depend on whichever skill is active by
    // now.
    if (!selectTargets(target, aim_)) {
        failureEnd();
        return false;
    }

    SkillWindowLink& windows = SkillWindowLink::current();
    // Layout: skill index, combo step, the two item slots, then as floats the cast factor at 4,
    // aim x at 8 and aim z at 12. The aim's height is not sent.
    uint8_t head[16] = {};
    if (mode_ == MODE_GENERAL) {
        head[0] = defaultStandsIn_ ? SkillWindowLink::NO_SKILL : windows.generalSkillIndex();
        // A general attack repeats and runs as a chain from its first use, so the step below comes
        // straight from comboStep_.
        automatic_ = 1;
        chainActive_ = 1;
    } else {
        head[0] = windows.tacticalSkillIndex();
    }

    const int n = skillChainLength(*active_);
    uint8_t step = 0;
    if (active_->kind() == KIND_COMBO_202) {
        step = COMBO_STEP_202;
    } else if (n > 1) {
        // A tactical skill with three motions sends step 0 and sets comboStep_ to 1, then sends 1,
        // then 2, where the count reaches 3, returns to 0 and ends the chain. In general mode the
        // chain stays on and the steps go round 0, 1, 2, 0.
        if (chainActive_) {
            step = comboStep_;
            ++comboStep_;
            if (comboStep_ >= n) {
                if (mode_ == MODE_TACTICAL) chainActive_ = 0;
                comboStep_ = 0;
            }
        } else if (active_->kind() != KIND_CAST) {
            chainActive_ = 1;
            comboStep_ = 1;
        }
    }
    head[1] = step;
    head[2] = static_cast<uint8_t>(requiredSlots_[0]);
    head[3] = static_cast<uint8_t>(requiredSlots_[1]);
    // The cast ratio counts for a tactical cast skill; other uses send the full 1.0.
    const float factor = mode_ == MODE_TACTICAL && active_->kind() == KIND_CAST ? windows.castRatio() : 1.0f;
    RecordBytes::putF32(head, 4, factor);
    RecordBytes::putF32(head, 8, aim_.x);
    RecordBytes::putF32(head, 12, aim_.z);

    // From here attempt() returns early until the flag is cleared, which keeps repeated calls from
    // sending the same use twice.
    data.requestInFlight = 1;
    services_->sendUseSkill(head, players_, static_cast<int16_t>(playerCount_), others_,
                            static_cast<int16_t>(otherCount_));
    own->faceToward(aim_);
    // Takes the time of the last check stamp, not a fresh clock reading.
    lastUse_ = checkTime_;
    // After a tactical skill's last step the general skill takes over: with three motions that is
    // step 2, with one motion the first use.
    if (step + 1 == n && mode_ == MODE_TACTICAL) selectActiveSkill(MODE_GENERAL);
    return true;
}

void SkillUseController::onSlotPress(int button) {
    if (button == MOUSE_LEFT_BUTTON) beginCast();
}

// Pressing again during a cast does not restart it. Choosing a skill that is not cast stops a cast
// still running.
void SkillUseController::beginCast() {
    SkillWindowLink& windows = SkillWindowLink::current();
    if (active_ && active_->kind() == KIND_CAST) {
        if (!windows.castRunning()) windows.startCast(*active_);
    } else {
        windows.stopCast();
    }
}

// The cast is stopped before the attack test, so it ends even when the skill cannot be used.
bool SkillUseController::finishCastAndUseSkill() {
    SkillWindowLink& windows = SkillWindowLink::current();
    if (windows.castRunning()) windows.stopCast();
    if (!services_->playerData().canAttackNow()) return false;
    return tryUse();
}

// Death blocks switching on but not off, while using a skill, flinching or casting blocks both.
bool SkillUseController::toggleInnerArt(bool on) {
    Actor* own = ownActor();
    if (!own) return false;
    const int32_t state = own->actionState();
    if (on && state == Actor::STATE_DEAD) return false;
    if (state == Actor::STATE_SKILL || state == Actor::STATE_FLINCH || state == Actor::STATE_CASTING)
        return false;
    const uint32_t now = Platform::timeGetTime();
    // The flag lets the first toggle through whatever the clock says. The unsigned difference
    // stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (toggledBefore_ && now - lastToggle_ < TOGGLE_GAP_MS) return false;
    toggledBefore_ = true;
    // Stamped before the skill is looked up, so a try that finds no inner art starts the gap too.
    lastToggle_ = now;
    const uint8_t index = SkillWindowLink::current().findInnerArtSkill();
    if (index == SkillWindowLink::NO_SKILL) return false;
    return services_->sendSkillToggle(index, on ? TOGGLE_ON : TOGGLE_OFF);
}

// Unlike the inner art, it has no gap between toggles and is not held back by a skill, flinch or
// cast.
bool SkillUseController::toggleLightness(bool on) {
    Actor* own = ownActor();
    if (!own) return false;
    if (on && own->actionState() == Actor::STATE_DEAD) return false;
    const uint8_t index = SkillWindowLink::current().findLightnessSkill();
    if (index == SkillWindowLink::NO_SKILL) return false;
    return services_->sendSkillToggle(index, on ? TOGGLE_ON : TOGGLE_OFF);
}
