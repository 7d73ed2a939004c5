/*
 * Builds the system menu and the options window and moves values between their widgets and the
 * stored settings. The menu hides itself and opens the exit panel or the options window. The
 * options window builds its pages once; showPage reads the stored values through
 * SystemOptionsLink::current() into applied and pending copies, clicks and drags change the
 * pending side, and an apply button passes on what differs. Control ids are worked out from page,
 * row and column when the widgets are added, and onEvent undoes the same arithmetic, so both ends
 * must change together. createChildren has to run before a page can be shown.
 */
#include "imbrel/screen/optionpanels.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "imbrel/character/optionsettings.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/screen/exitpanel.h"
#include "imbrel/screen/ingamelinks.h"
#include "imbrel/screen/screenservices.h"
#include "imbrel/session/keysettings.h"
#include "imbrel/session/socialstate.h"
#include "platform/inifile.h"
#include "vantrel/gui/vgudraw.h"

using Vantrel::GUButton;
using Vantrel::GUCheckBox;
using Vantrel::GUComponent;

namespace {

constexpr uint32_t OPTIONS_WHITE = 0xFFFFFFFFu;
constexpr int OPTIONS_BUTTON_W = 186, OPTIONS_BUTTON_H = 40;
constexpr int OPTIONS_BOX = 24;
constexpr int OPTIONS_SLIDER_RANGE = 100;

// The row index ties together the ini key, the label, the check box and the position of the byte
// in the message. Reordering this table alone would store one refusal under the key of another.
const char* const COMMUNITY_KEYS[SystemOptionsLink::COMMUNITY_ROWS] = {"COM_SECRET", "COM_SHOWDOWN",
                                                                       "COM_TRADE", "COM_PARTY", "COM_FORM"};
const char* const COMMUNITY_LABELS[5] = {
    "\xB1\xD3\xB8\xBB \xB0\xC5\xBA\xCE",                           // whisper refusal
    "\xBA\xF1\xB9\xAB\xBD\xC5\xC3\xBB \xB0\xC5\xBA\xCE",           // duel refusal
    "\xB0\xB3\xC0\xCE\xB0\xA3 \xB0\xC5\xB7\xA1 \xB0\xC5\xBA\xCE",  // trade refusal
    "\xB9\xAB\xB8\xAE\xBD\xC5\xC3\xBB \xB0\xC5\xBA\xCE",           // party refusal
    "\xC0\xE5\xBA\xF1\xBA\xB8\xB1\xE2 \xB0\xC5\xBA\xCE",           // equipment view refusal
};
const char* const NAME_LABELS[5] = {
    "\xC0\xFC\xC3\xBC \xBA\xB8\xB1\xE2",
    "\xC7\xC3\xB7\xB9\xC0\xCC\xBE\xEE \xC0\xCC\xB8\xA7\xB8\xB8 \xBA\xB8\xB1\xE2",
    "\xB8\xF3\xBD\xBA\xC5\xCD \xC0\xCC\xB8\xA7\xB8\xB8 \xBA\xB8\xB1\xE2",
    "NPC \xC0\xCC\xB8\xA7\xB8\xB8 \xBA\xB8\xB1\xE2",
    "\xC1\xDF\xBF\xE4\xBB\xE7\xB9\xB0 \xC0\xCC\xB8\xA7\xB8\xB8 \xBA\xB8\xB1\xE2",
};
// Same row order as the switches in SystemOptionsLink::graphics and setGraphics, since the loop
// index serves for both.
const char* const GRAPHICS_LABELS[SystemOptionsLink::GRAPHICS_ROWS] = {
    "\xC4\xB3\xB8\xAF\xC5\xCD \xBD\xC3\xBE\xDF",  // character view
    "\xB9\xE8\xB0\xE6 \xBD\xC3\xBE\xDF",          // background view
    "\xC1\xF6\xC7\xFC \xC8\xBF\xB0\xFA",          // ground
    "\xC7\xCF\xB4\xC3 \xC8\xBF\xB0\xFA",          // sky
    "\xB3\xAF\xBE\xBE \xC8\xBF\xB0\xFA",          // weather
    "\xB9\xB0 \xC8\xBF\xB0\xFA",                  // water
    "\xB1\xD7\xB8\xB2\xC0\xDA \xC8\xBF\xB0\xFA",  // shadow
};
// Column c stands for the stored level c + 1, so the first label is level 1 and the last is level
// 3.
const char* const LEVEL_LABELS[3] = {"\xBB\xF3", "\xC1\xDF", "\xC7\xCF"};  // high, middle, low
const char* const SOUND_LABELS[SystemOptionsLink::SOUND_ROWS] = {
    "\xB8\xF7, \xC4\xB3\xB8\xAF\xC5\xCD \xC8\xBF\xB0\xFA\xC0\xBD",  // monster and character sounds
    "\xC1\xF6\xC7\xFC \xC8\xBF\xB0\xFA\xC0\xBD",                    // terrain sounds
    "\xB9\xE8\xB0\xE6 \xC0\xBD\xBE\xC7",                            // music
};
const char* const BRIGHT_LABEL = "\xC8\xAD\xB8\xE9 \xB9\xE0\xB1\xE2";

// Page 0's buttons: the atlas rows of the normal and over images.
constexpr int MAIN_PAGE_ATLAS[7][2] = {{517, 556}, {557, 596}, {637, 676}, {677, 716},
                                       {717, 756}, {797, 836}, {757, 796}};
// Two atlas corners per button: the first pair is passed to GUButton twice, the second pair once,
// as its last image.
constexpr int MENU_ATLAS[4][4] = {
    {833, 517, 460, 916}, {833, 557, 460, 876}, {833, 597, 460, 956}, {833, 637, 646, 516}};

// Used while no other link is installed. It has no fields, so all it reads and writes lives in the
// settings objects and option.ini.
SystemOptionsLink defaultSystemOptionsLink;

// "<name>COMMUNITY", the name of the player's record up to its NUL.
std::string communitySection() {
    // A character named Abc gets the section "AbcCOMMUNITY", which keeps the refusals of several
    // characters apart in one ini file.
    return std::string(PlayerData::instance().info.name()) + "COMMUNITY";
}
// Null stands for the default link. The atomic covers the pointer alone, not the lifetime of the
// object behind it.
std::atomic<SystemOptionsLink*> installedSystemOptionsLink{nullptr};

Vantrel::GULabel* optionsLabel(Vantrel::GUPanel& page, int x, int y, const char* text) {
    auto* label = new Vantrel::GULabel(nullptr, x, y, 115, 24, 0, 0, OPTIONS_WHITE);
    page.addChild(label);
    label->setText(text, 0);
    return label;
}

}  // namespace

