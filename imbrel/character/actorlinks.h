#pragma once
// What the actors ask of the game session: the local player's movement requests and the main game
// screen's steering. The main game installs both for its run (the session's move requests when it
// enters the world, the input handler's steering while the handler exists); outside it
// IdleMoveRequests and IdleMainHandler answer: nothing is sent and nothing steers (there is no
// connection and no screen to ask).
#include <cstdint>

class MoveRequestLink {
public:
    virtual ~MoveRequestLink() = default;
    // Kind 1 stop, 2 move, 3 move to the arrival point (Member::sendMove).
    virtual void sendMove(uint8_t kind, float x, float z) = 0;

    static MoveRequestLink& current();
    // Null goes back to IdleMoveRequests. The caller keeps ownership.
    static void install(MoveRequestLink* link);
};

// Outside the main game: no connection, nothing is sent.
class IdleMoveRequests : public MoveRequestLink {
public:
    void sendMove(uint8_t, float, float) override {}
};

class MainHandlerLink {
public:
    virtual ~MainHandlerLink() = default;
    // Walks the local player towards its current target (while following).
    virtual void approachTarget(int mode) = 0;
    // Re-issues click-to-move towards what lies under the cursor's client position.
    virtual void moveTowardCursor(int mode) = 0;
    // Hides the NPC windows when the current NPC stands more than 20 units away.
    virtual void closeNpcWindowsWhenFar() = 0;
    // Walks the local player toward a skill's aim point until the skill-use controller's range.
    virtual void walkIntoSkillRange(float x, float y, float z, int kind) = 0;

    static MainHandlerLink& current();
    static void install(MainHandlerLink* link);
};

// Outside the main game: no input handler, nothing steers.
class IdleMainHandler : public MainHandlerLink {
public:
    void approachTarget(int) override {}
    void moveTowardCursor(int) override {}
    void closeNpcWindowsWhenFar() override {}
    void walkIntoSkillRange(float, float, float, int) override {}
};

// The local player's held skills as the session switches them (toggleInnerArt, toggleLightness: the
// request and the actor's state). The skill-use controller installs the session's for the main game's
// run; outside it IdleSkillToggles answers: nothing is switched.
class SkillToggleLink {
public:
    virtual ~SkillToggleLink() = default;
    virtual void toggleInnerArt(int on) = 0;
    virtual void toggleLightness(int on) = 0;

    static SkillToggleLink& current();
    static void install(SkillToggleLink* link);
};

// Outside the main game: no skill-use controller, nothing is switched.
class IdleSkillToggles : public SkillToggleLink {
public:
    void toggleInnerArt(int) override {}
    void toggleLightness(int) override {}
};
