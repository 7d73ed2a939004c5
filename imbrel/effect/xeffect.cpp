/*
 * Plays timed effects built from template layers, each a keyed mesh or a particle emitter. init
 * finds the template and makes one object per layer; each update then checks the clock in begin,
 * lets a following effect take its place from an actor or joint, and hands over to playLayers.
 * That culls by distance, samples each running layer's keys and has poseLayer write the vertices
 * on the processor in world space. Drawing reads only what the last update left, either from each
 * layer's own buffer or through a shared batch. The replaceable scene object supplies actors,
 * camera and device.
 */
#include "imbrel/effect/xeffect.h"

#include <cstring>

#include "imbrel/character/actor.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/character/chardata.h"
#include "imbrel/character/mixer.h"
#include "imbrel/character/pose.h"
#include "imbrel/effect/effectbatch.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/particleeffects.h"
#include "imbrel/world/soundmanager.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

using Vantrel::Matrix4;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

// Borrowed, not owned: whoever installs a scene must install another or null before destroying it.
EffectScene* installedEffectScene = nullptr;

// Must describe the same field order as EffectVertex, whose size is used as the stride.
constexpr uint32_t XEFFECT_VERTEX_FORMAT = Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;
constexpr uint32_t EFFECT_STRIDE = sizeof(EffectFiles::EffectVertex);
constexpr uint32_t SCROLL_PERIOD_MS = 5000;
constexpr float SCROLL_PER_MS = 0.0002f;

// Packs alpha into the top byte, then x, y and z as red, green and blue. The parts are widened to
// unsigned before the shift, since an alpha of 128 or more shifted by 24 would overflow a signed
// int.
uint32_t effectVertexColour(const EffectLayerSample& s) {
    return static_cast<uint32_t>(EffectFiles::keyByte(s.alpha)) << 24 |
           static_cast<uint32_t>(EffectFiles::keyByte(s.color.x)) << 16 |
           static_cast<uint32_t>(EffectFiles::keyByte(s.color.y)) << 8 | EffectFiles::keyByte(s.color.z);
}

// The x angle of a rotation, from its matrix (row vectors).
float effectXAngle(const Quaternion& q) {
    Matrix4 m;
    q.toMatrix(m);
    // Element 2 carries the sine of the y angle. At a quarter turn it reaches 1 or -1, which
    // forces elements 6 and 10 of the same column to zero, so their arctangent would say nothing;
    // the remaining turn is then read from elements 4 and 5.
    const float y = Vantrel::Math::asin(m.m[2]);
    if (y < Vantrel::Math::HALF_PI && y > -Vantrel::Math::HALF_PI)
        return Vantrel::Math::atan2(-m.m[6], m.m[10]);
    if (y >= Vantrel::Math::HALF_PI) return Vantrel::Math::atan2(m.m[4], m.m[5]);
    return -Vantrel::Math::atan2(m.m[4], m.m[5]);
}

}  // namespace

// On false both outputs keep the caller's values. UserXEffect takes false as the end of the
// effect.
bool EffectScene::actorPlacement(int32_t id, uint8_t type, Vec3& position, Quaternion& rotation) {
    Actor* actor = ActorWorld::current().findActor(id, type);
    if (!actor) return false;
    position = actor->getPosition();
    rotation = actor->shownRotation();
    return true;
}

// Height is reported as 0 because only x and z are known, which is enough for the cull in
// playLayers, a distance on the ground plane. The leading colons reach the free function that this
// member's name hides.
bool EffectScene::localPlayerPosition(Vec3& position) {
    float x = 0, z = 0;
    if (!::localPlayerPosition(x, z)) return false;
    position.set(x, 0, z);
    return true;
}

// An actor without a mixer counts as drawn; one whose mixer says it is not drawn is refused just
// like a missing actor.
bool EffectScene::damageOwnerPosition(int32_t id, uint8_t type, Vec3& position) {
    Actor* actor = ActorWorld::current().findActor(id, type);
    if (!actor || (actor->mixer() && !actor->mixer()->isDrawn())) return false;
    position = actor->getPosition();
    return true;
}

