// The item confirmation (destroy, upgrade) and the upgrade result, on the built in-game screen.
#include <gtest/gtest.h>

#include "imbrel/character/tooltipline.h"
#include "imbrel/session/itemreplylayout.h"
#include "inventoryfixture.h"

namespace itemdialogstest {
namespace {

using windowtest::Bytes;

constexpr int32_t RING = 4001, POTION = 4002, BETTER_RING = 4003;

class ItemDialogsTest : public windowtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        Bytes ring = windowtest::named(windowtest::item(RING, 1), "ring");
        windowtest::put8(ring, 809, 60);  // level 60 needed
        for (size_t s = 0; s < 5; ++s) windowtest::put16(ring, 846 + 4 * s, 3);
        for (size_t at : {872, 884}) windowtest::put32(ring, at, 40);
        windowtest::put16(ring, 894, 7);
        Bytes better = ring;
        windowtest::put32(better, 256, BETTER_RING);
        std::memcpy(better.data(), "ring+", 5);
        loadTables({ring, better, windowtest::item(POTION, 14, 1, 1, 1001, true)});
        openInventory();
        upgrade = screen.upgradePanel();
        confirm = screen.itemConfirmPanel();
        ASSERT_NE(upgrade, nullptr);
        ASSERT_NE(confirm, nullptr);
    }
    // The rows of a column holding text, and the row of a text (-1 none).
    int filledRows(int column) const {
        int n = 0;
        for (int i = 0; i < UpgradePanel::ROWS; ++i)
            if (!upgrade->row(column, i)->getCaption().empty()) ++n;
        return n;
    }
    int rowOf(int column, const std::string& text) const {
        for (int i = 0; i < UpgradePanel::ROWS; ++i)
            if (upgrade->row(column, i)->getCaption() == text) return i;
        return -1;
    }

    UpgradePanel* upgrade = nullptr;
    ItemConfirmPanel* confirm = nullptr;
};

TEST_F(ItemDialogsTest, EachColumnTakesElevenLinesAndTheRightOneShowsOnlyUnmetRequirementsInRed) {
    upgrade->clearLines();
    upgrade->setItem(RING, UpgradePanel::LEFT);
    const int unmet = rowOf(UpgradePanel::LEFT, tooltipText("최소 필요 공력 : ") + "60");
    ASSERT_GE(unmet, 0);
    EXPECT_EQ(upgrade->row(UpgradePanel::LEFT, unmet)->getColor(), TooltipColour::RED);
    upgrade->setItem(BETTER_RING, UpgradePanel::RIGHT);
    // Name, class and type, level, alignment, four bonuses, agility, two maxima, vigour: 12 lines or
    // more.
    EXPECT_EQ(filledRows(UpgradePanel::LEFT), 11);
    EXPECT_EQ(filledRows(UpgradePanel::RIGHT), 11);
    EXPECT_TRUE(upgrade->row(UpgradePanel::RIGHT, 11)->getCaption().empty());
    EXPECT_EQ(upgrade->row(UpgradePanel::LEFT, 0)->getCaption(), "ring");
    EXPECT_EQ(upgrade->row(UpgradePanel::RIGHT, 0)->getCaption(), "ring+");

    const int level = rowOf(UpgradePanel::RIGHT, tooltipText("최소 필요 공력 : ") + "60");
    ASSERT_EQ(level, unmet);
    // Filling the right column set the left one's colours back to white.
    EXPECT_EQ(upgrade->row(UpgradePanel::LEFT, level)->getColor(), TooltipColour::WHITE);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(upgrade->row(UpgradePanel::RIGHT, i)->getColor(),
                  i == level ? TooltipColour::RED : TooltipColour::GREEN)
            << i;
    EXPECT_EQ(upgrade->row(UpgradePanel::LEFT, 0)->getColor(), TooltipColour::WHITE);
    EXPECT_TRUE(upgrade->isVisible());

    // Each fill sets both columns' colours again: the right one's red row turns green.
    upgrade->setItem(RING, UpgradePanel::LEFT);
    EXPECT_EQ(upgrade->row(UpgradePanel::RIGHT, level)->getColor(), TooltipColour::GREEN);
    // An unknown item changes nothing.
    upgrade->setItem(424242, UpgradePanel::RIGHT);
    EXPECT_EQ(upgrade->row(UpgradePanel::RIGHT, 0)->getCaption(), "ring+");
}

