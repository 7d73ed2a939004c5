#pragma once
// What the developer tools ask of the program around them: a place for their dialogs (the tool
// window), the game window's title, notices, question boxes and the colour chooser. The program's own is
// ToolWindowServices (toolsession.h); the tests script one.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/tooldialog/tooldialog.h"

class ToolServices {
public:
    using ColourDone = std::function<void(bool chosen, const std::array<uint8_t, 3>& rgb)>;

    virtual ~ToolServices() = default;
    // The dialog is drawn (when shown) and receives its messages until detached; the tool owns it.
    virtual void attach(Platform::ToolDialog& dialog) = 0;
    virtual void detach(Platform::ToolDialog& dialog) = 0;
    virtual void setGameTitle(const char* title) = 0;
    // An OK/Cancel question (CP949, no caption); true for OK.
    virtual bool askOkCancel(const char* text) = 0;
    // A notice with OK (CP949 caption and text), answered before it returns.
    virtual void tell(const char* caption, const char* text) = 0;
    // A Yes/No question (CP949 caption and text); true for Yes.
    virtual bool askYesNo(const char* caption, const char* text) = 0;
    // The colour chooser starting at `start` with the 16 custom colours (0x00BBGGRR); `done` runs once
    // the developer answered, OK (chosen) or Cancel.
    virtual void chooseColour(const std::array<uint8_t, 3>& start, std::array<uint32_t, 16>* custom,
                              ColourDone done) = 0;

    // A step the open tool needs once a frame (null: none): the program runs it after each picture,
    // the tests when they choose.
    void setFrameStep(std::function<void()> step) { frameStep_ = std::move(step); }
    void runFrameStep() {
        if (frameStep_) frameStep_();
    }

    // How every tool's dialog starts: its procedure set, attached, then sent TOOL_INIT, so that the
    // procedure fills the controls of a dialog that is already drawn and reached.
    void start(Platform::ToolDialog& dialog, Platform::ToolDialog::Procedure procedure) {
        dialog.setProcedure(std::move(procedure));
        attach(dialog);
        dialog.send(Platform::ToolMessage{Platform::TOOL_INIT});
    }

private:
    std::function<void()> frameStep_;
};
