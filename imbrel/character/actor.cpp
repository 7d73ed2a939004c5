/*
 * Builds a character from its record and species entry, poses it over time and answers culling and
 * picking. createActor copies the record, sets the core actor and only then adds skins, weapon
 * models and sword trails, because skins and weapons keep a raw pointer to the pose. Culling marks
 * the mixer as drawn or not, and update computes a pose and fills the vertex buffer only for a
 * drawn actor. Picking tries a sphere first, then triangles deformed from that same pose and
 * cached until the next deformation. Equipment changes go through rebuildParts, which drops the
 * old parts before adding new ones.
 */
#include "imbrel/character/actor.h"

#include <cstring>
#include <ostream>

#include "imbrel/character/actormap.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/coreresources.h"
#include "imbrel/character/figurepick.h"
#include "imbrel/character/motionslots.h"
#include "imbrel/character/pose.h"
#include "imbrel/data/extraitem.h"
#include "imbrel/data/item.h"
#include "imbrel/data/tablecore.h"
#include "imbrel/effect/effectlink.h"
#include "imbrel/effect/swordlight.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vtraversal.h"

using Vantrel::GGeometry;
using Vantrel::Vec3;

// Takes the geometry out of this actor and deletes it only when no reference is left, so one still
// held elsewhere survives. Null is ignored.
void Actor::dropGeometry(GGeometry* geometry) {
    if (!geometry) return;
    removeGeometry(geometry);
    if (geometry->getRefCount() == 0) delete geometry;
}

// A null world falls back to the current one, so world_ can be used without a check from here on.
Actor::Actor(ActorWorld* world) : world_(world ? world : &ActorWorld::current()) {
    setName("Actor_geode");
    // Every frame on the update walk: the update never clears the mark.
    setFlags(FLAG_UPDATE);
    lastStepTime_ = world_->now();
    deathTime_ = lastStepTime_;
}

Actor::~Actor() {
    // The sound manager owns the sounds; a handle it has reissued or freed stops nothing.
    stopHeldSound(innerArtSound_);
    stopHeldSound(movementSound_);
    stopHeldSound(castingSound_);
    mixer_.reset();
    // Goes before the pose is destroyed, because the skins and attachments still point at it.
    releaseModel();
    pose_.reset();
}

void Actor::stopHeldSound(SoundHandle& handle) {
    if (handle.empty()) return;
    world_->sounds().stop(handle);
    // Cleared so that a second call finds an empty handle and does nothing.
    handle = SoundHandle{};
}

// Has to run before any part is added: it replaces the pose, and parts keep the raw pointer they
// were given. If the pose refuses its core, both pose and core actor are cleared, and addBodyPart
// then refuses too. Success also resets position, rotations and action state.
bool Actor::setCoreActor(CoreActor* coreActor) {
    if (!coreActor || !coreActor->getPose()) return false;
    coreActor_ = coreActor;
    pose_ = std::make_unique<Pose>();
    bodyCurrent_ = false;
    if (!pose_->setCorePose(coreActor->getPose())) {
        pose_.reset();
        coreActor_ = nullptr;
        return false;
    }
    mixer_ = std::make_unique<ActorAnimationMixer>(this);
    position_ = Vec3();
    facing_ = Vantrel::Quaternion();
    moveRotation_ = Vantrel::Quaternion();
    runFlag_ = 0;
    actionState_ = STATE_NONE;
    return true;
}

void Actor::setJointScale(float scale, int jointIndex) {
    if (pose_) pose_->setJointScale(scale, jointIndex);
}

// Adds one skin, or returns false and adds nothing when there is no core actor, no such skin or no
// such texture. The skin is deleted here on a texture failure because it has not yet joined
// skins_.
bool Actor::addBodyPart(int32_t skinId, int32_t textureId) {
    if (!coreActor_) return false;
    CoreSkin* core = coreActor_->getSkin(skinId);
    if (!core) return false;
    auto* skin = new Skin();
    skin->setName("skin");
    skin->setCoreSkin(core);
    if (!skin->setTexture(textureId)) {
        delete skin;
        return false;
    }
    skin->setScale(partScale_);
    addSkin(skin);
    return true;
}

