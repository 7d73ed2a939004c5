/*
 * Takes the line the player typed and decides whether it is refused, carried out as a command or
 * sent as speech in the chat log's current mode. send makes these tests in a fixed order: the word
 * filter, the shared text commands, the slash commands and then the mode. Normal, party and
 * whispered speech is shown through echo, which first checks the link, as draw does on each frame.
 * SecretMemPanel remembers whisper targets: send adds to it, and focusInput puts its current
 * target back in the box. The log, the target list and the gauge are tested before use, as they
 * may be null.
 */
#include "imbrel/screen/chatinput.h"

#include <cstdio>
#include <cstring>

#include "imbrel/screen/chatlog.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/overlaypanels.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vcursefilter.h"
#include "vantrel/gui/vgutextbox.h"

namespace {

// "비속어가 포함되어 사용할수 없습니다."
const char* const CHAT_REFUSED_WORD =
    "\xBA\xF1\xBC\xD3\xBE\xEE\xB0\xA1 \xC6\xF7\xC7\xD4\xB5\xC7\xBE\xEE "
    "\xBB\xE7\xBF\xEB\xC7\xD2\xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
// " 님의 전음 : "
const char* const CHAT_WHISPER_ECHO = " \xB4\xD4\xC0\xC7 \xC0\xFC\xC0\xBD : ";
// "/도움"
const char* const CHAT_HELP_KOREAN = "/\xB5\xB5\xBF\xF2";
constexpr int CHAT_MODE_NORMAL = 0;
constexpr int CHAT_MODE_WHISPER = 1;
constexpr int CHAT_MODE_PARTY = 2;
constexpr int CHAT_KIND_NORMAL = 0;
constexpr int CHAT_KIND_WHISPER = 1;
constexpr int CHAT_KIND_PARTY = 2;
constexpr int INPUT_SYSTEM_CHANNEL = 9;

// This and the next two texts are written in UTF-8 and turned into the log's CP949 once, at first
// use.
const std::string& linkStalledText() {
    static const std::string text =
        Platform::utf8ToCp949("연결이 멈추어 보낸 말이 서버에 닿지 않고 있습니다.");
    return text;
}
const std::string& lineWaitsText() {
    static const std::string text =
        Platform::utf8ToCp949("연결이 멈추어 아래 말은 아직 서버에 닿지 않았습니다.");
    return text;
}
const std::string& linkResumedText() {
    static const std::string text = Platform::utf8ToCp949("서버와의 연결이 다시 이어졌습니다.");
    return text;
}

// The length is tested first so that memcmp does not read past a short line. The byte count must
// not be larger than the prefix.
bool chatStartsWith(const std::string& line, const char* prefix, size_t bytes) {
    return line.size() >= bytes && std::memcmp(line.data(), prefix, bytes) == 0;
}

// Cuts blanks and zero bytes from both ends of the name; a name of nothing else gives an empty
// string. The set is built with its length of 2, because a plain literal would end at the zero
// byte and leave only the blank.
std::string trimmedPlayerName() {
    std::string name = InGameLinks::current().playerName();
    const size_t first = name.find_first_not_of(std::string(" \0", 2));
    if (first == std::string::npos) return {};
    const size_t last = name.find_last_not_of(std::string(" \0", 2));
    return name.substr(first, last - first + 1);
}

}  // namespace

// ---- ChatPanel

ChatPanel::ChatPanel(int x, int y) : GamePanel(nullptr, x, y, WIDTH, HEIGHT, 0, 0, false) {}

void ChatPanel::createChildren() {
    inputBox_ = new Vantrel::GUTextbox(nullptr, 5, 5, 240, 20, 0, 0, 0xFFFFFFFFu);
    inputBox_->maxLength_ = MAX_BYTES;
    inputBox_->inputMask_ = Vantrel::GUTextbox::MASK_PRINTABLE | Vantrel::GUTextbox::MASK_KOREAN;
    addChild(inputBox_);
    updateTransform();
}

