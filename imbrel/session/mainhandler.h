#pragma once
// The main game's input on the 3D world: the scene with its camera and the three camera
// manipulators, the camera cycle, hover feedback, choosing a target with its marker, talking to an
// NPC, the pop-up menu on another player, picking up ground items, the ground target of a skill and
// walking the local player to a ground point (mainwalking.cpp).
//
// The in-game screen's handler sees every event first, so what reaches this one is input on the
// world. Everything outside the handler goes through MainHandlerServices (the registry's picks, the
// terrain, the in-game screen's windows, the item rules, the social state), the effect link, the
// skill-use link and the notices, so the rules run in tests over fakes. Main thread only.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "imbrel/character/actorlinks.h"
#include "vantrel/runtime/vevent.h"
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vmath.h"

class Actor;
class CharInfo;
class PlayerData;
class MainHandler;
class ThirdCameraManipulator;
class FirstCameraManipulator;
class StaticCameraManipulator;
class CameraTarget;

namespace Vantrel {
class GView;
class GScene;
class GSwitch;
class GNode;
class GPerspectiveCamera;
class GViewPlatform;
}  // namespace Vantrel

// What the handler reads of a ground item under the cursor.
struct GroundItem {
    int32_t itemId = 0;
    int32_t groundId = 0;
    int32_t count = 0;
    Vantrel::Vec3 position;
    // How far along the pick ray it was met.
    float distance = 0.0f;
};

// A pick-up request: the ground item and the bag place it goes to.
struct PickUpRecord {
    int32_t groundId = 0;
    uint8_t slot = 0;
    uint8_t row = 0;
    uint8_t column = 0;
    int32_t count = 0;
};

// What the handler asks of its neighbours. The program's (WindowMainHandlerServices,
// imbrel/windows/mainhandlerservices.h) reaches the screen and its windows as well as what the
// screenless services below reach.
class MainHandlerServices {
public:
    virtual ~MainHandlerServices() = default;

    // The actor registry.
    virtual Actor* findActor(int32_t id, uint8_t type) = 0;
    virtual Actor* pickActor(const Vantrel::Ray& ray) = 0;
    // The nearest shown ground item the ray meets; false when none.
    virtual bool pickItem(const Vantrel::Ray& ray, GroundItem& item) = 0;
    // How far the ray goes before it meets an NPC's drawn body; its length when it meets none.
    virtual float npcBodyReach(const Vantrel::Ray& ray) = 0;
    virtual PlayerData& playerData() = 0;
    // The registry's group and its actor map, added to the scene after the light group (each keeps a
    // reference of its own, so the scene's end never deletes them).
    virtual void addWorldNodes(Vantrel::GScene& scene) = 0;
    virtual void removeWorldNodes(Vantrel::GScene& scene) = 0;
    // The frame's callbacks on the view (sky, terrain and scene passes).
    // The world's frame passes on the main view.
    virtual void bindFrameCallbacks(Vantrel::GView& view, MainHandler& handler) = 0;

    // The terrain.
    virtual bool pickGround(const Vantrel::Ray& ray, Vantrel::Vec3& hit) = 0;
    virtual bool clipMovement(const Vantrel::Vec3& from, const Vantrel::Vec3& to, Vantrel::Vec3& out) = 0;
    virtual bool isInsideSolid(const Vantrel::Vec3& point) = 0;

    // The view's ray through a client point; false (ray unchanged) without a view.
    virtual bool cursorRay(Vantrel::GView* view, int x, int y, Vantrel::Ray& out) = 0;
    // The camera position of the frame being drawn.
    virtual Vantrel::Vec3 eyePosition() = 0;
    virtual uint32_t now() = 0;
    virtual bool ctrlHeld() = 0;
    virtual int mouseX() = 0;
    virtual int mouseY() = 0;
    // The cursor manager's ids of the two cursors the handler picks; checked against CursorManager's
    // where the program selects the cursor (imbrel/windows/mainhandlerservices.cpp).
    static constexpr int CURSOR_BATTLE = 2;
    static constexpr int CURSOR_HAND = 4;
    virtual void selectCursor(int id) = 0;
    virtual void stopEngine() = 0;
    // A numbered JPEG of the front buffer.
    virtual void takeScreenshot() = 0;

    // The in-game screen's windows while it is built: the target gauge, the ground-item label, the
    // hover name, the trade, NPC, player menu and friend windows.
    virtual void hideTargetGauge() = 0;
    virtual void showTargetGauge(Actor& monster) = 0;
    virtual void hideGroundItemLabel() = 0;
    // The label's text and its top-left corner on the screen.
    virtual void showGroundItemLabel(std::string_view text, int x, int y) = 0;
    // An empty name clears the hover name.
    virtual void setHoverName(const Vantrel::Vec3& position, std::string_view name) = 0;
    // Any of the shop, stall, player trade, information, NPC, upgrade animation and upgrade windows.
    virtual bool tradeWindowShown() = 0;
    // The NPC menu, the storage keeper's menu and the teacher window, in that order.
    virtual void hideNpcWindows() = 0;
    virtual void showPlayerMenu() = 0;
    virtual bool friendWindowShown() = 0;
    virtual void pasteFriendName(std::string_view name) = 0;

