// The item rules' services and the chat's windows the program installs with the game windows: what a
// test or the developer's item console puts over them is taken away again without taking the
// windows' answers with it, and without them installed the screenless answers hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/session/chatlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/itemconsole.h"
#include "imbrel/session/screenlesschatwindows.h"
#include "imbrel/session/screenlessitemservices.h"
#include "imbrel/windows/ingamewindows.h"
#include "imbrel/windows/windowchatwindows.h"
#include "imbrel/windows/windowitemservices.h"

namespace {

TEST(ProgramLinks, TheWindowsAnswerAgainOnceWhatWasPutOverThemGoes) {
    ItemActionManager& items = ItemActionManager::instance();
    installGameWindows();
    EXPECT_EQ(&items.services(), &windowItemServices());
    EXPECT_EQ(&ChatWindowsLink::current(), &windowChatWindows());

    ScreenlessItemServices itemRecorder;
    ScreenlessChatWindows chatRecorder;
    items.setServices(&itemRecorder);
    ChatWindowsLink::install(&chatRecorder);
    EXPECT_EQ(&items.services(), &itemRecorder);
    EXPECT_EQ(&ChatWindowsLink::current(), &chatRecorder);
    items.setServices(nullptr);
    ChatWindowsLink::install(nullptr);
    EXPECT_EQ(&items.services(), &windowItemServices());
    EXPECT_EQ(&ChatWindowsLink::current(), &windowChatWindows());

    // The console takes the item rules over for a line and gives the windows back.
    ItemConsole& console = ItemConsole::instance();
    std::vector<std::string> printed;
    console.setPrinter([&printed](const std::string& line) { printed.push_back(line); });
    ASSERT_TRUE(console.run("/item show", true));
    EXPECT_EQ(&items.services(), &console);
    console.uninstall();
    EXPECT_EQ(&items.services(), &windowItemServices());

    uninstallGameWindows();
    EXPECT_NE(&items.services(), &windowItemServices());
    EXPECT_NE(dynamic_cast<ScreenlessItemServices*>(&items.services()), nullptr);
    EXPECT_NE(dynamic_cast<ScreenlessChatWindows*>(&ChatWindowsLink::current()), nullptr);
}

}  // namespace
