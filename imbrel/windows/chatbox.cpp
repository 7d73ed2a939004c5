/*
 * Keeps the chat lines in a fixed array, index 0 the newest, and copies a stretch of it into the
 * panel's row buttons. add cuts a text with chatCut and pushes each piece in at the front, while
 * scrollBy and dragThumb turn the scroll position into a thumb offset and back. Changes reach the
 * rows through refresh.
 */
#include "imbrel/windows/chatbox.h"

#include <algorithm>

#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgupanel.h"

size_t chatCut(const std::string& text, size_t limit, size_t whole) {
    if (text.size() <= whole) return text.size();
    // The cut lies past the limit: with limit 10, ASCII text is cut at 11 bytes and two-byte text
    // at 12. The min below covers a text that ends in half a character, where the step of 2
    // overshoots.
    size_t at = 0;
    while (at <= limit && at < text.size()) at += static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1;
    return std::min(at, text.size());
}

ChatBox::ChatBox(const Shape& shape)
    : shape_(shape), thumb_(shape.trackHeight - shape.thumbHeight), rows_(static_cast<size_t>(shape.rows)) {}

void ChatBox::createRows(Vantrel::GUPanel& panel, int x, int y, int width, uint32_t colour, int firstId) {
    for (int row = 0; row < shape_.rows; ++row) {
        rows_[static_cast<size_t>(row)] =
            new Vantrel::GUButton(nullptr, x, y + 16 * row, width, 15, 0, 0, colour);
        panel.addChild(rows_[static_cast<size_t>(row)], firstId + row);
    }
    refresh();
}

void ChatBox::add(const std::string& text, int mode, uint32_t colour) {
    // Each piece goes through the same rule: a long line becomes as many lines as it needs.
    size_t from = 0;
    // chatCut takes at least one character from a text it cuts, so the loop ends. An empty text
    // still adds one blank line.
    for (;;) {
        const std::string rest = text.substr(from);
        const size_t cut = chatCut(rest, shape_.cut, shape_.whole);
        if (cut >= rest.size()) {
            addPiece(rest, mode, colour);
            break;
        }
        addPiece(rest.substr(0, cut), mode, colour);
        from += cut;
    }
    refresh();
}

void ChatBox::addPiece(const std::string& text, int mode, uint32_t colour) {
    lineCount_ = std::min(lineCount_ + 1, LINES);
    // The ranges overlap, so the move runs from the back; the oldest line, at index 39, drops out.
    std::move_backward(lines_.begin(), lines_.end() - 1, lines_.end());
    lines_[0] = Line{text, mode, colour};
}

void ChatBox::clear() {
    lines_.fill(Line{});
    lineCount_ = 0;
    refresh();
}

void ChatBox::scrollBy(int delta) {
    const int travel = shape_.trackHeight - shape_.thumbHeight;
    scroll_ = std::clamp(scroll_ + delta, 0, maxScroll());
    // With a track of 100, a thumb of 20 and 10 rows, travel is 80 and maxScroll 30: scroll 15
    // puts the thumb at 100 - 40 - 20 = 40, and dragThumb(40) leads back to 30 - 15 = 15.
    thumb_ = std::min(shape_.trackHeight - travel * scroll_ / maxScroll() - shape_.thumbHeight, travel);
    refresh();
}

void ChatBox::dragThumb(int offset) {
    const int travel = shape_.trackHeight - shape_.thumbHeight;
    thumb_ = std::clamp(offset, 0, travel);
    scroll_ = maxScroll() - thumb_ * maxScroll() / travel;
    refresh();
}

void ChatBox::refresh() {
    for (int k = 0; k < shape_.rows; ++k) {
        Vantrel::GUButton* row = rows_[static_cast<size_t>(shape_.rows - 1 - k)];
        // Rows are null until createRows, so lines may be added before it; its own refresh then
        // shows them.
        if (row == nullptr) continue;
        const Line& l = lines_[static_cast<size_t>(scroll_ + k)];
        if (row->getCaption() != l.text) row->setCaption(l.text.c_str(), 0);
        if (!l.text.empty()) row->setColor(l.colour);
    }
}

const std::string& ChatBox::rowText(int fromBottom) const {
    static const std::string none;
    const int index = shape_.rows - 1 - fromBottom;
    return index >= 0 && index < shape_.rows && rows_[static_cast<size_t>(index)]
               ? rows_[static_cast<size_t>(index)]->getCaption()
               : none;
}

uint32_t ChatBox::rowColour(int fromBottom) const {
    const int index = shape_.rows - 1 - fromBottom;
    return index >= 0 && index < shape_.rows && rows_[static_cast<size_t>(index)]
               ? rows_[static_cast<size_t>(index)]->getColor()
               : 0;
}
