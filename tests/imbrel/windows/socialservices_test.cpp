// Which social services the rules reach: the screenless ones until installGameWindows installs the
// program's, a console's or a test's set over those, and the program's back (not the screenless ones)
// when that is taken away.
#include <gtest/gtest.h>

#include "imbrel/session/screenlesssocial.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/windowsocialservices.h"

namespace {

TEST(SocialServicesSlots, TheProgramsComeBackWhenTheServicesSetOverThemGo) {
    setSocialServices(nullptr);
    uninstallGameWindows();
    EXPECT_NE(dynamic_cast<ScreenlessSocialServices*>(&socialServices()), nullptr);

    installGameWindows();
    SocialServices* program = &socialServices();
    EXPECT_NE(dynamic_cast<WindowSocialServices*>(program), nullptr);
    ScreenlessSocialServices over;
    setSocialServices(&over);
    EXPECT_EQ(&socialServices(), &over);
    setSocialServices(nullptr);
    EXPECT_EQ(&socialServices(), program);

    // Taking the program's back while something is set over them leaves that in place.
    setSocialServices(&over);
    uninstallGameWindows();
    EXPECT_EQ(&socialServices(), &over);
    setSocialServices(nullptr);
    EXPECT_NE(dynamic_cast<ScreenlessSocialServices*>(&socialServices()), nullptr);
}

}  // namespace
