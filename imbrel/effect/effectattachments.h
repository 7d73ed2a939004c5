#pragma once
// The effects that belong to something other than the effect manager: the joint effects of monsters
// and equipped items, the weapon trails' tables and the map effects. The effect manager calls these
// at its load, update, draw and release. Unless something else is installed they reach the game's
// joint-effect, trail and map-effect managers (GameEffectAttachments, effectattachments.cpp);
// `none()` is NoEffectAttachments, for tests that want the manager alone.
#include <cstdint>

namespace Platform {
class GfxDevice;
}

class EffectAttachments {
public:
    virtual ~EffectAttachments() = default;

    // The joint-effect and weapon-trail tables; only when the effect textures loaded.
    virtual void loadTables() = 0;
    // After the load: the map effects start over.
    virtual void resetMapEffects() = 0;
    // After the manager's effects and the damage numbers: the map effects, then the item and monster
    // joint effects.
    virtual void update(uint32_t now) = 0;
    virtual void draw(Platform::GfxDevice* device) = 0;
    // Before the emitter records and meshes go: their effects hold emitters and buffers.
    virtual void release() = 0;

    virtual void spawnMobJointEffects(int speciesIndex, int32_t actorId, uint8_t actorType) = 0;
    virtual void stopMobJointEffects(int32_t actorId, uint8_t actorType) = 0;
    virtual void spawnItemJointEffects(int32_t itemId, int32_t actorId, uint8_t actorType) = 0;
    virtual void stopItemJointEffects(int32_t actorId, uint8_t actorType) = 0;

    static EffectAttachments& current();
    static EffectAttachments& none();
    // Null goes back to the game's attachments. The caller keeps ownership.
    static void install(EffectAttachments* attachments);
};

// The manager alone: no tables, map effects or joint effects are attached to it.
class NoEffectAttachments : public EffectAttachments {
public:
    void loadTables() override {}
    void resetMapEffects() override {}
    void update(uint32_t) override {}
    void draw(Platform::GfxDevice*) override {}
    void release() override {}
    void spawnMobJointEffects(int, int32_t, uint8_t) override {}
    void stopMobJointEffects(int32_t, uint8_t) override {}
    void spawnItemJointEffects(int32_t, int32_t, uint8_t) override {}
    void stopItemJointEffects(int32_t, uint8_t) override {}
};
