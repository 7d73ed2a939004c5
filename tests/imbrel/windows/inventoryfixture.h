#pragma once
// The inventory on the built in-game screen: the program's own item rules (ItemActionManager over
// the player's data) and the links that reach the screen's windows, with what leaves for the server
// written down as "group/type byte byte ..." and the notices of the rules and of the windows apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/character/playerdata.h"
#include "imbrel/screen/mainwindow.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/nethandler.h"
#include "imbrel/windows/descriptor.h"
#include "imbrel/windows/itemdialogs.h"
#include "imbrel/windows/itempanel.h"
#include "imbrel/windows/windowitemservices.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/net/vpacket.h"
#include "vantrel/runtime/vinput.h"
#include "windowfixture.h"

namespace windowtest {

// The program's item services, with the trade and stall windows standing open on request.
struct TradeStallServices : WindowItemServices {
    bool trade = false, accepted = false, stall = false, stallIsOpen = false;
    bool tradeShown() const override { return trade; }
    bool tradeAccepted() const override { return accepted; }
    bool stallShown() const override { return stall; }
    bool stallOpen() const override { return stallIsOpen; }
};

// The heads-up recorder, also answering the inventory's questions to the skill and stall windows.
struct InventoryHud : hudtest::RecordingHud {
    int upgradeSkill = -1;
    int upgradeSkillIndex() override { return upgradeSkill; }
    void openOwnStall() override { calls.push_back("open own stall"); }
};

class InventoryTest : public ItemWindowTest {
protected:
    void SetUp() override {
        ItemWindowTest::SetUp();
        HudServices::install(&inventoryHud);
        MessageNotifier::instance().reset();
        ItemActionManager::instance().reset();
        ItemActionManager::instance().setServices(&tradeStall);
        hudLinks().errorPanel = &ruleNotices;
        windowtest::recordSentFrames(sent);
        clock.now = 100000;
        screen.create();
        inventory = screen.itemPanel();
        ASSERT_NE(inventory, nullptr);
        hudLinks().errorPanel = &ruleNotices;
    }
    void TearDown() override {
        screen.teardown();
        NetHandler::instance().setPacketSink(nullptr);
        hudLinks() = HudLinks{};
        ItemActionManager& items = ItemActionManager::instance();
        items.setServices(nullptr);
        items.reset();
        items.clearBagGrid();
        items.clearTrialBagGrid();
        MessageNotifier::instance().reset();
        Vantrel::KeyboardState::instance().clear();
        Vantrel::MouseState::instance().clear();
        PlayerData::instance().reset();
        HudServices::install(nullptr);
        ItemWindowTest::TearDown();
    }

    PlayerData& player() { return PlayerData::instance(); }
    ItemActionManager& items() { return ItemActionManager::instance(); }
    void putInBag(int slot, int32_t id, int32_t count, uint8_t row, uint8_t column) {
        player().bag.bag[slot] = ItemSlot{{0, 0}, row, column, id, count};
        items().buildBagGrid();
        items().buildTrialBagGrid();
        inventory->refreshBag();
    }
    void wear(int part, int32_t id) {
        player().info.setSlotItem(static_cast<size_t>(part), id);
        inventory->refreshEquipment();
    }
    // Opens the window and lets it slide to its place at the right edge.
    void openInventory() {
        inventory->setOpen(true);
        for (int frame = 0; frame < 40 && inventory->getPosition().x != 1024 - 318; ++frame)
            inventory->slideStep();
        ASSERT_EQ(inventory->getPosition().x, 1024 - 318);
        inventory->refreshBag();
        inventory->refreshEquipment();
    }
    // The middle of a control of the window, in screen pixels.
    Vantrel::GUPoint centreOf(int id) const {
        // The preview area lies under the part buttons: a point of it that no part covers.
        if (id == ItemPanel::ID_PREVIEW) {
            const Vantrel::GUPoint at = inventory->getAbsolutePosition();
            return {at.x + 200, at.y + 120};
        }
        const Vantrel::GUComponent* c = inventory->findChild(id);
        EXPECT_NE(c, nullptr) << id;
        if (c == nullptr) return {};
        const Vantrel::GUPoint at = c->getAbsolutePosition();
        const Vantrel::GUPoint size = c->getSize();
        return {at.x + size.x / 2, at.y + size.y / 2};
    }
    bool send(uint8_t type, Vantrel::GUPoint at, int button) {
        Vantrel::MouseState::instance().move(at.x, at.y);
        Vantrel::Event e(clock.now, type, at.x, at.y, button, 0);
        return inventory->onEvent(&e);
    }
    // A press as the mouse gives it: down, up, click, over the control `id`.
    bool click(int id, int button = 1) {
        const Vantrel::GUPoint at = centreOf(id);
        send(Vantrel::EVENT_MOUSE_MOVE, at, 0);
        send(Vantrel::EVENT_MOUSE_DOWN, at, button);
        send(Vantrel::EVENT_MOUSE_UP, at, button);
        return send(Vantrel::EVENT_MOUSE_CLICK, at, button);
    }
    void hover(int id) { send(Vantrel::EVENT_MOUSE_MOVE, centreOf(id), 0); }
    bool keyUp(int code) {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, code, code, 0);
        return inventory->onEvent(&e);
    }
    std::vector<std::string> takeSent() {
        std::vector<std::string> s;
        s.swap(sent);
        return s;
    }
    std::vector<int> takeRuleNotices() {
        std::vector<int> codes;
        codes.swap(ruleNotices.codes);
        ruleNotices.popups.clear();
        ruleNotices.durations.clear();
        return codes;
    }
    // What the windows asked of the screen services and the heads-up services, in order.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = services.take();
        for (std::string& c : inventoryHud.take()) calls.push_back(c);
        return calls;
    }

    InventoryHud inventoryHud;
    TradeStallServices tradeStall;
    itemtest::RecordingNotices ruleNotices;
    std::vector<std::string> sent;
    MainWindow& screen = MainWindow::instance();
    ItemPanel* inventory = nullptr;
};

}  // namespace windowtest
