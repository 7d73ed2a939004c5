#pragma once
// Effects fixed to a joint of an actor's skeleton: the monster species' own (a glowing eye, a burning
// claw) and those of equipped items. Each manager keeps its table's lines by key and its own live
// instances, apart from the effect manager's list, so the effect manager's stop calls never reach
// them. An instance lives until its owner's effects are stopped, its owner leaves the registry (its
// update then ends it) or the manager is cleared. Main thread only.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "imbrel/effect/effectbatch.h"
#include "imbrel/effect/effectlists.h"
#include "imbrel/effect/xeffect.h"

namespace Platform {
class GfxDevice;
}

class JointEffectInstances {
public:
    virtual ~JointEffectInstances() = default;

    // Marks the owner's effects ended; the next update deletes them. The type compares as a byte.
    bool stopFor(int32_t ownerId, int32_t ownerType);
    // Steps every instance and deletes those that ended.
    void update(uint32_t now, float cullDistance);
    // Every shown instance's mesh layers, one draw for each texture and blend among them.
    void draw(Platform::GfxDevice* device) const;
    void clearEffects() { effects_.clear(); }
    const std::list<std::unique_ptr<JointXEffect>>& effects() const { return effects_; }

protected:
    // A looping instance without delay; an unknown template makes none.
    void spawn(int32_t templateId, int32_t ownerId, uint8_t ownerType, uint8_t hand, int32_t jointIndex,
               bool followRotation, float scale);
    // The whole table file; false (logged) when it is missing.
    static bool readList(const char* path, std::vector<unsigned char>& bytes);

private:
    std::list<std::unique_ptr<JointXEffect>> effects_;
    // Filled and drawn each frame; its storage stays for the next.
    mutable EffectLayerBatch batch_;
};

class MobJointXEffectManager : public JointEffectInstances {
public:
    static MobJointXEffectManager& instance();
    bool load(const char* path = EffectLists::MOB_JOINT_PATH);
    void addDefinition(const EffectLists::MobJointLine& line) {
        definitions_[line.speciesId].push_back(line);
    }
    // The species' effects on the owner's joints, in file order; false when the species has none.
    bool spawnFor(int32_t speciesId, int32_t ownerId, uint8_t ownerType);
    void clearDefinitions() { definitions_.clear(); }

private:
    std::map<int32_t, std::vector<EffectLists::MobJointLine>> definitions_;
};

class ItemJointXEffectManager : public JointEffectInstances {
public:
    static ItemJointXEffectManager& instance();
    bool load(const char* path = EffectLists::ITEM_JOINT_PATH);
    void addDefinition(const EffectLists::ItemJointLine& line) { definitions_[line.itemId].push_back(line); }
    // The item's effects on the owner's joints, in file order; false when the item has none.
    bool spawnFor(int32_t itemId, int32_t ownerId, uint8_t ownerType);
    void clearDefinitions() { definitions_.clear(); }

private:
    std::map<int32_t, std::vector<EffectLists::ItemJointLine>> definitions_;
};
