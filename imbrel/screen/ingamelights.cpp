/*
 * Works out a world-space point from the camera's placement and has the light map select its lamps
 * around it.
 */
#include "imbrel/screen/ingamelights.h"

#include "imbrel/character/cameramanipulator.h"
#include "imbrel/world/lightmap.h"
#include "imbrel/world/terrainmanager.h"

Vantrel::Vec3 inGameLightPoint(const Vantrel::Vec3& cameraPosition,
                               const Vantrel::Quaternion& cameraOrientation) {
    Vantrel::Matrix4 placement;
    cameraOrientation.toMatrix(placement);
    placement.setTranslation(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    Vantrel::Vec3 point;
    Vantrel::transformPoint(Vantrel::Vec3(-7.0f, 0.0f, 20.0f), placement, point);
    // Added after the transform, so the lift follows world y however the camera is turned: an
    // unrotated camera at (100, 50, 200) gives (93, 57, 220).
    point.y += 7.0f;
    return point;
}

void selectInGameLights(const ThirdCameraManipulator* camera) {
    if (camera == nullptr) return;
    const float range = TerrainManager::instance().viewDistance();
    // A view distance of 600 is used as it is; 1500 is cut to 1000.
    LightMapManager::instance().selectLights(inGameLightPoint(camera->position(), camera->orientation()),
                                             range < 1000.0f ? range : 1000.0f);
}
