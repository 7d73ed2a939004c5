// Two generated actors drawn by the engine's frame on the OpenGL device in a hidden window: one walks
// (its walk cycle swings the joint its skins hang from), one idles on a one-key motion. Between two
// frames only the walker's pixels change; across a device reset the buffers keep what was uploaded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../support/testneeds.h"
#include "actorfixture.h"
#include "drawnframe.h"
#include "imbrel/character/actormap.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Vantrel;
using namespace Platform;
using namespace chartest;

namespace {

constexpr int ACTORS_W = 160, ACTORS_H = 120;

class ActorsDrawn : public DrawnFrameTest {
protected:
    void SetUp() override {
        // Every texture is plain white: the lit skins show against the blue clear colour.
        ZERATH_NEED_WINDOW(openFrame("actors", ACTORS_W, ACTORS_H, 1'000'000));

        clearSkeletalResources();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        const actordata::Files data = actordata::build();
        for (const auto& [path, text] : data.text) files_.setText(path, text);
        for (const auto& [path, bytes] : data.binary) files_.set(path, bytes);
        ASSERT_TRUE(CharacterDataTable::instance().loadAll());
        sounds_ = std::make_unique<SoundManager>(&backend_, &soundWorld_, nullptr);
        world_.soundManager = sounds_.get();

        map_ = new ActorMap;
        showInView(map_);
    }
    void TearDown() override {
        // The map keeps a reference of its own: the scene letting go does not delete it.
        if (scene_) scene_->removeChild(map_);
        delete map_;
        closeView();
        sounds_.reset();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        clearSkeletalResources();
        closeFrame();
    }

    // A player of gender 1, class 1 standing `x` to the side, 8 units ahead, facing the camera.
    Actor* place(float x, int32_t id) {
        Actor* actor =
            CharacterDataTable::instance().createActor(Actor::TYPE_PLAYER, record(1, 1).data(), &world_);
        EXPECT_NE(nullptr, actor);
        if (!actor) return nullptr;
        actor->setId(id);
        actor->setPosition(Vec3(x, -1, -8));
        actor->faceToward(Vec3(x, -1, 0));
        actor->shownRotation() = actor->facing();
        actor->playIdle();
        map_->addNode(actor);
        return actor;
    }
    // Pixels of columns [x0, x1) that differ, and those that are not the clear colour in `a`.
    static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < ACTORS_H; ++y)
            for (int x = x0; x < x1; ++x)
                n += (a[size_t(y) * ACTORS_W + x] & 0xFFFFFF) != (b[size_t(y) * ACTORS_W + x] & 0xFFFFFF);
        return n;
    }
    static int covered(const std::vector<uint32_t>& a, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < ACTORS_H; ++y)
            for (int x = x0; x < x1; ++x) n += (a[size_t(y) * ACTORS_W + x] & 0xFFFFFF) != 0x0000FF;
        return n;
    }

    ResourceFiles files_;
    FakeActorWorld world_;
    SoundFakes::FakeBackend backend_;
    SoundFakes::FakeWorld soundWorld_;
    std::unique_ptr<SoundManager> sounds_;
    ActorMap* map_ = nullptr;
};

TEST_F(ActorsDrawn, OnlyTheWalkerChangesBetweenFramesAndBuffersSurviveAReset) {
    Actor* walker = place(-3.0f, 1);
    Actor* idler = place(3.0f, 2);
    ASSERT_TRUE(walker && idler);
    walker->resetAction();
    walker->startMoveAnimation();
    ASSERT_EQ(Actor::STATE_WALK, walker->actionState());

    // The first frames set the draw marks and the cycle clocks going.
    frameAt(clock_.now + 100);
    const std::vector<uint32_t> first = frameAt(clock_.now + 100);
    const std::vector<uint32_t> second = frameAt(clock_.now + 100);
    EXPECT_GT(covered(first, 0, ACTORS_W / 2), 20);
    EXPECT_GT(covered(first, ACTORS_W / 2, ACTORS_W), 20);
    EXPECT_GT(differing(first, second, 0, ACTORS_W / 2), 0);
    EXPECT_EQ(0, differing(first, second, ACTORS_W / 2, ACTORS_W));

    // A reset keeps every buffer with its data: the same moment drawn again (nothing is stepped or
    // uploaded with no time gone by) is the same picture.
    ASSERT_EQ(GFX_OK, GDevice::instance().reset());
    const std::vector<uint32_t> again = frameAt(clock_.now);
    EXPECT_EQ(0, differing(second, again, 0, ACTORS_W));
}

}  // namespace