void Actor::addSkin(Skin* skin) {
    if (!skin) return;
    skin->setPose(pose_.get());
    skin->setOwner(this);
    // The base vertex is the count so far, so it must be set before the count grows. Skins of 300
    // and 200 vertices start at 0 and 300 in the shared buffer, and vertexCount_ ends at 500.
    skin->setBaseVertex(static_cast<uint32_t>(vertexCount_));
    bodyCurrent_ = false;
    if (const CoreSkin* core = skin->getCoreSkin()) {
        vertexCount_ += core->getVertexCount();
        indexCount_ += 3 * core->getFaceCount();
    }
    skins_.push_back(skin);
}

// Takes the result of a table lookup, a skin id and texture id pair; null means the table has no
// such part and the actor goes without it.
void Actor::addFoundPart(const std::pair<int32_t, int32_t>* skin) {
    if (skin) addBodyPart(skin->first, skin->second);
}

PlayerBody Actor::recordBody() const {
    return playerBody(info_.gender(), info_.characterClass(), 0, info_.appearance1(), info_.appearance2(),
                      info_.slotItem(0));
}

void Actor::addEquipmentPart(int slot) {
    // An empty slot (item 0) is looked up too: the character data gives bare bodies under value 0.
    const int32_t item = info_.slotItem(static_cast<size_t>(slot));
    addFoundPart(CharacterDataTable::instance().findEquipmentSkin(species_, info_.gender(),
                                                                  info_.characterClass(), slot, item));
}

void Actor::addAppearancePart() {
    const CharacterDataTable& table = CharacterDataTable::instance();
    // Species above 40 look the part up by species and slot kind; the others use a key worked out
    // from the whole record.
    if (species_ > 40) {
        addFoundPart(table.findItemSkin(species_, FACE_SLOT_KIND, info_.appearance1()));
        return;
    }
    addFoundPart(table.findItemSkinByKey(recordBody().faceKey));
}

void Actor::addHeadPart() {
    const CharacterDataTable& table = CharacterDataTable::instance();
    if (species_ > 40) {
        addFoundPart(table.findItemSkin(species_, HEAD_SLOT_KIND, info_.slotItem(0)));
        return;
    }
    addFoundPart(table.findItemSkinByKey(recordBody().headKey));
}

// Runs after the parts are added, because the buffer is sized from the final vertex count. Without
// vertices, indices or a device it does nothing, and the skins are then not attached as geometry
// either.
void Actor::buildBuffers() {
    if (vertexCount_ == 0 || indexCount_ == 0) return;
    Platform::GfxDevice* device = Vantrel::GDevice::instance().getDevice();
    if (!device) return;
    for (Skin* skin : skins_) {
        skin->setupStates();
        addGeometry(skin);
        // The first actor wearing a skin makes its shared index buffer here, not in the middle of a
        // frame's drawing.
        if (const CoreSkin* core = skin->getCoreSkin()) core->indexBuffer();
    }
    if (!vertexBuffer_) {
        Platform::GfxVertexBuffer* vb = nullptr;
        if (Platform::gfxSucceeded(
                device->createVertexBuffer(static_cast<uint32_t>(vertexCount_) * VERTEX_SIZE,
                                           Platform::USAGE_WRITEONLY | Platform::USAGE_DYNAMIC,
                                           SKIN_VERTEX_FORMAT, Platform::POOL_DEFAULT, &vb)))
            vertexBuffer_ = vb;
    }
}

// Gives 0 both for an empty weapon slot and for an item the table does not know.
int32_t Actor::weaponItemType() const {
    const int32_t weapon = info_.slotItem(7);
    if (weapon == 0) return 0;
    const ItemData* item = findItem(weapon);
    return item ? item->type() : 0;
}

void Actor::addTrail(const SwordLightDef& def, int joint) {
    auto* trail = new SwordLightEffect();
    trail->setup(def);
    // A negative joint leaves the trail with the joint it already has after setup.
    if (joint >= 0) trail->setJoint(joint);
    addGeometry(trail);
    trails_.push_back(trail);
}

