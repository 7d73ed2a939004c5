// The client's own message box: how its text is broken into lines, which key chooses which button,
// its size for a long text, and the real window on the X server: drawn, taking the keyboard without a
// window manager, answering Enter, Esc and a click on a button and nothing else, and reached through
// the message and question boxes when only the client's own may show.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../support/testneeds.h"
#include "../../support/waitfor.h"
#include "platform/messagewindow.h"
#include "platform/pfont.h"
#include "platform/window.h"
#include "tools/xprobe/xprobe.h"

namespace {

using Platform::BoxRect;
using Platform::MessageBoxIcon;

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Every character 10 pixels wide.
int tenEach(char32_t) {
    return 10;
}

TEST(MessageWindowText, LinesBreakAtLineEndsAndWrapAtBlanks) {
    struct Case {
        const char* name;
        std::string cp949;
        int maxWidth;
        size_t maxLines;
        std::vector<std::string> lines;  // UTF-8
    };
    const Case cases[] = {
        {"fits on one line", "abc def", 70, 10, {"abc def"}},
        {"wraps at the blank, which goes", "abc def ghi", 70, 10, {"abc def", "ghi"}},
        {"several blanks at a wrap all go", "abcd    efgh", 60, 10, {"abcd", "efgh"}},
        {"line ends kept, an empty line too", "a\nb\r\n\nc", 70, 10, {"a", "b", "", "c"}},
        {"a word wider than a line is cut", "abcdefghij", 40, 10, {"abcd", "efgh", "ij"}},
        {"a long word after a short one", "ab cdefghij", 40, 10, {"ab", "cdef", "ghij"}},
        {"Hangul by its CP949 pairs", "\xC7\xD1\xB1\xDB \xB9\xAE\xC0\xDA", 30, 10, {"한글", "문자"}},
        {"a tab is a blank", "a\tb", 70, 10, {"a b"}},
        {"a lone lead byte at the end is skipped", "ab\xC7", 70, 10, {"ab"}},
        {"cut past the last line with dots", "one\ntwo\nthree\nfour", 50, 2, {"one", "tw..."}},
        {"an empty text is one empty line", "", 70, 10, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        for (const std::u32string& line : Platform::wrapBoxText(c.cp949, c.maxWidth, c.maxLines, tenEach))
            got.push_back(utf8(line));
        EXPECT_EQ(got, c.lines);
    }
}

TEST(MessageWindowText, EnterChoosesTheFirstButtonAndEscTheLast) {
    struct Case {
        int key;
        int buttons;
        int chosen;
    };
    const Case cases[] = {
        {SDLK_RETURN, 1, 0}, {SDLK_KP_ENTER, 1, 0}, {SDLK_ESCAPE, 1, 0}, {SDLK_RETURN, 2, 0},
        {SDLK_ESCAPE, 2, 1}, {SDLK_SPACE, 2, -1},   {SDLK_a, 1, -1},     {SDLK_RETURN, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " of " + std::to_string(c.buttons));
        EXPECT_EQ(Platform::boxButtonForKey(c.key, c.buttons), c.chosen);
    }
}

class MessageWindowFaces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(text.open("NanumGothic", 80, 14)) << "the interface's face is part of the client";
        ASSERT_TRUE(caption.open("NanumGothic", 205, 15));
    }
    Platform::FontFace text, caption;
};

TEST_F(MessageWindowFaces, ALongTextKeepsTheBoxOnAScreenWithItsButtonsInside) {
    std::string many;
    for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\n";
    const std::string unbroken(400, 'W');
    for (const std::string& body : {many, unbroken}) {
        const Platform::MessageWindowLayout l =
            Platform::layoutMessageWindow("Caption", body, {"OK", "Cancel"}, text, caption);
        EXPECT_LE(l.height, 768);
        EXPECT_LE(l.width, 600);
        ASSERT_EQ(l.buttons.size(), 2u);
        EXPECT_LE(l.buttons[0].x + l.buttons[0].width, l.buttons[1].x) << "the buttons overlap";
        for (const BoxRect& b : l.buttons) {
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.x + b.width, l.width);
            EXPECT_LE(b.y + b.height, l.height);
        }
    }
    const Platform::MessageWindowLayout l =
        Platform::layoutMessageWindow("Caption", many, {"OK"}, text, caption);
    EXPECT_EQ(l.lines.size(), 28u);
    EXPECT_EQ(utf8(l.lines.back()).substr(utf8(l.lines.back()).size() - 3), "...");
}

