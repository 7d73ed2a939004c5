#pragma once
// The game calendar under the minimap: the year in three large digits, month, day and hour in pairs
// of small digits, and an icon for the two-hour period of the day. The server's clock packets set it.
#include <array>
#include <cstdint>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/hudtitlebar.h"
#include "vantrel/gui/vgucontrols.h"

class WindowDragHost;

class TimePanel : public GamePanel {
public:
    static constexpr int WIDTH = 135;
    static constexpr int HEIGHT = 66;
    static constexpr int Y = 195;
    static constexpr int ID_DRAG = 0;
    static constexpr int ID_FOLD = 1;
    static constexpr int ID_HELP = 2;

    // At (screen width - 135, 195), no texture, not modal.
    TimePanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    // Stores the four values; only a date the clock can show (year below 1000, month at most 12, day
    // below 32, hour at most 24) redraws it.
    void setTime(int32_t year, int month, int day, int hour);
    void setDragHost(WindowDragHost* host) { dragHost_ = host; }

    int32_t year() const { return year_; }
    uint8_t month() const { return month_; }
    uint8_t day() const { return day_; }
    uint8_t hour() const { return hour_; }
    Vantrel::GUPanel* body() const { return body_; }
    Vantrel::GUComponent* yearDigit(int i) const { return yearDigits_[static_cast<size_t>(i)]; }
    Vantrel::GUComponent* monthDigit(int i) const { return monthDigits_[static_cast<size_t>(i)]; }
    Vantrel::GUComponent* dayDigit(int i) const { return dayDigits_[static_cast<size_t>(i)]; }
    Vantrel::GUComponent* hourDigit(int i) const { return hourDigits_[static_cast<size_t>(i)]; }
    Vantrel::GUComponent* periodIcon() const { return periodIcon_; }
    Vantrel::GULabel* yearLabel() const { return yearLabel_; }
    Vantrel::GULabel* dateLabel() const { return dateLabel_; }

    // The atlas position of a big digit (year) and of a small one (month, day, hour).
    static Vantrel::GUPoint bigDigit(int d) { return {431 + 14 * d, 893}; }
    static Vantrel::GUPoint smallDigit(int d) { return {828 + 11 * d, 809}; }
    // The period icon of an hour (0 to 24) in UI texture 4.
    static Vantrel::GUPoint periodOfHour(int hour);

private:
    void redraw();

    Vantrel::GUPanel* titleBar_ = nullptr;
    Vantrel::GUPanel* body_ = nullptr;
    HudTitleButtons titleButtons_;
    Vantrel::GUComponent* yearBack_ = nullptr;
    Vantrel::GUComponent* dateBack_ = nullptr;
    Vantrel::GULabel* yearLabel_ = nullptr;
    Vantrel::GULabel* dateLabel_ = nullptr;
    std::array<Vantrel::GUComponent*, 3> yearDigits_{};
    std::array<Vantrel::GUComponent*, 2> monthDigits_{};
    std::array<Vantrel::GUComponent*, 2> dayDigits_{};
    std::array<Vantrel::GUComponent*, 2> hourDigits_{};
    Vantrel::GUComponent* periodIcon_ = nullptr;
    int32_t year_ = 0;
    uint8_t month_ = 0, day_ = 0, hour_ = 0;
    WindowDragHost* dragHost_ = nullptr;
};