    // The item rules (ItemActionManager, mainitemlinks.cpp) and the notices.
    virtual int32_t currentNpcId() = 0;
    virtual void openNpc(const CharInfo& info, int flag, int32_t actorId) = 0;
    virtual bool requestPending() = 0;
    // A stack that takes the count, else a free bag place; false when the bag has neither.
    virtual bool findBagPlace(int32_t itemId, int32_t count, PickUpRecord& place) = 0;
    virtual void requestPickUp(const PickUpRecord& record) = 0;

    // The social state.
    virtual void setLastTargetedPlayer(int32_t id) = 0;
    virtual void setSelectedPlayer(int32_t id) = 0;
};

// The answers while no in-game screen is installed: the actor registry and its ground items, the
// terrain, the clock, the keyboard, the mouse, the engine, the notices, the item rules and the social
// state; no cursor to select, no screenshot, and no window shown, opened or open.
class ScreenlessMainHandlerServices : public MainHandlerServices {
public:
    Actor* findActor(int32_t id, uint8_t type) override;
    Actor* pickActor(const Vantrel::Ray& ray) override;
    bool pickItem(const Vantrel::Ray& ray, GroundItem& item) override;
    float npcBodyReach(const Vantrel::Ray& ray) override;
    PlayerData& playerData() override;
    void addWorldNodes(Vantrel::GScene& scene) override;
    void removeWorldNodes(Vantrel::GScene& scene) override;
    void bindFrameCallbacks(Vantrel::GView& view, MainHandler& handler) override;
    bool pickGround(const Vantrel::Ray& ray, Vantrel::Vec3& hit) override;
    bool clipMovement(const Vantrel::Vec3& from, const Vantrel::Vec3& to, Vantrel::Vec3& out) override;
    bool isInsideSolid(const Vantrel::Vec3& point) override;
    bool cursorRay(Vantrel::GView* view, int x, int y, Vantrel::Ray& out) override;
    Vantrel::Vec3 eyePosition() override;
    uint32_t now() override;
    bool ctrlHeld() override;
    int mouseX() override;
    int mouseY() override;
    void selectCursor(int /*id*/) override {}
    void stopEngine() override;
    void takeScreenshot() override {}
    void hideTargetGauge() override {}
    void showTargetGauge(Actor& /*monster*/) override {}
    void hideGroundItemLabel() override {}
    void showGroundItemLabel(std::string_view /*text*/, int /*x*/, int /*y*/) override {}
    void setHoverName(const Vantrel::Vec3& /*position*/, std::string_view /*name*/) override {}
    bool tradeWindowShown() override { return false; }
    void hideNpcWindows() override {}
    void showPlayerMenu() override {}
    bool friendWindowShown() override { return false; }
    void pasteFriendName(std::string_view /*name*/) override {}
    int32_t currentNpcId() override;
    void openNpc(const CharInfo& info, int flag, int32_t actorId) override;
    bool requestPending() override;
    bool findBagPlace(int32_t itemId, int32_t count, PickUpRecord& place) override;
    void requestPickUp(const PickUpRecord& record) override;
    void setLastTargetedPlayer(int32_t id) override;
    void setSelectedPlayer(int32_t id) override;
};

// The program's services once installed (installGameWindows), else the screenless ones.
MainHandlerServices& mainHandlerServices();
// Null: none.
void installProgramMainHandlerServices(MainHandlerServices* services);

class MainHandler : public Vantrel::EventHandler, public MainHandlerLink {
public:
    static constexpr uint32_t EVENT_MASK = 0x37FE;
    static constexpr int MODE_FIRST = 2;
    static constexpr int MODE_THIRD = 3;
    static constexpr int MODE_STATIC = 4;

    static constexpr int32_t WALK_MARKER = 380000000;
    static constexpr int32_t CLIPPED_MARKER = 380000001;
    static constexpr int32_t MONSTER_MARKER = 380001001;
    // Also the ground target's marker.
    static constexpr int32_t PLAYER_MARKERS[3] = {380002001, 380002002, 380002003};
    static constexpr int32_t SPECIES_14_MARKER = 380004000;
    static constexpr int32_t MONEY_ITEM = 217000501;
    static constexpr uint32_t WALK_CLICK_GAP_MS = 500;
    static constexpr float PICK_LENGTH = 1000.0f;

