/*
 * Runs a market stall on the screen: a sliding window with a grid of goods and a talk box, and two
 * dialogs that ask for the stall's title and for an item's count and price. The goods lie in
 * entries_, while the item layer's grid says which entry covers which cell, as the entry's index
 * plus one. A seller's click with a bag item passes through placeHeld to the price dialog, whose
 * confirm sends the registration; a visitor's click goes to takeItem, which puts the item on the
 * mouse or asks for a quantity. Children are null until createChildren has found its UI entry, so
 * the methods test them. After entries_ changes, refreshItems must run to bring models and grid
 * back in step.
 */
#include "imbrel/windows/stallpanels.h"

#include <algorithm>
#include <cstring>

#include "imbrel/character/playerdata.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/stackcountpanel.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/socialstate.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/tradepanel.h"
#include "platform/pclock.h"
#include "vantrel/gui/vcursefilter.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t STALL_WHITE = 0xFFFFFFFFu;
// The mouse button numbers as they come in a click event's third argument. The left one is also
// used for the held-button test while the thumb is dragged.
constexpr int STALL_LEFT = 1, STALL_RIGHT = 2;
constexpr int STALL_CENTRED = 2;
constexpr int STALL_HELP_COLUMN = 1;
constexpr const char* STALL_HELP_TOPIC = "거래하기 & 행낭 (단축키 I)";
constexpr const char* STALL_REFUSED_WORD = "비속어가 포함되어 사용할수 없습니다.";
constexpr const char* STALL_OPEN_MESSAGE = "개설할 노점의 제목을 입력해 주세요";
constexpr const char* STALL_CHANGE_MESSAGE = "수정할 노점의 제목을 입력해 주세요";
constexpr const char* STALL_CLOSE_MESSAGE = "정말로 노점상을 닫으시겠습니까?";
constexpr const char* STALL_PRICE_MESSAGE = "판매하실 아이템의 수량과 단가를 입력해주세요";
constexpr const char* STALL_TITLE_CAPTION = "제목";
constexpr const char* STALL_COUNT_CAPTION = "수량";
constexpr const char* STALL_PRICE_CAPTION = "단가";

ItemActionManager& stallItems() {
    return ItemActionManager::instance();
}

// Narrows to one byte for the request records and the grid. Only the low eight bits survive, so a
// missing entry of -1 would become 255.
uint8_t stallByte(int value) {
    return static_cast<uint8_t>(value);
}

// Strips blanks and NUL characters from both ends. The set is built with an explicit length of 2,
// because a plain literal would end at the NUL and leave only the blank. A name made of nothing
// else gives an empty string.
std::string stallPlayerName() {
    std::string name = InGameLinks::current().playerName();
    const size_t first = name.find_first_not_of(std::string(" \0", 2));
    if (first == std::string::npos) return {};
    const size_t last = name.find_last_not_of(std::string(" \0", 2));
    return name.substr(first, last - first + 1);
}

// A box's number: its digits read as far as they go, 0 for none.
int64_t stallNumber(const std::string& text) {
    int64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        value = value * 10 + (ch - '0');
    }
    return value;
}

// The chat line holds the text entry: its line leaves first, as a click elsewhere would send it.
void sendChatLineFirst() {
    ChatPanel* chat = MainWindow::existingPart(&MainWindow::chatPanel);
    if (chat && chat->inputBox() && Vantrel::ImeInput::instance().getTextbox() == chat->inputBox())
        chat->send();
}

}  // namespace

std::string stallTotalText(int64_t count, int64_t unitPrice) {
    // The product is formed in 64 bits, since a 16-bit count times a 31-bit price does not fit in
    // 32. The coins step by a thousand: 3 pieces at 1234567 make 3703701, shown as 3 gold, 703
    // silver and 701 copper.
    const int64_t product = count * unitPrice;
    return tooltipText("금 : ") + std::to_string(product / 1000000) + tooltipText(" 은 : ") +
           std::to_string(product % 1000000 / 1000) + tooltipText(" 동 : ") + std::to_string(product % 1000);
}

// ---- StallKeeperPanel: building ----

StallKeeperPanel::StallKeeperPanel() = default;