void Actor::createTrails() {
    const SwordLightTable& table = SwordLightTable::instance();
    if (species_ > 40) {
        // A monster's definitions name their joints themselves.
        if (const SwordLightList* list = table.getMobTrail(species_))
            for (const SwordLightDef& def : *list) addTrail(def, def.hand);
        return;
    }
    const SwordLightList* list = table.getItemTrail(info_.slotItem(7));
    if (!list) return;
    const CharacterDataTable::UserJoints* joints = CharacterDataTable::instance().userJoints(species_);
    // Without a joint entry for the species both values are -1, which addTrail takes as no joint
    // to set.
    const int first = joints ? joints->joints[0] : -1, second = joints ? joints->joints[1] : -1;
    for (const SwordLightDef& def : *list) {
        switch (def.hand) {
            case 1:
                addTrail(def, first);
                break;
            case 2:
                addTrail(def, second);
                break;
            case 3:
                // Hand 3 makes two trails from one definition, one on each joint.
                addTrail(def, first);
                addTrail(def, second);
                break;
            default:
                addTrail(def, -1);
                break;
        }
    }
}

void Actor::attachWeapon() {
    const int32_t weapon = info_.slotItem(7);
    if (species_ <= 40) {
        const int type = weaponItemType();
        const int base = playerBaseSpecies(info_.gender(), info_.characterClass());
        // The species follows the weapon type and has to be settled before createTrails, which
        // looks up the hand joints by species. Without a base row it stays as it was.
        if (base != NO_ROW) species_ = base + weaponSpeciesOffset(type);
        // Fists (7) carry no model; the long weapon (8) is only drawn in battle.
        if (type == 7) {
            setBattleMode(info_.battleMode());
            createTrails();
            return;
        }
        // Outside battle mode 1 this weapon gets neither model nor trail, as the return comes
        // before both.
        if (type == 8 && info_.battleMode() != 1) return;
    }
    createTrails();
    if (weapon == 0 || !pose_) return;
    const ExtraItemData* extra = findExtraItem(weapon);
    const StaticSkinData* data = StaticSkinDataManager::instance().find(weapon);
    if (!extra || !data) return;
    // The scene side holds the skin as geometry, while the attachment keeps raw pointers to the
    // skin and to the pose that moves it.
    auto attach = [this, data](int32_t hand) {
        auto* skin = new StaticSkin(*data);
        skin->setOwner(this);
        skin->setupStates();
        addGeometry(skin);
        auto attachment = std::make_unique<ItemAttachment>();
        attachment->pose = pose_.get();
        attachment->skin = skin;
        attachment->handKind = hand;
        attachments_.push_back(std::move(attachment));
    };
    // Grab site 3 puts the same model in both hands, as two separate skins and attachments; other
    // values name the hand directly.
    if (extra->grabSite() == 3) {
        attach(2);
        attach(1);
    } else {
        attach(extra->grabSite());
    }
}

// Only the first worn item that belongs to a set decides the result. If its set has five pieces
// and four are worn, setId_ stays 0, even when later slots complete another set.
void Actor::recomputeSetId() {
    setId_ = 0;
    for (size_t slot = 0; slot < CharInfo::SLOT_COUNT; ++slot) {
        const ItemData* item = findItem(info_.slotItem(slot));
        if (!item || item->setId() == 0) continue;
        int worn = 0;
        for (size_t other = 0; other < CharInfo::SLOT_COUNT; ++other) {
            const ItemData* piece = findItem(info_.slotItem(other));
            if (piece && piece->setId() == item->setId()) ++worn;
        }
        if (worn == item->setPieces()) setId_ = item->setId();
        return;
    }
}

