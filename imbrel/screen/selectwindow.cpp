/*
 * Runs the character select screen: it copies the session's character records, draws the controls
 * over a small 3D scene and turns clicks into requests to the game server. create() prepares
 * controls, scene and view callback; after that onFrame drives frame(), and the figures appear
 * once frameCount_ reaches 5. Input enters through handleEvent, which passes control ids to
 * onControl and other mouse presses to pick. A request sets waiting_ and keeps its slot in
 * startSlot_ or commandSlot_; the delete and restore replies use commandSlot_ to update the copied
 * records, marks and models. teardown() comes last and needs the view to be still there.
 */
#include "imbrel/screen/selectwindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/screen/cursormanager.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/noticepanels.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/screen/statereport.h"
#include "imbrel/session/gamestate.h"
#include "platform/gfx/pgfxtypes.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"
#include "vantrel/gui/vgudraw.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vengine.h"

using Vantrel::GUButton;
using Vantrel::GUComponent;
using Vantrel::GULabel;
using Vantrel::GUPanel;
using Vantrel::Vec3;

namespace {

constexpr const char* SELECT_ATLAS = "data/ui/loginwindow.dds";
constexpr const char* SELECT_DIALOG_ATLAS = "data/ui/InventWindow.dds";
constexpr uint32_t SELECT_WHITE = 0xFFFFFFFFu;
constexpr int LEFT_BUTTON = 1;
constexpr uint32_t SELECT_NOTICE_MS = 2000;
constexpr int SELECT_ALIGN_LEFT = 0;
// Compared as a square: 1000000 is a range of 1000 world units.
constexpr float ACTOR_VIEW_DISTANCE_SQUARED = 1000000.0f;
// Compared with frameCount_ before it is raised, so five active frames (0 to 4) pass without
// figures and the sixth creates them.
constexpr int CREATURE_SPAWN_FRAME = 5;
constexpr int CAMERA_CREATION = 0;
constexpr int CAMERA_LIST = 1;
constexpr float CREATURE_GROUND = 50.0f;

// Slot places, added to the scene origin.
constexpr float SLOT_PLACES[CHARACTER_SLOTS][2] = {
    {-1560.0f, -3593.0f}, {-1548.0f, -3594.0f}, {-1536.0f, -3594.5f},
    {-1524.0f, -3594.0f}, {-1512.0f, -3593.0f},
};

// The segment against a sphere: the closest point of the ray to the centre lies within the radius
// and not behind the ray's start.
bool selectRayHitsSphere(const Vantrel::Ray& ray, const Vec3& centre, float radius) {
    // Projects the centre onto the ray. This gives a distance along the ray only if the direction
    // has unit length.
    const Vec3 toCentre(centre.x - ray.origin.x, centre.y - ray.origin.y, centre.z - ray.origin.z);
    float along = toCentre.dot(ray.direction);
    if (along < 0.0f) along = 0.0f;
    // A ray length of zero or less means no far limit.
    if (ray.length > 0.0f && along > ray.length) along = ray.length;
    const Vec3 closest(ray.origin.x + ray.direction.x * along - centre.x,
                       ray.origin.y + ray.direction.y * along - centre.y,
                       ray.origin.z + ray.direction.z * along - centre.z);
    // Comparing squares needs no root; a ray that just touches the sphere counts as a hit.
    return closest.dot(closest) <= radius * radius;
}

// A picture cut from an atlas, taking no events.
GUComponent* selectImage(Platform::GfxTexture* atlas, int x, int y, int w, int h, int tx, int ty) {
    return new GUComponent(atlas, x, y, w, h, tx, ty, SELECT_WHITE);
}

GULabel* selectLabel(int x, int y, int w, int h) {
    return new GULabel(nullptr, x, y, w, h, 0, 0, SELECT_WHITE);
}

}  // namespace

// The initialisers rely on the member order in the class: ownStage_ is declared before stage_, and
// defaultMainWindow_ before mainWindow_. A stage or in-game screen passed in is not owned here and
// must outlive the window.
SelectWindow::SelectWindow(SelectStage* stage, MainWindowLink* mainWindow)
    : Vantrel::GUWindow("Selecter", 1000, EVENT_MASK),
      ownStage_(stage ? nullptr : std::make_unique<ActorSelectStage>()),
      stage_(stage ? stage : ownStage_.get()),
      mainWindow_(mainWindow ? mainWindow : &defaultMainWindow_) {}

