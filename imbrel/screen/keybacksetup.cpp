/*
 * Builds a two-column list of key actions and reacts to clicks on it and to Esc. Each entry's
 * index is also its button's control id, so the id that the base panel's routing leaves active
 * leads straight to the entry, the text and the label. The close button takes the id just past the
 * last entry. Creation can stop early when an atlas is absent, so the pointers to the controls may
 * be null and the fill methods test them.
 */
#include "imbrel/screen/keybacksetup.h"

#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vevent.h"

namespace {

constexpr int KEY_HELP_ALIGN_LEFT = 0;
constexpr uint32_t KEY_HELP_WHITE = 0xFFFFFFFFu;
// Compared with the third argument of a mouse event, which carries the button.
constexpr int KEY_HELP_LEFT_BUTTON = 1;

// The actions: battle/peace mode, weapon switch, quick-slot bars 1-3, quick keys 1-7, then the
// information, party, martial-arts, quest, bag, map, world map, exit and help windows; 21 to 45 are
// numbered.
const char* const KEY_HELP_TEXTS[KeyBackSetup::ENTRY_COUNT] = {
    "  \xC0\xFC\xC5\xF5/\xC6\xF2\xC8\xAD \xB8\xF0\xB5\xE5 \xC0\xFC\xC8\xAF",
    "  \xB9\xAB\xB1\xE2 \xC0\xE5\xC2\xF8 \xBA\xAF\xC8\xAF",
    "  1\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0 \xBD\xBD\xB7\xD4",
    "  2\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0 \xBD\xBD\xB7\xD4",
    "  3\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0 \xBD\xBD\xB7\xD4",
    "  1\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  2\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  3\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  4\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  5\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  6\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  7\xB9\xF8 \xB4\xDC\xC3\xE0\xC5\xB0",
    "  \xC1\xA4\xBA\xB8\xC3\xA2 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xB9\xAB\xB8\xAE\xC3\xA2 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xB9\xAB\xB0\xF8\xC3\xA2 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xC7\xF9\xC7\xE0\xC3\xA2 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xC7\xE0\xB3\xB6\xC3\xA2 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xC1\xF6\xB5\xB5 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xC0\xFC\xC3\xBC \xC1\xF6\xB5\xB5 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xC1\xBE\xB7\xE1\xC3\xA2 \xBA\xB8\xC0\xCC\xB1\xE2",
    "  \xB5\xB5\xBF\xF2\xB8\xBB \xBA\xB8\xC0\xCC\xB1\xE2",
    "  1",
    "  2",
    "  3",
    "  4",
    "  5",
    "  6",
    "  7",
    "  8",
    "  9",
    "  10",
    "  11",
    "  12",
    "  13",
    "  14",
    "  15",
    "  16",
    "  17",
    "  18",
    "  19",
    "  20",
    "  21",
    "  22",
    "  23",
    "  24",
    "  25",
};

}  // namespace

// The three lookups by entry share this range check and answer null outside it, so a caller can
// pass selectedEntry() while it is still -1.
const char* KeyBackSetup::entryText(int entry) {
    return entry >= 0 && entry < ENTRY_COUNT ? KEY_HELP_TEXTS[entry] : nullptr;
}

Vantrel::GUButton* KeyBackSetup::entryButton(int entry) const {
    return entry >= 0 && entry < ENTRY_COUNT ? buttons_[static_cast<size_t>(entry)] : nullptr;
}

Vantrel::GULabel* KeyBackSetup::entryLabel(int entry) const {
    return entry >= 0 && entry < ENTRY_COUNT ? labels_[static_cast<size_t>(entry)] : nullptr;
}

void KeyBackSetup::createChildren() {
    // Both atlases are checked before the controls that need them are built. A stop here or at the
    // second check also skips the final updateTransform.
    if (!uiEntry(2)) return;
    Platform::GfxTexture* frame = uiAtlas(2);
    plain_ = new Vantrel::GUComponent(nullptr, 340, 19, 35, 17, 0, 0, KEY_HELP_WHITE);
    addChild(plain_);
    if (!uiEntry(9)) return;
    Platform::GfxTexture* buttons = uiAtlas(9);
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        // Even entries go left and odd ones right, two to a row. Entry 5 lands in row 2 of the
        // right column at x 407, y 65 + 46 = 111; the last, 45, in row 22 at y 571.
        const int row = i / 2;
        const bool left = i % 2 == 0;
        auto* button = new Vantrel::GUButton(buttons, left ? 7 : 407, 65 + 23 * row, 300, 20, 0, 280, 0, 280,
                                             0, 280, KEY_HELP_WHITE);
        // The id must stay equal to the index, because onEvent stores the active id as the chosen
        // entry.
        addChild(button, i);
        buttons_[static_cast<size_t>(i)] = button;
        auto* label =
            new Vantrel::GULabel(nullptr, left ? 258 : 657, 68 + 23 * row, 44, 20, 0, 0, KEY_HELP_WHITE);
        addChild(label);
        labels_[static_cast<size_t>(i)] = label;
    }
    // Needs the buttons of the loop above; called earlier it would find null pointers and set
    // nothing.
    fillButtonTexts();
    textBox_ = new Vantrel::GUTextbox(nullptr, 5, 5, 115, 20, 0, 0, KEY_HELP_WHITE);
    textBox_->maxLength_ = TEXT_BOX_LENGTH;
    addChild(textBox_);
    textBox_->loseFocus();
    close_ = new Vantrel::GUButton(frame, 721, 610, 59, 77, 301, 947, 301, 947, 360, 947, KEY_HELP_WHITE);
    addChild(close_, ID_CLOSE);
    updateTransform();
}

void KeyBackSetup::fillButtonTexts() {
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        // A button is null when createChildren has not run or has stopped before the entries.
        if (Vantrel::GUButton* button = buttons_[static_cast<size_t>(i)])
            button->setCaption(KEY_HELP_TEXTS[i], KEY_HELP_ALIGN_LEFT);
    }
}

void KeyBackSetup::fillLabelTexts() {
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        if (Vantrel::GULabel* label = labels_[static_cast<size_t>(i)])
            label->setText(KEY_HELP_TEXTS[i], KEY_HELP_ALIGN_LEFT);
    }
}

bool KeyBackSetup::onEvent(Vantrel::Event* event) {
    // Routing runs first because the active id read further down depends on it.
    const bool routed = Vantrel::GUPanel::onEvent(event);
    // Esc closes the panel whether or not the routing took the key. While the panel is hidden the
    // key falls through with the base's answer.
    if (event->type == Vantrel::EVENT_KEY_UP && event->args[0] == KEY_ESCAPE && isVisible()) {
        setVisible(false);
        return true;
    }
    if (event->type == Vantrel::EVENT_MOUSE_UP && event->args[2] == KEY_HELP_LEFT_BUTTON && routed) {
        const int id = getActiveId();
        // Ids 0 to 45 are entries. The close button's 46 fails this test and is handled next, and
        // other ids fall through to the base's answer.
        if (id >= 0 && id < ENTRY_COUNT) {
            selectedEntry_ = id;
            return true;
        }
        if (id == ID_CLOSE) {
            setVisible(false);
            return true;
        }
    }
    return routed;
}
