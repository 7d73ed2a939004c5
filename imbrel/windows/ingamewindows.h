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

// The game windows, and the links that reach them from the in-game screen's input and the text
// commands (WindowInGameLinks, WindowTextCommandLinks).
void installGameWindows();
// Back to none, the links to their screenless answers (for tests that assemble twice).
void uninstallGameWindows();