// An actor that is gone makes no sound and raises no error.
void EffectScene::playSoundAtActor(int soundClass, int32_t soundId, int32_t id, uint8_t type) {
    if (Actor* actor = ActorWorld::current().findActor(id, type))
        ActorWorld::current().sounds().playAtActor(soundClass, soundId, actor, false);
}

float EffectScene::random() {
    return Vantrel::Math::random();
}

bool EffectScene::jointOwner(int32_t id, uint8_t type, int& battleMode, int32_t weaponJoints[4]) {
    Actor* actor = ActorWorld::current().findActor(id, type);
    if (!actor) return false;
    battleMode = actor->info().battleMode();
    const CharacterDataTable::UserJoints* joints =
        CharacterDataTable::instance().userJoints(actor->speciesIndex());
    // A species without a joint record yields four zeros, so an effect bound to a hand falls back
    // to joint 0.
    for (int k = 0; k < 4; ++k) weaponJoints[k] = joints ? joints->joints[k] : 0;
    return true;
}

bool EffectScene::jointPlacement(int32_t id, uint8_t type, int32_t joint, Vec3& position,
                                 Quaternion& rotation) {
    Actor* actor = ActorWorld::current().findActor(id, type);
    Pose* pose = actor ? actor->getPose() : nullptr;
    // The index may come from effect data or from the species record, so it is checked against
    // this pose before use.
    if (!pose || joint < 0 || joint >= pose->getJointCount()) return false;
    const Pose::Joint* j = pose->getJoint(joint);
    if (!j) return false;
    position = j->worldPosition;
    rotation = j->worldRotation;
    return true;
}

Matrix4 EffectScene::cameraOrientation() {
    // The view leaves the camera's turn on the device at each cull.
    const Platform::GfxMatrix& r = Vantrel::GDevice::instance().cameraRotation_;
    Matrix4 m;
    // Flattens the matrix row by row: element 6 comes from row 1, column 2.
    for (int i = 0; i < 16; ++i) m.m[i] = r.m[i / 4][i % 4];
    return m;
}

Platform::GfxDevice* EffectScene::device() {
    return Vantrel::GRenderState::device();
}

// Looked up again at each use, so installing a scene takes effect at the next call, even for
// effects already running.
EffectScene& EffectScene::current() {
    static EffectScene fallback;
    return installedEffectScene ? *installedEffectScene : fallback;
}

void EffectScene::install(EffectScene* scene) {
    installedEffectScene = scene;
}

// Blends the two keys around time t, counted from the layer's start. With a frame time of 40 and t
// of 100 the frame is 2 and the fraction 0.5, so keys 2 and 3 are mixed half and half. The frame
// time must not be zero, as it divides.
EffectLayerSample sampleLayer(const EffectTemplateLayer& layer, uint32_t t) {
    const EffectFiles::EffectLayerData& d = layer.data;
    EffectLayerSample s;
    const uint32_t f = t / d.frameTime;
    const float frac = static_cast<float>(t % d.frameTime) / static_cast<float>(d.frameTime);
    // Textures switch per frame without blending, and the last one stays once the frames run out.
    if (!layer.textures.empty())
        s.texture = f < layer.textures.size() ? layer.textures[f] : layer.textures.back();
    const size_t k = d.keys.size();
    size_t a = 0, b = 0;
    if (k > 0) {
        // From the last key on, both indices name it, so the pose holds still instead of reading
        // past the end: with 3 keys, frame 2 and later give key 2.
        if (f + 1 >= k) {
            a = b = k - 1;
        } else {
            a = f;
            b = f + 1;
        }
    }
    // Alpha and colour reuse the indices found from the pose keys. A shorter list holds its own
    // last value; when there are no pose keys both indices stay 0 and the first entry holds
    // throughout.
    const size_t alphas = d.alphaKeys.size();
    if (alphas > 0)
        s.alpha = a + 1 >= alphas ? d.alphaKeys.back() : (1 - frac) * d.alphaKeys[a] + frac * d.alphaKeys[b];
    const size_t colours = d.colorKeys.size();
    if (colours > 0) {
        if (a + 1 >= colours)
            s.color = d.colorKeys.back();
        else
            d.colorKeys[a].lerp(s.color, d.colorKeys[b], frac);
    }
    // Without pose keys the sample keeps its default position, scale and rotation.
    if (k > 0) {
        d.keys[a].position.lerp(s.position, d.keys[b].position, frac);
        d.keys[a].scale.lerp(s.scale, d.keys[b].scale, frac);
        d.keys[a].rotation.slerp(s.rotation, d.keys[b].rotation, frac);
    }
    return s;
}

