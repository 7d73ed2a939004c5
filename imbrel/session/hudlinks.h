#pragma once
// What the session asks of the in-game screen's panels. The in-game screen implements these when it
// is built; until then the session holds null links and shows nothing, and tests record the calls.
#include <cstdint>

// The popup (and chat-log line) for a numbered notice of the errorinfo table; ErrorPanel
// (noticepanels.h) is the one the screens build.
class ErrorPanelLink {
public:
    virtual ~ErrorPanelLink() = default;
    // As a centred popup for `durationMs` (kept open past it when `keepOpen`), or as a chat-log line
    // when `asPopup` is false and the chat log exists.
    virtual void show(int code, bool asPopup, bool keepOpen, uint32_t durationMs) = 0;
    // As a popup kept open, its text followed by the whole seconds left of `durationMs` as they run
    // out: a wait whose end the player sees coming.
    virtual void showCountdown(int code, uint32_t durationMs) { show(code, true, true, durationMs); }
};

// What the session asks of the chat log (ChatOutputPanel, chatlog.h, is the one the in-game screen
// builds). Channels: 0 talk, 1 whisper, 2 party, 3 the server's further channel, 6 the notice
// ticker, 9 system lines.
class ChatLogLink {
public:
    virtual ~ChatLogLink() = default;
    // `text` is CP949, NUL-terminated; `colour` ARGB. The log splits long lines itself.
    virtual void addLine(const char* text, int channel, uint32_t colour) = 0;
    // An unread line arrived on channel 1, 2 or 3: that channel's tab becomes the blinking tab and
    // starts blinking now.
    virtual void blinkChannelTab(int channel) = 0;
};

// The announcement banner (AnnouncePanel, tickerpanels.h, is the one the in-game screen builds).
class NoticeBannerLink {
public:
    virtual ~NoticeBannerLink() = default;
    virtual void addNotice(const char* text, uint32_t colour) = 0;
};

// The in-game panels the session talks to: MainWindow fills them when it builds its panels and empties
// them at its teardown, so each is null while no in-game screen exists (a console may stand in).
struct HudLinks {
    ErrorPanelLink* errorPanel = nullptr;
    ChatLogLink* chat = nullptr;
    NoticeBannerLink* announce = nullptr;
};

HudLinks& hudLinks();
