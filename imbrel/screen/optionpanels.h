#pragma once
// The system menu (OptionPanel: back to character select, quit, options, close) and the options
// window (SetupPanel: a main page of seven buttons, the community refusals kept per character in
// option.ini, the graphics detail levels with the brightness, and the three volumes). The window only
// edits: it reads the stored values when a page opens and hands back what changed when a page is
// applied.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "imbrel/screen/gamepanel.h"
#include "vantrel/gui/vgucontrols.h"

class ExitPanel;
class SetupPanel;

// What the options window reads and changes outside itself. The defaults reach the option settings,
// option.ini (section "<name>COMMUNITY"), the key settings' battle mode and the social rules.
class SystemOptionsLink {
public:
    static constexpr int GRAPHICS_ROWS = 7;
    static constexpr int SOUND_ROWS = 3;
    static constexpr int COMMUNITY_ROWS = 5;
    using Community = std::array<uint8_t, COMMUNITY_ROWS>;

    virtual ~SystemOptionsLink() = default;

    // Row 0 character view, 1 background view, 2 ground, 3 sky, 4 weather, 5 water, 6 shadow.
    virtual int graphics(int row) const;
    virtual void setGraphics(int row, int value);
    virtual int bright() const;
    virtual void setBright(int value);
    // Row 0 character sounds, 1 background sounds, 2 music: the volume, and the slider setter.
    virtual int volume(int row) const;
    virtual void setVolumeSlider(int row, int position);

    // The character's community refusals in option.ini: an integer with default 0, and a write.
    virtual int readCommunity(const char* key) const;
    virtual bool writeCommunity(const char* key, const char* value);
    virtual void loadBattleMode();
    virtual void saveBattleMode();
    // SocialState::sendCommunityOptions: true when the request went out.
    virtual bool sendCommunityOptions(const Community& values);

    static SystemOptionsLink& current();
    // Null goes back to the defaults. The caller keeps ownership.
    static void install(SystemOptionsLink* link);
};

class OptionPanel : public GamePanel {
public:
    static constexpr int WIDTH = 215;
    static constexpr int HEIGHT = 204;
    static constexpr int ID_SELECT = 0;
    static constexpr int ID_QUIT = 1;
    static constexpr int ID_OPTIONS = 2;
    static constexpr int ID_CLOSE = 3;

    OptionPanel() = default;
    // Centred on UI texture 1 at (186, 810), not modal.
    explicit OptionPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    // Both belong to the in-game screen and go with it.
    void setNeighbours(ExitPanel* exitPanel, SetupPanel* setupPanel) {
        exitPanel_ = exitPanel;
        setupPanel_ = setupPanel;
    }

protected:
    bool onControl(int id) override;
    // The menu keeps Esc for the screen.
    void onEscape() override {}

private:
    std::array<Vantrel::GUButton*, 4> buttons_{};
    ExitPanel* exitPanel_ = nullptr;
    SetupPanel* setupPanel_ = nullptr;
};

class SetupPanel : public GamePanel {
public:
    static constexpr int WIDTH = 215;
    static constexpr int HEIGHT = 403;
    static constexpr int PAGES = 7;
    static constexpr int PAGE_MAIN = 0, PAGE_COMMUNITY = 1, PAGE_NAMES = 2, PAGE_GRAPHICS = 3, PAGE_SOUND = 4;
    static constexpr int ID_BACK_FIRST = 7, ID_APPLY_FIRST = 11;
    static constexpr int ID_COMMUNITY_FIRST = 15, ID_NAMES_FIRST = 20, ID_GRAPHICS_FIRST = 25;
    static constexpr int ID_BRIGHT_TRACK = 46, ID_SOUND_TRACK_FIRST = 47;
    static constexpr int WATER_ROW = 5;
    static constexpr int NOTICE_NOT_AVAILABLE = 1;
    static constexpr int BRIGHT_KNOB_X = 87, BRIGHT_Y = 385;
    static constexpr int SOUND_KNOB_X = 42;
    static constexpr int SOUND_ROW_Y[3] = {90, 160, 230};
    static constexpr int SLIDER_HEIGHT = 27;
    using Community = SystemOptionsLink::Community;

    // Centred, no texture of its own, modal.
    SetupPanel();

    void createChildren() override;
    bool onEvent(Vantrel::Event* event) override;

    void showPage(int page);
    void loadCommunityOptions();
    void saveCommunityOptions();
    void applyGraphicsOptions();
    void applySoundOptions();
    // The main game's start: the stored refusals read and sent once.
    void sendStartingCommunity();

    int currentPage() const { return currentPage_; }
    Vantrel::GUPanel* page(int i) const { return pages_[static_cast<size_t>(i)]; }
    Vantrel::GUCheckBox* communityBox(int row) const { return communityBoxes_[static_cast<size_t>(row)]; }
    Vantrel::GUCheckBox* graphicsBox(int row, int column) const {
        return graphicsBoxes_[static_cast<size_t>(row * 3 + column)];
    }
    int pendingGraphics(int row) const { return pendingGraphics_[static_cast<size_t>(row)]; }
    int appliedGraphics(int row) const { return appliedGraphics_[static_cast<size_t>(row)]; }
    int pendingBright() const { return pendingBright_; }
    int volume(int row) const { return volumeSliders_[static_cast<size_t>(row)].scrollPos; }
    Vantrel::GUComponent* brightKnob() const { return brightKnob_; }
    Vantrel::GUComponent* volumeKnob(int row) const { return volumeKnobs_[static_cast<size_t>(row)]; }
    const Community& loadedCommunity() const { return loadedCommunity_; }
    const std::optional<Community>& lastSentCommunity() const { return lastSent_; }

private:
    struct Slider {
        int scrollPos = 0;
        int currentLength = 0;
    };
    void buildCheckPage(int pageIndex, int headerY, int firstId, const char* const* labels,
                        std::array<Vantrel::GUCheckBox*, 5>& boxes);
    void addBackAndApply(int pageIndex);
    void chooseGraphics(int row, int column);
    void placeBrightKnob();
    void placeVolumeKnob(int row);
    bool onSliderMove(int x, int y);
    // Sends when the boxes differ from what the server last got (or it got nothing yet); only a send
    // that went out counts as what it has now.
    void sendIfChanged(const Community& values);

    Community loadedCommunity_{};
    std::array<int, SystemOptionsLink::GRAPHICS_ROWS> appliedGraphics_{};
    int appliedBright_ = 0;
    std::array<int, SystemOptionsLink::SOUND_ROWS> appliedVolumes_{};
    Community currentCommunity_{};
    std::array<int, SystemOptionsLink::GRAPHICS_ROWS> pendingGraphics_{};
    int pendingBright_ = 0;
    std::array<int, SystemOptionsLink::SOUND_ROWS> pendingVolumes_{};
    std::array<Vantrel::GUPanel*, PAGES> pages_{};
    std::array<Vantrel::GUCheckBox*, 5> communityBoxes_{};
    std::array<Vantrel::GUCheckBox*, 5> nameBoxes_{};
    std::array<Vantrel::GUCheckBox*, 21> graphicsBoxes_{};
    Vantrel::GUComponent* brightKnob_ = nullptr;
    std::array<Vantrel::GUComponent*, SystemOptionsLink::SOUND_ROWS> volumeKnobs_{};
    int scrollBrightPos_ = 0;
    int currentLengthBright_ = 0;
    std::array<Slider, SystemOptionsLink::SOUND_ROWS> volumeSliders_{};
    // The five bytes the server last got: the main game's start and every apply that sent set them.
    std::optional<Community> lastSent_;
    uint8_t currentPage_ = 0;
};
