#include "imbrel/session/mainworld.h"

#include "imbrel/character/actorlinks.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/session/gameoptionappliers.h"
#include "imbrel/session/mainframe.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/soundmanager.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/worldoptions.h"
#include "vantrel/render/vcamera.h"
#include "vantrel/render/vview.h"

namespace {

TerrainSoundWorld& mainTerrainSounds() {
    static TerrainSoundWorld world(&TerrainManager::instance());
    return world;
}

// The local player's walk requests go to the server while the main game runs; without this the
// player walked on the screen and the server never heard of it.
class SessionMoveRequests final : public MoveRequestLink {
public:
    void sendMove(uint8_t kind, float x, float z) override { NetHandler::instance().sendMove(kind, x, z); }
};

SessionMoveRequests& sessionMoveRequests() {
    static SessionMoveRequests requests;
    return requests;
}

}  // namespace

int MainSkyFrame::skyDetail() const {
    return worldOptions().sky();
}

int MainSkyFrame::brightness() const {
    return worldOptions().bright();
}

Vantrel::Vec3 MainSkyFrame::cameraEye() const {
    return mainFrameState().cameraEye;
}

bool MainSkyFrame::viewMatrix(Vantrel::Matrix4& out) const {
    if (!view_) return false;
    view_->getViewMatrix(out);
    return true;
}

bool MainSkyFrame::frustumExtents(float& left, float& right, float& bottom, float& top) const {
    if (!camera_) return false;
    float zNear = 0.0f, zFar = 0.0f;
    camera_->getFrustum(&left, &right, &bottom, &top, &zNear, &zFar);
    return true;
}

bool MainSkyFrame::isSegmentBlocked(const Vantrel::Vec3& from, const Vantrel::Vec3& to) {
    return terrain_.isRayBlocked(Vantrel::Ray(from, to));
}

void MainGameWorld::enter(const Vantrel::GView* view, const Vantrel::GPerspectiveCamera* camera) {
    if (entered_) leave();
    entered_ = true;
    // Companions, targets and the actors' frame clock are the registry's from here on; before this
    // (the select screen's figures) they run on the wall clock.
    ActorWorld::install(&registryActorWorld());
    TerrainManager& terrain = TerrainManager::instance();
    gameSoundManager().install(&mainTerrainSounds(), nullptr);
    gameOptionAppliers().setTerrain(&terrain);
    terrain.applyViewOption();
    sky_ = new MainSkyFrame(view, camera, terrain);
    setSkyFrame(sky_);
    LensFlare::instance().create();
    MoveRequestLink::install(&sessionMoveRequests());
}

void MainGameWorld::leave() {
    if (!entered_) return;
    entered_ = false;
    if (&MoveRequestLink::current() == &sessionMoveRequests()) MoveRequestLink::install(nullptr);
    setSkyFrame(nullptr);
    delete sky_;
    sky_ = nullptr;
    gameOptionAppliers().setTerrain(nullptr);
    ActorWorld::install(nullptr);
}