// What the driving thread did to the box, and what it saw of it.
struct Seen {
    unsigned long window = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> picture;
    std::string failure;
};

// Shows a box on this thread while another finds its window on the X server, keeps its picture and
// then acts on it (`act`: the window and its origin on the root).
class MessageWindowTest : public MessageWindowFaces {
protected:
    void SetUp() override {
        ZERATH_NEED(XProbe::available(), "no X display");
        MessageWindowFaces::SetUp();
    }

    // `show` puts the box up and returns once it is answered.
    Seen drive(const std::string& title, const std::function<void()>& show,
               const std::function<void(unsigned long, int, int)>& act) {
        Seen seen;
        std::atomic<bool> answered{false};
        std::thread driver([&] {
            const bool found = testwait::waitFor(
                [&] {
                    for (unsigned long w : XProbe::findWindows(title))
                        if (XProbe::viewable(w)) seen.window = w;
                    return seen.window != 0 || answered.load();
                },
                60000, 20);
            if (!found || seen.window == 0) {
                seen.failure = "no window of the box came";
                return;
            }
            // The picture comes with the window's first exposure.
            const bool drawn = testwait::waitFor(
                [&] {
                    if (!XProbe::grab(seen.window, seen.picture, seen.width, seen.height)) return false;
                    for (uint32_t p : seen.picture)
                        if (p != seen.picture[0]) return true;
                    return false;
                },
                60000, 20);
            if (!drawn) seen.failure = "the box was never drawn";
            int ox = 0, oy = 0;
            XProbe::windowOrigin(seen.window, ox, oy);
            act(seen.window, ox, oy);
            // A box that took no answer is closed as a window manager closes it, so that the test
            // ends with its failure rather than waiting for ever.
            if (!testwait::waitFor([&] { return answered.load(); }, 60000, 20)) {
                seen.failure = "the box took no answer";
                XProbe::requestClose(seen.window);
            }
        });
        show();
        answered = true;
        driver.join();
        return seen;
    }
    // Waits until the box has read what was sent, and says it is still open.
    static bool stillOpenAfterInput(unsigned long window) {
        return XProbe::pingAnswered(window, 60000) && XProbe::viewable(window);
    }
    static void key(const char* sym) {
        XProbe::keyBySym(sym, true);
        XProbe::keyBySym(sym, false);
        XProbe::sync();
    }
    static void clickAt(int x, int y) {
        XProbe::moveTo(x, y);
        XProbe::button(1, true);
        XProbe::button(1, false);
        XProbe::sync();
    }
    // The pointer away from the box: no keyboard by pointer focus, the box must have taken it itself.
    static void pointerAway() {
        XProbe::moveTo(0, 0);
        XProbe::sync();
    }
};