// When the input method is working on this box it holds a copy of the text, so both are set and
// the caret goes behind the last byte. The null test matters because a missing box would otherwise
// equal an input method that has no box.
void ChatPanel::setLine(const std::string& text) {
    if (inputBox_) inputBox_->setText(text.c_str());
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    if (ime.getTextbox() == inputBox_ && inputBox_ != nullptr) {
        ime.setText(text.c_str());
        ime.setCaret(static_cast<int>(text.size()));
    }
}

void ChatPanel::closeInput() {
    if (inputBox_ == nullptr) return;
    inputBox_->loseFocus();
    inputBox_->setText("");
}

// In whisper mode the line begins with the current target. It was stored with a blank behind it,
// so the player can type the message straight away.
void ChatPanel::focusInput() {
    if (inputBox_ == nullptr) return;
    inputBox_->gainFocus();
    if (log_ && log_->getChatMode() == CHAT_MODE_WHISPER && targets_) setLine(targets_->getCurrentTarget());
}

void ChatPanel::relayout() {
    updateTransform();
}

void ChatPanel::draw() {
    watchLink();
    GamePanel::draw();
}

// Writes a notice only when the link's state changes, not on each frame. The new state is noted
// before the log is tested, so a change that happens without a log is not reported later.
void ChatPanel::watchLink() {
    const bool stalled = InGameLinks::current().sendStalled();
    if (stalled == stallShown_) return;
    stallShown_ = stalled;
    if (log_ == nullptr) return;
    if (stalled) {
        log_->addLine(linkStalledText().c_str(), INPUT_SYSTEM_CHANNEL, COLOUR_NOTICE);
    } else {
        log_->addLine(linkResumedText().c_str(), INPUT_SYSTEM_CHANNEL, COLOUR_REPORT);
    }
}

void ChatPanel::echo(const std::string& text, int channel, uint32_t colour) {
    // Lines typed while the server takes nothing are shown as typed, but never as if they had
    // reached it: the notice that the link stopped comes first, and every later line says so again.
    const bool stalledBefore = stallShown_;
    watchLink();
    if (log_ == nullptr) return;
    // stalledBefore was read before watchLink ran. A stall found just now has already been
    // announced by watchLink, so only the lines after that get this extra notice.
    if (stallShown_ && stalledBefore)
        log_->addLine(lineWaitsText().c_str(), INPUT_SYSTEM_CHANNEL, COLOUR_NOTICE);
    log_->addLine(text.c_str(), channel, colour);
}

// Each group of options has its own range: 3 takes 1 to 3, 14 takes 1 or 2, and 17 takes 0 to 100.
// A number outside 3 to 20 is refused whatever its value.
bool ChatPanel::optionValid(int number, int value) {
    if (number >= 3 && number <= 13) return value >= 1 && value <= 3;
    if (number >= 14 && number <= 16) return value >= 1 && value <= 2;
    if (number >= 17 && number <= 20) return value >= 0 && value <= 100;
    return false;
}

// A true result ends send at once. keepLine is written only for an option that cannot be read or
// is out of range, so that the text stays in the box to be corrected; the caller has to start it
// at false.
bool ChatPanel::slashCommand(const std::string& line, int mode, bool* keepLine) {
    if (chatStartsWith(line, "/option ", 8)) {
        int number = 0, value = 0;
        if (std::sscanf(line.c_str() + 8, "%d %d", &number, &value) != 2 || !optionValid(number, value)) {
            *keepLine = true;
            return true;
        }
        // 14 to 16 are accepted and applied nowhere.
        if (number < 14 || number > 16) InGameLinks::current().applyOption(number, value);
        return false;
    }
    // The Korean word is also 5 bytes long, a slash and two characters of two bytes each. Only the
    // beginning is compared, so a longer word that starts this way opens the help too.
    if (chatStartsWith(line, "/help", 5) || chatStartsWith(line, CHAT_HELP_KOREAN, 5)) {
        InGameLinks& links = InGameLinks::current();
        if (!links.helpVisible()) links.openHelp(1, nullptr);
        return true;
    }
    // The two gauge commands work in normal mode only. In whisper or party mode the same text goes
    // on as speech.
    if (mode == CHAT_MODE_NORMAL && chatStartsWith(line, "/show 3dgage", 12)) {
        if (gauge_) gauge_->setShowGauge(true);
        return true;
    }
    if (mode == CHAT_MODE_NORMAL && chatStartsWith(line, "/hide 3dgage", 12)) {
        if (gauge_) gauge_->setShowGauge(false);
        return true;
    }
    return false;
}

