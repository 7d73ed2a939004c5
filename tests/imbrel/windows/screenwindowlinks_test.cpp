// The program's links of the screen and the actors to the game windows: installGameWindows makes
// them the ones in use, an override installed over them (a test's, the bench's) gives them back
// when it is taken back, and uninstallGameWindows leaves the windowless answers.
#include "imbrel/windows/screenwindowlinks.h"

#include <gtest/gtest.h>

#include "imbrel/windows/ingamewindows.h"

namespace screenwindowlinkstest {
namespace {

template <class Link, class Program, class Windowless>
void expectSlots(const char* name) {
    SCOPED_TRACE(name);
    EXPECT_NE(dynamic_cast<Windowless*>(&Link::current()), nullptr) << "nothing installed";
    installGameWindows();
    EXPECT_NE(dynamic_cast<Program*>(&Link::current()), nullptr) << "the program's installed";
    Windowless override;
    Link::install(&override);
    EXPECT_EQ(&Link::current(), &override) << "an override over the program's";
    Link::install(nullptr);
    EXPECT_NE(dynamic_cast<Program*>(&Link::current()), nullptr) << "the override taken back";
    uninstallGameWindows();
    EXPECT_NE(dynamic_cast<Windowless*>(&Link::current()), nullptr) << "the program's taken back";
    // An override outlives the program's links and still goes back to the windowless answers.
    installGameWindows();
    Link::install(&override);
    uninstallGameWindows();
    EXPECT_EQ(&Link::current(), &override);
    Link::install(nullptr);
    EXPECT_NE(dynamic_cast<Windowless*>(&Link::current()), nullptr);
}

TEST(ScreenWindowLinks, TheProgramsLinksComeBackFromUnderAnOverride) {
    expectSlots<HudServices, WindowHudServices, WindowlessHudServices>("HudServices");
    expectSlots<ScreenServices, WindowScreenServices, WindowlessScreenServices>("ScreenServices");
    expectSlots<OverlayWorld, WindowOverlayWorld, WindowlessOverlayWorld>("OverlayWorld");
    expectSlots<MapViewSource, WindowMapViewSource, WindowlessMapViewSource>("MapViewSource");
    expectSlots<LoadSteps, WindowLoadSteps, WindowlessLoadSteps>("LoadSteps");
    expectSlots<PartyGaugeLink, WindowPartyGauges, WindowlessPartyGauges>("PartyGaugeLink");
}

}  // namespace
}  // namespace screenwindowlinkstest
