#include "imbrel/character/partygauges.h"

namespace {

PartyGaugeLink absentPartyWindow;
PartyGaugeLink* installedPartyGauges = nullptr;

}  // namespace

PartyGaugeLink& PartyGaugeLink::current() {
    return installedPartyGauges ? *installedPartyGauges : absentPartyWindow;
}

void PartyGaugeLink::install(PartyGaugeLink* link) {
    installedPartyGauges = link;
}
