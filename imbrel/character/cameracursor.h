#pragma once
// What the cameras ask of the game's mouse cursor: the pointer a right-button drag shows (the turning
// pointer while the drag turns the view, the standing one when it ends). The screen's CursorManager
// answers; whoever makes a camera hands it one (the main game's handler through its services, the
// select screen directly). A camera handed none leaves the pointer as it is.

class CameraCursor {
public:
    virtual ~CameraCursor() = default;
    // Makes the pointer of `id` the one shown (CursorManager::STAND, ROTATE, ...).
    virtual void showPointer(int id) = 0;
};
