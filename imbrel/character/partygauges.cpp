/*
 * Hands out a PartyGaugeLink from two non-owning pointers and a do-nothing fallback, so callers
 * need no null check; an installed link must be taken back before its owner destroys it.
 */
#include "imbrel/character/partygauges.h"

namespace {

WindowlessPartyGauges absentPartyWindow;
PartyGaugeLink* programPartyGauges = nullptr;
PartyGaugeLink* installedPartyGauges = nullptr;

}  // namespace

void WindowlessPartyGauges::setMemberGauges(int32_t, int, int) {}

PartyGaugeLink& PartyGaugeLink::current() {
    if (installedPartyGauges) return *installedPartyGauges;
    return programPartyGauges ? *programPartyGauges : absentPartyWindow;
}

void PartyGaugeLink::install(PartyGaugeLink* link) {
    installedPartyGauges = link;
}

void PartyGaugeLink::installProgram(PartyGaugeLink* link) {
    programPartyGauges = link;
}
