/*
 * Shows the player's quests in three tabs (held, completed, karma) with a scrolling detail text.
 * refresh copies the stored quests into rows and selects the first tab whose first row has details
 * to show. A click on a title goes through onControl to showDetails, which gathers the lines;
 * writeShownLines then copies the visible part into the line buttons. One list number picks the
 * row array, list panel, highlight, tab and stored selection, so these must stay in the same
 * order.
 */
#include "imbrel/windows/questpanel.h"

#include <algorithm>

#include "imbrel/character/tooltipline.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/runtime/vinput.h"

namespace {

constexpr uint32_t QP_WHITE = 0xFFFFFFFFu;
constexpr int QP_CENTRE = 2;
constexpr int QP_LIST_Y = 127, QP_LIST_HEIGHT = 605, QP_ROW_Y = 44, QP_ROW_STEP = 31, QP_ROW_HEIGHT = 28;
constexpr int QP_CATEGORY_OFFSET = 6;
constexpr int QP_DETAIL_X = 7, QP_DETAIL_Y = 366;
// The drag strip in window coordinates. It follows from the detail panel's place plus the thumb's
// place in it: 7 + 282 = 289 across and 366 + 25 = 391 down. Moving the panel or the thumb means
// changing these too.
constexpr int QP_DRAG_LEFT = 289, QP_DRAG_RIGHT = 304, QP_DRAG_TOP = 391, QP_DRAG_BOTTOM = 630;
constexpr int QP_THUMB_X = 282, QP_THUMB_Y = 25;
constexpr int QP_HELP_COLUMN = 2;

// The getters return references, so the empty string must outlive the call; a temporary would
// leave the caller with a dangling reference.
const std::string& qpEmpty() {
    static const std::string empty;
    return empty;
}

Vantrel::GUComponent* qpPicture(Vantrel::GUPanel& panel, int32_t ui, int x, int y, int w, int h, int ax,
                                int ay) {
    auto* picture = new Vantrel::GUComponent(GamePanel::uiAtlas(ui), x, y, w, h, ax, ay, QP_WHITE);
    panel.addChild(picture);
    return picture;
}

// nx, ny fill the first two texture positions and ox, oy the third. A ui of 0 gives a button
// without a texture, as the text lines use.
Vantrel::GUButton* qpButton(Vantrel::GUPanel& panel, int id, int32_t ui, int x, int y, int w, int h, int nx,
                            int ny, int ox, int oy) {
    auto* button = new Vantrel::GUButton(ui ? GamePanel::uiAtlas(ui) : nullptr, x, y, w, h, nx, ny, nx, ny,
                                         ox, oy, QP_WHITE);
    panel.addChild(button, id);
    return button;
}

Vantrel::GULabel* qpLabel(Vantrel::GUPanel& panel, int x, int y, int w, int h) {
    auto* label = new Vantrel::GULabel(nullptr, x, y, w, h, 0, 0, QP_WHITE);
    panel.addChild(label);
    return label;
}

void qpSet(Vantrel::GULabel* label, const std::string& text, int alignment = 0) {
    if (label) label->setText(text.c_str(), alignment);
}

const std::string& qpText(const Vantrel::GULabel* label) {
    return label ? label->getText() : qpEmpty();
}

// The first id of each list's title, category and state buttons.
struct ListIds {
    int title, category, state, rows;
};
// The id blocks must not overlap: the first list takes 3 to 8 for titles, 9 to 14 for categories
// and 15 to 20 for states, and the second starts at 21. createChildren dereferences what row()
// returns, so no count may exceed its row array.
constexpr ListIds QP_IDS[3] = {{3, 9, 15, 6}, {21, 27, 33, 6}, {39, 49, 59, 10}};

}  // namespace

QuestPanel::QuestPanel() {
    setRevivalGuard(true);
}