TEST_F(MessageWindowTest, TheBoxIsDrawnAndAnswersOnlyItsKeysAndButtons) {
    struct Case {
        const char* name;
        std::vector<std::string> labels;
        MessageBoxIcon icon;
        // Before the answer: inputs that must leave the box open.
        std::function<void(const Platform::MessageWindowLayout&, int, int)> ignored;
        std::function<void(const Platform::MessageWindowLayout&, int, int)> answer;
        int chosen;
    };
    const auto none = [](const Platform::MessageWindowLayout&, int, int) {};
    const auto press = [](const char* sym) {
        return [sym](const Platform::MessageWindowLayout&, int, int) { key(sym); };
    };
    const auto clickButton = [](size_t b) {
        return [b](const Platform::MessageWindowLayout& l, int ox, int oy) {
            const BoxRect& r = l.buttons[b];
            clickAt(ox + r.x + r.width / 2, oy + r.y + r.height / 2);
        };
    };
    const Case cases[] = {
        {"Enter on the only button", {"OK"}, MessageBoxIcon::ERROR_ICON, none, press("Return"), 0},
        {"Esc on the only button", {"OK"}, MessageBoxIcon::ERROR_ICON, none, press("Escape"), 0},
        {"keypad Enter chooses the first",
         {"OK", "Cancel"},
         MessageBoxIcon::INFORMATION_ICON,
         none,
         press("KP_Enter"),
         0},
        {"Esc chooses the last", {"Yes", "No"}, MessageBoxIcon::INFORMATION_ICON, none, press("Escape"), 1},
        {"a click on the second button",
         {"OK", "Cancel"},
         MessageBoxIcon::INFORMATION_ICON,
         none,
         clickButton(1),
         1},
        {"a letter, a click on the text and a press let go off its button choose nothing",
         {"OK", "Cancel"},
         MessageBoxIcon::ERROR_ICON,
         [](const Platform::MessageWindowLayout& l, int ox, int oy) {
             key("a");
             clickAt(ox + l.textX + 5, oy + l.firstBaseline - 3);
             const BoxRect& r = l.buttons[1];
             XProbe::moveTo(ox + r.x + r.width / 2, oy + r.y + r.height / 2);
             XProbe::button(1, true);
             XProbe::moveTo(ox + r.x + r.width / 2, oy + r.y - 20);
             XProbe::button(1, false);
             XProbe::sync();
         },
         press("Return"),
         0},
    };
    const std::string body =
        "The data archive \"data.inf\" cannot be used.\nIt is shorter than its index says.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("Box ") + c.name;
        const Platform::MessageWindowLayout layout =
            Platform::layoutMessageWindow(title, body, c.labels, text, caption);
        int chosen = -2;
        bool shown = false;
        bool openBeforeAnswer = false;
        const Seen seen = drive(
            title, [&] { shown = Platform::showMessageWindow(title, body, c.icon, c.labels, chosen); },
            [&](unsigned long window, int ox, int oy) {
                pointerAway();
                c.ignored(layout, ox, oy);
                openBeforeAnswer = stillOpenAfterInput(window);
                pointerAway();
                c.answer(layout, ox, oy);
            });
        ASSERT_TRUE(shown);
        ASSERT_EQ(seen.failure, "");
        EXPECT_TRUE(openBeforeAnswer) << "the box went before its answer";
        EXPECT_EQ(chosen, c.chosen);
        ASSERT_EQ(seen.width, layout.width);
        ASSERT_EQ(seen.height, layout.height);
        const auto at = [&](int x, int y) {
            return seen.picture[static_cast<size_t>(y * seen.width + x)] & 0xFFFFFF;
        };
        // The band along the top: red for an error, blue for a notice.
        EXPECT_EQ(at(seen.width / 2, 1), c.icon == MessageBoxIcon::ERROR_ICON ? 0xC0282Du : 0x2D5FB4u);
        // Dark text on the light ground where the caption and the text stand, none below the buttons.
        const auto darkIn = [&](int y0, int y1) {
            int dark = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 1; x < seen.width - 1; ++x) {
                    const uint32_t p = at(x, y);
                    dark += (p & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50;
                }
            return dark;
        };
        EXPECT_GT(darkIn(layout.captionBaseline - 12, layout.captionBaseline + 3), 40) << "no caption";
        EXPECT_GT(darkIn(layout.firstBaseline - 12, layout.firstBaseline + layout.lineHeight + 3), 150)
            << "no text";
        for (const BoxRect& b : layout.buttons) {
            EXPECT_EQ(at(b.x + 4, b.y + 4), 0xDCDCDCu) << "the button's face";
            EXPECT_GT(darkIn(b.y + 4, b.y + b.height - 4), 10) << "the button's label";
        }
        EXPECT_EQ(darkIn(seen.height - 12, seen.height - 1), 0);
        // A later window may be given the same id: the title tells them apart.
        EXPECT_TRUE(testwait::waitFor(
            [&] { return !XProbe::viewable(seen.window) || XProbe::windowTitle(seen.window) != title; },
            60000, 20))
            << "the box stayed after its answer";
    }
}

