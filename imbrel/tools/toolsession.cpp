/*
 * Runs the developer tools beside the game: it opens a second window with a row of buttons, starts
 * the requested tool and answers what that tool asks of the program. startMainGame gets the window
 * from openWindow and installs the session as the Tool's services. From then on the engine's
 * after-present hook calls draw, which runs the tool's step, draws the window and from time to
 * time writes the report. shutdown undoes this wiring before it frees the window and its parts.
 */
#include "imbrel/tools/toolsession.h"

#include <cstdio>
#include <fstream>

#include "imbrel/tools/tool.h"
#include "imbrel/world/gameclock.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "platform/pfont.h"
#include "platform/termination.h"
#include "platform/tooldialog/tooldialog.h"
#include "platform/tooldialog/toolui.h"
#include "platform/tooldialog/toolwindow.h"
#include "platform/window.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vengine.h"

// Handles the first "--tool" and returns: {"a", "--tool", "3"} gives 3 and leaves {"a"}, and a
// second "--tool" would stay in args.
std::optional<int> takeToolOption(std::vector<std::string>& args, std::string& refusal) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--tool") continue;
        const bool hasWord = i + 1 < args.size();
        // The length test keeps out a word such as "12", whose first character alone would pass.
        if (hasWord && args[i + 1].size() == 1 && args[i + 1][0] >= '0' && args[i + 1][0] <= '5') {
            const int kind = args[i + 1][0] - '0';
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i + 2));
            return kind;
        }
        // The text quotes the next word, so it is built before the erase moves that word to place
        // i. The word itself stays in args: "--tool 7" leaves the 7.
        refusal =
            "--tool needs a tool kind 0 to 5 as the next word (0 none, 1 item graphics, 2 diffuse, "
            "3 particle, 4 light, 5 FX view), " +
            (hasWord ? "not \"" + args[i + 1] + "\"" : std::string("and none follows"));
        args.erase(args.begin() + static_cast<long>(i));
        return std::nullopt;
    }
    return std::nullopt;
}

ToolSession& ToolSession::instance() {
    static ToolSession session;
    return session;
}

// Defined here because the header only declares ToolUi and ToolWindow, and the unique_ptr members
// need the complete types to delete them.
ToolSession::ToolSession() = default;

ToolSession::~ToolSession() {
    Tool::instance().setServices(nullptr);
}

// True means a window is up, shown again or newly built. On false both window_ and ui_ are null,
// which is what draw, shutdown, attach and detach test for.
bool ToolSession::openWindow() {
    if (window_ && window_->isOpen()) {
        window_->show(true);
        return true;
    }
    ui_ = std::make_unique<Platform::ToolUi>();
    // The game's own Korean face, found the way the game's fonts are.
    Platform::FontFace face;
    if (face.open("NanumGothic", 80, 16)) ui_->loadFont(face.path(), 16.0f);
    // The window is built on ui_, so ui_ has to exist first here and go last in shutdown.
    window_ = std::make_unique<Platform::ToolWindow>(*ui_);
    if (!window_->open(WINDOW_TITLE)) {
        window_.reset();
        ui_.reset();
        return false;
    }
    // Closing the tool window closes the tool; the window hides (the top row is back next time).
    window_->setCloseHandler([] { Tool::instance().init(0); });
    toolBar_ = std::make_unique<Platform::ToolDialog>(TOOL_BAR, "Tools");
    static constexpr const char* NAMES[6] = {"0 none",     "1 ITEM",  "2 DIFFUSE",
                                             "3 PARTICLE", "4 LIGHT", "5 FX"};
    // Ids 1 to 6 stand for kinds 0 to 5, so the procedure below takes 1 off: button 4 opens kind
    // 3.
    for (int k = 0; k < 6; ++k)
        toolBar_->add(k + 1, Platform::ControlKind::BUTTON, NAMES[k]).sameRow = k != 0;
    // Messages go out after the frame is drawn, so a tool opens or closes between two frames.
    toolBar_->setProcedure([](Platform::ToolDialog&, const Platform::ToolMessage& m) {
        if (m.kind == Platform::TOOL_COMMAND && m.code == Platform::BUTTON_CLICKED && m.id >= 1 && m.id <= 6)
            Tool::instance().init(m.id - 1);
    });
    ui_->addDialog(toolBar_.get());
    Vantrel::Application& app = Vantrel::Application::instance();
    app.window().setOtherWindow(window_.get());
    // The hook captures this session and the game window gets a raw pointer to the tool window, so
    // shutdown has to clear both before the window goes.
    Vantrel::Engine::instance().setAfterPresent([this] { draw(); });
    return true;
}

void ToolSession::draw() {
    if (!window_) return;
    // The step runs first so that what it changes in a dialog is in this frame's picture; the
    // report comes last so that its rectangles are the ones just drawn.
    runFrameStep();
    window_->draw();
    const uint32_t now = Platform::timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps: from 4294967200 to 104
    // it is 96 + 104 = 200, and a report is due.
    if (!reportPath_.empty() && now - lastReport_ >= 200) {
        lastReport_ = now;
        writeReport();
    }
}

