/*
 * Runs the talk with an NPC and the joining of a job or faction as four windows, which read the
 * current NPC from the item rules when needed instead of keeping a copy. Talk pages come from the
 * NPC's own dialogue ids, while the choice and the letter both show record 2. On the join path the
 * choice sets the question and shows the confirmation over itself; a yes there asks the item
 * rules, acts on their answer and then hides both windows. The open methods and fillLetter only
 * fill labels and set buttons, so the caller has to show the window.
 */
#include "imbrel/windows/npcdialogs.h"

#include "imbrel/character/playerdata.h"
#include "imbrel/character/tooltipline.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/hudservices.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/npcmenus.h"
#include "vantrel/gui/vgucontrols.h"

namespace {

constexpr uint32_t TALK_WHITE = 0xFFFFFFFFu;
constexpr int TALK_ALIGN_LEFT = 0, TALK_ALIGN_CENTRE = 2;
constexpr int32_t TALK_BUTTON_UI = 8, TALK_MENU_UI = 2;
// The answer buttons of UI texture 8 shared by the conversation, the choice and its confirmation:
// (w/2 - 120, h - 60) and (w/2 + 7, h - 60), 113 x 40.
constexpr int TALK_ANSWER_WIDTH = 113, TALK_ANSWER_HEIGHT = 40;
// The teachers' texts: the explanation and the letter are dialogue record 2.
constexpr int32_t TALK_TEACHER_DIALOGUE = 2;
constexpr int TALK_JOB_LETTER_LEVEL = 12, TALK_FACTION_LETTER_LEVEL = 36;
constexpr uint8_t TALK_FACTION_KIND_1 = 6, TALK_FACTION_KIND_2 = 7;

// Gives the accessors that return a reference something to refer to when there is no label. It is
// static because a local string would be gone by the time the caller reads it.
const std::string& talkEmptyText() {
    static const std::string empty;
    return empty;
}

const std::string& talkLabelText(const Vantrel::GULabel* label) {
    return label ? label->getText() : talkEmptyText();
}

// A null label is skipped, so a text may be set before createChildren has made the labels. The
// text passes as a C string and so ends at its first NUL.
void talkSetLabel(Vantrel::GULabel* label, const std::string& text, int alignment) {
    if (label) label->setText(text.c_str(), alignment);
}

Vantrel::GULabel* talkAddLabel(Vantrel::GUPanel& panel, int x, int y, int width, int height) {
    auto* label = new Vantrel::GULabel(nullptr, x, y, width, height, 0, 0, TALK_WHITE);
    panel.addChild(label);
    return label;
}

Vantrel::GUButton* talkAddButton(Vantrel::GUPanel& panel, int id, int32_t uiTexture, int x, int y, int width,
                                 int height, int nx, int ny, int px, int py, int ox, int oy) {
    auto* button = new Vantrel::GUButton(GamePanel::uiAtlas(uiTexture), x, y, width, height, nx, ny, px, py,
                                         ox, oy, TALK_WHITE);
    panel.addChild(button, id);
    return button;
}

// Six 64-byte lines of a dialogue record into labels, each ending at its width.
template <size_t N>
void talkFillFromScript(const std::array<Vantrel::GULabel*, N>& labels, const NpcScript& script,
                        int alignment) {
    // Both limits are needed because the label count differs by window. The letter has eight
    // labels for six lines, so labels 6 and 7 are not written here and keep their text; that is
    // why the callers empty all labels first.
    for (size_t i = 0; i < N && i < NpcScript::LINE_COUNT; ++i)
        talkSetLabel(labels[i], std::string(script.line(i)), alignment);
}

template <size_t N>
void talkEmptyLabels(const std::array<Vantrel::GULabel*, N>& labels) {
    for (Vantrel::GULabel* label : labels) talkSetLabel(label, talkEmptyText(), TALK_ALIGN_LEFT);
}

// An index outside 0 to N - 1 gives the empty text instead of reading past the array: with six
// labels, both -1 and 6 do.
template <size_t N>
const std::string& talkLineOf(const std::array<Vantrel::GULabel*, N>& labels, int i) {
    return i >= 0 && static_cast<size_t>(i) < N ? talkLabelText(labels[static_cast<size_t>(i)])
                                                : talkEmptyText();
}

ItemActionManager& talkItems() {
    return ItemActionManager::instance();
}

uint8_t talkNpcKind() {
    return talkItems().currentNpcKind();
}

// Kind 0 is no job teacher here, although the conversation gives it the same buttons and menu as
// kinds 1 to 4.
bool talkIsJobTeacher(uint8_t kind) {
    return kind >= 1 && kind <= 4;
}

bool talkIsFactionTeacher(uint8_t kind) {
    return kind == TALK_FACTION_KIND_1 || kind == TALK_FACTION_KIND_2;
}

int talkPlayerLevel() {
    return PlayerData::instance().info.level();
}

void talkShowWindow(Vantrel::GUComponent* window) {
    if (window) window->setVisible(true);
}

}  // namespace

