/*
 * Runs the dialogs in which a player looks through, takes, advances and gives up quests and reads
 * what a finished step brought. The list window is filled from the current NPC, and a click on a
 * row leads either to the talk window or to the list of unmet conditions. Refusing in the talk
 * window brings the list back, while accepting, advancing and giving up send a request that
 * carries a slot number and the current NPC's actor id. Player data is only read here, and the
 * windows find one another through MainWindow.
 */
#include "imbrel/windows/questdialogs.h"

#include <algorithm>

#include "imbrel/character/playerdata.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/questrules.h"
#include "imbrel/windows/questpanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t QD_WHITE = 0xFFFFFFFFu;
constexpr int QD_LEFT = 0, QD_CENTRE = 2;
constexpr int QD_ANSWER_WIDTH = 113, QD_ANSWER_HEIGHT = 40;
// A list row's caption: the category label covers the blanks before the title.
constexpr int QD_CAPTION_BLANKS = 26;

// The text getters below return references, so their fallback has to be an object that outlives
// the call. A function-local static is built on first use and then shared.
const std::string& qdEmpty() {
    static const std::string empty;
    return empty;
}

const std::string& qdText(const Vantrel::GULabel* label) {
    return label ? label->getText() : qdEmpty();
}

// A null label is skipped, so callers can write text without checking whether their labels have
// been built.
void qdSet(Vantrel::GULabel* label, const std::string& text, int alignment = QD_LEFT) {
    if (label) label->setText(text.c_str(), alignment);
}

// Labels are added without an id because they report nothing. The returned pointer is for later
// text, colour or visibility changes and may be ignored for fixed captions.
Vantrel::GULabel* qdLabel(Vantrel::GUPanel& panel, int x, int y, int w, int h) {
    auto* label = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, QD_WHITE);
    panel.addChild(label);
    return label;
}

// Of the three image positions the constructor takes, the first two are both (nx, ny) and the
// third is (ox, oy), so a button has two looks. The id is what the panel's onControl later
// receives.
Vantrel::GUButton* qdButton(Vantrel::GUPanel& panel, int id, int32_t ui, int x, int y, int w, int h, int nx,
                            int ny, int ox, int oy) {
    auto* button =
        new Vantrel::GUButton(GamePanel::uiAtlas(ui), x, y, w, h, nx, ny, nx, ny, ox, oy, QD_WHITE);
    panel.addChild(button, id);
    return button;
}

void qdShow(Vantrel::GUComponent* c, bool shown) {
    if (c) c->setVisible(shown);
}

ItemActionManager& qdItems() {
    return ItemActionManager::instance();
}

// Looks up by the NPC's table id, which describes the kind of NPC. Requests use the actor id
// instead, so the two must not be swapped. Callers check the result for null.
const NpcData* qdCurrentNpc() {
    return findNpc(qdItems().currentNpcTableId());
}

const PlayerData& qdPlayer() {
    return PlayerData::instance();
}

void qdNotice(int code) {
    ScreenServices::current().showNotice(code);
}

}  // namespace

// ---- Requests

std::array<uint8_t, QuestRequests::SIZE> QuestRequests::record(uint8_t kind, int32_t value,
                                                               int32_t npcActorId) {
    // Zero-filling matters because only part of the record is written: the kind takes byte 0,
    // bytes 1 to 3 stay 0, the value starts at byte 4 and the actor id at byte 8.
    std::array<uint8_t, SIZE> r{};
    r[0] = kind;
    RecordBytes::putI32(r.data(), 4, value);
    RecordBytes::putI32(r.data(), 8, npcActorId);
    return r;
}

void QuestRequests::send(uint8_t kind, int32_t value) {
    // The NPC is read at the moment of sending, not when the window was opened, so the current NPC
    // must still be the one the slot number belongs to.
    const auto r = record(kind, value, qdItems().currentNpcActorId());
    NetHandler::instance().sendNpcRequest(r.data());
}

// ---- NpcQuestPanel

