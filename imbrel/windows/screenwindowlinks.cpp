#include "imbrel/windows/screenwindowlinks.h"

namespace {

WindowHudServices programHudServices;
WindowScreenServices programScreenServices;
WindowOverlayWorld programOverlayWorld;
WindowMapViewSource programMapViewSource;
WindowLoadSteps programLoadSteps;
WindowPartyGauges programPartyGauges;

}  // namespace

void installScreenWindowLinks() {
    HudServices::installProgram(&programHudServices);
    ScreenServices::installProgram(&programScreenServices);
    OverlayWorld::installProgram(&programOverlayWorld);
    MapViewSource::installProgram(&programMapViewSource);
    LoadSteps::installProgram(&programLoadSteps);
    PartyGaugeLink::installProgram(&programPartyGauges);
}

void uninstallScreenWindowLinks() {
    HudServices::installProgram(nullptr);
    ScreenServices::installProgram(nullptr);
    OverlayWorld::installProgram(nullptr);
    MapViewSource::installProgram(nullptr);
    LoadSteps::installProgram(nullptr);
    PartyGaugeLink::installProgram(nullptr);
}
