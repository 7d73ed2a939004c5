#pragma once
// What the session's senders ask of the local player's actor and its data. Unless something else is
// installed the player data's actor answers (ActorLocalPlayerLink, localplayer.cpp: no local player
// while it has none); tests install their own.

class LocalPlayerLink {
public:
    virtual ~LocalPlayerLink() = default;
    virtual bool exists() const = 0;
    virtual float x() const = 0;
    virtual float z() const = 0;
    virtual float targetX() const = 0;
    virtual float targetZ() const = 0;
    virtual bool running() const = 0;
    // The battle stance byte of the actor's record (0 peace, 1 battle).
    virtual int battleStance() const = 0;
    // The stance the character data table asks for an action (emote) number; -1 when any will do.
    virtual int stanceForAction(int action) const = 0;
    // Plays the action at once and copies the actor's stance into the player data's record.
    virtual void playAction(int action) = 0;
    // A movement request left: the movement-confirmed flag cleared, the unconfirmed count raised.
    virtual void noteMoveRequest() = 0;
};

// Null restores the default (the player data's actor).
void setLocalPlayerLink(LocalPlayerLink* link);
LocalPlayerLink& localPlayerLink();
