/*
 * Stores incoming text newest first and shows a sliding part of it as captions on nine fixed
 * buttons. A new line passes the channel filter, is cut to size, pushed to the front of the store
 * and copied to the buttons by fillRows. Scrolling, dragging and resizing share two values that
 * run in opposite directions: scrollPos_ counts lines back from the newest, while currentLength_
 * is the thumb's distance in pixels from the top of its travel. These paths meet in placeThumb,
 * which clamps the position and refreshes the rows. Input goes through the base panel first, then
 * is dispatched by the active child's id.
 */
#include "imbrel/screen/chatlog.h"

#include <algorithm>

#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/tickerpanels.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vgudraw.h"

using Vantrel::Event;
using Vantrel::GUButton;
using Vantrel::GUComponent;

namespace {

constexpr int CHATLOG_TAB_XS[6] = {42, 91, 140, 189, 238, 287};
constexpr int CHATLOG_TAB_ATLAS_Y[6] = {605, 623, 641, 659, 677, 695};
constexpr int CHATLOG_FILTER_XS[6] = {74, 123, 172, 221, 270, 319};
// The channel each filter box (ids 10..15) governs.
constexpr int CHATLOG_FILTER_CHANNELS[6] = {0, 3, 2, 7, 8, 1};
constexpr int CHATLOG_THUMB_HEIGHT = 9;
// The up button starts 2 below the list top and is 12 high, so the thumb's travel begins 14 below
// it.
constexpr int CHATLOG_TRACK_OFFSET = 14;
constexpr int CHATLOG_INPUT_BAR_Y = 119;
// "채팅": the help topic of the log.
const char* const CHATLOG_HELP_TOPIC = "\xC3\xA4\xC6\xC3";

// One row per size. hiddenLineButtons counts from the top button, so it must equal 9 minus lines.
struct ChatLogSizeMode {
    int lines, listTop, trackLength, hiddenLineButtons;
};
// Each step drops two 12-pixel rows, so the list top moves down 24 and the track shortens by 24.
// The track's end therefore stays at 106, where the down button sits: 0 + 14 + 92, 24 + 14 + 68
// and 48 + 14 + 44. Change the three numbers together.
constexpr ChatLogSizeMode CHATLOG_SIZE_MODES[3] = {{9, 0, 92, 0}, {7, 24, 68, 2}, {5, 48, 44, 4}};

}  // namespace

ChatOutputPanel::ChatOutputPanel() = default;

// The bool's value is not read; it only tells this constructor from the default one.
ChatOutputPanel::ChatOutputPanel(bool)
    : GamePanel(nullptr, centerX(WIDTH), Y, WIDTH, HEIGHT, 462, 355, false) {}

