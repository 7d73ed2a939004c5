// The effects the demo hangs on a worn weapon keep to the weapon's own size and shape. A joint effect
// turns with its weapon joint (held ahead in the fist, hung down at the hip): a layer lying on a mesh
// stands up there as a flat shape beside the hand, so only billboards glint there, and small ones. The
// sword's light trail runs along the blade, from the grip to the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "demoset.h"
#include "imbrel/character/coreskin.h"
#include "imbrel/effect/effectfiles.h"
#include "imbrel/effect/effectlists.h"

namespace {

using demoset::bytesOf;

std::map<uint32_t, EffectFiles::EffectTemplateData> demoTemplates() {
    std::map<uint32_t, EffectFiles::EffectTemplateData> out;
    for (const auto& [name, bytes] : demoset::demo().entries) {
        if (!name.starts_with(EffectFiles::TEMPLATE_FOLDER)) continue;
        if (auto t = EffectFiles::parseTemplate(bytesOf(bytes), bytes.size(), name.c_str())) out[t->id] = *t;
    }
    return out;
}

// The farthest point of an item mesh from its origin, where a hand or hip holds it.
Vantrel::Vec3 farthestPoint(const std::string& skinPath) {
    const std::string& bytes = demoset::entry(skinPath);
    CoreStaticSkin skin;
    std::string why;
    EXPECT_TRUE(skin.load(bytesOf(bytes), bytes.size(), &why)) << skinPath << ": " << why;
    Vantrel::Vec3 far;
    float most = -1;
    for (const SkinVertex& v : skin.vertices()) {
        const float d =
            v.position.x * v.position.x + v.position.y * v.position.y + v.position.z * v.position.z;
        if (d > most) most = d, far = v.position;
    }
    return far;
}

// Each demo weapon's joint effects are billboards no wider than a unit (the sword's guard is 0.6):
// the sword's glow was the standing light's template at 0.15, whose ground ring, 3.3 units square,
// stood beside the fist in battle and at the hip in peace, cyan over the grass and pink over the figure.
TEST(DemoWeaponEffects, JointEffectsAreSmallBillboards) {
    const std::map<uint32_t, EffectFiles::EffectTemplateData> templates = demoTemplates();
    const std::string& list = demoset::entry(EffectLists::ITEM_JOINT_PATH);
    const std::vector<EffectLists::ItemJointLine> lines =
        EffectLists::parseItemJoints(bytesOf(list), list.size(), EffectLists::ITEM_JOINT_PATH);
    ASSERT_FALSE(lines.empty());
    for (const EffectLists::ItemJointLine& line : lines) {
        SCOPED_TRACE(line.itemId);
        const auto found = templates.find(static_cast<uint32_t>(line.templateId));
        ASSERT_NE(found, templates.end()) << "template " << line.templateId;
        for (const EffectFiles::EffectLayerData& layer : found->second.layers) {
            EXPECT_EQ(layer.type, 0u) << "a layer lying on mesh " << layer.objectId;
            EXPECT_EQ(layer.objectId, 0u) << "drawn on the quad";
            for (const EffectFiles::EffectKey& key : layer.keys) {
                const float size = std::max({key.scale.x, key.scale.y, key.scale.z}) * line.scale;
                EXPECT_LE(size, 1.0f) << "a glint, not a sheet beside the hand";
            }
        }
    }
}

// The trail's tip (taken along the weapon joint, as the mesh is) lies at the blade's point: the
// sword's trail reached 40 units up, ten blades' lengths the other way from the 3.5-unit blade.
TEST(DemoWeaponEffects, TrailsRunToThePointOfTheBlade) {
    struct Case {
        int32_t item;
        const char* skin;
    } cases[] = {
        {10101, "data/item/skin/gi101.skn"},
    };
    const std::string& list = demoset::entry(EffectLists::ITEM_TRAIL_PATH);
    const std::vector<EffectLists::TrailLine> lines =
        EffectLists::parseTrails(bytesOf(list), list.size(), EffectLists::ITEM_TRAIL_PATH, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const Vantrel::Vec3 point = farthestPoint(c.skin);
        int trails = 0;
        for (const EffectLists::TrailLine& line : lines) {
            if (line.key != c.item) continue;
            ++trails;
            EXPECT_NEAR(line.tipOffset.x, 0.0f, 0.2f);
            EXPECT_NEAR(line.tipOffset.y, -3.5f, 0.2f);
            EXPECT_NEAR(line.tipOffset.z, 0.0f, 0.2f);
            const float dx = line.tipOffset.x - point.x, dy = line.tipOffset.y - point.y,
                        dz = line.tipOffset.z - point.z;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.3f) << "the mesh's point";
        }
        EXPECT_EQ(trails, 1);
    }
}

}  // namespace
