#pragma once
// What the session's senders ask of the local player's actor and its data. By default the player
// data's actor answers (no local player while it has none); tests install their own.

class LocalPlayerLink {
public:
    virtual ~LocalPlayerLink() = default;
    virtual bool exists() const { return false; }
    virtual float x() const { return 0.0f; }
    virtual float z() const { return 0.0f; }
    virtual float targetX() const { return 0.0f; }
    virtual float targetZ() const { return 0.0f; }
    virtual bool running() const { return false; }
    // The battle stance byte of the actor's record (0 peace, 1 battle).
    virtual int battleStance() const { return 0; }
    // The stance the character data table asks for an action (emote) number; -1 when any will do.
    virtual int stanceForAction(int /*action*/) const { return -1; }
    // Plays the action at once and copies the actor's stance into the player data's record.
    virtual void playAction(int /*action*/) {}
    // A movement request left: the movement-confirmed flag cleared, the unconfirmed count raised.
    virtual void noteMoveRequest() {}
};

// Null restores the default (the player data's actor).
void setLocalPlayerLink(LocalPlayerLink* link);
LocalPlayerLink& localPlayerLink();
