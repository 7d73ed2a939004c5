#pragma once
// The one road for numbered notices, and the rule that only one request waits for its reply at a
// time. A flag nobody cleared is released by the in-game screen once more than 15 s have passed.
#include <cstdint>

class MessageNotifier {
public:
    static constexpr uint32_t NOTICE_SOUND_ID = 862010101;
    static constexpr uint32_t RELEASE_AFTER_MS = 15000;

    static MessageNotifier& instance();

    // -1: no check failed, nothing happens, false. Any other code plays the notice sound (even for a
    // code without a text), forces a popup above 1000, shows it on the error panel when one exists
    // and returns true (the caller's request stops).
    bool showError(int code, bool asPopup = false);
    // True (refuse, nothing changes) while a request is pending; otherwise takes the flag, stamps
    // the time and returns false.
    bool tryBeginRequest();
    bool tryBeginRequestAt(uint32_t now);
    void setPending(bool pending) { pending_ = pending; }
    bool isPending() const { return pending_; }
    uint32_t pendingSince() const { return pendingSince_; }
    // The release the in-game screen runs before dispatching each input or command event: clears
    // the flag once more than RELEASE_AFTER_MS passed since the stamp (an unsigned difference, so a
    // stamp just before the clock wraps still counts its 15 s).
    void releaseStale(uint32_t now);

    // Tests start from construction values.
    void reset() { pending_ = false, pendingSince_ = 0; }

private:
    MessageNotifier() = default;
    bool pending_ = false;
    uint32_t pendingSince_ = 0;
};
