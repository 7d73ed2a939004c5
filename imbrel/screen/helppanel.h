#pragma once
// The help browser: a side window with the list of help topics or one topic's page of 24 coloured
// lines, and buttons back to the list, to a topic's parent page and to its next page. Nearly every
// window opens it on the topic titled like itself (setOpen, then showTopicByTitle). The pages come
// from the help table; the titles are collected once, when the window is built.
//
// It slides like the other side windows but in its own steps (25 pixels at the right edge, 40 in the
// second column, always 25 out) and remembers when the slide in has finished: H and F1 close it only
// then. The side windows' one-argument setOpen, which the menu bar's toggles use, opens it at the
// right edge, so both ways of opening share one open flag and the slide never undoes an opening.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/tallframe.h"

class HelpData;

namespace Vantrel {
class GUTextbox;
}

class HelpPanel : public SideWindow {
public:
    static constexpr int WIDTH = 318;
    static constexpr int HEIGHT = 732;
    static constexpr int ROWS = 24;
    static constexpr int LINES = 24;
    static constexpr int TITLES = 30;
    static constexpr int ID_ROW0 = 550;
    static constexpr int ID_LIST = 574;
    static constexpr int ID_BACK = 575;
    static constexpr int ID_NEXT = 576;
    static constexpr int ID_SCROLL_THUMB = 577;
    static constexpr int ID_SCROLL_UP = 578;
    static constexpr int ID_SCROLL_DOWN = 579;
    static constexpr int ID_SEARCH_BOX = 580;
    static constexpr int ID_SEARCH = 581;
    static constexpr int ID_CLOSE = 582;
    static constexpr int NOTICE_NO_TOPIC = 141;
    static constexpr int COLUMN_RIGHT = 1;
    static constexpr int COLUMN_SECOND = 2;
    static constexpr int STEP_RIGHT = 25;
    static constexpr int STEP_SECOND = 40;

    // Off the screen at (screen width + 318, 0), modal, no texture of its own.
    HelpPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    // Draws, then one frame of the slide.
    void draw() override;

    // true shows the window, fills the list and slides in (column 1 at the right edge, 2 one window
    // width further left); false slides it out.
    void setOpen(bool open, int column);
    // The side windows' toggle: opens at the right edge.
    void setOpen(bool open) override;
    void showTopicList();
    void showTopic(const HelpData& topic);
    // The page titled `title`; without one, notice 141 (the page stays shown, emptied of nothing).
    void showTopicByTitle(std::string_view title);
    // What the in-game screen calls on Enter; nothing happens there.
    void onEnterKey() {}
    void onSearchEnter() {}
    // One frame of the slide (draw calls it).
    void slideStep();

    bool slidIn() const { return slidIn_ != 0; }
    int column() const { return column_; }
    int topicCount() const { return topicCount_; }
    int scrollPos() const { return scrollPos_; }
    int currentLength() const { return currentLength_; }
    bool searchFocused() const;
    const std::string& currentTitle() const;
    Vantrel::GUPanel* listPanel() const { return listPanel_; }
    Vantrel::GUPanel* textPanel() const { return textPanel_; }
    Vantrel::GULabel* titleLabel() const { return titleLabel_; }
    Vantrel::GUButton* rowButton(int i) const { return rowButtons_[static_cast<size_t>(i)]; }
    Vantrel::GUComponent* rowIcon(int i) const { return rowIcons_[static_cast<size_t>(i)]; }
    Vantrel::GULabel* lineLabel(int i) const { return lineLabels_[static_cast<size_t>(i)]; }
    Vantrel::GUTextbox* searchBox() const { return searchBox_; }
    Vantrel::GUButton* scrollThumb() const { return scrollThumb_; }

private:
    // Looks up the search box's text as a title. The box is never shown, so its text is empty unless
    // a caller set it: an empty box is no search at all and gives no notice (Enter pressed twice at
    // the window, to open the chat line, said "no help" of a search the player never made).
    void searchByBox();
    void onRowClick(int row);
    void onBack();
    void onNext();
    void closeWindow() { setOpen(false, 0); }
    // The hidden list strip's drag: consumed inside it, refused outside it.
    bool onStripMove(int x, int y);

    Vantrel::GUTextbox* searchBox_ = nullptr;
    Vantrel::GUComponent* titleImage_ = nullptr;
    TallWindowFrame frame_;
    Vantrel::GUComponent* bottomFrame_ = nullptr;
    Vantrel::GULabel* titleLabel_ = nullptr;
    Vantrel::GUPanel* listPanel_ = nullptr;
    Vantrel::GUPanel* textPanel_ = nullptr;
    Vantrel::GUButton* scrollThumb_ = nullptr;
    Vantrel::GUButton* scrollUp_ = nullptr;
    Vantrel::GUButton* scrollDown_ = nullptr;
    std::array<Vantrel::GUButton*, ROWS> rowButtons_{};
    std::array<Vantrel::GUComponent*, ROWS> rowIcons_{};
    Vantrel::GUButton* nextButton_ = nullptr;
    Vantrel::GUButton* backButton_ = nullptr;
    Vantrel::GUButton* listButton_ = nullptr;
    Vantrel::GUButton* closeButton_ = nullptr;
    std::array<Vantrel::GULabel*, LINES> lineLabels_{};
    std::array<std::string, TITLES> topicTitles_;
    Vantrel::GUButton* searchButton_ = nullptr;
    int scrollPos_ = 0;
    int currentLength_ = 0;
    int topicCount_ = 0;
    uint8_t column_ = 0;
    uint8_t slidIn_ = 0;
};

// The colour of a help line's code: 1 red, 2 green, 3 yellow, anything else white.
uint32_t helpLineColour(uint8_t code);

// One line of a page as the window shows it: empty lines and lines with a "#" anywhere stay blank
// (and keep the colour their label had); the others show in their code's colour.
struct HelpPageLine {
    bool shown = false;
    std::string text;
    uint32_t colour = 0;
};
std::array<HelpPageLine, HelpPanel::LINES> helpPageLines(const HelpData& topic);