SelectWindow::~SelectWindow() {
    // The text entry must not keep a box that goes with this window.
    if (nameBox_ && Vantrel::ImeInput::instance().getTextbox() == nameBox_) nameBox_->loseFocus();
}

// A zero first appearance value marks a free slot, so a record cleared by onCharacterDeleted reads
// as free at once. The slot index is not checked; callers pass 0 to CHARACTER_SLOTS - 1.
bool SelectWindow::slotInUse(int slot) const {
    return RecordBytes::i16(characters_[slot], CharInfo::APPEARANCE_1) != 0;
}

// With the origin (2048, 0, -6144), slot 2 stands at x = -1536 + 2048 = 512 and z = -3594.5 - 6144
// = -9738.5.
Vec3 SelectWindow::slotPlace(int slot) const {
    return Vec3(SLOT_PLACES[slot][0] + sceneOrigin_.x, sceneOrigin_.y, SLOT_PLACES[slot][1] + sceneOrigin_.z);
}

void SelectWindow::clickSound() {
    ScreenServices::current().playSound(SOUND_CLICK);
}

// Makes no figures itself: spawnCreature and showList do that from frame() a few frames later. The
// lists are copied first because those later steps read the window's own copies, which the reply
// handlers then change without touching the session's list.
void SelectWindow::create() {
    stage_->setActorViewDistance(ACTOR_VIEW_DISTANCE_SQUARED);
    const CharacterList& list = NetHandler::instance().characters();
    std::memcpy(characters_, list.info, sizeof characters_);
    std::memcpy(characterStats_, list.stats, sizeof characterStats_);
    std::memcpy(deletionMarks_, list.deletionMarks, sizeof deletionMarks_);
    frameCount_ = 0;
    active_ = 1;
    activate();
    atlas_ = textures().load(SELECT_ATLAS, Platform::FMT_A8R8G8B8);
    dialogAtlas_ = textures().load(SELECT_DIALOG_ATLAS, Platform::FMT_A8R8G8B8);
    buildControls();
    updateTransform();
    form_.job = 1;
    setupScene();
    stage_->playMusic();
    // The view gets a bare pointer to this window, so the window has to live until teardown()
    // removes the view.
    getView()->setCallback(Vantrel::GView::ON_OVERLAY, &SelectWindow::onFrame, this);
    // The lamps are chosen around the middle slot: x and z are those of slot 2, at 76 above the
    // origin.
    stage_->selectLights(Vec3(-1536.0f + sceneOrigin_.x, 76.0f + sceneOrigin_.y, -3594.5f + sceneOrigin_.z));
}

