// The select window's creation form: the job choice with its preview figure, the name entry and the
// stat page, and the new character the server's answer adds to the list.
#include <cstring>
#include <string>

#include "imbrel/data/charinfo.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/selectwindow.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vcursefilter.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GULabel;
using Vantrel::GUPanel;
using Vantrel::Vec3;

namespace {

constexpr uint32_t CREATION_WHITE = 0xFFFFFFFFu;
constexpr int CREATION_ALIGN_LEFT = 0;
constexpr uint32_t CREATION_NOTICE_MS = 2000;
// Job buttons: x, the normal and the highlighted picture's x (both at y 1005).
constexpr int JOB_BUTTON_X[JOB_CHOICES] = {15, 63, 111, 159};
constexpr int JOB_NORMAL_X[JOB_CHOICES] = {590, 635, 680, 725};
constexpr int JOB_HIGHLIGHT_X[JOB_CHOICES] = {770, 815, 860, 905};
constexpr int JOB_PICTURE_Y = 1005;
constexpr int16_t NEW_CHARACTER_LEVEL = 1;
constexpr int16_t NEW_SKILL_POINTS = 2;
// Byte offsets in the stats record. The stats themselves are stored from offset 0, two bytes each.
constexpr size_t STAT_RECORD_POINTS = 20;
constexpr size_t STAT_RECORD_SKILL_POINTS = 22;

// Converted once, on first use. The same bytes fill the name box and are compared with its text in
// checkName(), so both must come from here.
const std::string& namePlaceholder() {
    static const std::string text = Platform::utf8ToCp949("입력하세요");
    return text;
}

GUComponent* creationImage(Platform::GfxTexture* atlas, int x, int y, int w, int h, int tx, int ty) {
    return new GUComponent(atlas, x, y, w, h, tx, ty, CREATION_WHITE);
}

GULabel* creationLabel(int x, int y, int w) {
    return new GULabel(nullptr, x, y, w, 12, 0, 0, CREATION_WHITE);
}

// The frame every small creation panel shares with the info panel.
void addCreationFrame(GUPanel* panel, Platform::GfxTexture* atlas, int bottomY) {
    panel->addChild(creationImage(atlas, 215, 0, 29, 22, 556, 729));
    panel->addChild(creationImage(atlas, 0, bottomY, 29, 40, 556, 689));
}

// The first two picture positions are the same and the third lies one button width further right:
// 354 + 59 = 413. The cancel button's pair follows directly at 472 and 531.
GUButton* okButton(Platform::GfxTexture* atlas, int x, int y) {
    return new GUButton(atlas, x, y, 59, 20, 354, 1004, 354, 1004, 413, 1004, CREATION_WHITE);
}

GUButton* cancelButton(Platform::GfxTexture* atlas, int x, int y) {
    return new GUButton(atlas, x, y, 59, 20, 472, 1004, 472, 1004, 531, 1004, CREATION_WHITE);
}

}  // namespace