    // Null services: mainHandlerServices() at each use. Installs itself as the actors' main handler
    // link.
    explicit MainHandler(MainHandlerServices* services = nullptr);
    ~MainHandler() override;

    void setupScene(Vantrel::GView* view);
    void cycleCamera();
    bool handleEvent(Vantrel::Event* event) override;

    Actor* getSelectedActor();
    void selectActor(int32_t id, uint8_t type);
    bool setTarget(int32_t id, uint8_t type);
    // Once a frame before the overlays draw: while the pointer rests on the world what lies under it
    // is picked again (the camera or the figures moved), else the hover name follows its actor and
    // goes with it (gone or invisible); the target marker stays only on a living skill target.
    void keepMarksCurrent();

    // Walking (mainwalking.cpp).
    bool moveTowardCursor(int x, int y, int kind);
    bool moveIntoSkillRange(const Vantrel::Vec3& aim, int kind);
    bool pickGroundDestination();
    bool startMoveToDestination(int kind);

    // MainHandlerLink.
    void approachTarget(int mode) override { approach(mode); }
    void moveTowardCursor(int mode) override;
    void closeNpcWindowsWhenFar() override;
    void walkIntoSkillRange(float x, float y, float z, int kind) override {
        moveIntoSkillRange(Vantrel::Vec3(x, y, z), kind);
    }
    bool approach(int kind);

    int cameraMode() const { return cameraMode_; }
    const Vantrel::Ray& pickRay() const { return pickRay_; }
    Vantrel::GScene* scene() const { return scene_; }
    Vantrel::GPerspectiveCamera* camera() const { return camera_; }
    Vantrel::GSwitch* cameraSwitch() const { return cameraSwitch_; }
    ThirdCameraManipulator* manipulator(int mode) const;
    Vantrel::GViewPlatform* platform(int mode) const;

    // What outlives one pass: the last target, the last marker put on one, the last walk click. Tests
    // start from the beginning.
    static int32_t previousTargetId();
    static uint8_t previousTargetType();
    static void resetRemembered();
    // The target toggle's way out: the marker last put on a target stops on (id, type) and the
    // remembered target is forgotten.
    static void forgetTarget(int32_t id, uint8_t type);

private:
    bool onButtonDown(const Vantrel::Event& event);
    bool onButtonUp(const Vantrel::Event& event);
    void updateItemHover(int x, int y);
    void showHoverName(const Actor& actor);
    void clearHoverName();
    void updateActorHover(int x, int y);
    void pickActorAtCursor(int x, int y);
    bool selectTargetAtCursor(int x, int y);
    bool talkToNpc();
    bool talkTo(Actor* npc);
    bool openPlayerMenu();
    bool pickUpItemAtCursor(int x, int y);
    void setGroundTargetAtCursor(int x, int y);
    // The ray from the eye toward a point; an eye on the point looks along +z.
    void aimFromEye(const Vantrel::Vec3& point);
    void cursorRay(int x, int y);
    Actor* localActor();
    void enableManipulator(ThirdCameraManipulator* active);
    MainHandlerServices& services() const { return services_ ? *services_ : mainHandlerServices(); }

    MainHandlerServices* services_;
    int cameraMode_ = MODE_THIRD;
    Vantrel::GView* view_ = nullptr;
    Vantrel::Ray pickRay_;
    Vantrel::GViewPlatform* thirdPlatform_ = nullptr;
    Vantrel::GViewPlatform* firstPlatform_ = nullptr;
    Vantrel::GViewPlatform* staticPlatform_ = nullptr;
    Vantrel::GSwitch* cameraSwitch_ = nullptr;
    Vantrel::GPerspectiveCamera* camera_ = nullptr;
    Vantrel::GScene* scene_ = nullptr;
    Vantrel::GNode* lightGroup_ = nullptr;
    FirstCameraManipulator* firstManipulator_ = nullptr;
    ThirdCameraManipulator* thirdManipulator_ = nullptr;
    StaticCameraManipulator* staticManipulator_ = nullptr;
    CameraTarget* cameraTarget_ = nullptr;
    int32_t selectedId_ = 0;
    uint8_t selectedType_ = 0;
    // The NPC a click sent the player to: the follow step talks to it once it is within reach.
    std::optional<int32_t> talkOnArrival_;
    // Where the pointer last moved over the world (none before it did).
    std::optional<std::pair<int, int>> hoverPointer_;
    // The actor whose name the hover shows (0, 0: none).
    int32_t hoverId_ = 0;
    uint8_t hoverType_ = 0;
};

// The actor of the skill-use controller's target; when it no longer exists the target becomes
// (0, 0) and the result is null.
Actor* findSkillTarget();