void QuestPanel::createChildren() {
    qpPicture(*this, 8, 0, 85, 318, 647, 318, 0);
    qpPicture(*this, 2, 0, 0, 318, 85, 0, 647);
    qpPicture(*this, 8, 140, 20, 39, 17, 949, 151);
    qpPicture(*this, 8, 0, 85, 318, 42, 636, 0);
    qpButton(*this, ID_HELP, 1, 286, 9, 29, 26, 354, 596, 354, 622);
    const int tabX[3] = {4, 66, 128}, tabW[3] = {62, 62, 64};
    for (int t = 0; t < 3; ++t)
        tabs_[static_cast<size_t>(t)] =
            qpButton(*this, ID_TAB + t, 8, tabX[t], 105, tabW[t], 22, 960, 22 * t, 960, 22 * t);
    // Each list has its own panel, so changing tabs means showing one panel and hiding two. Rows
    // are placed inside that panel: row 3 lies at 44 + 31 * 3 = 137, which is 264 in the window.
    for (int list = 0; list < 3; ++list) {
        auto* panel =
            new Vantrel::GUPanel(nullptr, 0, QP_LIST_Y, WIDTH, QP_LIST_HEIGHT, 0, 0, false, QP_WHITE);
        addChild(panel);
        lists_[static_cast<size_t>(list)] = panel;
        // The selection bar lies under the rows: the selected row's texts draw over it.
        Vantrel::GUComponent* bar = qpPicture(*panel, 8, 10, QP_ROW_Y, 300, QP_ROW_HEIGHT, 636, 388);
        bar->setVisible(false);
        highlights_[static_cast<size_t>(list)] = bar;
        const ListIds& ids = QP_IDS[list];
        for (int r = 0; r < ids.rows; ++r) {
            Row& row = *this->row(list, r);
            const int y = QP_ROW_Y + QP_ROW_STEP * r;
            row.category =
                qpButton(*panel, ids.category + r, 8, 10, y, 62, QP_ROW_HEIGHT, 636, 360, 636, 360);
            row.categoryLabel = qpLabel(*panel, 10, y + QP_CATEGORY_OFFSET, 62, 16);
            row.title = qpButton(*panel, ids.title + r, 8, 72, y, 194, QP_ROW_HEIGHT, 698, 360, 698, 360);
            row.titleLabel = qpLabel(*panel, 72, y + QP_CATEGORY_OFFSET, 194, 16);
            row.state = qpButton(*panel, ids.state + r, 8, 266, y, 44, QP_ROW_HEIGHT, 892, 360, 892, 360);
            row.stateLabel = qpLabel(*panel, 266, y + QP_CATEGORY_OFFSET, 44, 16);
        }
        panel->setVisible(list == HELD);
    }
    qpButton(*this, ID_GIVE_UP, 8, 18, 658, 113, 40, 903, 552, 903, 592);
    qpButton(*this, ID_ITEMS, 8, 133, 658, 113, 40, 903, 632, 903, 672);
    addChild(new Vantrel::GUButton(uiAtlas(2), 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, QP_WHITE),
             ID_CLOSE);
    detail_ = new Vantrel::GUPanel(uiAtlas(8), QP_DETAIL_X, QP_DETAIL_Y, 305, 285, 636, 42, false, QP_WHITE);
    addChild(detail_);
    for (int i = 0; i < SHOWN_LINES; ++i) {
        Vantrel::GUButton* line =
            qpButton(*detail_, ID_FIRST_LINE + i, 0, 19, 35 + 17 * i, 40, 15, 0, 0, 0, 0);
        line->setCaption(tooltipText("가나다라마바사아자차카타파하가나다라마").c_str(), 0);
        lineButtons_[static_cast<size_t>(i)] = line;
    }
    dialogueButton_ = qpButton(*detail_, ID_DIALOGUE, 8, 19, 15, 75, 19, 949, 132, 949, 132);
    qpButton(*detail_, ID_SCROLL_DOWN, 4, 284, 15, 15, 12, 291, 456, 287, 669);
    thumb_ = qpButton(*detail_, ID_THUMB, 4, 283, 27, 15, 9, 287, 681, 287, 681);
    qpButton(*detail_, ID_SCROLL_UP, 4, 284, 265, 15, 12, 291, 544, 287, 690);
    itemLine_ = qpLabel(*detail_, 19, 256, 12, 12);
    mobLine_ = qpLabel(*detail_, 19, 273, 12, 12);
    updateTransform();
}

// ---- Rows

QuestPanel::Row* QuestPanel::row(int list, int r) {
    return const_cast<Row*>(static_cast<const QuestPanel*>(this)->row(list, r));
}