// The id given to addChild is the number onControl later receives; children added without one are
// pictures, labels and whole panels.
void SelectWindow::buildControls() {
    const int screenW = Vantrel::guiScreenWidth();
    const int screenH = Vantrel::guiScreenHeight();
    setRect(0, 0, screenW, screenH);

    // The three background pieces fill the bar's width: 200 + 176 + 201 = 577. The middle one is
    // 12 taller, so the outer two start at y 12 to share its bottom edge at 58.
    bottomBar_ = new GUPanel(nullptr, 224, screenH - 58, 577, 58, 0, 0, false, SELECT_WHITE);
    bottomBar_->addChild(selectImage(atlas_, 0, 12, 200, 46, 608, 793));
    bottomBar_->addChild(selectImage(atlas_, 200, 0, 176, 58, 608, 735));
    bottomBar_->addChild(selectImage(atlas_, 376, 12, 201, 46, 608, 689));
    bottomBar_->addChild(new GUButton(atlas_, 67, 17, 113, 40, 675, 795, 675, 795, 483, 883, SELECT_WHITE),
                         ID_CREATE);
    bottomBar_->addChild(new GUButton(atlas_, 232, 7, 113, 40, 640, 742, 640, 742, 483, 923, SELECT_WHITE),
                         ID_START);
    bottomBar_->addChild(new GUButton(atlas_, 393, 17, 113, 40, 625, 691, 625, 691, 483, 963, SELECT_WHITE),
                         ID_EXIT);
    addChild(bottomBar_);

    infoPanel_ = new GUPanel(nullptr, 0, 0, 244, 187, 0, 0, false, SELECT_WHITE);
    infoPanel_->addChild(selectImage(atlas_, 0, 0, 215, 147, 556, 542));
    infoPanel_->addChild(selectImage(atlas_, 215, 0, 29, 22, 556, 729));
    infoPanel_->addChild(selectImage(atlas_, 0, 147, 29, 40, 556, 689));
    // Rows lie 24 apart, at y 33, 57 and 81, while their caption pictures lie 18 apart in the
    // atlas, at 542, 560 and 578.
    for (int i = 0; i < 3; ++i) {
        infoPanel_->addChild(selectImage(atlas_, 20, 33 + 24 * i, 34, 18, 771, 542 + 18 * i));
        infoPanel_->addChild(selectImage(atlas_, 50, 33 + 24 * i, 157, 18, 140, 980));
    }
    for (int i = 0; i < 3; ++i) {
        infoLabels_[i] = selectLabel(60, 37 + 24 * i, 70, 12);
        infoLabels_[i]->setVisible(false);
        infoPanel_->addChild(infoLabels_[i]);
    }
    // The delete button overlaps the place of the other two. showCharacterInfo shows either this
    // one or the restore and final delete pair, depending on the slot's mark.
    deleteButton_ = new GUButton(atlas_, 77, 119, 59, 20, 0, 1004, 0, 1004, 59, 1004, SELECT_WHITE);
    restoreButton_ = new GUButton(atlas_, 42, 110, 59, 20, 118, 1004, 118, 1004, 177, 1004, SELECT_WHITE);
    finalDeleteButton_ =
        new GUButton(atlas_, 112, 110, 59, 20, 236, 1004, 236, 1004, 295, 1004, SELECT_WHITE);
    restoreButton_->setVisible(false);
    finalDeleteButton_->setVisible(false);
    infoPanel_->addChild(deleteButton_, ID_DELETE);
    infoPanel_->addChild(restoreButton_, ID_RESTORE);
    infoPanel_->addChild(finalDeleteButton_, ID_FINAL_DELETE);
    addChild(infoPanel_);

    // showList uses jobPanel_, statPanel_ and nameBox_ without a null check, so the creation
    // panels must exist before the frame count reaches 5.
    buildCreationPanels();

    // Centred on the screen: at 1024 wide the left edge is (1024 - 340) / 2 = 342.
    deleteConfirm_ = new GUPanel(dialogAtlas_, (screenW - 340) / 2, (screenH - 190) / 2, 340, 190, 318, 647,
                                 true, SELECT_WHITE);
    GULabel* question = selectLabel(70, 70, 200, 12);
    // The literal is UTF-8 in the source and is converted to the Korean code page 949 for the
    // label.
    question->setText(Platform::utf8ToCp949("선택한 캐릭터를 정말로 지우시겠습니까?").c_str(),
                      SELECT_ALIGN_LEFT);
    deleteConfirm_->addChild(question);
    deleteConfirm_->addChild(
        new GUButton(dialogAtlas_, 55, 136, 113, 40, 302, 860, 302, 860, 415, 860, SELECT_WHITE),
        ID_CONFIRM_DELETE);
    deleteConfirm_->addChild(
        new GUButton(dialogAtlas_, 174, 136, 113, 40, 302, 900, 302, 900, 415, 900, SELECT_WHITE),
        ID_CANCEL_DELETE);
    deleteConfirm_->setVisible(false);
    addChild(deleteConfirm_);

    exitPanel_ = new ExitPanel(dialogAtlas_);
    exitPanel_->createChildrenWithAtlas(dialogAtlas_);
    exitPanel_->setVisible(false);
    addChild(exitPanel_);
    errorPanel_ = new ErrorPanel(dialogAtlas_, false);
    errorPanel_->createChildren();
    errorPanel_->setVisible(false);
    addChild(errorPanel_);
}

