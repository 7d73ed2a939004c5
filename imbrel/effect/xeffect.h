#pragma once
// Effect templates resolved to textures, and the instances that play them: a plain effect at a place
// and one that follows an actor (its travelling layers fly to a target actor). Every layer writes
// world-space vertices; the scene pass has set the identity world transform before effects draw.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imbrel/effect/effectfiles.h"
#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxDevice;
class GfxVertexBuffer;
class GfxIndexBuffer;
}  // namespace Platform
namespace Vantrel {
class GHTex;
class ParticleEmitter;
}  // namespace Vantrel
class EffectLayerBatch;

// What effects ask of the world: actors by id, the local player, the camera. The default reaches the
// actor registry; tests install their own.
class EffectScene {
public:
    virtual ~EffectScene() = default;
    // The actor's position and rotation; false when it is not registered.
    virtual bool actorPlacement(int32_t id, uint8_t type, Vantrel::Vec3& position,
                                Vantrel::Quaternion& rotation);
    // False when there is no local player.
    virtual bool localPlayerPosition(Vantrel::Vec3& position);
    // The position of an actor that damage numbers may float over: false when it is not registered
    // or its animation has stopped.
    virtual bool damageOwnerPosition(int32_t id, uint8_t type, Vantrel::Vec3& position);
    virtual void playSoundAtActor(int soundClass, int32_t soundId, int32_t id, uint8_t type);
    // Uniform in [0, 1].
    virtual float random();
    // An owner of joint effects: its battle mode and its species' four weapon joints (battle first
    // hand, battle second hand, peace first hand, peace second hand). False when it is not registered.
    virtual bool jointOwner(int32_t id, uint8_t type, int& battleMode, int32_t weaponJoints[4]);
    // The joint's place and turn on the owner's pose; false when the pose has no such joint.
    virtual bool jointPlacement(int32_t id, uint8_t type, int32_t joint, Vantrel::Vec3& position,
                                Vantrel::Quaternion& rotation);
    // The camera's orientation (its world matrix without translation).
    virtual Vantrel::Matrix4 cameraOrientation();
    virtual Platform::GfxDevice* device();

    static EffectScene& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(EffectScene* scene);
};

struct EffectTemplateLayer {
    EffectFiles::EffectLayerData data;
    std::vector<Vantrel::GHTex*> textures;  // null for a frame whose name is not in the texture list
};

struct EffectTemplate {
    uint32_t id = 0;
    uint32_t duration = 0;
    std::vector<EffectTemplateLayer> layers;
};

struct EffectLayerSample {
    Vantrel::GHTex* texture = nullptr;
    Vantrel::Vec3 position;
    Vantrel::Vec3 scale{1, 1, 1};
    Vantrel::Quaternion rotation;
    Vantrel::Vec3 color{1, 1, 1};
    float alpha = 1.0f;
};
// The layer at local time t (ms from its start, unsigned).
EffectLayerSample sampleLayer(const EffectTemplateLayer& layer, uint32_t t);

// One effect mesh: the shared vertices and the index buffer every layer of it draws with.
struct XObjMesh {
    std::vector<uint16_t> indices;
    std::vector<EffectFiles::EffectVertex> vertices;
    Platform::GfxIndexBuffer* indexBuffer = nullptr;

    // Takes the parsed mesh and writes its index buffer (false when the device refuses one).
    bool build(EffectFiles::MeshData&& data, Platform::GfxDevice* device);
    void releaseIndexBuffer();
    bool empty() const { return vertices.empty(); }
};

// Where a mesh layer's posed vertices go: a dynamic vertex buffer of the layer's own, rewritten and
// drawn layer by layer, or only the layer's own list, gathered at draw time with the layers of other
// instances into an EffectLayerBatch (the joint effects, one or more for every actor).
enum class XObjStorage { OWN_BUFFER, BATCHED };

// A layer of an instance: a private copy of its mesh, posed every frame into its vertex buffer or, when
// batched, only into its list. A layer that cannot bind (no mesh, a quad of fewer than four vertices,
// no vertex buffer where it needs one, a particle layer without an emitter) is never posed, committed
// or drawn.
class XObj {
public:
    virtual ~XObj();
    bool bindMesh(const XObjMesh* mesh, Platform::GfxDevice* device,
                  XObjStorage storage = XObjStorage::OWN_BUFFER);
    // Copies the working vertices to the buffer; a failed lock skips the frame. A batched layer has
    // nothing to copy.
    virtual void commit();
    // A mesh layer's own answer, not a default: it draws once its vertex buffer exists, or once its
    // mesh is copied when it is batched.
    virtual bool bound() const {
        return storage_ == XObjStorage::BATCHED ? mesh != nullptr && !vertices.empty()
                                                : vertexBuffer_ != nullptr;
    }