void StallKeeperPanel::createChildren() {
    // Without this entry nothing is built and the child pointers stay null, which is why the other
    // methods check them.
    if (!uiEntry(2)) return;
    Platform::GfxTexture* atlas = uiAtlas(2);
    Platform::GfxTexture* chat = uiAtlas(4);
    addChild(new Vantrel::GUComponent(atlas, 0, 85, WIDTH, 647, 635, 0, STALL_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 0, 0, WIDTH, 85, 0, 647, STALL_WHITE));
    addChild(new Vantrel::GUComponent(atlas, 140, 20, 39, 17, 952, 12, STALL_WHITE));
    addChild(new Vantrel::GUButton(uiAtlas(1), 286, 9, 29, 26, 354, 596, 354, 596, 354, 622, STALL_WHITE),
             ID_HELP);
    addChild(new Vantrel::GUButton(atlas, 13, 106, 53, 18, 648, 21, 648, 21, 648, 21, STALL_WHITE), ID_TITLE);
    title_ = new Vantrel::GULabel(nullptr, 70, 110, 10, 10, 0, 0, STALL_WHITE);
    addChild(title_);
    ownerName_ = new Vantrel::GULabel(nullptr, 200, 110, 10, 10, 0, 0, STALL_WHITE);
    addChild(ownerName_);
    // This label is never shown by the code here; it serves as the store for the owner's name.
    // ownerName() reads it back, and sendChat addresses a visitor's talk to it.
    ownerName_->setVisible(false);
    // The footprint and the cells are added after the window's art so that they lie over it. Cells
    // get consecutive control ids from ID_FIRST_CELL, and onHover and onClick find the cell again
    // by subtracting that base.
    footprint_.create(*this);
    for (int cell = 0; cell < ENTRIES; ++cell)
        cells_.add(*this, cell, cellPosition(cell), atlas, ID_FIRST_CELL + cell);
    // The counts over every background, a large item's included.
    for (int cell = 0; cell < ENTRIES; ++cell) cells_.addLabel(*this, cell, 20, 26);
    tooltip_ = Descriptor::addDrawnBy(*this);
    // The descriptor gets this window as its source of stall prices, so it must not use it after
    // the window is gone.
    tooltip_->setStallPrices(this);
    thumbButton_ = new Vantrel::GUButton(chat, THUMB_X, TRACK_Y + chat_.thumb(), 15, THUMB_HEIGHT, 287, 681,
                                         287, 681, 287, 681, STALL_WHITE);
    addChild(thumbButton_, ID_THUMB);
    addChild(new Vantrel::GUButton(chat, 290, 485, 15, 12, 291, 456, 291, 456, 287, 669, STALL_WHITE),
             ID_SCROLL_UP);
    addChild(new Vantrel::GUButton(chat, 290, 606, 15, 12, 291, 544, 291, 544, 287, 690, STALL_WHITE),
             ID_SCROLL_DOWN);
    chat_.createRows(*this, 16, 478, 40, STALL_WHITE, ID_FIRST_CHAT_ROW);
    addChild(new Vantrel::GUButton(atlas, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, STALL_WHITE),
             ID_CLOSE);
    revisit_ = new Vantrel::GUButton(atlas, 65, 665, 113, 41, 598, 891, 598, 891, 598, 932, STALL_WHITE);
    addChild(revisit_, ID_REVISIT);
    dock_ = new Vantrel::GUButton(atlas, 20, 670, 43, 27, 951, 775, 951, 775, 951, 803, STALL_WHITE);
    addChild(dock_, ID_DOCK);
    undock_ = new Vantrel::GUButton(atlas, 20, 670, 43, 27, 951, 719, 951, 719, 951, 747, STALL_WHITE);
    addChild(undock_, ID_UNDOCK);
    // All three start hidden. openAsVisitor brings up the revisit button, showOwnerControls one of
    // the docking pair, and close() hides them all again.
    for (Vantrel::GUButton* b : {revisit_, dock_, undock_}) b->setVisible(false);
    chatBox_ = new Vantrel::GUTextbox(nullptr, 19, 626, 262, 18, 0, 0, STALL_WHITE);
    chatBox_->maxLength_ = CHAT_BOX_BYTES;
    addChild(chatBox_, ID_CHAT_BOX);
    // The canvas has no size and shows nothing itself. drawModels uses it to bracket the drawing
    // of the item models.
    canvas_ = new Vantrel::GUCanvas3D(nullptr, 0, 0, 0, 0, 0, 0, STALL_WHITE);
    addChild(canvas_);
    updateTransform();
}

// Gives out only the buttons whose state changes while the window lives; any other id answers
// null.
Vantrel::GUButton* StallKeeperPanel::button(int id) const {
    switch (id) {
        case ID_REVISIT:
            return revisit_;
        case ID_DOCK:
            return dock_;
        case ID_UNDOCK:
            return undock_;
        case ID_THUMB:
            return thumbButton_;
        default:
            return nullptr;
    }
}

// ---- Opening and closing ----

void StallKeeperPanel::setOpen(bool open) {
    CompanionWindow::setOpen(open);
}

// Marks the window as someone else's stall, which bars withdrawing and retitling, lets takeItem
// work, and sends talk to the owner by name.
void StallKeeperPanel::openAsVisitor() {
    setOpen(true);
    owner_ = false;
    if (revisit_) revisit_->setVisible(true);
}

// The two buttons share one place on the window, so exactly one may be visible: dock while the
// stall stands beside the inventory, undock while it lies over it.
void StallKeeperPanel::showOwnerControls() {
    if (dock_) dock_->setVisible(!docked_);
    if (undock_) undock_->setVisible(docked_);
}

// Ends the visit but keeps the goods: entries_, the title and the talk stay until clearItems is
// called. The text entry is given back first, so typing does not go on into a window that is
// leaving.
void StallKeeperPanel::close() {
    if (chatBox_) {
        chatBox_->setText("");
        chatBox_->loseFocus();
    }
    setOpen(false);
    for (Vantrel::GUButton* b : {revisit_, dock_, undock_})
        if (b) b->setVisible(false);
    // slide() leaves its docked branch only when the window is closed or undocked. Clearing the
    // flag also makes the next stall open in the normal place.
    docked_ = false;
    // Wipes the whole record of the visited stall in the item layer, so nothing of this visit is
    // left for the next one.
    std::memset(stallItems().visitedStall(), 0, ItemActionManager::VISITED_STALL_SIZE);
}