// ---- TalkPanel

TalkPanel::TalkPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {
    setActivation(Vantrel::EVENT_MOUSE_UP);
}

void TalkPanel::createChildren() {
    const int w = width_, h = height_;
    // Without this UI entry no button is made and the three button pointers stay null, which is
    // why open tests each one. The title and the lines are made either way.
    if (uiEntry(TALK_BUTTON_UI)) {
        // In the 442 x 280 window the two answers start at x 101 and x 228, y 220, which leaves a
        // gap of 14 between them.
        leftButton_ = talkAddButton(*this, ID_END, TALK_BUTTON_UI, w / 2 - 120, h - 60, TALK_ANSWER_WIDTH,
                                    TALK_ANSWER_HEIGHT, 660, 984, 660, 984, 187, 956);
        rightButton_ = talkAddButton(*this, ID_BACK, TALK_BUTTON_UI, w / 2 + 7, h - 60, TALK_ANSWER_WIDTH,
                                     TALK_ANSWER_HEIGHT, 773, 984, 773, 984, 886, 984);
        talkAddButton(*this, ID_PREVIOUS, TALK_MENU_UI, 158, 11, 63, 18, 938, 647, 938, 647, 938, 683);
        talkAddButton(*this, ID_NEXT, TALK_MENU_UI, 221, 11, 63, 18, 938, 665, 938, 665, 938, 701);
        closeButton_ = talkAddButton(*this, ID_CLOSE, TALK_MENU_UI, w / 2 - 56, h - 50, TALK_ANSWER_WIDTH,
                                     TALK_ANSWER_HEIGHT, 825, 807, 825, 807, 825, 767);
        // The close button spans x 165 to 278 and so overlaps both answers. It starts hidden, and
        // open shows either it or the pair.
        closeButton_->setVisible(false);
    }
    title_ = talkAddLabel(*this, 0, 25, w, 50);
    for (int i = 0; i < LINES; ++i)
        lines_[static_cast<size_t>(i)] = talkAddLabel(*this, 20, 65 + 22 * i, w, 20);
    updateTransform();
}

void TalkPanel::clearLines() {
    talkEmptyLabels(lines_);
}

// Looks the NPC up on each call, so the result follows the current NPC. The range test comes
// before the cast to size_t: page -1 or 5 gives null instead of an index outside the five dialogue
// ids.
const NpcScript* TalkPanel::pageScript(int page) {
    const NpcData* npc = findNpc(talkItems().currentNpcTableId());
    if (npc == nullptr || page < 0 || page > LAST_PAGE) return nullptr;
    return findTalkScript(npc->dialogue(static_cast<size_t>(page)));
}

void TalkPanel::fillLines(const NpcScript& script) {
    clearLines();
    talkFillFromScript(lines_, script, TALK_ALIGN_LEFT);
}