void ToolSession::writeReport() {
    // Written beside and renamed over, so a reader never sees half a report.
    const std::string partial = reportPath_ + ".part";
    {
        // The enclosing block ends the stream's life, and with it writes out the buffer, before
        // the rename puts the file in place.
        std::ofstream out(partial, std::ios::trunc);
        out << "window " << window_->x11Window() << "\n";
        out << "clock " << gameClock.day_ << ' ' << gameClock.second_ << ' ' << gameClock.held_ << "\n";
        for (const Platform::ToolDialog* d : ui_->dialogs())
            out << "dialog " << d->templateId() << ' ' << d->shown() << ' ' << d->enabled() << "\n";
        ui_->eachRect([&](const Platform::ToolDialog& d, int id, int part, const Platform::ToolRect& r) {
            // A hidden dialog keeps its dialog line above, but its controls are left out.
            if (!d.shown()) return;
            out << "control " << d.templateId() << ' ' << id << ' ' << part << ' ' << static_cast<int>(r.x)
                << ' ' << static_cast<int>(r.y) << ' ' << static_cast<int>(r.width) << ' '
                << static_cast<int>(r.height) << "\n";
        });
    }
    std::rename(partial.c_str(), reportPath_.c_str());
}

void ToolSession::startMainGame() {
    if (!requested_) return;
    if (!openWindow()) return;
    // The services go in before init, since a tool that opens its dialogs reaches the window
    // through them.
    Tool::instance().setServices(this);
    // The requested tool opens only at the first start that gets a window; a later one leaves the
    // choice to the button row. A failed opening leaves started_ false, so the next start tries
    // again.
    if (!started_) {
        started_ = true;
        Tool::instance().init(*requested_);
    }
}

void ToolSession::endMainGame() {
    if (!requested_) return;
    Tool::instance().init(0);
}

void ToolSession::shutdown() {
    if (!window_) return;
    // The tool closes while the services and ui_ are still there for its dialogs to detach
    // through.
    Tool::instance().init(0);
    Tool::instance().setServices(nullptr);
    Vantrel::Engine::instance().setAfterPresent(nullptr);
    Vantrel::Application::instance().window().setOtherWindow(nullptr);
    window_->destroy();
    window_.reset();
    toolBar_.reset();
    ui_.reset();
}

// Without a window there is no ui_, and the dialog is passed over; detach does the same.
void ToolSession::attach(Platform::ToolDialog& dialog) {
    if (ui_) ui_->addDialog(&dialog);
}

void ToolSession::detach(Platform::ToolDialog& dialog) {
    if (ui_) ui_->removeDialog(&dialog);
}

// A tool named "LIGHT" gives the application's title followed by " - LIGHT".
std::string gameTitleWithTool(const char* tool) {
    std::string title = Vantrel::Application::WINDOW_TITLE;
    if (tool != nullptr && *tool != '\0') title.append(" - ").append(tool);
    return title;
}

void ToolSession::setGameTitle(const char* title) {
    Vantrel::Application::instance().window().setTitle(gameTitleWithTool(title));
}

namespace {

// While the program ends on SIGTERM or SIGINT nobody is there to answer a box, and a box the desktop
// shows would hold the end: a question takes its refusal (nothing is saved or overwritten unasked) and
// a notice is only said, each as a line on standard error.
bool ending(const char* caption, const char* text, const char* answer) {
    // False sends the caller on to the real box; true means the line is written and the caller
    // returns its refusal.
    if (!Platform::terminationRequested()) return false;
    const std::string title = Platform::cp949ToUtf8(caption ? caption : "");
    // An empty caption with the text "Save?" and the answer "Cancel" gives: [question] Save? (not
    // shown: the program is ending; answered Cancel).
    std::fprintf(stderr, "[%s] %s%s%s (not shown: the program is ending%s%s)\n",
                 answer ? "question" : "notice", title.c_str(), title.empty() ? "" : ": ",
                 Platform::cp949ToUtf8(text ? text : "").c_str(), answer ? "; answered " : "",
                 answer ? answer : "");
    std::fflush(stderr);
    return true;
}

}  // namespace

bool ToolSession::askOkCancel(const char* text) {
    if (ending("", text, "Cancel")) return false;
    return Platform::askMessageBox("", text, Platform::MessageBoxButtons::OK_CANCEL) ==
           Platform::MessageBoxAnswer::OK;
}

void ToolSession::tell(const char* caption, const char* text) {
    if (ending(caption, text, nullptr)) return;
    Platform::showMessageBox(caption, text, Platform::MessageBoxIcon::INFORMATION_ICON);
}

bool ToolSession::askYesNo(const char* caption, const char* text) {
    if (ending(caption, text, "No")) return false;
    return Platform::askMessageBox(caption, text, Platform::MessageBoxButtons::YES_NO) ==
           Platform::MessageBoxAnswer::YES;
}

void ToolSession::chooseColour(const std::array<uint8_t, 3>& start, std::array<uint32_t, 16>* custom,
                               ColourDone done) {
    // With no window to show the chooser, the answer comes at once as a Cancel with the starting
    // colour, so the caller is not left waiting. An empty `done` is tested because calling it
    // would throw.
    if (!ui_) {
        if (done) done(false, start);
        return;
    }
    ui_->chooseColour(start, custom, std::move(done));
}
