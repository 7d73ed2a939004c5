#pragma once
// The client's own message box: a small window of its own, drawn in software with the interface's
// fonts (pfont.h). It is every box of the program: the desktop's depends on the X server's core fonts
// (where they are missing or changed it draws the Hangul as blanks or Latin bytes) and on a window
// manager to raise it and give it the keyboard, and it holds the process deaf to SIGTERM.
//
// The caption stands in the box itself as well as in the title: without a window manager there is no
// title bar. Enter chooses the first button, Esc the last; a click chooses the button it pressed and
// let go over; closing the window or SIGTERM answers as Esc does.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace Platform {

class FontFace;

// The lines of a CP949 text as code points, broken at its line ends ("\n", "\r\n") and wrapped at
// blanks so that no line is wider than `maxWidth` by `advance`; a word wider than a line is cut
// between characters. Blanks at a wrap are dropped. Past `maxLines` the text is cut: the last line
// kept ends in "..." within the width. Bytes that are no CP949 character are skipped.
std::vector<std::u32string> wrapBoxText(std::string_view cp949, int maxWidth, size_t maxLines,
                                        const std::function<int(char32_t)>& advance);

struct BoxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Where everything of a box stands, in the box's pixels.
struct MessageWindowLayout {
    int width = 0, height = 0;
    int captionX = 0, captionBaseline = 0;  // no caption line when the caption is empty
    int ruleY = 0;                          // the rule under the caption
    int textX = 0, firstBaseline = 0, lineHeight = 0;
    std::u32string caption;
    std::vector<std::u32string> lines;
    std::vector<BoxRect> buttons;
    std::vector<std::u32string> buttonLabels;
};

// The layout of a box for the caption, text and button labels (CP949) in the given faces (the caption
// face may be the text face).
MessageWindowLayout layoutMessageWindow(std::string_view captionCp949, std::string_view textCp949,
                                        const std::vector<std::string>& buttonLabels,
                                        const FontFace& textFace, const FontFace& captionFace);

// The button a key chooses (an SDL key code): Enter and keypad Enter the first, Esc the last; -1 for
// any other key.
int boxButtonForKey(int sdlKeycode, int buttonCount);

// Shows the box and waits for its answer. True, with the chosen button's index in `chosen`, once
// answered; false, having shown nothing, when the window or the fonts could not be had.
bool showMessageWindow(std::string_view captionCp949, std::string_view textCp949, MessageBoxIcon icon,
                       const std::vector<std::string>& buttonLabels, int& chosen);

}  // namespace Platform