// The record is found before anything is touched, so a failed open leaves the old page number and
// text together. Otherwise page_ returns to 0, and a talk left at page 3 starts from the
// beginning.
void TalkPanel::open() {
    const NpcScript* script = pageScript(0);
    if (script == nullptr) return;
    page_ = 0;
    fillLines(*script);
    talkSetLabel(title_, tooltipText("대화 내용"), TALK_ALIGN_CENTRE);
    const uint8_t kind = talkNpcKind();
    // Kind 3 gets the two answers, kind 5 or 9 only the close button. Kind 0 counts among the
    // answers too.
    const bool answers = kind <= 4;
    const bool closeOnly = kind == 5 || kind == 9;
    // Other kinds keep the buttons as they are.
    if (answers || closeOnly) {
        if (leftButton_) leftButton_->setVisible(answers);
        if (rightButton_) rightButton_->setVisible(answers);
        if (closeButton_) closeButton_->setVisible(closeOnly);
    }
    updateTransform();
}

// page_ moves only once the next record is found, so it keeps matching the lines on show. At page
// 0 a step of -1 asks for page -1, and at page 4 a step of 1 asks for page 5; pageScript gives
// null for both and nothing changes.
void TalkPanel::showPage(int step) {
    if (step != -1 && step != 1) return;
    const int next = page_ + step;
    const NpcScript* script = pageScript(next);
    if (script == nullptr) return;
    page_ = next;
    fillLines(*script);
    updateTransform();
}

// Hiding stands outside the screen test, so the conversation also closes when there is no screen
// or the kind has no menu.
void TalkPanel::backToMenu() {
    const uint8_t kind = talkNpcKind();
    if (MainWindow* screen = MainWindow::existing()) {
        if (kind == 5)
            talkShowWindow(screen->npcPanel());
        else if (kind == 9)
            talkShowWindow(screen->keepNpcPanel());
        else if (kind <= 4)
            talkShowWindow(screen->teacherPanel());
    }
    setVisible(false);
}

// Back and close do the same as Escape and bring the menu up again, while end hides the
// conversation without it.
bool TalkPanel::onControl(int id) {
    switch (id) {
        case ID_BACK:
        case ID_CLOSE:
            backToMenu();
            return true;
        case ID_END:
            setVisible(false);
            return true;
        case ID_PREVIOUS:
            showPage(-1);
            return true;
        case ID_NEXT:
            showPage(1);
            return true;
        default:
            return false;
    }
}

const std::string& TalkPanel::line(int i) const {
    return talkLineOf(lines_, i);
}

const std::string& TalkPanel::title() const {
    return talkLabelText(title_);
}

// ---- ConfirmPanel

ConfirmPanel::ConfirmPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {}

void ConfirmPanel::createChildren() {
    if (uiEntry(TALK_BUTTON_UI))
        talkAddButton(*this, ID_CLOSE, TALK_BUTTON_UI, 100, 296, 43, 18, 241, 57, 241, 76, 241, 95);
    title_ = talkAddLabel(*this, 0, 26, width_, 40);
    talkSetLabel(title_, tooltipText("스승의 편지"), TALK_ALIGN_CENTRE);
    for (int i = 0; i < LINES; ++i)
        lines_[static_cast<size_t>(i)] = talkAddLabel(*this, 10, 50 + 18 * i, 200, 20);
    updateTransform();
}

void ConfirmPanel::clearLines() {
    talkEmptyLabels(lines_);
}

// Sorts the letter first by the teacher's kind, then by the player's level; close acts on the
// result. A job teacher's letter is PLAIN at level 11 and JOB at 12, a faction teacher's PLAIN at
// 35 and FACTION at 36. An NPC who is neither gives PLAIN without touching the labels.
void ConfirmPanel::fillLetter() {
    const uint8_t kind = talkNpcKind();
    if (!talkIsJobTeacher(kind) && !talkIsFactionTeacher(kind)) {
        letterKind_ = PLAIN;
        return;
    }
    clearLines();
    const NpcScript* letter = findTalkScript(TALK_TEACHER_DIALOGUE);
    if (letter == nullptr) return;
    talkFillFromScript(lines_, *letter, TALK_ALIGN_LEFT);
    talkSetLabel(title_, tooltipText("테스트"), TALK_ALIGN_CENTRE);
    if (talkIsJobTeacher(kind))
        letterKind_ = talkPlayerLevel() >= TALK_JOB_LETTER_LEVEL ? JOB : PLAIN;
    else
        letterKind_ = talkPlayerLevel() >= TALK_FACTION_LETTER_LEVEL ? FACTION : PLAIN;
    updateTransform();
}

