// The player, two other actors and a dropped item seen through the third-person camera over a flat
// block made by the map writer, drawn by the engine's frame on the OpenGL device in a hidden window
// with the registry's update and its actor map: the player stands on the picture's centre column,
// every figure shows where its chest projects, and the item shows only once its 1,000 ms delay has
// passed on the injected clock. The last frame is kept as a PNG in the test's temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../../support/testneeds.h"
#include "actorfixture.h"
#include "drawnframe.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/itemmodel.h"
#include "imbrel/world/terrainloader.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"
#include "vantrel/runtime/vgdevice.h"
#include "vantrel/scene/vscene.h"
#include "vantrel/scene/vviewplatform.h"

using namespace Vantrel;
using namespace chartest;

namespace {

constexpr int VIEW_W = 256, VIEW_H = 192;
constexpr uint32_t VIEW_CLEAR = 0xFF0000FFu;
constexpr float GROUND = 10.0f;
// The middle of block (10000, 10000) of the generated map.
constexpr float HOME_X = 512.0f, HOME_Z = 512.0f;

// The actors' world: the ground of the generated block, the eye of the frame being drawn (the far
// steps of actors are spaced by their distance from it), the recording sounds, the test's player.
class FlatMapWorld : public FakeActorWorld {
public:
    Vec3 eyePosition() override { return ProgramActorWorld::eyePosition(); }
    bool groundHeight(float x, float z, float& height) override {
        return terrain != nullptr && terrain->getHeight(x, z, height);
    }
    TerrainManager* terrain = nullptr;
};

// The third-person camera follows the local player's actor.
class FollowPlayer : public RecordCameraTarget {
public:
    explicit FollowPlayer(PlayerData& data) : data_(data) {}
    bool playerActor(Vec3& position, Quaternion& shownRotation) override {
        Actor* own = localActor(data_);
        if (!own) return false;
        position = own->getPosition();
        shownRotation = own->shownRotation();
        return true;
    }

private:
    PlayerData& data_;
};

struct ScreenPoint {
    int x, y;
};

class PlayerViewDrawn : public DrawnFrameTest {
protected:
    void SetUp() override {
        // Every texture is plain white: lit figures and the item show against the blue clear colour.
        ZERATH_NEED_WINDOW(openFrame("player view", VIEW_W, VIEW_H, 2'000'000));

        // The flat block, packed and read back as the game reads its maps.
        folder_ = ::testing::TempDir() + "player_view_" + std::to_string(::getpid());
        std::vector<MkData::MapFile> built;
        std::string error;
        ASSERT_TRUE(MkData::buildMap("@map 1\nblock 10000 10000\nground flat 10\n", built, &error)) << error;
        std::vector<VfsTool::Item> items;
        for (const MkData::MapFile& f : built)
            items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
        ASSERT_TRUE(VfsTool::writeArchive(folder_, items, &error)) << error;
        ASSERT_TRUE(CVFSManager::instance().open(folder_));
        loader_ = std::make_unique<TerrainLoader>();
        pool_ = std::make_unique<TerrainPool>();
        terrain_ = std::make_unique<TerrainManager>(*loader_, *pool_);
        ASSERT_TRUE(loader_->setMap("001"));
        ASSERT_TRUE(terrain_->firstInit(HOME_X, HOME_Z, 1));
        world_.terrain = terrain_.get();

        clearSkeletalResources();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        StaticSkinDataManager::instance().clear();
        GroundItemTable::instance().clear();
        const actordata::Files data = actordata::build();
        for (const auto& [path, text] : data.text) files_.setText(path, text);
        for (const auto& [path, bytes] : data.binary) files_.set(path, bytes);
        ASSERT_TRUE(CharacterDataTable::instance().loadAll());
        ASSERT_EQ(
            static_cast<int32_t>(actordata::GROUND_ITEM_MESH),
            CoreStaticSkinManager::instance().load(MkData::staticSkinPath(actordata::GROUND_ITEM_MESH)));
        StaticSkinDataManager::instance().add(actordata::groundItemData());
        sounds_ = std::make_unique<SoundManager>(&backend_, &soundWorld_, nullptr);
        world_.soundManager = sounds_.get();
        ActorWorld::install(&world_);

        scene_ = new GScene;
        camera_ = new GPerspectiveCamera;
        camera_->setPerspective(0.7853982f, float(VIEW_W) / VIEW_H, 1.0f, 500.0f);
        platform_ = new GViewPlatform(camera_);
        follow_ = std::make_unique<FollowPlayer>(world_.player);
        manipulator_ = new ThirdCameraManipulator(terrain_.get(), follow_.get());
        manipulator_->addChild(platform_);
        scene_->addChild(manipulator_);
        registry_ = &ActorManager::instance();
        scene_->addChild(registry_);
        scene_->addChild(&registry_->actorMap());
        view_ = new GView;
        view_->setViewport(0, 0, VIEW_W, VIEW_H);
        view_->setSceneAndPlatform(scene_, platform_);
        view_->setClearColor(0, 0, 255, 255);
        Engine::instance().addView(view_);
    }
    void TearDown() override {
        if (view_) {
            Engine::instance().removeView(view_);
            delete view_;
        }
        if (registry_) {
            registry_->clear();
            // Both keep references of their own: the scene letting go deletes neither.
            scene_->removeChild(&registry_->actorMap());
            scene_->removeChild(registry_);
        }
        if (player_) {
            registry_->actorMap().removeChild(player_);
            delete player_;
        }
        world_.player.actor = nullptr;
        delete scene_;
        delete camera_;
        ActorWorld::install(nullptr);
        sounds_.reset();
        GroundItemTable::instance().clear();
        StaticSkinDataManager::instance().clear();
        CharacterDataTable::instance().clear();
        GTextureManager::instance().clear();
        clearSkeletalResources();
        world_.terrain = nullptr;
        terrain_.reset();
        pool_.reset();
        loader_.reset();
        CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        closeFrame();
    }