// ---- SystemOptionsLink defaults

int SystemOptionsLink::graphics(int row) const {
    // An unknown row reads as 0, which is no level: the graphics page ticks a box only for 1 to 3.
    const OptionSettings& o = OptionSettings::instance();
    switch (row) {
        case 0:
            return o.charView();
        case 1:
            return o.backView();
        case 2:
            return o.ground();
        case 3:
            return o.sky();
        case 4:
            return o.weather();
        case 5:
            return o.water();
        case 6:
            return o.shadow();
        default:
            return 0;
    }
}

void SystemOptionsLink::setGraphics(int row, int value) {
    OptionSettings& o = OptionSettings::instance();
    switch (row) {
        case 0:
            return o.setCharView(value);
        case 1:
            return o.setBackView(value);
        case 2:
            return o.setGround(value);
        case 3:
            return o.setSky(value);
        case 4:
            o.setWeather(value);
            return;
        case 5:
            return o.setWater(value);
        case 6:
            return o.setShadow(value);
        default:
            return;
    }
}

int SystemOptionsLink::bright() const {
    return OptionSettings::instance().bright();
}

void SystemOptionsLink::setBright(int value) {
    OptionSettings::instance().setBright(value);
}

int SystemOptionsLink::volume(int row) const {
    const OptionSettings& o = OptionSettings::instance();
    // Any row other than 0 and 1 reads the music volume, while setVolumeSlider ignores rows
    // outside 0 to 2.
    return row == 0 ? o.charSoundVolume() : row == 1 ? o.backSoundVolume() : o.musicVolume();
}

