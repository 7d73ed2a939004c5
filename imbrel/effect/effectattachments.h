#pragma once
// The effects that belong to something other than the effect manager: the joint effects of monsters
// and equipped items, the weapon trails' tables and the map effects. The effect manager calls these
// at its load, update, draw and release. By default they reach the game's joint-effect, trail and
// map-effect managers; `none()` is the do-nothing form for tests that want the manager alone.
#include <cstdint>

namespace Platform {
class GfxDevice;
}

class EffectAttachments {
public:
    virtual ~EffectAttachments() = default;

    // The joint-effect and weapon-trail tables; only when the effect textures loaded.
    virtual void loadTables() {}
    // After the load: the map effects start over.
    virtual void resetMapEffects() {}
    // After the manager's effects and the damage numbers: the map effects, then the item and monster
    // joint effects.
    virtual void update(uint32_t /*now*/) {}
    virtual void draw(Platform::GfxDevice* /*device*/) {}
    // Before the emitter records and meshes go: their effects hold emitters and buffers.
    virtual void release() {}

    virtual void spawnMobJointEffects(int /*speciesIndex*/, int32_t /*actorId*/, uint8_t /*actorType*/) {}
    virtual void stopMobJointEffects(int32_t /*actorId*/, uint8_t /*actorType*/) {}
    virtual void spawnItemJointEffects(int32_t /*itemId*/, int32_t /*actorId*/, uint8_t /*actorType*/) {}
    virtual void stopItemJointEffects(int32_t /*actorId*/, uint8_t /*actorType*/) {}

    static EffectAttachments& current();
    static EffectAttachments& none();
    // Null goes back to the game's attachments. The caller keeps ownership.
    static void install(EffectAttachments* attachments);
};
