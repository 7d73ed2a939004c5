#pragma once
// The chat's windows while no in-game screen is installed (before start-up installs the program's
// WindowChatWindows, and in tests that install none): no shop or stall is open, their lines and
// labels go nowhere, nothing is to close, hide or cancel, and the party window knows no member.
#include <cstdint>
#include <string_view>

#include "imbrel/session/chatlinks.h"

class ScreenlessChatWindows : public ChatWindowsLink {
public:
    bool shopOpen() const override;
    void addShopChatLine(const char* text, int kind, uint32_t colour) override;
    void addStallChatLine(const char* text, uint32_t colour) override;
    bool stallOpenAsVisitor() const override;
    void setStallLabels(const char* title, const char* owner) override;
    void closeStall() override;
    void cancelPriceConfirm() override;
    void hideQuantityEntry() override;
    int32_t findPartyMemberId(std::string_view name) const override;
};
