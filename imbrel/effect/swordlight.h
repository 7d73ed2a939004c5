#pragma once
// Weapon trails: which trails a weapon item or a monster species has, and the trail geometry an actor
// carries. The actor builds one trail per definition with its model, restarts them when an attack
// begins and updates them every frame. The ribbon itself (sampling the joint into a strip, drawing it)
// belongs to the effects work that is not built yet: until then a trail keeps its start and stop
// state, samples nothing and draws nothing.
#include <cstdint>
#include <map>
#include <vector>

#include "vantrel/scene/vgeometry.h"
#include "vantrel/scene/vmath.h"

struct SwordLightDef {
    int32_t segments = 0;  // how often the texture repeats along the ribbon
    Vantrel::Vec3 tipOffset;
    // Weapon items: the hand (1, 2, or 3 for both). Monsters: the joint index itself.
    int32_t hand = 0;
    int32_t colorOp = 0;  // 1 adds the texture to the vertex colour, others multiply
};

using SwordLightList = std::vector<SwordLightDef>;

class SwordLightTable {
public:
    // Species ids with a slot for monster trails.
    static constexpr int MOB_TRAIL_SLOTS = 170;

    static SwordLightTable& instance();

    // The weapon item's trails (players), or null.
    const SwordLightList* getItemTrail(int32_t itemId) const;
    // The species' trails (every other actor), or null; species outside the slots have none.
    const SwordLightList* getMobTrail(int speciesIndex) const;

    // Lines of the trail files, in file order (the effects work's loaders; tests).
    void addItemTrail(int32_t itemId, const SwordLightDef& def) { items_[itemId].push_back(def); }
    // False for a species outside the slots.
    bool addMobTrail(int speciesIndex, const SwordLightDef& def);
    void clear();

private:
    std::map<int32_t, SwordLightList> items_;
    std::map<int, SwordLightList> mobs_;
};

class SwordLightEffect : public Vantrel::GGeometry {
public:
    // The joint sampled until the actor sets one.
    static constexpr int DEFAULT_JOINT = 44;
    static constexpr int MAX_SAMPLES = 120;
    // The action state in which a trail runs: performing a skill.
    static constexpr int ATTACK_STATE = 5;

    void setup(const SwordLightDef& def) { def_ = def; }
    const SwordLightDef& definition() const { return def_; }
    void setJoint(int joint) { joint_ = joint; }
    int joint() const { return joint_; }

    // An attack begins: an empty ribbon that grows from now on.
    void start() {
        sampleCount_ = 0;
        active_ = true;
    }
    void stop() {
        active_ = false;
        sampleCount_ = 0;
    }
    bool isActive() const { return active_; }
    int sampleCount() const { return sampleCount_; }

    // Every frame: the trail ends as soon as its owner stops attacking.
    void updateFor(int ownerActionState) {
        if (ownerActionState != ATTACK_STATE) stop();
    }

    void countStats(Vantrel::GDrawStatistics&) override {}
    void draw() override {}
    bool isEnabled() const override { return active_; }
    int typeCodeA() const override { return 3; }
    int typeCodeB() const override { return 5; }
    int typeCodeC() const override { return 3; }
    // Never culled by its bound: the box stays empty.
    void computeBox() override { clearBoxChanged(); }

private:
    SwordLightDef def_;
    int joint_ = DEFAULT_JOINT;
    int sampleCount_ = 0;
    bool active_ = false;
};