    Actor* standAt(int type, const CharInfo& info, int32_t id, float x, float z) {
        Actor* actor = CharacterDataTable::instance().createActor(type, info.data(), &world_);
        EXPECT_NE(nullptr, actor);
        if (!actor) return nullptr;
        actor->setId(id);
        actor->setPosition(Vec3(x, 0, z));
        actor->setMoveTarget(actor->getPosition());
        // Facing the camera, which stands behind the player on the +z side.
        actor->faceToward(Vec3(x, 0, z + 100.0f));
        actor->shownRotation() = actor->facing();
        actor->playIdle();
        return actor;
    }
    // The pixel whose pick ray passes nearest the point (the view's own projection, read back).
    ScreenPoint projected(const Vec3& p) const {
        ScreenPoint best{0, 0};
        float bestDistance = 1e30f;
        for (int y = 0; y < VIEW_H; ++y) {
            for (int x = 0; x < VIEW_W; ++x) {
                Ray ray;
                view_->getPickRay(ray, x, y);
                const Vec3 to(p.x - ray.origin.x, p.y - ray.origin.y, p.z - ray.origin.z);
                const float along = to.dot(ray.direction);
                const Vec3 off(to.x - ray.direction.x * along, to.y - ray.direction.y * along,
                               to.z - ray.direction.z * along);
                if (off.dot(off) < bestDistance) {
                    bestDistance = off.dot(off);
                    best = {x, y};
                }
            }
        }
        return best;
    }
    // Pixels within 2 of the point that are not the clear colour.
    static int shown(const std::vector<uint32_t>& picture, ScreenPoint at) {
        int n = 0;
        for (int y = std::max(0, at.y - 2); y <= std::min(VIEW_H - 1, at.y + 2); ++y)
            for (int x = std::max(0, at.x - 2); x <= std::min(VIEW_W - 1, at.x + 2); ++x)
                n += (picture[size_t(y) * VIEW_W + size_t(x)] | 0xFF000000u) != VIEW_CLEAR;
        return n;
    }

