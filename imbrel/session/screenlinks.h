#pragma once
#include <cstdint>

// What the protocol tells the login and select windows while they exist (LoginWindow and
// SelectWindow, imbrel/screen/); the network handler holds a link only while its window lives.

class LoginWindowLink {
public:
    virtual ~LoginWindowLink() = default;
    // The login step's outcome by code: the window shows the message of the code.
    virtual void onLoginReply(int code) = 0;
    // The server accepted the login: the screen ends into loading.
    virtual void onLoginAccepted() = 0;
};

class SelectWindowLink {
public:
    virtual ~SelectWindowLink() = default;
    virtual void setWaiting(bool waiting) = 0;
    // A select-window notice for `durationMs`.
    virtual void showNotice(int notice, int durationMs) = 0;
    // The same notice with the caller's popup flag (the exit dialog's logging-out notice).
    virtual void showError(int notice, bool popup, uint32_t durationMs) = 0;
    // The notice kept open, counting down the seconds of `durationMs` after its text (the wait of a
    // quit).
    virtual void showCountdown(int notice, uint32_t durationMs) { showError(notice, true, durationMs); }
    virtual void addCreatedCharacter(float a, float b) = 0;
    virtual void onCharacterRestored() = 0;
    virtual void onCharacterMarked() = 0;
    virtual void onCharacterDeleted() = 0;
    virtual void returnToCharacterList() = 0;
    virtual void resetCreationForm() = 0;
    // World entry after a start request: the screen ends into the main game, and its frame step stops.
    virtual void setEnteredWorld(bool entered) = 0;
    virtual void setActive(bool active) = 0;
};
