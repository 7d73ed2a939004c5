/*
 * Shows a date and hour as digit pictures cut from a UI texture, with an icon chosen by the hour.
 * createChildren() builds a title bar and a body holding the digits; setTime() stores new values
 * and, when they are in range, has redraw() repoint the existing components at other atlas
 * positions. The digits are reset to zero before they are filled, because filling leaves unused
 * leading places alone. onEvent() handles dragging, folding the body and opening the help.
 */
#include "imbrel/screen/timepanel.h"

#include <string>

#include "imbrel/screen/hudtitlebar.h"
#include "imbrel/screen/ingamelinks.h"
#include "vantrel/gui/vgudraw.h"

using Vantrel::GUComponent;

namespace {

constexpr uint32_t TIME_WHITE = 0xFFFFFFFFu;
constexpr int TIME_HELP_COLUMN = 1;
// "제라스 시간": the clock's help topic.
constexpr const char* TIME_HELP_TOPIC = "\xC1\xA6\xB6\xF3\xBD\xBA \xBD\xC3\xB0\xA3";
// "제라스 : ", " 년", "월 ", "일 ", "시"
constexpr const char* TIME_YEAR_PREFIX = "\xC1\xA6\xB6\xF3\xBD\xBA : ";
constexpr const char* TIME_YEAR_SUFFIX = " \xB3\xE2";
constexpr const char* TIME_MONTH = "\xBF\xF9 ";
constexpr const char* TIME_DAY = "\xC0\xCF ";
constexpr const char* TIME_HOUR = "\xBD\xC3";

// Writes a number right-aligned into N digit components. For 47 in three digits, the 7 goes to
// index 2 and the 4 to index 1, while index 0 is not touched, so the caller must set it to zero
// beforehand. Characters beyond N places are dropped from the front.
template <size_t N>
void timeFillDigits(const std::array<GUComponent*, N>& digits, int value, Vantrel::GUPoint (*atlas)(int)) {
    // Read from the last character backwards: units first; a shorter number leaves digit 0 in front,
    // and a sign is not a digit.
    const std::string text = std::to_string(value);
    size_t place = 0;
    for (auto it = text.rbegin(); it != text.rend() && place < N; ++it, ++place) {
        if (*it < '0' || *it > '9') continue;
        const Vantrel::GUPoint p = atlas(*it - '0');
        digits[N - 1 - place]->setTexturePos(p.x, p.y);
    }
}

}  // namespace

TimePanel::TimePanel()
    : GamePanel(nullptr, Vantrel::guiScreenWidth() - WIDTH, Y, WIDTH, HEIGHT, 0, 0, false) {}

// Hours are paired odd with even, so 13 and 14 give the same icon. The four hours 9, 10, 19 and 20
// share one picture, and the default covers 0, 23 and 24 as well as anything out of range.
Vantrel::GUPoint TimePanel::periodOfHour(int hour) {
    switch (hour) {
        case 1:
        case 2:
            return {466, 811};
        case 3:
        case 4:
            return {501, 811};
        case 5:
        case 6:
            return {536, 811};
        case 7:
        case 8:
            return {571, 811};
        case 9:
        case 10:
        case 19:
        case 20:
            return {431, 829};
        case 11:
        case 12:
            return {466, 829};
        case 13:
        case 14:
            return {501, 829};
        case 15:
        case 16:
            return {536, 829};
        case 17:
        case 18:
            return {571, 829};
        case 21:
        case 22:
            return {431, 848};
        default:
            return {431, 811};
    }
}

