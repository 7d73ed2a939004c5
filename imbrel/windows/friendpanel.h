#pragma once
// The friend window: the friend list (30 names with their on-line states) and the block list (10
// names whose messages and requests the client refuses) on two tabs, a name box and an add button per
// list, delete buttons behind two confirmations, a refresh of the on-line states, and a title bar with
// help, collapse and drag. The names live on the server and in the player data; the window keeps its
// own copy for display, and the social rules ask it whether a name is blocked. Clicking a friend
// starts a whisper to that friend.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
class GUTextbox;
}  // namespace Vantrel

class FriendPanel : public GamePanel {
public:
    static constexpr int FRIENDS = 30, BLOCKS = 10, ROWS = 10;
    static constexpr int ID_FRIEND_TAB = 0, ID_BLOCK_TAB = 1, ID_ADD_FRIEND = 2, ID_ADD_BLOCK = 3,
                         ID_DELETE_FRIEND = 4, ID_DELETE_BLOCK = 5, ID_FRIEND_THUMB = 6, ID_BLOCK_THUMB = 7,
                         ID_UP = 8, ID_BLOCK_UP = 9, ID_DOWN = 10, ID_BLOCK_DOWN = 11, ID_CLOSE = 12,
                         ID_BLOCK_CLOSE = 13, ID_NAME_AREA = 14, ID_DRAG = 15, ID_COLLAPSE = 16, ID_HELP = 17,
                         ID_REFRESH = 18, ID_FIRST_ROW = 19;
    static constexpr int MAX_OFFSET = 20, TRACK = 142, TRACK_X = 203, TRACK_Y = 79;
    static constexpr uint32_t REFRESH_GAP_MS = 300000;
    static constexpr int NOTICE_DELETE_NONE = 5, NOTICE_FULL = 6, NOTICE_REFRESH_SOON = 7;
    static constexpr uint32_t WHITE = 0xFFFFFFFFu, ONLINE = 0xFF00FF00u, OFFLINE = 0xFFFF0000u,
                              OFFLINE_LABEL = 0xFFFF4040u, SELECTION = 0x55FFFFFFu;
    static constexpr int NAME_MASK = 14;
    static constexpr int NAME_BYTES = 16;
    static constexpr int KEY_TAB_CODE = 9;

    struct Entry {
        std::string name;
        uint32_t colour = WHITE;
        uint8_t online = 0;
    };

    FriendPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void draw() override;
    void setVisible(bool visible) override;
    void attachConfirms(Vantrel::GUComponent* friendConfirm, Vantrel::GUComponent* cutConfirm) {
        confirms_ = {friendConfirm, cutConfirm};
    }

    // The names of the player data, white, both counts full; then the on-line states are asked for.
    void loadLists();
    // kind 0 friend, 1 block.
    void setEntry(int kind, std::string_view name, int slot, uint32_t colour);
    // kind 2 friend, 3 block; other kinds nothing.
    void clearEntry(int kind, std::string_view name, int slot);
    void setOnlineStates(const uint8_t (&states)[FRIENDS]);
    // The name's index in the list shown; -1 when absent, empty or no list shown.
    int findList(std::string_view name) const;
    // Exact comparison with the 10 block entries.
    bool isBlocked(std::string_view name) const;
    void showFriendList();
    void showBlockList();
    // The other list: the Tab key, in the window or on the in-game screen.
    void switchList();
    void focusNameInput();
    void pasteName(std::string_view name);
    void clearSelection();
    // The name a delete acts on, as a text command names it.
    void setSelectedName(std::string_view name) { selectedName_ = std::string(name); }
    // kind 0 friend, 1 block: the typed name into the first empty slot of the list shown.
    void addName(int kind);
    // The confirmations' OK: kind 2 friend, 3 block.
    void deleteSelected(int kind);
    void scroll(int delta);

