#pragma once
// A skeleton with motions built in memory from generated files, outside the managers, for the pose,
// mixer and skin tests.
#include <memory>
#include <vector>

#include "charfixture.h"
#include "imbrel/character/coreskin.h"

namespace chartest {

struct Skeleton {
    // `joints` as chainJoints lays them out; motions: (id, key count) with every key at rest.
    Skeleton(int joints, std::vector<std::pair<int32_t, int>> motions) {
        Bytes bytes = MkData::writeBindPose(POSE_ID, "test", chainJoints(joints));
        EXPECT_TRUE(pose.load(bytes.data(), bytes.size(), nullptr));
        actor.setPose(&pose);
        for (auto [id, keys] : motions)
            addMotion(id, std::vector<MkData::MotionKey>(static_cast<size_t>(keys)));
    }
    // One track per joint, every track with these keys.
    CoreAnimation* addMotion(int32_t id, const std::vector<MkData::MotionKey>& keys) {
        std::vector<MkData::MotionTrack> tracks;
        for (int j = 0; j < pose.getJointCount(); ++j) tracks.push_back({static_cast<uint32_t>(j), keys});
        Bytes bytes = MkData::writeMotion(id, POSE_ID, "m", tracks);
        auto a = std::make_unique<CoreAnimation>();
        EXPECT_TRUE(a->load(bytes.data(), bytes.size(), nullptr));
        EXPECT_EQ(id, actor.addAnimation(a.get()));
        animations.push_back(std::move(a));
        return animations.back().get();
    }
    CoreSkin* addSkin(const MkData::Mesh& mesh, int32_t id = 50) {
        Bytes bytes = MkData::writeSkin(id, POSE_ID, mesh);
        auto s = std::make_unique<CoreSkin>();
        EXPECT_TRUE(s->load(bytes.data(), bytes.size(), nullptr));
        EXPECT_EQ(id, actor.addSkin(s.get()));
        skins.push_back(std::move(s));
        return skins.back().get();
    }

    static constexpr int32_t POSE_ID = 9;
    CorePose pose;
    CoreActor actor;
    std::vector<std::unique_ptr<CoreAnimation>> animations;
    std::vector<std::unique_ptr<CoreSkin>> skins;
};

}  // namespace chartest
