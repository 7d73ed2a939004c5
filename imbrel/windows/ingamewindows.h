#pragma once
// The game windows as the in-game screen asks for them (imbrel/screen/gamewindows.h): each made on its
// row, the social windows linked to each other, their lines of the state report. The program installs
// them once at start-up, beside installClientLinks; the assembled-client test and the test fixtures
// that build the screen call the same function, so what they check is what runs.
#include <string>

#include "imbrel/screen/gamewindows.h"

class InGameWindows : public GameWindows {
public:
    Vantrel::GUComponent* make(InGameWindow which, Platform::GfxTexture* atlas,
                               GameWindowSlots& slots) override;
    void connect(const GameWindowSlots& slots) override;
    // imbrel/windows/windowreport.cpp.
    std::string reportTooltipLines(const MainWindow& screen) const override;
    std::string reportWindowLines(const MainWindow& screen) const override;
};

// Also installs the program's links that reach these windows: WindowItemReplies as the item replies'
// windows, WindowSocialServices as the social rules' services, WindowItemServices as the item rules'
// WindowChatWindows as the chat packets' windows, WindowMainHandlerServices as the main game's input's,
// WindowCombatServices as the combat packets', WindowStatusRefresh as the stat reset's,
// WindowInGameLinks as the in-game screen's own and WindowTextCommandLinks as the text commands'.
void installGameWindows();
// Back to none, the links to their screenless answers (for tests that assemble twice).
void uninstallGameWindows();