void SystemOptionsLink::setVolumeSlider(int row, int position) {
    OptionSettings& o = OptionSettings::instance();
    if (row == 0) o.setCharSoundSlider(position);
    if (row == 1) o.setBackSoundSlider(position);
    if (row == 2) o.setMusicSlider(position);
}

int SystemOptionsLink::readCommunity(const char* key) const {
    // Before a character is chosen there is no section of its own.
    if (PlayerData::instance().info.name().empty()) return 0;
    // A missing key reads as 0, so a character without stored options refuses nothing.
    return Platform::IniFile(Platform::optionIniPath()).readInt(communitySection(), key, 0);
}
bool SystemOptionsLink::writeCommunity(const char* key, const char* value) {
    // Without this test the values would land in a section called just "COMMUNITY", belonging to
    // no character.
    if (PlayerData::instance().info.name().empty()) return false;
    return Platform::IniFile(Platform::optionIniPath()).writeString(communitySection(), key, value);
}
void SystemOptionsLink::loadBattleMode() {
    KeySettings::instance().loadBattleMode();
}
void SystemOptionsLink::saveBattleMode() {
    KeySettings::instance().saveBattleMode();
}
bool SystemOptionsLink::sendCommunityOptions(const Community& values) {
    // The copy writes COMMUNITY_ROWS bytes, so COMMUNITY_SIZE has to be 5 as well: a smaller
    // buffer would be overrun, a larger one would carry unset bytes.
    uint8_t options[SocialState::COMMUNITY_SIZE];
    std::copy(values.begin(), values.end(), options);
    return SocialState::instance().sendCommunityOptions(options);
}

SystemOptionsLink& SystemOptionsLink::current() {
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // install runs in between.
    SystemOptionsLink* link = installedSystemOptionsLink.load();
    return link ? *link : defaultSystemOptionsLink;
}

// Only the pointer is kept, so the link must outlive its installation. Install null before
// destroying it.
void SystemOptionsLink::install(SystemOptionsLink* link) {
    installedSystemOptionsLink.store(link);
}

// ---- OptionPanel

OptionPanel::OptionPanel(Platform::GfxTexture* atlas)
    : GamePanel(atlas, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 186, 810, false) {}

void OptionPanel::createChildren() {
    // Without UI entry 9 the menu gets no buttons and buttons_ stays null.
    if (!uiEntry(9)) return;
    Platform::GfxTexture* t9 = uiAtlas(9);
    for (int i = 0; i < 4; ++i) {
        const int* a = MENU_ATLAS[i];
        // The loop index is also the control id, so the rows of MENU_ATLAS must follow ID_SELECT,
        // ID_QUIT, ID_OPTIONS and ID_CLOSE. The buttons sit at y 30, 70, 110 and 150, and the last
        // ends at 190 within the height of 204.
        auto* b = new GUButton(t9, 15, 30 + 40 * i, OPTIONS_BUTTON_W, OPTIONS_BUTTON_H, a[0], a[1], a[0],
                               a[1], a[2], a[3], OPTIONS_WHITE);
        addChild(b, i);
        buttons_[static_cast<size_t>(i)] = b;
    }
    updateTransform();
}

// Every id handled here hides the menu first, so it is never left standing over the panel it
// opens. A neighbour that was not set is skipped, and the menu still closes.
bool OptionPanel::onControl(int id) {
    switch (id) {
        case ID_SELECT:
        case ID_QUIT:
            setVisible(false);
            if (exitPanel_) {
                // The mode is set before the panel is shown, so it appears with the right
                // question: 0 for character select, 1 for quitting.
                exitPanel_->setMode(id == ID_SELECT ? 0 : 1);
                exitPanel_->setVisible(true);
            }
            return true;
        case ID_OPTIONS:
            setVisible(false);
            if (setupPanel_) setupPanel_->setVisible(true);
            return true;
        case ID_CLOSE:
            setVisible(false);
            return true;
        default:
            return false;
    }
}

// ---- SetupPanel

SetupPanel::SetupPanel() : GamePanel(nullptr, centerX(WIDTH), centerY(HEIGHT), WIDTH, HEIGHT, 0, 0, true) {}