void ChatOutputPanel::createChildren() {
    // All three atlases are needed before a child is made. Otherwise the child pointers stay null,
    // which is why the other methods test them before use.
    if (uiEntry(9) && uiEntry(4) && uiEntry(1)) {
        Platform::GfxTexture* logs = uiAtlas(9);
        Platform::GfxTexture* scroll = uiAtlas(4);
        Platform::GfxTexture* small = uiAtlas(1);
        const uint32_t white = 0xFFFFFFFFu;
        logBackground_ = new GUComponent(logs, 0, 0, 386, 119, 462, 355, white);
        addChild(logBackground_);
        inputBar_ = new GUComponent(logs, 0, CHATLOG_INPUT_BAR_Y, 386, 41, 462, 474, white);
        addChild(inputBar_);
        trackTop_ = new GUComponent(logs, 369, 0, 17, 59, 391, 443, white);
        addChild(trackTop_);
        trackBottom_ = new GUComponent(logs, 369, 59, 17, 59, 391, 502, white);
        addChild(trackBottom_);
        scrollUpButton_ = new GUButton(scroll, 371, 2, 15, 12, 291, 456, 291, 456, 287, 669, white);
        addChild(scrollUpButton_, ID_UP);
        scrollThumb_ = new GUButton(scroll, 370, 97, 15, 9, 287, 681, 287, 681, 287, 681, white);
        addChild(scrollThumb_, ID_THUMB);
        scrollDownButton_ = new GUButton(scroll, 371, 106, 15, 12, 291, 544, 291, 544, 287, 690, white);
        addChild(scrollDownButton_, ID_DOWN);
        helpButton_ = new GUButton(small, 3, 144, 11, 11, 310, 488, 310, 488, 386, 534, white);
        addChild(helpButton_, ID_HELP);
        dragButton_ = new GUButton(small, 15, 144, 11, 11, 321, 488, 321, 488, 105, 309, white);
        addChild(dragButton_, ID_DRAG);
        sizeButton_ = new GUButton(small, 27, 144, 11, 11, 332, 488, 321, 488, 116, 309, white);
        addChild(sizeButton_, ID_SIZE);
        for (int k = 0; k < 6; ++k) {
            const int b = CHATLOG_TAB_ATLAS_Y[k];
            // The third texture position, b + 108, is the same picture as the tab's mark below:
            // for k = 2, 641 + 108 = 749 = 713 + 36.
            tabButtons_[k] =
                new GUButton(logs, CHATLOG_TAB_XS[k], 140, 48, 18, 316, b, 316, b, 316, b + 108, white);
            addChild(tabButtons_[k], ID_TAB_FIRST + k);
        }
        tabButtons_[6] = new GUButton(logs, 336, 140, 48, 18, 316, 821, 316, 821, 316, 839, white);
        addChild(tabButtons_[6], ID_TAB_SPARE);
        for (int k = 0; k < 6; ++k) {
            tabMarks_[k] = new GUComponent(logs, CHATLOG_TAB_XS[k], 140, 48, 18, 316, 713 + 18 * k, white);
            addChild(tabMarks_[k]);
            // Only the first mark starts visible, matching currentTab_, which starts at
            // ID_TAB_FIRST.
            if (k != 0) tabMarks_[k]->setVisible(false);
        }
        for (int k = 0; k < 6; ++k) {
            filterBoxes_[k] =
                new Vantrel::GUCheckBox(logs, CHATLOG_FILTER_XS[k], 144, 10, 10, 391, 423, 391, 433, white);
            filterBoxes_[k]->setChecked(true);
            addChild(filterBoxes_[k], ID_FILTER_FIRST + k);
        }
        for (int k = 0; k < 9; ++k) {
            // Rows are 12 apart, so button 8 is the lowest, at y 102. The buttons have no texture
            // and show just their captions.
            lineButtons_[k] = new GUButton(nullptr, 4, 6 + 12 * k, 40, 15, 0, 0, white);
            addChild(lineButtons_[k], ID_LINE_FIRST + k);
        }
    }
    // Runs without images too, because it also sets the line count, list top and track length that
    // scrolling relies on.
    cycleSize();
    updateTransform();
}

int ChatOutputPanel::filterIndex(int channel) const {
    for (int k = 0; k < 6; ++k)
        if (CHATLOG_FILTER_CHANNELS[k] == channel) return k;
    return -1;
}

bool ChatOutputPanel::filterOn(int channel) const {
    const int k = filterIndex(channel);
    // A channel without a box, such as the ticker's 6, gives index -1 and counts as on, so it
    // cannot be filtered out.
    return k < 0 || filters_[k];
}

void ChatOutputPanel::setFilter(int channel, bool on) {
    const int k = filterIndex(channel);
    if (k < 0) return;
    filters_[k] = on;
    if (filterBoxes_[k]) filterBoxes_[k]->setChecked(on);
}

// Walks from the start, since a byte in the middle of CP949 text does not show by itself whether
// it begins a character. With 57 single-byte characters followed by a double-byte one, the count
// goes from 57 to 59 and the cut falls there.
size_t ChatOutputPanel::splitPoint(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && at < SPLIT_AT) at += Platform::cp949CharLength(text, at);
    return at;
}

