// Text entry as key sequences: what the entry holds, where its caret is and what the box shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korean_text.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vfontmanager.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using namespace Vantrel;

namespace {

// Plain characters are typed as they are (upper case with Shift); <NAME> is a named key.
void type(ImeInput& ime, const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '<') {
            // The closing '>' must be there: i jumps to it and the loop's ++i steps past it, so
            // "<BS>a" goes on at 'a'. A literal '<' cannot be typed this way.
            size_t end = keys.find('>', i);
            std::string name = keys.substr(i + 1, end - i - 1);
            i = end;
            struct Named {
                const char* name;
                int code;
            } named[] = {{"BS", KEY_BACKSPACE}, {"DEL", KEY_DELETE},  {"L", KEY_LEFT},
                         {"R", KEY_RIGHT},      {"ENTER", KEY_ENTER}, {"TAB", KEY_TAB},
                         {"HAN", KEY_HANGUL},   {"ESC", KEY_ESCAPE}};
            // A name that is not in the table sends no key at all. Codes below 128 also carry
            // themselves as the character, the others carry 0.
            for (const Named& n : named)
                if (name == n.name) ime.keyDown(n.code, n.code < 128 ? n.code : 0, KEY_FLAG_FIRST_PRESS);
            continue;
        }
        const int c = static_cast<unsigned char>(keys[i]);
        const bool upper = c >= 'A' && c <= 'Z';
        // The code is the unshifted key and the character is what was typed: 'R' goes out as code
        // 'r', character 'R' and the Shift flag, and so "Rk" gives 까 where "rk" gives 가. Other
        // characters, '!' included, go without Shift.
        ime.keyDown(upper ? c + 32 : c, c, upper ? KEY_FLAG_SHIFT : 0);
    }
}

// Binds one 60 x 16 box to the entry for each test. The entry is a process-wide instance, so its
// language mode and its bound box would carry over into the next test if TearDown did not put them
// back.
class TextEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers false for Right Alt, so the result does not depend on a real keyboard's state.
        ime.setRightAltQuery([] { return false; });
        ime.setKorean(false);
        box.gainFocus();
    }
    void TearDown() override {
        box.loseFocus();
        ime.setKorean(false);
    }
    ImeInput& ime = ImeInput::instance();
    GUTextbox box{nullptr, 0, 0, 60, 16, 0, 0, 0xFFFFFFFFu};
};

}  // namespace