NpcQuestPanel::NpcQuestPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
    setRevivalGuard(true);
}

void NpcQuestPanel::createChildren() {
    const int w = width_, h = height_;
    qdSet(qdLabel(*this, 0, 20, w, 17), tooltipText("NPC 협행"), QD_CENTRE);
    qdButton(*this, ID_HEADER, 9, 17, 35, 404, 18, 402, 1005, 402, 1005);
    qdLabel(*this, 17, 38, 74, 20);
    qdLabel(*this, 329, 38, 74, 20);
    // Each row button's id is its row index, which lets onControl index rows_ directly. The ids of
    // the other controls therefore have to lie outside 0 to ROWS - 1. Rows are 23 pixels apart:
    // row 0 starts at y 58, row 1 at 81.
    for (int r = 0; r < ROWS; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        row.button = qdButton(*this, r, 9, 17, 58 + 23 * r, 406, 20, 0, 280, 0, 280);
        row.category = qdLabel(*this, 17, 58 + 23 * r, 44, 20);
        row.status = qdLabel(*this, 359, 61 + 23 * r, 44, 20);
    }
    auto* selection = new Vantrel::GUComponent(uiAtlas(9), 0, 0, 406, 20, 0, 300, QD_WHITE);
    addChild(selection);
    selection->setVisible(false);
    auto* track = new Vantrel::GUComponent(uiAtlas(9), THUMB_X, 58, 17, 186, 442, 0, QD_WHITE);
    addChild(track);
    track->setVisible(false);
    qdShow(qdButton(*this, ID_UP, 2, THUMB_X, 58, 15, 12, 290, 295, 952, 0), false);
    thumb_ = qdButton(*this, ID_THUMB, 2, THUMB_X, THUMB_TOP, 15, 9, 967, 0, 967, 0);
    thumb_->setVisible(false);
    qdShow(qdButton(*this, ID_DOWN, 2, THUMB_X, THUMB_BOTTOM, 15, 12, 290, 521, 982, 0), false);
    qdButton(*this, ID_CLOSE, 2, w / 2 - 56, h - 40, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 825, 807, 825, 767);
    updateTransform();
}

bool NpcQuestPanel::canTakeQuest(int32_t questId) {
    return QuestRules::canTake(findQuestInfo(questId), qdPlayer());
}

// Also frees the places: addEntry takes questId 0 as the mark of an unused entry.
void NpcQuestPanel::clearEntries() {
    entries_.fill(Entry{});
    entryCount_ = 0;
}

// Rebuilds the list from the current NPC's quest slots. Without an NPC it returns false with the
// list emptied and the visibility untouched; an NPC that offers nothing still opens the window,
// with blank rows.
bool NpcQuestPanel::fillForNpc() {
    const NpcData* npc = qdCurrentNpc();
    clearEntries();
    // Every row is wiped first because writeRows blanks only the caption of an unused row. Without
    // this, the category, status and quest id of the previous NPC would remain there.
    for (Row& row : rows_) {
        if (row.button) row.button->setCaption("", 0);
        qdSet(row.category, "");
        qdSet(row.status, "");
        row.questId = 0;
        row.slot = 0;
    }
    if (npc == nullptr) return false;
    for (int slot = 0; slot < NPC_QUESTS; ++slot) {
        const int16_t id = npc->offeredQuest(static_cast<size_t>(slot));
        // The entry keeps the NPC's slot index, not its position in the list. If slots 0 and 3 are
        // filled, the second entry carries slot 3, which is the number the accept request must
        // send.
        if (id != 0 && findQuestInfo(id) != nullptr) addEntry(static_cast<uint8_t>(slot), id);
    }
    writeRows();
    setVisible(true);
    return true;
}

