/*
 * Keeps one pointer in file scope, without owning the manipulator: the setter replaces it, the
 * getter returns it.
 */
#include "imbrel/world/cameralink.h"

namespace {
ThirdCameraManipulator* runningScreenCamera = nullptr;
}

ThirdCameraManipulator* currentCameraManipulator() {
    return runningScreenCamera;
}

void setCurrentCameraManipulator(ThirdCameraManipulator* manipulator) {
    runningScreenCamera = manipulator;
}