// Empties the entries, the models and the item layer's grid together, because a grid number left
// behind would point at an entry that no longer holds anything. The owner flag falls too, so a
// caller that opens an own stall afterwards must set it again.
void StallKeeperPanel::clearItems() {
    entries_.fill(StallEntry{});
    cells_.clearAll();
    if (title_) title_->setText("", 0);
    if (ownerName_) ownerName_->setVisible(false);
    owner_ = false;
    chat_.clear();
    ItemActionManager& items = stallItems();
    items.clearStallGrid();
    // An item on the mouse stays there when either the item layer or the inventory window says it
    // came from the bag. In the remaining case it is let go, since the goods it belonged to have
    // just been cleared.
    if (items.isHoldingItem() && !items.isHeldFromBag()) {
        const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
        if (inventory == nullptr || inventory->heldFrom() != ItemPanel::HELD_BAG) items.clearHeldBagItem();
    }
}

void StallKeeperPanel::setTitle(const char* title) {
    if (title_) title_->setText(title ? title : "", 0);
}

void StallKeeperPanel::setOwnerName(const char* name) {
    if (ownerName_) ownerName_->setText(name ? name : "", 0);
}

const std::string& StallKeeperPanel::title() const {
    // A lasting empty string lets the method return a reference even before the label exists.
    static const std::string none;
    return title_ ? title_->getText() : none;
}

const std::string& StallKeeperPanel::ownerName() const {
    static const std::string none;
    return ownerName_ ? ownerName_->getText() : none;
}

// ---- Entries and models ----

void StallKeeperPanel::refreshItems() {
    cells_.clearAll();
    const Vantrel::GUPoint screen = getAbsolutePosition();
    for (int e = 0; e < ENTRIES; ++e) {
        const StallEntry& entry = entries_[e];
        if (entry.slot.itemId == 0 || findItem(entry.slot.itemId) == nullptr) continue;
        if (!ItemGrid::onGrid(entry.slot.row, entry.slot.column, ROWS, COLUMNS)) {
            offGrid_.report("stall", e, entry.slot.row, entry.slot.column);
            continue;
        }
        // An item has one model, kept under its top left cell. In a grid ten columns wide, row 2
        // and column 3 would give cell 23. The other cells a large item covers have no model of
        // their own but still name its entry in the grid.
        cells_.show(entry.slot.row * COLUMNS + entry.slot.column, entry.slot.itemId, screen);
    }
    stallItems().buildStallGrid();
}

void StallKeeperPanel::followWindow() {
    // The models are placed in screen coordinates, so they have to be moved along whenever the
    // window moves.
    cells_.follow(getAbsolutePosition());
}

// Returns the entry's index plus one, and 0 for a free cell or one out of range. Entry 4 is stored
// as 5, so users subtract one and must treat -1 as nothing there.
int StallKeeperPanel::getGridCell(int cell) const {
    if (cell < 0 || cell >= ENTRIES) return 0;
    return stallItems().stallCell(cell / COLUMNS, cell % COLUMNS);
}

StallEntry StallKeeperPanel::getSlotItem(int cell) const {
    // A free cell names no entry: the quantity entry asking for a cell the seller emptied gets nothing.
    const int entry = getGridCell(cell) - 1;
    return entry >= 0 && entry < ENTRIES ? entries_[entry] : StallEntry{};
}

// Checks row and column before they are joined into a cell number, since a column too large would
// otherwise slip into the next row. On false, `price` and `count` are left as they were.
bool StallKeeperPanel::entryAt(int row, int column, int32_t& price, int32_t& count) const {
    if (!ItemGrid::onGrid(row, column, ROWS, COLUMNS)) return false;
    const StallEntry entry = getSlotItem(row * COLUMNS + column);
    if (entry.slot.itemId == 0) return false;
    price = entry.price;
    count = entry.slot.count;
    return true;
}

// Counts what already lies under the held item if its top left corner went to this cell. placeHeld
// goes on only at 0, and onHover turns the same number into the footprint's look, so the mark and
// the click agree.
int StallKeeperPanel::fitTest(int cell) const {
    const ItemData* item = findItem(stallItems().heldItem().itemId);
    if (item == nullptr || item->height() == 0) return 0;
    return ItemGrid::countOccupants(cell / COLUMNS, cell % COLUMNS, item->width(), item->height(), ROWS,
                                    COLUMNS, [](int r, int c) { return stallItems().stallCell(r, c); });
}

// ---- Drawing and the slide ----

void StallKeeperPanel::drawModels() {
    // A footprint marks where the item on the mouse would go: once it left the mouse (put up through
    // the price dialog, which takes the mouse from the window), the green of its place stayed under
    // the new model and showed again when the item was sold.
    if (!stallItems().isHoldingItem()) footprint_.hide();
    // The models are drawn between beginRender and endRender. The talk rows are refreshed after
    // that, and the tooltip comes last so that no model covers it.
    if (canvas_) canvas_->beginRender();
    for (int cell = 0; cell < ENTRIES; ++cell) {
        if (!cells_.hasModel(cell)) continue;
        cells_.draw(cell);
        const StallEntry entry = getSlotItem(cell);
        if (const ItemData* item = findItem(entry.slot.itemId))
            cells_.showCount(*item, entry.slot.row, entry.slot.column, entry.slot.count);
    }
    if (canvas_) canvas_->endRender();
    chat_.refresh();
    if (tooltip_) tooltip_->drawOver();
}

