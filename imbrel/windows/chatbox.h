#pragma once
// The chat box the NPC shop and a stall keep beside their goods: the last 40 lines, newest first, a
// long line cut into as many as it needs, shown on the panel's rows with the newest at the bottom,
// from the scroll position a thumb on a track sets (the thumb at the bottom of the track shows the
// newest lines). The panel places the rows and the thumb button; the box fills the rows' captions
// and says where the thumb stands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel {
class GUButton;
class GUPanel;
}  // namespace Vantrel

// Where a chat box cuts a line: after the first character boundary past byte `limit` (a byte from
// 0x80 up starts a two-byte character); the whole text when it is no longer than `whole`.
size_t chatCut(const std::string& text, size_t limit, size_t whole);

class ChatBox {
public:
    static constexpr int LINES = 40;

    struct Line {
        std::string text;
        int mode = 0;
        uint32_t colour = 0;
    };
    struct Shape {
        int rows;
        size_t cut, whole;  // chatCut's limit and whole
        int trackHeight, thumbHeight;
    };

    explicit ChatBox(const Shape& shape);

    // The rows as children of the panel, top first, 16 pixels apart, ids from `firstId`.
    void createRows(Vantrel::GUPanel& panel, int x, int y, int width, uint32_t colour, int firstId);
    void add(const std::string& text, int mode, uint32_t colour);
    void clear();
    // A step of the arrows or the wheel (+1 older lines); the thumb follows.
    void scrollBy(int delta);
    // The thumb dragged to this offset on the track; the scroll follows.
    void dragThumb(int offset);
    // The rows' captions from the lines; unchanged captions are left alone (the stall calls it each
    // frame).
    void refresh();

    int lineCount() const { return lineCount_; }
    const Line& line(int i) const { return lines_[static_cast<size_t>(i)]; }
    int scroll() const { return scroll_; }
    int maxScroll() const { return LINES - shape_.rows; }
    // The thumb's offset on the track.
    int thumb() const { return thumb_; }
    // The caption of a row, 0 the bottom one.
    const std::string& rowText(int fromBottom) const;
    // The colour a row is drawn in, 0 the bottom one (0 for no such row).
    uint32_t rowColour(int fromBottom) const;

private:
    void addPiece(const std::string& text, int mode, uint32_t colour);

    Shape shape_;
    std::array<Line, LINES> lines_{};
    int lineCount_ = 0;
    int scroll_ = 0;
    int thumb_;
    std::vector<Vantrel::GUButton*> rows_;  // top first
};