// For pages 1 to 4 the ids become 7 to 10 for back and 11 to 14 for apply; the graphics page, 3,
// gets 9 and 13. Page 0 must not come here, as its back id would be 6, the main page's close
// button.
void SetupPanel::addBackAndApply(int pageIndex) {
    Platform::GfxTexture* t9 = uiAtlas(9);
    Vantrel::GUPanel& page = *pages_[static_cast<size_t>(pageIndex)];
    // The graphics page has a larger panel than the others, so its two buttons sit further right
    // and lower down.
    const bool graphics = pageIndex == PAGE_GRAPHICS;
    auto* back = new GUButton(t9, graphics ? 60 : 15, graphics ? 455 : 350, OPTIONS_BUTTON_W,
                              OPTIONS_BUTTON_H, 462, 837, 462, 837, 646, 876, OPTIONS_WHITE);
    page.addChild(back, ID_BACK_FIRST + pageIndex - 1);
    auto* apply = new GUButton(t9, graphics ? 60 : 15, graphics ? 415 : 300, OPTIONS_BUTTON_W,
                               OPTIONS_BUTTON_H, 462, 757, 462, 757, 646, 796, OPTIONS_WHITE);
    page.addChild(apply, ID_APPLY_FIRST + pageIndex - 1);
}

// Shared by the community and names pages. It writes into pages_[pageIndex], so that page must
// exist already, and it leaves the box pointers in `boxes` for later reading. With firstId 15 and
// 20 the two pages use ids 15 to 19 and 20 to 24 without overlap.
void SetupPanel::buildCheckPage(int pageIndex, int headerY, int firstId, const char* const* labels,
                                std::array<GUCheckBox*, 5>& boxes) {
    Platform::GfxTexture* t1 = uiAtlas(1);
    Platform::GfxTexture* t9 = uiAtlas(9);
    Vantrel::GUPanel& page = *pages_[static_cast<size_t>(pageIndex)];
    page.addChild(
        new GUComponent(t1, 64, 29, 86, 11, pageIndex == PAGE_COMMUNITY ? 0 : 405, headerY, OPTIONS_WHITE));
    page.addChild(new GUComponent(t1, 10, 43, 195, 8, 186, 1014, OPTIONS_WHITE));
    for (int r = 0; r < 5; ++r) {
        page.addChild(new GUComponent(t1, 20, 75 + 50 * r, 12, 12, 140, 668, OPTIONS_WHITE));
        optionsLabel(page, 40, 75 + 50 * r, labels[r]);
        // The boxes start at y 70 and step by 50, so the fifth spans 270 to 294 and ends just
        // above the apply button at 300.
        auto* box = new GUCheckBox(t9, WIDTH - 50, 70 + 50 * r, OPTIONS_BOX, OPTIONS_BOX, 372, 730, 372, 754,
                                   OPTIONS_WHITE);
        page.addChild(box, firstId + r);
        boxes[static_cast<size_t>(r)] = box;
    }
    addBackAndApply(pageIndex);
}

