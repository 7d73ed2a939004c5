/*
 * Builds the emote window, handles its input and keeps the player's shortcut lines. The emote
 * table is sorted into a layout, the layout becomes widgets on two page panels, and the stored
 * lines are then loaded into the captions of the text buttons. Those captions are the working
 * copy: a commit writes the edit box into one of them and saves them, and sending reads from them.
 * One edit box, moved from row to row, serves page 0, with editingRow_ naming the row it covers.
 * Storage, the picked icon and the action message go through a replaceable links object, so the
 * panel itself touches neither the ini file nor the session.
 */
#include "imbrel/screen/emoticonpanel.h"

#include <algorithm>
#include <atomic>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/screen/chatinput.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/nethandler.h"
#include "platform/inifile.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "vantrel/gui/vgutextbox.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;

namespace {

constexpr uint32_t EMOTE_WHITE = 0xFFFFFFFFu;
constexpr int EMOTE_HELP_COLUMN = 2;
// "행동아이콘 (단축키 K)": the window's help topic.
constexpr const char* EMOTE_HELP_TOPIC =
    "\xC7\xE0\xB5\xBF\xBE\xC6\xC0\xCC\xC4\xDC (\xB4\xDC\xC3\xE0\xC5\xB0 K)";
constexpr int EMOTE_PAGE_Y = 127;
// Where the editor lands over a row's text: the page's place plus the row's.
constexpr int EMOTE_EDIT_OFFSET_Y = 130;
// A record of category 0 becomes a shortcut row on page 0, one of category 1 an emote on page 1. A
// record of another category is dropped without being listed as skipped.
constexpr uint8_t EMOTE_ROW_CATEGORY = 0, EMOTE_ICON_CATEGORY = 1;

EmoteLinks defaultEmoteLinks;
// Null means the defaults above. The atomic covers only the pointer, not the lifetime of the
// object, so an installed object has to outlive every reference that current() handed out.
std::atomic<EmoteLinks*> installedEmoteLinks{nullptr};

// The name is read on each call, so the player's data must be filled in before the shortcuts are
// loaded or saved; otherwise they go under another section.
std::string emoteShortcutSection() {
    return std::string(PlayerData::instance().info.name()) + "_CHATSHORTCUT";
}
// Rows count from 0 and keys from 1: row 0 is SHIFT_1, row 8 is SHIFT_9.
std::string emoteShortcutKey(int row) {
    return "SHIFT_" + std::to_string(row + 1);
}
void emoteLog(const std::string& line) {
    Tovask::logWrite("ui", Tovask::LOG_WARNING, line.c_str(), -1);
}

}  // namespace

// ---- EmoteLinks defaults

std::string EmoteLinks::readShortcut(int row) const {
    return Platform::IniFile(Platform::optionIniPath())
        .readString(emoteShortcutSection(), emoteShortcutKey(row), SHORTCUT_BUFFER);
}
bool EmoteLinks::writeShortcut(int row, const std::string& text) {
    return Platform::IniFile(Platform::optionIniPath())
        .writeString(emoteShortcutSection(), emoteShortcutKey(row), text);
}
void EmoteLinks::showPickedIcon(Platform::GfxTexture* atlas, int atlasX, int atlasY) {
    if (MainWindow* screen = MainWindow::existing()) screen->showPickedIcon(atlas, atlasX, atlasY);
}
// Only the low eight bits of the key are sent, so a link key must lie in 0 to 255 to arrive
// unchanged; 300 would go out as 44.
void EmoteLinks::sendAction(int32_t linkKey) {
    NetHandler::instance().sendAction(static_cast<uint8_t>(linkKey));
}

EmoteLinks& EmoteLinks::current() {
    EmoteLinks* links = installedEmoteLinks.load();
    return links ? *links : defaultEmoteLinks;
}

void EmoteLinks::install(EmoteLinks* links) {
    installedEmoteLinks.store(links);
}

// ---- EmoticonPanel

EmoticonPanel::EmoticonPanel() = default;