// A list or row number out of range gives null, which the row getters turn into 0, -1 or an empty
// string.
const QuestPanel::Row* QuestPanel::row(int list, int r) const {
    if (r < 0) return nullptr;
    switch (list) {
        case HELD:
            return r < HELD_ROWS ? &heldRows_[static_cast<size_t>(r)] : nullptr;
        case COMPLETED:
            return r < COMPLETED_ROWS ? &completedRows_[static_cast<size_t>(r)] : nullptr;
        case KARMA:
            return r < KARMA_ROWS ? &karmaRows_[static_cast<size_t>(r)] : nullptr;
        default:
            return nullptr;
    }
}

int32_t QuestPanel::rowQuest(int list, int r) const {
    const Row* found = row(list, r);
    return found ? found->questId : 0;
}

int QuestPanel::rowSlot(int r) const {
    const Row* found = row(HELD, r);
    return found ? found->slot : -1;
}

const std::string& QuestPanel::rowState(int list, int r) const {
    const Row* found = row(list, r);
    return found ? qpText(found->stateLabel) : qpEmpty();
}

const std::string& QuestPanel::rowTitle(int list, int r) const {
    const Row* found = row(list, r);
    return found ? qpText(found->titleLabel) : qpEmpty();
}

// Rows are packed while slots can have gaps, so the two numbers may differ. The quest id test
// keeps cleared rows, whose slot is -1, out of the search.
int QuestPanel::rowOfSlot(int slot) const {
    for (int r = 0; r < HELD_ROWS; ++r)
        if (heldRows_[static_cast<size_t>(r)].questId != 0 && heldRows_[static_cast<size_t>(r)].slot == slot)
            return r;
    return -1;
}

// The slot is not set here; fillHeldList writes it after this call, as held rows need one.
void QuestPanel::setRow(Row& r, const QuestData& quest, const std::string& state) {
    r.questId = quest.id();
    qpSet(r.categoryLabel, QuestRules::categoryName(quest.group()), QP_CENTRE);
    qpSet(r.titleLabel, std::string(quest.title()), QP_CENTRE);
    qpSet(r.stateLabel, state, QP_CENTRE);
}

void QuestPanel::clearRow(Row& r) {
    r.questId = 0;
    r.slot = -1;
    qpSet(r.categoryLabel, "");
    qpSet(r.titleLabel, "");
    qpSet(r.stateLabel, "");
}

bool QuestPanel::listShown(int list) const {
    return list >= 0 && list < 3 && lists_[static_cast<size_t>(list)] &&
           lists_[static_cast<size_t>(list)]->isVisible();
}

bool QuestPanel::highlightShown(int list) const {
    return list >= 0 && list < 3 && highlights_[static_cast<size_t>(list)] &&
           highlights_[static_cast<size_t>(list)]->isVisible();
}

// ---- Lists

void QuestPanel::fillHeldList() {
    for (Row& r : heldRows_) clearRow(r);
    const PlayerStoreBlock& store = PlayerData::instance().store;
    int next = 0;
    for (int slot = 0; slot < QuestRules::HELD; ++slot) {
        const int16_t id = store.heldQuests[slot];
        const QuestData* quest = id != 0 ? findQuestInfo(id) : nullptr;
        if (quest == nullptr) continue;
        Row& r = heldRows_[static_cast<size_t>(next++)];
        setRow(r, *quest, "0%");
        r.slot = slot;
    }
    showProgress();
    rebuildQuestItems();
}

// Rewrites the state text alone, so rows, selection and details stay as they are when just the
// progress has changed.
void QuestPanel::showProgress() {
    const PlayerStoreBlock& store = PlayerData::instance().store;
    for (Row& r : heldRows_) {
        const QuestData* quest = r.questId != 0 ? findQuestInfo(r.questId) : nullptr;
        if (quest == nullptr) continue;
        const int p = QuestRules::progressPercent(store, *quest);
        qpSet(r.stateLabel, std::to_string(p) + "%", QP_CENTRE);
    }
}

void QuestPanel::fillCompletedList() {
    for (Row& r : completedRows_) clearRow(r);
    int next = 0;
    for (int16_t id : PlayerData::instance().store.completedQuests) {
        const QuestData* quest = id != 0 ? findQuestInfo(id) : nullptr;
        if (quest) setRow(completedRows_[static_cast<size_t>(next++)], *quest, tooltipText("완료"));
    }
}

const QuestData* QuestPanel::karmaQuest(int stage) const {
    const QuestData* found = nullptr;
    forEachQuest([&](const QuestData& q) {
        if (q.karmaStage() == stage) found = &q;
        return found == nullptr;
    });
    return found;
}

