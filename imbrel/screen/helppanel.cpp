/*
 * Shows the help in a side window: a list of topics or one topic's text, in two panels at the same
 * place that are switched in turn. The current topic is not stored: the title label is the state,
 * and Back and Next look the topic up again by that text, so titles have to be distinct. Rows and
 * search find topics by title too. onEvent, draw and slideStep replace the base windows' versions,
 * so GamePanel's revival guard and its onControl and onHover calls do not apply here. slidIn_
 * records that the window has come to rest.
 */
#include "imbrel/screen/helppanel.h"

#include <algorithm>

#include "imbrel/data/smalltables.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/screenservices.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

using Vantrel::Event;
using Vantrel::GUButton;
using Vantrel::GUComponent;

namespace {

constexpr uint32_t HELP_WHITE = 0xFFFFFFFFu;
constexpr int HELP_ALIGN_LEFT = 0;
constexpr int HELP_ALIGN_CENTRE = 2;
constexpr const char* HELP_ROW_PLACEHOLDER = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
constexpr int HELP_SEARCH_LENGTH = 16;
// The hidden list strip: where a held left button drags the thumb, and the thumb's travel.
constexpr int HELP_STRIP_LEFT = 290, HELP_STRIP_RIGHT = 305;
constexpr int HELP_STRIP_TOP = 298, HELP_STRIP_BOTTOM = 672;
constexpr int HELP_STRIP_ORIGIN = 310;
constexpr int HELP_STRIP_TRAVEL = 362;
constexpr int HELP_SCROLL_STEPS = 6;

// A '#' anywhere hides the whole line, not just the part after it.
bool helpLineHidden(std::string_view line) {
    return line.empty() || line.find('#') != std::string_view::npos;
}

}  // namespace

uint32_t helpLineColour(uint8_t code) {
    switch (code) {
        case 1:
            return 0xFFFF4040u;
        case 2:
            return 0xFF00FF00u;
        case 3:
            return 0xFFFFFF00u;
        default:
            return HELP_WHITE;
    }
}

std::array<HelpPageLine, HelpPanel::LINES> helpPageLines(const HelpData& topic) {
    std::array<HelpPageLine, HelpPanel::LINES> lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = topic.line(i);
        // A hidden line is skipped but keeps its index, so the lines after it stay at their own
        // heights and a gap remains.
        if (helpLineHidden(line)) continue;
        lines[i] = {true, std::string(line), helpLineColour(topic.lineColour(i))};
    }
    return lines;
}

HelpPanel::HelpPanel() : SideWindow(Vantrel::guiScreenWidth() + WIDTH, 0, WIDTH, HEIGHT, true) {}