// Without UI entry 1 nothing is built and the widget pointers stay null, which is why later
// methods test them. The order matters: buildRows adds to the pages, loadShortcuts fills buttons
// that buildRows made, and selectPage needs both pages and tabs. The commit inside selectPage
// saves nothing here, since no row is being edited yet.
void EmoticonPanel::createChildren() {
    if (!uiEntry(1)) return;
    Platform::GfxTexture* t1 = uiAtlas(1);
    Platform::GfxTexture* t2 = uiAtlas(2);
    Platform::GfxTexture* t4 = uiAtlas(4);
    Platform::GfxTexture* t8 = uiAtlas(8);
    frame_ = addTallWindowFrame(*this, t2, t8);
    titleImage_ = new GUComponent(t4, 125, 20, 69, 16, 921, 669, EMOTE_WHITE);
    addChild(titleImage_);
    helpButton_ = new GUButton(t1, 286, 9, 29, 26, 354, 596, 354, 596, 354, 622, EMOTE_WHITE);
    addChild(helpButton_, ID_HELP);
    for (int i = 0; i < 2; ++i) {
        pages_[static_cast<size_t>(i)] =
            new Vantrel::GUPanel(nullptr, 0, EMOTE_PAGE_Y, 318, 605, 0, 0, false, EMOTE_WHITE);
        addChild(pages_[static_cast<size_t>(i)]);
    }
    tabButtons_[0] = new GUButton(t4, 10, 96, 149, 29, 677, 694, 677, 694, 677, 724, EMOTE_WHITE);
    addChild(tabButtons_[0], ID_TAB0);
    tabButtons_[1] = new GUButton(t4, 159, 96, 149, 29, 677, 754, 677, 754, 677, 784, EMOTE_WHITE);
    addChild(tabButtons_[1], ID_TAB1);
    closeButton_ = addTallWindowClose(*this, t2, ID_CLOSE);
    editBox_ = new Vantrel::GUTextbox(t4, 60, 80, 297, 23, 518, 669, EMOTE_WHITE);
    editBox_->maxLength_ = EDIT_LENGTH;
    addChild(editBox_, ID_EDIT_BOX);
    editBox_->setVisible(false);
    buildRows();
    loadShortcuts();
    selectPage(0);
    updateTransform();
}

EmoteLayout layoutEmoticonTable() {
    std::vector<const EmoticonAssist*> records;
    forEachEmoticonRecord([&](const EmoticonAssist& e) { records.push_back(&e); });
    // The sort is stable so that records sharing a button id keep their table order. With two row
    // records for button 3, the first takes row 3 and the second is skipped; a row record with
    // button 9 is skipped too.
    std::stable_sort(records.begin(), records.end(), [](const EmoticonAssist* a, const EmoticonAssist* b) {
        return a->button() < b->button();
    });
    EmoteLayout layout;
    for (const EmoticonAssist* e : records) {
        const int32_t button = e->button();
        if (e->category() == EMOTE_ICON_CATEGORY) {
            layout.emotes.push_back(e);
        } else if (e->category() == EMOTE_ROW_CATEGORY) {
            // The text button's id less 100 names the row, so a row sits at its button id; one that
            // names no row, or a row already built, would be unreachable or hide the first.
            if (button < 0 || button >= EmoticonPanel::ROWS || layout.rows[static_cast<size_t>(button)])
                layout.skipped.push_back(e);
            else
                layout.rows[static_cast<size_t>(button)] = e;
        }
    }
    return layout;
}

// The layout only borrows table records, so the values needed after building are copied into
// Emote. Control ids carry the row: row 4 gets send button 4 and text button 104.
void EmoticonPanel::buildRows() {
    Platform::GfxTexture* t3 = uiAtlas(3);
    Platform::GfxTexture* t4 = uiAtlas(4);
    Platform::GfxTexture* names = uiAtlas(NAME_ATLAS);
    const EmoteLayout layout = layoutEmoticonTable();
    for (const EmoticonAssist* e : layout.skipped)
        emoteLog("emote table: shortcut record " + std::to_string(e->id()) + " with button " +
                 std::to_string(e->button()) + " skipped");
    for (int r = 0; r < ROWS; ++r) {
        const EmoticonAssist* e = layout.rows[static_cast<size_t>(r)];
        // A gap in the table leaves the row's three pointers null; code that uses a row has to
        // allow for that.
        if (e == nullptr) continue;
        const int x = e->x(), y = e->y();
        Row& row = rows_[static_cast<size_t>(r)];
        row.sendButton = new GUButton(t4, x, y, 92, 29, 827, 668, 827, 668, 827, 697, EMOTE_WHITE);
        pages_[0]->addChild(row.sendButton, r);
        row.titleImage = new GUComponent(names, x + 2, y + 8, 87, 13, e->labelX(), e->labelY(), EMOTE_WHITE);
        pages_[0]->addChild(row.titleImage);
        row.textButton = new GUButton(t4, x, y + 28, 297, 23, 518, 669, 518, 669, 518, 669, EMOTE_WHITE);
        pages_[0]->addChild(row.textButton, ID_TEXT_FIRST + r);
    }
    for (const EmoticonAssist* e : layout.emotes) {
        const int x = e->x(), y = e->y();
        Emote emote;
        emote.button = e->button();
        emote.linkKey = e->linkKey();
        emote.iconX = e->iconX();
        emote.iconY = e->iconY();
        emote.frame = new GUComponent(t3, x, y, 146, 49, 63, 661, EMOTE_WHITE);
        pages_[1]->addChild(emote.frame);
        emote.iconButton = new GUButton(names, x + 23, y + 11, 23, 23, e->iconX(), e->iconY(), e->iconX(),
                                        e->iconY(), e->iconX(), e->iconY(), EMOTE_WHITE);
        pages_[1]->addChild(emote.iconButton, emote.button);
        emote.nameImage =
            new GUComponent(names, x + 48, y + 16, 87, 13, e->labelX(), e->labelY(), EMOTE_WHITE);
        pages_[1]->addChild(emote.nameImage);
        emote.highlight = new GUComponent(t3, x + 20, y + 8, 29, 29, 763, 655, EMOTE_WHITE);
        pages_[1]->addChild(emote.highlight);
        emotes_.push_back(emote);
    }
}