void ChatPanel::send() {
    if (inputBox_ == nullptr) return;
    inputBox_->loseFocus();
    const std::string line = inputBox_->getText();
    if (line.empty()) {
        relayout();
        return;
    }
    InGameLinks& links = InGameLinks::current();
    const std::string name = trimmedPlayerName();
    // The filter comes before the commands, so a refused word stops a command line as well. The
    // notice carries the player's name but not the line itself.
    if (Vantrel::CurseFilter::instance().contains(line.c_str())) {
        if (log_) log_->addLine((name + " : " + CHAT_REFUSED_WORD).c_str(), 0, COLOUR_REFUSED);
        inputBox_->setText("");
        return;
    }
    if (links.runTextCommand(line)) {
        inputBox_->setText("");
        return;
    }
    // Without a log there is no mode to ask for, and the line is treated as normal chat.
    const int mode = log_ ? log_->getChatMode() : CHAT_MODE_NORMAL;
    bool keepLine = false;
    if (slashCommand(line, mode, &keepLine)) {
        if (!keepLine) inputBox_->setText("");
        return;
    }
    // This is a point on the clock and not a length of time; normal and party speech both pass it
    // to their balloon.
    const uint32_t balloonUntil = Platform::timeGetTime() + BALLOON_MS;
    // The echo is written whether or not the sender takes the line: a refusal (a whisper to someone
    // who refuses them) says so with its own sound and notice, and a stalled link with the notice of
    // `echo`.
    switch (mode) {
        case CHAT_MODE_NORMAL: {
            const std::string said = name + " : " + line;
            echo(said, 0, COLOUR_NORMAL);
            links.setOwnBalloon(said, false, balloonUntil);
            links.sendChat(CHAT_KIND_NORMAL, {}, line);
            break;
        }
        case CHAT_MODE_WHISPER: {
            // The first blank parts the target from the message: "Bob hello there" goes to Bob as
            // "hello there". A line without a blank has no message, so nothing is sent or shown,
            // and the box is cleared below.
            const size_t blank = line.find(' ');
            if (blank == std::string::npos) break;
            const std::string target = line.substr(0, blank);
            const std::string message = line.substr(blank + 1);
            links.sendChat(CHAT_KIND_WHISPER, target, message);
            // The echo names the sender, as every line he says does; whom it went to is the
            // whisper tab's caption.
            if (!message.empty()) echo(name + CHAT_WHISPER_ECHO + message, 1, COLOUR_WHISPER);
            // The added blank is what focusInput relies on. addTarget compares whole strings, so a
            // name must be stored in the same form each time to be found again.
            if (!target.empty() && targets_) targets_->addTarget(target + " ");
            break;
        }
        case CHAT_MODE_PARTY: {
            const std::string said = name + " : " + line;
            echo(said, 2, COLOUR_PARTY);
            links.setOwnBalloon(said, true, balloonUntil);
            links.sendChat(CHAT_KIND_PARTY, "party", line);
            break;
        }
        default:
            // Any other mode sends the line as normal chat, without an echo or a balloon.
            links.sendChat(CHAT_KIND_NORMAL, {}, line);
            break;
    }
    inputBox_->setText("");
    relayout();
}

// Only clicks that the base class has taken give the box the focus. When a stall chat is bound, it
// is sent before the focus moves here.
bool ChatPanel::onEvent(Vantrel::Event* event) {
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible() || !taken) return taken;
    if (event->type == Vantrel::EVENT_MOUSE_CLICK && event->args[2] == 1 && inputBox_) {
        InGameLinks& links = InGameLinks::current();
        if (links.stallChatBound()) links.sendStallChat();
        inputBox_->gainFocus();
    }
    return taken;
}

// ---- SecretMemPanel

SecretMemPanel::SecretMemPanel(int x, int y) : GamePanel(nullptr, x, y, WIDTH, HEIGHT, 0, 0, false) {}

