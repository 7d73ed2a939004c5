// The camera manipulators on synthetic keys, mouse events and wheel words over generated ground:
// speeds, limits, the ground and ceiling, the clocks, the select glides and the running camera.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "imbrel/character/cameramanipulator.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/world/cameralink.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "platform/pclock.h"
#include "tools/mkdata/mapwriter.h"
#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vinput.h"
#include "vantrel/scene/vgroup.h"

using Vantrel::Event;
using Vantrel::KeyboardState;
using Vantrel::MouseState;
using Vantrel::Quaternion;
using Vantrel::Vec3;

namespace {

constexpr float CAMERA_THIRD_LIMIT = 1.4137167f;
constexpr float CAMERA_HALF_PI = 1.5707964f;

// Block (10000, 10000), x and z in [0, 1024): flat at 10. East of it a ramp rising along z; west of
// it flat at 0 under a ceiling at 20. Nothing north of the centre (z from 1024).
const char* const CAMERA_MAP = R"(@map 9
block 10000 10000
  ground flat 10
block 10001 10000
  ground ramp 0 0 1
block 9999 10000
  ground flat 0
  up -1024 20 0  -1024 20 1024  0 20 0
block 10000 9999
  ground flat 10
)";

std::string cameraTempFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// The generated map packed into an archive and loaded as a terrain window around (x, z); or, with
// no map, a manager whose every height query fails.
class CameraGround {
public:
    explicit CameraGround(bool withMap, float x = 512.0f, float z = 512.0f) {
        folder_ = cameraTempFolder("camera_ground_");
        Tovask::setErrorLogPath(folder_ + "/error.log");
        if (withMap) {
            std::vector<MkData::MapFile> files;
            std::string error;
            EXPECT_TRUE(MkData::buildMap(CAMERA_MAP, files, &error)) << error;
            std::vector<VfsTool::Item> items;
            for (const auto& f : files)
                items.push_back({f.path, std::string(f.bytes.begin(), f.bytes.end())});
            EXPECT_TRUE(VfsTool::writeArchive(folder_ + "/archive", items, &error)) << error;
            EXPECT_TRUE(Vantrel::CVFSManager::instance().open(folder_ + "/archive"));
        }
        manager = std::make_unique<TerrainManager>(loader_, pool_);
        if (withMap) {
            EXPECT_TRUE(loader_.setMap("009"));
            manager->setIndoor(false);
            EXPECT_TRUE(manager->firstInit(x, z, 9));
        }
    }
    ~CameraGround() {
        manager.reset();
        Vantrel::CVFSManager::instance().close();
        Tovask::setErrorLogPath("error.log");
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    float ground(float x, float z) {
        float g = 0.0f;
        manager->getHeight(x, z, g);
        return g;
    }

private:
    std::string folder_;
    TerrainLoader loader_;
    TerrainPool pool_;

public:
    std::unique_ptr<TerrainManager> manager;
};

struct CameraFakePlayer : RecordCameraTarget {
    bool present = true;
    Vec3 position{512.0f, 0.0f, 512.0f};
    Quaternion shown;
    // Where a figure's body stands along the camera's line from the point looked at; none below 0.
    float body = -1.0f;
    bool playerActor(Vec3& p, Quaternion& q) override {
        if (!present) return false;
        p = position;
        q = shown;
        return true;
    }
    float clearReach(const Vec3&, const Vec3&, float distance) override {
        return body >= 0.0f && body < distance ? body : distance;
    }
};

Event cameraWheel(intptr_t word) {
    return Event(0, Vantrel::EVENT_MOUSE_WHEEL, word, 0, 0);
}

Event cameraMouse(uint8_t type, int x, int y, int button = 0) {
    return Event(0, type, x, y, button, 0);
}

bool cameraNear(const Vec3& a, const Vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 1000;
        clock.install();
        ThirdCameraManipulator::resetClocks();
        KeyboardState::instance().clear();
        MouseState::instance().clear();
        Vantrel::ImeInput::instance().setEnabled(false);
        CursorManager::instance().clear();
        CursorManager::instance().addPointer(ThirdCameraManipulator::CURSOR_STAND, nullptr);
        CursorManager::instance().addPointer(ThirdCameraManipulator::CURSOR_ROTATE, nullptr);
        CursorManager::instance().addPointer(9, nullptr);
    }
    void TearDown() override {
        KeyboardState::instance().clear();
        MouseState::instance().clear();
        Vantrel::ImeInput::instance().setEnabled(false);
        CursorManager::instance().clear();
        Platform::setClockForTest(nullptr);
    }
    void hold(int key) { KeyboardState::instance().postKey(key, 0, true); }
    void release(int key) { KeyboardState::instance().postKey(key, 0, false); }
    void frame(ThirdCameraManipulator& camera, uint32_t ms) {
        clock.advance(ms);
        camera.update();
    }
    int cursor() const {
        Pointer* p = CursorManager::instance().current();
        return p ? p->getId() : -1;
    }