// The level is read again here, so both it and the letter's kind must allow the inventory to open.
// Plain and faction letters end at the test and keep their kind.
void ConfirmPanel::close() {
    setVisible(false);
    shown_ = 0;
    if (talkPlayerLevel() < TALK_JOB_LETTER_LEVEL || letterKind_ != JOB) return;
    HudServices::current().setOpen(InGameWindow::ITEM, true);
    if (MessagePanel* dialog = MainWindow::existingPart(&MainWindow::messagePanel))
        dialog->show(DIALOG_AFTER_JOB_LETTER);
    // With the kind back at NONE, another close stops at the test above until fillLetter has set
    // JOB again.
    letterKind_ = NONE;
}

bool ConfirmPanel::onControl(int id) {
    if (id != ID_CLOSE) return false;
    close();
    return true;
}

const std::string& ConfirmPanel::line(int i) const {
    return talkLineOf(lines_, i);
}

const std::string& ConfirmPanel::title() const {
    return talkLabelText(title_);
}

// ---- JoinPanel

JoinPanel::JoinPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {}

void JoinPanel::createChildren() {
    const int w = width_, h = height_;
    if (uiEntry(TALK_BUTTON_UI)) {
        talkAddButton(*this, ID_CHOOSE, TALK_BUTTON_UI, w / 2 - 120, h - 60, TALK_ANSWER_WIDTH,
                      TALK_ANSWER_HEIGHT, 660, 984, 660, 984, 187, 956);
        talkAddButton(*this, ID_BACK, TALK_BUTTON_UI, w / 2 + 7, h - 60, TALK_ANSWER_WIDTH,
                      TALK_ANSWER_HEIGHT, 773, 984, 773, 984, 886, 984);
    }
    title_ = talkAddLabel(*this, 0, 0, w, 50);
    for (int i = 0; i < LINES; ++i)
        lines_[static_cast<size_t>(i)] = talkAddLabel(*this, 5, 65 + 22 * i, w, 20);
    updateTransform();
}

void JoinPanel::clearLines() {
    talkEmptyLabels(lines_);
}

// The record is looked up before the lines are emptied, so a missing one leaves the former text
// standing.
void JoinPanel::open() {
    const NpcScript* text = findTalkScript(TALK_TEACHER_DIALOGUE);
    if (text == nullptr) return;
    clearLines();
    talkFillFromScript(lines_, *text, TALK_ALIGN_LEFT);
    talkSetLabel(title_, tooltipText("테스트"), TALK_ALIGN_CENTRE);
    updateTransform();
}

void JoinPanel::back() {
    if (talkIsJobTeacher(talkNpcKind())) talkShowWindow(MainWindow::existingPart(&MainWindow::teacherPanel));
    setVisible(false);
}

bool JoinPanel::onControl(int id) {
    if (id == ID_BACK) {
        back();
        return true;
    }
    if (id != ID_CHOOSE) return false;
    JobJoinConfirmPanel* confirm = MainWindow::existingPart(&MainWindow::jobJoinConfirmPanel);
    // The click counts as handled even when there is no confirmation window to show; the choice
    // then simply stays.
    if (confirm == nullptr) return true;
    // One confirmation window serves both kinds of teacher, so the question is set at every click;
    // otherwise it would keep the wording used for the teacher before.
    confirm->setQuestion(talkIsFactionTeacher(talkNpcKind())
                             ? tooltipText("선택한 파벌을 정말로 택하시겠습니까?")
                             : tooltipText("선택한 직업을 정말로 택하시겠습니까?"));
    // The choice stays open under the question.
    confirm->setVisible(true);
    return true;
}

