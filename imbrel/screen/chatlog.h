#pragma once
// The chat log at the bottom centre of the in-game screen: the last 40 lines with their channel and
// colour, 9, 7 or 5 of them shown, a scroll bar, six channel tabs that also set the chat mode, a
// display filter per channel and the input bar that carries the chat line and the whisper list.
// Every chat line, system message and report of the client ends here (addLine); channel 6 goes on
// to the notice ticker instead.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/session/hudlinks.h"

class ChatPanel;
class LottoPanel;
class WindowDragHost;

struct ChatLine {
    std::string text;
    int32_t channel = 0;
    uint32_t color = 0;
};

class ChatOutputPanel : public GamePanel, public ChatLogLink {
public:
    static constexpr int WIDTH = 386;
    static constexpr int HEIGHT = 160;
    static constexpr int Y = 548;
    static constexpr int MAX_LINES = 40;
    // A longer text is cut into pieces; a piece ends at the first character boundary at or past
    // SPLIT_AT bytes, so it is SPLIT_AT or SPLIT_AT + 1 bytes long.
    static constexpr size_t MAX_LINE_BYTES = 60;
    static constexpr size_t SPLIT_AT = 58;
    static constexpr int ID_THUMB = 0;
    static constexpr int ID_UP = 1;
    static constexpr int ID_DOWN = 2;
    static constexpr int ID_TAB_FIRST = 3;  // tabs 3..8
    static constexpr int ID_TAB_WHISPER = 8;
    static constexpr int ID_FILTER_FIRST = 10;  // boxes 10..15
    static constexpr int ID_LINE_FIRST = 17;    // line buttons 17..25, top to bottom
    static constexpr int ID_LINE_LAST = 25;
    static constexpr int ID_TAB_SPARE = 26;
    static constexpr int ID_SIZE = 27;
    static constexpr int ID_HELP = 28;
    static constexpr int ID_DRAG = 29;
    static constexpr int CHANNEL_TICKER = 6;
    static constexpr int KEY_TAB = 9;

    ChatOutputPanel();
    // At ((screen width - 386) / 2, 548), on no texture of its own.
    explicit ChatOutputPanel(bool placed);

    // The log's images on UI textures 9, 4 and 1; stops, leaving them null, without a UI table.
    // Ends with one press of the size cycle: the log starts with 7 lines.
    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;

    void addLine(const char* text, int channel, uint32_t colour) override;
    int getChatMode() const { return chatMode_; }
    void setChatMode(int mode) { chatMode_ = mode; }
    void selectTab(int tab);
    void nextTab();
    void cycleSize();
    void scrollUp();
    void scrollDown();
    // Nothing in this client reads a trade advert.
    void clearTradeAdvert() {}
    void setBlinkMark(Vantrel::GUComponent* mark) { blinkMark_ = mark; }
    void startTabBlink(bool on);
    // An unread line on channel 1 (whisper), 2 (party) or 3 marks its tab and starts the blink;
    // other channels have no tab to mark.
    void blinkChannelTab(int channel) override;
    Vantrel::GUComponent* blinkMark() const { return blinkMark_; }
    // A click on line button `id` starts a whisper to the name the line begins with.
    void pickName(int id);
    // The filter of a channel that has one; setting it checks or clears its box.
    bool filterOn(int channel) const;
    void setFilter(int channel, bool on);
    // The absolute position of the input bar, where the chat line and the whisper list sit.
    Vantrel::GUPoint inputAnchor() const;

    // The neighbours it reaches; null until the in-game screen wires them.
    void setChatInput(ChatPanel* input) { chatInput_ = input; }
    void setTicker(LottoPanel* ticker) { ticker_ = ticker; }
    void setDragHost(WindowDragHost* host) { dragHost_ = host; }

    int lineCount() const { return lineCount_; }
    // Index 0 is the newest line.
    const ChatLine& line(int index) const { return lines_[static_cast<size_t>(index)]; }
    int scrollPos() const { return scrollPos_; }
    int currentLength() const { return currentLength_; }
    int currentTab() const { return currentTab_; }
    int sizeMode() const { return sizeMode_; }
    int visibleLines() const { return visibleLines_; }
    int listTop() const { return listTop_; }
    int trackLength() const { return trackLength_; }
    bool blinking() const { return blinkOn_ != 0; }
    Vantrel::GUButton* lineButton(int id) const;
    Vantrel::GUButton* thumb() const { return scrollThumb_; }
    Vantrel::GUComponent* tabMark(int tab) const;

    // Where the first piece of a text longer than MAX_LINE_BYTES ends: after the character that
    // brings the count to SPLIT_AT or more.
    static size_t splitPoint(std::string_view text);

private:
    void applySizeMode();
    void placeThumb();
    // The shown line buttons take the captions and colours of the lines at the scroll position.
    void fillRows();
    void dragThumb(int mouseYInPanel);
    int filterIndex(int channel) const;

    Vantrel::GUComponent* logBackground_ = nullptr;
    Vantrel::GUComponent* inputBar_ = nullptr;
    Vantrel::GUComponent* trackTop_ = nullptr;
    Vantrel::GUComponent* trackBottom_ = nullptr;
    Vantrel::GUButton* scrollThumb_ = nullptr;
    Vantrel::GUButton* scrollUpButton_ = nullptr;
    Vantrel::GUButton* scrollDownButton_ = nullptr;
    Vantrel::GUButton* sizeButton_ = nullptr;
    Vantrel::GUButton* helpButton_ = nullptr;
    Vantrel::GUButton* dragButton_ = nullptr;
    std::array<Vantrel::GUButton*, 7> tabButtons_{};
    std::array<Vantrel::GUComponent*, 6> tabMarks_{};
    std::array<Vantrel::GUCheckBox*, 6> filterBoxes_{};
    std::array<Vantrel::GUButton*, 9> lineButtons_{};
    // The filters as the boxes show them, so a log without its images still filters.
    std::array<bool, 6> filters_{true, true, true, true, true, true};

    int32_t chatMode_ = 0;
    int32_t scrollPos_ = 0;
    std::array<ChatLine, MAX_LINES> lines_{};
    int32_t lineCount_ = 0;
    uint8_t blinkOn_ = 0;
    uint32_t blinkStart_ = 0;
    Vantrel::GUComponent* blinkMark_ = nullptr;
    int32_t currentLength_ = 0;
    int32_t currentTab_ = ID_TAB_FIRST;
    int32_t sizeMode_ = 0;
    int32_t listTop_ = 0;
    int32_t visibleLines_ = 9;
    int32_t trackLength_ = 92;

    ChatPanel* chatInput_ = nullptr;
    LottoPanel* ticker_ = nullptr;
    WindowDragHost* dragHost_ = nullptr;
};