// Takes over the data before it looks at the device, so false still leaves vertices and indices in
// memory, and batched layers, which need no index buffer, can use them.
bool XObjMesh::build(EffectFiles::MeshData&& data, Platform::GfxDevice* device) {
    releaseIndexBuffer();
    indices = std::move(data.indices);
    vertices = std::move(data.vertices);
    if (!device || indices.empty()) return false;
    // Indices are 16 bits wide, two bytes each.
    const uint32_t bytes = static_cast<uint32_t>(indices.size() * 2);
    if (!Platform::gfxSucceeded(
            device->createIndexBuffer(bytes, Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY,
                                      Platform::FMT_INDEX16, Platform::POOL_DEFAULT, &indexBuffer)))
        indexBuffer = nullptr;
    if (!indexBuffer) return false;
    void* p = nullptr;
    if (Platform::gfxSucceeded(indexBuffer->lock(0, 0, &p, Platform::LOCK_DISCARD)) && p) {
        std::memcpy(p, indices.data(), bytes);
        indexBuffer->unlock();
    }
    return true;
}

// Clearing the pointer lets build and later cleanup call this again without releasing twice.
void XObjMesh::releaseIndexBuffer() {
    if (indexBuffer) indexBuffer->release();
    indexBuffer = nullptr;
}

XObj::~XObj() {
    if (vertexBuffer_) vertexBuffer_->release();
}

// Keeps a plain pointer to the mesh, which must outlive this object because poseLayer and both
// draw paths read it. Rebinding drops the old buffer and vertices first.
bool XObj::bindMesh(const XObjMesh* m, Platform::GfxDevice* device, XObjStorage storage) {
    mesh = m;
    storage_ = storage;
    if (vertexBuffer_) vertexBuffer_->release();
    vertexBuffer_ = nullptr;
    vertices.clear();
    if (!m || m->empty()) return false;
    // Each layer poses its own copy, so several effects can share one mesh and its source
    // coordinates stay unchanged.
    vertices = m->vertices;
    // A batched layer is complete with its vertices in memory and needs no device.
    if (storage == XObjStorage::BATCHED) return true;
    if (!device) return false;
    const uint32_t bytes = static_cast<uint32_t>(vertices.size() * EFFECT_STRIDE);
    if (!Platform::gfxSucceeded(
            device->createVertexBuffer(bytes, Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY,
                                       XEFFECT_VERTEX_FORMAT, Platform::POOL_DEFAULT, &vertexBuffer_)))
        vertexBuffer_ = nullptr;
    return vertexBuffer_ != nullptr;
}

// Does nothing for batched layers, which have no buffer. If the lock fails, the upload is skipped
// for this frame.
void XObj::commit() {
    if (!vertexBuffer_) return;
    void* p = nullptr;
    // The whole buffer is rewritten: fresh storage keeps the lock from waiting on last frame's draw.
    if (!Platform::gfxSucceeded(vertexBuffer_->lock(0, 0, &p, Platform::LOCK_DISCARD)) || !p) return;
    std::memcpy(p, vertices.data(), vertices.size() * EFFECT_STRIDE);
    vertexBuffer_->unlock();
}