// Puts the quest in the first free entry, so entries follow the order of the NPC's slots. Once the
// list is full, further quests are dropped. The caller has already checked that the quest exists,
// which keeps entryCount_ equal to the number of filled entries.
void NpcQuestPanel::addEntry(uint8_t slot, int32_t questId) {
    if (entryCount_ == ENTRIES) return;
    ++entryCount_;
    const QuestData* quest = findQuestInfo(questId);
    if (quest == nullptr) return;
    for (Entry& e : entries_)
        if (e.questId == 0) {
            e.questId = questId;
            e.slot = slot;
            e.title = std::string(quest->title());
            // A snapshot for the status text only; a click on the row works the answer out again.
            e.takeable = canTakeQuest(questId) ? 1 : 0;
            e.category = quest->group();
            return;
        }
}

// Copies the visible part of entries_ into the row widgets. It has to run after each change of
// firstRow_ or of the entries, since onControl acts on the quest id and slot stored in the row.
void NpcQuestPanel::writeRows() {
    const int shown = std::min(entryCount_, ROWS);
    // Stops scrolling at the last full page. When all entries fit, shown equals entryCount_, the
    // upper limit is 0 and a first row left over from a longer list goes back to the top.
    firstRow_ = std::clamp(firstRow_, 0, std::max(0, entryCount_ - shown));
    for (int r = 0; r < ROWS; ++r) {
        Row& row = rows_[static_cast<size_t>(r)];
        const int e = firstRow_ + r;
        const Entry* entry = e < ENTRIES ? &entries_[static_cast<size_t>(e)] : nullptr;
        if (entry == nullptr || entry->title.empty()) {
            if (row.button) row.button->setCaption("", 0);
            continue;
        }
        if (row.button)
            row.button->setCaption((std::string(QD_CAPTION_BLANKS, ' ') + entry->title).c_str(), 0);
        row.questId = entry->questId;
        row.slot = entry->slot;
        qdSet(row.status, tooltipText(entry->takeable ? "협행가능" : "협행불가"));
        qdSet(row.category, QuestRules::categoryName(entry->category), QD_CENTRE);
    }
}

// r must be from 0 to ROWS - 1, as it is not checked. The caption of a filled row includes the
// leading blanks.
const std::string& NpcQuestPanel::rowCaption(int r) const {
    const Vantrel::GUButton* b = rows_[static_cast<size_t>(r)].button;
    return b ? b->getCaption() : qdEmpty();
}

const std::string& NpcQuestPanel::rowStatus(int r) const {
    return qdText(rows_[static_cast<size_t>(r)].status);
}

const std::string& NpcQuestPanel::rowCategory(int r) const {
    return qdText(rows_[static_cast<size_t>(r)].category);
}

// Common last step of the arrow buttons and of dragging: it limits the row and the thumb, moves
// the thumb and redraws the rows. writeRows then narrows firstRow_ further, to the entries really
// listed.
void NpcQuestPanel::layoutThumb() {
    firstRow_ = std::clamp(firstRow_, 0, ROWS - 1);
    const int thumbHeight = thumb_ ? thumb_->getSize().y : 0;
    // The thumb's own height is taken off the range so that its lower edge, not just its top,
    // stays inside.
    thumbOffset_ = std::min(thumbOffset_, THUMB_RANGE - thumbHeight);
    if (thumb_) thumb_->setPosition(THUMB_X, thumbOffset_ + 47);
    updateTransform();
    writeRows();
}

void NpcQuestPanel::scroll(int by) {
    firstRow_ = std::clamp(firstRow_ + by, 0, ROWS - 1);
    // The product comes before the division because these are integers; dividing firstRow_ by
    // ENTRIES first would lose the fraction.
    thumbOffset_ = THUMB_RANGE - firstRow_ * THUMB_RANGE / ENTRIES;
    layoutThumb();
}

