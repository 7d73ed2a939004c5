#pragma once
// What a hit on a player asks of the party window: refresh that member's gauges. The default reaches
// the in-game screen's party window while it is built (imbrel/windows/socialwindowlinks.cpp).
#include <cstdint>

class PartyGaugeLink {
public:
    virtual ~PartyGaugeLink() = default;
    virtual void setMemberGauges(int32_t actorId, int outer, int inner);

    static PartyGaugeLink& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(PartyGaugeLink* link);
};
