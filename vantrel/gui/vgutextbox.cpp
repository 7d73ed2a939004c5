/*
 * Holds the text boxes and the single text entry that types into them. The hook passes key presses
 * to keyDown, which edits the entry's buffers and copies the result into the bound box; the box
 * only stores and draws it. committed_ is the finished text, text_ the same with the syllable
 * being composed spliced in at the caret, and caret_ a byte offset on a character boundary.
 * gainFocus binds a box and loseFocus unbinds it. A composition must be finished before the
 * binding, the caret or the finished text changes by other means.
 */
#include "vantrel/gui/vgutextbox.h"

#include <algorithm>
#include <cstring>

#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "tovask/tbignum.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/runtime/vapplication.h"
#include "vantrel/runtime/vinput.h"

namespace Vantrel {

namespace {

// Every buffer of the entry holds at most this many bytes before its terminator.
constexpr size_t TEXT_LIMIT = ImeInput::BUFFER_SIZE - 1;
constexpr int TEXTBOX_LEFT_BUTTON = 1;
constexpr int TEXTBOX_RIGHT_BUTTON = 2;

// Texts are CP949: the cut falls on a character boundary, never between a lead and its trail byte.
void copyBounded(char* dst, std::string_view src, size_t capacity) {
    // One byte is kept for the terminator, so capacity must be at least 1. With a capacity of 4
    // and two two-byte syllables, the limit of 3 falls inside the second one and 2 bytes are
    // copied.
    const size_t n = Platform::cp949CutAt(src, capacity - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

bool isPrintable(int c) {
    return c >= 32 && c <= 126;
}

}  // namespace

// ---- GUTextbox

GUTextbox::GUTextbox() = default;

GUTextbox::GUTextbox(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX,
                     int textureY, uint32_t color)
    : GUComponent(texture, x, y, width, height, textureX, textureY, color),
      blinkTime_(Platform::timeGetTime()) {}

// The entry keeps a plain pointer to the bound box, so a dying box must take itself out.
GUTextbox::~GUTextbox() {
    ImeInput& ime = ImeInput::instance();
    if (ime.getTextbox() == this) {
        ime.setTextbox(nullptr);
        ime.setEnabled(false);
    }
}

// Changes the box alone. While it is bound, the next edit copies the entry's own text over this
// one, so a preset text has to go to ImeInput::setText as well.
void GUTextbox::setText(const char* text) {
    text_ = text ? text : "";
    updateScroll();
}

// Covers the box's copy only; the entry's buffers are overwritten by ImeInput::wipe.
void GUTextbox::wipeText() {
    // The whole capacity: a shorter text set later leaves the end of a longer one behind it.
    if (text_.capacity() > 0) Tovask::bigWipe(1, text_.capacity(), static_cast<void*>(text_.data()));
    text_.clear();
    firstVisible_ = 0;
}

void GUTextbox::gainFocus() {
    ImeInput& ime = ImeInput::instance();
    GUTextbox* previous = ime.getTextbox();
    if (previous && previous != this) {
        // A composition under way belongs to the box that had the focus, and only one box shows a
        // caret.
        ime.commitComposition();
        previous->setFocus(false);
    }
    // Binding comes after the previous box's composition is finished, because the result is
    // written to whichever box is bound at that moment.
    ime.setTextbox(this);
    ime.setEnabled(true);
    setFocus(true);
    // Taking the focus starts from nothing: the entry and the box are both emptied, so they agree
    // from the first key on. This also happens when the box already had the focus.
    ime.clear();
    text_.clear();
    firstVisible_ = 0;
}

void GUTextbox::loseFocus() {
    ImeInput& ime = ImeInput::instance();
    setFocus(false);
    // The entry belongs to another box (or to none): leave it where it is.
    if (ime.getTextbox() != this) return;
    // The last syllable is written into the box while it is still bound. The clear further down
    // empties the entry but leaves the box's text in place.
    ime.commitComposition();
    ime.setTextbox(nullptr);
    ime.setEnabled(false);
    ime.clear();
}

// The box only claims the click; the focus is not taken here.
bool GUTextbox::onEvent(Event* event) {
    if (event->type != EVENT_MOUSE_CLICK) return false;
    const int button = static_cast<int>(event->args[2]);
    return button == TEXTBOX_LEFT_BUTTON || button == TEXTBOX_RIGHT_BUTTON;
}

void GUTextbox::updateScroll() {
    const ImeInput& ime = ImeInput::instance();
    const bool bound = ime.getTextbox() == this;
    // The entry's caret belongs to the bound box; any other box shows the end of its own text.
    const int c = bound ? ime.getCaret() : static_cast<int>(text_.size());
    if (!bound) firstVisible_ = 0;
    const int n = width_ / FontManager::NORMAL_CELL_WIDTH;
    // Once the caret is left of the first shown byte, the view follows it. While the caret is
    // within the first n bytes the view otherwise stays as it was.
    if (firstVisible_ >= c) firstVisible_ = c;
    if (c < n) return;
    // Finds the first character start that leaves at most n bytes before the caret. A box 60
    // pixels wide holds n = 10 cells of 6 pixels; with the caret at 14 the text starts at byte 4,
    // or at 5 when a two-byte character occupies 3 and 4.
    size_t pos = 0;
    while (pos < text_.size() && static_cast<int>(pos) < c - n) pos += Platform::cp949CharLength(text_, pos);
    firstVisible_ = static_cast<int>(pos);
}

void GUTextbox::draw() {
    GUComponent::draw();
    const uint32_t color = drawColor();
    const GUPoint a = getAbsolutePosition();
    FontManager& fonts = FontManager::instance();
    // One star stands for each byte, so a two-byte character shows two. They start at the left
    // edge whatever firstVisible_ says.
    if (inputMask_ & MASK_PASSWORD) {
        for (size_t i = 0; i < text_.size(); ++i)
            fonts.drawText(a.x + FontManager::NORMAL_CELL_WIDTH * static_cast<int>(i), a.y, "*", color,
                           FontManager::NORMAL, FontManager::LINE_HEIGHT, 1);
    } else {
        // Clamped to the text's length, so the pointer passed on goes no further than the
        // terminator.
        size_t first = std::min(static_cast<size_t>(std::max(firstVisible_, 0)), text_.size());
        fonts.drawTextInRect(a.x, a.y + 2, width_, height_, text_.c_str() + first, color);
    }
    // The caret is placed by the whole text, so the origin moves left by the hidden bytes: with 4
    // of them, 24 pixels.
    if (hasFocus() && caretPhase(Platform::timeGetTime()))
        fonts.drawCaret(a.x - FontManager::NORMAL_CELL_WIDTH * firstVisible_, a.y, text_.c_str(), color);
    // The Hanja list of the box being typed in, numbered, on one line under it.
    ImeInput& ime = ImeInput::instance();
    if (hasFocus() && ime.getTextbox() == this && ime.isCandidateListOpen()) {
        std::string line;
        const auto& list = ime.candidates();
        for (int i = 0; i < ImeInput::CANDIDATES_PER_PAGE; ++i) {
            // The digit shown is the key candidateKey expects for this entry, counted from the
            // start of the page.
            const size_t n = static_cast<size_t>(ime.candidatePageStart() + i);
            if (n >= list.size()) break;
            line += static_cast<char>('1' + i);
            line += '.';
            line += list[n];
            line += ' ';
        }
        fonts.drawText(a.x, a.y + height_ + 2, line.c_str(), color, FontManager::NORMAL,
                       FontManager::LINE_HEIGHT, 1);
    }
}

// ---- ImeInput's event hook: it sees keys and presses before any window.

class ImeInput::Hook : public EventHandler {
public:
    Hook() : EventHandler("ImeInput", 1000, eventBit(EVENT_KEY_DOWN) | eventBit(EVENT_MOUSE_DOWN)) {}
    bool handleEvent(Event* event) override {
        ImeInput& ime = ImeInput::instance();
        if (event->type == EVENT_KEY_DOWN)
            return ime.keyDown(static_cast<int>(event->args[0]), static_cast<int>(event->args[1]),
                               static_cast<int>(event->args[2]));
        // A press may move the focus, so the syllable is finished first, while its box is still
        // bound. The press itself is passed on.
        if (event->type == EVENT_MOUSE_DOWN && ime.isEnabled()) {
            ime.commitComposition();
            ime.closeCandidates();
        }
        return false;
    }
};

class ImeInput::Listener : public Platform::WindowListener {
public:
    // Leaving the application ends the composition just as a mouse press does, so no half-made
    // syllable waits for the return.
    void onFocusLost() override {
        ImeInput& ime = ImeInput::instance();
        if (!ime.isEnabled()) return;
        ime.commitComposition();
        ime.closeCandidates();
    }
};

// ---- ImeInput

ImeInput& ImeInput::instance() {
    static ImeInput ime;
    return ime;
}

ImeInput::ImeInput() : composer_(std::make_unique<Platform::HangulComposer>()) {
    // The key code for Alt does not say which side was pressed, so the keyboard's state is asked.
    // The high bit of a key's byte means it is down.
    rightAltDown_ = [] {
        uint8_t state[256];
        Application::instance().keyboardFeed().snapshot(state);
        return (state[0xB8] & 0x80) != 0;
    };
}

// Defined here, where Hook and Listener are complete types, which deleting them through their
// smart pointers requires.
ImeInput::~ImeInput() = default;

// Disabling also unbinds the box, while enabling binds none; keyDown needs both. That is why
// gainFocus sets the box and then enables.
void ImeInput::setEnabled(bool enabled) {
    enabled_ = enabled ? 1 : 0;
    if (!enabled) textbox_ = nullptr;
}

// Both buffers get the same text, so no composition is shown in it. The caret is only pulled back
// when it lies past the new end, not moved to the end, and the bound box is not told.
void ImeInput::setText(const char* text) {
    copyBounded(text_, text ? text : "", BUFFER_SIZE);
    copyBounded(committed_, text ? text : "", BUFFER_SIZE);
    // A caret left past the end would make the next insertion throw.
    setCaret(caret_);
}

// Out-of-range values are clamped, then moved down to a character start: in a text of one two-byte
// syllable, 1 becomes 0.
void ImeInput::setCaret(int caret) {
    const int clamped = std::clamp(caret, 0, static_cast<int>(std::strlen(text_)));
    caret_ = static_cast<int>(Platform::cp949CutAt(text_, static_cast<size_t>(clamped)));
}

// Empties the entry only. The bound box keeps its text until the next edit is copied into it.
void ImeInput::clear() {
    std::memset(candidatePage_, 0, sizeof candidatePage_);
    std::memset(composition_, 0, sizeof composition_);
    std::memset(text_, 0, sizeof text_);
    std::memset(committed_, 0, sizeof committed_);
    caret_ = 0;
    composer_->reset();
    candidates_.clear();
    candidateCount_ = 0;
    pageStart_ = 0;
}

void ImeInput::wipe() {
    clear();
    // The first argument is the number of size and pointer pairs that follow; the two must agree.
    Tovask::bigWipe(4, sizeof candidatePage_, static_cast<void*>(candidatePage_), sizeof composition_,
                    static_cast<void*>(composition_), sizeof text_, static_cast<void*>(text_),
                    sizeof committed_, static_cast<void*>(committed_));
}

bool ImeInput::isComposing() const {
    return !composer_->isEmpty();
}

// A syllable begun before the switch is finished first, so it stays in the text instead of hanging
// over into the other mode.
void ImeInput::setKorean(bool korean) {
    if (korean_ != korean) commitComposition();
    korean_ = korean;
}

bool ImeInput::accepts(const char* character) const {
    const int mask = textbox_ ? textbox_->inputMask_ : GUTextbox::MASK_PRINTABLE;
    const auto c = static_cast<unsigned char>(character[0]);
    // The second byte is read only when the first is not the terminator, so an empty string is not
    // read past its end.
    const auto d = c ? static_cast<unsigned char>(character[1]) : 0;
    if (mask & GUTextbox::MASK_PRINTABLE) return true;
    if ((mask & GUTextbox::MASK_DIGITS) && c >= '0' && c <= '9') return true;
    if ((mask & GUTextbox::MASK_LETTERS) && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return true;
    // These ranges are the block of complete Hangul syllables, from B0 A1 on. Hanja and single
    // jamo have lead bytes outside it, so a box with this mask alone refuses them.
    if ((mask & GUTextbox::MASK_KOREAN) && c >= 0xB0 && c <= 0xC8 && d >= 0xA1 && d <= 0xFE) return true;
    return false;
}

void ImeInput::onChar(int c) {
    if (!textbox_) return;
    const size_t length = std::strlen(text_);
    if (length >= TEXT_LIMIT || static_cast<int>(length) >= textbox_->maxLength_) return;
    composition_[0] = static_cast<char>(c);
    composition_[1] = '\0';
    if (!(textbox_->inputMask_ & GUTextbox::MASK_PRINTABLE) && !accepts(composition_)) return;
    if (!isPrintable(c)) return;
    // keyDown has finished any composition by now, so text_ holds finished text and may be copied
    // to committed_ below. With "abcd", the caret at 2 and 'x' typed, the result is "abxcd" and
    // the caret 3. The box sees it at the following refresh.
    std::string t(text_);
    const size_t at = std::min(static_cast<size_t>(std::max(caret_, 0)), t.size());
    t.insert(at, 1, static_cast<char>(c));
    copyBounded(text_, t, BUFFER_SIZE);
    caret_ = static_cast<int>(at + 1);
    std::memcpy(committed_, text_, BUFFER_SIZE);
}

void ImeInput::refresh() {
    if (!textbox_) return;
    if (textbox_->maxLength_ >= static_cast<int>(std::strlen(text_))) textbox_->setText(text_);
}

bool ImeInput::onComposition(const char* composition) {
    if (!textbox_) return false;
    const int max = textbox_->maxLength_;
    // A composition needs two bytes of room behind the caret: with a maximum of 10, a caret at 8
    // still shows one and a caret at 9 does not.
    if (static_cast<int>(std::strlen(text_)) > max || caret_ > max - 2) return true;
    std::string_view comp(composition ? composition : "");
    std::string_view committed(committed_);
    const size_t at = std::min(static_cast<size_t>(caret_), committed.size());
    // Shown text that would not fit the buffers is not shown.
    if (committed.size() + comp.size() > TEXT_LIMIT) return true;
    copyBounded(composition_, comp, BUFFER_SIZE);
    // Spliced from committed_ each time, so a new composition replaces the one shown before
    // instead of adding to it. Neither committed_ nor the caret moves until onResult.
    std::string t(committed.substr(0, at));
    t.append(comp);
    t.append(committed.substr(at));
    copyBounded(text_, t, BUFFER_SIZE);
    textbox_->setText(text_);
    return true;
}

// Takes finished text one character at a time, so a refused one is dropped and the rest still get
// their turn.
bool ImeInput::onResult(const char* result) {
    if (!textbox_) return false;
    std::string_view r(result ? result : "");
    size_t i = 0;
    while (i < r.size()) {
        const size_t n = Platform::cp949CharLength(r, i);
        copyBounded(composition_, r.substr(i, n), BUFFER_SIZE);
        i += n;
        const size_t length = std::strlen(committed_);
        // The room is that of the committed text: what is shown still holds the composition this
        // result replaces.
        if (accepts(composition_) && static_cast<int>(length) < textbox_->maxLength_ - 1 &&
            length + n <= TEXT_LIMIT) {
            // The check above keeps two bytes free whatever the character's length: with a maximum
            // of 10, 8 finished bytes accept another character and 9 do not.
            std::string t(committed_);
            const size_t at = std::min(static_cast<size_t>(caret_), t.size());
            t.insert(at, composition_, n);
            copyBounded(committed_, t, BUFFER_SIZE);
            caret_ = static_cast<int>(at + n);
        }
    }
    // The shown text falls back to the finished one, which removes the composition even when
    // nothing was accepted.
    std::memcpy(text_, committed_, BUFFER_SIZE);
    textbox_->setText(text_);
    return true;
}

void ImeInput::onCompositionEnd() {
    if (!textbox_) return;
    if (static_cast<int>(std::strlen(text_)) < textbox_->maxLength_ - 1) textbox_->setText(text_);
}

void ImeInput::deleteBackward() {
    if (!textbox_ || caret_ <= 0) return;
    std::string t(text_);
    // Walked from the start: a trail byte may look like ASCII.
    const size_t from = Platform::cp949PreviousBoundary(t, static_cast<size_t>(caret_));
    // Erases one whole character: with two two-byte syllables and the caret at 4, the boundary is
    // 2 and bytes 2 and 3 go. keyDown calls this only when nothing is being composed, so text_ may
    // become the finished text.
    t.erase(from, static_cast<size_t>(caret_) - from);
    caret_ = static_cast<int>(from);
    copyBounded(text_, t, BUFFER_SIZE);
    std::memcpy(committed_, text_, BUFFER_SIZE);
    textbox_->setText(text_);
}

void ImeInput::deleteForward() {
    if (!textbox_) return;
    std::string t(text_);
    if (caret_ >= static_cast<int>(t.size())) return;
    // The caret stays where it is; the text behind it moves up by one character, of one or two
    // bytes.
    t.erase(static_cast<size_t>(caret_), Platform::cp949CharLength(t, static_cast<size_t>(caret_)));
    copyBounded(text_, t, BUFFER_SIZE);
    std::memcpy(committed_, text_, BUFFER_SIZE);
    textbox_->setText(text_);
}

void ImeInput::caretLeft() {
    if (!textbox_ || caret_ < 1) return;
    caret_ = static_cast<int>(Platform::cp949PreviousBoundary(text_, static_cast<size_t>(caret_)));
    // The text has not changed, so the box needs no new copy, only its view moved to the caret.
    textbox_->updateScroll();
}

void ImeInput::caretRight() {
    if (!textbox_) return;
    std::string_view t(text_);
    if (caret_ >= static_cast<int>(t.size()) || caret_ >= static_cast<int>(BUFFER_SIZE)) return;
    caret_ += static_cast<int>(Platform::cp949CharLength(t, static_cast<size_t>(caret_)));
    textbox_->updateScroll();
}

void ImeInput::syncComposition() {
    const std::string preedit = composer_->preedit();
    // onComposition can return before it writes composition_, so an ended composition is emptied
    // here.
    if (preedit.empty()) composition_[0] = '\0';
    onComposition(preedit.c_str());
}

void ImeInput::commitComposition() {
    if (composer_->isEmpty()) return;
    // flush also empties the composer, so with no box bound the syllable is dropped. When it
    // yields nothing, an empty composition is shown, which puts the finished text back on display.
    const std::string done = composer_->flush();
    if (!textbox_) return;
    if (done.empty()) {
        onComposition("");
        return;
    }
    onResult(done.c_str());
}

// True keeps the key from the windows: the language switch, the Hanja key and keys used by the
// candidate list. Typed and editing keys are acted on here but still return false, so the windows
// see them too.
bool ImeInput::keyDown(int code, int character, int flags) {
    if (!enabled_ || !textbox_) return false;
    if (isCandidateListOpen()) {
        if (candidateKey(code, character)) return true;
        // A key the list has no use for closes it and is then handled as usual.
        closeCandidates();
    }
    const bool shift = (flags & KEY_FLAG_SHIFT) != 0;
    const bool command = (flags & (KEY_FLAG_ALT | KEY_FLAG_CTRL)) != 0;
    if (code == KEY_HANGUL || (code == ' ' && shift) ||
        (code == KEY_ALT && rightAltDown_ && rightAltDown_())) {
        setKorean(!korean_);
        return true;
    }
    if (code == KEY_HANJA) {
        openCandidates();
        return true;
    }
    // Modifiers leave before commitComposition below. Otherwise pressing Shift for the next letter
    // of a syllable would end that syllable.
    if (code == KEY_SHIFT || code == KEY_CTRL || code == KEY_ALT) return false;
    if (korean_ && !command && Platform::HangulComposer::isJamoKey(character)) {
        composer_->process(character);
        const std::string done = composer_->takeCommit();
        // The finished syllable goes in first and moves the caret behind it; the syllable now
        // begun is then shown at the new caret. The other way round it would be spliced in before
        // its predecessor.
        if (!done.empty()) onResult(done.c_str());
        syncComposition();
        return false;
    }
    if (code == KEY_BACKSPACE) {
        // Within a composition the composer steps back by its own rules and the finished text is
        // untouched.
        if (isComposing()) {
            composer_->backspace();
            syncComposition();
        } else {
            deleteBackward();
        }
        return false;
    }
    // The remaining keys move the caret or copy text_ into committed_, and both need a text
    // without an open composition.
    commitComposition();
    switch (code) {
        case KEY_LEFT:
            caretLeft();
            break;
        case KEY_RIGHT:
            caretRight();
            break;
        case KEY_DELETE:
            deleteForward();
            break;
        default:
            // With Ctrl or Alt held the character is a command for the windows, not text.
            if (!command && isPrintable(character)) {
                onChar(character);
                refresh();
            }
            break;
    }
    return false;
}

// ---- Hanja candidates

void ImeInput::openCandidates() {
    closeCandidates();
    std::string key;
    if (isComposing()) {
        key = composer_->preedit();
        candidateReplacesBefore_ = false;
    } else if (caret_ > 0) {
        const size_t from = Platform::cp949PreviousBoundary(text_, static_cast<size_t>(caret_));
        key.assign(text_ + from, static_cast<size_t>(caret_) - from);
        candidateReplacesBefore_ = true;
    }
    // Hanja are looked up for one two-byte character. An empty key, as with the caret at 0, or a
    // single ASCII byte opens no list.
    if (key.size() != 2) return;
    candidates_ = Platform::HangulComposer::hanjaCandidates(key, 99);
    candidateCount_ = static_cast<int>(candidates_.size());
    pageStart_ = 0;
    fillCandidatePage();
}

// Leaves candidateReplacesBefore_ alone, because candidateKey closes the list first and reads the
// flag afterwards.
void ImeInput::closeCandidates() {
    candidates_.clear();
    candidateCount_ = 0;
    pageStart_ = 0;
    std::memset(candidatePage_, 0, sizeof candidatePage_);
}

void ImeInput::fillCandidatePage() {
    std::string page;
    // The strict comparison keeps a byte for the terminator. An entry that would not fit is left
    // out whole, so no character is split.
    for (int i = pageStart_; i < pageStart_ + CANDIDATES_PER_PAGE && i < candidateCount_; ++i)
        if (page.size() + candidates_[static_cast<size_t>(i)].size() < CANDIDATE_PAGE_SIZE)
            page += candidates_[static_cast<size_t>(i)];
    copyBounded(candidatePage_, page, CANDIDATE_PAGE_SIZE);
}

bool ImeInput::candidateKey(int code, int character) {
    if (code == KEY_ESCAPE) {
        closeCandidates();
        return true;
    }
    if (code == KEY_LEFT) {
        if (pageStart_ > 0) pageStart_ -= CANDIDATES_PER_PAGE;
        fillCandidatePage();
        return true;
    }
    if (code == KEY_RIGHT) {
        // The page moves only when entries lie beyond it, so at the last page the key is used up
        // without effect.
        if (pageStart_ + CANDIDATES_PER_PAGE < candidateCount_) pageStart_ += CANDIDATES_PER_PAGE;
        fillCandidatePage();
        return true;
    }
    if (character < '1' || character > '9') return false;
    // On the first page '3' gives index 2. A digit past the last entry is swallowed and the list
    // stays open.
    const int index = pageStart_ + (character - '1');
    if (index >= candidateCount_) return true;
    // Copied, because closing the list destroys the entry it comes from.
    const std::string chosen = candidates_[static_cast<size_t>(index)];
    closeCandidates();
    if (candidateReplacesBefore_) {
        // The syllable before the caret makes way; it comes back when the box refuses the Hanja.
        std::string t(committed_);
        const size_t from = Platform::cp949PreviousBoundary(t, static_cast<size_t>(caret_));
        const std::string old = t.substr(from, static_cast<size_t>(caret_) - from);
        t.erase(from, old.size());
        copyBounded(committed_, t, BUFFER_SIZE);
        caret_ = static_cast<int>(from);
        // The length tells whether the Hanja was accepted. With 4 finished bytes and the caret at
        // 4, taking the syllable out leaves 2; an accepted Hanja makes it 4 again, a refused one
        // leaves 2 and the old syllable is put back.
        const size_t before = std::strlen(committed_);
        onResult(chosen.c_str());
        if (std::strlen(committed_) == before) onResult(old.c_str());
    } else {
        // The choice replaces the syllable still being composed, so the composer is emptied
        // without committing it and the shown text goes back to the finished one.
        composer_->reset();
        std::memcpy(text_, committed_, BUFFER_SIZE);
        onResult(chosen.c_str());
    }
    return true;
}

// May be called each time a window is activated: a hook already in the manager's list is not added
// twice. The hook stays owned by ImeInput.
void ImeInput::attach(EventManager& manager) {
    if (!hook_) hook_ = std::make_unique<Hook>();
    for (int i = 0; i < manager.count(); ++i)
        if (manager.at(i) == hook_.get()) return;
    manager.addFirst(hook_.get());
    Platform::stopSystemTextInput();
}

// Made at the first call and the same object from then on. ImeInput owns it, so the caller must
// not delete it.
Platform::WindowListener* ImeInput::windowListener() {
    if (!listener_) listener_ = std::make_unique<Listener>();
    return listener_.get();
}

// The hook itself is kept, so a later attach puts the same one back.
void ImeInput::detach(EventManager& manager) {
    if (hook_) manager.remove(hook_.get());
}

}  // namespace Vantrel