// A line refused by the filter is not stored, so switching the filter on later does not bring it
// back. Ticker text leaves before the cutting and never enters the store.
void ChatOutputPanel::addLine(const char* text, int channel, uint32_t colour) {
    if (text == nullptr || !filterOn(channel)) return;
    if (channel == CHANNEL_TICKER) {
        if (ticker_) ticker_->addTickerLine(text, channel, 0, 0, colour);
        return;
    }
    std::string_view rest(text);
    // Pieces go in oldest first, so a long text reads top to bottom.
    while (rest.size() > MAX_LINE_BYTES) {
        const size_t cut = splitPoint(rest);
        // The recursion is one level deep, because a piece of 58 or 59 bytes is below the limit. A
        // text of 130 single-byte characters becomes lines of 58, 58 and 14, the last of them at
        // index 0.
        addLine(std::string(rest.substr(0, cut)).c_str(), channel, colour);
        rest.remove_prefix(cut);
    }
    lineCount_ = std::min(lineCount_ + 1, MAX_LINES);
    // Moves every line one place back, which drops the oldest, and frees index 0. scrollPos_ is
    // left alone, so a scrolled-back view shifts by one line.
    std::move_backward(lines_.begin(), lines_.end() - 1, lines_.end());
    lines_[0] = ChatLine{std::string(rest), channel, colour};
    fillRows();
}

// Tab ids and chat modes do not run in the same order: 3, 4, 5 and 8 give modes 0, 3, 2 and 1. Tab
// 6 is marked but keeps the mode already set; an id not listed changes nothing.
void ChatOutputPanel::selectTab(int tab) {
    switch (tab) {
        case 3:
            chatMode_ = 0;
            break;
        case 4:
            chatMode_ = 3;
            break;
        case 5:
            chatMode_ = 2;
            break;
        case 6:
            break;
        case 8:
            chatMode_ = 1;
            break;
        default:
            return;
    }
    currentTab_ = tab;
    for (int k = 0; k < 6; ++k)
        if (tabMarks_[k]) tabMarks_[k]->setVisible(ID_TAB_FIRST + k == tab);
}

void ChatOutputPanel::nextTab() {
    // The new tab is stored before selectTab because selectTab ignores 7. Without this the cycle
    // would stay at 6; with it the next press goes on from 7 to 8, and then back to 3.
    currentTab_ = currentTab_ >= 3 && currentTab_ <= 7 ? currentTab_ + 1 : 3;
    selectTab(currentTab_);
}

GUComponent* ChatOutputPanel::tabMark(int tab) const {
    return tab >= 3 && tab <= 8 ? tabMarks_[tab - 3] : nullptr;
}

GUButton* ChatOutputPanel::lineButton(int id) const {
    return id >= ID_LINE_FIRST && id <= ID_LINE_LAST ? lineButtons_[id - ID_LINE_FIRST] : nullptr;
}

void ChatOutputPanel::startTabBlink(bool on) {
    blinkOn_ = on ? 1 : 0;
    blinkStart_ = Platform::timeGetTime();
}

void ChatOutputPanel::blinkChannelTab(int channel) {
    int tab = 0;
    switch (channel) {
        case 1:
            tab = ID_TAB_WHISPER;
            break;
        case 2:
            tab = ID_TAB_FIRST + 2;
            break;
        case 3:
            tab = ID_TAB_FIRST + 1;
            break;
        default:
            return;
    }
    blinkMark_ = tabMark(tab);
    startTabBlink(true);
}

void ChatOutputPanel::cycleSize() {
    sizeMode_ = (sizeMode_ + 1) % 3;
    applySizeMode();
}