void Actor::attachJointEffects() {
    EffectLink& effects = EffectLink::current();
    if (type_ != TYPE_PLAYER) {
        // A monster made again under the same key before the old one's effects were swept would
        // otherwise carry both sets for good.
        effects.stopMobJointEffects(id_, type_);
        effects.spawnMobJointEffects(species_, id_, type_);
        return;
    }
    effects.stopItemJointEffects(id_, type_);
    for (size_t slot = 0; slot < CharInfo::SLOT_COUNT; ++slot) {
        const int32_t item = info_.slotItem(slot);
        if (slot != 8 && item != 0) effects.spawnItemJointEffects(item, id_, type_);
    }
    recomputeSetId();
    // All auras are stopped before one may start, so taking off a piece ends the old aura. Set ids
    // 1 to 3 map to SET_AURAS entries 0 to 2; set id 0 or an id above 3 starts none.
    for (int32_t aura : SET_AURAS) effects.stopUserXEffect(aura, id_, type_);
    if (setId_ >= 1 && setId_ <= 3) {
        UserEffectSpawn spawn;
        spawn.templateId = SET_AURAS[setId_ - 1];
        spawn.ownerId = id_;
        spawn.ownerType = type_;
        spawn.loop = true;
        effects.spawnUserXEffect(spawn);
    }
}

// Only adds parts, so the actor must have none yet: either it is new or rebuildParts has just
// emptied it. Buffers come last, when the vertex count is final.
void Actor::refreshEquipment() {
    for (int slot : {3, 4, 6, 2, 11}) addEquipmentPart(slot);
    addHeadPart();
    addAppearancePart();
    attachWeapon();
    setBattleMode(info_.battleMode());
    buildBuffers();
}

void Actor::dropBuffers() {
    Platform::gfxRelease(vertexBuffer_);
}

// Drops skins, weapons, trails and the vertex buffer but leaves vertexCount_ and indexCount_
// alone; a caller that goes on to add parts must zero them itself.
void Actor::releaseModel() {
    for (Skin* skin : skins_) dropGeometry(skin);
    skins_.clear();
    bodyCurrent_ = false;
    removeAttachments();
    for (GGeometry* trail : trails_) dropGeometry(trail);
    trails_.clear();
    dropBuffers();
}

void Actor::removeAttachments() {
    // The skins go first, since the attachment objects hold the only pointers used here to reach
    // them.
    for (auto& attachment : attachments_) dropGeometry(attachment->skin);
    attachments_.clear();
}

void Actor::rebuildParts() {
    releaseModel();
    // Without this reset the new skins would get base vertices behind those of the dropped ones,
    // and the buffer would grow with each change.
    vertexCount_ = 0;
    indexCount_ = 0;
    refreshEquipment();
    attachJointEffects();
    // An idle actor has its idle motion started afresh; other actions are left running.
    if (actionState_ == STATE_IDLE) {
        resetAction();
        playIdle();
    }
}

bool Actor::isLocalPlayer() const {
    // The player data holds the actor as its PlayerActorLink base, so the cast makes both sides
    // the same pointer type.
    return world_->playerData().actor == static_cast<const PlayerActorLink*>(this);
}

// The mask may combine several kinds and one match is enough. Companions count as monsters.
bool Actor::isKind(uint32_t mask) const {
    if ((mask & KIND_LOCAL) && isLocalPlayer()) return true;
    if ((mask & KIND_PLAYER) && type_ == TYPE_PLAYER) return true;
    if ((mask & KIND_MONSTER) &&
        (type_ == TYPE_MONSTER || (type_ >= TYPE_COMPANION_1 && type_ <= TYPE_COMPANION_3)))
        return true;
    return (mask & KIND_NPC) && type_ == TYPE_NPC;
}

Skin* Actor::findSkinByCoreSkin(int32_t coreSkinId) const {
    for (Skin* skin : skins_)
        if (skin->getCoreSkin() && skin->getCoreSkin()->getId() == coreSkinId) return skin;
    return nullptr;
}

// An invisible actor is still shown to itself, to players of its own alignment and to those who
// can see the invisible. With no local actor to compare against, it stays hidden.
bool Actor::hiddenFromLocalPlayer() const {
    if (!invisible_ || isLocalPlayer()) return false;
    Actor* local = localActor(world_->playerData());
    if (!local) return true;
    return !local->seesInvisible() && local->info().alignment() != info_.alignment();
}

