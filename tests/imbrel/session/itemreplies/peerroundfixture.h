#pragma once
// The program's item rules and reply handlers against the test peer's model: every request the
// rules let out is judged and answered by the peer, its reply goes through the client's world
// dispatch, and a step is checked by comparing the client's bag, money, storage, equipment and bag
// grid with the peer's.
#include <cstring>
#include <functional>
#include <string>

#include "../items/peermodels.h"
#include "imbrel/data/product.h"
#include "replyfixture.h"
#include "vantrel/net/vpacket.h"

using namespace itemtest;
using namespace replytest;

namespace peerroundtest {

constexpr int32_t OWN_ID = 77;                                // the item services' own actor
constexpr int32_t POTION = 5100, SWORD = 5200, CHEST = 5300;  // sword 1 x 3, chest 2 x 2
constexpr int32_t SHARP_SWORD = 5201;                         // the sword's upgrade, 1 x 3
constexpr int32_t CHEST_RECIPE = 4;                           // the production of a chest

class PeerRoundTest : public ProgramPlayerTest {
protected:
    void SetUp() override {
        Bytes potion = itemRecord(POTION);
        put16(potion, ItemData::TYPE, 1001);  // a potion: used up one at a time
        put8(potion, 804, 1);
        put32(potion, 800, 10);
        put8(potion, 996, 1);
        Bytes sword = itemRecord(SWORD);
        put8(sword, 806, 7);
        put8(sword, 808, 3);
        Bytes sharp = sword;
        put32(sharp, 256, SHARP_SWORD);
        Bytes chest = itemRecord(CHEST);
        put8(chest, 807, 2);
        put8(chest, 808, 2);
        // Named for the production recipe: the sword makes the chest.
        std::memcpy(sword.data(), "sword", 5);
        std::memcpy(chest.data(), "chest", 5);
        for (const Bytes* r : {&potion, &sword, &sharp, &chest}) tables.add(*r);
        tables.add(itemRecord(ItemActionManager::MONEY_ITEM));
        Bytes gathered = itemRecord(ItemActionManager::GATHERED_ITEM);
        put8(gathered, 804, 1);
        tables.add(gathered);
        tables.load();
        const std::string products =
            "--\nID " + std::to_string(CHEST_RECIPE) + "\nSTUFF \"sword\"\nPRODUCT \"chest\"\n--\n";
        ASSERT_EQ(parseProductTable(products.data(), products.size()), 1);
        peer.setProduct(CHEST_RECIPE, CHEST);
        peer.setItem(POTION, {1, 1, true, true, 14, true, 10, true});
        peer.setItem(ItemActionManager::GATHERED_ITEM, {1, 1, true, true, 14, true, 1});
        peer.setItem(SWORD, {1, 3, false, true, 7, false, 0});
        peer.setItem(SHARP_SWORD, {1, 3, false, true, 7, false, 0});
        peer.setItem(CHEST, {2, 2, false, true, 14, false, 0});
        peer.setShopEntry(0, POTION, 10);
        peer.setActorId(OWN_ID);
        windows.shop[0] = ItemSlot{{0, 0}, 0, 0, POTION, 1};

        setUpProgramPlayer(OWN_ID);
        data().info.setLevel(30);
        data().bag.bag[0] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
        data().bag.bag[1] = ItemSlot{{0, 0}, 0, 1, CHEST, 1};
        data().bag.money = 1000;
        data().store.storage[0] = ItemSlot{{0, 0}, 0, 0, POTION, 4};
        items().buildBagGrid();
        items().buildTrialBagGrid();
        items().buildStorageGrid();

        peer.load(peerCharacterOf(data()));

        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            const uint8_t* f = p->frame();
            outbox.push_back({p->group(), p->type(), Bytes(f + 8, f + p->length())});
            delete p;
            return true;
        });
    }
    void TearDown() override {
        clearProductTable();
        ProgramPlayerTest::TearDown();
    }
    // The requests sent so far go to the peer; its replies come back through the client's dispatch.
    // The number of requests the peer refused.
    int exchange() {
        int refused = 0;
        std::vector<SentRequest> requests;
        requests.swap(outbox);
        for (const SentRequest& r : requests) {
            const TestServer::Request request =
                TestServer::readRequest(TestServer::Frame{r.group, r.type, r.payload});
            const bool fault = !peer.check(request).empty();
            refused += fault;
            for (const Bytes& frame : peer.answer(request, fault)) dispatch(frame);
        }
        return refused;
    }
    // A frame the server sends, through the client's world dispatch.
    static void dispatch(const Bytes& frame) {
        Vantrel::Packet packet;
        if (!packet.assignFrame(frame.data(), static_cast<uint32_t>(frame.size()))) {
            ADD_FAILURE() << "a frame of " << frame.size() << " bytes the packet refused";
            return;
        }
        GameWorldPackets().handleWorldPacket(packet.group(), packet.type(), packet);
    }
    // The client's items and grid against the peer's model.
    void expectSameAsPeer(const std::string& step) {
        for (int i = 0; i < ItemActionManager::BAG_CELLS; ++i) {
            const ItemSlot& c = data().bag.bag[i];
            const TestServer::PeerSlot& p = peer.bag(i);
            EXPECT_EQ(c.itemId, p.itemId) << step << ": bag slot " << i;
            if (c.itemId == 0) continue;
            EXPECT_EQ(c.count, p.count) << step << ": bag slot " << i;
            EXPECT_EQ(c.row, p.row) << step << ": bag slot " << i;
            EXPECT_EQ(c.column, p.column) << step << ": bag slot " << i;
        }
        for (int i = 0; i < ItemActionManager::STORAGE_CELLS; ++i) {
            EXPECT_EQ(data().store.storage[i].itemId, peer.storage(i).itemId)
                << step << ": storage slot " << i;
            EXPECT_EQ(data().store.storage[i].count, peer.storage(i).count) << step << ": storage slot " << i;
        }
        for (int part = 0; part < ItemActionManager::EQUIPMENT_PARTS; ++part)
            EXPECT_EQ(data().info.slotItem(part), peer.equipment(part)) << step << ": part " << part;
        EXPECT_EQ(data().bag.money, peer.money()) << step;
        EXPECT_EQ(items().heldItem().itemId, peer.held().itemId) << step << ": the item on the mouse";
        uint8_t grid[ItemActionManager::BAG_CELLS] = {};
        for (int i = 0; i < ItemActionManager::BAG_CELLS; ++i) {
            const TestServer::PeerSlot& p = peer.bag(i);
            if (p.itemId == 0) continue;
            const bool sword = p.itemId == SWORD || p.itemId == SHARP_SWORD;
            const int w = p.itemId == CHEST ? 2 : 1, h = p.itemId == CHEST ? 2 : sword ? 3 : 1;
            for (int r = p.row; r < p.row + h; ++r)
                for (int col = p.column; col < p.column + w; ++col)
                    grid[r * 8 + col] = static_cast<uint8_t>(i + 1);
        }
        for (int cell = 0; cell < ItemActionManager::BAG_CELLS; ++cell)
            EXPECT_EQ(items().bagCell(cell), grid[cell]) << step << ": cell " << cell;
        EXPECT_FALSE(MessageNotifier::instance().isPending()) << step;
    }
    int freeSlot() const { return items().firstFreeInventorySlot(); }

    TestServer::PeerItems peer;
    std::vector<SentRequest> outbox;
};

}  // namespace peerroundtest
