#include "imbrel/windows/friendpanel.h"

#include <algorithm>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/hudtitlebar.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/socialwindowlink.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GULabel;
using Vantrel::GUTextbox;

namespace {

constexpr size_t FRIEND_NAME_SIZE = 17;
// The stored lists in the player's data block after the storage: 30 friend names, then 10 blocked
// names, 17 bytes each.
constexpr size_t FRIEND_LISTS_AT = 0;
static_assert(FRIEND_LISTS_AT + FRIEND_NAME_SIZE * (FriendPanel::FRIENDS + FriendPanel::BLOCKS) <=
              sizeof(PlayerStoreBlock::spare));
// The edit record: kind, slot, then the name's field.
static_assert(2 + FRIEND_NAME_SIZE <= SocialState::FRIEND_EDIT_SIZE);

// One stored list's names, each read within its own field, white and off line.
template <size_t N>
void loadNames(std::array<FriendPanel::Entry, N>& list, const uint8_t* stored) {
    for (size_t i = 0; i < N; ++i)
        list[i] = {std::string(RecordBytes::text(stored, FRIEND_NAME_SIZE * i, FRIEND_NAME_SIZE)),
                   FriendPanel::WHITE, 0};
}

// The slot holding `name` ("" finds the first empty one); -1 when none does.
template <size_t N>
int slotOf(const std::array<FriendPanel::Entry, N>& list, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

FriendPanel::FriendPanel() : GamePanel(nullptr, 80, 200, 226, 335, 463, 0, true) {}

void FriendPanel::createChildren() {
    if (!uiEntry(9)) return;
    Platform::GfxTexture* ui1 = uiAtlas(1);
    Platform::GfxTexture* ui2 = uiAtlas(2);
    Platform::GfxTexture* ui9 = uiAtlas(9);
    title_ = new Vantrel::GUPanel(ui9, 0, 0, 226, 16, 463, 0, false, WHITE);
    addChild(title_);
    // The fold (collapse) stands left of the drag handle here.
    addHudTitleButtons(*title_, ui1, {189, 212, 200, ID_HELP, ID_DRAG, ID_COLLAPSE});
    body_ = new Vantrel::GUPanel(nullptr, 0, 16, 226, 319, 0, 0, false, WHITE);
    addChild(body_);
    panelFriend_ = new Vantrel::GUPanel(ui9, 0, 0, 226, 319, 463, 16, false, WHITE);
    panelAnti_ = new Vantrel::GUPanel(ui9, 0, 0, 226, 319, 463, 16, false, WHITE);
    body_->addChild(panelFriend_);
    body_->addChild(panelAnti_);
    for (int list = 0; list < 2; ++list) {
        Vantrel::GUPanel* p = list == 0 ? panelFriend_ : panelAnti_;
        auto* box = new GUTextbox(nullptr, 82, 46, 95, 20, 0, 0, WHITE);
        box->maxLength_ = NAME_BYTES;
        box->inputMask_ = NAME_MASK;
        p->addChild(box);
        (list == 0 ? friendBox_ : blockBox_) = box;
        p->addChild(new GUButton(ui9, 177, 40, 42, 22, 316, 400, 316, 400, 359, 400, WHITE),
                    ID_ADD_FRIEND + list);
        if (list == 0)
            p->addChild(new GUButton(ui9, 9, 236, 70, 22, 316, 423, 316, 423, 316, 446, WHITE),
                        ID_DELETE_FRIEND);
        else
            p->addChild(new GUButton(ui9, 9, 236, 70, 22, 316, 560, 316, 560, 316, 582, WHITE),
                        ID_DELETE_BLOCK);
        thumbs_[static_cast<size_t>(list)] =
            new GUButton(ui9, TRACK_X, TRACK_Y, 13, 5, 230, 985, 230, 985, 230, 985, WHITE);
        p->addChild(thumbs_[static_cast<size_t>(list)], ID_FRIEND_THUMB + list);
        p->addChild(new GUButton(ui9, 203, 69, 13, 10, 666, 85, 666, 85, 230, 973, WHITE), ID_UP + list);
        p->addChild(new GUButton(ui9, 203, 221, 13, 10, 666, 237, 666, 237, 246, 973, WHITE), ID_DOWN + list);
        p->addChild(new GUButton(ui2, 57, 269, 113, 40, 825, 807, 825, 807, 825, 767, WHITE),
                    ID_CLOSE + list);
        if (list == 0)
            p->addChild(new GUButton(ui9, 130, 236, 83, 22, 365, 606, 365, 606, 365, 629, WHITE), ID_REFRESH);
        for (int k = 0; k < ROWS; ++k) {
            auto* row = new GUButton(nullptr, 15, 212 - 16 * k, 189, 17, 0, 0, WHITE);
            rows_[static_cast<size_t>(list)][static_cast<size_t>(k)] = row;
            p->addChild(row, ID_FIRST_ROW + k);
            if (list == 0) {
                states_[static_cast<size_t>(k)] =
                    new GULabel(nullptr, 155, 212 - 16 * k, 12, 12, 0, 0, WHITE);
                p->addChild(states_[static_cast<size_t>(k)]);
            }
        }
    }
    tabs_[0] = new GUButton(ui9, 11, 7, 62, 20, 317, 469, 317, 469, 317, 469, WHITE);
    tabs_[1] = new GUButton(ui9, 73, 7, 62, 20, 317, 535, 317, 535, 317, 492, WHITE);
    body_->addChild(tabs_[0], ID_FRIEND_TAB);
    body_->addChild(tabs_[1], ID_BLOCK_TAB);
    selection_ = new GUComponent(ui9, 0, 0, 189, 17, 463, 338, WHITE);
    body_->addChild(selection_);
    selection_->setVisible(false);
    body_->addChild(new GUButton(nullptr, 52, 25, 115, 20, 0, 0, WHITE), ID_NAME_AREA);
    panelAnti_->setVisible(false);
    placeThumb();
    updateTransform();
}

bool FriendPanel::friendListShown() const {
    return panelFriend_ && panelFriend_->isVisible();
}

bool FriendPanel::blockListShown() const {
    return panelAnti_ && panelAnti_->isVisible();
}

GUTextbox* FriendPanel::shownBox() const {
    if (friendListShown()) return friendBox_;
    if (blockListShown()) return blockBox_;
    return nullptr;
}

void FriendPanel::loadLists() {
    const uint8_t* stored = SocialWindowLink::current().playerData().store.spare + FRIEND_LISTS_AT;
    loadNames(friends_, stored);
    loadNames(blocks_, stored + FRIEND_NAME_SIZE * friends_.size());
    friendCount_ = FRIENDS;
    blockCount_ = BLOCKS;
    SocialState::instance().requestFriendStatus(0);
}

void FriendPanel::setEntry(int kind, std::string_view name, int slot, uint32_t colour) {
    if (kind == 0 && slot >= 0 && slot < FRIENDS) {
        friends_[static_cast<size_t>(slot)].name = std::string(name);
        friends_[static_cast<size_t>(slot)].colour = colour;
        friendCount_ = std::min(friendCount_ + 1, FRIENDS);
    } else if (kind == 1 && slot >= 0 && slot < BLOCKS) {
        blocks_[static_cast<size_t>(slot)].name = std::string(name);
        blocks_[static_cast<size_t>(slot)].colour = colour;
        blockCount_ = std::min(blockCount_ + 1, BLOCKS);
    }
}

void FriendPanel::clearEntry(int kind, std::string_view /*name*/, int slot) {
    if (kind == 2 && slot >= 0 && slot < FRIENDS) friends_[static_cast<size_t>(slot)].name.clear();
    if (kind == 3 && slot >= 0 && slot < BLOCKS) blocks_[static_cast<size_t>(slot)].name.clear();
}

void FriendPanel::setOnlineStates(const uint8_t (&states)[FRIENDS]) {
    for (int i = 0; i < FRIENDS; ++i) {
        Entry& e = friends_[static_cast<size_t>(i)];
        // The reply is a state string: '1' on line, '0' not (a plain 1 reads the same).
        e.online = states[i] == '1' || states[i] == 1 ? 1 : 0;
        if (!e.name.empty()) e.colour = e.online ? ONLINE : OFFLINE;
    }
}

int FriendPanel::findList(std::string_view name) const {
    if (name.empty()) return -1;
    if (friendListShown()) return slotOf(friends_, name);
    if (blockListShown()) return slotOf(blocks_, name);
    return -1;
}

bool FriendPanel::isBlocked(std::string_view name) const {
    return !name.empty() && slotOf(blocks_, name) >= 0;
}

void FriendPanel::showFriendList() {
    if (panelFriend_ == nullptr) return;
    panelFriend_->setVisible(true);
    panelAnti_->setVisible(false);
    tabs_[0]->setTexturePositions(317, 469, 317, 469, 317, 469);
    tabs_[1]->setTexturePositions(317, 535, 317, 535, 317, 492);
    focusNameInput();
}

void FriendPanel::showBlockList() {
    if (panelFriend_ == nullptr) return;
    panelAnti_->setVisible(true);
    panelFriend_->setVisible(false);
    tabs_[0]->setTexturePositions(317, 514, 317, 514, 317, 469);
    tabs_[1]->setTexturePositions(317, 492, 317, 492, 317, 492);
    focusNameInput();
}

void FriendPanel::switchList() {
    if (friendListShown())
        showBlockList();
    else
        showFriendList();
}

void FriendPanel::focusNameInput() {
    GUTextbox* box = shownBox();
    // A hidden window takes no text entry: the add reply would otherwise pull the keys out of the
    // chat line while the window is closed.
    if (box == nullptr || !isVisible()) return;
    SocialWindowLink::current().endChatLine();
    GUTextbox* other = box == friendBox_ ? blockBox_ : friendBox_;
    if (Vantrel::ImeInput::instance().getTextbox() == other) other->loseFocus();
    box->inputMask_ = NAME_MASK;
    box->gainFocus();
    updateTransform();
}

void FriendPanel::pasteName(std::string_view name) {
    focusNameInput();
    GUTextbox* box = shownBox();
    if (box == nullptr) return;
    const std::string text(RecordBytes::wholeCut(name, NAME_BYTES));
    box->setText(text.c_str());
    if (Vantrel::ImeInput::instance().getTextbox() == box)
        Vantrel::ImeInput::instance().setText(text.c_str());
}

void FriendPanel::clearSelection() {
    hideShown(selection_);
    selectedIndex_ = -1;
    selectedName_.clear();
}

void FriendPanel::setVisible(bool visible) {
    GamePanel::setVisible(visible);
    for (GUTextbox* box : {friendBox_, blockBox_})
        if (box && Vantrel::ImeInput::instance().getTextbox() == box) box->loseFocus();
    clearSelection();
}

void FriendPanel::addName(int kind) {
    GUTextbox* box = kind == 0 ? friendBox_ : blockBox_;
    if (box == nullptr) return;
    box->loseFocus();
    const std::string typed = box->getText();
    if (typed.empty()) return;
    const int slot = kind == 0 ? slotOf(friends_, "") : slotOf(blocks_, "");
    if (slot < 0) {
        ScreenServices::current().showNotice(NOTICE_FULL);
        return;
    }
    uint8_t record[SocialState::FRIEND_EDIT_SIZE] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(slot)};
    // The box holds 16 bytes at most; the field keeps its NUL.
    RecordBytes::putText(record, 2, FRIEND_NAME_SIZE, RecordBytes::wholeCut(typed, NAME_BYTES));
    SocialState::instance().requestFriendEdit(record);
    updateTransform();
}

void FriendPanel::deleteSelected(int kind) {
    if (selectedName_.empty()) {
        ScreenServices::current().showNotice(NOTICE_DELETE_NONE);
        return;
    }
    const int slot = findList(selectedName_);
    if (slot < 0) return;
    uint8_t record[SocialState::FRIEND_EDIT_SIZE] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(slot)};
    RecordBytes::putText(record, 2, FRIEND_NAME_SIZE, RecordBytes::wholeCut(selectedName_, NAME_BYTES));
    SocialState::instance().requestFriendEdit(record);
}