// Picks the state group that cull draws with. Companions and invisible actors come first, then a
// running hit flash, then highlight, then selection. While more than 500 of the flash is left the
// mask stays as it was; from 500 down to 0 it is tinted.
void Actor::updateStateGroupMask() {
    const bool companion = type_ >= TYPE_COMPANION_1 && type_ <= TYPE_COMPANION_3;
    if (companion || invisible_) {
        stateGroupMask_ = Skin::GROUP_INVERT;
        return;
    }
    auto resting = [this]() -> uint32_t {
        if (highlighted_) return Skin::GROUP_VIOLET;
        return world_->selectedActor() == idKey() ? Skin::GROUP_WHITE : Skin::GROUP_NORMAL;
    };
    if (hitFlash_ > 0) {
        hitFlash_ -= static_cast<int32_t>(elapsed_);
        if (hitFlash_ <= 0) {
            hitFlash_ = 0;
            stateGroupMask_ = resting();
        } else if (hitFlash_ <= 500) {
            stateGroupMask_ = Skin::GROUP_TINT;
        }
        return;
    }
    stateGroupMask_ = resting();
}

void Actor::update(const Vantrel::GUpdateInfo&) {
    const uint32_t now = world_->frameNow();
    elapsed_ = now - lastStepTime_;
    if (hiddenFromLocalPlayer()) return;
    updateStateGroupMask();
    const Vec3 eye = world_->eyePosition();
    const float dx = position_.x - eye.x, dy = position_.y - eye.y, dz = position_.z - eye.z;
    // Distant actors step less often, with the wait growing by the squared distance: at 100 units
    // it is 50 + 0.005 * 10000 = 100 milliseconds. The local player steps on every update.
    // lastStepTime_ is untouched on this return, so the skipped time goes into the next step.
    if (!isLocalPlayer() && static_cast<float>(elapsed_) < 50.0f + 0.005f * (dx * dx + dy * dy + dz * dz))
        return;
    lastStepTime_ = now;
    // Motions advance even for actors out of view, so they are at the right point when they come
    // back; only the pose and vertex work below is saved.
    if (mixer_) mixer_->update(static_cast<float>(elapsed_) * 0.001f);
    if (dx * dx + dz * dz > world_->viewDistanceSquared()) return;
    if (mixer_ && mixer_->isDrawn()) {
        mixer_->computePose();
        deformAndUpload();
    }
    computeBound();
}

void Actor::deformAndUpload() {
    if (vertexCount_ > 0 && vertexBuffer_ && pose_) {
        void* data = nullptr;
        const uint32_t bytes = static_cast<uint32_t>(vertexCount_) * VERTEX_SIZE;
        if (Platform::gfxSucceeded(vertexBuffer_->lock(0, bytes, &data, Platform::LOCK_DISCARD)) && data) {
            deformSkins(static_cast<SkinVertex*>(data));
            vertexBuffer_->unlock();
        }
    }
    deformed_ = pose_ && pose_->getJointCount() > 0;
    // New joint positions make the cached pick triangles stale, so bodyHit has to deform them
    // again.
    bodyCurrent_ = false;
    for (auto& attachment : attachments_) attachment->update();
    for (GGeometry* geometry : trails_) {
        // The cast holds because addTrail is the only place that fills trails_, and it puts
        // nothing else there.
        auto* trail = static_cast<SwordLightEffect*>(geometry);
        trail->updateFor(actionState_);
        if (const Pose::Joint* joint = pose_ ? pose_->getJoint(trail->joint()) : nullptr)
            trail->sample(joint->worldPosition, joint->worldRotation);
    }
}

void Actor::drawForShadow() {
    for (int i = 0; i < getGeometryCount(); ++i) {
        GGeometry* geometry = getGeometry(i);
        bool trail = false;
        for (GGeometry* t : trails_) trail = trail || t == geometry;
        // Sword trails are left out, so they cast no shadow.
        if (!trail) geometry->draw();
    }
}