XPObj::XPObj(std::unique_ptr<Vantrel::ParticleEmitter> e) : emitter(std::move(e)) {}

XPObj::~XPObj() = default;

// The emitter may be null when its id has no record.
void XPObj::commit() {
    if (emitter) emitter->setPosition(emitterPosition);
}

// False means the template is unknown; the null template then makes begin, draw and addTo return
// at once. Layers are appended, so the effect must have none when this is called.
bool XEffect::init(uint32_t templateId, const Vec3& at, const Quaternion& turn, uint32_t delay, bool loops,
                   float scaleBy, uint32_t now) {
    effectTemplate = XEffectTemplateTable::instance().find(templateId);
    if (!effectTemplate) return false;
    createLayers();
    position = at;
    rotation = turn;
    startTime = now + delay;
    loop = loops;
    scale = scaleBy;
    return true;
}

// Adds exactly one object per template layer, bound or not, because later code pairs the two lists
// by index and uses the same id test to decide whether an object is an emitter.
bool XEffect::createLayers() {
    Platform::GfxDevice* device = EffectScene::current().device();
    EffectManager& manager = EffectManager::instance();
    for (const EffectTemplateLayer& l : effectTemplate->layers) {
        if (l.data.objectId >= EffectFiles::FIRST_EMITTER_ID) {
            Tovask::debugTrace("particle %d\n", static_cast<int>(l.data.objectId));
            // An id without a record leaves the layer unbound: it never poses.
            layers.push_back(std::make_unique<XPObj>(
                ParticleEffectManager::instance().createEmitter(l.data.objectId, Vec3(0, 0, 0))));
            continue;
        }
        auto obj = std::make_unique<XObj>();
        const XObjMesh* mesh = manager.mesh(l.data.objectId);
        // A camera-facing quad writes four corners.
        if (mesh && !(l.data.type == 0 && mesh->vertices.size() < 4))
            obj->bindMesh(mesh, device, layerStorage);
        // An unbound object is still pushed to keep the indices aligned; playLayers marks it
        // inactive.
        layers.push_back(std::move(obj));
    }
    return true;
}

// Gives the time since the start in t and returns true only while the effect should play. Before
// the start it clears started, which keeps draw silent; past the duration a one-shot effect is
// marked dead, while a looping one never ends here.
bool XEffect::begin(uint32_t now, uint32_t& t) {
    if (!effectTemplate) return false;
    if (!Platform::timeReached(now, startTime)) {
        started = false;
        return false;
    }
    started = true;
    // Unsigned subtraction stays right when the clock wraps: a start 16 before the wrap and a now
    // 16 after it give 32.
    t = now - startTime;
    if (!loop && t > effectTemplate->duration) {
        alive = false;
        return false;
    }
    return true;
}

bool XEffect::initFollowing(Kind k, uint32_t templateId, uint32_t delay, bool loops, float scaleBy,
                            uint32_t now) {
    kind = k;
    // An owner that never shows leaves the effect at the origin.
    return init(templateId, Vec3(), Quaternion(), delay, loops, scaleBy, now);
}

void XEffect::update(uint32_t now, float cullDistance) {
    uint32_t t = 0;
    if (!begin(now, t)) return;
    playLayers(t, cullDistance, nullptr, nullptr);
}