// Builds the three pages of the form, job, name and stats, and leaves each hidden until its step
// comes. The ids passed to addChild() are the ones onCreationControl() tells apart. It has to run
// before the other creation methods, which use the panels, labels and buttons made here without
// checking them.
void SelectWindow::buildCreationPanels() {
    jobPanel_ = new GUPanel(nullptr, 0, 0, 244, 187, 0, 0, true, CREATION_WHITE);
    jobPanel_->addChild(creationImage(atlas_, 0, 0, 215, 147, 556, 542));
    addCreationFrame(jobPanel_, atlas_, 147);
    for (int i = 0; i < JOB_CHOICES; ++i) {
        jobButtons_[i] =
            new GUButton(atlas_, JOB_BUTTON_X[i], 30, 45, 19, JOB_NORMAL_X[i], JOB_PICTURE_Y, JOB_NORMAL_X[i],
                         JOB_PICTURE_Y, JOB_HIGHLIGHT_X[i], JOB_PICTURE_Y, CREATION_WHITE);
        // The handler subtracts ID_JOB_FIRST to get the choice back, so these ids must stay
        // consecutive and in the order of the job tables.
        jobPanel_->addChild(jobButtons_[i], ID_JOB_FIRST + i);
    }
    // The three description lines stand at y 58, 72 and 86, above the buttons at 110. chooseJob()
    // fills them.
    for (int i = 0; i < 3; ++i) {
        descriptionLabels_[i] = creationLabel(25, 58 + 14 * i, 190);
        jobPanel_->addChild(descriptionLabels_[i]);
    }
    jobPanel_->addChild(okButton(atlas_, 42, 110), ID_JOB_OK);
    jobPanel_->addChild(cancelButton(atlas_, 112, 110), ID_JOB_CANCEL);
    jobPanel_->setVisible(false);
    addChild(jobPanel_);

    namePanel_ = new GUPanel(nullptr, 0, 0, 244, 187, 0, 0, true, CREATION_WHITE);
    namePanel_->addChild(creationImage(atlas_, 0, 0, 215, 147, 556, 542));
    addCreationFrame(namePanel_, atlas_, 147);
    namePanel_->addChild(creationImage(atlas_, 12, 33, 34, 18, 771, 596));
    namePanel_->addChild(creationImage(atlas_, 12, 57, 34, 18, 771, 542));
    namePanel_->addChild(creationImage(atlas_, 46, 33, 157, 18, 140, 980));
    namePanel_->addChild(creationImage(atlas_, 46, 57, 157, 18, 140, 980));
    // Left empty here; openNameEntry() writes the job's name once the job is settled.
    nameJobLabel_ = creationLabel(56, 36, 140);
    namePanel_->addChild(nameJobLabel_);
    GULabel* caption = creationLabel(12, 85, 120);
    caption->setText(Platform::utf8ToCp949("테스트").c_str(), CREATION_ALIGN_LEFT);
    namePanel_->addChild(caption);
    nameBox_ = new Vantrel::GUTextbox(nullptr, 54, 60, 140, 12, 0, 0, CREATION_WHITE);
    // Bytes, not characters: a Korean syllable takes two, and the record's field keeps its NUL.
    nameBox_->maxLength_ = CreationForm::NAME_LIMIT;
    // The hint is ordinary text in the box, not a separate overlay, which is why checkName() has
    // to refuse it as a name.
    nameBox_->setText(namePlaceholder().c_str());
    namePanel_->addChild(nameBox_, ID_NAME_BOX);
    namePanel_->addChild(new GUButton(atlas_, 140, 83, 59, 19, 950, 1005, CREATION_WHITE), ID_NAME_IDLE);
    namePanel_->addChild(okButton(atlas_, 42, 110), ID_NAME_OK);
    namePanel_->addChild(cancelButton(atlas_, 112, 110), ID_NAME_CANCEL);
    namePanel_->setVisible(false);
    addChild(namePanel_);

    statPanel_ = new GUPanel(nullptr, 0, 0, 244, 474, 0, 0, true, CREATION_WHITE);
    statPanel_->addChild(creationImage(atlas_, 0, 0, 215, 434, 809, 543));
    addCreationFrame(statPanel_, atlas_, 434);
    // Each row's caption: the job and the name as on the name page, then face, hair and the five
    // stats in row order (strength, intellect, dexterity, agility, vitality), one picture each.
    struct CaptionPiece {
        int y, atlasX, atlasY;
    };
    constexpr CaptionPiece STAT_PAGE_CAPTIONS[] = {{33, 771, 596},  {57, 771, 542},  {129, 710, 982},
                                                   {153, 744, 982}, {270, 778, 982}, {294, 812, 982},
                                                   {318, 846, 982}, {342, 880, 982}, {366, 914, 982}};
    for (const CaptionPiece& c : STAT_PAGE_CAPTIONS)
        statPanel_->addChild(creationImage(atlas_, 12, c.y, 34, 18, c.atlasX, c.atlasY));
    // The value fields behind the rows. Face and hair, at 129 and 153, get none because they have
    // arrow buttons instead of a value.
    for (int y : {33, 57, 270, 294, 318, 342, 366})
        statPanel_->addChild(creationImage(atlas_, 46, y, 157, 18, 140, 980));
    // Row r is a place on the page, not an index into the form's stats; refreshStatLabels()
    // translates it. The rows are 24 apart and the text sits 3 below the top of its field: 270 and
    // 273, then 294 and 297.
    for (int r = 0; r < CreationForm::STAT_COUNT; ++r) {
        statLabels_[r] = creationLabel(51, 273 + 24 * r, 90);
        statPanel_->addChild(statLabels_[r]);
    }
    pointsLabel_ = creationLabel(118, 235, 60);
    statPanel_->addChild(pointsLabel_);
    statJobLabel_ = creationLabel(51, 36, 140);
    statPanel_->addChild(statJobLabel_);
    statNameLabel_ = creationLabel(51, 60, 140);
    statPanel_->addChild(statNameLabel_);
    // The appearance buttons draw nothing of their own: the frame behind them shows the arrows.
    statPanel_->addChild(new GUButton(nullptr, 48, 129, 25, 18, 0, 0, CREATION_WHITE), ID_FACE_MINUS);
    statPanel_->addChild(new GUButton(nullptr, 73, 129, 25, 18, 0, 0, CREATION_WHITE), ID_FACE_PLUS);
    statPanel_->addChild(new GUButton(nullptr, 48, 153, 25, 18, 0, 0, CREATION_WHITE), ID_HAIR_MINUS);
    statPanel_->addChild(new GUButton(nullptr, 73, 153, 25, 18, 0, 0, CREATION_WHITE), ID_HAIR_PLUS);
    // Both buttons of a row carry the row number in their id. Plus starts at x 154 and is 24 wide,
    // so minus at 178 touches it without overlapping.
    for (int r = 0; r < CreationForm::STAT_COUNT; ++r) {
        statPanel_->addChild(
            new GUButton(atlas_, 154, 271 + 24 * r, 24, 16, 500, 770, 548, 770, 500, 770, CREATION_WHITE),
            ID_STAT_PLUS_FIRST + r);
        statPanel_->addChild(
            new GUButton(atlas_, 178, 271 + 24 * r, 24, 16, 524, 770, 572, 770, 524, 770, CREATION_WHITE),
            ID_STAT_MINUS_FIRST + r);
    }
    statPanel_->addChild(okButton(atlas_, 42, 405), ID_CREATE_SEND);
    statPanel_->addChild(cancelButton(atlas_, 112, 405), ID_CREATE_CANCEL);
    statPanel_->setVisible(false);
    addChild(statPanel_);
}