// Both sizes are cast before dividing, as an integer division would turn 1024 / 768 into 1. The
// terrain centre comes to x = 2048 - 1540 = 508 and z = -6144 - 3590 = -9734, close to the middle
// slot.
void SelectWindow::setupScene() {
    const float aspect =
        static_cast<float>(Vantrel::guiScreenWidth()) / static_cast<float>(Vantrel::guiScreenHeight());
    stage_->setupScene(*getView(), aspect, sceneOrigin_.x - 1540.0f, sceneOrigin_.z - 3590.0f);
}

// The view calls a plain function with the pointer given to setCallback; this turns it back into
// the window.
void SelectWindow::onFrame(void* window) {
    if (window) static_cast<SelectWindow*>(window)->frame();
}

void SelectWindow::frame() {
    // Every 10001 this screen queues (exit, lost connection, the server's disconnect notice) comes
    // through here: without it the screen would never end.
    if (poster_)
        DelayedCommandQueue::instance().fireDueEffects(Platform::timeGetTime(), *poster_);
    else
        DelayedCommandQueue::instance().fireDueEffects();
    // An inactive window still fires due commands above, so it can end, but it neither draws nor
    // counts frames.
    if (!active_) return;
    // True for a single frame, because the count is raised right after and create() is what sets
    // it back to 0.
    if (frameCount_ == CREATURE_SPAWN_FRAME) {
        spawnCreature();
        showList();
    }
    ++frameCount_;
    // Clicks reach the list from the frame it is shown in: a test waits for this before clicking.
    if (frameCount_ > CREATURE_SPAWN_FRAME) StateReport::onSelectFrame(selectedSlot_);
    // The cursor is drawn after the controls so that it lies on top of them.
    drawUi(this);
    CursorManager::instance().draw();
    stage_->frameStep();
}

// The creature needs just these few fields; the rest of the record stays zero. It shares the
// middle slot's x and z but gets ground height 50 where the characters get 70. It stays until
// teardown(), since rebuildActors leaves it alone.
void SelectWindow::spawnCreature() {
    uint8_t record[CHARACTER_INFO_SIZE] = {};
    record[CharInfo::GENDER] = 1;
    RecordBytes::putI16(record, CharInfo::APPEARANCE_1, 1);
    RecordBytes::putI16(record, CharInfo::APPEARANCE_2, 1);
    RecordBytes::putI16(record, CharInfo::CLASS, 1);
    creatureModel_ = stage_->createModel(record, SelectStage::MONSTER, slotPlace(2), CREATURE_GROUND);
}

// The one way back to the list, from the first showing, from the session and from
// resetCreationForm. It rebuilds every figure from the copied records, so changes made to them
// meanwhile become visible here.
void SelectWindow::showList() {
    bottomBar_->setVisible(true);
    infoPanel_->setVisible(true);
    statPanel_->setVisible(false);
    nameBox_->loseFocus();
    rebuildActors();
    jobPanel_->setVisible(false);
    stage_->setCameraPreset(CAMERA_LIST);
}

// Replaces the figures of all slots and drops the creation preview. An empty slot ends with a null
// model, which is what pick and the reply handlers test for.
void SelectWindow::rebuildActors() {
    previewModel_.reset();
    for (int s = 0; s < CHARACTER_SLOTS; ++s) {
        slotModels_[s].reset();
        if (!slotInUse(s)) continue;
        const Vec3 place = slotPlace(s);
        slotModels_[s] = stage_->createModel(characters_[s], SelectStage::PLAYER, place, SLOT_GROUND);
        // Dereferenced without a check because createModel promises a model even when it cannot be
        // drawn.
        SelectModel& model = *slotModels_[s];
        model.setPosition(place);
        model.clearAction();
        model.playSelectIdle();
        // A character marked for deletion stands with its back to the camera.
        model.setYaw(deletionMarks_[s] != 0 ? Vantrel::Math::PI : 0.0f);
    }
    // Slot 0 is the default choice and a filled startSlot_ overrides it: with slots 0 and 3 filled
    // and startSlot_ 3, slot 3 ends up selected with its details shown. If neither has a model,
    // the selection stays as it was.
    if (slotModels_[0]) selectedSlot_ = 0;
    if (startSlot_ >= 0 && startSlot_ < CHARACTER_SLOTS && slotModels_[startSlot_]) {
        selectedSlot_ = startSlot_;
        // hideCharacterInfo looks at selectedSlot_, so the selection has to be set before this
        // call.
        hideCharacterInfo();
        showCharacterInfo(startSlot_);
    }
}

