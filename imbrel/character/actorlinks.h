#pragma once
// What the actors ask of the game session: the local player's movement requests and the main game
// screen's steering. The main game installs both for its run (the session's move requests when it
// enters the world, the input handler's steering while the handler exists); outside it nothing is sent
// and nothing steers (there is no connection and no screen to ask).
#include <cstdint>

class MoveRequestLink {
public:
    virtual ~MoveRequestLink() = default;
    // Kind 1 stop, 2 move, 3 move to the arrival point (Member::sendMove).
    virtual void sendMove(uint8_t kind, float x, float z) {
        (void)kind;
        (void)x;
        (void)z;
    }

    static MoveRequestLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(MoveRequestLink* link);
};

class MainHandlerLink {
public:
    virtual ~MainHandlerLink() = default;
    // Walks the local player towards its current target (while following).
    virtual void approachTarget(int mode) { (void)mode; }
    // Re-issues click-to-move towards what lies under the cursor's client position.
    virtual void moveTowardCursor(int mode) { (void)mode; }
    // Hides the NPC windows when the current NPC stands more than 20 units away.
    virtual void closeNpcWindowsWhenFar() {}
    // Walks the local player toward a skill's aim point until the skill-use controller's range.
    virtual void walkIntoSkillRange(float x, float y, float z, int kind) {
        (void)x;
        (void)y;
        (void)z;
        (void)kind;
    }

    static MainHandlerLink& current();
    static void install(MainHandlerLink* link);
};

// The local player's held skills as the session switches them (toggleInnerArt, toggleLightness: the
// request and the actor's state). The skill-use controller installs the session's for the main game's
// run; outside it nothing is switched.
class SkillToggleLink {
public:
    virtual ~SkillToggleLink() = default;
    virtual void toggleInnerArt(int on) { (void)on; }
    virtual void toggleLightness(int on) { (void)on; }

    static SkillToggleLink& current();
    static void install(SkillToggleLink* link);
};
