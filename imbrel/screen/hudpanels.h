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
};

// The chat log (ChatOutputPanel, chatlog.h, is the one the in-game screen builds).
class ChatLogLink {
public:
    virtual ~ChatLogLink() = default;
    // `text` is CP949.
    virtual void addLine(const char* text, int channel, uint32_t colour) = 0;
};

// The announcement banner (AnnouncePanel, tickerpanels.h, is the one the in-game screen builds).
class NoticeBannerLink {
public:
    virtual ~NoticeBannerLink() = default;
    virtual void addNotice(const char* text, uint32_t colour) = 0;
};

// The in-game panels the session talks to; every link is null until the in-game screen is built.
struct HudLinks {
    ErrorPanelLink* errorPanel = nullptr;
    ChatLogLink* chat = nullptr;
    NoticeBannerLink* announce = nullptr;
};

HudLinks& hudLinks();
