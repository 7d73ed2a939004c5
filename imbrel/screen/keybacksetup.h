#pragma once
// The key help panel: the game's key actions in 23 rows of two columns, each entry a button with a
// small label beside it, a text box and a close button. The in-game screen creates it hidden; nothing
// in the game shows it yet. A click on an entry only remembers which one was chosen.
#include <array>

#include "imbrel/screen/gamepanel.h"

namespace Vantrel {
class GUButton;
class GULabel;
class GUTextbox;
}  // namespace Vantrel

class KeyBackSetup : public GamePanel {
public:
    static constexpr int ENTRY_COUNT = 46;
    static constexpr int ID_CLOSE = 46;
    static constexpr int TEXT_BOX_LENGTH = 6;
    // The in-game screen's placement: UI texture 3 at (43, 11), 964 x 655, atlas origin (0, 0).
    static constexpr int X = 43, Y = 11, WIDTH = 964, HEIGHT = 655;

    KeyBackSetup() = default;
    KeyBackSetup(Platform::GfxTexture* atlas, int x, int y, int width, int height, int atlasX, int atlasY,
                 bool modal)
        : GamePanel(atlas, x, y, width, height, atlasX, atlasY, modal) {}

    // Stops without UI texture 2 (no controls at all) and after the plain component without UI
    // texture 9.
    void createChildren() override;
    // The 46 texts into the entry buttons, left-aligned.
    void fillButtonTexts();
    // The same texts into the labels beside them (nothing calls it: the labels stay empty).
    void fillLabelTexts();
    // The base routing first; then Esc's key-up while visible hides the panel, and a left button-up
    // the routing took on an entry (0-45) remembers it, on the close button hides the panel.
    bool onEvent(Vantrel::Event* event) override;

    // The entry text i (CP949, two spaces first); null outside 0-45.
    static const char* entryText(int entry);
    int selectedEntry() const { return selectedEntry_; }
    Vantrel::GUButton* entryButton(int entry) const;
    Vantrel::GULabel* entryLabel(int entry) const;
    Vantrel::GUComponent* plainComponent() const { return plain_; }
    Vantrel::GUButton* closeButton() const { return close_; }
    Vantrel::GUTextbox* textBox() const { return textBox_; }

private:
    std::array<Vantrel::GUButton*, ENTRY_COUNT> buttons_{};
    std::array<Vantrel::GULabel*, ENTRY_COUNT> labels_{};
    Vantrel::GUComponent* plain_ = nullptr;
    Vantrel::GUButton* close_ = nullptr;
    Vantrel::GUTextbox* textBox_ = nullptr;
    int selectedEntry_ = -1;
};