// Poses the layers running at time t. Callers must set position first, since the cull measures
// from it. travelFrom pins the layers to the owner, and travelTo lets those marked as travelling
// move on to the target.
void XEffect::playLayers(uint32_t t, float cullDistance, const Vec3* travelFrom, const Vec3* travelTo) {
    Vec3 player;
    if (EffectScene::current().localPlayerPosition(player)) {
        const float dx = player.x - position.x, dz = player.z - position.z;
        // The limit is compared with a squared distance, so 2500 means 50 units. A culled effect
        // keeps its clock and resumes at the right moment when the player comes near; without a
        // local player nothing is culled.
        if (dx * dx + dz * dz > cullDistance) {
            visible = false;
            return;
        }
    }
    visible = true;
    // The duration must not be zero here, as it divides.
    const uint32_t h = t % effectTemplate->duration;
    const Matrix4 camera = EffectScene::current().cameraOrientation();
    for (size_t i = 0; i < effectTemplate->layers.size() && i < layers.size(); ++i) {
        const EffectFiles::EffectLayerData& d = effectTemplate->layers[i].data;
        XObj& obj = *layers[i];
        // A one-shot layer plays only inside its own window, both ends included; a looping effect
        // ignores the windows.
        if (!obj.bound() || !(loop || (h >= d.startTime && h <= d.endTime))) {
            obj.active = false;
            continue;
        }
        obj.active = true;
        // For a one-shot layer with a window of 200 to 800, an h of 500 gives a local time of 300.
        const uint32_t local = (loop ? t % d.endTime : h) - d.startTime;
        if (travelFrom) {
            if (d.travels && travelTo) {
                const uint32_t span = d.endTime - d.startTime;
                // In that same window an h of 350 is 150 into a span of 600, so the layer stands a
                // quarter of the way to the target.
                const float along = static_cast<float>((h - d.startTime) % span) / static_cast<float>(span);
                travelFrom->lerp(position, *travelTo, along);
            } else {
                // All layers share the one position field, so a layer that stays with the owner
                // must undo the move of a travelling layer before it.
                position = *travelFrom;
            }
        }
        poseLayer(i, sampleLayer(effectTemplate->layers[i], local), h, camera);
    }
}

// Writes one layer's vertices for this frame from its sampled keys. It always starts from the
// mesh's source vertices, never from last frame's result, so no error builds up.
void XEffect::poseLayer(size_t index, const EffectLayerSample& s, uint32_t h, const Matrix4& camera) {
    const EffectFiles::EffectLayerData& d = effectTemplate->layers[index].data;
    XObj& obj = *layers[index];
    obj.texture = s.texture;
    if (d.objectId >= EffectFiles::FIRST_EMITTER_ID) {
        // Emitters follow the effect's place and the key offset, never its rotation or scale.
        auto& particles = static_cast<XPObj&>(obj);
        particles.emitterPosition = position;
        particles.emitterPosition.addAssign(s.position);
        particles.commit();
        return;
    }
    const Vec3 sc(s.scale.x * scale, s.scale.y * scale, s.scale.z * scale);
    const uint32_t colour = effectVertexColour(s);
    Vec3 offset;
    // The key position turns and scales with the effect: at scale 2, without a turn, a key of (0,
    // 3, 0) on an effect at (10, 0, 0) gives (10, 6, 0).
    rotation.rotate(offset, s.position);
    offset.scale(offset, scale);
    offset.addAssign(position);
    const std::vector<EffectFiles::EffectVertex>& source = obj.mesh->vertices;
    // A camera-facing quad takes its corners from the scale alone: a width of 2 spans -1 to 1
    // before the camera's turn. The mesh supplies just the texture coordinates and indices.
    if (d.type == 0) {
        const Vec3 corners[4] = {{sc.x / 2, -sc.y / 2, 0},
                                 {-sc.x / 2, -sc.y / 2, 0},
                                 {sc.x / 2, sc.y / 2, 0},
                                 {-sc.x / 2, sc.y / 2, 0}};
        for (int c = 0; c < 4; ++c) {
            Vec3 v;
            Vantrel::transformDirection(corners[c], camera, v);
            v.addAssign(offset);
            obj.vertices[c].x = v.x;
            obj.vertices[c].y = v.y;
            obj.vertices[c].z = v.z;
            obj.vertices[c].color = colour;
        }
    } else {
        Quaternion turnX, turnY;
        // Type 1 keeps the mesh's shape but holds it towards the camera: the x angle of the key
        // rotation, a quarter turn about y, then the camera's turn. The effect's own rotation
        // moves only its offset.
        if (d.type == 1) {
            turnX.setRotationX(effectXAngle(s.rotation));
            turnY.setRotationY(Vantrel::Math::HALF_PI);
        }
        for (size_t i = 0; i < source.size(); ++i) {
            Vec3 v(source[i].x * sc.x, source[i].y * sc.y, source[i].z * sc.z);
            if (d.type == 1) {
                turnX.rotate(v, v);
                turnY.rotate(v, v);
                Vantrel::transformDirection(v, camera, v);
                v.addAssign(offset);
            } else {
                // Other types stay in the effect's own space: key rotation, then the scaled key
                // position, then the effect's rotation and place. This puts the key position at
                // the same point as the offset above.
                Vec3 keyed;
                s.rotation.rotate(keyed, v);
                Vec3 p;
                s.position.scale(p, scale);
                keyed.addAssign(p);
                rotation.rotate(v, keyed);
                v.addAssign(position);
            }
            obj.vertices[i].x = v.x;
            obj.vertices[i].y = v.y;
            obj.vertices[i].z = v.z;
            obj.vertices[i].color = colour;
        }
    }
    // Moves one full texture width in 5000 ms: at 2500 the shift is 0.5. It is added to the source
    // coordinate, so it does not pile up from frame to frame. Bit 1 scrolls u and bit 2 scrolls v.
    const float shift = static_cast<float>(h % SCROLL_PERIOD_MS) * SCROLL_PER_MS;
    for (size_t i = 0; i < obj.vertices.size(); ++i) {
        if (d.scrollFlags & 1) obj.vertices[i].u = source[i].u + shift;
        if (d.scrollFlags & 2) obj.vertices[i].v = source[i].v + shift;
    }
    obj.commit();
}