// Lengths and carets count CP949 bytes, two to a syllable, and the caret counts committed bytes
// only: after "rksk" the text 가나 has 4 bytes, but 나 is still being composed, so the caret stands
// at 2.
TEST_F(TextEntry, KeySequences) {
    struct Case {
        const char* keys;
        // In the cases below, 4 drops the digit of "ab1C" and refuses 가 on commit, while 8 accepts
        // 가.
        int mask;
        // In bytes, composition included: with 10, 가 fits after "abcdefgh" (8 + 2) but not after
        // "abcdefghi" (9 + 2).
        int maxLength;
        std::string text;       // the entry's text (composition included)
        std::string committed;  // without the composition
        int caret;
        std::string shown;  // the box's text
    } cases[] = {
        {"abc", 1, 10, "abc", "abc", 3, "abc"},
        {"aB!", 1, 10, "aB!", "aB!", 3, "aB!"},
        {"<HAN>rk", 1, 10, k("가"), "", 0, k("가")},  // shown while composing, caret before it
        {"<HAN>rksk", 1, 10, k("가나"), k("가"), 2, k("가나")},
        {"<HAN>Rk", 1, 10, k("까"), "", 0, k("까")},
        {"<HAN>rk<ENTER>", 1, 10, k("가"), k("가"), 2, k("가")},
        {"<HAN>rk1", 1, 10, k("가1"), k("가1"), 3, k("가1")},  // a non-jamo key commits first
        {"<HAN>rk<HAN>x", 1, 10, k("가x"), k("가x"), 3, k("가x")},
        {"<HAN>rkr<BS>", 1, 10, k("가"), "", 0, k("가")},  // Backspace takes one jamo
        {"<HAN>rkr<BS><BS><BS>", 1, 10, "", "", 0, ""},
        {"a<HAN>rk<ENTER><BS>", 1, 10, "a", "a", 1, "a"},
        {"<HAN>rksk<ENTER><L><BS>", 1, 10, k("나"), k("나"), 0, k("나")},  // only the first syllable goes
        {"x<HAN>god<HAN><BS>", 1, 10, "x", "x", 1, "x"},  // 햏 is C1 64: its trail byte looks like "d"
        {"<HAN>rkskek<ENTER><L><L><DEL>", 1, 10, k("가다"), k("가다"), 2, k("가다")},
        {"a<HAN>rk<ENTER><L><L><R>", 1, 10, k("a가"), k("a가"), 1, k("a가")},
        {"a<HAN>rk<ENTER><L><L><R><R>", 1, 10, k("a가"), k("a가"), 3, k("a가")},
        {"ab<L><HAN>rk", 1, 10, k("a가b"), "ab", 1, k("a가b")},  // composing in the middle
        {"ab<L><HAN>rk<ENTER>", 1, 10, k("a가b"), k("a가b"), 3, k("a가b")},
        {"1234567a", 2, 6, "123456", "123456", 6, "123456"},
        {"ab1C", 4, 10, "abC", "abC", 3, "abC"},
        {"<HAN>rk", 8, 10, k("가"), "", 0, k("가")},
        {"<HAN>rk<ENTER>", 8, 10, k("가"), k("가"), 2, k("가")},
        {"<HAN>rk<ENTER>", 4, 10, "", "", 0, ""},  // shown while typed, refused on commit
        {"abcdefgh<HAN>rk", 1, 10, k("abcdefgh가"), "abcdefgh", 8, k("abcdefgh가")},
        {"abcdefgh<HAN>rk<ENTER>", 1, 10, k("abcdefgh가"), k("abcdefgh가"), 10, k("abcdefgh가")},
        {"abcdefghi<HAN>rk", 1, 10, "abcdefghi", "abcdefghi", 9, "abcdefghi"},  // no room: not shown
        {"abcdefghi<HAN>rk<ENTER>", 1, 10, "abcdefghi", "abcdefghi", 9, "abcdefghi"},
    };
    for (const Case& c : cases) {
        // Gaining the focus empties the entry. Korean is switched off as well because <HAN>
        // toggles: a mode left on by one case would make the next one's <HAN> switch back to plain
        // letters.
        box.gainFocus();
        ime.setKorean(false);
        box.inputMask_ = c.mask;
        box.maxLength_ = c.maxLength;
        type(ime, c.keys);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(c.text, std::string(ime.getText())) << Platform::cp949ToUtf8(ime.getText());
        EXPECT_EQ(c.committed, std::string(ime.getCommitted()));
        EXPECT_EQ(c.caret, ime.getCaret());
        EXPECT_EQ(c.shown, box.getText()) << Platform::cp949ToUtf8(box.getText());
        // Comes after the checks, because losing the focus commits the composition and the
        // committed text would then no longer differ from the whole text.
        box.loseFocus();
    }
}

TEST_F(TextEntry, BuffersStayBoundedAtNinetyNineBytes) {
    // Far above the entry's own bound, so it is that bound and not the box's limit that stops the
    // text at 99.
    box.maxLength_ = 500;
    type(ime, std::string(150, 'a'));
    EXPECT_EQ(99u, std::string(ime.getText()).size());
    // Korean results and compositions find no room either.
    type(ime, "<BS><HAN>rk<ENTER>rk");
    // Backspace leaves 98 bytes. A syllable needs 2 more and would make 100, so both the 가 that
    // Enter commits and the one still being composed are dropped.
    EXPECT_EQ(98u, std::string(ime.getCommitted()).size());
    EXPECT_EQ(98u, std::string(ime.getText()).size());
    ime.setText(std::string(300, 'z').c_str());
    EXPECT_EQ(99u, std::string(ime.getText()).size());
}