    Platform::FakeClock clock;
    CameraFakePlayer player;
};

TEST_F(CameraTest, WithoutKeysAZoomSpeedOfFourStopsAfterNineteenFrames) {
    CameraGround ground(true);
    ThirdCameraManipulator camera(ground.manager.get(), &player);
    camera.handleMouse(cameraWheel(120 << 16));
    ASSERT_FLOAT_EQ(camera.zoomSpeed(), 4.0f);
    frame(camera, 16);
    EXPECT_FLOAT_EQ(camera.zoomSpeed(), 2.56f);  // both zoom keys decay it: 0.8 twice
    EXPECT_FLOAT_EQ(camera.offset().z, -40.0f + 2.56f);
    for (int i = 2; i <= 18; ++i) frame(camera, 16);
    EXPECT_GT(camera.zoomSpeed(), 0.001f);
    frame(camera, 16);
    EXPECT_EQ(camera.zoomSpeed(), 0.0f);
    float z = camera.offset().z;
    frame(camera, 16);
    EXPECT_EQ(camera.offset().z, z);
}

TEST_F(CameraTest, HoldingPlusStopsAtEachKindsNearestDistance) {
    struct Row {
        const char* kind;
        std::function<std::unique_ptr<ThirdCameraManipulator>(TerrainManager*, CameraTarget*)> make;
        float nearest;
        // The third-person camera stops its zoom at a limit; the others keep it: plus fills it to 4,
        // then the unheld minus decays it (0.8, the static camera 0.9).
        float zoomSpeedThere;
    } rows[] = {
        {"third",
         [](TerrainManager* t, CameraTarget* p) { return std::make_unique<ThirdCameraManipulator>(t, p); },
         -12.0f, 0.0f},
        {"first",
         [](TerrainManager* t, CameraTarget* p) { return std::make_unique<FirstCameraManipulator>(t, p); },
         4.0f, 3.2f},
        {"static",
         [](TerrainManager* t, CameraTarget* p) { return std::make_unique<StaticCameraManipulator>(t, p); },
         -8.0f, 3.6f},
        {"select", [](TerrainManager*, CameraTarget*) { return std::make_unique<SelectCameraManipulator>(); },
         0.0f, 3.2f},
    };
    CameraGround ground(true);
    hold(Vantrel::KEY_PAD_PLUS);
    for (const Row& row : rows) {
        auto camera = row.make(ground.manager.get(), &player);
        for (int i = 0; i < 300; ++i) frame(*camera, 16);
        EXPECT_FLOAT_EQ(camera->offset().z, row.nearest) << row.kind;
        EXPECT_FLOAT_EQ(camera->zoomSpeed(), row.zoomSpeedThere) << row.kind;
    }
    // Minus pulls every kind back to the farthest distance, 55.
    release(Vantrel::KEY_PAD_PLUS);
    hold(Vantrel::KEY_PAD_MINUS);
    for (const Row& row : rows) {
        auto camera = row.make(ground.manager.get(), &player);
        for (int i = 0; i < 300; ++i) frame(*camera, 16);
        EXPECT_FLOAT_EQ(camera->offset().z, -55.0f) << row.kind;
    }
}