void TimePanel::createChildren() {
    // Without this entry no children are made and body_ stays null, which redraw() and the fold
    // button check for.
    if (!uiEntry(4)) return;
    Platform::GfxTexture* t1 = uiAtlas(1);
    Platform::GfxTexture* t4 = uiAtlas(4);
    // The three ids given to the title bar are the ones onEvent() tests, so both places must
    // agree.
    const HudTitleBar top =
        addHudTitleBar(*this, t4, 828, 727, t1, {99, 111, 123, ID_HELP, ID_DRAG, ID_FOLD});
    titleBar_ = top.bar;
    titleButtons_ = top.buttons;
    body_ = addHudBody(*this, t4, 46, 828, 743);
    yearBack_ = new GUComponent(t4, 1, 0, 133, 26, 431, 866, TIME_WHITE);
    body_->addChild(yearBack_);
    dateBack_ = new GUComponent(t4, 1, 26, 133, 18, 828, 790, TIME_WHITE);
    body_->addChild(dateBack_);
    // The digits start as zeros and stay so until the first redraw().
    const Vantrel::GUPoint big0 = bigDigit(0), small0 = smallDigit(0);
    for (int i = 0; i < 3; ++i) {
        yearDigits_[static_cast<size_t>(i)] =
            new GUComponent(t4, 60 + 13 * i, 0, 13, 25, big0.x, big0.y, TIME_WHITE);
        body_->addChild(yearDigits_[static_cast<size_t>(i)]);
    }
    auto pair = [&](std::array<GUComponent*, 2>& digits, int x) {
        for (int i = 0; i < 2; ++i) {
            digits[static_cast<size_t>(i)] =
                new GUComponent(t4, x + 10 * i, 26, 10, 18, small0.x, small0.y, TIME_WHITE);
            body_->addChild(digits[static_cast<size_t>(i)]);
        }
    };
    pair(monthDigits_, 1);
    pair(dayDigits_, 33);
    pair(hourDigits_, 66);
    yearLabel_ = new Vantrel::GULabel(nullptr, 5, 7, 12, 12, 0, 0, TIME_WHITE);
    body_->addChild(yearLabel_);
    // Both labels are hidden here, since the digit pictures carry the same values; redraw() still
    // keeps their text up to date.
    yearLabel_->setVisible(false);
    dateLabel_ = new Vantrel::GULabel(nullptr, 5, 32, 12, 12, 0, 0, TIME_WHITE);
    body_->addChild(dateLabel_);
    dateLabel_->setVisible(false);
    periodIcon_ = new GUComponent(t4, 100, 26, 34, 17, 431, 811, TIME_WHITE);
    body_->addChild(periodIcon_);
    updateTransform();
}

void TimePanel::setTime(int32_t year, int month, int day, int hour) {
    year_ = year;
    month_ = static_cast<uint8_t>(month);
    day_ = static_cast<uint8_t>(day);
    hour_ = static_cast<uint8_t>(hour);
    // The limits keep the year within three digits and the other values within two. Values that
    // fail are stored all the same: after a day of 32, day() returns 32 while the panel still
    // shows the previous date.
    if (year_ < 1000 && month_ <= 12 && day_ < 32 && hour_ <= 24) redraw();
}

void TimePanel::redraw() {
    // body_ stands for all the children, as createChildren() makes them together.
    if (body_ == nullptr) return;
    yearLabel_->setText((TIME_YEAR_PREFIX + std::to_string(year_) + TIME_YEAR_SUFFIX).c_str(), 0);
    // std::to_string promotes the uint8_t values to int, so month 7 gives the text "7" and not the
    // character with code 7.
    dateLabel_->setText((std::to_string(month_) + TIME_MONTH + std::to_string(day_) + TIME_DAY +
                         std::to_string(hour_) + TIME_HOUR)
                            .c_str(),
                        0);
    const Vantrel::GUPoint big0 = bigDigit(0), small0 = smallDigit(0);
    // Clears what the last date left in the leading places. Without this, going from hour 12 to
    // hour 3 would show 13, because only the units digit is rewritten.
    for (GUComponent* d : yearDigits_) d->setTexturePos(big0.x, big0.y);
    for (auto* digits : {&monthDigits_, &dayDigits_, &hourDigits_})
        for (GUComponent* d : *digits) d->setTexturePos(small0.x, small0.y);
    // For year 47, bigDigit(4) gives x 487 and bigDigit(7) gives x 529, both at y 893.
    timeFillDigits(yearDigits_, year_, &TimePanel::bigDigit);
    timeFillDigits(monthDigits_, month_, &TimePanel::smallDigit);
    timeFillDigits(dayDigits_, day_, &TimePanel::smallDigit);
    timeFillDigits(hourDigits_, hour_, &TimePanel::smallDigit);
    const Vantrel::GUPoint period = periodOfHour(hour_);
    periodIcon_->setTexturePos(period.x, period.y);
    updateTransform();
}

bool TimePanel::onEvent(Vantrel::Event* event) {
    // The base class goes first, so the children have handled the event before getActiveId() is
    // read below.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (event == nullptr || !isVisible()) return taken;
    // Tried before the mouse-up test, which would otherwise return early for the other event
    // types.
    if (startHudDrag(dragHost_, *this, *event, ID_DRAG)) return true;
    if (event->type != Vantrel::EVENT_MOUSE_UP || event->args[2] != 1 || !taken) return taken;
    switch (getActiveId()) {
        case ID_FOLD:
            // Folding hides the body alone; the title bar with its fold button stays, so the same
            // button opens it again.
            if (body_) body_->toggleVisible();
            return true;
        case ID_HELP:
            InGameLinks::current().openHelp(TIME_HELP_COLUMN, TIME_HELP_TOPIC);
            return true;
        default:
            return taken;
    }
}