// Only the client's own box may show: the message box and the question box come up in it and answer
// what was pressed there.
TEST_F(MessageWindowTest, MessageAndQuestionBoxesShowTheClientsOwnBox) {
    setenv("ZERATH_MESSAGE_BOX", "window", 1);
    Platform::setMessageBoxToStderr(false);
    ASSERT_TRUE(Platform::ownBoxesOnly());
    struct Case {
        const char* name;
        Platform::MessageBoxButtons buttons;
        const char* key;
        Platform::MessageBoxAnswer answer;
    };
    const Case cases[] = {
        {"Enter says OK", Platform::MessageBoxButtons::OK_CANCEL, "Return", Platform::MessageBoxAnswer::OK},
        {"Esc says Cancel", Platform::MessageBoxButtons::OK_CANCEL, "Escape",
         Platform::MessageBoxAnswer::CANCEL},
        {"Enter says Yes", Platform::MessageBoxButtons::YES_NO, "Return", Platform::MessageBoxAnswer::YES},
        {"Esc says No", Platform::MessageBoxButtons::YES_NO, "Escape", Platform::MessageBoxAnswer::NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Platform::MessageBoxAnswer> answer;
        const Seen seen = drive(
            c.name, [&] { answer = Platform::askMessageBox(c.name, "Save the light maps?", c.buttons); },
            [&](unsigned long, int, int) { key(c.key); });
        ASSERT_EQ(seen.failure, "");
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answer);
    }
    // The notice keeps its line on standard error as well, written before the box waits.
    testing::internal::CaptureStderr();
    // "알림" in CP949
    const Seen seen = drive(
        "\xEC\x95\x8C\xEB\xA6\xBC",
        [&] { Platform::showMessageBox("\xBE\xCB\xB8\xB2", "Saved.", MessageBoxIcon::INFORMATION_ICON); },
        [&](unsigned long, int, int) { key("Return"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.failure, "");
    EXPECT_NE(err.find("[message box] \xEC\x95\x8C\xEB\xA6\xBC: Saved. (in the client's own window)"),
              std::string::npos)
        << err;
    unsetenv("ZERATH_MESSAGE_BOX");
    Platform::setMessageBoxToStderr(true);
}

// Over a window of the program that has the keyboard (the game under a tool's question), the box
// takes the keyboard and gives it back: without a window manager nobody else would. Given back to the
// game while the box is up, the keyboard still answers the box.
TEST_F(MessageWindowTest, TheWindowThatHadTheKeyboardHasItBackAfterTheBox) {
    setenv("ZERATH_MESSAGE_BOX", "window", 1);
    Platform::setMessageBoxToStderr(false);
    struct Quiet : Platform::WindowListener {
    } listener;
    Platform::Window game;
    Platform::WindowConfig config;
    config.title = "Game under a question";
    config.width = 320;
    config.height = 240;
    config.openGL = false;
    config.confineCursor = false;
    ASSERT_TRUE(game.create(config));
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        return testwait::waitFor(
            [&] {
                XProbe::sync();
                game.pump(listener);
                return done();
            },
            60000, 5);
    };
    ASSERT_TRUE(pumpUntil([&] { return XProbe::viewable(game.x11Window()); }));
    XProbe::focus(game.x11Window());
    ASSERT_TRUE(pumpUntil([&] { return game.hasFocus(); })) << "the game window never had the keyboard";
    std::optional<Platform::MessageBoxAnswer> answer;
    const Seen seen = drive(
        "Keep the changes?",
        [&] {
            answer = Platform::askMessageBox("Keep the changes?", "The light maps were edited.",
                                             Platform::MessageBoxButtons::YES_NO);
        },
        [&](unsigned long, int, int) { key("Return"); });
    ASSERT_EQ(seen.failure, "");
    EXPECT_EQ(answer, Platform::MessageBoxAnswer::YES);
    EXPECT_TRUE(pumpUntil([&] { return game.hasFocus(); })) << "the keyboard did not come back to the game";
    // With the keyboard the game's again (the player clicked it, or a window manager gave it back),
    // Enter and Esc still answer the box: the game waits on it, so its keys are the box's.
    const struct {
        const char* key;
        Platform::MessageBoxAnswer answer;
    } cases[] = {{"Return", Platform::MessageBoxAnswer::YES}, {"Escape", Platform::MessageBoxAnswer::NO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::optional<Platform::MessageBoxAnswer> again;
        const Seen asked = drive(
            "Leave the editor?",
            [&] {
                again = Platform::askMessageBox("Leave the editor?", "The light maps were edited.",
                                                Platform::MessageBoxButtons::YES_NO);
            },
            [&](unsigned long, int, int) {
                XProbe::focus(game.x11Window());
                XProbe::sync();
                key(c.key);
            });
        ASSERT_EQ(asked.failure, "");
        EXPECT_EQ(again, c.answer);
    }
    game.destroy();
    unsetenv("ZERATH_MESSAGE_BOX");
    Platform::setMessageBoxToStderr(true);
}

}  // namespace