// Without UI entry 1 no control is made. Targets can still be stored, because the code that
// touches the controls tests their pointers first.
void SecretMemPanel::createChildren() {
    if (!uiEntry(1)) return;
    Platform::GfxTexture* small = uiAtlas(1);
    const uint32_t white = 0xFFFFFFFFu;
    listPanel_ = new Vantrel::GUPanel(small, 0, 0, 188, 72, 796, 709, false, white);
    addChild(listPanel_);
    // Slot 0 is the lowest line and slot 4 the top one, so as the slots fill up, newer names
    // appear above older ones. Each button's id is its slot number, which onControl depends on.
    static constexpr int TARGET_YS[SLOTS] = {48, 36, 24, 12, 0};
    for (int k = 0; k < SLOTS; ++k) {
        targetButtons_[k] = new Vantrel::GUButton(nullptr, 5, TARGET_YS[k], 72, 12, 0, 0, white);
        listPanel_->addChild(targetButtons_[k], k);
    }
    listPanel_->setVisible(false);
    toggleButton_ = new Vantrel::GUButton(small, 112, 76, 11, 11, 332, 488, 321, 488, 116, 309, white);
    addChild(toggleButton_, ID_TOGGLE);
    currentLabel_ = new Vantrel::GULabel(nullptr, 33, 76, 20, 12, 0, 0, white);
    addChild(currentLabel_);
    updateTransform();
}

void SecretMemPanel::showCurrent() {
    if (currentLabel_) currentLabel_->setText(slots_[static_cast<size_t>(currentIndex_)].c_str(), 0);
}

// A known name is only selected and keeps its slot, and a new one takes the first empty slot. When
// all are full the oldest place is given up: A B C D E plus F becomes B C D E F, with slot 4
// current.
bool SecretMemPanel::addTarget(const std::string& name) {
    int found = -1;
    for (int k = 0; k < SLOTS && found < 0; ++k)
        if (!slots_[k].empty() && slots_[k] == name) found = k;
    for (int k = 0; k < SLOTS && found < 0; ++k) {
        if (slots_[k].empty()) {
            slots_[k] = name;
            found = k;
        }
    }
    if (found < 0) {
        for (int k = 0; k + 1 < SLOTS; ++k) slots_[k] = slots_[k + 1];
        slots_[SLOTS - 1] = name;
        found = SLOTS - 1;
    }
    currentIndex_ = found;
    // All the captions are written again, because the shift may have moved each name.
    for (int k = 0; k < SLOTS; ++k)
        if (targetButtons_[k]) targetButtons_[k]->setCaption(slots_[k].c_str(), 0);
    showCurrent();
    return true;
}

std::string SecretMemPanel::getCurrentTarget() const {
    return slots_[static_cast<size_t>(currentIndex_)];
}

// The range test keeps currentIndex_ fit for indexing slots_ elsewhere. The returned pointer leads
// into the slot's string and is good only until that slot changes.
const char* SecretMemPanel::selectTarget(int index) {
    if (index < 0 || index >= SLOTS) return nullptr;
    currentIndex_ = index;
    return slots_[static_cast<size_t>(index)].c_str();
}

// The release of Esc goes straight to GUPanel, past GamePanel's own handling, so Esc is not
// treated here as it is for other game panels.
bool SecretMemPanel::onEvent(Vantrel::Event* event) {
    if (event && event->type == Vantrel::EVENT_KEY_UP && event->args[0] == KEY_ESCAPE)
        return Vantrel::GUPanel::onEvent(event);
    return GamePanel::onEvent(event);
}

// Picking a filled slot updates the label and closes the list, while an empty one leaves the list
// open. Both count as handled.
bool SecretMemPanel::onControl(int id) {
    if (id >= 0 && id < SLOTS) {
        const char* caption = selectTarget(id);
        if (caption && *caption) {
            showCurrent();
            if (listPanel_) listPanel_->setVisible(false);
        }
        return true;
    }
    if (id == ID_TOGGLE) {
        if (listPanel_) listPanel_->setVisible(!listPanel_->isVisible());
        return true;
    }
    return false;
}