void FriendPanel::placeThumb() {
    friendOffset_ = std::clamp(friendOffset_, 0, MAX_OFFSET);
    for (GUButton* t : thumbs_)
        if (t) t->setPosition(TRACK_X, thumbPos_ + TRACK_Y);
    updateTransform();
}

void FriendPanel::scroll(int delta) {
    if (blockListShown()) {
        // The block list never scrolls; its thumb goes to the end of the track the arrow points to.
        thumbPos_ = delta < 0 ? 0 : TRACK;
    } else {
        friendOffset_ = std::clamp(friendOffset_ + delta, 0, MAX_OFFSET);
        thumbPos_ = friendOffset_ * TRACK / MAX_OFFSET;
    }
    placeThumb();
}

void FriendPanel::dragThumb(int mouseY) {
    if (thumbPos_ < 0 || thumbPos_ > TRACK) return;
    const GUButton* t = thumbs_[blockListShown() ? 1 : 0];
    const int thumbHeight = t ? t->getSize().y : 5;
    thumbPos_ = std::min(mouseY - getAbsolutePosition().y - TRACK_Y, TRACK - thumbHeight);
    thumbPos_ = std::max(thumbPos_, 0);
    if (!blockListShown()) friendOffset_ = thumbPos_ * MAX_OFFSET / (TRACK - thumbHeight);
    placeThumb();
}