void ChatOutputPanel::applySizeMode() {
    const ChatLogSizeMode& m = CHATLOG_SIZE_MODES[sizeMode_];
    visibleLines_ = m.lines;
    listTop_ = m.listTop;
    trackLength_ = m.trackLength;
    if (logBackground_) {
        logBackground_->setPosition(0, listTop_);
        // The height shrinks by as much as the top moves down, so the lower edge stays on the
        // input bar.
        logBackground_->setSize(WIDTH, CHATLOG_INPUT_BAR_Y - listTop_);
        logBackground_->setTexturePos(462, 355);
    }
    if (trackTop_) trackTop_->setPosition(369, listTop_);
    if (scrollUpButton_) scrollUpButton_->setPosition(371, listTop_ + 2);
    for (int k = 0; k < 9; ++k)
        if (lineButtons_[k]) lineButtons_[k]->setVisible(k >= m.hiddenLineButtons);
    scrollPos_ = 0;
    // A size change returns to the newest line, which puts the thumb at the bottom of its travel.
    // Its y is 97 in every size, for example 24 + 59 + 14.
    currentLength_ = trackLength_ - CHATLOG_THUMB_HEIGHT;
    placeThumb();
    updateTransform();
}

// Expects currentLength_ to be set by the caller; only scrollPos_ is corrected here.
void ChatOutputPanel::placeThumb() {
    scrollPos_ = std::clamp(scrollPos_, 0, MAX_LINES - visibleLines_);
    fillRows();
    if (scrollThumb_) {
        scrollThumb_->setPosition(371, listTop_ + currentLength_ + CHATLOG_TRACK_OFFSET);
        scrollThumb_->updateTransform();
    }
}

void ChatOutputPanel::scrollUp() {
    scrollPos_ = std::min(scrollPos_ + 1, MAX_LINES - visibleLines_);
    const int range = MAX_LINES - visibleLines_;
    const int travel = trackLength_ - CHATLOG_THUMB_HEIGHT;
    // Position 0 gives the full travel and the oldest position gives 0. With 7 lines the range is
    // 33 and the travel 59, so one step up gives 59 - 59 / 33 = 58 in whole numbers.
    currentLength_ = std::min(travel - travel * scrollPos_ / range, travel);
    placeThumb();
}

void ChatOutputPanel::scrollDown() {
    scrollPos_ = std::max(scrollPos_ - 1, 0);
    const int range = MAX_LINES - visibleLines_;
    const int travel = trackLength_ - CHATLOG_THUMB_HEIGHT;
    currentLength_ = std::min(travel - travel * scrollPos_ / range, travel);
    placeThumb();
}

// The inverse of the scroll formula. With 7 lines, a mouse at y 68 gives 68 - 24 - 14 = 30, and 33
// - 33 * 30 / 59 = 17 lines back. The min covers the last 9 pixels of the track, which lie beyond
// the thumb's travel.
void ChatOutputPanel::dragThumb(int mouseYInPanel) {
    const int travel = trackLength_ - CHATLOG_THUMB_HEIGHT;
    const int range = MAX_LINES - visibleLines_;
    currentLength_ = std::min(mouseYInPanel - listTop_ - CHATLOG_TRACK_OFFSET, travel);
    scrollPos_ = range - range * currentLength_ / travel;
    placeThumb();
}

Vantrel::GUPoint ChatOutputPanel::inputAnchor() const {
    if (inputBar_) return inputBar_->getAbsolutePosition();
    const Vantrel::GUPoint at = getAbsolutePosition();
    // Without images the bar's fixed offset gives the same place.
    return {at.x, at.y + CHATLOG_INPUT_BAR_Y};
}

// Takes the caption up to its first blank: "Abc hello" fills the line with "Abc ". Mode 3, a
// caption without a blank and the player's own name are ignored. selectTab switches the mode to 1,
// so the line is then sent as a whisper.
void ChatOutputPanel::pickName(int id) {
    if (chatMode_ == 3) return;
    GUButton* button = lineButton(id);
    if (button == nullptr) return;
    const std::string& caption = button->getCaption();
    const size_t blank = caption.find(' ');
    if (blank == std::string::npos) return;
    const std::string name = caption.substr(0, blank);
    if ((chatMode_ == 0 || chatMode_ == 2) && name.empty()) return;
    if (name == InGameLinks::current().playerName()) return;
    if (chatInput_ == nullptr) return;
    chatInput_->focusInput();
    chatInput_->markPrefilled();
    selectTab(ID_TAB_WHISPER);
    chatInput_->setLine(name + " ");
}

