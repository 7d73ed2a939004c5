#pragma once
// The scene node of one character of the world: the local player, another player, a monster, an NPC
// or a companion creature. It holds one Skin per body part, all deformed into one vertex buffer of
// its own and drawn with their core skins' shared index buffers, the item models on its joints and its
// weapon trails; it owns its Pose and mixer, its copy of
// the information record, its position and rotations, its action state and movement, the actions the
// server queued for it and the sounds it plays (as the sound manager's handles: the manager owns them).
//
// The character data table makes actors (createActor), the registry keeps and steps them, the scene
// traversal updates, culls, picks and draws them. Main thread only.
//
// actor.cpp: set-up, body parts, buffers, the per-frame update and the drawing walk.
// actormotion.cpp: animation states, battle mode, held skills, movement and the mixer's rules.
// actorskills.cpp: the action queue, skills, casts, hits, states and companions.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imbrel/character/mixer.h"
#include "imbrel/character/motionslots.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/skin.h"
#include "imbrel/character/staticskin.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/world/soundmanager.h"
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vgeode.h"

class ActorWorld;
struct SwordLightDef;
class CoreActor;
class Pose;
class SkillData;

namespace Platform {
class GfxVertexBuffer;
}

// One target of a queued action.
struct ActionTarget {
    uint8_t type = 0;
    int32_t id = 0;
    uint8_t hitKind = 0;
    int32_t outerChange = 0;
    int32_t innerChange = 0;
};

// An action the server reported for this actor; the queue owns it and drops it once processed.
struct QueuedAction {
    uint8_t castFlagA = 0;
    uint8_t castFlagB = 0;
    int32_t skillId = 0;
    // Index into the skill's five-entry lists; 204 marks the companions' attack (the packets rewrite it).
    uint8_t hitIndex = 0;
    std::vector<ActionTarget> targets;
};