// Stage s stands in row s - 1, and showDetails counts on that. A stage without a quest ends the
// list, so no row is filled after a gap.
void QuestPanel::fillKarmaList() {
    for (Row& r : karmaRows_) clearRow(r);
    const int32_t reached = PlayerData::instance().store.karmaStage;
    for (int stage = 1; stage <= reached && stage <= KARMA_ROWS; ++stage) {
        const QuestData* quest = karmaQuest(stage);
        if (quest == nullptr) break;
        setRow(karmaRows_[static_cast<size_t>(stage - 1)], *quest, "");
    }
}

// Each tab is selected before its details are tried, so the last one tried stays open, the third
// if none succeeds. A failed try can leave lines behind; the next selectTab clears them.
void QuestPanel::refresh() {
    fillHeldList();
    fillCompletedList();
    fillKarmaList();
    for (int tab = 0; tab < 3; ++tab) {
        selectTab(tab);
        selection_[static_cast<size_t>(tab)] = 0;
        if (showDetails(tab, 0)) return;
    }
}

void QuestPanel::selectTab(int tab) {
    if (tab < 0 || tab > 2) return;
    clearDetailLines();
    for (int t = 0; t < 3; ++t) {
        if (lists_[static_cast<size_t>(t)]) lists_[static_cast<size_t>(t)]->setVisible(t == tab);
        // The selected tab's picture lies 66 lower in the texture: tab 1 uses y 22 when idle and
        // 88 when selected.
        const int y = (t == tab ? 66 : 0) + 22 * t;
        if (Vantrel::GUButton* b = tabs_[static_cast<size_t>(t)])
            b->setTexturePositions(960, y, 960, y, 960, y);
    }
    currentTab_ = static_cast<uint8_t>(tab);
    // The ten karma rows reach down to 127 + 44 + 31 * 9 + 28 = 478, past the detail panel's top
    // at 366, so the two can't be shown together. Six rows end at 354.
    if (detail_) detail_->setVisible(tab != KARMA);
    if (dialogueButton_) dialogueButton_->setVisible(tab == HELD);
}

// ---- Details

void QuestPanel::clearDetailLines() {
    detailLines_.fill(DetailLine{});
    detailCount_ = 0;
    firstLine_ = 0;
    writeShownLines();
}

// Once DETAIL_LINES lines are stored, further ones are dropped silently. The line buttons are
// rewritten on each call, so callers need no closing step.
void QuestPanel::addDetailLine(const std::string& text, uint32_t colour, uint8_t flag) {
    if (detailCount_ == DETAIL_LINES) return;
    detailLines_[static_cast<size_t>(detailCount_++)] = DetailLine{text, colour, flag};
    writeShownLines();
}

// Blank script lines are added as well, so a dialogue takes LINE_COUNT places while there is room.
bool QuestPanel::addDialogueLines(int32_t dialogueId) {
    const NpcScript* script = findTalkScript(dialogueId);
    if (script == nullptr) return false;
    for (size_t i = 0; i < NpcScript::LINE_COUNT; ++i) addDetailLine(std::string(script->line(i)), TEXT, 0);
    return true;
}

void QuestPanel::moveHighlight(int list, int r) {
    Vantrel::GUComponent* bar = highlights_[static_cast<size_t>(list)];
    if (bar == nullptr) return;
    bar->setPosition(10, QP_ROW_Y + QP_ROW_STEP * r);
    bar->setVisible(true);
    updateTransform();
}