// Handles the ids of all three pages. The computed ranges for jobs and stat rows are tested first,
// then the single ids; an unknown id does nothing. The form holds the choices between the steps,
// and the panels are shown or hidden to move from one page to the next.
void SelectWindow::onCreationControl(int id) {
    if (id >= ID_JOB_FIRST && id < ID_JOB_FIRST + JOB_CHOICES) {
        // The look is reset before chooseJob() because the preview built there reads face and hair
        // from the form. The face buttons call chooseJob() directly, so their change survives.
        form_.resetAppearance();
        chooseJob(id - ID_JOB_FIRST);
        return;
    }
    if (id >= ID_STAT_PLUS_FIRST && id < ID_STAT_PLUS_FIRST + CreationForm::STAT_COUNT) {
        clickSound();
        // The labels are rewritten only when the form reports that it took the change.
        if (form_.raise(id - ID_STAT_PLUS_FIRST)) refreshStatLabels();
        return;
    }
    if (id >= ID_STAT_MINUS_FIRST && id < ID_STAT_MINUS_FIRST + CreationForm::STAT_COUNT) {
        clickSound();
        if (form_.lower(id - ID_STAT_MINUS_FIRST)) refreshStatLabels();
        return;
    }
    switch (id) {
        case ID_JOB_OK:
            clickSound();
            jobPanel_->setVisible(false);
            openNameEntry();
            return;
        case ID_JOB_CANCEL:
            clickSound();
            // Leaving the form puts the camera back to preset 0; chooseJob() had moved it to the
            // preset of the chosen job.
            stage_->setCameraPreset(0);
            jobPanel_->setVisible(false);
            showList();
            return;
        case ID_NAME_OK:
            checkName();
            return;
        // One step back, to the job page. The name box gives up the focus because its page is no
        // longer shown.
        case ID_NAME_CANCEL:
            namePanel_->setVisible(false);
            nameBox_->loseFocus();
            jobPanel_->setVisible(true);
            return;
        case ID_FACE_PLUS:
        case ID_FACE_MINUS:
            clickSound();
            if (id == ID_FACE_PLUS)
                form_.faceUp();
            else
                form_.faceDown();
            // Chooses the same job again, which builds a new preview figure with the changed face.
            chooseJob(jobChoice_);
            return;
        case ID_HAIR_PLUS:
        case ID_HAIR_MINUS:
            clickSound();
            return;
        case ID_CREATE_SEND: {
            // One request at a time: a second press while waiting_ is set sends nothing. The flag
            // is raised before the send and is not lowered in this method.
            if (waiting_) return;
            waiting_ = 1;
            clickSound();
            uint8_t record[CreationForm::RECORD_SIZE];
            form_.writeRecord(record);
            NetHandler::instance().sendCreateCharacter(record);
            return;
        }
        case ID_CREATE_CANCEL:
            showList();
            return;
        default:
            return;
    }
}