// Fills the three lines with name, level and map position, then picks the buttons that fit the
// deletion mark. A record with gender 0 counts as empty and leaves the panel unchanged.
void SelectWindow::showCharacterInfo(int slot) {
    if (slot < 0 || slot >= CHARACTER_SLOTS) return;
    const CharInfo info(characters_[slot]);
    if (info.gender() == 0) return;
    const std::string name(info.name());
    infoLabels_[0]->setText(name.c_str(), SELECT_ALIGN_LEFT);
    infoLabels_[1]->setText(std::to_string(info.level()).c_str(), SELECT_ALIGN_LEFT);
    // A place no map can hold (not a number, or past the five-digit block indices the world's
    // block keys are made of) shows as none rather than as whatever the conversion makes of it.
    auto onMap = [](float v) {
        // The range runs from -10240000 up to, but not including, 92160000. Both ends fit an int,
        // so the casts below are defined, and the longest text fits the 40 bytes. The casts cut
        // toward zero: 1023.9 shows as 1023.
        return std::isfinite(v) && v >= -10000.0f * 1024.0f && v < 90000.0f * 1024.0f;
    };
    char position[40] = "";
    if (onMap(info.x()) && onMap(info.z()))
        std::snprintf(position, sizeof position, "%d , %d", static_cast<int>(info.x()),
                      static_cast<int>(info.z()));
    infoLabels_[2]->setText(position, SELECT_ALIGN_LEFT);
    for (GULabel* l : infoLabels_) l->setVisible(true);
    const bool marked = deletionMarks_[slot] != 0;
    deleteButton_->setVisible(!marked);
    restoreButton_->setVisible(marked);
    finalDeleteButton_->setVisible(marked);
    updateTransform();
}

// Hides the text lines but not the buttons, and does nothing when no slot is selected or the
// selected record is empty.
void SelectWindow::hideCharacterInfo() {
    if (selectedSlot_ < 0 || selectedSlot_ >= CHARACTER_SLOTS) return;
    if (characters_[selectedSlot_][CharInfo::GENDER] == 0) return;
    for (GULabel* l : infoLabels_) l->setVisible(false);
    updateTransform();
}

bool SelectWindow::handleEvent(Vantrel::Event* event) {
    // Escape toggles the exit dialog from what it was before the dialog itself saw the key.
    const bool exitWasOpen = exitPanel_ && exitPanel_->isVisible();
    // The controls see the event first. The active id is read only if they took it, since
    // otherwise it could belong to an earlier event.
    const bool taken = Vantrel::GUWindow::handleEvent(event);
    const int id = taken ? getActiveId() : -1;
    switch (event->type) {
        case Vantrel::EVENT_COMMAND:
            if (event->args[0] != Vantrel::CMD_END_SCREEN) return taken;
            Vantrel::Engine::instance().stop();
            // A lost connection or the server's notice stored its own ending: keep it.
            if (GameState::instance().state() == STATE_GAME) {
                GameState::instance().setState(STATE_QUIT);
                GameState::instance().setError(ERR_UNKNOWN);
            }
            return true;
        case Vantrel::EVENT_KEY_DOWN:
            if (event->args[0] == KEY_PRINT_SCREEN) stage_->takeScreenshot();
            return true;
        case Vantrel::EVENT_KEY_UP:
            if (event->args[0] != GamePanel::KEY_ESCAPE) return taken;
            clickSound();
            if (exitPanel_) exitPanel_->setVisible(!exitWasOpen);
            return true;
        case Vantrel::EVENT_MOUSE_DOWN:
            // A left press on a numbered control ends here. Other presses, the right button's
            // included, go on to the figures.
            if (event->args[2] == LEFT_BUTTON && id != -1) {
                onControl(id);
                return true;
            }
            pick(static_cast<int>(event->args[0]), static_cast<int>(event->args[1]));
            return taken;
        default:
            return taken;
    }
}