TEST_F(CameraTest, KeysOnlyDecayWithoutKeyboardControlOrWhileTextIsTyped) {
    struct Row {
        bool control, ime;
        float zoomSpeed, yawSpeed;
    } rows[] = {
        // A notch of 1 gives 0.065536. In a 20 ms frame plus adds 1 before minus decays it by 0.8;
        // right decays the yaw speed before left adds 0.006. Not steering, every key decays.
        {true, false, (0.065536f + 1.0f) * 0.8f, 0.006f},
        {false, false, 0.065536f * 0.64f, 0.0f},
        {true, true, 0.065536f * 0.64f, 0.0f},
    };
    CameraGround ground(true);
    hold(Vantrel::KEY_PAD_PLUS);
    hold(Vantrel::KEY_LEFT);
    for (const Row& row : rows) {
        ThirdCameraManipulator::resetClocks();
        ThirdCameraManipulator camera(ground.manager.get(), &player);
        camera.update();
        camera.setKeyboardControl(row.control);
        Vantrel::ImeInput::instance().setEnabled(row.ime);
        camera.handleMouse(cameraWheel(1 << 16));
        frame(camera, 20);
        EXPECT_NEAR(camera.zoomSpeed(), row.zoomSpeed, 1e-6) << row.control << row.ime;
        EXPECT_NEAR(camera.yawSpeed(), row.yawSpeed, 1e-7) << row.control << row.ime;
    }
}

TEST_F(CameraTest, WheelWordsReadTheirLowThirtyTwoBitsAsSigned) {
    const auto notchDown = static_cast<int32_t>(0xFF880000u);  // -120 << 16
    struct Row {
        const char* what;
        intptr_t word;
        float zoomSpeed;
    } rows[] = {
        {"a notch up is the full speed", intptr_t{120} << 16, 4.0f},
        {"a notch down, sign-extended", intptr_t{notchDown}, -4.0f},
        {"a notch down, zero-extended", static_cast<intptr_t>(0xFF880000u), -4.0f},
        {"delta 1 with the Shift flag", (intptr_t{1} << 16) | 0x0004, 0.065540f},
        {"delta -1 with the Ctrl flag", static_cast<intptr_t>(0xFFFF0008u), -0.065528f},
        {"bits above 32 are not read", static_cast<intptr_t>(0x7FFF000000010000LL), 0.065536f},
    };
    CameraGround ground(false);
    for (const Row& row : rows) {
        ThirdCameraManipulator third(ground.manager.get(), &player);
        StaticCameraManipulator fixed(ground.manager.get(), &player);
        SelectCameraManipulator select;
        for (ThirdCameraManipulator* camera : {&third, static_cast<ThirdCameraManipulator*>(&fixed),
                                               static_cast<ThirdCameraManipulator*>(&select)}) {
            EXPECT_FALSE(camera->handleMouse(cameraWheel(row.word))) << row.what;
            EXPECT_NEAR(camera->zoomSpeed(), row.zoomSpeed, 1e-6) << row.what;
        }
    }
    // With Ctrl held the wheel does nothing.
    hold(Vantrel::KEY_CTRL);
    ThirdCameraManipulator camera(ground.manager.get(), &player);
    StaticCameraManipulator fixed(ground.manager.get(), &player);
    EXPECT_FALSE(camera.handleMouse(cameraWheel(intptr_t{120} << 16)));
    EXPECT_FALSE(fixed.handleMouse(cameraWheel(intptr_t{120} << 16)));
    EXPECT_EQ(camera.zoomSpeed(), 0.0f);
    EXPECT_EQ(fixed.zoomSpeed(), 0.0f);
}

