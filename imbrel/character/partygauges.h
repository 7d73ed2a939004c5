#pragma once
// What a hit on a player asks of the party window: refresh that member's gauges. The program's
// reaches the in-game screen's party window (WindowPartyGauges, imbrel/windows/screenwindowlinks.h);
// while it is not installed there is no party window to refresh.
#include <cstdint>

class PartyGaugeLink {
public:
    virtual ~PartyGaugeLink() = default;
    virtual void setMemberGauges(int32_t actorId, int outer, int inner) = 0;

    // The installed override, else the program's, else WindowlessPartyGauges.
    static PartyGaugeLink& current();
    // An override over the program's (tests); null takes it back. The caller keeps ownership.
    static void install(PartyGaugeLink* link);
    // The program's own (installGameWindows); null takes it back. The caller keeps ownership.
    static void installProgram(PartyGaugeLink* link);
};

// The answers while the game windows are not installed: no party window, nothing refreshed.
class WindowlessPartyGauges final : public PartyGaugeLink {
public:
    void setMemberGauges(int32_t actorId, int outer, int inner) override;
};
