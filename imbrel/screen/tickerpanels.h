#pragma once
// The two passive notice overlays of the in-game screen: the banner above the bottom-left corner
// (the server's notices, five lines, each gone 30 s after it came) and the ticker across the top
// (chat of channel 6, queued, each line scrolling once from the right edge to the left).
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/markerblink.h"
#include "imbrel/session/hudlinks.h"

class AnnouncePanel : public GamePanel, public NoticeBannerLink {
public:
    static constexpr int WIDTH = 120;
    static constexpr int HEIGHT = 70;
    static constexpr int LINES = 5;
    static constexpr uint32_t LINE_MS = 30000;

    AnnouncePanel() = default;
    // At (0, menuBarY - 70).
    explicit AnnouncePanel(int menuBarY);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;
    void addNotice(const char* text, uint32_t colour) override;

    int lineCount() const { return lineCount_; }
    // Line 0 is the bottom (newest) line.
    const std::string& lineText(int index) const { return lines_[static_cast<size_t>(index)].text; }
    uint32_t lineArrival(int index) const { return lines_[static_cast<size_t>(index)].arrival; }
    Vantrel::GULabel* label(int index) const { return lines_[static_cast<size_t>(index)].label; }

private:
    struct Line {
        Vantrel::GULabel* label = nullptr;
        std::string text;
        uint32_t colour = 0;
        uint32_t arrival = 0;
    };
    void show(Line& line);

    std::array<Line, LINES> lines_{};
    int lineCount_ = 0;
};

class LottoPanel : public GamePanel {
public:
    static constexpr int HEIGHT = 20;
    static constexpr int Y = 120;
    static constexpr int ROWS = 8;
    static constexpr int ROW_WIDTH = 300;
    static constexpr int STEP = 5;
    static constexpr uint32_t LAUNCH_GAP_MS = 5000;
    static constexpr int CHANNEL = 6;
    // The server may send notices faster than they scroll by; the queue keeps this many.
    static constexpr size_t QUEUE_LIMIT = 256;

    // (screen width) x 20 at (0, 120); the first launch waits 5 s from construction.
    LottoPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;
    // Queues the line when `channel` is 6; other channels are ignored.
    void addTickerLine(const char* text, int channel, uint8_t kind, int laps, uint32_t colour);

    size_t queued() const { return queue_.size(); }
    Vantrel::GUPanel* row(int index) const { return rows_[static_cast<size_t>(index)].panel; }
    Vantrel::GULabel* rowLabel(int index) const { return rows_[static_cast<size_t>(index)].label; }
    int rowLaps(int index) const { return rows_[static_cast<size_t>(index)].laps; }
    Vantrel::GUComponent* markerB(int index) const { return markerB_[static_cast<size_t>(index)]; }
    int blinkPhase() const { return blink_.phase; }

private:
    struct Row {
        Vantrel::GUPanel* panel = nullptr;
        Vantrel::GULabel* label = nullptr;
        uint8_t kind = 0;
        int laps = 0;
    };
    struct Entry {
        std::string text;
        uint8_t kind = 0;
        uint32_t colour = 0;
        int laps = 0;
    };
    void launch(uint32_t now);
    void blink(uint32_t now);
    void scroll();

    std::array<Vantrel::GUComponent*, ROWS> markerA_{};
    std::array<Vantrel::GUComponent*, ROWS> markerB_{};
    std::array<Row, ROWS> rows_{};
    std::deque<Entry> queue_;
    Platform::GfxTexture* markerTexture_ = nullptr;
    int nextRow_ = 0;
    uint32_t lastLaunch_ = 0;
    MarkerBlink blink_;
};