// Creates the pages first, because the helpers below dereference pages_. If UI entry 1 is missing
// nothing is built, and showPage recognises that by the null pages_[0].
void SetupPanel::createChildren() {
    if (!uiEntry(1)) return;
    Platform::GfxTexture* t1 = uiAtlas(1);
    Platform::GfxTexture* t9 = uiAtlas(9);
    for (int i = 0; i < PAGES; ++i) {
        // The graphics panel is larger than the window. Its offset of -45, -50 spreads the extra
        // size over both sides: 306 wide from -45 reaches 261, which is 46 past the width of 215.
        auto* page = i == PAGE_GRAPHICS
                         ? new Vantrel::GUPanel(t9, -45, -50, 306, 503, 0, 320, false, OPTIONS_WHITE)
                         : new Vantrel::GUPanel(t1, 0, 0, WIDTH, HEIGHT, 405, 62, false, OPTIONS_WHITE);
        addChild(page);
        pages_[static_cast<size_t>(i)] = page;
    }
    // These ids, 0 to 6, double as page numbers: onEvent hands 1, 3 and 4 straight to showPage.
    for (int i = 0; i < 7; ++i)
        pages_[0]->addChild(
            new GUButton(t9, 15, 30 + 50 * i, OPTIONS_BUTTON_W, OPTIONS_BUTTON_H, 462, MAIN_PAGE_ATLAS[i][0],
                         462, MAIN_PAGE_ATLAS[i][0], 646, MAIN_PAGE_ATLAS[i][1], OPTIONS_WHITE),
            i);
    buildCheckPage(PAGE_COMMUNITY, 1012, ID_COMMUNITY_FIRST, COMMUNITY_LABELS, communityBoxes_);
    buildCheckPage(PAGE_NAMES, 868, ID_NAMES_FIRST, NAME_LABELS, nameBoxes_);

    Vantrel::GUPanel& graphics = *pages_[PAGE_GRAPHICS];
    graphics.addChild(new GUComponent(t1, 109, 19, 86, 11, 86, 1001, OPTIONS_WHITE));
    graphics.addChild(new GUComponent(t1, 55, 33, 195, 8, 186, 1014, OPTIONS_WHITE));
    for (int r = 0; r < SystemOptionsLink::GRAPHICS_ROWS; ++r) {
        graphics.addChild(new GUComponent(t1, 20, 50 + 45 * r, 12, 12, 140, 668, OPTIONS_WHITE));
        optionsLabel(graphics, 40, 50 + 45 * r, GRAPHICS_LABELS[r]);
        for (int c = 0; c < 3; ++c) {
            optionsLabel(graphics, 30 + 90 * c, 72 + 45 * r, LEVEL_LABELS[c]);
            auto* box = new GUCheckBox(t9, 50 + 90 * c, 67 + 45 * r, OPTIONS_BOX, OPTIONS_BOX, 372, 730, 372,
                                       754, OPTIONS_WHITE);
            // Seven rows of three fill ids 25 to 45, directly below ID_BRIGHT_TRACK at 46. Row 5,
            // column 1 gets 25 + 15 + 1 = 41. The same 3 * r + c indexes graphicsBoxes_.
            graphics.addChild(box, ID_GRAPHICS_FIRST + 3 * r + c);
            graphicsBoxes_[static_cast<size_t>(3 * r + c)] = box;
        }
    }
    graphics.addChild(new GUComponent(t1, 20, 365, 12, 12, 140, 668, OPTIONS_WHITE));
    optionsLabel(graphics, 40, 365, BRIGHT_LABEL);
    // onEvent has no branch for the track ids. The slider value comes from the mouse position in
    // onSliderMove.
    graphics.addChild(new GUButton(t9, 52, BRIGHT_Y, 202, SLIDER_HEIGHT, 152, 623, OPTIONS_WHITE),
                      ID_BRIGHT_TRACK);
    // Starts at the zero end of the slider; showPage moves it to the stored brightness.
    brightKnob_ = new GUComponent(t1, BRIGHT_KNOB_X, BRIGHT_Y, 25, 28, 152, 650, OPTIONS_WHITE);
    graphics.addChild(brightKnob_);
    addBackAndApply(PAGE_GRAPHICS);

    Vantrel::GUPanel& sound = *pages_[PAGE_SOUND];
    sound.addChild(new GUComponent(t1, 64, 29, 86, 11, 0, 1001, OPTIONS_WHITE));
    sound.addChild(new GUComponent(t1, 10, 43, 195, 8, 186, 1014, OPTIONS_WHITE));
    for (int r = 0; r < SystemOptionsLink::SOUND_ROWS; ++r) {
        const int y = SOUND_ROW_Y[r];
        sound.addChild(new GUComponent(t1, 20, y - 30, 12, 12, 140, 668, OPTIONS_WHITE));
        optionsLabel(sound, 40, y - 30, SOUND_LABELS[r]);
        sound.addChild(new GUButton(t9, 7, y, 202, SLIDER_HEIGHT, 152, 623, OPTIONS_WHITE),
                       ID_SOUND_TRACK_FIRST + r);
        auto* knob = new GUComponent(t1, SOUND_KNOB_X, y, 25, 28, 152, 650, OPTIONS_WHITE);
        sound.addChild(knob);
        volumeKnobs_[static_cast<size_t>(r)] = knob;
    }
    addBackAndApply(PAGE_SOUND);

    // Leaves exactly page 0 visible, in step with currentPage_. showPage hides only the page it is
    // leaving, so a second visible page would stay on screen.
    for (int i = 1; i < PAGES; ++i) pages_[static_cast<size_t>(i)]->setVisible(false);
    currentPage_ = PAGE_MAIN;
    updateTransform();
}