TEST_F(CameraTest, ARightDragTurnsUntilReleasedAndNeverTakesTheEvent) {
    CameraGround ground(true);
    ThirdCameraManipulator camera(ground.manager.get(), &player);
    camera.setCursor(&CursorManager::instance());
    camera.update();

    // A left press starts no drag.
    MouseState::instance().button(1, true, 100, 100);
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_DOWN, 100, 100, 1)));
    EXPECT_FALSE(camera.dragging());
    MouseState::instance().button(1, false, 100, 100);

    MouseState::instance().button(2, true, 100, 100);
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_DOWN, 100, 100, 2)));
    EXPECT_TRUE(camera.dragging());
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_MOVE, 200, 80)));
    EXPECT_EQ(camera.dragOffset(), 100);
    EXPECT_FLOAT_EQ(camera.pitchSpeed(), 20 * 0.0005f);
    EXPECT_EQ(cursor(), ThirdCameraManipulator::CURSOR_ROTATE);

    // Holding still to the right keeps turning: (v - 0.01) x 0.64 each frame, towards -0.0178.
    frame(camera, 16);
    EXPECT_FLOAT_EQ(camera.yawSpeed(), -0.0064f);
    for (int i = 0; i < 60; ++i) frame(camera, 16);
    EXPECT_NEAR(camera.yawSpeed(), -0.0064f / 0.36f, 1e-5);
    EXPECT_EQ(camera.dragOffset(), 100);

    const float turning = camera.yawSpeed();
    MouseState::instance().button(2, false, 200, 80);
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_UP, 200, 80, 2)));
    EXPECT_FALSE(camera.dragging());
    EXPECT_EQ(camera.dragOffset(), 0);
    EXPECT_FLOAT_EQ(camera.yawSpeed(), turning * 0.01f);
    EXPECT_EQ(cursor(), ThirdCameraManipulator::CURSOR_STAND);

    // A move without the right button turns nothing.
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_MOVE, 300, 10)));
    EXPECT_EQ(camera.dragOffset(), 0);
}

// A camera nobody handed the cursor still turns, and the pointer stays the one shown.
TEST_F(CameraTest, ADragOfACameraWithoutACursorLeavesThePointer) {
    CameraGround ground(true);
    ThirdCameraManipulator camera(ground.manager.get(), &player);
    CursorManager::instance().select(9);
    MouseState::instance().button(2, true, 100, 100);
    camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_DOWN, 100, 100, 2));
    camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_MOVE, 200, 80));
    EXPECT_EQ(camera.dragOffset(), 100);
    EXPECT_EQ(cursor(), 9);
    MouseState::instance().button(2, false, 200, 80);
    camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_UP, 200, 80, 2));
    EXPECT_FALSE(camera.dragging());
    EXPECT_EQ(cursor(), 9);
}

TEST_F(CameraTest, TheStaticCameraHearsOnlyTheWheelAndKeepsItsDirection) {
    CameraGround ground(true);
    StaticCameraManipulator camera(ground.manager.get(), &player);
    MouseState::instance().button(2, true, 100, 100);
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_DOWN, 100, 100, 2)));
    EXPECT_FALSE(camera.handleMouse(cameraMouse(Vantrel::EVENT_MOUSE_MOVE, 300, 10)));
    EXPECT_FALSE(camera.dragging());
    hold(Vantrel::KEY_LEFT);
    hold(Vantrel::KEY_UP);
    for (int i = 0; i < 20; ++i) frame(camera, 50);
    EXPECT_EQ(camera.yaw(), 0.0f);
    EXPECT_FLOAT_EQ(camera.pitch(), -0.5235988f);
    // Offset (0, 0, -55) turned down by 30 degrees from the point 2 above the ground at 10.
    EXPECT_TRUE(cameraNear(camera.position(), Vec3(512.0f, 12.0f + 27.5f, 512.0f + 47.631397f), 1e-3f));
}

TEST_F(CameraTest, PitchLimits) {
    struct Row {
        const char* kind;
        bool first;
        int key;
        float pitch;
    } rows[] = {
        {"third up", false, Vantrel::KEY_UP, -CAMERA_THIRD_LIMIT},
        {"third down", false, Vantrel::KEY_DOWN, CAMERA_THIRD_LIMIT},
        {"first up", true, Vantrel::KEY_UP, -CAMERA_HALF_PI},
        {"first down", true, Vantrel::KEY_DOWN, CAMERA_HALF_PI},
    };
    CameraGround ground(true);
    for (const Row& row : rows) {
        ThirdCameraManipulator::resetClocks();
        std::unique_ptr<ThirdCameraManipulator> camera;
        if (row.first) {
            camera = std::make_unique<FirstCameraManipulator>(ground.manager.get(), &player);
        } else {
            camera = std::make_unique<ThirdCameraManipulator>(ground.manager.get(), &player);
        }
        hold(row.key);
        float extreme = 0.0f;
        for (int i = 0; i < 200; ++i) {
            frame(*camera, 1000);
            if (std::fabs(camera->pitch()) > std::fabs(extreme)) extreme = camera->pitch();
        }
        release(row.key);
        EXPECT_FLOAT_EQ(extreme, row.pitch) << row.kind;
        EXPECT_FLOAT_EQ(camera->pitch(), row.pitch) << row.kind;
    }
}