// Moves the window one step per call. While open and docked it ignores the usual resting place and
// moves to the screen's right edge; in every other state the base class does the sliding.
void StallKeeperPanel::slide() {
    if (!(isOpen() && docked_)) {
        CompanionWindow::slide();
        // Hidden, it gives the text entry back.
        if (!isVisible() && chatBox_ && Vantrel::ImeInput::instance().getTextbox() == chatBox_)
            chatBox_->loseFocus();
        return;
    }
    // Docked: over the inventory, which moves off to the right.
    const int target = Vantrel::guiScreenWidth() - WIDTH;
    if (x_ >= target) return;
    // The last step is cut short so that the window stops exactly on the target. With a step of 40
    // and a target of 700, an x of 675 goes to 700 and not to 715.
    x_ = target - x_ < STEP ? target : x_ + STEP;
    updateTransform();
    followWindow();
}

// ---- The chat box ----

void StallKeeperPanel::addChatLine(const std::string& text, uint32_t colour) {
    chat_.add(text, 0, colour);
}

void StallKeeperPanel::scrollBy(int delta) {
    chat_.scrollBy(delta);
    placeThumb();
}

// The thumb's place is derived from the scroll position held by chat_, so this has to follow each
// change of that position made by a button or by dragging.
void StallKeeperPanel::placeThumb() {
    if (thumbButton_) thumbButton_->setRect(THUMB_X, TRACK_Y + chat_.thumb(), 15, THUMB_HEIGHT);
    updateTransform();
}

void StallKeeperPanel::focusChat() {
    // A stall sliding out after its close takes no more talk: its box would keep the text entry once
    // the window hid, and the Enter key would then reach neither chat line.
    if (chatBox_ == nullptr || !isOpen()) return;
    chatBox_->inputMask_ = Vantrel::GUTextbox::MASK_PRINTABLE;
    chatBox_->gainFocus();
    updateTransform();
}

// Takes the line through three gates in order: a console line, the word filter, then talk. The box
// gives up the text entry in every case, so focusChat is needed before the next line. An empty
// line is not sent.
void StallKeeperPanel::sendChat() {
    if (chatBox_ == nullptr) return;
    chatBox_->loseFocus();
    const std::string text = chatBox_->getText();
    // While a stall is shown the Enter key belongs to its chat line, so a developer's console line
    // is taken here as on the chat line (in developer mode only; otherwise it is stall talk).
    if (!text.empty() && InGameLinks::current().runConsoleLine(text)) {
        chatBox_->setText("");
        updateTransform();
        return;
    }
    const std::string speaker = stallPlayerName() + " : ";
    if (Vantrel::CurseFilter::instance().contains(text.c_str())) {
        // The refusal stays in the box, in place of the line.
        const std::string& refused = tooltipText(STALL_REFUSED_WORD);
        chatBox_->setText(refused.c_str());
        addChatLine(speaker + refused, RED);
        updateTransform();
        return;
    }
    if (!text.empty()) {
        // The speaker's own line is added here at once and does not wait for an answer from the
        // server.
        addChatLine(speaker + text, WHITE);
        // The owner's talk carries no recipient, while a visitor's is addressed to the stall
        // owner's name.
        if (owner_)
            NetHandler::instance().sendChat(CHAT_OWNER, "", text);
        else
            NetHandler::instance().sendChat(CHAT_VISITOR, ownerName().c_str(), text);
    }
    chatBox_->setText("");
    updateTransform();
}

// ---- Events ----

void StallKeeperPanel::hideTooltip() {
    if (tooltip_) tooltip_->setShown(false);
    footprint_.hide();
}

// An owner is only asked, and the stall stays open until the dialog's request has been answered. A
// visitor leaves at once. clearItems runs before close() here, while the window still counts as
// open.
void StallKeeperPanel::askToClose() {
    if (owner_) {
        Vantrel::ImeInput::instance().setEnabled(false);
        if (StallNameConfirmPanel* dialog = MainWindow::existingPart(&MainWindow::stallNameConfirmPanel))
            dialog->open(StallNameConfirmPanel::CLOSE);
        return;
    }
    clearItems();
    close();
}

void StallKeeperPanel::onEscape() {
    askToClose();
}

