#pragma once
// A tool run: `zerath --tool N` opens the developer tools' window when the main game starts, with
// tool N open (0: none). The window's top row opens any tool; the tools relight the running world.
// Leaving the main game closes the open tool before the world goes, and so does the shutdown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imbrel/tools/toolservices.h"

namespace Platform {
class ToolDialog;
class ToolUi;
class ToolWindow;
}  // namespace Platform

// "--tool N" (N 0 to 5 as the next word) taken off the command line; absent: no tool run. A "--tool"
// without a kind after it is taken off too and gives no kind but `refusal`, which says what it needs
// (the program says it and ends before anything opens).
std::optional<int> takeToolOption(std::vector<std::string>& args, std::string& refusal);

// The game window's title while a tool is open: the game's name stays in front of the tool's, so the
// window still says which program it is; no tool (or an empty name) gives the game's name alone.
std::string gameTitleWithTool(const char* tool);

class ToolSession : public ToolServices {
public:
    static constexpr const char* WINDOW_TITLE = "Zerath Tools";
    static constexpr int TOOL_BAR = 1;

    static ToolSession& instance();
    ~ToolSession() override;

    // A tool run was asked for: the tool window opens with `kind` at the main game's start.
    void request(int kind) { requested_ = kind; }
    // A developer aid the program runs read: while the window is open, about five times a second,
    // `path` is rewritten with what the window shows, one line per thing, fields split by blanks:
    //   window <X11 window id>
    //   clock <day> <second> <held 0|1>                     the game clock
    //   dialog <template> <shown 0|1> <enabled 0|1>
    //   control <template> <id> <part> <x> <y> <width> <height>   (tool-window pixels, last frame)
    // Empty: none.
    void setReportPath(const std::string& path) { reportPath_ = path; }
    bool requested() const { return requested_.has_value(); }
    // The main game started: the window opens (once) and the requested tool with it.
    void startMainGame();
    // The main game ends: the open tool closes while the world is there.
    void endMainGame();
    // Before the engine shuts down: the tool closes and the window goes while SDL runs.
    void shutdown();

    void attach(Platform::ToolDialog& dialog) override;
    void detach(Platform::ToolDialog& dialog) override;
    void setGameTitle(const char* title) override;
    bool askOkCancel(const char* text) override;
    void tell(const char* caption, const char* text) override;
    bool askYesNo(const char* caption, const char* text) override;
    void chooseColour(const std::array<uint8_t, 3>& start, std::array<uint32_t, 16>* custom,
                      ColourDone done) override;

    Platform::ToolUi* ui() const { return ui_.get(); }
    Platform::ToolWindow* window() const { return window_.get(); }

private:
    ToolSession();
    bool openWindow();
    void draw();
    void writeReport();

    std::optional<int> requested_;
    bool started_ = false;
    std::unique_ptr<Platform::ToolUi> ui_;
    std::unique_ptr<Platform::ToolWindow> window_;
    std::unique_ptr<Platform::ToolDialog> toolBar_;
    std::string reportPath_;
    uint32_t lastReport_ = 0;
};