// Skips the distance, visibility and step-time checks of update, so the actor is posed on each
// call by the world's frame time.
void Actor::updateForCanvas() {
    if (!mixer_) return;
    mixer_->update(static_cast<float>(world_->frameElapsed()) * 0.001f);
    mixer_->computeCanvasPose();
    deformAndUpload();
    computeBound();
    for (int i = 0; i < getGeometryCount(); ++i) getGeometry(i)->update();
}

void Actor::print(std::ostream&, const char*) const {}

int Actor::probe(Vantrel::GProbeVisitor* visitor) {
    Vantrel::GSceneProbe* probe = visitor->sceneProbe();
    if (!probe) return 0;
    Vantrel::Ray ray = probe->getRay();
    const int hit = getBound().intersectRay(ray);
    // The test works on a copy of the ray, and only a hit from outside the bound hands that copy
    // back to the probe.
    if (hit == Vantrel::RAY_HIT) probe->ray() = ray;
    return hit;
}

void Actor::pick(Vantrel::GPickVisitor* visitor, Vantrel::PlaneMask mask) {
    Vantrel::GScenePick* pick = visitor->scenePick();
    if (!pick) return;
    if (getBound().cull(pick->getPickFrustum(), mask) == Vantrel::CULL_OUTSIDE) return;
    pick->addResult(this, nullptr);
}

bool Actor::hasDrawnBody() const {
    return deformed_ && pose_ && pose_->getJointCount() > 0 && vertexCount_ > 0;
}

void Actor::deformSkins(SkinVertex* out) const {
    // Every skin deforms from the same joint frames, and an actor needs them only while it deforms:
    // one scratch for all actors rather than a copy per skin (up to 255 joints each).
    static thread_local std::vector<SkinJointFrame> frames;
    computeSkinJointFrames(*pose_, frames);
    // Each skin writes from its own base vertex, so out must have room for vertexCount_ vertices.
    // The pose must exist.
    for (Skin* skin : skins_) skin->deform(frames, out + skin->getBaseVertex());
}

// Returns the distance to the nearest triangle hit, or -1 for none. It relies on a pose being
// present, which both callers check through hasDrawnBody.
float Actor::bodyHit(const Vantrel::Ray& ray) const {
    // The pose stands as it was last deformed for drawing, so these are the triangles on the screen;
    // they are deformed once for all the picks until the next drawing's deformation.
    if (!bodyCurrent_) {
        static thread_local std::vector<SkinVertex> vertices;
        vertices.assign(static_cast<size_t>(vertexCount_), SkinVertex{});
        deformSkins(vertices.data());
        bodyPositions_.resize(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) bodyPositions_[i] = vertices[i].position;
        bodyCurrent_ = true;
    }
    float best = -1.0f;
    for (Skin* skin : skins_) {
        const CoreSkin* core = skin->getCoreSkin();
        const size_t base = skin->getBaseVertex();
        const size_t count = static_cast<size_t>(skin->getVertexCount());
        // A skin without a core, or whose range would run past the cached positions, is left out
        // of the test.
        if (!core || base + count > bodyPositions_.size()) continue;
        const float t = rayMeshHit(ray, bodyPositions_.data() + base, count, core->indices());
        if (t >= 0.0f && (best < 0.0f || t < best)) best = t;
    }
    return best;
}

// A miss on the sphere spares the triangle test. An actor with no deformed body is picked by its
// sphere alone, with length 0 when the result is neither a hit nor a miss. The ray changes only on
// success.
bool Actor::pickTest(Vantrel::Ray& ray) const {
    Vantrel::Ray cut = ray;
    const int sphere = pickSphere_.intersectRay(cut);
    if (sphere == Vantrel::RAY_MISS) return false;
    if (!hasDrawnBody()) {
        ray.length = sphere == Vantrel::RAY_HIT ? cut.length : 0.0f;
        return true;
    }
    const float t = bodyHit(ray);
    if (t < 0.0f) return false;
    ray.length = t;
    return true;
}

bool Actor::sphereTest(const Vantrel::Ray& ray) const {
    Vantrel::Ray cut = ray;
    return pickSphere_.intersectRay(cut) != Vantrel::RAY_MISS;
}