TEST_F(TextEntry, ScrollNeverStartsInsideACharacter) {
    // 60 pixels hold 10 bytes.
    box.maxLength_ = 40;
    type(ime, "abcdefghij");
    EXPECT_EQ(0, box.getFirstVisible());
    type(ime, "k");
    // With the caret at 11 the view starts at 11 - 10 = 1.
    EXPECT_EQ(1, box.getFirstVisible());
    box.gainFocus();
    // Five syllables and a letter make 11 bytes. A start at 11 - 10 = 1 would split the first 가,
    // so it moves on to 2. The second <HAN> commits the last syllable and lets 'a' arrive as a
    // plain letter.
    type(ime, "<HAN>rkrkrkrkrk<HAN>a");
    EXPECT_EQ(11, ime.getCaret());
    EXPECT_EQ(2, box.getFirstVisible());
    // One step crosses the letter and four cross a syllable each: 11, 10, 8, 6, 4, 2.
    type(ime, "<L><L><L><L><L>");
    EXPECT_EQ(2, ime.getCaret());
    EXPECT_EQ(0, box.getFirstVisible());
    // Five steps reach the end; the sixth has nothing to cross and leaves the caret at 11.
    type(ime, "<R><R><R><R><R><R>");
    EXPECT_EQ(11, ime.getCaret());
    EXPECT_EQ(2, box.getFirstVisible());
}

TEST_F(TextEntry, FocusStartsEmptyAndLosingItCommits) {
    box.maxLength_ = 20;
    type(ime, "ab<HAN>rk");
    box.loseFocus();
    // 가 was still being composed. Losing the focus commits it into the box first, and only the
    // entry goes back to its empty state.
    EXPECT_EQ(k("ab가"), box.getText());
    EXPECT_EQ(nullptr, ime.getTextbox());
    EXPECT_FALSE(ime.isEnabled());
    EXPECT_EQ(0, ime.getCaret());
    // Keys without a bound box change nothing.
    type(ime, "xyz");
    EXPECT_EQ(k("ab가"), box.getText());
    box.gainFocus();
    // Gaining the focus does not resume the old text: the box's own text is emptied too.
    EXPECT_EQ("", box.getText());
    EXPECT_TRUE(box.hasFocus());
}

TEST_F(TextEntry, WindowFocusLossCommitsTheComposition) {
    box.maxLength_ = 20;
    type(ime, "<HAN>rk");
    EXPECT_EQ("", std::string(ime.getCommitted()));
    // The window loses the focus here, not the box, so the listener is called directly and
    // loseFocus plays no part.
    ime.windowListener()->onFocusLost();
    EXPECT_EQ(k("가"), std::string(ime.getCommitted()));
    EXPECT_FALSE(ime.isComposing());
    EXPECT_EQ(k("가"), box.getText());
}

TEST_F(TextEntry, DeletingTheBoundBoxUnbindsTheEntry) {
    auto* other = new GUTextbox(nullptr, 0, 0, 60, 16, 0, 0, 0xFFFFFFFFu);
    other->gainFocus();
    EXPECT_EQ(other, ime.getTextbox());
    // getTextbox must not go on returning the deleted box, or later keys would reach freed memory.
    delete other;
    EXPECT_EQ(nullptr, ime.getTextbox());
    EXPECT_FALSE(ime.isEnabled());
}