bool NpcQuestPanel::onControl(int id) {
    if (id >= 0 && id < ROWS) {
        const Row& row = rows_[static_cast<size_t>(id)];
        // Tested again at the click because the player's state may have changed since the list was
        // filled. The list is hidden only when the quest can be taken; otherwise it stays open
        // while the unmet conditions are shown.
        if (canTakeQuest(row.questId)) {
            setVisible(false);
            if (NpcQuestTalkPanel* talk = MainWindow::existingPart(&MainWindow::npcQuestTalkPanel))
                talk->openOffer(NpcQuestTalkPanel::OFFER, false, row.slot, row.questId);
        } else if (NpcQuestMsgPanel* unmet = MainWindow::existingPart(&MainWindow::npcQuestMsgPanel)) {
            unmet->showRequirements(row.questId);
        }
        return true;
    }
    switch (id) {
        case ID_UP:
            scroll(-1);
            return true;
        case ID_DOWN:
            scroll(1);
            return true;
        case ID_CLOSE:
            // Only this button empties the list. Choosing a row just hides it, so that refusing
            // the offer can show the same list again.
            clearEntries();
            setVisible(false);
            return true;
        default:
            return false;
    }
}

bool NpcQuestPanel::onEvent(Vantrel::Event* event) {
    // Follows the mouse while the button is held, testing its position against the scroll column,
    // not the thumb's current place. The event still goes on to GamePanel afterwards.
    if (event && isVisible() && event->type == Vantrel::EVENT_MOUSE_MOVE &&
        Vantrel::MouseState::instance().isButtonDown(1)) {
        const Vantrel::GUPoint at = getAbsolutePosition();
        // Event coordinates are absolute, so the window's position is taken off: with the window
        // at x 300, a mouse at x 700 is at 400 inside it.
        const int x = static_cast<int>(event->args[0]) - at.x, y = static_cast<int>(event->args[1]) - at.y;
        const int offset = y - THUMB_TOP;
        if (x >= THUMB_X && x <= THUMB_X + 15 && y >= THUMB_TOP && y <= THUMB_BOTTOM && offset >= 0 &&
            offset <= THUMB_RANGE) {
            thumbOffset_ = offset;
            firstRow_ = ENTRIES - thumbOffset_ * ENTRIES / THUMB_RANGE;
            layoutThumb();
        }
    }
    return GamePanel::onEvent(event);
}

// ---- NpcQuestMsgPanel

NpcQuestMsgPanel::NpcQuestMsgPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {}

void NpcQuestMsgPanel::createChildren() {
    const int w = width_, h = height_;
    addChild(new Vantrel::GUComponent(uiAtlas(9), w / 2 - 26, 30, 53, 18, 809, 1005, QD_WHITE));
    qdSet(qdLabel(*this, 0, 60, w, 20), tooltipText("협행을 받을 조건이 만족하지않습니다."), QD_CENTRE);
    qdSet(qdLabel(*this, 0, 80, w, 20), tooltipText("협행 필요 조건"), QD_CENTRE);
    for (int i = 0; i < LINES; ++i) {
        lines_[static_cast<size_t>(i)] = qdLabel(*this, 0, 100 + 15 * i, w, 12);
        lines_[static_cast<size_t>(i)]->setColor(RED);
    }
    qdButton(*this, ID_CLOSE, 2, w / 2 - 56, h - 50, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 825, 807, 825, 767);
    updateTransform();
}

// An unknown quest leaves the window as it was, shown or hidden.
void NpcQuestMsgPanel::showRequirements(int32_t questId) {
    const QuestData* quest = findQuestInfo(questId);
    if (quest == nullptr) return;
    const std::vector<std::string> unmet = QuestRules::requirementLines(*quest, qdPlayer());
    for (int i = 0; i < LINES; ++i)
        qdSet(lines_[static_cast<size_t>(i)], static_cast<size_t>(i) < unmet.size() ? unmet[i] : qdEmpty(),
              QD_CENTRE);
    setVisible(true);
}

const std::string& NpcQuestMsgPanel::line(int i) const {
    // The range is tested on the signed value before the cast, as a negative index would otherwise
    // turn into a huge one.
    return i >= 0 && i < LINES ? qdText(lines_[static_cast<size_t>(i)]) : qdEmpty();
}

bool NpcQuestMsgPanel::onControl(int id) {
    if (id != ID_CLOSE) return false;
    setVisible(false);
    return true;
}

// ---- NpcQuestTalkPanel