// Unlike pickTest, an actor without a drawn body is never hit here, however well the ray meets its
// sphere.
bool Actor::bodyTest(Vantrel::Ray& ray) const {
    Vantrel::Ray cut = ray;
    if (!hasDrawnBody() || pickSphere_.intersectRay(cut) == Vantrel::RAY_MISS) return false;
    const float t = bodyHit(ray);
    if (t < 0.0f) return false;
    ray.length = t;
    return true;
}

void Actor::cull(Vantrel::GCullVisitor* visitor, Vantrel::PlaneMask mask) {
    // Cleared first, so each early return below leaves the actor marked as not drawn and update
    // skips its pose and upload.
    if (mixer_) mixer_->setDrawn(false);
    if (getGeometryCount() == 0) return;
    Vantrel::GSceneCull* cull = visitor->sceneCull();
    if (!cull) return;
    // A zero mask means no frustum planes are left to test, so the bound check is skipped.
    if (mask != 0 && getBound().cull(cull->getCullFrustum(), mask) == Vantrel::CULL_OUTSIDE) return;
    const Vec3 eye = world_->eyePosition();
    const float dx = position_.x - eye.x, dz = position_.z - eye.z;
    if (dx * dx + dz * dz > world_->viewDistanceSquared()) return;
    if (hiddenFromLocalPlayer()) return;
    if (mixer_) mixer_->setDrawn(true);
    for (int i = 0; i < getGeometryCount(); ++i) {
        GGeometry* geometry = getGeometry(i);
        cull->addDrawable(geometry, geometry->findStateGroup(stateGroupMask_));
    }
}

void Actor::computeBound() {
    const CharacterDataTable::Species* entry = CharacterDataTable::instance().species(species_);
    const float r = entry ? entry->radius : 0.0f;
    // The sphere floats one unit above the feet: radius 8 at height 20 puts the centre at 29 and
    // covers 21 to 37. Without a species entry the radius is 0.
    pickSphere_.set(r, position_.x, position_.y + r + 1.0f, position_.z);
    bound_.set(r, position_.x, position_.y + r + 1.0f, position_.z);
    clearFlags(FLAG_BOUND_DIRTY);
}

void Actor::ground() {
    float h = 0.0f;
    world_->groundHeight(position_.x, position_.z, h);
    groundHeight_ = h;
    groundHeightCopy_ = h;
    position_.y = h;
}

void Actor::updateCellIndex() {
    cellIndex_ = ActorMap::cellIndex(position_.x, position_.z);
}

// Returns a new actor that the caller owns, or null for missing info, an unknown species or a core
// actor that cannot be set; the unique_ptr frees the half-built actor on those paths. The info
// must span CharInfo::SIZE bytes.
Actor* CharacterDataTable::createActor(int type, const uint8_t* info, ActorWorld* world) const {
    if (!info) return nullptr;
    auto actor = std::make_unique<Actor>(world);
    actor->setType(static_cast<uint8_t>(type));
    std::memcpy(actor->info().data(), info, CharInfo::SIZE);
    const int index = speciesIndex(type, actor->info().characterClass(), actor->info().gender());
    actor->setSpeciesIndex(index);
    const Species* entry = species(index);
    if (!entry) {
        // A server record (class, gender) or a model number that names no entry.
        tableLog("actor of type %d: species %d lies outside the species table", type, index);
        return nullptr;
    }
    CoreActor* core =
        entry->coreActorId != 0 ? CoreActorManager::instance().find(entry->coreActorId) : nullptr;
    // Must succeed before refreshEquipment, because addBodyPart refuses to add skins without a
    // core actor.
    if (!core || !actor->setCoreActor(core)) return nullptr;
    actor->setJointScale(entry->scale, -1);
    actor->refreshEquipment();
    Vantrel::GBoundingSphere sphere(entry->radius, 0.0f, 0.0f, 0.0f);
    actor->setBound(&sphere, 1);
    actor->playIdle();
    return actor.release();
}