// Puts every figure back in its place and restarts its animation, so the one chosen before returns
// to idle without being tracked. A click that hits nobody leaves selectedSlot_ as it was.
void SelectWindow::pick(int x, int y) {
    Vantrel::Ray ray;
    if (!stage_->pickRay(*getView(), x, y, ray)) return;
    // Every slot is tested in order, so of two models under the ray the higher slot wins.
    for (int s = 0; s < CHARACTER_SLOTS; ++s) {
        if (!slotModels_[s]) continue;
        const Vec3 place = slotPlace(s);
        SelectModel& model = *slotModels_[s];
        model.setPosition(place);
        model.clearAction();
        // The sphere sits 15 above the slot ground of 70. Neighbouring slots are 12 apart in x,
        // twice the radius of 6, so the spheres do not overlap, though a slanted ray can still
        // cross two.
        if (selectRayHitsSphere(ray, Vec3(place.x, PICK_HEIGHT, place.z), PICK_RADIUS)) {
            selectedSlot_ = s;
            hideCharacterInfo();
            model.playSelectChosen();
            showCharacterInfo(s);
        } else {
            model.playSelectIdle();
        }
    }
}

// Carries out a control's action. waiting_ is the lock between requests: start, restore and
// confirmed delete test it before sending and set it, so a second click sends nothing until it is
// released.
void SelectWindow::onControl(int id) {
    const bool slotChosen = selectedSlot_ >= 0 && selectedSlot_ < CHARACTER_SLOTS;
    switch (id) {
        case ID_CREATE: {
            clickSound();
            bool freeSlot = false;
            // With every slot in use the creation form does not open.
            for (int s = 0; s < CHARACTER_SLOTS; ++s) freeSlot = freeSlot || !slotInUse(s);
            if (!freeSlot) return;
            stage_->setCameraPreset(CAMERA_CREATION);
            jobPanel_->setVisible(true);
            bottomBar_->setVisible(false);
            infoPanel_->setVisible(false);
            return;
        }
        case ID_START: {
            stage_->stopMusic();
            if (selectedSlot_ == NO_SLOT) {
                showError(NOTICE_NO_START_SLOT, true, SELECT_NOTICE_MS);
                return;
            }
            // Any nonzero mark blocks the start, both 1 (marked) and 2 (deleted).
            if (!slotChosen || deletionMarks_[selectedSlot_] != 0 || waiting_) return;
            waiting_ = 1;
            startSlot_ = selectedSlot_;
            NetHandler::instance().sendSelectCharacter(static_cast<uint8_t>(startSlot_));
            // PlayerData must hold the chosen character before mainWindow_->create(), because the
            // in-game windows are built from it.
            PlayerData& player = PlayerData::instance();
            player.info = CharInfo(characters_[startSlot_]);
            player.setStatsFromRecord(characterStats_[startSlot_]);
            mainWindow_->create();
            return;
        }
        case ID_EXIT:
            if (waiting_) return;
            clickSound();
            exitPanel_->setVisible(true);
            return;
        // Both delete buttons share one dialog and lead to the same command; the reply decides
        // whether onCharacterMarked or onCharacterDeleted follows. The slot is stored now, so
        // clicking another figure while the dialog is open does not change which character is
        // meant.
        case ID_DELETE:
        case ID_FINAL_DELETE:
            if (selectedSlot_ == NO_SLOT) {
                showError(NOTICE_NO_DELETE_SLOT, true, SELECT_NOTICE_MS);
                return;
            }
            deleteConfirm_->setVisible(true);
            commandSlot_ = selectedSlot_;
            return;
        case ID_RESTORE:
            if (waiting_) return;
            clickSound();
            // Restoring needs a mark of exactly 1; the 2 left by a finished deletion is refused.
            if (!slotChosen || deletionMarks_[selectedSlot_] != 1) return;
            waiting_ = 1;
            commandSlot_ = selectedSlot_;
            // The second argument tells the commands apart: 1 restores, 0 deletes.
            NetHandler::instance().sendCharacterCommand(static_cast<uint8_t>(commandSlot_), 1);
            return;
        case ID_CONFIRM_DELETE:
            if (waiting_) return;
            clickSound();
            deleteConfirm_->setVisible(false);
            // A reply may have reset commandSlot_ to -1 while the dialog was open; cast to a byte,
            // that would be sent as slot 255.
            if (commandSlot_ < 0 || commandSlot_ >= CHARACTER_SLOTS) return;
            waiting_ = 1;
            NetHandler::instance().sendCharacterCommand(static_cast<uint8_t>(commandSlot_), 0);
            return;
        case ID_CANCEL_DELETE:
            deleteConfirm_->setVisible(false);
            return;
        // Takes the click without acting, and since the id is not -1 the press does not reach the
        // figures behind it.
        case ID_SWALLOWED:
            return;
        default:
            // Ids 9 to 36 belong to the creation form.
            if (id >= ID_NAME_BOX && id <= ID_CREATE_CANCEL) onCreationControl(id);
            return;
    }
}