// Also works before the window has been built, since each box is tested for null. It ticks boxes
// but never clears one; when the page opens, showPage sets every box both ways from the bytes
// loaded here.
void SetupPanel::loadCommunityOptions() {
    SystemOptionsLink& link = SystemOptionsLink::current();
    for (int r = 0; r < SystemOptionsLink::COMMUNITY_ROWS; ++r) {
        const int value = link.readCommunity(COMMUNITY_KEYS[r]);
        loadedCommunity_[static_cast<size_t>(r)] = static_cast<uint8_t>(value);
        if (GUCheckBox* box = communityBoxes_[static_cast<size_t>(r)]; box && value != 0)
            box->setChecked(true);
    }
    link.loadBattleMode();
}

void SetupPanel::sendIfChanged(const Community& values) {
    // lastSent_ is empty until a first send succeeds, so the first call tries to send even when
    // all five values are 0. After a failed send it keeps its old content, and the next apply
    // tries again with the boxes unchanged.
    if (lastSent_ && *lastSent_ == values) return;
    if (SystemOptionsLink::current().sendCommunityOptions(values)) lastSent_ = values;
}

void SetupPanel::sendStartingCommunity() {
    loadCommunityOptions();
    sendIfChanged(loadedCommunity_);
}

// The boxes are the source here, and a missing box counts as unticked. All five keys are written
// whether changed or not, always as 0 or 1: a stored 2 loads as ticked and is saved as 1, which
// then differs from a sent 2 and goes out again.
void SetupPanel::saveCommunityOptions() {
    SystemOptionsLink& link = SystemOptionsLink::current();
    for (int r = 0; r < SystemOptionsLink::COMMUNITY_ROWS; ++r) {
        const GUCheckBox* box = communityBoxes_[static_cast<size_t>(r)];
        const uint8_t value = box && box->isChecked() ? 1 : 0;
        link.writeCommunity(COMMUNITY_KEYS[r], value ? "1" : "0");
        currentCommunity_[static_cast<size_t>(r)] = value;
    }
    link.saveBattleMode();
    if (currentCommunity_ != loadedCommunity_) loadedCommunity_ = currentCommunity_;
    // A change applied while another request waited was never sent: what counts is what the server
    // last got, not what the file holds.
    sendIfChanged(currentCommunity_);
}

void SetupPanel::placeBrightKnob() {
    if (brightKnob_) {
        // One unit of brightness is one pixel: a value of 40 puts the knob at x 87 + 40 = 127.
        brightKnob_->setPosition(BRIGHT_KNOB_X + currentLengthBright_, BRIGHT_Y);
        brightKnob_->updateTransform();
    }
}

// The same one pixel per unit as for the brightness: a volume of 75 puts the knob at x 42 + 75 =
// 117. The row must be 0 to 2, as it indexes the arrays unchecked.
void SetupPanel::placeVolumeKnob(int row) {
    if (GUComponent* knob = volumeKnobs_[static_cast<size_t>(row)]) {
        knob->setPosition(SOUND_KNOB_X + volumeSliders_[static_cast<size_t>(row)].currentLength,
                          SOUND_ROW_Y[row]);
        knob->updateTransform();
    }
}