void StallKeeperPanel::onHover(int id) {
    const Vantrel::MouseState& mouse = Vantrel::MouseState::instance();
    const Vantrel::GUPoint at = getAbsolutePosition();
    // The mouse is taken relative to the window, because the track's place is given in the
    // window's own coordinates.
    const int x = mouse.x() - at.x, y = mouse.y() - at.y;
    // This test goes by position and not by control id, so dragging goes on anywhere along the
    // track, even when the pointer has left the thumb itself.
    if (x >= THUMB_X && x <= THUMB_X + 15 && y >= TRACK_Y && y <= TRACK_Y + TRACK_HEIGHT &&
        mouse.isButtonDown(STALL_LEFT)) {
        chat_.dragThumb(y - TRACK_Y);
        placeThumb();
        return;
    }
    // Ids below ID_FIRST_CELL give a negative number here and so fall out together with those past
    // the last cell.
    const int cell = id - ID_FIRST_CELL;
    if (cell < 0 || cell >= ENTRIES) {
        hideTooltip();
        return;
    }
    ItemActionManager& items = stallItems();
    // With an item on the mouse the window shows where it would land, and no tooltip, so the two
    // never cover each other.
    if (items.isHoldingItem()) {
        if (tooltip_) tooltip_->setShown(false);
        const ItemData* item = findItem(items.heldItem().itemId);
        const Vantrel::GUPoint place = cellPosition(cell);
        if (item)
            footprint_.show(ItemGrid::footprintFor(fitTest(cell)), place.x, place.y, item->width(),
                            item->height());
        else
            footprint_.hide();
        return;
    }
    footprint_.hide();
    const StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel);
    const StallEntry entry = getSlotItem(cell);
    // The tooltip also stays away while the quantity dialog is up, and it is hidden over a free
    // cell, for which getSlotItem gives an empty entry.
    if (tooltip_ && entry.slot.itemId != 0 && !(quantity && quantity->isVisible()))
        tooltip_->showItem(Descriptor::STALL, entry.slot.itemId, cell, cellPosition(cell));
    else if (tooltip_)
        tooltip_->setShown(false);
}

bool StallKeeperPanel::onEvent(Vantrel::Event* event) {
    // The base class goes first, because its handling decides whether a child took the click and
    // which control id onClick then reads as active.
    const bool taken = CompanionWindow::onEvent(event);
    if (event == nullptr || !isVisible() || event->type != Vantrel::EVENT_MOUSE_CLICK) return taken;
    // While a notice is waiting for its answer, clicks must not start stall actions behind it.
    if (MessageNotifier::instance().isPending()) return false;
    return onClick(*event, taken);
}

// Asks for an entry to be taken off the stall. The record begins with 0 for taking down, then the
// bag slot the item came from, the entry, row and column; the other bytes stay 0. The entry itself
// remains until the stall is updated.
void StallKeeperPanel::withdraw(int cell) {
    const int entry = getGridCell(cell) - 1;
    if (entry < 0 || entry >= ENTRIES) return;
    const StallEntry& e = entries_[entry];
    const uint8_t record[12] = {0, e.sellerBagSlot, stallByte(entry), e.slot.row, e.slot.column};
    stallItems().requestStallRegister(record);
}

void StallKeeperPanel::placeHeld(int cell) {
    if (fitTest(cell) != 0) return;
    ItemActionManager& items = stallItems();
    int entry = -1;
    uint8_t occupant = 0;
    const int row = cell / COLUMNS, column = cell % COLUMNS;
    // The item layer either finishes the placing itself, in which case nothing is left to do, or
    // fills in the entry number that the new registration is to use.
    if (items.placeHeldInStall(row, column, entry, occupant)) return;
    // The same record as in withdraw, but led by 1 for putting up. Bytes 6 to 11 are still 0 here;
    // the price dialog fills in count and price before it sends the record.
    const uint8_t record[12] = {1, stallByte(items.heldItem().slot), stallByte(entry), stallByte(row),
                                stallByte(column)};
    if (StallPriceConfirmPanel* price = MainWindow::existingPart(&MainWindow::stallPriceConfirmPanel))
        price->open(record);
}

// Only a visitor takes goods this way. A stackable item first asks how many are wanted and stays
// on the stall meanwhile; any other item goes straight to the mouse with its whole count.
void StallKeeperPanel::takeItem(int cell) {
    const int entry = getGridCell(cell) - 1;
    if (entry < 0 || entry >= ENTRIES || owner_) return;
    const StallEntry& e = entries_[entry];
    const ItemData* item = findItem(e.slot.itemId);
    if (item == nullptr) return;
    if (item->stacks()) {
        if (StackCountPanel* quantity = MainWindow::existingPart(&MainWindow::stackCountPanel))
            quantity->openCount(StackCountPanel::SOURCE_STALL, cell);
        return;
    }
    ItemActionManager& items = stallItems();
    // The item's first two word bytes travel with its place on the grid, so the held item still
    // knows where on the stall it belongs.
    const uint8_t word[4] = {e.slot.word[0], e.slot.word[1], e.slot.row, e.slot.column};
    items.holdStallItem(word, e.slot.itemId, e.slot.count, entry, true);
    if (ItemGrid::onGrid(e.slot.row, e.slot.column, ROWS, COLUMNS))
        cells_.clear(e.slot.row * COLUMNS + e.slot.column);
    // The order matters: entries_ still holds the item, so the grid is rebuilt first and the
    // item's number is taken out afterwards. The other way round, the rebuild could put it back.
    items.buildStallGrid();
    items.removeFromStallGrid(stallByte(entry + 1));
}

