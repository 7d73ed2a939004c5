#pragma once
// The emote window: a side window of two pages. Page 0 holds nine chat shortcuts, lines the player
// writes once (kept per character in option.ini) and sends as chat lines with a click or Shift +
// F1..F9; page 1 shows the emotes of the emote table, which the player picks up and drops on the
// quick-slot bar, whose slot then plays the emote through the server.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imbrel/screen/gamepanel.h"
#include "imbrel/screen/tallframe.h"
#include "vantrel/gui/vgucontrols.h"

class ChatPanel;
class EmoticonAssist;

namespace Vantrel {
class GUTextbox;
}

// What the emote window asks outside itself. The defaults keep the shortcuts in option.ini (section
// "<name>_CHATSHORTCUT", keys "SHIFT_1" to "SHIFT_9", at most 127 bytes each), show the picked icon
// through the in-game screen and send the emote through the session.
class EmoteLinks {
public:
    static constexpr size_t SHORTCUT_BUFFER = 128;
    virtual ~EmoteLinks() = default;

    virtual std::string readShortcut(int row) const;
    virtual bool writeShortcut(int row, const std::string& text);
    virtual void showPickedIcon(Platform::GfxTexture* atlas, int atlasX, int atlasY);
    virtual void sendAction(int32_t linkKey);

    static EmoteLinks& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(EmoteLinks* links);
};

// The emote table as the window lays it out: the shortcut rows at their button ids (0 to 8), the
// emotes in button order, and the shortcut records that name no row or a row taken before them.
struct EmoteLayout {
    std::array<const EmoticonAssist*, 9> rows{};
    std::vector<const EmoticonAssist*> emotes;
    std::vector<const EmoticonAssist*> skipped;
};
EmoteLayout layoutEmoticonTable();

class EmoticonPanel : public SideWindow {
public:
    static constexpr int ROWS = 9;
    static constexpr int ID_TAB0 = 200, ID_TAB1 = 201, ID_EDIT_BOX = 202, ID_CLOSE = 203, ID_HELP = 204;
    static constexpr int ID_TEXT_FIRST = 100;
    static constexpr int EDIT_LENGTH = 41;
    static constexpr uint32_t SEND_INTERVAL_MS = 8000;
    static constexpr uint32_t SOUND_PICK = 862030103;
    static constexpr int NOTICE_WAITING_FOR_REVIVAL = 812;
    static constexpr int NAME_ATLAS = 27;

    EmoticonPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    // The slide; a slide out that ends hidden commits a running edit.
    void draw() override;

    // Both belong to the in-game screen and go with it.
    void setChatPanel(ChatPanel* chat) { chat_ = chat; }

    // The shortcut of the row whose send button has this id (Shift + F1..F9 give 0..8).
    void sendShortcut(int buttonId);
    void commitEdit();
    void selectPage(int page);
    // The icon atlas position of the emote with that link key; (0, 0) when there is none.
    Vantrel::GUPoint getIconPosition(int32_t linkKey) const;
    int32_t getPickedEmoticon() const { return pickedEmoticon_; }
    void clearPickedEmoticon() { pickedEmoticon_ = -1; }
    // The emote used from the quick-slot bar: kept and sent as an action.
    void setCurrentEmoticon(int32_t linkKey);
    int32_t currentEmoticon() const { return currentEmoticon_; }

    int editingRow() const { return editingRow_; }
    int currentPage() const { return currentPage_; }
    Vantrel::GUTextbox* editBox() const { return editBox_; }
    // Null for a row no record built.
    Vantrel::GUButton* sendButton(int row) const { return rows_[static_cast<size_t>(row)].sendButton; }
    Vantrel::GUButton* textButton(int row) const { return rows_[static_cast<size_t>(row)].textButton; }
    Vantrel::GUPanel* page(int i) const { return pages_[static_cast<size_t>(i)]; }
    size_t emoteCount() const { return emotes_.size(); }
    Vantrel::GUButton* emoteButton(size_t i) const { return emotes_[i].iconButton; }

private:
    struct Row {
        Vantrel::GUComponent* titleImage = nullptr;
        Vantrel::GUButton* sendButton = nullptr;
        Vantrel::GUButton* textButton = nullptr;
    };
    struct Emote {
        Vantrel::GUComponent* frame = nullptr;
        Vantrel::GUButton* iconButton = nullptr;
        Vantrel::GUComponent* nameImage = nullptr;
        Vantrel::GUComponent* highlight = nullptr;
        int32_t button = 0;
        int32_t linkKey = 0;
        int iconX = 0, iconY = 0;
    };
    void buildRows();
    void loadShortcuts();
    void saveShortcuts();
    void startEdit(int row);
    void pickEmote(int buttonId);

    Vantrel::GUTextbox* editBox_ = nullptr;
    Vantrel::GUComponent* titleImage_ = nullptr;
    TallWindowFrame frame_;
    Vantrel::GUButton* helpButton_ = nullptr;
    std::array<Vantrel::GUPanel*, 2> pages_{};
    std::array<Vantrel::GUButton*, 2> tabButtons_{};
    Vantrel::GUButton* closeButton_ = nullptr;
    std::array<Row, ROWS> rows_{};
    std::vector<Emote> emotes_;
    int32_t currentEmoticon_ = 0;
    int32_t pickedEmoticon_ = -1;
    uint8_t currentPage_ = 0;
    int editingRow_ = -1;
    ChatPanel* chat_ = nullptr;
    std::optional<uint32_t> lastSend_;
};