// The result tells whether the details are complete. Quest and script are checked before the
// highlight moves, so on those failures the bar stays put and the text is empty. A held quest
// without a current step fails later, with its description already written.
bool QuestPanel::showDetails(int list, int r) {
    clearDetailLines();
    const Row* shown = row(list, r);
    switch (list) {
        case HELD: {
            const QuestData* quest = shown && shown->questId ? findQuestInfo(shown->questId) : nullptr;
            if (quest == nullptr || findTalkScript(quest->descriptionDialogue()) == nullptr) return false;
            moveHighlight(HELD, r);
            addDetailLine(tooltipText("협행 내용"), HEADING, 0);
            addDialogueLines(quest->descriptionDialogue());
            addDetailLine(" ", HEADING, 0);
            const PlayerStoreBlock& store = PlayerData::instance().store;
            const int step = QuestRules::currentStepRecord(store, *quest);
            if (step < 0) return false;
            // The stored step counts from 0, so a value of 0 is shown as step 1.
            addDetailLine(
                std::to_string(QuestRules::stepValue(store, *quest) + 1) + tooltipText(" 번째 소임"), HEADING,
                0);
            addDetailLine(std::string(quest->taskText(static_cast<size_t>(step))), TEXT, 1);
            return true;
        }
        case COMPLETED: {
            const QuestData* quest = shown && shown->questId ? findQuestInfo(shown->questId) : nullptr;
            if (quest == nullptr || findTalkScript(quest->resultDialogue()) == nullptr) return false;
            moveHighlight(COMPLETED, r);
            addDetailLine(tooltipText("협행 결과"), HEADING, 0);
            addDialogueLines(quest->resultDialogue());
            return true;
        }
        case KARMA: {
            const QuestData* quest = karmaQuest(r + 1);
            if (quest == nullptr || findTalkScript(quest->descriptionDialogue()) == nullptr) return false;
            moveHighlight(KARMA, r);
            addDialogueLines(quest->descriptionDialogue());
            return true;
        }
        default:
            for (Vantrel::GUComponent* bar : highlights_)
                if (bar) bar->setVisible(false);
            return false;
    }
}

// Both lines are blanked first, so a quest that isn't held or has no current step shows neither.
// One index k picks a counter with its item and monster. Counters at 0 are passed over, and the
// first match fills each line: with counter 1 at 0 and counter 2 at 3, the item line shows 3 if
// counter 2 has an item.
void QuestPanel::showCounterLines(int32_t questId) {
    qpSet(itemLine_, "");
    qpSet(mobLine_, "");
    const QuestData* quest = findQuestInfo(questId);
    const PlayerStoreBlock& store = PlayerData::instance().store;
    if (quest == nullptr || QuestRules::heldSlot(store, questId) < 0) return;
    const int step = QuestRules::currentStepRecord(store, *quest);
    if (step < 0) return;
    bool itemDone = false, mobDone = false;
    for (int k = 1; k < QuestRules::valueCount(*quest); ++k) {
        const uint8_t v = QuestRules::value(store, *quest, k);
        if (v == 0) continue;
        const ItemData* item = findItem(quest->taskItem(static_cast<size_t>(step), static_cast<size_t>(k)));
        if (!itemDone && item) {
            qpSet(itemLine_, std::string(item->name()) + tooltipText(" 의 협행 아이템  ") +
                                 std::to_string(v) + tooltipText(" 개 확보중"));
            itemDone = true;
        }
        const MobData* mob = findMob(quest->taskMonster(static_cast<size_t>(step), static_cast<size_t>(k)));
        if (!mobDone && mob) {
            qpSet(mobLine_, std::string(mob->name()) + tooltipText(" 의 몹을 ") + std::to_string(v) +
                                tooltipText(" 마리 잡았습니다."));
            mobDone = true;
        }
    }
}

const std::string& QuestPanel::itemLine() const {
    return qpText(itemLine_);
}

const std::string& QuestPanel::mobLine() const {
    return qpText(mobLine_);
}

// The thumb stops its own height short of the range, so its lower edge stays on the bar.
// writeShownLines then lowers the first line further when the text is short.
void QuestPanel::layoutDetailThumb() {
    firstLine_ = std::clamp(firstLine_, 0, LAST_FIRST_LINE);
    const int thumbHeight = thumb_ ? thumb_->getSize().y : 0;
    thumbOffset_ = std::min(thumbOffset_, THUMB_RANGE - thumbHeight);
    if (thumb_) thumb_->setPosition(QP_THUMB_X, thumbOffset_ + QP_THUMB_Y);
    updateTransform();
    writeShownLines();
}

void QuestPanel::dragThumb(int y) {
    const int offset = y - QP_DRAG_TOP;
    if (offset < 0 || offset > THUMB_RANGE) return;
    thumbOffset_ = offset;
    firstLine_ = DETAIL_LINES - thumbOffset_ * DETAIL_LINES / THUMB_RANGE;
    layoutDetailThumb();
}

