#pragma once
// The character select screen: the account's characters standing in a small scene of their own,
// picked by clicking their models; start, mark for deletion, delete, restore, create (a three-page
// form) and quit. Requests go to the game server through the session's senders; while one is
// unanswered the window refuses the next. The session's reply handlers reach it through its
// SelectWindowLink while the screen runs.
#include <cstdint>
#include <memory>

#include "imbrel/screen/creationform.h"
#include "imbrel/screen/selectstage.h"
#include "imbrel/session/gameloop.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/session/screenlinks.h"
#include "vantrel/gui/vgupanel.h"
#include "vantrel/gui/vgutextbox.h"

class CommandPoster;
class ErrorPanel;
class ExitPanel;

class SelectWindow : public Vantrel::GUWindow, public SelectWindowLink {
public:
    static constexpr uint32_t EVENT_MASK = 0x37FE;
    static constexpr int NO_SLOT = -1;
    enum ControlId : int {
        ID_CREATE = 1,
        ID_START = 2,
        ID_EXIT = 3,
        ID_DELETE = 4,
        ID_RESTORE = 5,
        ID_FINAL_DELETE = 6,
        ID_NAME_BOX = 9,
        ID_JOB_FIRST = 10,  // 10 to 13
        ID_JOB_OK = 14,
        ID_JOB_CANCEL = 15,
        ID_NAME_OK = 16,
        ID_NAME_CANCEL = 17,
        ID_NAME_IDLE = 18,
        ID_FACE_PLUS = 21,
        ID_FACE_MINUS = 22,
        ID_HAIR_PLUS = 23,
        ID_HAIR_MINUS = 24,
        ID_STAT_PLUS_FIRST = 25,   // 25 to 29, by row
        ID_STAT_MINUS_FIRST = 30,  // 30 to 34, by row
        ID_CREATE_SEND = 35,
        ID_CREATE_CANCEL = 36,
        ID_CONFIRM_DELETE = 54,
        ID_CANCEL_DELETE = 55,
        ID_SWALLOWED = 58,
    };
    static constexpr int NOTICE_NO_START_SLOT = 1102;
    static constexpr int NOTICE_NO_DELETE_SLOT = 1103;
    static constexpr int NOTICE_EMPTY_NAME = 1109;
    static constexpr int NOTICE_SHORT_NAME = 1110;
    static constexpr int KEY_PRINT_SCREEN = 1032;
    static constexpr uint32_t SOUND_CLICK = 861010101;
    static constexpr float SLOT_GROUND = 70.0f;
    static constexpr float PICK_HEIGHT = 85.0f;
    static constexpr float PICK_RADIUS = 6.0f;

    // Null pieces take the defaults: the actor stage, an in-game screen that builds nothing.
    explicit SelectWindow(SelectStage* stage = nullptr, MainWindowLink* mainWindow = nullptr);
    ~SelectWindow() override;

    // Copies the session's character list, builds the controls and the scene, starts the music and
    // installs the frame step on the window's view.
    void create();
    // After the engine's loop: the scene and the textures go; a character that entered the world
    // moves the game on to the main game.
    void teardown();
    // The view's overlay callback.
    static void onFrame(void* window);
    void frame();
    bool handleEvent(Vantrel::Event* event) override;

    // SelectWindowLink.
    void setWaiting(bool waiting) override { waiting_ = waiting ? 1 : 0; }
    // The notice popup for `durationMs`.
    void showNotice(int notice, int durationMs) override;
    void addCreatedCharacter(float a, float b) override;
    void onCharacterRestored() override;
    void onCharacterMarked() override;
    void onCharacterDeleted() override;
    void returnToCharacterList() override { showList(); }
    // After a refused name: back to the list, the info hidden, the name entry open again.
    void resetCreationForm() override;

    // `popup` goes to the notice panel as given.
    void showError(int notice, bool popup, uint32_t durationMs) override;
    void showCountdown(int notice, uint32_t durationMs) override;
    // Set by the world-entry handler: the screen ends into the main game.
    void setEnteredWorld(bool entered) override { enteredWorld_ = entered ? 1 : 0; }
    void setActive(bool active) override { active_ = active ? 1 : 0; }
    // Where due delayed commands go; null: the application's event queue.
    void setCommandPoster(CommandPoster* poster) { poster_ = poster; }

    // The creation form's steps.
    void chooseJob(int choice);
    void buildPreview();
    void openNameEntry();
    void openStatsPage();
    void showList();

    // State, for the session and the tests.
    int selectedSlot() const { return selectedSlot_; }
    int commandSlot() const { return commandSlot_; }
    int startSlot() const { return startSlot_; }
    bool waiting() const { return waiting_ != 0; }
    bool enteredWorld() const { return enteredWorld_ != 0; }
    int frameCount() const { return frameCount_; }
    uint8_t deletionMark(int slot) const { return deletionMarks_[slot]; }
    const uint8_t* characterRecord(int slot) const { return characters_[slot]; }
    const uint8_t* statRecord(int slot) const { return characterStats_[slot]; }
    bool hasModel(int slot) const { return slotModels_[slot] != nullptr; }
    const CreationForm& form() const { return form_; }
    int jobChoiceIndex() const { return jobChoice_; }