TEST_F(TextEntry, HanjaCandidatesReplaceTheSyllableAndPassTheMask) {
    box.maxLength_ = 20;
    type(ime, "<HAN>gks<ENTER>");  // 한
    ASSERT_EQ(k("한"), std::string(ime.getText()));
    EXPECT_TRUE(ime.keyDown(KEY_HANJA, 0, 0));
    ASSERT_TRUE(ime.isCandidateListOpen());
    // Paging needs more than one page of nine.
    ASSERT_GT(ime.candidates().size(), 9u);
    const std::string second = ime.candidates()[1];
    EXPECT_EQ(2u, second.size());
    // While the list is open the arrows turn its pages and leave the caret alone.
    EXPECT_TRUE(ime.keyDown(KEY_RIGHT, 0, 0));
    EXPECT_EQ(9, ime.candidatePageStart());
    EXPECT_TRUE(ime.keyDown(KEY_LEFT, 0, 0));
    EXPECT_EQ(0, ime.candidatePageStart());
    // The page is drawn under the box, numbered.
    std::vector<FontManager::TextDraw> drawn;
    FontManager::instance().setTextRecorder([&](const FontManager::TextDraw& d) { drawn.push_back(d); });
    box.draw();
    // The recorder writes into the local vector, so it is removed as soon as the drawing is done.
    FontManager::instance().setTextRecorder(nullptr);
    ASSERT_FALSE(drawn.empty());
    const FontManager::TextDraw& page = drawn.back();
    EXPECT_EQ(0 + 16 + 2, page.clip.top);
    // An entry takes 5 bytes, as in "1." plus a two-byte Hanja plus a space, so the first two fill
    // 10.
    EXPECT_EQ("1." + ime.candidates()[0] + " 2." + second + " ", page.text.substr(0, 10));
    EXPECT_NE(std::string::npos, page.text.find("9."));
    EXPECT_EQ(std::string::npos, page.text.find("10."));
    EXPECT_TRUE(ime.keyDown('2', '2', 0));
    EXPECT_FALSE(ime.isCandidateListOpen());
    EXPECT_EQ(second, std::string(ime.getText()));
    EXPECT_EQ(2, ime.getCaret());

    // A Korean-only box refuses the Hanja and keeps the syllable.
    box.gainFocus();
    box.inputMask_ = GUTextbox::MASK_KOREAN;
    // Korean mode is still on from the first half, so no <HAN> is needed; one would switch it off.
    type(ime, "gks<ENTER>");
    ime.keyDown(KEY_HANJA, 0, 0);
    ime.keyDown('1', '1', 0);
    EXPECT_EQ(k("한"), std::string(ime.getText()));
    // Escape closes the list and is used up.
    ime.keyDown(KEY_HANJA, 0, 0);
    EXPECT_TRUE(ime.keyDown(KEY_ESCAPE, 27, 0));
    EXPECT_FALSE(ime.isCandidateListOpen());
}

TEST_F(TextEntry, HookCommitsOnPressesAndLeavesKeysToTheWindows) {
    EventManager manager;
    ime.attach(manager);
    ime.attach(manager);
    // Attaching twice leaves a single hook, so a key is not handled twice.
    EXPECT_EQ(1, manager.count());
    box.maxLength_ = 20;
    type(ime, "<HAN>rk");
    Event press(0, EVENT_MOUSE_DOWN, 5, 5, 1, 0);
    // False lets the press go on to the windows, although the hook has already committed the
    // composition.
    EXPECT_FALSE(manager.dispatch(&press));
    EXPECT_EQ(k("가"), std::string(ime.getCommitted()));
    Event key(0, EVENT_KEY_DOWN, 'a', 'a', 0);
    EXPECT_FALSE(manager.dispatch(&key));
    EXPECT_EQ(k("가ㅁ"), std::string(ime.getText()));
    Event toggle(0, EVENT_KEY_DOWN, KEY_HANGUL, 0, 0);
    // The language key is used up by the entry, unlike the letter before it.
    EXPECT_TRUE(manager.dispatch(&toggle));
    EXPECT_FALSE(ime.isKorean());
    // The manager is local while the entry lives on, so the hook is taken out before the manager
    // goes.
    ime.detach(manager);
    EXPECT_EQ(0, manager.count());
}