void SelectWindow::showNotice(int notice, int durationMs) {
    showError(notice, true, static_cast<uint32_t>(durationMs));
}

// The panel exists only after buildControls, so a notice that arrives earlier is dropped.
void SelectWindow::showError(int notice, bool popup, uint32_t durationMs) {
    if (errorPanel_) errorPanel_->show(notice, popup, false, durationMs);
}

void SelectWindow::showCountdown(int notice, uint32_t durationMs) {
    if (errorPanel_) errorPanel_->showCountdown(notice, durationMs);
}

// Turns the figure back to face the camera and clears its mark. The selection is cleared too, so
// the player has to click a figure again before starting. waiting_ is left as it is; the session
// changes it through setWaiting.
void SelectWindow::onCharacterRestored() {
    if (commandSlot_ < 0 || commandSlot_ >= CHARACTER_SLOTS) return;
    if (slotModels_[commandSlot_]) slotModels_[commandSlot_]->setYaw(0.0f);
    deletionMarks_[commandSlot_] = 0;
    selectedSlot_ = commandSlot_ = NO_SLOT;
}

// The counterpart of onCharacterRestored: the same yaw of half a turn that rebuildActors gives a
// marked slot, so the figure looks the same after a rebuild.
void SelectWindow::onCharacterMarked() {
    if (commandSlot_ < 0 || commandSlot_ >= CHARACTER_SLOTS) return;
    if (slotModels_[commandSlot_]) slotModels_[commandSlot_]->setYaw(Vantrel::Math::PI);
    deletionMarks_[commandSlot_] = 1;
    selectedSlot_ = commandSlot_ = NO_SLOT;
}

// Clearing the record makes slotInUse report the slot as free, so it can be used for a new
// character.
void SelectWindow::onCharacterDeleted() {
    if (commandSlot_ < 0 || commandSlot_ >= CHARACTER_SLOTS) return;
    std::memset(characters_[commandSlot_], 0, CHARACTER_INFO_SIZE);
    std::memset(characterStats_[commandSlot_], 0, CHARACTER_STATS_SIZE);
    slotModels_[commandSlot_].reset();
    deletionMarks_[commandSlot_] = 2;
    selectedSlot_ = commandSlot_ = NO_SLOT;
}

// The order matters: showList shows the info panel and takes the focus from the name box, so
// hiding the panel and opening the name entry have to come after it.
void SelectWindow::resetCreationForm() {
    showList();
    infoPanel_->setVisible(false);
    openNameEntry();
}

void SelectWindow::teardown() {
    // The figures leave the scene before it goes.
    for (auto& m : slotModels_) m.reset();
    previewModel_.reset();
    creatureModel_.reset();
    // Needs the view, so it runs before the engine removes it.
    stage_->teardownScene(*getView());
    Vantrel::Engine::instance().removeView(getView());
    textures().releaseAll();
    // Entering the world overrides whatever ending was stored, so the game loop goes on to the
    // main game.
    if (enteredWorld_) {
        GameState::instance().setState(STATE_GAME);
        GameState::instance().setError(ERR_UNKNOWN);
    }
    stage_->restoreViewDistance();
}

// The link is set before the window is built and, in finish(), cleared after teardown, so reply
// handlers find the window during both steps.
void SelectScreen::create() {
    NetHandler::instance().setSelectWindow(&window_);
    window_.create();
}

void SelectScreen::finish() {
    window_.teardown();
    NetHandler::instance().setSelectWindow(nullptr);
}