    Vantrel::GUPanel* bottomBar() const { return bottomBar_; }
    Vantrel::GUPanel* infoPanel() const { return infoPanel_; }
    Vantrel::GUPanel* jobPanel() const { return jobPanel_; }
    Vantrel::GUPanel* namePanel() const { return namePanel_; }
    Vantrel::GUPanel* statPanel() const { return statPanel_; }
    Vantrel::GUPanel* deleteConfirm() const { return deleteConfirm_; }
    ErrorPanel* errorPanel() const { return errorPanel_; }
    ExitPanel* exitPanel() const { return exitPanel_; }
    Vantrel::GUTextbox* nameBox() const { return nameBox_; }
    Vantrel::GULabel* infoLabel(int line) const { return infoLabels_[line]; }
    Vantrel::GULabel* statLabel(int row) const { return statLabels_[row]; }
    Vantrel::GULabel* pointsLabel() const { return pointsLabel_; }
    Vantrel::GULabel* descriptionLabel(int line) const { return descriptionLabels_[line]; }
    Vantrel::GULabel* jobNameLabel(bool statPage) const { return statPage ? statJobLabel_ : nameJobLabel_; }
    Vantrel::GULabel* statNameLabel() const { return statNameLabel_; }
    Vantrel::GUButton* jobButton(int choice) const { return jobButtons_[choice]; }

private:
    void buildControls();
    void buildCreationPanels();
    void setupScene();
    void rebuildActors();
    void spawnCreature();
    void showCharacterInfo(int slot);
    void hideCharacterInfo();
    void pick(int x, int y);
    void onControl(int id);
    void onCreationControl(int id);
    void checkName();
    void refreshStatLabels();
    void clickSound();
    Vantrel::Vec3 slotPlace(int slot) const;
    bool slotInUse(int slot) const;

    std::unique_ptr<SelectStage> ownStage_;
    SelectStage* stage_;
    SelectWithoutGame defaultMainWindow_;
    MainWindowLink* mainWindow_;
    CommandPoster* poster_ = nullptr;

    uint8_t characters_[CHARACTER_SLOTS][CHARACTER_INFO_SIZE] = {};
    uint8_t characterStats_[CHARACTER_SLOTS][CHARACTER_STATS_SIZE] = {};
    uint8_t deletionMarks_[CHARACTER_SLOTS] = {};
    int selectedSlot_ = NO_SLOT;
    int commandSlot_ = NO_SLOT;
    int startSlot_ = NO_SLOT;
    uint8_t waiting_ = 0;
    uint8_t enteredWorld_ = 0;
    uint8_t active_ = 1;
    int frameCount_ = 0;
    Vantrel::Vec3 sceneOrigin_{2048.0f, 0.0f, -6144.0f};

    std::unique_ptr<SelectModel> slotModels_[CHARACTER_SLOTS];
    std::unique_ptr<SelectModel> previewModel_;
    std::unique_ptr<SelectModel> creatureModel_;

    CreationForm form_;
    int jobChoice_ = 0;

    Platform::GfxTexture* atlas_ = nullptr;
    Platform::GfxTexture* dialogAtlas_ = nullptr;
    Vantrel::GUPanel* bottomBar_ = nullptr;
    Vantrel::GUPanel* infoPanel_ = nullptr;
    Vantrel::GULabel* infoLabels_[3] = {};
    Vantrel::GUButton* deleteButton_ = nullptr;
    Vantrel::GUButton* restoreButton_ = nullptr;
    Vantrel::GUButton* finalDeleteButton_ = nullptr;
    ErrorPanel* errorPanel_ = nullptr;
    ExitPanel* exitPanel_ = nullptr;
    Vantrel::GUPanel* deleteConfirm_ = nullptr;
    Vantrel::GUPanel* jobPanel_ = nullptr;
    Vantrel::GUButton* jobButtons_[JOB_CHOICES] = {};
    Vantrel::GULabel* descriptionLabels_[3] = {};
    Vantrel::GUPanel* namePanel_ = nullptr;
    Vantrel::GULabel* nameJobLabel_ = nullptr;
    Vantrel::GUTextbox* nameBox_ = nullptr;
    Vantrel::GUPanel* statPanel_ = nullptr;
    Vantrel::GULabel* statJobLabel_ = nullptr;
    Vantrel::GULabel* statNameLabel_ = nullptr;
    Vantrel::GULabel* statLabels_[CreationForm::STAT_COUNT] = {};
    Vantrel::GULabel* pointsLabel_ = nullptr;
};

// The select screen's pass in the game loop: the window with its link in the network handler while
// it runs.
class SelectScreen : public GameScreen {
public:
    explicit SelectScreen(SelectStage* stage = nullptr, MainWindowLink* mainWindow = nullptr)
        : window_(stage, mainWindow) {}
    std::vector<Vantrel::EventHandler*> handlers() override { return {&window_}; }
    void create() override;
    void finish() override;
    SelectWindow& window() { return window_; }

private:
    SelectWindow window_;
};