NpcQuestTalkPanel::NpcQuestTalkPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
}

void NpcQuestTalkPanel::createChildren() {
    const int w = width_, h = height_;
    accept_ = qdButton(*this, ID_ACCEPT, 8, w / 2 - 120, h - 60, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 903, 472,
                       903, 512);
    refuse_ = qdButton(*this, ID_REFUSE, 8, w / 2 + 7, h - 60, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 903, 552,
                       903, 592);
    previous_ = qdButton(*this, ID_PREVIOUS, 2, 158, 11, 63, 18, 938, 647, 938, 683);
    next_ = qdButton(*this, ID_NEXT, 2, 221, 11, 63, 18, 938, 665, 938, 701);
    close_ = qdButton(*this, ID_CLOSE, 2, w / 2 - 56, h - 50, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 825, 807,
                      825, 767);
    qdShow(previous_, false);
    qdShow(next_, false);
    qdShow(close_, false);
    title_ = qdLabel(*this, 0, 25, w, 50);
    for (int i = 0; i < LINES; ++i) lines_[static_cast<size_t>(i)] = qdLabel(*this, 15, 65 + 22 * i, w, 20);
    updateTransform();
}

// Without a script every line is blanked, so the window never keeps the words of the previous
// talk.
void NpcQuestTalkPanel::fillLines(const NpcScript* script) {
    for (int i = 0; i < LINES; ++i)
        qdSet(lines_[static_cast<size_t>(i)],
              script ? std::string(script->line(static_cast<size_t>(i))) : std::string());
    qdSet(title_, tooltipText("대화 내용"), QD_CENTRE);
}

// The window has either one close button or the accept and refuse pair, never both, since they
// share the same area at the bottom.
void NpcQuestTalkPanel::showButtons(bool messageOnly) {
    qdShow(close_, messageOnly);
    qdShow(accept_, !messageOnly);
    qdShow(refuse_, !messageOnly);
    qdShow(previous_, false);
    qdShow(next_, false);
}

// Shows the dialogue of the quest's step 0. slot is the quest's index in the NPC's list: canAccept
// finds the quest through it and the accept request sends it. The mode decides what the close
// button does later.
void NpcQuestTalkPanel::openOffer(uint8_t mode, bool messageOnly, uint8_t slot, int32_t questId) {
    const QuestData* quest = findQuestInfo(questId);
    if (quest == nullptr) return;
    slot_ = slot;
    page_ = 0;
    questId_ = questId;
    mode_ = mode;
    fillLines(findTalkScript(quest->stepDialogue(0)));
    showButtons(messageOnly);
    setVisible(true);
}

// Takes the text from the NPC's own dialogue list instead of from the quest. An unknown NPC still
// opens the window, with empty lines, so the player can close it and closeDialogue can run.
void NpcQuestTalkPanel::openStep(uint8_t mode, int32_t questId, int32_t npcTableId, uint8_t slot,
                                 int dialogueIndex) {
    if (findQuestInfo(questId) == nullptr) return;
    const NpcData* npc = findNpc(npcTableId);
    mode_ = mode;
    slot_ = slot;
    page_ = 0;
    fillLines(npc ? findTalkScript(npc->dialogue(static_cast<size_t>(dialogueIndex))) : nullptr);
    showButtons(true);
    setVisible(true);
}

