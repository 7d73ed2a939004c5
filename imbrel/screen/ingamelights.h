#pragma once
// Where the main game chooses the lamps it lights: a point before and beside the game camera.
#include "vantrel/scene/vmath.h"

class ThirdCameraManipulator;

// (-7, 0, 20) through the camera's placement (its orientation, then its position), raised by 7.
// The manipulator places the camera in world coordinates, following the player, so the player's
// position is in the point already and is not added a second time.
Vantrel::Vec3 inGameLightPoint(const Vantrel::Vec3& cameraPosition,
                               const Vantrel::Quaternion& cameraOrientation);

// The lamps around the running camera's point, within the terrain's view distance (at most 1000);
// nothing before the main game has its camera.
void selectInGameLights(const ThirdCameraManipulator* camera);