void FriendPanel::drawList() {
    const bool friendsShown = friendListShown();
    const int list = friendsShown ? 0 : 1;
    int n = friendsShown ? std::min(friendCount_, ROWS) : ROWS;
    if (friendsShown && friendCount_ < friendOffset_ + n) friendOffset_ = friendCount_ - n;
    const int offset = friendsShown ? friendOffset_ : 0;
    for (int t = 0; t < ROWS; ++t) {
        GUButton* row = rows_[static_cast<size_t>(list)][static_cast<size_t>(ROWS - 1 - t)];
        GULabel* state = friendsShown ? states_[static_cast<size_t>(ROWS - 1 - t)] : nullptr;
        const int index = offset + t;
        const Entry* e = nullptr;
        if (t < n && index >= 0)
            e = friendsShown ? &friends_[static_cast<size_t>(index)] : &blocks_[static_cast<size_t>(index)];
        if (e && !e->name.empty()) {
            row->setCaption(e->name.c_str(), 0);
            row->setColor(e->colour);
            if (state) {
                // Converted once: the list is drawn every frame.
                static const std::string onlineText = Platform::utf8ToCp949("접속중"),
                                         offlineText = Platform::utf8ToCp949("비접속");
                state->setText((e->online ? onlineText : offlineText).c_str(), 0);
                state->setColor(e->online ? ONLINE : OFFLINE_LABEL);
            }
        } else {
            row->setCaption("", 0);
            if (state) state->setText("", 0);
        }
    }
}