TEST_F(CameraTest, TheThirdPersonCameraStaysBetweenTheGroundAndTheCeiling) {
    struct Row {
        const char* where;
        Vec3 player;
        float pitchSpeed;
    } rows[] = {
        {"flat ground: nothing to correct", {512.0f, 0.0f, 512.0f}, 0.0f},
        {"a ramp rising behind the player lifts it", {1024.0f + 512.0f, 0.0f, 512.0f}, -0.01f},
        {"under a ceiling at 20 it comes down", {-700.0f, 0.0f, 300.0f}, 0.01f},
    };
    for (const Row& row : rows) {
        ThirdCameraManipulator::resetClocks();
        CameraGround ground(true, row.player.x, row.player.z);
        player.position = row.player;
        ThirdCameraManipulator camera(ground.manager.get(), &player);
        camera.update();
        // Default pitch -30 degrees and distance 40: 20 above and 34.64 behind the eye, which is 3.8
        // above the ground under the player.
        const float eye = ground.ground(row.player.x, row.player.z) + 3.8f;
        Vec3 free(row.player.x, eye + 20.0f, row.player.z + 34.641016f);
        float expectedY = free.y;
        if (row.pitchSpeed < 0) expectedY = ground.ground(free.x, free.z) + 2.0f;
        if (row.pitchSpeed > 0) expectedY = 20.0f;
        EXPECT_TRUE(cameraNear(camera.position(), Vec3(free.x, expectedY, free.z), 2e-3f))
            << row.where << ": " << camera.position().x << " " << camera.position().y << " "
            << camera.position().z;
        EXPECT_FLOAT_EQ(camera.pitchSpeed(), row.pitchSpeed) << row.where;
        // The node's matrix places the view there.
        EXPECT_FLOAT_EQ(camera.local_.m[13], camera.position().y) << row.where;
    }
}

// A figure's body on the camera's line (an NPC standing behind the player) draws the camera in to a
// unit short of it, along the line toward the eye, never nearer the eye than that unit; the fixed
// camera the same.
TEST_F(CameraTest, TheCameraStandsShortOfAFiguresBodyOnItsLine) {
    struct Row {
        const char* what;
        float body;
        float along;  // the camera's distance from the eye, of the 40 it keeps without a figure
    } rows[] = {
        {"no figure", -1.0f, 40.0f},
        {"a body 15 along the line", 15.0f, 14.0f},
        {"a body 39.5 along, the camera inside it", 39.5f, 38.5f},
        {"a body beyond the camera", 45.0f, 40.0f},
        {"a body at the eye", 0.5f, 1.0f},
    };
    for (const Row& row : rows) {
        ThirdCameraManipulator::resetClocks();
        CameraGround ground(true, 512.0f, 512.0f);
        player.position = Vec3(512.0f, 0.0f, 512.0f);
        player.body = row.body;
        ThirdCameraManipulator camera(ground.manager.get(), &player);
        camera.update();
        // Default pitch -30 degrees: per unit along the line 0.5 up and 0.866 behind the eye, 3.8 up.
        const float eye = ground.ground(512.0f, 512.0f) + 3.8f;
        const Vec3 expected(512.0f, eye + 0.5f * row.along, 512.0f + 0.8660254f * row.along);
        EXPECT_TRUE(cameraNear(camera.position(), expected, 2e-3f))
            << row.what << ": " << camera.position().x << " " << camera.position().y << " "
            << camera.position().z;
    }
    // The fixed camera, 55 from its eye 2 up, looking down at 30 degrees.
    ThirdCameraManipulator::resetClocks();
    CameraGround ground(true, 512.0f, 512.0f);
    player.body = 20.0f;
    StaticCameraManipulator fixed(ground.manager.get(), &player);
    fixed.setActive(true);
    fixed.update();
    const float eye = ground.ground(512.0f, 512.0f) + 2.0f;
    EXPECT_TRUE(
        cameraNear(fixed.position(), Vec3(512.0f, eye + 0.5f * 19.0f, 512.0f + 0.8660254f * 19.0f), 2e-3f))
        << fixed.position().x << " " << fixed.position().y << " " << fixed.position().z;
}