    std::string folder_;
    std::unique_ptr<TerrainLoader> loader_;
    std::unique_ptr<TerrainPool> pool_;
    std::unique_ptr<TerrainManager> terrain_;
    ResourceFiles files_;
    FlatMapWorld world_;
    SoundFakes::FakeBackend backend_;
    SoundFakes::FakeWorld soundWorld_;
    std::unique_ptr<SoundManager> sounds_;
    std::unique_ptr<FollowPlayer> follow_;
    GViewPlatform* platform_ = nullptr;
    ThirdCameraManipulator* manipulator_ = nullptr;
    ActorManager* registry_ = nullptr;
    Actor* player_ = nullptr;
};

TEST_F(PlayerViewDrawn, PlayerOnTheCentreColumnActorsWhereTheyProjectAndTheItemAfterItsDelay) {
    float ground = 0.0f;
    ASSERT_TRUE(terrain_->getHeight(HOME_X, HOME_Z, ground));
    ASSERT_FLOAT_EQ(GROUND, ground);

    player_ = standAt(Actor::TYPE_PLAYER, record(1, 1), 1, HOME_X, HOME_Z);
    ASSERT_NE(nullptr, player_);
    world_.player.actor = player_;
    world_.player.info = player_->info();
    ASSERT_TRUE(registry_->showActor(player_));
    const Vec3 left(HOME_X - 6.0f, GROUND, HOME_Z - 12.0f), right(HOME_X + 6.0f, GROUND, HOME_Z - 12.0f);
    ASSERT_TRUE(registry_->addActor(2, Actor::TYPE_PLAYER,
                                    standAt(Actor::TYPE_PLAYER, record(2, 1), 2, left.x, left.z)));
    ASSERT_TRUE(registry_->addActor(3, Actor::TYPE_MONSTER,
                                    standAt(Actor::TYPE_MONSTER, creature(900), 3, right.x, right.z)));
    registry_->resetMap();

    // The first frames ground the figures and bring the camera behind the player.
    for (int i = 0; i < 5; ++i) frameAt(clock_.now + 100);
    EXPECT_FLOAT_EQ(GROUND, player_->getPosition().y) << "standing on the generated block";

    const Vec3 item(HOME_X + 3.0f, GROUND + 1.0f, HOME_Z - 6.0f);
    ActorMap& map = registry_->actorMap();
    ASSERT_TRUE(map.dropItem(actordata::GROUND_ITEM, 1, ActorMap::blockKey(item.x, item.z),
                             ActorMap::cellIndex(item.x, item.z), 77, item.x, item.z, 0, 1));
    const uint32_t dropped = clock_.now;

    // Probed a unit below each position, where the square skins of the generated set show.
    const ScreenPoint atPlayer = projected(Vec3(HOME_X, GROUND - 1.0f, HOME_Z));
    const ScreenPoint atLeft = projected(Vec3(left.x, GROUND - 1.0f, left.z));
    const ScreenPoint atRight = projected(Vec3(right.x, GROUND - 1.0f, right.z));
    const ScreenPoint atItem = projected(item);
    EXPECT_NEAR(VIEW_W / 2, atPlayer.x, 2) << "the camera looks at the player";
    EXPECT_LT(atLeft.x, atPlayer.x);
    EXPECT_GT(atRight.x, atPlayer.x);

    // 60 ms into a second: the item's glint shows its texture then.
    std::vector<uint32_t> waiting = frameAt(dropped + 900);
    EXPECT_GT(shown(waiting, atPlayer), 10);
    EXPECT_GT(shown(waiting, atLeft), 10);
    EXPECT_GT(shown(waiting, atRight), 10);
    EXPECT_EQ(0, shown(waiting, atItem)) << "the item waits for its 1,000 ms";

    frameAt(dropped + 1001);
    const std::vector<uint32_t> after = frameAt(dropped + 1100);
    EXPECT_GT(shown(after, atItem), 10) << "shown after its delay";
    enginegl::writePng(::testing::TempDir() + "player_view.png", after, VIEW_W, VIEW_H);
}

}  // namespace
