/*
 * Gives six interfaces their implementation by address, and installs null for the same six to take
 * it back.
 */
#include "imbrel/windows/screenwindowlinks.h"

namespace {

// These live for the whole program, so installing and uninstalling only pass pointers around and
// neither creates nor frees an object.
WindowHudServices windowsHudServices;
WindowScreenServices windowsScreenServices;
WindowOverlayWorld windowsOverlayWorld;
WindowMapViewSource windowsMapViewSource;
WindowLoadSteps windowsLoadSteps;
WindowPartyGauges windowsPartyGauges;

}  // namespace

void installScreenWindowLinks() {
    HudServices::installProgram(&windowsHudServices);
    ScreenServices::installProgram(&windowsScreenServices);
    OverlayWorld::installProgram(&windowsOverlayWorld);
    MapViewSource::installProgram(&windowsMapViewSource);
    LoadSteps::installProgram(&windowsLoadSteps);
    PartyGaugeLink::installProgram(&windowsPartyGauges);
}

void uninstallScreenWindowLinks() {
    HudServices::installProgram(nullptr);
    ScreenServices::installProgram(nullptr);
    OverlayWorld::installProgram(nullptr);
    MapViewSource::installProgram(nullptr);
    LoadSteps::installProgram(nullptr);
    PartyGaugeLink::installProgram(nullptr);
}
