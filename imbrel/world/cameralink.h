#pragma once
// The camera manipulator of the running screen: the one the actor registry holds as its
// `cameraManipulator_`, set by the select screen and the main game, null until then. The world's
// draws only ask whether there is one (the BUILDING, Fx6 and Fx7 draws draw nothing without it), so
// the world knows the type by name only.

class ThirdCameraManipulator;

ThirdCameraManipulator* currentCameraManipulator();
// Null clears it; a manipulator that is destroyed while current clears it too.
void setCurrentCameraManipulator(ThirdCameraManipulator* manipulator);