void EmoticonPanel::loadShortcuts() {
    EmoteLinks& links = EmoteLinks::current();
    for (int r = 0; r < ROWS; ++r)
        if (GUButton* text = rows_[static_cast<size_t>(r)].textButton)
            text->setCaption(links.readShortcut(r).c_str(), 0);
}

// Writes all nine rows on each call, not just the edited one. A row without a text button is
// written as an empty string, and the result of the write is not looked at.
void EmoticonPanel::saveShortcuts() {
    EmoteLinks& links = EmoteLinks::current();
    for (int r = 0; r < ROWS; ++r) {
        const GUButton* text = rows_[static_cast<size_t>(r)].textButton;
        links.writeShortcut(r, text ? text->getCaption() : std::string());
    }
}

void EmoticonPanel::selectPage(int page) {
    if (pages_[0] == nullptr || page < 0 || page > 1) return;
    // The edit box is a child of the window, not of page 0, so hiding the page would leave it
    // showing. Committing first hides it and keeps the typed text.
    commitEdit();
    currentPage_ = static_cast<uint8_t>(page);
    pages_[0]->setVisible(page == 0);
    pages_[1]->setVisible(page == 1);
    // The selected tab shows its over image as its normal one.
    if (page == 0) {
        tabButtons_[0]->setTexturePositions(677, 724, 677, 724, 677, 724);
        tabButtons_[1]->setTexturePositions(677, 754, 677, 754, 677, 784);
    } else {
        tabButtons_[0]->setTexturePositions(677, 694, 677, 694, 677, 724);
        tabButtons_[1]->setTexturePositions(677, 784, 677, 784, 677, 784);
    }
    updateTransform();
}

// The row indexes the array unchecked, so callers must pass 0 to 8.
void EmoticonPanel::startEdit(int row) {
    Row& r = rows_[static_cast<size_t>(row)];
    if (r.textButton == nullptr || editBox_ == nullptr) return;
    Vantrel::ImeInput& ime = Vantrel::ImeInput::instance();
    // If the chat line has the input, it is sent before the focus moves. The test has to come
    // before gainFocus, while the IME still points at the chat's box.
    if (chat_ && chat_->inputBox() && ime.getTextbox() == chat_->inputBox()) {
        chat_->send();
        chat_->clearPrefilled();
    }
    // A row whose edit was still open gets its button back, with the caption it had.
    if (editingRow_ >= 0 && editingRow_ < ROWS && rows_[static_cast<size_t>(editingRow_)].textButton)
        rows_[static_cast<size_t>(editingRow_)].textButton->setVisible(true);
    editingRow_ = row;
    editBox_->gainFocus();
    // The button's position is relative to its page, the box's to the window. A button at (12, 40)
    // puts the box at (12, 170).
    const Vantrel::GUPoint at = r.textButton->getPosition();
    editBox_->setRect(at.x, at.y + EMOTE_EDIT_OFFSET_Y, 297, 23);
    editBox_->setVisible(true);
    r.textButton->setVisible(false);
    updateTransform();
}

// May be called at any time: with no row under edit it only drops the focus and writes no file.
// The caption must be set before saveShortcuts, which reads the captions and not the box.
void EmoticonPanel::commitEdit() {
    if (editBox_ == nullptr) return;
    editBox_->loseFocus();
    if (editingRow_ < 0 || editingRow_ >= ROWS) return;
    if (GUButton* text = rows_[static_cast<size_t>(editingRow_)].textButton) {
        text->setCaption(editBox_->getText().c_str(), 0);
        text->setVisible(true);
    }
    editingRow_ = -1;
    editBox_->setText("");
    editBox_->setVisible(false);
    saveShortcuts();
}