bool StallKeeperPanel::onClick(const Vantrel::Event& event, bool taken) {
    const int id = getActiveId();
    const int cell = id - ID_FIRST_CELL;
    const bool onCell = taken && cell >= 0 && cell < ENTRIES;
    ItemActionManager& items = stallItems();
    // The right button has one use, the owner's taking down of an entry. It needs a free mouse and
    // a cell that is not empty; otherwise the click is reported as not taken.
    if (event.args[2] == STALL_RIGHT) {
        if (!owner_ || items.isHoldingItem() || !onCell || getGridCell(cell) == 0) return false;
        withdraw(cell);
        return true;
    }
    if (event.args[2] != STALL_LEFT) return taken;
    if (items.isHoldingItem()) {
        if (!onCell || !hitTest(static_cast<int>(event.args[0]), static_cast<int>(event.args[1])))
            return taken;
        // An item lifted from this stall is put back by any click on a cell, whichever one it is:
        // the hold is dropped and refreshItems lays the item out at its old place again. Only an
        // item held from the bag goes on to placeHeld.
        if (items.liftedFromStall()) {
            items.clearHeldStallItem();
            refreshItems();
        } else {
            const ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel);
            if (inventory && inventory->heldFrom() == ItemPanel::HELD_BAG) placeHeld(cell);
        }
        return true;
    }
    if (onCell) {
        takeItem(cell);
        return true;
    }
    if (!taken) return false;
    switch (id) {
        case ID_TITLE:
            if (!owner_) return false;
            if (StallNameConfirmPanel* dialog = MainWindow::existingPart(&MainWindow::stallNameConfirmPanel))
                dialog->open(StallNameConfirmPanel::CHANGE);
            return true;
        case ID_SCROLL_UP:
            // Up is the positive direction for scrollBy, toward the older lines.
            scrollBy(1);
            return true;
        case ID_SCROLL_DOWN:
            scrollBy(-1);
            return true;
        case ID_CLOSE:
            askToClose();
            return true;
        case ID_CHAT_BOX:
            // The chat line sends what it holds before the stall's box takes the text entry away
            // from it.
            sendChatLineFirst();
            focusChat();
            return true;
        case ID_HELP:
            InGameLinks::current().openHelp(STALL_HELP_COLUMN, tooltipText(STALL_HELP_TOPIC).c_str());
            return true;
        case ID_REVISIT: {
            const uint32_t now = Platform::timeGetTime();
            // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to
            // 0x00000100 is 0x200, or 512 ms. The flag lets the first click through whatever the
            // clock says. A click that comes too soon is still taken, but sends nothing.
            if (revisited_ && now - revisitAt_ < REVISIT_MS) return true;
            revisited_ = true;
            revisitAt_ = now;
            items.requestVisitStall(SocialState::instance().selectedPlayerId());
            return true;
        }
        case ID_DOCK:
        case ID_UNDOCK:
            docked_ = id == ID_DOCK;
            showOwnerControls();
            return true;
        default:
            return taken;
    }
}

// ---- The dialogs ----