void SetupPanel::showPage(int page) {
    const int old = currentPage_;
    // Stored before the checks, so the number changes even when the call then returns early. A
    // page of -1 is held as 255, which the range tests on `old` and in onSliderMove turn away.
    currentPage_ = static_cast<uint8_t>(page);
    if (page < 0 || page >= PAGES || pages_[0] == nullptr) return;
    // Asking for the main page while it is already current closes the window.
    if (old == PAGE_MAIN && page == PAGE_MAIN) {
        setVisible(false);
        return;
    }
    if (old >= 0 && old < PAGES) pages_[static_cast<size_t>(old)]->setVisible(false);
    pages_[static_cast<size_t>(page)]->setVisible(true);
    SystemOptionsLink& link = SystemOptionsLink::current();
    if (page == PAGE_COMMUNITY) {
        // Read again at each opening, so ticks that were never applied are replaced by the stored
        // values.
        loadCommunityOptions();
        currentCommunity_ = loadedCommunity_;
        for (int r = 0; r < SystemOptionsLink::COMMUNITY_ROWS; ++r)
            communityBoxes_[static_cast<size_t>(r)]->setChecked(currentCommunity_[static_cast<size_t>(r)] !=
                                                                0);
        updateTransform();
    } else if (page == PAGE_GRAPHICS) {
        // Applied and pending start out equal, so an apply without edits changes nothing, and
        // edits abandoned on an earlier visit are dropped.
        for (int r = 0; r < SystemOptionsLink::GRAPHICS_ROWS; ++r)
            appliedGraphics_[static_cast<size_t>(r)] = pendingGraphics_[static_cast<size_t>(r)] =
                link.graphics(r);
        appliedBright_ = pendingBright_ = link.bright();
        // Cleared first because boxes ticked on an earlier visit may still be set, and a row
        // should show at most one level.
        for (GUCheckBox* box : graphicsBoxes_) box->setChecked(false);
        for (int r = 0; r < SystemOptionsLink::GRAPHICS_ROWS; ++r) {
            const int value = appliedGraphics_[static_cast<size_t>(r)];
            // Level 3 in row 2 ticks index 6 + 2 = 8. A stored value outside 1 to 3 leaves the row
            // without a tick, and the test keeps it from indexing another row's box.
            if (value >= 1 && value <= 3)
                graphicsBoxes_[static_cast<size_t>(3 * r + value - 1)]->setChecked(true);
        }
        scrollBrightPos_ = currentLengthBright_ = pendingBright_;
        placeBrightKnob();
    } else if (page == PAGE_SOUND) {
        for (int r = 0; r < SystemOptionsLink::SOUND_ROWS; ++r) {
            // Keeps the knob on its track. The clamped value also becomes the applied one, so a
            // stored 120 shows as 100 and is not written back until the user moves the slider.
            const int value = std::clamp(link.volume(r), 0, OPTIONS_SLIDER_RANGE);
            appliedVolumes_[static_cast<size_t>(r)] = pendingVolumes_[static_cast<size_t>(r)] = value;
            volumeSliders_[static_cast<size_t>(r)] = {value, value};
            placeVolumeKnob(r);
        }
    }
}

// Calls a setter only for rows that differ, then records the new value as applied, so a second
// click on apply does nothing.
void SetupPanel::applyGraphicsOptions() {
    SystemOptionsLink& link = SystemOptionsLink::current();
    for (int r = 0; r < SystemOptionsLink::GRAPHICS_ROWS; ++r) {
        const size_t i = static_cast<size_t>(r);
        if (pendingGraphics_[i] == appliedGraphics_[i]) continue;
        link.setGraphics(r, pendingGraphics_[i]);
        appliedGraphics_[i] = pendingGraphics_[i];
    }
    if (pendingBright_ != appliedBright_) {
        link.setBright(pendingBright_);
        appliedBright_ = pendingBright_;
    }
}

void SetupPanel::applySoundOptions() {
    SystemOptionsLink& link = SystemOptionsLink::current();
    for (int r = 0; r < SystemOptionsLink::SOUND_ROWS; ++r) {
        const size_t i = static_cast<size_t>(r);
        if (pendingVolumes_[i] == appliedVolumes_[i]) continue;
        // The pending value is the slider position from 0 to 100; the link's setter is the one
        // that takes positions, not raw volumes.
        link.setVolumeSlider(r, pendingVolumes_[i]);
        appliedVolumes_[i] = pendingVolumes_[i];
    }
}

// Changes only the pending level and the ticks; nothing reaches the settings before apply. Going
// from level 1 to column 2 in row 2 sets the pending level to 3 and clears box 6 + 0 = 6.
void SetupPanel::chooseGraphics(int row, int column) {
    const size_t i = static_cast<size_t>(row);
    const int previous = pendingGraphics_[i];
    pendingGraphics_[i] = column + 1;
    // The toolkit has toggled the clicked box already; choosing another level clears the old one.
    if (previous != column + 1 && previous >= 1 && previous <= 3)
        graphicsBoxes_[static_cast<size_t>(3 * row + previous - 1)]->setChecked(false);
}