void QuestPanel::writeShownLines() {
    // Fewer lines than a page start at the first: the window never shows from before line 0.
    firstLine_ = std::max(0, std::min(firstLine_, detailCount_ - SHOWN_LINES));
    for (int i = 0; i < SHOWN_LINES; ++i) {
        Vantrel::GUButton* b = lineButtons_[static_cast<size_t>(i)];
        if (b == nullptr) continue;
        const int at = firstLine_ + i;
        // Places after the last line are blanked and set back to the TEXT colour, or the previous
        // quest's lines would remain there.
        const DetailLine* line = at < detailCount_ ? &detailLines_[static_cast<size_t>(at)] : nullptr;
        b->setCaption(line ? line->text.c_str() : "", 0);
        b->setColor(line ? line->colour : TEXT);
    }
}

const std::string& QuestPanel::shownLine(int i) const {
    const Vantrel::GUButton* b = i >= 0 && i < SHOWN_LINES ? lineButtons_[static_cast<size_t>(i)] : nullptr;
    return b ? b->getCaption() : qpEmpty();
}

// ---- Input

bool QuestPanel::onControl(int id) {
    for (int list = 0; list < 3; ++list) {
        const ListIds& ids = QP_IDS[list];
        // Title buttons select a row: id 23 is list 1, row 2. The selection is stored before the
        // details are tried, so a row that can't show them still counts as selected.
        if (id >= ids.title && id < ids.title + ids.rows) {
            const int r = id - ids.title;
            selection_[static_cast<size_t>(list)] = r;
            showDetails(list, r);
            if (list == HELD) showCounterLines(heldRows_[static_cast<size_t>(r)].questId);
            return true;
        }
    }
    if (id >= ID_TAB && id < ID_TAB + 3) {
        // The id itself serves as tab and list number, which works only while ID_TAB is 0.
        selectTab(id);
        showDetails(id, selection_[static_cast<size_t>(id)]);
        return true;
    }
    // The cases below use the held list's selection, whichever tab is open; giving up also
    // requires the held list to be on screen.
    const Row* selected = row(HELD, selection_[HELD]);
    switch (id) {
        case ID_GIVE_UP:
            // A cleared row has quest id 0 and slot -1; the id test keeps that slot from being
            // cast to 255 and passed on.
            if (listShown(HELD) && selected && selected->questId != 0)
                if (QuestGiveUpPanel* giveUp = MainWindow::existingPart(&MainWindow::questGiveUpPanel))
                    giveUp->open(static_cast<uint8_t>(selected->slot), selected->questId);
            return true;
        case ID_ITEMS:
            if (QuestItemKeepPanel* items = MainWindow::existingPart(&MainWindow::questItemKeepPanel))
                items->setVisible(true);
            return true;
        case ID_DIALOGUE:
            if (selected && selected->questId != 0)
                if (NpcQuestTalkPanel* talk = MainWindow::existingPart(&MainWindow::npcQuestTalkPanel))
                    talk->openOffer(NpcQuestTalkPanel::JOURNAL, true, 0, selected->questId);
            return true;
        case ID_SCROLL_DOWN:
        case ID_SCROLL_UP:
            firstLine_ = std::clamp(firstLine_ + (id == ID_SCROLL_DOWN ? 1 : -1), 0, LAST_FIRST_LINE);
            thumbOffset_ = THUMB_RANGE - firstLine_ * THUMB_RANGE / DETAIL_LINES;
            layoutDetailThumb();
            return true;
        case ID_CLOSE:
            setOpen(false);
            return true;
        case ID_HELP:
            InGameLinks::current().openHelp(QP_HELP_COLUMN, tooltipText("협행 (단축키 Q)").c_str());
            return true;
        default:
            // The text lines answer nothing.
            return id >= ID_FIRST_LINE && id < ID_FIRST_LINE + SHOWN_LINES;
    }
}

bool QuestPanel::onEvent(Vantrel::Event* event) {
    // No drag state is kept: a move inside the strip with button 1 down moves the thumb, even if
    // the press began elsewhere. The event still goes on to the base class.
    if (event && isVisible() && event->type == Vantrel::EVENT_MOUSE_MOVE &&
        Vantrel::MouseState::instance().isButtonDown(1)) {
        const Vantrel::GUPoint at = getAbsolutePosition();
        const int x = static_cast<int>(event->args[0]) - at.x, y = static_cast<int>(event->args[1]) - at.y;
        if (x >= QP_DRAG_LEFT && x <= QP_DRAG_RIGHT && y >= QP_DRAG_TOP && y <= QP_DRAG_BOTTOM) dragThumb(y);
    }
    return SideWindow::onEvent(event);
}