TEST_F(CameraTest, OffTheGroundTheThirdPersonCameraMovesInUntilItFindsGround) {
    // The player stands 14 short of the missing block to the north: from 40 away the camera is
    // over nothing.
    CameraGround ground(true);
    player.position = Vec3(512.0f, 0.0f, 1010.0f);
    ThirdCameraManipulator camera(ground.manager.get(), &player);
    camera.update();
    frame(camera, 16);
    EXPECT_FLOAT_EQ(camera.zoomSpeed(), 0.8f);  // 50 x 0.016 after this frame's decays
    for (int i = 0; i < 100; ++i) frame(camera, 16);
    EXPECT_LT(camera.position().z, 1024.0f);
    EXPECT_GT(camera.offset().z, -40.0f);
    EXPECT_GE(camera.offset().z, -16.2f);  // 16.17 x cos 30 degrees = 14

    // No terrain at all: the heights stay at "no ground", the numbers stay finite and the camera
    // comes in to its nearest distance.
    ThirdCameraManipulator::resetClocks();
    CameraGround none(false);
    ThirdCameraManipulator lost(none.manager.get(), &player);
    for (int i = 0; i < 100; ++i) frame(lost, 16);
    EXPECT_FLOAT_EQ(lost.offset().z, -12.0f);
    for (float v : lost.local_.m) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CameraTest, WithoutAnActorOnlyTheThirdPersonCameraMoves) {
    CameraGround ground(true);
    PlayerData::instance().info.setPosition(300.0f, 200.0f);
    ThirdCameraManipulator third(ground.manager.get());
    FirstCameraManipulator first(ground.manager.get());
    StaticCameraManipulator fixed(ground.manager.get());
    hold(Vantrel::KEY_PAD_PLUS);
    for (ThirdCameraManipulator* camera : {&third, static_cast<ThirdCameraManipulator*>(&first),
                                           static_cast<ThirdCameraManipulator*>(&fixed)}) {
        frame(*camera, 16);
        frame(*camera, 16);
    }
    // The confirmed position, with the ground under it.
    EXPECT_NEAR(third.position().x, 300.0f, 1e-3);
    EXPECT_GT(third.position().y, 13.8f);
    EXPECT_GT(third.position().z, 200.0f);
    for (ThirdCameraManipulator* still :
         {static_cast<ThirdCameraManipulator*>(&first), static_cast<ThirdCameraManipulator*>(&fixed)}) {
        EXPECT_EQ(still->position(), Vec3(-750.0f, 0.0f, 500.0f));
        EXPECT_EQ(still->zoomSpeed(), 0.0f);
        EXPECT_TRUE(still->local_.isIdentity());
    }
    PlayerData::instance().info.setPosition(0.0f, 0.0f);
}

TEST_F(CameraTest, TheFirstPersonCameraTurnsWithThePlayer) {
    CameraGround ground(true);
    FirstCameraManipulator straight(ground.manager.get(), &player);
    straight.update();
    const Vec3 eye(512.0f, 13.8f, 512.0f);
    Vec3 behind;
    straight.position().sub(behind, eye);

    CameraFakePlayer turned;
    turned.shown.setRotationY(CAMERA_HALF_PI);
    FirstCameraManipulator follows(ground.manager.get(), &turned);
    follows.update();
    Vec3 offset;
    follows.position().sub(offset, eye);
    // A quarter turn of the player about y takes (x, z) to (z, -x).
    EXPECT_TRUE(cameraNear(offset, Vec3(behind.z, behind.y, -behind.x), 1e-3f))
        << behind.x << " " << behind.y << " " << behind.z << " -> " << offset.x << " " << offset.y << " "
        << offset.z;
    EXPECT_GT(std::fabs(behind.z), 40.0f);
}