void HelpPanel::createChildren() {
    // Without the UI texture table nothing is made, which is why methods below test listPanel_,
    // textPanel_ or searchBox_ for null.
    if (!uiEntry(1)) return;
    Platform::GfxTexture* t1 = uiAtlas(1);
    Platform::GfxTexture* t2 = uiAtlas(2);
    Platform::GfxTexture* t4 = uiAtlas(4);
    Platform::GfxTexture* t8 = uiAtlas(8);
    Platform::GfxTexture* t9 = uiAtlas(9);

    frame_ = addTallWindowFrame(*this, t2, t8);
    titleImage_ = new GUComponent(t1, 140, 20, 50, 17, 334, 535, HELP_WHITE);
    addChild(titleImage_);
    titleLabel_ = new Vantrel::GULabel(nullptr, 0, 95, width_, 17, 0, 0, HELP_WHITE);
    addChild(titleLabel_);

    listPanel_ = new Vantrel::GUPanel(t9, 6, 108, 306, 503, 0, 320, false, HELP_WHITE);
    addChild(listPanel_);
    textPanel_ = new Vantrel::GUPanel(t9, 6, 108, 306, 503, 0, 320, false, HELP_WHITE);
    addChild(textPanel_);
    for (int i = 0; i < ROWS; ++i) {
        // Rows are 22 pixels apart, row 3 at 15 + 66 = 81, and their ids run on from ID_ROW0,
        // which onEvent relies on to get the row back.
        auto* row = new GUButton(nullptr, 24, 15 + 22 * i, 250, 22, 0, 0, HELP_WHITE);
        listPanel_->addChild(row, ID_ROW0 + i);
        row->setCaption(HELP_ROW_PLACEHOLDER, HELP_ALIGN_LEFT);
        rowButtons_[static_cast<size_t>(i)] = row;
        auto* icon = new GUComponent(t1, 10, 15 + 22 * i, 12, 12, 140, 668, HELP_WHITE);
        listPanel_->addChild(icon);
        icon->setVisible(false);
        rowIcons_[static_cast<size_t>(i)] = icon;
    }
    scrollThumb_ = new GUButton(t4, 286, 23, 15, 9, 287, 681, HELP_WHITE);
    listPanel_->addChild(scrollThumb_, ID_SCROLL_THUMB);
    scrollUp_ = new GUButton(t4, 286, 11, 15, 12, 291, 456, 291, 456, 287, 669, HELP_WHITE);
    listPanel_->addChild(scrollUp_, ID_SCROLL_UP);
    scrollDown_ = new GUButton(t4, 286, 483, 15, 12, 291, 544, 291, 544, 287, 690, HELP_WHITE);
    listPanel_->addChild(scrollDown_, ID_SCROLL_DOWN);
    for (GUComponent* c : {static_cast<GUComponent*>(scrollThumb_), static_cast<GUComponent*>(scrollUp_),
                           static_cast<GUComponent*>(scrollDown_)})
        c->setVisible(false);
    for (int i = 0; i < LINES; ++i) {
        auto* line = new Vantrel::GULabel(nullptr, 5, 15 + 20 * i, 12, 12, 0, 0, HELP_WHITE);
        textPanel_->addChild(line);
        lineLabels_[static_cast<size_t>(i)] = line;
    }

    bottomFrame_ = new GUComponent(t9, 6, 611, 310, 45, 0, 823, HELP_WHITE);
    addChild(bottomFrame_);
    listButton_ = new GUButton(t9, 21, 616, 26, 26, 0, 908, 0, 908, 78, 908, HELP_WHITE);
    addChild(listButton_, ID_LIST);
    backButton_ = new GUButton(t9, 51, 616, 26, 26, 26, 908, 26, 908, 104, 908, HELP_WHITE);
    addChild(backButton_, ID_BACK);
    nextButton_ = new GUButton(t9, 81, 616, 26, 26, 52, 908, 52, 908, 130, 908, HELP_WHITE);
    addChild(nextButton_, ID_NEXT);
    searchBox_ = new Vantrel::GUTextbox(nullptr, 122, 623, 95, 18, 0, 0, HELP_WHITE);
    searchBox_->maxLength_ = HELP_SEARCH_LENGTH;
    addChild(searchBox_, ID_SEARCH_BOX);
    searchBox_->setVisible(false);
    searchButton_ = new GUButton(t9, 244, 620, 53, 19, 238, 832, 238, 832, 252, 868, HELP_WHITE);
    addChild(searchButton_, ID_SEARCH);
    closeButton_ = addTallWindowClose(*this, t2, ID_CLOSE);

    // The titles are taken once: later changes to the help table do not reach the list.
    const std::vector<const HelpData*> index = helpIndex();
    for (size_t i = 0; i < index.size() && i < topicTitles_.size(); ++i) topicTitles_[i] = index[i]->title();
    // Titles and count must be in place before showTopicList, which fills the rows from them.
    topicCount_ = countListedTopics();
    showTopicList();
    updateTransform();
}

bool HelpPanel::searchFocused() const {
    return searchBox_ && searchBox_->hasFocus();
}

const std::string& HelpPanel::currentTitle() const {
    // Returned by reference, so the empty title needs storage that outlives the call.
    static const std::string none;
    return titleLabel_ ? titleLabel_->getText() : none;
}

void HelpPanel::setOpen(bool open, int column) {
    // The base version is named outright: a plain setOpen(open) would pick the override below,
    // which calls back into this one without end.
    SideWindow::setOpen(open);
    // Each opening starts from the list, whatever topic was read last.
    if (open)
        showTopicList();
    else
        slidIn_ = 0;
    column_ = static_cast<uint8_t>(column);
}

void HelpPanel::setOpen(bool open) {
    setOpen(open, open ? COLUMN_RIGHT : 0);
}

