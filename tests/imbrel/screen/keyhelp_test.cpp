// The key help panel on the recording device: its layout, the controls that exist with and without
// its two UI textures, and what a click, the close button and Esc do.
#include <gtest/gtest.h>

#include "imbrel/data/uitex.h"
#include "imbrel/screen/keybacksetup.h"
#include "screenfixture.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"
#include "vantrel/runtime/vevent.h"

using Vantrel::Event;

namespace {

class KeyHelpTest : public screentest::ScreenTest {
protected:
    void build(const std::vector<int>& uiTextures) {
        loadUiTable(uiTextures);
        panel = new KeyBackSetup(GamePanel::uiAtlas(3), KeyBackSetup::X, KeyBackSetup::Y, KeyBackSetup::WIDTH,
                                 KeyBackSetup::HEIGHT, 0, 0, true);
        screen.addChild(panel);
        panel->createChildren();
    }
    // A left button-up at a point of the panel.
    bool releaseAt(int x, int y, int button = 1) {
        Event up(0, Vantrel::EVENT_MOUSE_UP, KeyBackSetup::X + x, KeyBackSetup::Y + y, button, 0);
        return screen.handleEvent(&up);
    }
    bool escape() {
        Event key(0, Vantrel::EVENT_KEY_UP, GamePanel::KEY_ESCAPE, 0, 0);
        return panel->onEvent(&key);
    }
    size_t childCount() const { return static_cast<size_t>(panel->childCount()); }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    // Positions are the controls' own, relative to the panel.
    KeyBackSetup* panel = nullptr;
};

TEST_F(KeyHelpTest, TwoColumnsOfTwentyThreeRowsWithTheirTexts) {
    build({2, 3, 9});
    // 46 buttons, 46 labels, the plain component, the text box and the close button.
    EXPECT_EQ(childCount(), 95u);
    struct Place {
        int entry, x, y, labelX, labelY;
    };
    const Place places[] = {{0, 7, 65, 258, 68},
                            {1, 407, 65, 657, 68},
                            {17, 407, 249, 657, 252},
                            {44, 7, 571, 258, 574},
                            {45, 407, 571, 657, 574}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.entry);
        Vantrel::GUButton* button = panel->entryButton(p.entry);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getPosition().x, p.x);
        EXPECT_EQ(button->getPosition().y, p.y);
        EXPECT_EQ(button->getCaption(), KeyBackSetup::entryText(p.entry));
        EXPECT_EQ(panel->entryLabel(p.entry)->getPosition().x, p.labelX);
        EXPECT_EQ(panel->entryLabel(p.entry)->getPosition().y, p.labelY);
    }
    EXPECT_EQ(std::string(KeyBackSetup::entryText(0)),
              "  \xC0\xFC\xC5\xF5/\xC6\xF2\xC8\xAD \xB8\xF0\xB5\xE5 \xC0\xFC\xC8\xAF");
    EXPECT_EQ(std::string(KeyBackSetup::entryText(20)),
              "  \xB5\xB5\xBF\xF2\xB8\xBB \xBA\xB8\xC0\xCC\xB1\xE2");
    EXPECT_EQ(std::string(KeyBackSetup::entryText(21)), "  1");
    EXPECT_EQ(std::string(KeyBackSetup::entryText(45)), "  25");
    EXPECT_EQ(KeyBackSetup::entryText(46), nullptr);
    EXPECT_EQ(panel->textBox()->maxLength_, KeyBackSetup::TEXT_BOX_LENGTH);
    EXPECT_EQ(panel->closeButton()->getPosition().x, 721);

    // The labels stay empty until someone fills them.
    EXPECT_EQ(panel->entryLabel(3)->getText(), "");
    panel->fillLabelTexts();
    EXPECT_EQ(panel->entryLabel(3)->getText(), KeyBackSetup::entryText(3));
}

TEST_F(KeyHelpTest, WithoutItsUiTexturesThePanelStopsEarly) {
    build({3, 9});
    EXPECT_EQ(childCount(), 0u);
    EXPECT_EQ(panel->plainComponent(), nullptr);
    EXPECT_EQ(panel->closeButton(), nullptr);

    screen.deleteAllChildren();
    UITexCollector::instance().clear();
    build({2, 3});
    EXPECT_EQ(childCount(), 1u);
    ASSERT_NE(panel->plainComponent(), nullptr);
    EXPECT_EQ(panel->plainComponent()->getPosition().x, 340);
    EXPECT_EQ(panel->entryButton(0), nullptr);
    EXPECT_EQ(panel->textBox(), nullptr);
    EXPECT_FALSE(releaseAt(10, 70) && panel->selectedEntry() != -1);
    EXPECT_EQ(panel->selectedEntry(), -1);
}

TEST_F(KeyHelpTest, AClickRemembersTheEntryAndTheCloseButtonHides) {
    build({2, 3, 9});
    EXPECT_EQ(panel->selectedEntry(), -1);
    // Entry 17: row 8, right column.
    EXPECT_TRUE(releaseAt(407 + 20, 65 + 23 * 8 + 5));
    EXPECT_EQ(panel->selectedEntry(), 17);
    EXPECT_TRUE(panel->isVisible());
    // The right button does not choose.
    releaseAt(7 + 20, 65 + 5, 3);
    EXPECT_EQ(panel->selectedEntry(), 17);
    // A release between the controls chooses nothing.
    releaseAt(350, 640);
    EXPECT_EQ(panel->selectedEntry(), 17);

    EXPECT_TRUE(releaseAt(721 + 10, 610 + 10));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->selectedEntry(), 17);
}

TEST_F(KeyHelpTest, EscClosesOnlyWhileVisible) {
    build({2, 3, 9});
    EXPECT_TRUE(escape());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(escape());  // passes on
    EXPECT_FALSE(panel->isVisible());
    Event other(0, Vantrel::EVENT_KEY_UP, 'a', 'a', 0);
    panel->setVisible(true);
    EXPECT_FALSE(panel->onEvent(&other));
    EXPECT_TRUE(panel->isVisible());
}

}  // namespace