TEST(TextboxDraw, CaretPhaseIsSharedByTime) {
    EXPECT_TRUE(GUTextbox::caretPhase(0));
    EXPECT_TRUE(GUTextbox::caretPhase(499));
    EXPECT_FALSE(GUTextbox::caretPhase(500));
    EXPECT_TRUE(GUTextbox::caretPhase(1000));
    // The time counts as unsigned: 4294966995 / 500 is 8589933, an odd phase, so the caret is
    // hidden. Read as signed it would be -301, and -301 / 500 is 0, an even phase.
    EXPECT_FALSE(GUTextbox::caretPhase(0xFFFFFFFFu - 300));
}

TEST(TextboxDraw, PasswordAndCaretTexts) {
    Platform::FakeClock clock;
    clock.install();
    std::vector<FontManager::TextDraw> drawn;
    FontManager::instance().setTextRecorder([&](const FontManager::TextDraw& d) { drawn.push_back(d); });
    // The box's place is relative to the panel: 100 + 10 and 50 + 20 put it at 110, 70 on the
    // screen.
    GUPanel panel(nullptr, 100, 50, 200, 100, 0, 0, false, 0xFFFFFFFFu);
    auto* box = new GUTextbox(nullptr, 10, 20, 60, 16, 0, 0, 0xFF102030u);
    panel.addChild(box);
    box->gainFocus();
    box->inputMask_ = GUTextbox::MASK_PRINTABLE | GUTextbox::MASK_PASSWORD;
    type(ImeInput::instance(), "abc");
    drawn.clear();
    box->draw();
    // Each masked character is a draw of its own, 6 pixels after the last, and the caret follows:
    // 3 + 1.
    ASSERT_EQ(4u, drawn.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("*", drawn[static_cast<size_t>(i)].text);
        EXPECT_EQ(110 + 6 * i, drawn[static_cast<size_t>(i)].clip.left);
        EXPECT_EQ(70, drawn[static_cast<size_t>(i)].clip.top);
    }
    // The caret after three bytes, in opaque white.
    EXPECT_EQ("_", drawn[3].text);
    EXPECT_EQ(110 + 18, drawn[3].clip.left);
    EXPECT_EQ(0xFFFFFFFFu, drawn[3].color);

    // Plain text from the first visible byte, 2 pixels down; no caret in the hidden phase.
    box->inputMask_ = GUTextbox::MASK_PRINTABLE;
    clock.advance(500);
    drawn.clear();
    box->draw();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ("abc", drawn[0].text);
    // Top is 70 + 2, right is 110 + 60 and bottom is 72 + 16.
    EXPECT_EQ((GURect{110, 72, 170, 88}), drawn[0].clip);
    EXPECT_EQ(0xFF102030u, drawn[0].color);

    // At caret 0 the caret takes the text's colour.
    box->gainFocus();
    clock.advance(500);
    drawn.clear();
    box->draw();
    // The emptied text is still drawn, which makes the caret the second draw.
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ((GURect{110, 70, 126, 82}), drawn[1].clip);
    EXPECT_EQ(0xFF102030u, drawn[1].color);
    box->loseFocus();
    // The recorder and the clock both refer to locals of this test, so they are unhooked before it
    // ends.
    FontManager::instance().setTextRecorder(nullptr);
    Platform::setClockForTest(nullptr);
}

