// The in-game screen's answers that need no window, as ScreenlessInGameLinks gives them, and the
// screen's own help and emote windows and menu bar. The friend list is reached in
// socialwindowlinks.cpp, the stall in tradewindowlinks.cpp, the inventory and the tooltips in
// itemwindowlinks.cpp, the skill window's pick in skillwindowlinks.cpp, the set-up's refreshes in
// ingamewindowlinks.cpp.
#include "imbrel/windows/windowingamelinks.h"

#include "imbrel/screen/defaultmenu.h"
#include "imbrel/screen/emoticonpanel.h"
#include "imbrel/screen/helppanel.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/textcommand.h"
#include "vantrel/gui/vgutextbox.h"

// Handed to rules_ like the other one-line methods here, so these answers come from the same code
// with or without a screen.
std::string WindowInGameLinks::playerName() const {
    return rules_.playerName();
}

bool WindowInGameLinks::sendChat(int kind, std::string_view target, std::string_view text) {
    return rules_.sendChat(kind, target, text);
}

bool WindowInGameLinks::sendStalled() const {
    return rules_.sendStalled();
}

void WindowInGameLinks::setOwnBalloon(std::string_view text, bool party, uint32_t until) {
    rules_.setOwnBalloon(text, party, until);
}

bool WindowInGameLinks::runConsoleLine(std::string_view line) {
    return rules_.runConsoleLine(line);
}

bool WindowInGameLinks::runTextCommand(std::string_view line) {
    // This call is virtual, so a derived class that overrides runConsoleLine also changes what is
    // tried first here; calling rules_ directly would bypass it. A line the console takes returns
    // true and never reaches TextCommand. For other lines the result is TextCommand's own.
    if (runConsoleLine(line)) return true;
    return TextCommand::instance().process(line);
}

void WindowInGameLinks::applyOption(int number, int value) {
    rules_.applyOption(number, value);
}

void WindowInGameLinks::sendRevive(int16_t choice) {
    rules_.sendRevive(choice);
}

std::optional<std::string> WindowInGameLinks::playerActorName(int32_t id) const {
    return rules_.playerActorName(id);
}

bool WindowInGameLinks::leftButtonDown() const {
    return rules_.leftButtonDown();
}

bool WindowInGameLinks::rightButtonDown() const {
    return rules_.rightButtonDown();
}

void WindowInGameLinks::offerCamera(Vantrel::Event* event) {
    rules_.offerCamera(event);
}

bool WindowInGameLinks::holdingItem() const {
    return rules_.holdingItem();
}

bool WindowInGameLinks::heldFromBag() const {
    return rules_.heldFromBag();
}

void WindowInGameLinks::requestDrop(int kind) {
    rules_.requestDrop(kind);
}

// ---- The screen's own windows ----

void WindowInGameLinks::removeStateIcon(int kind) {
    if (MainWindow* screen = MainWindow::existing())
        if (DefaultMenu* menu = screen->defaultMenu()) menu->removeStateIcon(kind);
}

namespace {
// Null either without a screen or when the screen has no help window; the callers treat both cases
// alike.
HelpPanel* inGameLinksHelpWindow() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->helpPanel() : nullptr;
}
}  // namespace

bool WindowInGameLinks::helpVisible() const {
    const HelpPanel* help = inGameLinksHelpWindow();
    return help && help->isVisible();
}

void WindowInGameLinks::openHelp(int column, const char* topicTitle) {
    HelpPanel* help = inGameLinksHelpWindow();
    if (help == nullptr) return;
    help->setOpen(true, column);
    // The window is opened first and the topic chosen afterwards. A null title is allowed and just
    // opens the given column.
    if (topicTitle) help->showTopicByTitle(topicTitle);
}

void WindowInGameLinks::openHelpTopic(const HelpData& topic) {
    HelpPanel* help = inGameLinksHelpWindow();
    if (help == nullptr) return;
    // Takes no column from the caller, unlike openHelp(): the topic is always shown with the right
    // column opened.
    help->setOpen(true, HelpPanel::COLUMN_RIGHT);
    help->showTopic(topic);
}

bool WindowInGameLinks::helpBoxBound() const {
    const HelpPanel* help = inGameLinksHelpWindow();
    const Vantrel::GUTextbox* box = Vantrel::ImeInput::instance().getTextbox();
    // Testing box first matters: with no text box bound, a null searchBox() would otherwise
    // compare equal and count as bound.
    return help && box && box == help->searchBox();
}

namespace {
EmoticonPanel* inGameLinksEmoteWindow() {
    MainWindow* screen = MainWindow::existing();
    return screen ? screen->emoticonPanel() : nullptr;
}
}  // namespace

// The same identity test as helpBoxBound(), against the emote window's edit box. One text box is
// bound at a time, so these answers exclude each other as long as each window has its own box.
bool WindowInGameLinks::emoteBoxBound() const {
    const EmoticonPanel* emotes = inGameLinksEmoteWindow();
    const Vantrel::GUTextbox* box = Vantrel::ImeInput::instance().getTextbox();
    return emotes && box && box == emotes->editBox();
}

void WindowInGameLinks::emoteTakeLine() {
    // Commits whether or not the edit box is bound; emoteBoxBound() is the separate question for
    // that.
    if (EmoticonPanel* emotes = inGameLinksEmoteWindow()) emotes->commitEdit();
}
