#pragma once
// The light editor (dialog 128) and its value editor (dialog 130): the time-of-day lighting of the
// current map, one half-hour slot at a time, re-lit live while a value is scrolled; copy and paste
// of whole slots; the save of the map's light and material tables.
//
// Opening the light dialog holds the game clock (the world stays at the shown slot) and closing it
// lets the clock go again.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "imbrel/world/lightmap.h"
#include "imbrel/world/skymaterial.h"
#include "platform/tooldialog/tooldialog.h"

class MapSettingParts;
class ToolServices;
class ToolLightEdit;

class ToolLightScrollEdit {
public:
    enum : int {
        DIALOG = 130,
        BAR_RED = 1236,
        BAR_GREEN = 1250,
        BAR_BLUE = 1253,
        VALUE_RED = 1238,
        VALUE_GREEN = 1251,
        VALUE_BLUE = 1254,
        BYTE_RED = 1247,
        BYTE_GREEN = 1252,
        BYTE_BLUE = 1255,
        MIN_BOX = 1248,
        MAX_BOX = 1242,
        OK = 1239,
        CANCEL = 1240,
    };
    static constexpr int BARS[3] = {BAR_RED, BAR_GREEN, BAR_BLUE};
    static constexpr int VALUE_BOXES[3] = {VALUE_RED, VALUE_GREEN, VALUE_BLUE};
    static constexpr int BYTE_BOXES[3] = {BYTE_RED, BYTE_GREEN, BYTE_BLUE};

    static ToolLightScrollEdit& instance();
    virtual ~ToolLightScrollEdit() = default;

    // Dialog 130, hidden; owned here until destroyDialog.
    void createDialog(ToolServices& services);
    void destroyDialog();
    Platform::ToolDialog* dialog() const { return dialog_.get(); }
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);

    // Three floats from -2.0 to 2.0 in 65535 steps.
    void openColour(float* red, float* green, float* blue);
    // Three bytes stored blue, green, red; bar 0 edits red.
    void openBytes(uint8_t* bytes);
    // One float from 0 to `maximum` in `steps` steps.
    void openValue(float* value, float maximum, int steps);
    // Hides the editor and puts back the values from before the edit; the world is re-lit.
    void cancel();
    bool isOpen() const { return dialog_ && dialog_->shown(); }

    // A bar's first position: (value - minimum) / step with the fraction cut, kept within 0 and the
    // range (a value below the minimum starts at 0, not at a wrapped huge position; NaN at 0).
    static uint32_t startPosition(float value, float minimum, float step, uint32_t range);

    // Public for the tests: what the editor holds.
    std::array<uint32_t, 3> positions_{};
    int mode_ = 0;

private:
    ToolLightScrollEdit() = default;
    void open(int mode, int usedBars);
    void scroll(int bar, int code, int thumb);
    void showBar(int bar);
    void finish(bool keep);

    std::unique_ptr<Platform::ToolDialog> dialog_;
    ToolServices* services_ = nullptr;
    float maxValue_ = 0, minValue_ = 0, step_ = 0;
    int maxInt_ = 0, minInt_ = 0;
    uint32_t range_ = 0;
    // One last thumb position per bar: a bar moved to where another bar last stopped still moves.
    std::array<int64_t, 3> lastThumb_{-1, -1, -1};
    std::array<float*, 3> floatTarget_{};
    std::array<float, 3> floatOriginal_{};
    uint8_t* byteTarget_ = nullptr;
    std::array<uint8_t, 3> byteOriginal_{};
    float* valueTarget_ = nullptr;
    float valueOriginal_ = 0;
};

class ToolLightEdit {
public:
    enum : int {
        DIALOG = 128,
        TIME = 1233,
        COPY = 1235,
        PASTE = 1319,
        SAVE = 1234,
        SUN_OFF = 1317,
        CHARACTER_OFF = 1318,
    };

    static ToolLightEdit& instance();
    virtual ~ToolLightEdit() = default;

    std::unique_ptr<Platform::ToolDialog> createDialog(ToolServices& services);
    void procedure(Platform::ToolDialog& dialog, const Platform::ToolMessage& message);
    // The map setting the dialog's opening runs through (null: the game's).
    void setMapParts(MapSettingParts* parts) { mapParts_ = parts; }

    // Fills every box from the shown slot.
    void showSlot();
    // Re-lights the world for the shown slot.
    void applyLights();
    // The value editor's OK writes its values into these boxes.
    void writeTargets(const float* values, int count);
    void writeTargetBytes(const uint8_t* bytes);
    Platform::ToolDialog* dialog() const { return dialog_; }

    uint32_t second_ = 0;
    std::array<int, 3> targetBoxes_{};

private:
    ToolLightEdit() = default;
    void openEditorForRow(int setId);

    Platform::ToolDialog* dialog_ = nullptr;
    ToolLightScrollEdit* valueEditor_ = nullptr;
    LightMapManager* lights_ = nullptr;
    MapSettingParts* mapParts_ = nullptr;
    std::optional<std::array<uint8_t, LightMapManager::SLOT_RECORD>> copiedLights_;
    std::optional<std::array<uint8_t, SkyMaterialTable::SLOT_RECORD>> copiedMaterials_;
};