    bool friendListShown() const;
    bool blockListShown() const;
    const Entry& friendEntry(int i) const { return friends_[static_cast<size_t>(i)]; }
    const Entry& blockEntry(int i) const { return blocks_[static_cast<size_t>(i)]; }
    int friendCount() const { return friendCount_; }
    int blockCount() const { return blockCount_; }
    int offset() const { return friendOffset_; }
    int thumbPosition() const { return thumbPos_; }
    int selectedIndex() const { return selectedIndex_; }
    const std::string& selectedName() const { return selectedName_; }
    Vantrel::GUTextbox* nameBox(int kind) const { return kind == 0 ? friendBox_ : blockBox_; }
    Vantrel::GUButton* row(int list, int k) const {
        return k >= 0 && k < ROWS ? rows_[static_cast<size_t>(list)][static_cast<size_t>(k)] : nullptr;
    }
    Vantrel::GULabel* stateLabel(int k) const {
        return k >= 0 && k < ROWS ? states_[static_cast<size_t>(k)] : nullptr;
    }
    Vantrel::GUButton* tab(int i) const { return tabs_[static_cast<size_t>(i)]; }
    Vantrel::GUComponent* selectionBar() const { return selection_; }
    Vantrel::GUButton* thumb(int list) const { return thumbs_[static_cast<size_t>(list)]; }
    Vantrel::GUPanel* body() const { return body_; }

protected:
    bool onControl(int id) override;

private:
    void drawList();
    void placeThumb();
    void dragThumb(int mouseY);
    void selectRow(int id);
    Vantrel::GUTextbox* shownBox() const;

    std::array<Entry, FRIENDS> friends_{};
    std::array<Entry, BLOCKS> blocks_{};
    int friendCount_ = 0, blockCount_ = 0;
    int friendOffset_ = 0, thumbPos_ = 0;
    int selectedIndex_ = -1;
    std::string selectedName_;
    // Never: the first refresh is always allowed.
    bool refreshed_ = false;
    uint32_t refreshTime_ = 0;

    Vantrel::GUPanel* title_ = nullptr;
    Vantrel::GUPanel* body_ = nullptr;
    Vantrel::GUPanel* panelFriend_ = nullptr;
    Vantrel::GUPanel* panelAnti_ = nullptr;
    std::array<Vantrel::GUButton*, 2> tabs_{};
    Vantrel::GUComponent* selection_ = nullptr;
    Vantrel::GUTextbox* friendBox_ = nullptr;
    Vantrel::GUTextbox* blockBox_ = nullptr;
    std::array<Vantrel::GUButton*, 2> thumbs_{};
    std::array<std::array<Vantrel::GUButton*, ROWS>, 2> rows_{};
    std::array<Vantrel::GULabel*, ROWS> states_{};
    std::array<Vantrel::GUComponent*, 2> confirms_{};
};

// FriendConfirm (kind 2) and CutConfirm (kind 3): OK deletes the friend window's selected name of
// that list; No and Esc hide and clear the selection.
class FriendDeleteConfirm : public GamePanel {
public:
    static constexpr int ID_OK = 0, ID_NO = 1;

    FriendDeleteConfirm() = default;
    FriendDeleteConfirm(Platform::GfxTexture* atlas, int kind);

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;
    void attachFriends(FriendPanel* friends) { friends_ = friends; }
    Vantrel::GULabel* question() const { return question_; }

protected:
    bool onControl(int id) override;
    void onEscape() override;

private:
    int kind_ = 2;
    FriendPanel* friends_ = nullptr;
    Vantrel::GULabel* question_ = nullptr;
};

class FriendConfirm : public FriendDeleteConfirm {
public:
    static constexpr int IDB_FRIEND_NO = ID_NO;
    explicit FriendConfirm(Platform::GfxTexture* atlas) : FriendDeleteConfirm(atlas, 2) {}
};

class CutConfirm : public FriendDeleteConfirm {
public:
    static constexpr int IDB_CUT_NO = ID_NO;
    explicit CutConfirm(Platform::GfxTexture* atlas) : FriendDeleteConfirm(atlas, 3) {}
};