    bool active = false;
    const XObjMesh* mesh = nullptr;
    Vantrel::GHTex* texture = nullptr;
    std::vector<EffectFiles::EffectVertex> vertices;
    Platform::GfxVertexBuffer* vertexBuffer() const { return vertexBuffer_; }

private:
    Platform::GfxVertexBuffer* vertexBuffer_ = nullptr;
    XObjStorage storage_ = XObjStorage::OWN_BUFFER;
};

// A particle layer: it owns an emitter of the global list, which the particle manager steps and draws;
// the pose only moves it.
class XPObj : public XObj {
public:
    explicit XPObj(std::unique_ptr<Vantrel::ParticleEmitter> e);
    ~XPObj() override;
    void commit() override;
    bool bound() const override { return emitter != nullptr; }

    std::unique_ptr<Vantrel::ParticleEmitter> emitter;
    Vantrel::Vec3 emitterPosition;
};

class XEffect {
public:
    enum Kind { PLAIN = 0, USER = 1, MAP = 2, JOINT = 4 };

    XEffect() = default;
    virtual ~XEffect() = default;
    XEffect(const XEffect&) = delete;
    XEffect& operator=(const XEffect&) = delete;

    // False (template left null) when the id is unknown.
    bool init(uint32_t templateId, const Vantrel::Vec3& position, const Vantrel::Quaternion& rotation,
              uint32_t delay, bool loop, float scale, uint32_t now);
    virtual void update(uint32_t now, float cullDistance);
    // Draws the shown mesh layers, those of a batched effect through a batch of their own.
    void draw(Platform::GfxDevice* device) const;
    // Adds the shown mesh layers of a batched effect to `batch`; an effect of own buffers adds nothing.
    void addTo(EffectLayerBatch& batch) const;

    int kind = PLAIN;
    bool alive = true;
    const EffectTemplate* effectTemplate = nullptr;
    Vantrel::Vec3 position;
    Vantrel::Quaternion rotation;
    std::vector<std::unique_ptr<XObj>> layers;
    bool loop = false;
    uint32_t startTime = 0;
    bool started = false;
    bool visible = false;
    float scale = 1.0f;
    // How the layers made at init keep their vertices.
    XObjStorage layerStorage = XObjStorage::OWN_BUFFER;

protected:
    bool createLayers();
    // An effect placed by its owner at each update, made at the origin.
    bool initFollowing(Kind k, uint32_t templateId, uint32_t delay, bool loop, float scale, uint32_t now);
    // Steps 1-3 of an update: false without a template, while the effect waits and once it has
    // ended; t is its time since start.
    bool begin(uint32_t now, uint32_t& t);
    // Culling and the layers, once the placement is known.
    void playLayers(uint32_t t, float cullDistance, const Vantrel::Vec3* travelFrom,
                    const Vantrel::Vec3* travelTo);
    void poseLayer(size_t index, const EffectLayerSample& sample, uint32_t h, const Vantrel::Matrix4& camera);
};

class UserXEffect : public XEffect {
public:
    bool init(uint32_t templateId, int32_t ownerId, int32_t ownerType, int32_t targetId, int32_t targetType,
              uint32_t delay, bool loop, float scale, uint32_t now);
    void update(uint32_t now, float cullDistance) override;

    int32_t ownerId = 0;
    int32_t ownerType = 0;
    int32_t targetId = 0;
    int32_t targetType = 0;
};

// The joint a joint effect follows: `jointIndex` for hand 0; otherwise the weapon joint of the hand
// (1 the first, any other the second) in the owner's stance (battle mode 1, else peace).
int32_t jointEffectJoint(uint8_t hand, int32_t jointIndex, int battleMode, const int32_t weaponJoints[4]);

// Its mesh layers are batched: a registry full of monsters brings one or more of these each.
class JointXEffect : public XEffect {
public:
    JointXEffect() { layerStorage = XObjStorage::BATCHED; }
    bool init(uint32_t templateId, int32_t ownerId, uint8_t ownerType, uint8_t hand, int32_t jointIndex,
              int followRotation, uint32_t delay, bool loop, float scale, uint32_t now);
    void update(uint32_t now, float cullDistance) override;

    int32_t ownerId = 0;
    uint8_t ownerType = 0;
    uint8_t hand = 0;
    int32_t jointIndex = 0;
    int followRotation = 1;
};

// An effect a map-effect record placed; the map-effect manager keeps its record's index.
class MapXEffect : public XEffect {
public:
    MapXEffect() { kind = MAP; }
    int mapIndex = -1;
};

class XEffectTemplateTable {
public:
    static XEffectTemplateTable& instance();
    // The list and its templates; textures are looked up in `textureOf`.
    void load(const char* listPath, const std::function<Vantrel::GHTex*(const std::string&)>& textureOf);
    // A template built in memory (tests, tools); false when the id is taken.
    bool add(EffectTemplate&& t);
    const EffectTemplate* find(uint32_t id) const;
    void clear() { templates_.clear(); }
    size_t size() const { return templates_.size(); }

private:
    std::map<uint32_t, std::unique_ptr<EffectTemplate>> templates_;
};