void EmoticonPanel::sendShortcut(int buttonId) {
    const uint32_t now = Platform::timeGetTime();
    // All rows share this one wait. The unsigned difference stays right when the millisecond clock
    // wraps: from 0xFFFFFF00 to 0x00000100 is 512 ms. An unset lastSend_ lets the first send
    // through whatever the clock says.
    if (lastSend_ && now - *lastSend_ < SEND_INTERVAL_MS) return;
    if (buttonId < 0 || buttonId >= ROWS || chat_ == nullptr) return;
    const GUButton* text = rows_[static_cast<size_t>(buttonId)].textButton;
    if (text == nullptr || text->getCaption().empty()) return;
    // Set only after the checks, so a click on an empty row does not start the wait.
    lastSend_ = now;
    // A stored line may be longer than the chat line takes: it is cut there, whole characters only.
    const std::string& line = text->getCaption();
    chat_->setLine(line.substr(0, Platform::cp949CutAt(line, ChatPanel::MAX_BYTES)));
    chat_->send();
}

// Searches the emote table rather than the built widgets, so it also works before createChildren.
Vantrel::GUPoint EmoticonPanel::getIconPosition(int32_t linkKey) const {
    const EmoticonAssist* e = findEmoticonByLinkKey(linkKey);
    if (e == nullptr) return {0, 0};
    return {e->iconX(), e->iconY()};
}

void EmoticonPanel::setCurrentEmoticon(int32_t linkKey) {
    currentEmoticon_ = linkKey;
    EmoteLinks::current().sendAction(linkKey);
}

// Takes the first emote with this id, and an unknown id changes nothing. The pick stays until
// clearPickedEmoticon resets it to -1.
void EmoticonPanel::pickEmote(int buttonId) {
    for (const Emote& e : emotes_) {
        if (e.button != buttonId) continue;
        ScreenServices::current().playSound(SOUND_PICK);
        pickedEmoticon_ = e.linkKey;
        EmoteLinks::current().showPickedIcon(uiAtlas(NAME_ATLAS), e.iconX, e.iconY);
        return;
    }
}

void EmoticonPanel::draw() {
    const bool wasVisible = isVisible();
    SideWindow::draw();
    // Closing only starts the slide, so the edit is committed here, in the one draw call where the
    // window goes from visible to hidden. Comparing both states keeps it from running again on
    // later frames.
    if (wasVisible && !isVisible() && !isOpen()) commitEdit();
}

bool EmoticonPanel::onEvent(Vantrel::Event* event) {
    // The children see the event first; the id read from getActiveId below depends on that.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (event == nullptr || !isVisible()) return taken;
    ScreenServices& services = ScreenServices::current();
    const bool escape = event->type == Vantrel::EVENT_KEY_UP && event->args[0] == KEY_ESCAPE;
    const bool click = event->type == Vantrel::EVENT_MOUSE_CLICK;
    // During the wait for revival, Escape and clicks bring the notice and stop here, before any of
    // the window's own actions.
    if ((escape || click) && services.waitingForRevival()) {
        services.showNotice(NOTICE_WAITING_FOR_REVIVAL);
        return false;
    }
    if (escape) {
        setOpen(false);
        return true;
    }
    if (!click || event->args[2] != 1 || !taken) return taken;
    const int id = getActiveId();
    switch (id) {
        case ID_TAB0:
        case ID_TAB1:
            selectPage(id - ID_TAB0);
            return true;
        case ID_CLOSE:
            setOpen(false);
            return true;
        case ID_HELP:
            InGameLinks::current().openHelp(EMOTE_HELP_COLUMN, EMOTE_HELP_TOPIC);
            return true;
        default:
            break;
    }
    // Ids overlap between the pages: 3 is the send button of row 3 on page 0 but an emote on page
    // 1, so the page has to be checked as well. Emote ids must stay below 200, where the window's
    // own controls begin.
    if (currentPage_ == 1 && id >= 0 && id < ID_TAB0) {
        pickEmote(id);
        return true;
    }
    if (currentPage_ == 0 && id >= ID_TEXT_FIRST && id < ID_TEXT_FIRST + ROWS) {
        startEdit(id - ID_TEXT_FIRST);
        return true;
    }
    if (currentPage_ == 0 && id >= 0 && id < ROWS) {
        sendShortcut(id);
        return true;
    }
    return taken;
}
