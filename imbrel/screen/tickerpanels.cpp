/*
 * Shows incoming text for a while and then clears it, driven by draw calls and the millisecond
 * clock rather than by input. AnnouncePanel keeps its lines newest first: addNotice() shifts them
 * up to free index 0, and draw() empties those that have grown too old. LottoPanel puts text
 * through a queue: addTickerLine() fills it, and draw() moves entries into a ring of reusable rows
 * and slides those rows left. Text can show once createChildren() has made the labels and rows.
 */
#include "imbrel/screen/tickerpanels.h"

#include <algorithm>

#include "platform/pclock.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgudraw.h"

namespace {
constexpr int TICKER_ALIGN_LEFT = 0;
constexpr int TICKER_MARKER_TEXTURE = 26;
}  // namespace

// ---- AnnouncePanel

AnnouncePanel::AnnouncePanel(int menuBarY)
    : GamePanel(nullptr, 0, menuBarY - HEIGHT, WIDTH, HEIGHT, 0, 0, false) {}

void AnnouncePanel::createChildren() {
    for (int i = 0; i < LINES; ++i) {
        lines_[i].label = new Vantrel::GULabel(nullptr, 4, 54 - 12 * i, 40, 15, 0, 0, 0xFFFFFFFFu);
        addChild(lines_[i].label);
    }
    updateTransform();
}

// The children see the event, but the result is false whatever they answer, so the panel does not
// claim it.
bool AnnouncePanel::onEvent(Vantrel::Event* event) {
    Vantrel::GUPanel::onEvent(event);
    return false;
}

void AnnouncePanel::show(Line& line) {
    if (line.label == nullptr) return;
    line.label->setText(line.text.c_str(), TICKER_ALIGN_LEFT);
    line.label->setColor(line.colour);
}

void AnnouncePanel::addNotice(const char* text, uint32_t colour) {
    if (text == nullptr) return;
    if (lineCount_ < LINES) ++lineCount_;
    // Runs from the oldest line down so that a line is read before it is overwritten. With two
    // lines held, a third call raises lineCount_ to 3, copies 1 to 2, then 0 to 1. With five held,
    // the oldest text is lost.
    for (int i = lineCount_ - 1; i >= 1; --i) {
        lines_[i].text = lines_[i - 1].text;
        lines_[i].colour = lines_[i - 1].colour;
        lines_[i].arrival = lines_[i - 1].arrival;
        show(lines_[i]);
    }
    lines_[0].text = text;
    lines_[0].colour = colour;
    lines_[0].arrival = Platform::timeGetTime();
    show(lines_[0]);
}

void AnnouncePanel::draw() {
    Vantrel::GUPanel::draw();
    const uint32_t now = Platform::timeGetTime();
    for (Line& line : lines_) {
        if (line.text.empty() || line.arrival == 0) continue;
        // Unsigned subtraction keeps the age right when the millisecond clock wraps. Setting
        // arrival to 0 marks the line as cleared, so later draws skip it; lineCount_ stays as it
        // is.
        if (now - line.arrival > LINE_MS) {
            line.text.clear();
            line.arrival = 0;
            show(line);
        }
    }
}

// ---- LottoPanel

LottoPanel::LottoPanel()
    : GamePanel(nullptr, 0, Y, Vantrel::guiScreenWidth(), HEIGHT, 0, 0, false),
      lastLaunch_(Platform::timeGetTime()),
      blink_{Platform::timeGetTime()} {}

void LottoPanel::createChildren() {
    markerTexture_ = uiAtlas(TICKER_MARKER_TEXTURE);
    const int screenWidth = Vantrel::guiScreenWidth();
    const uint32_t white = 0xFFFFFFFFu;
    for (int j = 0; j < ROWS; ++j) {
        Row& r = rows_[j];
        r.panel = new Vantrel::GUPanel(nullptr, screenWidth, 0, ROW_WIDTH, HEIGHT, 0, 0, false, white);
        addChild(r.panel);
        markerA_[j] = new Vantrel::GUComponent(markerTexture_, 0, 0, 23, 23, 100, 200, white);
        r.panel->addChild(markerA_[j]);
        markerB_[j] = new Vantrel::GUComponent(markerTexture_, 28, 0, 23, 23, 0, 0, white);
        r.panel->addChild(markerB_[j]);
        r.label = new Vantrel::GULabel(nullptr, 60, 4, 40, 15, 0, 0, white);
        r.panel->addChild(r.label);
        r.panel->setVisible(false);
    }
    updateTransform();
}

