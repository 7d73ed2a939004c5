/*
 * Queries give fixed answers (false, or 0 for a member id) and commands ignore their arguments,
 * null included, so no call here reads or changes any state.
 */
#include "imbrel/session/screenlesschatwindows.h"

bool ScreenlessChatWindows::shopOpen() const {
    return false;
}

void ScreenlessChatWindows::addShopChatLine(const char*, int, uint32_t) {}

void ScreenlessChatWindows::addStallChatLine(const char*, uint32_t) {}

bool ScreenlessChatWindows::stallOpenAsVisitor() const {
    return false;
}

void ScreenlessChatWindows::setStallLabels(const char*, const char*) {}

void ScreenlessChatWindows::closeStall() {}

void ScreenlessChatWindows::cancelPriceConfirm() {}

void ScreenlessChatWindows::hideQuantityEntry() {}

int32_t ScreenlessChatWindows::findPartyMemberId(std::string_view) const {
    return 0;
}