// Shows what the last update posed, and nothing if that update found the effect waiting, finished
// or culled.
void XEffect::draw(Platform::GfxDevice* device) const {
    if (!device || !alive || !started || !visible || !effectTemplate) return;
    // Batched layers have no vertex buffer of their own, so an effect drawn alone goes through a
    // temporary batch.
    if (layerStorage == XObjStorage::BATCHED) {
        EffectLayerBatch own;
        addTo(own);
        own.draw(device);
        return;
    }
    for (size_t i = 0; i < effectTemplate->layers.size() && i < layers.size(); ++i) {
        const EffectFiles::EffectLayerData& d = effectTemplate->layers[i].data;
        const XObj& obj = *layers[i];
        // Emitters are skipped here, as are layers outside their window and meshes without an
        // index buffer.
        if (d.objectId >= EffectFiles::FIRST_EMITTER_ID || !obj.active || !obj.bound() ||
            !obj.mesh->indexBuffer)
            continue;
        device->setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
        // Blend mode 1 covers what lies behind according to alpha; other modes add light to it.
        device->setRenderState(Platform::RS_DESTBLEND,
                               d.blend == 1 ? Platform::BLEND_INVSRCALPHA : Platform::BLEND_ONE);
        device->setTexture(0, obj.texture ? obj.texture->getTexture() : nullptr);
        device->setVertexShader(XEFFECT_VERTEX_FORMAT);
        device->setIndices(obj.mesh->indexBuffer, 0);
        device->setStreamSource(0, obj.vertexBuffer(), EFFECT_STRIDE);
        device->drawIndexedPrimitive(Platform::PT_TRIANGLELIST, 0, static_cast<uint32_t>(obj.vertices.size()),
                                     0, static_cast<uint32_t>(obj.mesh->indices.size() / 3));
    }
}

// Effects with buffers of their own add nothing. The indices come from memory, so unlike in draw
// no index buffer is required.
void XEffect::addTo(EffectLayerBatch& batch) const {
    if (layerStorage != XObjStorage::BATCHED || !alive || !started || !visible || !effectTemplate) return;
    for (size_t i = 0; i < effectTemplate->layers.size() && i < layers.size(); ++i) {
        const EffectFiles::EffectLayerData& d = effectTemplate->layers[i].data;
        const XObj& obj = *layers[i];
        if (d.objectId >= EffectFiles::FIRST_EMITTER_ID || !obj.active || !obj.bound()) continue;
        batch.add(obj.texture, d.blend, obj.vertices, obj.mesh->indices);
    }
}

