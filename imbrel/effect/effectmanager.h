#pragma once
// The owner of the shared effect resources (textures, meshes, templates, the special-move table) and
// of every free-standing effect; the characters and the session reach it through EffectLink, which it
// fills once it is installed. init runs on the loader thread while the main thread keeps firing the
// delayed commands, so the loaded tables are published under a lock.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imbrel/effect/effectlink.h"
#include "imbrel/effect/xeffect.h"

class EffectManager : public EffectLink {
public:
    static constexpr int32_t GROUND_MARKER_ID = 380002001;
    static constexpr int32_t MONSTER_MARKER_ID = 380001001;
    static constexpr uint32_t TEXTURE_IDLE_MS = 120000;

    static EffectManager& instance();
    ~EffectManager() override;

    // Loads the data (the loader's step after the tables) and installs the manager as the effect link.
    void init();
    void load();
    // Releases effects, meshes and textures while the device still exists.
    void release();

    // Null for an empty list, and when the name is not found by the list's halving search.
    Vantrel::GHTex* findTexture(const std::string& name) const;
    const XObjMesh* mesh(uint32_t id) const { return id < meshes_.size() ? &meshes_[id] : nullptr; }
    size_t meshCount() const { return meshes_.size(); }
    size_t textureCount() const { return textures_.size(); }
    // The texture list in its order (the particle editor offers it); null past the end.
    Vantrel::GHTex* texture(size_t index) const {
        return index < textures_.size() ? textures_[index].get() : nullptr;
    }

    bool spawnXEffect(int32_t templateId, const Vantrel::Vec3& position, const Vantrel::Quaternion& rotation,
                      uint32_t delay, bool loop, float scale) override;
    bool spawnUserXEffect(const UserEffectSpawn& spawn) override;
    void stopUserXEffect(int32_t templateId, int32_t ownerId, uint8_t ownerType) override;
    void stopXEffects(int32_t templateId) override;
    void clearEffects();
    const SkillEffectEntry* findSkillEffect(int speciesId) const override;
    int32_t stateEffectId(int stateKind) const override;
    void spawnDamageNumber(int32_t value, int32_t actorId, uint8_t actorType, uint32_t delayMs,
                           int style) override;
    void spawnDamageText(int32_t actorId, uint8_t actorType, uint32_t delayMs) override;
    // Joint effects belong to the attachments (effectattachments.h).
    void spawnMobJointEffects(int speciesIndex, int32_t actorId, uint8_t actorType) override;
    void stopMobJointEffects(int32_t actorId, uint8_t actorType) override;
    void spawnItemJointEffects(int32_t itemId, int32_t actorId, uint8_t actorType) override;
    void stopItemJointEffects(int32_t actorId, uint8_t actorType) override;
    size_t effectCount() const { return effects_.size(); }
    const std::list<std::unique_ptr<XEffect>>& effects() const { return effects_; }

    // The cull distance is half the registry's squared view distance.
    void update(uint32_t now, float viewDistanceSquared);
    void update();
    // The manager's own effects; drawAll adds the attached ones (joint and map effects).
    void draw(Platform::GfxDevice* device) const;
    void drawAll(Platform::GfxDevice* device) const;

    // The delayed-command queue the session built; the manager forwards to it, since the session
    // layer owns the command poster the queue posts through.
    void queueDelayedEffect(uint32_t delayMs, int command, int a1, int a2, int a3, int a4) override;
    void fireDueEffects();
    void clearDelayedEffects();

    int32_t markerIds[3] = {380002001, 380002002, 380002003};
    int32_t monsterMarkerId = MONSTER_MARKER_ID;

private:
    EffectManager() = default;
    void loadMeshes();

    std::vector<std::unique_ptr<Vantrel::GHTex>> textures_;
    std::list<std::unique_ptr<XEffect>> effects_;
    std::map<int32_t, SkillEffectEntry> skillEffects_;
    std::vector<XObjMesh> meshes_;
};
