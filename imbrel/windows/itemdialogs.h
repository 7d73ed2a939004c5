#pragma once
// The item side's two small modal windows: the confirmation asked before an item is upgraded with a
// material (OK starts the upgrade animation, whose end sends the request) or destroyed (OK sends the
// destroy request), and the upgrade result, the item before and after in two columns of item lines,
// dropping in from the top of the screen and leaving upwards.
#include <array>
#include <cstdint>
#include <string_view>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
}  // namespace Vantrel

class ItemConfirmPanel : public GamePanel {
public:
    static constexpr int WIDTH = 340, HEIGHT = 190;
    static constexpr int ID_OK = 0, ID_CANCEL = 1, ID_LINE1 = 2, ID_LINE2 = 3;
    enum Mode : uint8_t { NONE = 0, UPGRADE = 1, DESTROY = 2 };

    ItemConfirmPanel() = default;
    // Centred on `atlas` (UI texture 2) at (318, 647), modal.
    explicit ItemConfirmPanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    // The 12-byte upgrade request: source kind, three spare bytes, recipe id, the item's bag slot,
    // the material's slot, the upgrade skill's learned index, a spare byte. A recipe without its
    // upgrade record opens nothing.
    void openUpgrade(const uint8_t (&record)[12]);
    void openDestroy(uint8_t sourceKind, uint8_t slot);
    void close();

    Mode mode() const { return mode_; }
    Vantrel::GULabel* line(int i) const { return i == 0 ? line1_ : i == 1 ? line2_ : nullptr; }
    const uint8_t* upgradeRecord() const { return record_; }

protected:
    bool onControl(int id) override;
    // Esc is the cancel: the request the question held back is released.
    void onEscape() override { cancel(); }

private:
    void cancel();
    void showLines(const char* first, const char* second);

    Vantrel::GULabel* line1_ = nullptr;
    Vantrel::GULabel* line2_ = nullptr;
    Mode mode_ = NONE;
    uint8_t destroyKind_ = 0, destroySlot_ = 0;
    uint8_t record_[12] = {};
};

class UpgradePanel : public GamePanel {
public:
    static constexpr int WIDTH = 442, HEIGHT = 280;
    static constexpr int ROWS = 12, USED_ROWS = 11, ROW_Y = 45, ROW_HEIGHT = 15;
    static constexpr int ID_CLOSE = 100;
    // The two columns: 1 the item before the upgrade (left), 0 the new one (right).
    static constexpr int LEFT = 1, RIGHT = 0;
    static constexpr int SLIDE_STEP = 16, DROP_TO = 120;

    UpgradePanel() = default;
    // Centred on `atlas` (UI texture 9) at (0, 0), modal.
    explicit UpgradePanel(Platform::GfxTexture* atlas);

    void createChildren() override;
    void draw() override;
    // Every row of both columns empty and white.
    void clearLines();
    // Fills a column with the item's lines and shows the panel; an unknown item changes nothing.
    void setItem(int32_t itemId, int column);
    // The next row of the column being filled, centred; rows past the eleventh are dropped. The left
    // column takes the colour given, the right one red for a requirement not met and green otherwise.
    void addLine(std::string_view text, uint32_t colour);
    // true shows the panel and lets it drop in; false lets it leave upwards and hide.
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    // One frame of the drop or the rise.
    void slideStep();

    Vantrel::GUButton* row(int column, int i) const;

protected:
    bool onControl(int id) override;
    void onEscape() override { setOpen(false); }

private:
    std::array<Vantrel::GUButton*, ROWS> left_{};
    std::array<Vantrel::GUButton*, ROWS> right_{};
    int column_ = LEFT;
    int rows_ = 0;
    bool open_ = false;
};