bool ChatOutputPanel::onEvent(Event* event) {
    // The base panel goes first, as the click branch below needs its result and the active id.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    InGameLinks& links = InGameLinks::current();
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    switch (event->type) {
        case Vantrel::EVENT_KEY_UP:
            if (event->args[0] != KEY_TAB) return taken;
            if (links.friendListVisible())
                links.friendListTab();
            else
                nextTab();
            return true;
        case Vantrel::EVENT_MOUSE_MOVE: {
            if (!links.leftButtonDown()) return taken;
            // The drag button is tested before the track, so a window drag that crosses the track
            // does not scroll.
            if (getActiveId() == ID_DRAG && dragHost_) {
                const Vantrel::GUPoint at = getAbsolutePosition();
                dragHost_->startDrag(this, x - at.x, y - at.y);
                return true;
            }
            const Vantrel::GUPoint at = getAbsolutePosition();
            const bool inTrack = x >= at.x + 371 && x <= at.x + WIDTH &&
                                 y >= at.y + listTop_ + CHATLOG_TRACK_OFFSET &&
                                 y <= at.y + listTop_ + trackLength_ + CHATLOG_TRACK_OFFSET;
            if (!inTrack || currentLength_ < 0 || currentLength_ > trackLength_) return taken;
            dragThumb(y - at.y);
            return true;
        }
        case Vantrel::EVENT_MOUSE_CLICK:
            break;
        default:
            return taken;
    }
    if (!taken || event->args[2] != 1) return taken;
    const int id = getActiveId();
    if (id >= ID_FILTER_FIRST && id < ID_FILTER_FIRST + 6) {
        const int k = id - ID_FILTER_FIRST;
        // The box holds the new state by now, and filters_ copies it so that addLine follows it.
        filters_[k] = filterBoxes_[k] ? filterBoxes_[k]->isChecked() : filters_[k];
        return true;
    }
    if (id >= ID_TAB_FIRST && id <= ID_TAB_WHISPER) {
        selectTab(id);
        return true;
    }
    // Hidden rows are left out: with 7 lines only ids 19 to 25 count.
    if (id >= ID_LINE_FIRST + (9 - visibleLines_) && id <= ID_LINE_LAST) {
        pickName(id);
        return true;
    }
    switch (id) {
        case ID_UP:
            scrollUp();
            return true;
        case ID_DOWN:
            scrollDown();
            return true;
        case ID_SIZE:
            cycleSize();
            return true;
        case ID_HELP:
            links.openHelp(1, CHATLOG_HELP_TOPIC);
            return true;
        case ID_TAB_SPARE:
            return true;
        default:
            return taken;
    }
}

// Fills from the bottom up: button 8 takes the line at scrollPos_ and each button above it the
// next older one. Empty lines clear the caption, or a row would keep its former text.
void ChatOutputPanel::fillRows() {
    for (int i = 0; i < visibleLines_; ++i) {
        GUButton* button = lineButtons_[static_cast<size_t>(8 - i)];
        const int index = scrollPos_ + i;
        if (button == nullptr || index >= MAX_LINES) continue;
        const ChatLine& shown = lines_[static_cast<size_t>(index)];
        if (shown.text.empty()) {
            button->setCaption("", 0);
        } else {
            button->setCaption(shown.text.c_str(), 0);
            button->setColor(shown.color);
        }
    }
}

void ChatOutputPanel::draw() {
    // The rows are filled before the buttons draw: filled after, a new line showed one frame late.
    fillRows();
    Vantrel::GUPanel::draw();
}