class Actor : public Vantrel::GGeode,
              public AnimationOwner,
              public SkinBufferOwner,
              public ItemCarrier,
              public SoundActor,
              public PlayerActorLink {
public:
    // Action states.
    enum : int32_t {
        STATE_NONE = 0,
        STATE_IDLE = 1,
        STATE_WALK = 2,
        STATE_RUN = 3,
        STATE_DASH = 4,
        STATE_SKILL = 5,
        STATE_FLINCH = 6,
        STATE_DEAD = 8,
        STATE_INNER_ART = 10,
        STATE_HELD_43 = 11,
        STATE_HELD_46 = 12,
        STATE_HELD_49 = 13,
        STATE_GATHERED = 14,
        STATE_CASTING = 15,
    };
    // Actor types (IDKey::type).
    enum : uint8_t {
        TYPE_PLAYER = 1,
        TYPE_MONSTER = 2,
        TYPE_NPC = 3,
        TYPE_COMPANION_1 = 9,
        TYPE_COMPANION_3 = 11
    };
    // isKind masks.
    enum : uint32_t { KIND_LOCAL = 1, KIND_PLAYER = 2, KIND_MONSTER = 4, KIND_NPC = 8 };
    // Move request kinds.
    enum : uint8_t { MOVE_STOP = 1, MOVE_TO = 2, MOVE_TO_ARRIVAL = 3 };
    // Sound classes the actor plays in.
    static constexpr int SOUND_STEP = 6, SOUND_MOTION = 7, SOUND_SKILL = 8;
    static constexpr float IDLE_ANIMATION_SPEED = 1.5f;
    static constexpr int32_t CLICK_MARKER_EFFECT = 380000000;
    // The auras of equipment sets 1 to 3.
    static constexpr int32_t SET_AURAS[3] = {390000011, 390000021, 390000031};
    static constexpr uint32_t VERTEX_SIZE = 32;

    // "Actor_geode", identity rotations, id -1, speed 1.5, both time stamps now (from `world`, the
    // installed ActorWorld when null; the actor keeps the pointer).
    explicit Actor(ActorWorld* world = nullptr);
    // Stops its sounds through their handles (never deletes them: the sound manager owns them), then
    // frees the model, the buffers, the pose and the mixer.
    ~Actor() override;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // --- Set-up (the character data table, in this order) ---
    bool setCoreActor(CoreActor* coreActor);
    void setJointScale(float scale, int jointIndex);
    bool addBodyPart(int32_t skinId, int32_t textureId);
    void addSkin(Skin* skin);
    void addEquipmentPart(int slot);
    void addAppearancePart();
    void addHeadPart();
    void buildBuffers();
    void attachWeapon();
    void attachJointEffects();
    // The body from the record: slots 3, 4, 6, 2, 11, the head, the face, the weapon, the battle mode,
    // the buffers.
    void refreshEquipment();
    void releaseModel();
    // Drops the weapon models, keeping the body (the select scene's figures stand unarmed).
    void removeAttachments();
    // After an equipment change: the model again, the joint effects, and idle when idling.
    void rebuildParts();

    // --- Queries ---
    bool isKind(uint32_t mask) const;
    bool isLocalPlayer() const override;
    Skin* findSkinByCoreSkin(int32_t coreSkinId) const;
    int32_t getSetId() const { return setId_; }
    IDKey idKey() const { return IDKey{id_, type_}; }
    int32_t getId() const { return id_; }
    uint8_t getType() const { return type_; }
    void setId(int32_t id) { id_ = id; }
    void setType(uint8_t type) { type_ = type; }
    int speciesIndex() const override { return species_; }
    void setSpeciesIndex(int species) { species_ = species; }
    float getPartScale() const { return partScale_; }
    void setPartScale(float s) { partScale_ = s; }
    CharInfo& info() override { return info_; }
    const CharInfo& info() const { return info_; }
    CoreActor* getCoreActor() override { return coreActor_; }
    Pose* getPose() override { return pose_.get(); }
    ActorAnimationMixer* mixer() const { return mixer_.get(); }
    const std::vector<Skin*>& skins() const { return skins_; }
    const std::vector<std::unique_ptr<ItemAttachment>>& attachments() const { return attachments_; }
    const std::vector<Vantrel::GGeometry*>& trails() const { return trails_; }
    int32_t vertexCount() const { return vertexCount_; }
    int32_t indexCount() const { return indexCount_; }
    Platform::GfxVertexBuffer* getSkinVertexBuffer() const override { return vertexBuffer_; }
    uint32_t stateGroupMask() const { return stateGroupMask_; }
    ActorWorld& world() const { return *world_; }

    // --- Per frame ---
    void update(const Vantrel::GUpdateInfo& info) override;
    void print(std::ostream& out, const char* indent) const override;
    int probe(Vantrel::GProbeVisitor* probe) override;
    void pick(Vantrel::GPickVisitor* pick, Vantrel::PlaneMask mask) override;
    void cull(Vantrel::GCullVisitor* cull, Vantrel::PlaneMask mask) override;
    void computeBound() override;
    void updateBound() override { computeBound(); }
    // Ray against the figure: the pick sphere first cuts, then the skins' triangles as the last
    // deformation drew them decide (a figure's sphere reaches far past its body, over its neighbours).
    // An actor never deformed yet is judged by its sphere alone. On a hit the ray is shortened to the
    // distance where it meets the figure (0 from inside an undeformed actor's sphere).
    bool pickTest(Vantrel::Ray& ray) const;
    // The same against the drawn triangles alone: false for an actor never deformed yet.
    bool bodyTest(Vantrel::Ray& ray) const;
    // The pick sphere alone.
    bool sphereTest(const Vantrel::Ray& ray) const;
    // The skins' vertices deformed into the vertex buffer (one discard lock), then the attachments and
    // trails moved.
    void deformAndUpload();
    void drawForShadow();
    // Set for every registered actor at each shadow render and cleared for those cast into the
    // shadow texture: the others get a blob.
    bool drawsBlob() const { return drawsBlob_; }
    void setDrawsBlob(bool blob) { drawsBlob_ = blob; }
    // Actors in a window's canvas: stepped by the registry clock, posed without the world's turning.
    void updateForCanvas();

    // --- Animation states (actormotion.cpp) ---
    int32_t actionState() const { return actionState_; }
    // Only the operations below choose states; tests put an actor straight into one.
    void setActionState(int32_t state) { actionState_ = state; }
    bool isMoving() const { return actionState_ >= STATE_WALK && actionState_ <= STATE_DASH; }
    bool isDead() const { return actionState_ == STATE_DEAD; }
    void playIdle();
    void startMoveAnimation();
    void toggleRun();
    void playEmoticon(int emote);
    void playSelectIdle();
    void playSelectChosen();
    void playMotionByIndex(int index);
    void stopAndIdle();
    void playDeath(float startDelay);
    void showDead();
    void resetAction();
    void endGathering();
    void setBattleMode(int mode);
    void toggleBattleMode();
    void setInnerArt(bool on, int32_t skillId);
    void setLightnessSkill(bool on, int32_t skillId);
    // The motion id of action slot 0-8 (MotionSlot) as this actor plays it; 0 when none.
    int32_t slotMotion(int slot, bool selectScreen = false) const;

    // --- Movement (actormotion.cpp) ---
    void setPosition(const Vantrel::Vec3& point);
    void setMoveTarget(const Vantrel::Vec3& point);
    void faceToward(const Vantrel::Vec3& point);
    void beginMove(int mode);
    void updateMove(float seconds);
    bool hasArrived() const;
    bool isInAttackRange(const Actor& target) const;
    float attackRange(const Actor& target) const;
    bool isInWeaponRange(const Actor& target) const;
    bool isTouching(const Actor& target) const;
    bool canAct() const override;
    void setBlockKey(int key) { blockKey_ = key; }
    int blockKey() const { return blockKey_; }
    void updateCellIndex();
    // Where another character walks to (the position the server reports); its height stays.
    void setWalkTarget(float x, float z) {
        moveTarget_.x = x;
        moveTarget_.z = z;
    }
    // A heading about the vertical axis (the server's facing, an NPC's placement).
    void setFacingAngle(float radians) { facing_.setRotationY(radians); }
    void setFacing(const Vantrel::Quaternion& rotation) { facing_ = rotation; }
    int cellIndex() const { return cellIndex_; }
    // The cell of a place other than where the actor stands (the server position it walks to).
    void setCellIndex(int index) { cellIndex_ = index; }
    // Grounds the actor: its height from the terrain under it.
    void ground();

    // --- Mixer callbacks (actormotion.cpp) ---
    float getAnimationSpeed() override { return animationSpeed_; }
    void setAnimationSpeed(float s) { animationSpeed_ = s; }
    void onActionsEnded(ActorAnimationMixer& mixer) override;
    void onCycleWrapped(ActorAnimationMixer& mixer) override;
    // The rule for when the actions end: the dead pose, the cast loop, the move, the queue's turn or idle.
    void finishActions(ActorAnimationMixer* mixer);
    Vantrel::Vec3& position() override { return position_; }
    const Vantrel::Vec3& getPosition() const { return position_; }
    // The ground under the actor plus the height offset (the registry lowers a dead monster's).
    float getGroundHeight() override { return groundHeight_ + heightOffset_; }
    Vantrel::Quaternion& shownRotation() override { return shownRotation_; }
    const Vantrel::Quaternion& facing() override { return facing_; }
    const Vantrel::Vec3& getCarrierPosition() const override { return position_; }
    SoundPoint soundPosition() const override { return {position_.x, position_.y, position_.z}; }

    // --- Skills, hits, states, companions (actorskills.cpp) ---
    void updateActionQueue();
    void playSkillAction(Actor* target, const SkillData* skill, int hitIndex, uint8_t castFlagA,
                         uint8_t castFlagB, int hitKind);
    void applyHit(Actor* attacker, const SkillData* skill, int hitIndex, int32_t outerChange,
                  int32_t innerChange, int hitKind, uint8_t castFlagA, uint8_t castFlagB);
    void playHitReaction(float fadeIn, float fadeOut, float startDelay);
    void playCastLoop();
    void cancelCast();
    // Performs the skill on the target at once (no caller in the client).
    void useSkillOn(Actor* target, const SkillData* skill, int hitIndex);
    void applyState(int entry);
    void applyAllStates();
    void tickStates();
    void updateCompanions(int32_t value);
    bool actionQueueEmpty() const override { return actionQueue_.empty(); }
    std::deque<QueuedAction>& actionQueue() { return actionQueue_; }

    // --- Fields read and written in place by the packets, the registry and the windows ---
    int32_t lifeFlag() const { return lifeFlag_; }
    void setLifeFlag(int32_t f) { lifeFlag_ = f; }
    bool running() const { return runFlag_ != 0; }
    void setRunFlag(bool run) { runFlag_ = run ? 1 : 0; }
    uint8_t actFlag() const { return actFlag_; }
    const Vantrel::Vec3& moveTarget() const { return moveTarget_; }
    const Vantrel::Vec3& arrivalPoint() const { return arrivalPoint_; }
    // The destination alone, without turning (a ground target picked for a skill).
    void setArrivalPoint(const Vantrel::Vec3& point) { arrivalPoint_ = point; }
    const Vantrel::Vec3& previousPosition() const { return previousPosition_; }
    const Vantrel::Quaternion& moveRotation() const { return moveRotation_; }
    float groundHeight() const { return groundHeight_; }
    float heightOffset() const { return heightOffset_; }
    void setHeightOffset(float h) { heightOffset_ = h; }
    uint32_t deathTime() const { return deathTime_; }
    uint32_t lastStepTime() const { return lastStepTime_; }
    uint32_t elapsed() const { return elapsed_; }
    int32_t hitFlash() const { return hitFlash_; }
    void setHitFlash(int32_t ms) { hitFlash_ = ms; }
    int32_t lastAttackerId() const { return lastAttackerId_; }
    int32_t lastTargetId() const { return lastTargetId_; }
    void setLastTargetId(int32_t id) { lastTargetId_ = id; }
    uint8_t lastTargetType() const { return lastTargetType_; }
    const SkillData* castingSkill() const { return castingSkill_; }
    int32_t summonPhase() const { return summonPhase_; }
    void setSummonPhase(int32_t p) { summonPhase_ = p; }
    int32_t summonCount() const { return summonCount_; }
    bool invisible() const { return invisible_ != 0; }
    bool highlighted() const { return highlighted_ != 0; }
    // State 45 on the local player: invisible actors show.
    bool seesInvisible() const { return seesInvisible_ != 0; }
    const Vantrel::GBoundingSphere& pickSphere() const { return pickSphere_; }
    SoundHandle innerArtSound() const { return innerArtSound_; }
    SoundHandle movementSound() const { return movementSound_; }
    SoundHandle castingSound() const { return castingSound_; }

    // The last ordinary chat line shown above the actor until chatUntil, the last party line until
    // partyUntil, the open stall's sign (empty when none).
    std::string chatText;
    uint32_t chatUntil = 0;
    std::string partyText;
    uint32_t partyUntil = 0;
    std::string stallSign;

private:
    // actormotion.cpp helpers.
    void playCycle(int32_t motionId);
    void startDash();
    void restartMoveIfMoving();
    void stopHeldSound(SoundHandle& handle);
    void sendMove(uint8_t kind, float x, float z);
    // The local player's part of the cycle-wrap rule: step counter, re-steering, follow.
    void localCycleRule();
    void arriveLocal();
    // Dead (state 8) or without life.
    bool lifeless() const;
    float stepLength() const;
    float moveSpeed() const;
    // actor.cpp helpers.
    // Invisible to the local player (state 44 without the sight of state 45 or the same alignment).
    bool hiddenFromLocalPlayer() const;
    // Off the node, and deleted unless something else still holds it.
    void dropGeometry(Vantrel::GGeometry* geometry);
    void updateStateGroupMask();
    void addFoundPart(const std::pair<int32_t, int32_t>* skin);
    PlayerBody recordBody() const;
    int32_t weaponItemType() const;
    void recomputeSetId();
    void dropBuffers();
    // Posed and deformed at least once, with vertices to deform.
    bool hasDrawnBody() const;
    // Every skin deformed from the pose as it stands into `out` (vertexCount_ vertices).
    void deformSkins(SkinVertex* out) const;
    // Where the ray meets the skins as the last deformation drew them, within its length; negative
    // when it meets none.
    float bodyHit(const Vantrel::Ray& ray) const;
    // The weapon trails the trail table lists for the weapon (players) or the species (others).
    void createTrails();
    void addTrail(const SwordLightDef& def, int joint);
    // Effects that follow this actor.
    void startOwnEffect(int32_t templateId, bool loop);
    void stopOwnEffect(int32_t templateId);
    void stopHeldSkillEffects();

    ActorWorld* world_;
    int blockKey_ = -1;
    int cellIndex_ = -1;
    int32_t id_ = -1;
    uint8_t type_ = 0;
    float animationSpeed_ = IDLE_ANIMATION_SPEED;
    float partScale_ = 1.0f;
    int species_ = 0;
    CharInfo info_;
    Platform::GfxVertexBuffer* vertexBuffer_ = nullptr;
    int32_t vertexCount_ = 0;
    int32_t indexCount_ = 0;
    uint32_t stateGroupMask_ = 0;
    uint8_t actFlag_ = 1;
    uint32_t elapsed_ = 0;
    uint32_t lastStepTime_ = 0;
    CoreActor* coreActor_ = nullptr;
    std::unique_ptr<Pose> pose_;
    std::unique_ptr<ActorAnimationMixer> mixer_;
    std::vector<Skin*> skins_;
    std::vector<std::unique_ptr<ItemAttachment>> attachments_;
    // Weapon trails (SwordLightEffect), geometries of this node.
    std::vector<Vantrel::GGeometry*> trails_;
    int32_t actionState_ = STATE_NONE;
    int32_t lifeFlag_ = 1;
    int32_t runFlag_ = 0;
    Vantrel::Vec3 position_;
    Vantrel::Quaternion facing_;
    Vantrel::Quaternion moveRotation_;
    Vantrel::Vec3 moveTarget_;
    Vantrel::Vec3 arrivalPoint_;
    Vantrel::Quaternion shownRotation_;
    Vantrel::Vec3 previousPosition_;
    float groundHeight_ = 0.0f;
    float groundHeightCopy_ = 0.0f;
    // Added where the mixer grounds the root: the registry sinks dead monsters with it.
    float heightOffset_ = 0.0f;
    Vantrel::GBoundingSphere pickSphere_;
    // Set once the pose has been computed and deformed: the picks then test the drawn triangles.
    bool deformed_ = false;
    // The drawn body's vertex positions, deformed at the first pick after each drawing's deformation
    // (the camera's test every frame and the hover's picks at every pointer move share them); current
    // until the pose is deformed again or the skins change.
    mutable std::vector<Vantrel::Vec3> bodyPositions_;
    mutable bool bodyCurrent_ = false;
    int32_t lastAttackerId_ = -1;
    int32_t lastTargetId_ = -1;
    uint8_t lastTargetType_ = 0xFF;
    uint32_t deathTime_ = 0;
    int32_t hitFlash_ = 0;
    std::deque<QueuedAction> actionQueue_;
    const SkillData* castingSkill_ = nullptr;
    SoundHandle innerArtSound_;
    SoundHandle movementSound_;
    SoundHandle castingSound_;
    int32_t setId_ = 0;
    int32_t summonPhase_ = 0;
    int32_t summonCount_ = 0;
    uint8_t invisible_ = 0;
    uint8_t highlighted_ = 0;
    uint8_t seesInvisible_ = 0;
    bool drawsBlob_ = true;
};