TEST_F(TextEntry, TheCaretStaysInsideTheTextItIsGiven) {
    struct Case {
        const char* typed;
        std::string set;
        int caret;
        std::string afterX;
    } cases[] = {
        {"abcde", "", 0, "x"},
        {"abcde", "ab", 2, "abx"},
        {"abcde", k("가나다"), 4, k("가나") + "x" + k("다")},  // 5 falls inside 다: back to its start
        {"ab", "abcdef", 2, "abxcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (" -> " + Platform::cp949ToUtf8(c.set)));
        box.gainFocus();
        box.maxLength_ = 20;
        type(ime, c.typed);
        // The caret stays where typing left it unless the new text is too short: "abcdef" after
        // "ab" keeps 2, while "ab" after "abcde" pulls 5 back to 2.
        ime.setText(c.set.c_str());
        EXPECT_EQ(c.caret, ime.getCaret());
        // The letter lands at the caret, so the text shows that the reported position is the one
        // in use.
        type(ime, "x");
        EXPECT_EQ(c.afterX, std::string(ime.getText()));
        EXPECT_EQ(c.caret + 1, ime.getCaret());
    }
}

TEST_F(TextEntry, TheNinetyNineByteBoundCutsBetweenCharacters) {
    const std::string ga = k("가");
    struct Case {
        std::string given;
        size_t kept;
    } cases[] = {
        {std::string(98, 'a') + ga, 98},  // the lead byte alone would be the 99th
        {std::string(97, 'a') + ga, 99},
        {std::string(97, 'a') + ga + "b", 99},
        {[&] {
             std::string s;
             // 50 syllables make 100 bytes; 49 whole ones, 98 bytes, fit below the bound.
             for (int i = 0; i < 50; ++i) s += ga;
             return s;
         }(),
         98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.size());
        ime.setText(c.given.c_str());
        EXPECT_EQ(c.given.substr(0, c.kept), std::string(ime.getText()));
        // Text that is set counts as committed at once, with no composition left over.
        EXPECT_EQ(c.given.substr(0, c.kept), std::string(ime.getCommitted()));
    }
}

TEST_F(TextEntry, ABoxWithoutTheEntryScrollsByItsOwnText) {
    // 60 pixels hold 10 bytes; the bound box's caret stands at 30.
    box.maxLength_ = 40;
    type(ime, std::string(30, 'a'));
    EXPECT_EQ(20, box.getFirstVisible());
    GUTextbox other{nullptr, 0, 0, 60, 16, 0, 0, 0xFFFFFFFFu};
    other.setText("hello");
    // Scrolled by the entry's caret at 30, "hello" would start at 20, past its own end.
    EXPECT_EQ(0, other.getFirstVisible());
    other.setText(std::string(30, 'b').c_str());
    EXPECT_EQ(20, other.getFirstVisible());  // the end of its own text shows
    other.setText("hi");
    EXPECT_EQ(0, other.getFirstVisible());
    EXPECT_EQ(20, box.getFirstVisible());
}

TEST_F(TextEntry, OnlyTheBoundBoxLetsGoOfTheEntryAndOneBoxHasTheFocus) {
    GUTextbox other{nullptr, 0, 0, 60, 16, 0, 0, 0xFFFFFFFFu};
    box.maxLength_ = 20;
    other.loseFocus();  // never had it
    EXPECT_EQ(&box, ime.getTextbox());
    EXPECT_TRUE(ime.isEnabled());
    EXPECT_TRUE(box.hasFocus());
    type(ime, "ab");
    EXPECT_EQ("ab", box.getText());

    // Taking the focus moves the entry over; the first box keeps "ab" but gets no more keys.
    other.gainFocus();
    EXPECT_FALSE(box.hasFocus());
    EXPECT_TRUE(other.hasFocus());
    EXPECT_EQ(&other, ime.getTextbox());
    box.loseFocus();  // no longer bound: the entry stays with the other box
    EXPECT_EQ(&other, ime.getTextbox());
    type(ime, "cd");
    EXPECT_EQ("cd", other.getText());
    EXPECT_EQ("ab", box.getText());
    other.loseFocus();
    EXPECT_EQ(nullptr, ime.getTextbox());
    EXPECT_FALSE(other.hasFocus());
}