// Makes one job the current one: its button lit, its figure, camera and description shown. An
// index without a job returns before anything is changed.
void SelectWindow::chooseJob(int choice) {
    const JobChoice* job = jobChoice(choice);
    if (job == nullptr) return;
    jobChoice_ = choice;
    for (int i = 0; i < JOB_CHOICES; ++i) {
        // The chosen button gets the highlighted picture in all three positions and so stays lit.
        // With choice 2, button 2 uses x 860 throughout, while button 0 uses 590, 590 and 770.
        const int normal = i == choice ? JOB_HIGHLIGHT_X[i] : JOB_NORMAL_X[i];
        jobButtons_[i]->setTexturePositions(normal, JOB_PICTURE_Y, normal, JOB_PICTURE_Y, JOB_HIGHLIGHT_X[i],
                                            JOB_PICTURE_Y);
    }
    // Must be set, like jobChoice_ above, before buildPreview(), which reads the class from the
    // form and the place from the choice.
    form_.job = job->job;
    buildPreview();
    stage_->setCameraPreset(job->cameraPreset);
    // When no text is found for the job, the labels keep the lines they had.
    if (const NpcScript* text = findTalkScript(job->description)) {
        for (int i = 0; i < 3; ++i)
            descriptionLabels_[i]->setText(std::string(text->line(static_cast<size_t>(i))).c_str(),
                                           CREATION_ALIGN_LEFT);
    }
    updateTransform();
}

// Replaces the figures on the stage with a single one made from the form. The list's figures and
// the old preview are dropped first, so if the choice has no job the stage stays without figures.
void SelectWindow::buildPreview() {
    for (auto& m : slotModels_) m.reset();
    previewModel_.reset();
    const JobChoice* job = jobChoice(jobChoice_);
    if (job == nullptr) return;
    // Starts as zeros, and only the look, gender and class are filled in; no name or level is
    // given for the preview.
    uint8_t record[CHARACTER_INFO_SIZE] = {};
    RecordBytes::putI16(record, CharInfo::APPEARANCE_1, form_.face);
    RecordBytes::putI16(record, CharInfo::APPEARANCE_2, form_.hair);
    record[CharInfo::GENDER] = form_.sex();
    RecordBytes::putI16(record, CharInfo::CLASS, form_.job);
    // The job's x and z are offsets from the scene's origin. The ground height travels separately,
    // as the level the figure stands on.
    const Vec3 place(job->x + sceneOrigin_.x, sceneOrigin_.y, job->z + sceneOrigin_.z);
    previewModel_ = stage_->createModel(record, SelectStage::PLAYER, place, job->groundHeight);
    previewModel_->setPosition(place);
    // After the position, because a model may work out its facing from the place where it stands.
    previewModel_->setYaw(previewYaw(form_.job));
}

void SelectWindow::openNameEntry() {
    namePanel_->setVisible(true);
    const std::string& name = jobName(form_.job);
    nameJobLabel_->setText(name.c_str(), CREATION_ALIGN_LEFT);
    // The stat page's job label is filled here as well; openStatsPage() sets only the name.
    statJobLabel_->setText(name.c_str(), CREATION_ALIGN_LEFT);
    nameBox_->maxLength_ = CreationForm::NAME_LIMIT;
    nameBox_->gainFocus();
}