void FriendPanel::draw() {
    if (isVisible() && panelFriend_) drawList();
    GamePanel::draw();
}

void FriendPanel::selectRow(int id) {
    const int list = friendListShown() ? 0 : 1;
    GUButton* row = rows_[static_cast<size_t>(list)][static_cast<size_t>(id - ID_FIRST_ROW)];
    selectedIndex_ = id - ID_FIRST_ROW;
    selectedName_ = row->getCaption();
    if (selection_) {
        selection_->setPosition(row->getPosition().x - 3, row->getPosition().y);
        showWhole(selection_);
        selection_->setColor(SELECTION);
        selection_->updateTransform();
    }
    if (list == 0 && !selectedName_.empty()) {
        if (friendBox_ && Vantrel::ImeInput::instance().getTextbox() == friendBox_) friendBox_->loseFocus();
        SocialWindowLink::current().startWhisper(selectedName_);
    }
}

bool FriendPanel::onEvent(Vantrel::Event* event) {
    if (event && isVisible() &&
        (event->type == Vantrel::EVENT_KEY_DOWN || event->type == Vantrel::EVENT_KEY_UP)) {
        if (event->type == Vantrel::EVENT_KEY_UP && event->args[0] == static_cast<uint32_t>(KEY_ESCAPE)) {
            if (friendBox_) friendBox_->loseFocus();
            setVisible(false);
        } else if (event->type == Vantrel::EVENT_KEY_UP &&
                   event->args[0] == static_cast<uint32_t>(KEY_TAB_CODE)) {
            switchList();
        }
        return true;
    }
    const bool taken = GamePanel::onEvent(event);
    if (!event || !isVisible()) return taken;
    if (startHudDrag(&SocialWindowLink::current(), *this, *event, ID_DRAG)) return true;
    if (event->type != Vantrel::EVENT_MOUSE_MOVE || !InGameLinks::current().leftButtonDown()) return taken;
    const int x = static_cast<int>(event->args[0]), y = static_cast<int>(event->args[1]);
    const Vantrel::GUPoint at = getAbsolutePosition();
    if (x >= at.x + TRACK_X && x <= at.x + TRACK_X + 12 && y >= at.y + TRACK_Y &&
        y <= at.y + TRACK_Y + TRACK) {
        dragThumb(y);
        return true;
    }
    return taken;
}

