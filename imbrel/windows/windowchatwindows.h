#pragma once
// The chat's windows in the running client: the NPC shop's and the stall window's chat boxes, labels,
// closing and price confirmation (tradewindowlinks.cpp), the party window's member names
// (socialwindowlinks.cpp) and the screen's quantity entry, each reached only while the in-game screen
// is built and answering "none" otherwise. installGameWindows installs it.
#include <cstdint>
#include <string_view>

#include "imbrel/session/chatlinks.h"

class WindowChatWindows final : public ChatWindowsLink {
public:
    bool shopOpen() const override;
    void addShopChatLine(const char* text, int kind, uint32_t colour) override;
    void addStallChatLine(const char* text, uint32_t colour) override;
    bool stallOpenAsVisitor() const override;
    void setStallLabels(const char* title, const char* owner) override;
    void closeStall() override;
    void cancelPriceConfirm() override;
    // StackCountPanel::hide on the in-game screen's quantity entry.
    void hideQuantityEntry() override;
    int32_t findPartyMemberId(std::string_view name) const override;
};

// The program's one instance (installGameWindows).
WindowChatWindows& windowChatWindows();