// An id and type that are both 0 mean no owner, or no target.
bool UserXEffect::init(uint32_t templateId, int32_t owner, int32_t ownerKind, int32_t target,
                       int32_t targetKind, uint32_t delay, bool loops, float scaleBy, uint32_t now) {
    ownerId = owner;
    ownerType = ownerKind;
    targetId = target;
    targetType = targetKind;
    return initFollowing(USER, templateId, delay, loops, scaleBy, now);
}

void UserXEffect::update(uint32_t now, float cullDistance) {
    uint32_t t = 0;
    if (!begin(now, t)) return;
    EffectScene& scene = EffectScene::current();
    const bool hasOwner = ownerId != 0 || ownerType != 0, hasTarget = targetId != 0 || targetType != 0;
    Vec3 ownerAt, targetAt;
    Quaternion ownerTurn, targetTurn;
    // Losing the owner or a named target ends the effect, even if none of its layers travels.
    if (hasOwner && !scene.actorPlacement(ownerId, static_cast<uint8_t>(ownerType), ownerAt, ownerTurn)) {
        alive = false;
        return;
    }
    if (hasTarget &&
        !scene.actorPlacement(targetId, static_cast<uint8_t>(targetType), targetAt, targetTurn)) {
        alive = false;
        return;
    }
    if (hasOwner) {
        position = ownerAt;
        rotation = ownerTurn;
    }
    // Travel needs both ends; with an owner alone the layers stay on it, and with neither the
    // effect keeps the place it has.
    playLayers(t, cullDistance, hasOwner ? &ownerAt : nullptr, hasOwner && hasTarget ? &targetAt : nullptr);
}

// The four weapon joints form two pairs, the first for battle mode 1 and the second for other
// modes. With joints 10, 11, 20 and 21, hand 2 in battle mode 3 gives 21. A hand other than 0 or 1
// counts as the second.
int32_t jointEffectJoint(uint8_t hand, int32_t jointIndex, int battleMode, const int32_t weaponJoints[4]) {
    if (hand == 0) return jointIndex;
    if (hand == 1) return battleMode == 1 ? weaponJoints[0] : weaponJoints[2];
    return battleMode == 1 ? weaponJoints[1] : weaponJoints[3];
}

bool JointXEffect::init(uint32_t templateId, int32_t owner, uint8_t ownerKind, uint8_t whichHand,
                        int32_t joint, int follow, uint32_t delay, bool loops, float scaleBy, uint32_t now) {
    ownerId = owner;
    ownerType = ownerKind;
    hand = whichHand;
    jointIndex = joint;
    followRotation = follow;
    return initFollowing(JOINT, templateId, delay, loops, scaleBy, now);
}

void JointXEffect::update(uint32_t now, float cullDistance) {
    uint32_t t = 0;
    if (!begin(now, t)) return;
    EffectScene& scene = EffectScene::current();
    int battleMode = 0;
    int32_t weaponJoints[4] = {};
    // Battle mode and weapon joints are read anew each frame, so the effect moves to the other
    // joint when the owner changes mode. A missing owner ends it.
    if (!scene.jointOwner(ownerId, ownerType, battleMode, weaponJoints)) {
        alive = false;
        return;
    }
    Vec3 at;
    Quaternion turn;
    // A joint the pose lacks leaves the effect where it was.
    if (scene.jointPlacement(ownerId, ownerType, jointEffectJoint(hand, jointIndex, battleMode, weaponJoints),
                             at, turn)) {
        position = at;
        // Any other value keeps the rotation set at the start while the place still follows the
        // joint.
        if (followRotation == 1) rotation = turn;
    }
    // Null travel points leave the position just taken from the joint in force for every layer.
    playLayers(t, cullDistance, nullptr, nullptr);
}