bool LottoPanel::onEvent(Vantrel::Event* event) {
    Vantrel::GUPanel::onEvent(event);
    return false;
}

void LottoPanel::addTickerLine(const char* text, int channel, uint8_t kind, int laps, uint32_t colour) {
    if (channel != CHANNEL || text == nullptr) return;
    // A full queue refuses the new line, and the lines already waiting keep their places.
    if (queue_.size() >= QUEUE_LIMIT) {
        Tovask::logWrite("ui", Tovask::LOG_WARNING, "notice ticker full: line dropped", -1);
        return;
    }
    queue_.push_back(Entry{text, kind, colour, laps});
}

void LottoPanel::launch(uint32_t now) {
    // The signed difference keeps this test working across a clock wrap.
    if (static_cast<int32_t>(now - (lastLaunch_ + LAUNCH_GAP_MS)) <= 0) return;
    int rightmost = 0;
    for (const Row& r : rows_)
        if (r.panel && r.panel->isVisible()) rightmost = std::max(rightmost, r.panel->getPosition().x);
    // Leaves lastLaunch_ alone, so the test is repeated on the next draw. On a screen 1024 wide, a
    // row starting at x 1024 lets the next one in at x 509, after 103 steps of 5.
    if (rightmost > Vantrel::guiScreenWidth() / 2) return;
    if (!queue_.empty() && rows_[0].panel != nullptr) {
        // A copy, because pop_front() destroys the queued element.
        const Entry entry = queue_.front();
        queue_.pop_front();
        if (nextRow_ > ROWS - 1) nextRow_ = 0;
        Row& r = rows_[static_cast<size_t>(nextRow_)];
        r.label->setText(entry.text.c_str(), TICKER_ALIGN_LEFT);
        r.label->setColor(entry.colour);
        r.laps = entry.laps;
        r.kind = entry.kind;
        markerB_[static_cast<size_t>(nextRow_)]->setTexturePos(entry.kind == 0 ? 50 : 75, 200);
        r.panel->setPosition(Vantrel::guiScreenWidth(), 0);
        r.panel->setVisible(true);
        r.panel->updateTransform();
        ++nextRow_;
    }
    // Also restarts the gap when nothing was queued: after an empty check at 10000 ms, a line
    // queued at 10100 waits until the clock has passed 15000.
    lastLaunch_ = now;
}

void LottoPanel::blink(uint32_t now) {
    const bool shown = blink_.step(now) == 1;
    for (size_t j = 0; j < ROWS; ++j) {
        if (rows_[j].panel && rows_[j].panel->isVisible())
            markerB_[j]->setTexture(shown ? markerTexture_ : nullptr);
    }
}

void LottoPanel::scroll() {
    const int screenWidth = Vantrel::guiScreenWidth();
    for (Row& r : rows_) {
        if (r.panel == nullptr || !r.panel->isVisible()) continue;
        const Vantrel::GUPoint at = r.panel->getPosition();
        r.panel->setPosition(at.x - STEP, at.y);
        // The row must be wholly past the left edge: from x 1024 it is hidden at x -301, after 265
        // steps. The lap count does not bring a row with text round again.
        if (at.x - STEP + ROW_WIDTH < 0) {
            ++r.laps;
            if (!r.label->getText().empty()) {
                r.panel->setVisible(false);
                r.label->setText("", TICKER_ALIGN_LEFT);
                r.laps = 0;
                r.kind = 0;
                r.panel->setPosition(screenWidth, 0);
            }
        }
        r.panel->updateTransform();
    }
}

void LottoPanel::draw() {
    Vantrel::GUPanel::draw();
    const uint32_t now = Platform::timeGetTime();
    // A row launched here gets its blink phase and first step in the same draw, so it is first
    // painted on the next one, already 5 pixels in. Movement is per draw, so its speed follows the
    // frame rate.
    launch(now);
    blink(now);
    scroll();
}