StallDialog::StallDialog(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

// Builds what both dialogs share. The message label is as wide as the dialog, so that centred text
// sits in its middle, and it stays empty until a dialog sets it.
void StallDialog::addButtons() {
    Platform::GfxTexture* atlas = uiAtlas(2);
    addChild(new Vantrel::GUButton(atlas, 55, 135, 113, 40, 302, 860, 302, 860, 415, 860, STALL_WHITE),
             ID_OK);
    addChild(new Vantrel::GUButton(atlas, 174, 135, 113, 40, 302, 900, 302, 900, 415, 900, STALL_WHITE),
             ID_CANCEL);
    message_ = new Vantrel::GULabel(nullptr, 0, 50, WIDTH, 12, 0, 0, STALL_WHITE);
    addChild(message_);
}

void StallNameConfirmPanel::createChildren() {
    if (!uiEntry(2)) return;
    addButtons();
    caption_ = new Vantrel::GULabel(nullptr, 25, 75, 12, 12, 0, 0, STALL_WHITE);
    caption_->setText(tooltipText(STALL_TITLE_CAPTION).c_str(), 0);
    addChild(caption_);
    frame_ = new Vantrel::GUComponent(uiAtlas(2), 55, 75, 274, 18, 419, 1003, STALL_WHITE);
    addChild(frame_);
    box_ = new Vantrel::GUTextbox(nullptr, 60, 80, 274, 18, 0, 0, STALL_WHITE);
    // The limit matches the number of bytes submit copies, so a typed title is not cut short
    // there.
    box_->maxLength_ = TITLE_BYTES;
    addChild(box_, ID_FIRST_BOX);
    updateTransform();
}

const std::string& StallNameConfirmPanel::message() const {
    static const std::string none;
    return message_ ? message_->getText() : none;
}

// One dialog serves three questions. Opening and changing show the title row and focus its box,
// while closing hides the row and leaves only the message and the buttons. The chat line is sent
// before the box asks for the text entry, which would otherwise take it from an unsent line.
void StallNameConfirmPanel::open(Mode mode) {
    setVisible(true);
    mode_ = mode;
    sendChatLineFirst();
    const bool titled = mode != CLOSE;
    const char* text = mode == OPEN     ? STALL_OPEN_MESSAGE
                       : mode == CHANGE ? STALL_CHANGE_MESSAGE
                                        : STALL_CLOSE_MESSAGE;
    if (message_) message_->setText(tooltipText(text).c_str(), STALL_CENTRED);
    for (Vantrel::GUComponent* c :
         {static_cast<Vantrel::GUComponent*>(caption_), frame_, static_cast<Vantrel::GUComponent*>(box_)})
        if (c) c->setVisible(titled);
    if (titled && box_) box_->gainFocus();
    updateTransform();
}

void StallNameConfirmPanel::submit() {
    const std::string title = box_ ? box_->getText() : std::string();
    // An empty title is refused for opening and changing, and the dialog stays up for another try.
    // The close question has no title to check.
    if (mode_ != CLOSE && title.empty()) {
        MessageNotifier::instance().showError(NOTICE_NO_TITLE);
        return;
    }
    // The first byte is the mode, and the title follows from byte 1 without a length. The array
    // starts out zeroed, so the bytes after a short title are 0.
    uint8_t request[32] = {static_cast<uint8_t>(mode_)};
    // The close question sends no title, whatever the box still holds.
    if (mode_ != CLOSE) std::memcpy(request + 1, title.data(), std::min<size_t>(title.size(), TITLE_BYTES));
    // Stays up: the stall's reply hides it.
    stallItems().requestOpenStall(request);
}

void StallNameConfirmPanel::cancel() {
    setVisible(false);
    if (box_) {
        box_->setText("");
        box_->loseFocus();
    }
    // Giving up the title of a new stall also gives up the stall, so its window closes. Cancelling
    // a change or a close leaves the running stall as it is.
    if (mode_ == OPEN) {
        if (StallKeeperPanel* stall = MainWindow::existingPart(&MainWindow::stallKeeperPanel)) {
            stall->close();
            stall->setOwner(false);
        }
    }
}

bool StallNameConfirmPanel::onControl(int id) {
    if (id == ID_OK)
        submit();
    else if (id == ID_CANCEL)
        cancel();
    else if (id == ID_FIRST_BOX && box_)
        box_->gainFocus();
    else
        return false;
    return true;
}

bool StallNameConfirmPanel::onEvent(Vantrel::Event* event) {
    // Enter acts when the key is released, and the event ends here so that the base class does not
    // see it too.
    if (event && isVisible() && event->type == Vantrel::EVENT_KEY_UP && event->args[0] == KEY_ENTER) {
        submit();
        return true;
    }
    return StallDialog::onEvent(event);
}

void StallPriceConfirmPanel::createChildren() {
    if (!uiEntry(2)) return;
    addButtons();
    if (message_) message_->setText(tooltipText(STALL_PRICE_MESSAGE).c_str(), STALL_CENTRED);
    auto* countCaption = new Vantrel::GULabel(nullptr, 25, 75, 12, 12, 0, 0, STALL_WHITE);
    countCaption->setText(tooltipText(STALL_COUNT_CAPTION).c_str(), 0);
    addChild(countCaption);
    auto* priceCaption = new Vantrel::GULabel(nullptr, 155, 75, 12, 12, 0, 0, STALL_WHITE);
    priceCaption->setText(tooltipText(STALL_PRICE_CAPTION).c_str(), 0);
    addChild(priceCaption);
    total_ = new Vantrel::GULabel(nullptr, 155, 100, 12, 12, 0, 0, STALL_WHITE);
    addChild(total_);
    addChild(new Vantrel::GUComponent(uiAtlas(2), 55, 75, 60, 18, 693, 1003, STALL_WHITE));
    addChild(new Vantrel::GUComponent(uiAtlas(2), 185, 75, 60, 18, 693, 1003, STALL_WHITE));
    countBox_ = new Vantrel::GUTextbox(nullptr, 60, 80, 60, 18, 0, 0, STALL_WHITE);
    // Both boxes accept digits only, which is what stallNumber can read. The length limits keep
    // the numbers short enough for it.
    countBox_->inputMask_ = Vantrel::GUTextbox::MASK_DIGITS;
    countBox_->maxLength_ = COUNT_DIGITS;
    addChild(countBox_, ID_FIRST_BOX);
    priceBox_ = new Vantrel::GUTextbox(nullptr, 190, 80, 60, 18, 0, 0, STALL_WHITE);
    priceBox_->inputMask_ = Vantrel::GUTextbox::MASK_DIGITS;
    priceBox_->maxLength_ = PRICE_DIGITS;
    addChild(priceBox_, ID_FIRST_BOX + 1);
    updateTransform();
}

const std::string& StallPriceConfirmPanel::total() const {
    static const std::string none;
    return total_ ? total_->getText() : none;
}

void StallPriceConfirmPanel::open(const uint8_t (&record)[12]) {
    if (total_) total_->setText("", 0);
    if (priceBox_) priceBox_->setText("");
    count_ = price_ = 0;
    setVisible(true);
    const PlayerData& player = PlayerData::instance();
    const int bagSlot = record[1];
    if (bagSlot >= PlayerBagBlock::BAG_SLOTS) return;
    // The item is looked up in the player's bag by the record's slot, since the record itself does
    // not say what the item is.
    const ItemSlot& slot = player.bag.bag[bagSlot];
    const ItemData* item = findItem(slot.itemId);
    if (item == nullptr) return;
    // The record is kept until confirm adds count and price. The held count is kept beside it as
    // the upper limit for what readTyped accepts.
    std::memcpy(record_, record, sizeof record_);
    stackable_ = item->stacks();
    heldCount_ = slot.count;
    if (countBox_ == nullptr || priceBox_ == nullptr) return;
    // A stack starts at the count box with both boxes empty. A single item has its count fixed at
    // 1, so the text entry goes straight to the price.
    if (stackable_) {
        priceBox_->loseFocus();
        priceBox_->setText("");
        countBox_->gainFocus();
        countBox_->setText("");
    } else {
        count_ = 1;
        countBox_->setText("1");
        countBox_->loseFocus();
        priceBox_->gainFocus();
        priceBox_->setText("");
    }
}

// The item goes back from the mouse to the bag, since nothing was registered. Count and price are
// cleared so that the next item does not start with these numbers.
void StallPriceConfirmPanel::cancel() {
    if (ItemPanel* inventory = MainWindow::existingPart(&MainWindow::itemPanel))
        inventory->returnHeldItem(ItemPanel::HELD_BAG);
    for (Vantrel::GUTextbox* box : {countBox_, priceBox_})
        if (box) box->loseFocus();
    if (total_) total_->setText("", 0);
    if (priceBox_) priceBox_->setText("");
    count_ = price_ = 0;
    setVisible(false);
}

// Reads only the box that holds the text entry and brings its number into range. With 20 pieces
// held, a typed 35 becomes 20 and a typed 0 becomes 1; a single item stays at 1 whatever is typed.
// The price is at least 1 and at most INT32_MAX.
void StallPriceConfirmPanel::readTyped() {
    const Vantrel::GUTextbox* focused = Vantrel::ImeInput::instance().getTextbox();
    if (focused == countBox_ && countBox_) {
        const int64_t typed = stallNumber(countBox_->getText());
        if (!stackable_)
            count_ = 1;
        else
            count_ = typed > heldCount_ ? heldCount_ : typed <= 0 ? 1 : static_cast<int32_t>(typed);
    } else if (focused == priceBox_ && priceBox_) {
        const int64_t typed = stallNumber(priceBox_->getText());
        price_ = typed <= 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(typed, INT32_MAX));
    }
    showTotal();
}

