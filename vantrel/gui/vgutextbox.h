#pragma once
// GUTextbox: the one-line text entry (chat, names, amounts, passwords). The editing is done by
// ImeInput, bound to the one box that has the focus. ImeInput takes the application's key and mouse
// events before the windows do: printable keys enter as characters; in Korean mode the letter keys
// compose syllables (two-set keyboard), shown at the caret while composing and entered when
// committed; any other key, a click and losing the focus commit first and then act. Texts are CP949:
// a byte from 0x80 up starts a two-byte character, which carets, deletes and scrolling never split.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/phangul.h"
#include "platform/window.h"
#include "vantrel/gui/vgucomponent.h"
#include "vantrel/runtime/vevent.h"

namespace Vantrel {

class EventManager;

class GUTextbox : public GUComponent {
public:
    // Input mask bits.
    static constexpr int MASK_PRINTABLE = 1;
    static constexpr int MASK_DIGITS = 2;
    static constexpr int MASK_LETTERS = 4;
    static constexpr int MASK_KOREAN = 8;
    static constexpr int MASK_PASSWORD = 0x80;

    GUTextbox();
    GUTextbox(Platform::GfxTexture* texture, int x, int y, int width, int height, int textureX, int textureY,
              uint32_t color);
    ~GUTextbox() override;

    bool onEvent(Event* event) override;
    void draw() override;

    void setText(const char* text);
    const std::string& getText() const { return text_; }
    // Empties the box, overwriting every byte its text ever occupied first (a password box's text
    // must not linger in memory once it was handed on).
    void wipeText();
    // Binds the entry to this box, which starts empty.
    void gainFocus();
    // Commits a composition under way, then unbinds the entry; the box keeps its text.
    void loseFocus();
    // Keeps the caret inside the box without starting on the second byte of a character.
    void updateScroll();

    int inputMask_ = MASK_PRINTABLE;
    int maxLength_ = 10;
    int getFirstVisible() const { return firstVisible_; }
    // The caret shows while (now / 500) is even, the same for every box.
    static bool caretPhase(uint32_t now) { return (now / 500) % 2 == 0; }

private:
    std::string text_;
    uint32_t blinkTime_ = 0;
    int firstVisible_ = 0;
};

class ImeInput {
public:
    static constexpr size_t BUFFER_SIZE = 100;
    static constexpr size_t CANDIDATE_PAGE_SIZE = 200;
    static constexpr int CANDIDATES_PER_PAGE = 9;

    static ImeInput& instance();
    ~ImeInput();
    ImeInput(const ImeInput&) = delete;
    ImeInput& operator=(const ImeInput&) = delete;

    void setTextbox(GUTextbox* box) { textbox_ = box; }
    GUTextbox* getTextbox() const { return textbox_; }
    // Disabling also unbinds the box.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_ != 0; }

    // Copies into the text and the committed text; the caret stays.
    void setText(const char* text);
    const char* getText() const { return text_; }
    const char* getCommitted() const { return committed_; }
    const char* getComposition() const { return composition_; }
    int getCaret() const { return caret_; }
    void setCaret(int caret);
    // Empties every buffer, ends any composition and puts the caret at 0.
    void clear();
    // clear() with stores the optimiser must keep: for text that was secret (a password).
    void wipe();

    // ---- editing (each does nothing without a bound box)
    void deleteBackward();
    void deleteForward();
    void caretLeft();
    void caretRight();
    // A printable ASCII character typed.
    void onChar(int c);
    // Shows the entry's text in the box.
    void refresh();
    // The composition under way changed (empty: the composition was taken back).
    bool onComposition(const char* composition);
    // A committed character (or several, one after the other).
    bool onResult(const char* result);
    void onCompositionEnd();

    // ---- keys
    // A key pressed (code, its character with Shift applied, key flags). True when the entry used
    // the key up entirely (the Korean mode switch, the Hanja list's keys), so the windows should not
    // see it.
    bool keyDown(int code, int character, int flags);
    // Ends the composition under way, entering it.
    void commitComposition();
    bool isKorean() const { return korean_; }
    void setKorean(bool korean);
    bool isComposing() const;

    // ---- Hanja candidates
    bool isCandidateListOpen() const { return !candidates_.empty(); }
    const std::vector<std::string>& candidates() const { return candidates_; }
    int candidatePageStart() const { return pageStart_; }
    // The current page as concatenated CP949 ("1.字 2.字 ..." is the drawer's business).
    const char* candidatePage() const { return candidatePage_; }

    // Registers the entry's event hook in front of the handlers (once per manager).
    void attach(EventManager& manager);
    void detach(EventManager& manager);
    // What the window tells the entry directly: losing the focus to another program commits the
    // composition under way.
    Platform::WindowListener* windowListener();
    // Whether the right Alt key is held (it switches Korean mode on keyboards without a Hangul key).
    void setRightAltQuery(std::function<bool()> query) { rightAltDown_ = std::move(query); }

private:
    ImeInput();
    class Hook;
    class Listener;
    bool accepts(const char* character) const;
    void openCandidates();
    void closeCandidates();
    void fillCandidatePage();
    bool candidateKey(int code, int character);
    void syncComposition();

    char candidatePage_[CANDIDATE_PAGE_SIZE] = {};
    int pageStart_ = 0;
    int candidateCount_ = 0;
    char composition_[BUFFER_SIZE] = {};
    char text_[BUFFER_SIZE] = {};
    char committed_[BUFFER_SIZE] = {};
    int caret_ = 0;
    uint8_t enabled_ = 0;
    GUTextbox* textbox_ = nullptr;

    bool korean_ = false;
    std::unique_ptr<Platform::HangulComposer> composer_;
    std::vector<std::string> candidates_;
    // Where a chosen Hanja goes: replacing the syllable before the caret, or the composition.
    bool candidateReplacesBefore_ = false;
    std::unique_ptr<Hook> hook_;
    std::unique_ptr<Listener> listener_;
    std::function<bool()> rightAltDown_;
};

}  // namespace Vantrel