void HelpPanel::showTopicList() {
    if (!listPanel_) return;
    listPanel_->setVisible(true);
    textPanel_->setVisible(false);
    const HelpData* index = findHelp(HelpData::INDEX_TOPIC);
    if (index == nullptr) return;
    // All rows are cleared first, so those past the last topic show neither the placeholder nor an
    // old title.
    for (int i = 0; i < ROWS; ++i) {
        rowButtons_[static_cast<size_t>(i)]->setCaption("", HELP_ALIGN_LEFT);
        rowIcons_[static_cast<size_t>(i)]->setVisible(false);
    }
    // More listed topics than rows: the rows show the first ones, the rest stay unreachable.
    const int shown = std::min({topicCount_, ROWS, TITLES});
    for (int i = 0; i < shown; ++i) {
        rowButtons_[static_cast<size_t>(i)]->setCaption(topicTitles_[static_cast<size_t>(i)].c_str(),
                                                        HELP_ALIGN_LEFT);
        rowIcons_[static_cast<size_t>(i)]->setVisible(true);
    }
    titleLabel_->setText(std::string(index->title()).c_str(), HELP_ALIGN_CENTRE);
}

void HelpPanel::showTopic(const HelpData& topic) {
    if (!textPanel_) return;
    listPanel_->setVisible(false);
    textPanel_->setVisible(true);
    const std::array<HelpPageLine, LINES> lines = helpPageLines(topic);
    // Hidden lines get their empty text set too; otherwise the previous topic's line would still
    // show.
    for (size_t i = 0; i < lines.size(); ++i) {
        Vantrel::GULabel* label = lineLabels_[i];
        label->setText(lines[i].text.c_str(), HELP_ALIGN_LEFT);
        if (lines[i].shown) label->setColor(lines[i].colour);
    }
    // This also makes the topic the current one for onBack and onNext.
    titleLabel_->setText(std::string(topic.title()).c_str(), HELP_ALIGN_CENTRE);
}

void HelpPanel::showTopicByTitle(std::string_view title) {
    if (listPanel_) {
        listPanel_->setVisible(false);
        textPanel_->setVisible(true);
    }
    const HelpData* topic = findHelpByTitle(title);
    // An unknown title leaves the labels and the title as they were, so Back and Next still work
    // from the former topic.
    if (topic == nullptr) {
        ScreenServices::current().showNotice(NOTICE_NO_TOPIC);
        return;
    }
    showTopic(*topic);
}

void HelpPanel::searchByBox() {
    if (searchBox_ == nullptr || searchBox_->getText().empty()) return;
    showTopicByTitle(searchBox_->getText());
}

void HelpPanel::onRowClick(int row) {
    // The topic is found through the caption, so row number and order in the help table need not
    // agree.
    if (const HelpData* topic = findHelpByTitle(rowButtons_[static_cast<size_t>(row)]->getCaption()))
        showTopic(*topic);
}

void HelpPanel::onBack() {
    const HelpData* current = findHelpByTitle(currentTitle());
    if (current == nullptr) return;
    // A topic directly under the index goes back to the list; a deeper one goes to its parent's
    // page, and a missing parent changes nothing.
    if (current->parentTopic() == HelpData::INDEX_TOPIC) {
        showTopicList();
        return;
    }
    if (const HelpData* parent = findHelp(current->parentTopic())) showTopic(*parent);
}

void HelpPanel::onNext() {
    const HelpData* current = findHelpByTitle(currentTitle());
    if (current == nullptr) return;
    if (const HelpData* next = findHelp(current->linkedTopic())) showTopic(*next);
}

void HelpPanel::slideStep() {
    const int W = Vantrel::guiScreenWidth();
    if (isOpen()) {
        // With WIDTH 318 on a screen 1024 wide, the window rests at 706 in the right column and at
        // 388 in the second.
        const int rest = column_ == COLUMN_SECOND ? W - 2 * WIDTH : W - WIDTH;
        const int step = column_ == COLUMN_SECOND ? STEP_SECOND : STEP_RIGHT;
        if (x_ < rest) return;
        // Arrival is noticed here, also when x_ already equals rest, since slidIn_ must be set
        // even if a whole step landed exactly.
        if (x_ - rest < step) {
            x_ = rest;
            slidIn_ = 1;
        } else {
            x_ -= step;
        }
    } else {
        // Tested before moving, so the window hides on the frame after it reaches the edge and x_
        // grows no further.
        if (x_ >= W) {
            slidIn_ = 0;
            setVisible(false);
        } else {
            x_ += STEP_RIGHT;
        }
    }
    updateTransform();
}