// Writes the corrected numbers back into both boxes, so the player sees the values the total was
// worked out from.
void StallPriceConfirmPanel::showTotal() {
    if (countBox_) countBox_->setText(std::to_string(count_).c_str());
    if (priceBox_) priceBox_->setText(std::to_string(price_).c_str());
    if (total_) total_->setText(stallTotalText(count_, price_).c_str(), 0);
}

void StallPriceConfirmPanel::confirm() {
    if (countBox_ == nullptr || priceBox_ == nullptr) return;
    if (countBox_->getText().empty()) {
        MessageNotifier::instance().showError(NOTICE_NO_COUNT);
        return;
    }
    if (priceBox_->getText().empty()) {
        MessageNotifier::instance().showError(NOTICE_NO_PRICE);
        return;
    }
    // The count is cut to 16 bits because the record has only two bytes for it, and the price to
    // the range of a signed 32-bit number.
    count_ = static_cast<int32_t>(std::min<int64_t>(stallNumber(countBox_->getText()), UINT16_MAX));
    price_ = static_cast<int32_t>(std::min<int64_t>(stallNumber(priceBox_->getText()), INT32_MAX));
    countBox_->loseFocus();
    priceBox_->loseFocus();
    // The Enter that confirmed does not also open the stall's chat line.
    if (MainWindow* screen = MainWindow::existing()) screen->setEnterGuardTime(Platform::timeGetTime());
    setVisible(false);
    // Both numbers go in with the low byte first: a count of 300 (0x012C) fills bytes 6 and 7 with
    // 2C 01, and a price of 70000 (0x00011170) fills bytes 8 to 11 with 70 11 01 00. The bytes
    // before them are those placeHeld wrote.
    record_[6] = static_cast<uint8_t>(count_);
    record_[7] = static_cast<uint8_t>(count_ >> 8);
    for (int i = 0; i < 4; ++i)
        record_[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(price_) >> (8 * i));
    stallItems().requestStallRegister(record_);
}

bool StallPriceConfirmPanel::onControl(int id) {
    if (id == ID_OK) {
        confirm();
    } else if (id == ID_CANCEL) {
        cancel();
    } else if (id == ID_FIRST_BOX || id == ID_FIRST_BOX + 1) {
        // The old box lets go of the text entry before the clicked one takes it. The order of
        // these two calls must stay, or the late release could undo the new focus.
        Vantrel::GUTextbox* from = id == ID_FIRST_BOX ? priceBox_ : countBox_;
        Vantrel::GUTextbox* to = id == ID_FIRST_BOX ? countBox_ : priceBox_;
        if (from) from->loseFocus();
        if (to) to->gainFocus();
    } else {
        return false;
    }
    return true;
}

bool StallPriceConfirmPanel::onEvent(Vantrel::Event* event) {
    // While the dialog is visible it takes every released key except Esc, which goes on to the
    // base class. Enter confirms, Tab changes boxes, and any other key makes the typed number be
    // read and the total shown again.
    if (event && isVisible() && event->type == Vantrel::EVENT_KEY_UP && event->args[0] != KEY_ESCAPE) {
        const intptr_t key = event->args[0];
        if (key == KEY_ENTER) {
            confirm();
        } else if (key == KEY_TAB) {
            // Tab changes boxes only for a stack; with a single item the count is fixed and the
            // price keeps the text entry.
            if (stackable_ && countBox_ && priceBox_) {
                const bool onCount = Vantrel::ImeInput::instance().getTextbox() == countBox_;
                (onCount ? countBox_ : priceBox_)->loseFocus();
                (onCount ? priceBox_ : countBox_)->gainFocus();
            }
        } else {
            readTyped();
        }
        return true;
    }
    return StallDialog::onEvent(event);
}