bool SetupPanel::onSliderMove(int x, int y) {
    if (currentPage_ >= PAGES) return false;
    // The event is in screen coordinates and the slider constants are relative to the page. With
    // the page at x 300, a mouse at 380 gives rx 80 and a volume of 80 - 42 = 38.
    const Vantrel::GUPoint at = pages_[currentPage_]->getAbsolutePosition();
    const int rx = x - at.x, ry = y - at.y;
    if (currentPage_ == PAGE_SOUND) {
        for (int r = 0; r < SystemOptionsLink::SOUND_ROWS; ++r) {
            // Only positions from 0 to 100 along the track count; a drag past either end leaves
            // the last value. The row bands 90 to 117, 160 to 187 and 230 to 257 do not overlap,
            // so at most one row answers.
            if (rx < SOUND_KNOB_X || rx > SOUND_KNOB_X + OPTIONS_SLIDER_RANGE || ry < SOUND_ROW_Y[r] ||
                ry > SOUND_ROW_Y[r] + SLIDER_HEIGHT)
                continue;
            const int value = std::clamp(rx - SOUND_KNOB_X, 0, OPTIONS_SLIDER_RANGE);
            volumeSliders_[static_cast<size_t>(r)] = {value, value};
            pendingVolumes_[static_cast<size_t>(r)] = value;
            placeVolumeKnob(r);
            return true;
        }
        return false;
    }
    if (currentPage_ == PAGE_GRAPHICS && rx >= BRIGHT_KNOB_X && rx <= BRIGHT_KNOB_X + OPTIONS_SLIDER_RANGE &&
        ry >= BRIGHT_Y && ry <= BRIGHT_Y + SLIDER_HEIGHT) {
        pendingBright_ = scrollBrightPos_ = currentLengthBright_ =
            std::clamp(rx - BRIGHT_KNOB_X, 0, OPTIONS_SLIDER_RANGE);
        placeBrightKnob();
        return true;
    }
    return false;
}

bool SetupPanel::onEvent(Vantrel::Event* event) {
    // The base class goes first: it lets the controls handle the event, so a check box has its new
    // state and getActiveId names the clicked control before the dispatch below.
    const bool taken = Vantrel::GUPanel::onEvent(event);
    if (event == nullptr || !isVisible()) return taken;
    // A drag is any mouse move with the left button down, so no separate dragging state is kept.
    // The slider's answer replaces that of the base class.
    if (event->type == Vantrel::EVENT_MOUSE_MOVE && InGameLinks::current().leftButtonDown())
        return onSliderMove(static_cast<int>(event->args[0]), static_cast<int>(event->args[1]));
    if (event->type != Vantrel::EVENT_MOUSE_CLICK || event->args[2] != 1) return taken;
    // Every left click is the window's, on a control or not.
    const int id = taken ? getActiveId() : -1;
    ScreenServices& services = ScreenServices::current();
    if (id == 0 || id == 2 || id == 5) {
        services.showPopupNotice(NOTICE_NOT_AVAILABLE);
    } else if (id == 1 || id == 3 || id == 4) {
        showPage(id);
    } else if (id == 6) {
        setVisible(false);
    } else if (id >= ID_BACK_FIRST && id < ID_APPLY_FIRST) {
        showPage(PAGE_MAIN);
    } else if (id == ID_APPLY_FIRST) {
        saveCommunityOptions();
    } else if (id == ID_APPLY_FIRST + 2) {
        applyGraphicsOptions();
    } else if (id == ID_APPLY_FIRST + 3) {
        applySoundOptions();
    } else if (id >= ID_GRAPHICS_FIRST && id < ID_GRAPHICS_FIRST + 3 * SystemOptionsLink::GRAPHICS_ROWS) {
        // Undoes the id arithmetic of createChildren: id 41 gives 16, so row 5 and column 1.
        const int row = (id - ID_GRAPHICS_FIRST) / 3;
        chooseGraphics(row, (id - ID_GRAPHICS_FIRST) % 3);
        // The choice is already recorded as pending, so apply still stores it; the notice comes on
        // top.
        if (row == WATER_ROW) services.showPopupNotice(NOTICE_NOT_AVAILABLE);
    }
    return true;
}
