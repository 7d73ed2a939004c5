#pragma once
// The main game's frame state that the world reads while it culls and draws: the camera eye of the
// frame and the camera-to-player ray, and the neighbours the program's BUILDING and overlay layers
// ask (the game clock's last tick, the "ground" option, the map's wind, the camera manipulator and
// that ray). The main frame's callbacks (imbrel/session/mainframe.h) write the state; it lives for
// the whole process, across main games. Main thread only.
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vmath.h"

class MassNeighbours;

struct MainFrameState {
    Vantrel::Vec3 cameraEye;
    // From the eye to the local player (to the world origin without one); unit direction. The frame
    // sets it before the terrain's cull, whose building test shortens it to the first building of
    // file kind 2 it meets.
    Vantrel::Ray cameraToPlayerRay;
};
MainFrameState& mainFrameState();
// What the buildings and the overlay layers ask while the main game culls and draws. The program's
// blocks (TerrainManager::instance) make their BUILDING layer with these.
MassNeighbours& mainMassNeighbours();