// Local check before the request goes out. It finds the quest again from the current NPC and
// slot_, and fails without a notice if either lookup finds nothing. The other refusals each show
// their own notice.
bool NpcQuestTalkPanel::canAccept() const {
    const NpcData* npc = qdCurrentNpc();
    if (npc == nullptr) return false;
    const QuestData* quest = findQuestInfo(npc->offeredQuest(slot_));
    if (quest == nullptr) return false;
    const PlayerStoreBlock& store = qdPlayer().store;
    // Taking the array by reference with its size means both lists must have exactly HELD
    // elements; a list of another length would not compile.
    const auto listed = [&](const int16_t(&ids)[QuestRules::HELD]) {
        return std::find(std::begin(ids), std::end(ids), quest->id()) != std::end(ids);
    };
    // Has to come before the category check: a quest already held also matches its own category,
    // so the player would get the wrong notice.
    if (listed(store.heldQuests) || listed(store.completedQuests)) {
        qdNotice(NOTICE_ALREADY_HELD);
        return false;
    }
    for (int16_t held : store.heldQuests) {
        // 0 marks an empty place in the held list and is skipped. Only one quest per category may
        // be held at a time.
        const QuestData* other = held != 0 ? findQuestInfo(held) : nullptr;
        if (other && other->group() == quest->group()) {
            qdNotice(NOTICE_SAME_CATEGORY);
            return false;
        }
    }
    return true;
}

// What closing means depends on the mode set at opening. Only STEP_OPEN reports to the server, so
// merely rereading a talk in the other modes sends nothing.
void NpcQuestTalkPanel::closeDialogue() {
    switch (mode_) {
        case JOURNAL:
        case STEP_MET:
            setVisible(false);
            break;
        case STEP_OPEN:
            QuestRequests::send(QuestRequests::STEP, slot_);
            if (QuestPanel* journal = MainWindow::existingPart(&MainWindow::questPanel))
                journal->checkSaleStep();
            setVisible(false);
            break;
        default:
            // An offer closes by refusing it or by the server's answer to an accept.
            break;
    }
}

bool NpcQuestTalkPanel::onControl(int id) {
    switch (id) {
        case ID_REFUSE:
            setVisible(false);
            if (NpcQuestPanel* list = MainWindow::existingPart(&MainWindow::npcQuestPanel))
                list->setVisible(true);
            return true;
        case ID_ACCEPT:
            // The window stays open after the request, and also when canAccept refuses, so the
            // player can still choose to refuse.
            if (canAccept()) QuestRequests::send(QuestRequests::ACCEPT, slot_);
            return true;
        case ID_CLOSE:
            closeDialogue();
            return true;
        default:
            return false;
    }
}

const std::string& NpcQuestTalkPanel::line(int i) const {
    return i >= 0 && i < LINES ? qdText(lines_[static_cast<size_t>(i)]) : qdEmpty();
}

// ---- QuestGiveUpPanel

QuestGiveUpPanel::QuestGiveUpPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

void QuestGiveUpPanel::createChildren() {
    const int w = width_, h = height_;
    qdButton(*this, ID_YES, 8, w / 2 - 120, h - 60, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 660, 984, 187, 956);
    qdButton(*this, ID_NO, 8, w / 2 + 7, h - 60, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 773, 984, 886, 984);
    title_ = qdLabel(*this, 0, 25, w, 50);
    question_ = qdLabel(*this, 0, 65, w, 20);
    updateTransform();
}

// The slot and quest are stored only after both checks pass, so a rejected call cannot change what
// an already open window would send on yes.
void QuestGiveUpPanel::open(uint8_t slot, int32_t questId) {
    const QuestData* quest = findQuestInfo(questId);
    if (quest == nullptr) return;
    if (quest->mayGiveUp() == 0) {
        qdNotice(NOTICE_MAY_NOT_GIVE_UP);
        return;
    }
    questId_ = questId;
    slot_ = slot;
    qdSet(title_, tooltipText("협행 포기"), QD_CENTRE);
    qdSet(question_, tooltipText("해당 협행을 포기하시겠습니까?"), QD_CENTRE);
    setVisible(true);
}

bool QuestGiveUpPanel::onControl(int id) {
    if (id == ID_YES) {
        // The window stays until the server's answer hides it.
        QuestRequests::send(QuestRequests::GIVE_UP, slot_);
        return true;
    }
    if (id == ID_NO) {
        setVisible(false);
        return true;
    }
    return false;
}

// ---- QuestConfirmPanel

QuestConfirmPanel::QuestConfirmPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