// SideWindow::slideStep is not virtual, so the base draw would run the base slide; this draw calls
// the one above, after drawing, so a move shows in the next frame.
void HelpPanel::draw() {
    Vantrel::GUPanel::draw();
    slideStep();
}

bool HelpPanel::onStripMove(int x, int y) {
    const Vantrel::GUPoint a = getAbsolutePosition();
    const int rx = x - a.x, ry = y - a.y;
    const bool inStrip =
        rx >= HELP_STRIP_LEFT && rx <= HELP_STRIP_RIGHT && ry >= HELP_STRIP_TOP && ry <= HELP_STRIP_BOTTOM;
    if (!inStrip || currentLength_ < 0 || currentLength_ > HELP_STRIP_TRAVEL) return false;
    currentLength_ = ry - HELP_STRIP_ORIGIN;
    // Scales travel 0 to 362 to steps 0 to 6: at ry 491 the length is 181 and 181 * 6 / 362 = 3.
    scrollPos_ = std::clamp(currentLength_ * HELP_SCROLL_STEPS / HELP_STRIP_TRAVEL, 0, HELP_SCROLL_STEPS);
    if (scrollThumb_) {
        scrollThumb_->setPosition(HELP_STRIP_LEFT, currentLength_ + HELP_STRIP_ORIGIN);
        scrollThumb_->updateTransform();
    }
    return true;
}

bool HelpPanel::onEvent(Event* event) {
    const bool taken = Vantrel::GUPanel::onEvent(event);
    // A hidden window acts on no key or click; it only passes on the toolkit's answer.
    if (event == nullptr || !isVisible()) return taken;
    switch (event->type) {
        case Vantrel::EVENT_KEY_UP: {
            const intptr_t key = event->args[0];
            if (key == KEY_ESCAPE) {
                closeWindow();
                // Focus left behind would keep H and F1 from closing the window the next time.
                if (searchBox_) searchBox_->setFocus(false);
                return true;
            }
            // These keys wait until the window has come to rest, and an H typed into the focused
            // box does not close it.
            if ((key == 'H' || key == 'h' || key == Vantrel::KEY_F1) && !searchFocused() && slidIn_) {
                closeWindow();
                return true;
            }
            if (key == Vantrel::KEY_ENTER) {
                // The box stays hidden, so its focus flag is all Enter changes: a second Enter looks
                // up its text, which is empty unless a caller set it.
                if (searchFocused()) {
                    searchBox_->setFocus(false);
                    searchByBox();
                } else if (searchBox_) {
                    searchBox_->setFocus(true);
                }
                return true;
            }
            return taken;
        }
        case Vantrel::EVENT_MOUSE_MOVE:
            // During a drag the strip's answer replaces taken, so a move outside the strip counts
            // as not taken.
            if (InGameLinks::current().leftButtonDown())
                return onStripMove(static_cast<int>(event->args[0]), static_cast<int>(event->args[1]));
            return taken;
        case Vantrel::EVENT_MOUSE_CLICK: {
            if (!taken || event->args[2] != 1) return taken;
            const int id = getActiveId();
            // A range test covers the rows, whose ids are consecutive, so ROWS can change without
            // new cases.
            if (id >= ID_ROW0 && id < ID_ROW0 + ROWS) {
                onRowClick(id - ID_ROW0);
                return true;
            }
            switch (id) {
                case ID_LIST:
                    showTopicList();
                    return true;
                case ID_BACK:
                    onBack();
                    return true;
                case ID_NEXT:
                    onNext();
                    return true;
                case ID_SEARCH_BOX:
                    return true;
                case ID_SEARCH:
                    searchByBox();
                    return true;
                case ID_CLOSE:
                    closeWindow();
                    return true;
                default:
                    return taken;
            }
        }
        default:
            return taken;
    }
}