bool FriendPanel::onControl(int id) {
    if (id >= ID_FIRST_ROW && id < ID_FIRST_ROW + ROWS) selectRow(id);
    Vantrel::GUTextbox* bound = Vantrel::ImeInput::instance().getTextbox();
    switch (id) {
        case ID_FRIEND_TAB:
            showFriendList();
            return true;
        case ID_BLOCK_TAB:
            showBlockList();
            return true;
        case ID_ADD_FRIEND:
            if (bound == friendBox_) addName(0);
            return true;
        case ID_ADD_BLOCK:
            if (bound == blockBox_) addName(1);
            return true;
        case ID_DELETE_FRIEND:
        case ID_DELETE_BLOCK:
            showWhole(confirms_[static_cast<size_t>(id - ID_DELETE_FRIEND)]);
            return true;
        case ID_UP:
        case ID_BLOCK_UP:
            scroll(-1);
            return true;
        case ID_DOWN:
        case ID_BLOCK_DOWN:
            scroll(1);
            return true;
        case ID_CLOSE:
        case ID_BLOCK_CLOSE:
            if (GUTextbox* box = shownBox()) box->loseFocus();
            setVisible(false);
            return true;
        case ID_NAME_AREA:
            focusNameInput();
            return true;
        case ID_COLLAPSE:
            if (body_) body_->setVisible(!body_->isVisible());
            return true;
        case ID_HELP:
            HudServices::current().openHelp(1, Platform::utf8ToCp949("친구등록 (단축키 F)").c_str());
            return true;
        case ID_REFRESH: {
            const uint32_t now = Platform::timeGetTime();
            if (refreshed_ && now - refreshTime_ < REFRESH_GAP_MS) {
                ScreenServices::current().showNotice(NOTICE_REFRESH_SOON);
                return true;
            }
            refreshed_ = true;
            refreshTime_ = now;
            SocialState::instance().requestFriendStatus(0);
            return true;
        }
        default:
            return id >= ID_FIRST_ROW && id < ID_FIRST_ROW + ROWS;
    }
}

// ---- The delete confirmations ----

FriendDeleteConfirm::FriendDeleteConfirm(Platform::GfxTexture* atlas, int kind)
    : GamePanel(atlas, centerX(340), centerY(190), 340, 190, 318, 647, true), kind_(kind) {}

void FriendDeleteConfirm::createChildren() {
    if (!uiEntry(2)) return;
    Platform::GfxTexture* ui2 = uiAtlas(2);
    question_ = new GULabel(nullptr, 0, 70, 340, 12, 0, 0, FriendPanel::WHITE);
    addChild(question_);
    question_->setText(Platform::utf8ToCp949(kind_ == 2 ? "친구 목록에서 삭제하시겠습니까?"
                                                        : "차단 목록에서 삭제하시겠습니까?")
                           .c_str(),
                       2);
    addChild(new GUButton(ui2, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, FriendPanel::WHITE), ID_OK);
    addChild(new GUButton(ui2, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, FriendPanel::WHITE), ID_NO);
    updateTransform();
}

void FriendDeleteConfirm::onEscape() {
    setVisible(false);
    if (friends_) friends_->clearSelection();
}

bool FriendDeleteConfirm::onEvent(Vantrel::Event* event) {
    const bool taken = GamePanel::onEvent(event);
    if (event && isVisible() &&
        (event->type == Vantrel::EVENT_KEY_DOWN || event->type == Vantrel::EVENT_KEY_UP))
        return true;
    return taken;
}

bool FriendDeleteConfirm::onControl(int id) {
    if (id == ID_OK) {
        // The dialog stays until the delete reply hides it.
        if (friends_) friends_->deleteSelected(kind_);
        return true;
    }
    if (id == ID_NO) {
        onEscape();
        return true;
    }
    return false;
}