// Neither label is kept in a member; the text written here is fixed.
void QuestConfirmPanel::createChildren() {
    const int w = width_, h = height_;
    qdButton(*this, ID_INERT, 2, 55, h - 55, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 302, 860, 415, 860);
    qdButton(*this, ID_CLOSE, 2, 174, h - 55, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 302, 900, 415, 900);
    qdLabel(*this, 0, 50, w, 12);
    qdSet(qdLabel(*this, 25, 75, 12, 12), tooltipText("제목"));
    updateTransform();
}

bool QuestConfirmPanel::onControl(int id) {
    if (id == ID_INERT) return true;
    if (id != ID_CLOSE) return false;
    setVisible(false);
    return true;
}

// ---- QuestResultPanel

std::vector<std::string> QuestTexts::gainLines(const QuestData& quest, int step) {
    std::vector<std::string> lines;
    if (const int32_t experience = quest.taskExperience(static_cast<size_t>(step)); experience != 0)
        lines.push_back(std::to_string(experience) + tooltipText(" 의 경험치가 소임 완료로 증가되었습니다."));
    if (const int32_t fame = static_cast<int32_t>(quest.taskFame(static_cast<size_t>(step))); fame != 0)
        lines.push_back(std::to_string(fame) + tooltipText(" 의 명성이 소임 완료로 증가되었습니다."));
    if (const int32_t money = quest.taskMoney(static_cast<size_t>(step)); money != 0)
        lines.push_back(std::to_string(money) + tooltipText(" (동)의 엽전이 소임 완료로 증가되었습니다."));
    return lines;
}

QuestResultPanel::QuestResultPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {
    setActivation(Vantrel::EVENT_MOUSE_DOWN);
}

void QuestResultPanel::createChildren() {
    const int w = width_, h = height_;
    qdButton(*this, ID_CLOSE, 2, w / 2 - 56, h - 50, QD_ANSWER_WIDTH, QD_ANSWER_HEIGHT, 825, 807, 825, 767);
    title_ = qdLabel(*this, 0, 25, w, 50);
    for (int i = 0; i < LINES; ++i) lines_[static_cast<size_t>(i)] = qdLabel(*this, 15, 65 + 22 * i, w, 20);
    updateTransform();
}

// Leaves the title alone because show rewrites it in both modes.
void QuestResultPanel::clearLines() {
    for (Vantrel::GULabel* l : lines_) {
        qdSet(l, "");
        if (l) l->setColor(QD_WHITE);
    }
}

// step must be a valid step of the quest in either mode, because the gains are read from it even
// when the heading speaks of the whole quest. Any mode other than STEP gives the quest heading.
void QuestResultPanel::show(uint8_t mode, const QuestData& quest, int step) {
    clearLines();
    if (mode == STEP) {
        qdSet(title_, tooltipText("소임 결과 내용"), QD_CENTRE);
        qdSet(
            lines_[0],
            std::string(quest.taskText(static_cast<size_t>(step))) + tooltipText(" 의 소임을 해결하였습니다"),
            QD_CENTRE);
    } else {
        qdSet(title_, tooltipText("협행 결과 내용"), QD_CENTRE);
        qdSet(lines_[0], std::string(quest.title()) + tooltipText(" 의 협행을 해결하였습니다"), QD_CENTRE);
    }
    if (lines_[0]) lines_[0]->setColor(GREEN);
    const std::vector<std::string> gains = QuestTexts::gainLines(quest, step);
    for (size_t i = 0; i < gains.size() && i + 1 < LINES; ++i) qdSet(lines_[i + 1], gains[i], QD_CENTRE);
    // A step that brought no gains does not open the window, although its text has been prepared.
    if (!gains.empty()) setVisible(true);
}

const std::string& QuestResultPanel::title() const {
    return qdText(title_);
}

const std::string& QuestResultPanel::line(int i) const {
    return i >= 0 && i < LINES ? qdText(lines_[static_cast<size_t>(i)]) : qdEmpty();
}

bool QuestResultPanel::onControl(int id) {
    if (id != ID_CLOSE) return false;
    setVisible(false);
    return true;
}