TEST_F(CameraTest, EachKindKeepsItsOwnClockAcrossTheWrap) {
    CameraGround ground(true);
    hold(Vantrel::KEY_PAD_PLUS);
    ThirdCameraManipulator a(ground.manager.get(), &player);
    ThirdCameraManipulator b(ground.manager.get(), &player);
    FirstCameraManipulator first(ground.manager.get(), &player);
    clock.now = 0xFFFFFFF0u;
    a.update();  // the class's first update steps nothing
    EXPECT_EQ(a.zoomSpeed(), 0.0f);
    clock.advance(0x20);  // wraps to 0x10: 32 ms later
    b.update();           // the same class: 32 ms since a's update
    EXPECT_FLOAT_EQ(b.zoomSpeed(), 50.0f * 0.032f * 0.8f);
    first.update();  // another class: its first update
    EXPECT_EQ(first.zoomSpeed(), 0.0f);
    // A second update in the same frame steps nothing more and only decays.
    b.update();
    EXPECT_FLOAT_EQ(b.zoomSpeed(), 50.0f * 0.032f * 0.8f * 0.8f);
}

TEST_F(CameraTest, TheSelectCameraGlidesBetweenViewpoints) {
    SelectCameraManipulator camera;
    camera.update();
    EXPECT_EQ(camera.position(), SelectCameraManipulator::viewpoint(0));

    struct Row {
        int from, to;
        bool bends;
    } rows[] = {{0, 1, false}, {1, 2, false}, {2, 3, true}, {3, 5, true}, {5, 0, false}};
    for (const Row& row : rows) {
        ASSERT_EQ(camera.currentIndex(), row.from);
        const Vec3 a = SelectCameraManipulator::viewpoint(row.from);
        const Vec3 b = SelectCameraManipulator::viewpoint(row.to);
        const Quaternion start = camera.orientation();
        camera.setTarget(row.to);
        EXPECT_EQ(camera.previousIndex(), row.from);
        clock.advance(500);
        camera.update();
        // A quarter of the way: straight, or pulled towards viewpoint 1 by 2 t (1 - t) = 0.375.
        Vec3 p(a.x + (b.x - a.x) * 0.25f, a.y + (b.y - a.y) * 0.25f, a.z + (b.z - a.z) * 0.25f);
        if (row.bends) {
            const Vec3 one = SelectCameraManipulator::viewpoint(1);
            p.set(p.x + (one.x - p.x) * 0.375f, p.y + (one.y - p.y) * 0.375f, p.z + (one.z - p.z) * 0.375f);
        }
        EXPECT_TRUE(cameraNear(camera.position(), p, 0.01f)) << row.from << "->" << row.to;
        EXPECT_NE(camera.orientation(), start);
        clock.advance(1500);
        camera.update();
        EXPECT_EQ(camera.position(), b) << row.from << "->" << row.to;
        EXPECT_EQ(camera.previousIndex(), row.to);
    }

    // Indices that name no viewpoint start nothing.
    const Quaternion settled = camera.orientation();
    for (int bad : {-1, 6, 1000}) {
        camera.setTarget(bad);
        clock.advance(100);
        camera.update();
        EXPECT_EQ(camera.currentIndex(), 0);
        EXPECT_EQ(camera.position(), SelectCameraManipulator::viewpoint(0));
        EXPECT_EQ(camera.orientation(), settled);
    }
}

TEST_F(CameraTest, TheSceneUpdateStepsOnlyAnActiveCamera) {
    CameraGround ground(true);
    Vantrel::GGroup root;  // deletes the camera with it
    auto* camera = new ThirdCameraManipulator(ground.manager.get(), &player);
    root.addChild(camera);
    camera->setActive(false);
    root.update(Vantrel::GUpdateInfo{});
    EXPECT_TRUE(camera->local_.isIdentity());
    camera->setActive(true);
    root.update(Vantrel::GUpdateInfo{});
    EXPECT_FLOAT_EQ(camera->local_.m[12], 512.0f);
    EXPECT_FLOAT_EQ(camera->local_.m[13], camera->position().y);
}

TEST_F(CameraTest, TheRunningScreensCameraIsSeenByTheWorldUntilItGoes) {
    StandaloneMassNeighbours world;
    EXPECT_FALSE(world.cameraManipulatorSet());
    {
        SelectCameraManipulator camera;
        setCurrentCameraManipulator(&camera);
        EXPECT_TRUE(world.cameraManipulatorSet());
        EXPECT_EQ(currentCameraManipulator(), &camera);
    }
    EXPECT_FALSE(world.cameraManipulatorSet());
    EXPECT_EQ(currentCameraManipulator(), nullptr);
}

}  // namespace