const std::string& JoinPanel::line(int i) const {
    return talkLineOf(lines_, i);
}

const std::string& JoinPanel::title() const {
    return talkLabelText(title_);
}

// ---- JobJoinConfirmPanel

JobJoinConfirmPanel::JobJoinConfirmPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 318, 647, true) {}

void JobJoinConfirmPanel::createChildren() {
    const int w = width_, h = height_;
    // The label has to exist before setQuestion runs, since a null label is skipped silently and
    // the first question would be lost.
    question_ = talkAddLabel(*this, 0, 70, w, 12);
    setQuestion(tooltipText("선택한 직업을 정말로 택하시겠습니까?"));
    if (uiEntry(TALK_BUTTON_UI)) {
        talkAddButton(*this, ID_YES, TALK_BUTTON_UI, w / 2 - 120, h - 60, TALK_ANSWER_WIDTH,
                      TALK_ANSWER_HEIGHT, 660, 984, 660, 984, 187, 956);
        talkAddButton(*this, ID_NO, TALK_BUTTON_UI, w / 2 + 7, h - 60, TALK_ANSWER_WIDTH, TALK_ANSWER_HEIGHT,
                      773, 984, 773, 984, 886, 984);
    }
    updateTransform();
}

void JobJoinConfirmPanel::setQuestion(const std::string& text) {
    talkSetLabel(question_, text, TALK_ALIGN_CENTRE);
    updateTransform();
}

const std::string& JobJoinConfirmPanel::question() const {
    return talkLabelText(question_);
}

// Kind 3 gives request kind 0 with value 3, and kind 7 gives request kind 1 with value 2. Bytes 1
// to 3 are not written after the initialiser and stay zero.
std::array<uint8_t, JobJoinConfirmPanel::REQUEST_SIZE> JobJoinConfirmPanel::joinRequest(uint8_t kind,
                                                                                        int32_t actorId) {
    std::array<uint8_t, REQUEST_SIZE> record{};
    const bool faction = talkIsFactionTeacher(kind);
    record[0] = faction ? REQUEST_FACTION : REQUEST_JOB;
    RecordBytes::putI32(record.data(), 4, faction ? (kind == TALK_FACTION_KIND_1 ? 1 : 2) : kind);
    RecordBytes::putI32(record.data(), 8, actorId);
    return record;
}

// An answer of -1 means that the rules allow the join; any other is a notice number. 502, the
// level too low, sends nothing but still brings the letter, while other notices are shown as an
// error without a letter.
void JobJoinConfirmPanel::join() {
    const int answer = talkItems().checkJobJoin();
    bool letter = answer == NOTICE_LEVEL_TOO_LOW;
    if (answer == -1) {
        // One request at a time: while another waits for its reply, nothing leaves and no letter
        // comes; the windows still close as after any answer.
        if (!MessageNotifier::instance().tryBeginRequest()) {
            const auto record = joinRequest(talkNpcKind(), talkItems().currentNpcActorId());
            NetHandler::instance().sendNpcRequest(record.data());
            letter = true;
        }
    } else if (!letter) {
        MessageNotifier::instance().showError(answer);
    }
    if (letter) {
        if (ConfirmPanel* teacherLetter = MainWindow::existingPart(&MainWindow::confirmPanel)) {
            // Nothing else fills the letter: it is filled here, just before it shows.
            teacherLetter->fillLetter();
            teacherLetter->setVisible(true);
            teacherLetter->setShown(true);
        }
    }
    setVisible(false);
    if (JoinPanel* choice = MainWindow::existingPart(&MainWindow::joinPanel)) choice->setVisible(false);
}

// No hides only the question, so the choice beneath it is still there to choose again or go back
// from.
bool JobJoinConfirmPanel::onControl(int id) {
    if (id == ID_NO) {
        setVisible(false);
        return true;
    }
    if (id != ID_YES) return false;
    join();
    return true;
}
