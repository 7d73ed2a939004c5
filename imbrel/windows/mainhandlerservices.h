#pragma once
// The main game's input as the program runs it: the actor registry, the terrain, the clock, the
// keyboard, the mouse, the engine, the notices, the item rules and the social state as the screenless
// services reach them, the screen's cursor and screenshots at any time, and the in-game screen's
// target gauge, hover name, ground-item label, trade, NPC, player menu and friend windows while it is
// built. installGameWindows installs it for the whole run.
#include "imbrel/session/mainhandler.h"

class WindowMainHandlerServices : public MainHandlerServices {
public:
    Actor* findActor(int32_t id, uint8_t type) override { return world_.findActor(id, type); }
    Actor* pickActor(const Vantrel::Ray& ray) override { return world_.pickActor(ray); }
    bool pickItem(const Vantrel::Ray& ray, GroundItem& item) override { return world_.pickItem(ray, item); }
    float npcBodyReach(const Vantrel::Ray& ray) override { return world_.npcBodyReach(ray); }
    PlayerData& playerData() override { return world_.playerData(); }
    void addWorldNodes(Vantrel::GScene& scene) override { world_.addWorldNodes(scene); }
    void removeWorldNodes(Vantrel::GScene& scene) override { world_.removeWorldNodes(scene); }
    void bindFrameCallbacks(Vantrel::GView& view, MainHandler& handler) override {
        world_.bindFrameCallbacks(view, handler);
    }
    bool pickGround(const Vantrel::Ray& ray, Vantrel::Vec3& hit) override {
        return world_.pickGround(ray, hit);
    }
    bool clipMovement(const Vantrel::Vec3& from, const Vantrel::Vec3& to, Vantrel::Vec3& out) override {
        return world_.clipMovement(from, to, out);
    }
    bool isInsideSolid(const Vantrel::Vec3& point) override { return world_.isInsideSolid(point); }
    bool cursorRay(Vantrel::GView* view, int x, int y, Vantrel::Ray& out) override {
        return world_.cursorRay(view, x, y, out);
    }
    Vantrel::Vec3 eyePosition() override { return world_.eyePosition(); }
    uint32_t now() override { return world_.now(); }
    bool ctrlHeld() override { return world_.ctrlHeld(); }
    int mouseX() override { return world_.mouseX(); }
    int mouseY() override { return world_.mouseY(); }
    // The cursor manager's, built or not.
    void selectCursor(int id) override;
    void stopEngine() override { world_.stopEngine(); }
    // The screen's, built or not.
    void takeScreenshot() override;

    void hideTargetGauge() override;
    void showTargetGauge(Actor& monster) override;
    void hideGroundItemLabel() override;
    void showGroundItemLabel(std::string_view text, int x, int y) override;
    void setHoverName(const Vantrel::Vec3& position, std::string_view name) override;
    // imbrel/windows/tradewindowlinks.cpp.
    bool tradeWindowShown() override;
    // imbrel/windows/npcwindowlinks.cpp.
    void hideNpcWindows() override;
    // imbrel/windows/socialwindowlinks.cpp.
    void showPlayerMenu() override;
    bool friendWindowShown() override;
    void pasteFriendName(std::string_view name) override;

    int32_t currentNpcId() override { return world_.currentNpcId(); }
    void openNpc(const CharInfo& info, int flag, int32_t actorId) override {
        world_.openNpc(info, flag, actorId);
    }
    bool requestPending() override { return world_.requestPending(); }
    bool findBagPlace(int32_t itemId, int32_t count, PickUpRecord& place) override {
        return world_.findBagPlace(itemId, count, place);
    }
    void requestPickUp(const PickUpRecord& record) override { world_.requestPickUp(record); }
    void setLastTargetedPlayer(int32_t id) override { world_.setLastTargetedPlayer(id); }
    void setSelectedPlayer(int32_t id) override { world_.setSelectedPlayer(id); }

private:
    // What needs no screen.
    ScreenlessMainHandlerServices world_;
};