TEST_F(ItemDialogsTest, AnUpgradeReplyShowsBothItemsAndThePanelRisesOutWhenClosed) {
    putInBag(2, RING, 1, 0, 2);
    Bytes reply(ItemReply::UPGRADE_SIZE, 0);
    reply[ItemReply::RESULT] = 1;
    reply[ItemReply::KIND] = 0;
    reply[ItemReply::SOURCE] = 2;
    windowtest::put32(reply, ItemReply::UPGRADE_NEW_ITEM, BETTER_RING);
    // The reply answers the upgrade of the ring in slot 2 (no material kind).
    uint8_t asked[12] = {};
    asked[8] = 2;
    items().requestUpgrade(asked);
    items().onUpgradeReply(reply.data());
    EXPECT_EQ(player().bag.bag[2].itemId, BETTER_RING);
    ASSERT_TRUE(upgrade->isVisible());
    EXPECT_TRUE(upgrade->isOpen());
    EXPECT_EQ(upgrade->row(UpgradePanel::LEFT, 0)->getCaption(), "ring");
    EXPECT_EQ(upgrade->row(UpgradePanel::RIGHT, 0)->getCaption(), "ring+");

    // Open from its centred place (y 244): it stands there; Esc lets it rise 16 a frame.
    const int y = upgrade->getPosition().y;
    EXPECT_EQ(y, (768 - 280) / 2);
    upgrade->draw();
    EXPECT_EQ(upgrade->getPosition().y, y);
    Vantrel::Event esc(clock.now, Vantrel::EVENT_KEY_UP, 27, 27, 0);
    EXPECT_TRUE(upgrade->onEvent(&esc));
    EXPECT_FALSE(upgrade->isOpen());
    int frames = 0;
    while (upgrade->isVisible() && frames < 100) {
        upgrade->draw();
        ++frames;
    }
    // From 244 to below -280 in steps of 16: 33 frames.
    EXPECT_EQ(frames, 33);
    EXPECT_EQ(upgrade->getPosition().y, 244 - 33 * 16);
    // The next result drops in from there, 16 a frame, until its top passes 120.
    upgrade->setOpen(true);
    for (int i = 0; i < 100 && upgrade->getPosition().y <= 120; ++i) upgrade->draw();
    EXPECT_EQ(upgrade->getPosition().y, 132);
}

TEST_F(ItemDialogsTest, TheResultsRowsAreDrawnWhereThePanelStandsInEveryFrameOfItsMoves) {
    upgrade->clearLines();
    upgrade->setItem(RING, UpgradePanel::LEFT);
    upgrade->setOpen(true);
    const Vantrel::GUButton* first = upgrade->row(UpgradePanel::LEFT, 0);
    auto drawnAtItsPlace = [&] {
        const Vantrel::GUPoint at = first->getAbsolutePosition();
        return first->getTransform()[12] == static_cast<float>(at.x) &&
               first->getTransform()[13] == static_cast<float>(at.y);
    };
    for (int frame = 0; frame < 3; ++frame) {
        upgrade->draw();
        EXPECT_TRUE(drawnAtItsPlace()) << "standing, frame " << frame;
    }
    upgrade->setOpen(false);
    for (int frame = 0; frame < 10; ++frame) {
        upgrade->draw();
        EXPECT_TRUE(drawnAtItsPlace()) << "rising, frame " << frame;
    }
    upgrade->setOpen(true);
    for (int frame = 0; frame < 10; ++frame) {
        upgrade->draw();
        EXPECT_TRUE(drawnAtItsPlace()) << "dropping, frame " << frame;
    }
}

TEST_F(ItemDialogsTest, DestroyAsksFirstAndEscSendsNothing) {
    putInBag(5, POTION, 3, 0, 5);
    click(5);
    ASSERT_EQ(inventory->heldFrom(), ItemPanel::HELD_BAG);
    takeCalls();
    // A shop beside the inventory refuses the destroy button.
    inventoryHud.shown[InGameWindow::TRADE] = true;
    click(ItemPanel::ID_DESTROY);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"notice 405"});
    EXPECT_FALSE(confirm->isVisible());
    inventoryHud.shown.clear();

    click(ItemPanel::ID_DESTROY);
    ASSERT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->mode(), ItemConfirmPanel::DESTROY);
    EXPECT_EQ(confirm->line(0)->getText(), tooltipText("해당 주머니의 아이템은 부수어집니다."));
    EXPECT_EQ(confirm->line(1)->getText(), tooltipText("이 아이템을 부수어도 괜찮겠습니까?"));
    ASSERT_FALSE(MessageNotifier::instance().tryBeginRequest());
    Vantrel::Event esc(clock.now, Vantrel::EVENT_KEY_UP, 27, 27, 0);
    EXPECT_TRUE(confirm->onEvent(&esc));
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_EQ(confirm->mode(), ItemConfirmPanel::NONE);
    EXPECT_FALSE(MessageNotifier::instance().isPending()) << "the cancel releases the request";
    EXPECT_TRUE(takeSent().empty());
    EXPECT_TRUE(items().isHoldingItem());

    // OK sends the destroy, and the lifted item goes back at once: the reply empties its slot and
    // leaves nothing on the mouse.
    click(ItemPanel::ID_DESTROY);
    const Vantrel::GUPoint ok = confirm->findChild(ItemConfirmPanel::ID_OK)->getAbsolutePosition();
    Vantrel::Event press(clock.now, Vantrel::EVENT_MOUSE_CLICK, ok.x + 5, ok.y + 5, 1, 0);
    EXPECT_TRUE(confirm->onEvent(&press));
    EXPECT_EQ(takeSent(), std::vector<std::string>{"2/21 1 5"});
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_TRUE(inventory->hasCellModel(5));
    Bytes reply(ItemReply::DESTROY_SIZE, 0);
    reply[ItemReply::RESULT] = 1;
    reply[ItemReply::KIND] = 1;
    reply[ItemReply::SOURCE] = 5;
    items().onDestroyReply(reply.data());
    EXPECT_EQ(player().bag.bag[5].itemId, 0);
    EXPECT_FALSE(items().isHoldingItem());
    EXPECT_FALSE(inventory->hasCellModel(5));
}

}  // namespace
}  // namespace itemdialogstest
