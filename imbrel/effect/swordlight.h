#pragma once
// Weapon trails: which trails a weapon item or a monster species has, and the ribbon an actor carries
// for each. The actor builds one trail per definition with its model, restarts them when an attack
// begins, and every frame ends them once the attack is over and feeds them the joint's place and turn.
// A trail keeps up to 121 vertex pairs (blade tip and joint), eight more per frame, seven of them
// interpolated between this frame's joint and the last; its colours fall from 128 at the newest pair
// to 0 at the oldest. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imbrel/effect/effectfiles.h"
#include "vantrel/scene/vgeometry.h"
#include "vantrel/scene/vmath.h"

namespace Vantrel {
class GHTex;
}

struct SwordLightDef {
    int32_t segments = 0;  // how often the texture repeats along the ribbon
    Vantrel::Vec3 tipOffset;
    // Weapon items: the hand (1, 2, or 3 for both). Monsters: the joint index itself.
    int32_t hand = 0;
    int32_t colorOp = 0;  // 1 adds the texture to the vertex colour, others multiply
    // An effect texture, or null (the default texture) when the list names none that is loaded.
    Vantrel::GHTex* texture = nullptr;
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

    // The trail files; false (logged) when missing. Texture names are looked up by their full path.
    using TextureLookup = Vantrel::GHTex* (*)(const std::string& path);
    bool loadItemTrails(const char* path, TextureLookup textureOf);
    bool loadMonsterTrails(const char* path, TextureLookup textureOf);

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
    static constexpr int PAIRS = MAX_SAMPLES + 1;
    static constexpr int PAIRS_PER_SAMPLE = 8;
    // The action state in which a trail runs: performing a skill.
    static constexpr int ATTACK_STATE = 5;
    static constexpr uint32_t VERTEX_FORMAT = 0x142;  // position, diffuse, one coordinate pair

    // Keeps the definition and writes every pair's texture coordinates and colours; the shared trail
    // states join the geometry when the world has made them.
    void setup(const SwordLightDef& def);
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
    // The joint's world place and turn this frame; nothing while inactive.
    void sample(const Vantrel::Vec3& joint, const Vantrel::Quaternion& rotation);
    // Pair k: vertex 2k the tip, 2k + 1 the joint.
    const EffectFiles::EffectVertex& vertex(int index) const { return vertices_[index]; }
    // Triangles the strip draws: the oldest pairs are left out.
    int triangleCount() const { return 2 * sampleCount_ - 32; }

    void countStats(Vantrel::GDrawStatistics&) override {}
    void draw() override;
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
    Vantrel::Quaternion previousRotation_;
    EffectFiles::EffectVertex vertices_[2 * PAIRS];
};