// Accepts the typed name or keeps the player on the name page. The form's name is written only
// after all checks have passed, so a refused entry leaves the earlier one in place.
void SelectWindow::checkName() {
    const std::string name = nameBox_->getText();
    // A filtered word is refused without a word: the player is not told which one matched.
    if (Vantrel::CurseFilter::instance().contains(name.c_str())) return;
    if (name.empty() || name == namePlaceholder()) {
        showError(NOTICE_EMPTY_NAME, true, CREATION_NOTICE_MS);
        return;
    }
    // Counted in bytes: a single Latin letter is too short, while one Korean syllable of two bytes
    // passes. The upper limit is left to the box's maxLength_.
    if (name.size() < 2) {
        showError(NOTICE_SHORT_NAME, true, CREATION_NOTICE_MS);
        return;
    }
    form_.name = name;
    openStatsPage();
}

void SelectWindow::openStatsPage() {
    statPanel_->setVisible(true);
    namePanel_->setVisible(false);
    nameBox_->loseFocus();
    statNameLabel_->setText(form_.name.c_str(), CREATION_ALIGN_LEFT);
    // Each entry to this page starts from fresh stats and points. The reset comes before the
    // refresh, or the labels would show the old numbers.
    form_.resetStats();
    refreshStatLabels();
}

// The page's row order differs from the order in the form, so each row looks up its stat through
// statOfRow(). The points left are rewritten too, since raising or lowering a stat can change
// them.
void SelectWindow::refreshStatLabels() {
    for (int r = 0; r < CreationForm::STAT_COUNT; ++r)
        statLabels_[r]->setText(std::to_string(form_.stats[CreationForm::statOfRow(r)]).c_str(),
                                CREATION_ALIGN_LEFT);
    pointsLabel_->setText(std::to_string(form_.points).c_str(), CREATION_ALIGN_LEFT);
}

// Builds the new character's records from the form instead of receiving them whole; only the two
// position values come in as arguments. The character goes into the first unused slot, and with
// all slots in use nothing changes and the list is not shown again.
void SelectWindow::addCreatedCharacter(float a, float b) {
    int slot = NO_SLOT;
    for (int s = 0; s < CHARACTER_SLOTS && slot == NO_SLOT; ++s)
        if (!slotInUse(s)) slot = s;
    if (slot == NO_SLOT) return;
    uint8_t* info = characters_[slot];
    uint8_t* stats = characterStats_[slot];
    // Both records are cleared first so that nothing of an earlier character in this slot shows
    // through in the fields not set below.
    std::memset(info, 0, CHARACTER_INFO_SIZE);
    std::memset(stats, 0, CHARACTER_STATS_SIZE);
    RecordBytes::putText(info, CharInfo::NAME, CharInfo::NAME_SIZE, form_.name);
    RecordBytes::putI16(info, CharInfo::APPEARANCE_1, form_.face);
    RecordBytes::putI16(info, CharInfo::APPEARANCE_2, form_.hair);
    RecordBytes::putI16(info, CharInfo::CLASS, form_.job);
    info[CharInfo::GENDER] = form_.sex();
    info[CharInfo::LEVEL] = NEW_CHARACTER_LEVEL;
    // Worked out from the stats at index 2 and 3: a stat of 4 gives (1 + 4) * 10 = 50.
    RecordBytes::putI16(info, CharInfo::OUTER, static_cast<int16_t>((1 + form_.stats[2]) * 10));
    RecordBytes::putI16(info, CharInfo::INNER, static_cast<int16_t>((1 + form_.stats[3]) * 10));
    RecordBytes::putF32(info, CharInfo::POS_X, a);
    RecordBytes::putF32(info, CharInfo::POS_Z, b);
    // Stored in the form's own order, not the row order of the page: stat 0 at byte 0, stat 1 at
    // byte 2 and so on.
    for (int i = 0; i < CreationForm::STAT_COUNT; ++i)
        RecordBytes::putI16(stats, static_cast<size_t>(2 * i), form_.stats[i]);
    RecordBytes::putI16(stats, STAT_RECORD_POINTS, form_.points);
    RecordBytes::putI16(stats, STAT_RECORD_SKILL_POINTS, NEW_SKILL_POINTS);
    selectedSlot_ = startSlot_ = slot;
    // A mark left by the slot's former character must not apply to the new one.
    deletionMarks_[slot] = 0;
    // Last, so that the list is built from finished records and the new selection.
    showList();
}
