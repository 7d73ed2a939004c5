// Replies through the world dispatch that would lose the item in the hand, pass a stack's limit, put
// two items on one cell, bring an item nobody asked for or say "obtained" for a pick-up that was
// dropped. Each is dropped whole with one log line and still answers the request waiting for it.
#include <string>
#include <vector>

#include "imbrel/data/product.h"
#include "imbrel/session/nethandler.h"
#include "replyfixture.h"
#include "vantrel/net/vpacket.h"

using namespace itemtest;
using namespace replytest;
using namespace replytest::frames;

namespace handstacktest {

constexpr int32_t OWN_ID = 77;
// The sword is 1 x 3 and does not stack; potions and herbs stack; the cap is worn on part 3.
constexpr int32_t SWORD = 7100, POTION = 7200, HERB = 7300, ARMOUR = 7400, CAP = 7500, GOLD_SWORD = 7600;
constexpr int32_t GATHERED = ItemActionManager::GATHERED_ITEM;
constexpr int32_t RECIPE = 3;  // herbs make a sword

std::string slotText(const ItemSlot& s) {
    if (s.itemId == 0) return "-";
    return std::to_string(s.itemId) + "x" + std::to_string(s.count) + "@" + std::to_string(s.row) + "," +
           std::to_string(s.column);
}

struct Dropped {
    const char* what;
    uint16_t type;
    Bytes reply;
};

class HandAndStacksTest : public ProgramPlayerTest {
protected:
    void SetUp() override {
        Bytes sword = itemRecord(SWORD), potion = itemRecord(POTION), herb = itemRecord(HERB),
              gathered = itemRecord(GATHERED), gold = itemRecord(GOLD_SWORD);
        put8(sword, 808, 3);
        put8(gold, 808, 3);
        put8(potion, 804, 1);
        put8(herb, 804, 1);
        put8(gathered, 804, 1);
        std::memcpy(sword.data(), "sword", 5);
        std::memcpy(herb.data(), "herb", 4);
        std::memcpy(potion.data(), "potion", 6);
        for (const Bytes& b : {sword, potion, herb, gathered, gold, itemRecord(ARMOUR), itemRecord(CAP)})
            tables.add(b);
        tables.add(itemRecord(ItemActionManager::MONEY_ITEM));
        tables.load();
        const std::string products =
            "--\nID " + std::to_string(RECIPE) + "\nSTUFF \"herb\"\nPRODUCT \"sword\"\n--\n";
        ASSERT_EQ(parseProductTable(products.data(), products.size()), 1);
        setUpProgramPlayer(OWN_ID);
        NetHandler::instance().setPacketSink([this](Vantrel::Packet* p) {
            sentTypes.push_back(p->type());
            delete p;
            return true;
        });
        fill();
    }
    void TearDown() override {
        clearProductTable();
        ProgramPlayerTest::TearDown();
    }
    // The sword over rows 0-2 of column 0, 20 potions at 0,2, 5 herbs at 0,4, the armour at 0,6; in
    // storage the sword at 0,0 and 20 potions at 0,2; the cap worn on part 3; 500 copper; the hand empty.
    void fill() {
        data().bag = PlayerBagBlock{};
        data().store = PlayerStoreBlock{};
        items().clearHeldBagItem();
        items().clearHeldShopItem();
        items().clearHeldStorageItem();
        data().bag.bag[0] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
        data().bag.bag[1] = ItemSlot{{0, 0}, 0, 2, POTION, 20};
        data().bag.bag[2] = ItemSlot{{0, 0}, 0, 4, HERB, 5};
        data().bag.bag[3] = ItemSlot{{0, 0}, 0, 6, ARMOUR, 1};
        data().store.storage[0] = ItemSlot{{0, 0}, 0, 0, SWORD, 1};
        data().store.storage[1] = ItemSlot{{0, 0}, 0, 2, POTION, 20};
        data().info.setSlotItem(3, CAP);
        own->info().setSlotItem(3, CAP);
        data().bag.money = 500;
        items().buildBagGrid();
        items().buildTrialBagGrid();
        items().buildStorageGrid();
        log.lines.clear();
        rec.chat.lines.clear();
        rec.ground.removed.clear();
    }
    // The armour pushed out of the bag by an earlier swap: on the mouse, in no slot.
    void armourLoose() {
        data().bag.bag[3] = ItemSlot{};
        items().buildBagGrid();
        items().buildTrialBagGrid();
        const uint8_t word[4] = {};
        items().holdBagItem(word, ARMOUR, 1, 0, true);
    }
    // Everything the player owns, in one line.
    std::string owned() const {
        std::string s = "bag";
        for (int i = 0; i < 8; ++i) s += " " + slotText(data().bag.bag[i]);
        s += " | storage";
        for (int i = 0; i < 6; ++i) s += " " + slotText(data().store.storage[i]);
        s += " | hand " + std::to_string(items().heldItem().itemId) + "x" +
             std::to_string(items().heldItem().count);
        s += " | part3 " + std::to_string(data().info.slotItem(3)) + " | money " +
             std::to_string(data().bag.money);
        return s;
    }
    void deliver(uint16_t type, const Bytes& payload) {
        Vantrel::Packet packet;
        packet.setGroup(4);
        packet.setType(type);
        ASSERT_TRUE(packet.append(payload.data(), static_cast<uint32_t>(payload.size())));
        GameWorldPackets().handleWorldPacket(4, type, packet);
    }
    static Bytes upgrade(uint8_t result, uint8_t failure, uint8_t materialKind, uint8_t upgraded,
                         uint8_t material, int32_t newItem) {
        Bytes r = replyHead(PeerReply::UPGRADE_SIZE, OWN_ID, result, materialKind, upgraded);
        r[PeerReply::UPGRADE_FAILURE] = failure;
        r[PeerReply::UPGRADE_MATERIAL_SLOT] = material;
        put32(r, PeerReply::UPGRADE_NEW_ITEM, newItem);
        return r;
    }
    static Bytes produced(int32_t itemId) {
        Bytes r = replyHead(PeerReply::PRODUCE_SIZE, OWN_ID, 1);
        putSlot(r, PeerReply::PRODUCE_RECORD, 0, 0, itemId, 1);
        return r;
    }
    void askUpgrade(uint8_t target, uint8_t material) {
        uint8_t record[12] = {ItemActionManager::SOURCE_BAG};
        record[8] = target, record[9] = material;
        items().requestUpgrade(record);
        ASSERT_TRUE(pending()) << "the upgrade request went out";
    }
    // Dropped whole: what the player owns is as before, one log line, the request answered.
    void expectDropped(const std::string& before) {
        EXPECT_EQ(owned(), before);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_FALSE(pending());
    }
    // Each reply delivered to the filled bag, as the answer to a request, is dropped whole.
    template <size_t N>
    void expectEachDropped(const Dropped (&cases)[N]) {
        for (const Dropped& c : cases) {
            SCOPED_TRACE(c.what);
            fill();
            const std::string before = owned();
            beginRequest();
            deliver(c.type, c.reply);
            expectDropped(before);
        }
    }

    ItemLogLines log;
    std::vector<uint16_t> sentTypes;
};

// With the armour loose on the mouse (pushed out by an earlier swap), a reply that lifts another item
// into the hand would overwrite it: the armour would be gone from bag and hand alike.
TEST_F(HandAndStacksTest, AReplyThatWouldLiftOverTheLooseItemIsDropped) {
    const Dropped cases[] = {
        {"a bought herb onto the potions", 19, buy(1, 0, 2, HERB, 1, 400)},
        {"the stored potions withdrawn onto the herbs", 45, storage(0, 1, 2, 0, 4)},
        {"the herbs moved onto the potions", 16, move(1, 2, 1, 0, 2)},
        {"the herbs deposited onto the stored potions", 44, storage(1, 2, 1, 0, 2)},
        {"the stored sword moved onto the stored potions", 46, storage(0, 0, 1, 0, 2)},
        {"the cap moved from part 3 onto the herbs", 16, move(0, 3, 2, 0, 4)},
        {"the sword put on over the cap", 12, equip(1, 0, 3)},
        {"the armour moved into the potions' slot at a free place", 16, move(2, 0, 1, 5, 0)},
    };
    for (const Dropped& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        armourLoose();
        const std::string before = owned();
        beginRequest();
        deliver(c.type, c.reply);
        expectDropped(before);
        EXPECT_TRUE(items().isHeldFromBag()) << "the armour is still the loose item";
    }

    // The issue's own run: a herb bought onto the armour lifts it; a second herb bought onto the
    // potions would have lifted them over it.
    fill();
    const uint8_t word[4] = {};
    items().holdShopItem(word, HERB, 1, 0, true);
    beginRequest();
    deliver(19, buy(3, 0, 6, HERB, 1, 400));
    EXPECT_EQ(slotText(data().bag.bag[3]), "7300x1@0,6");
    EXPECT_EQ(items().heldItem().itemId, ARMOUR);
    beginRequest();
    deliver(19, buy(1, 0, 2, HERB, 1, 300));
    EXPECT_EQ(slotText(data().bag.bag[1]), "7200x20@0,2");
    EXPECT_EQ(items().heldItem().itemId, ARMOUR) << "the armour stays on the mouse";
    EXPECT_EQ(data().bag.money, 400);
    EXPECT_FALSE(pending());

    // Replies that let go of a good carried from the shop or a stall leave a loose item where it is.
    fill();
    armourLoose();
    beginRequest();
    deliver(19, buy(2, 0, 4, HERB, 1, 400));
    EXPECT_EQ(slotText(data().bag.bag[2]), "7300x6@0,4");
    EXPECT_EQ(items().heldItem().itemId, ARMOUR) << "after a buy onto the herbs";
    rec.windows.visiting = true;
    Bytes gone = replyHead(PeerReply::STALL_ITEM_SIZE, 88, 1, 0, 4);
    Vantrel::Packet packet;
    packet.setGroup(5);
    packet.setType(57);
    ASSERT_TRUE(packet.append(gone.data(), static_cast<uint32_t>(gone.size())));
    GameWorldPackets().handleWorldPacket(5, 57, packet);
    EXPECT_EQ(items().heldItem().itemId, ARMOUR) << "after a visited stall's item went";
    // Worn, a loose stack would leave all but one piece behind.
    fill();
    data().bag.bag[1] = ItemSlot{};
    const uint8_t none[4] = {};
    items().holdBagItem(none, POTION, 20, 0, true);
    std::string stack = owned();
    beginRequest();
    deliver(12, equip(2, 0, 3));
    expectDropped(stack);

    // A product goes onto the mouse too.
    fill();
    armourLoose();
    uint8_t making[12] = {3};
    RecordBytes::putI32(making, 8, RECIPE);
    items().requestProduce(making);
    ASSERT_TRUE(pending());
    const std::string before = owned();
    log.lines.clear();
    deliver(40, produced(SWORD));
    expectDropped(before);
}

// A stack never passes its item's limit and an item that does not stack is always one piece.
TEST_F(HandAndStacksTest, StacksKeepTheirItemsLimit) {
    const Dropped cases[] = {
        {"20 potions picked up onto the 20", 15, pickUp(5, 0, 2, POTION, 20)},
        {"1 potion picked up onto the 20", 15, pickUp(5, 0, 2, POTION, 1)},
        {"16 herbs picked up onto the 5", 15, pickUp(5, 0, 4, HERB, 16)},
        {"a sword in 2 pieces picked up", 15, pickUp(5, 5, 0, SWORD, 2)},
        {"a sword in 20 pieces bought", 19, buy(5, 5, 0, SWORD, 20, 100)},
        {"an armour in 2 pieces bought onto the armour", 19, buy(3, 0, 6, ARMOUR, 2, 100)},
        {"the 20 potions put on part 3, which wears one", 12, equip(1, 1, 3)},
    };
    expectEachDropped(cases);
    // The 20 potions upgraded into a sword, which does not stack.
    fill();
    askUpgrade(1, 2);
    std::string before = owned();
    deliver(50, upgrade(1, 0, 1, 1, 2, GOLD_SWORD));
    expectDropped(before);
    // Within the limit the pick-up still stacks.
    fill();
    beginRequest();
    deliver(15, pickUp(5, 0, 4, HERB, 15));
    EXPECT_EQ(slotText(data().bag.bag[2]), "7300x20@0,4");
    EXPECT_TRUE(log.lines.empty());
    // The cap taken off part 3 is one cap, whatever count the reply names.
    beginRequest();
    deliver(16, move(0, 3, 5, 5, 0, 20));
    EXPECT_EQ(slotText(data().bag.bag[5]), "7500x1@5,0");
}

// A place another slot's item covers is taken, whichever slot number the reply names: the potion
// would lie under the sword and both would be drawn.
TEST_F(HandAndStacksTest, APlaceAnotherItemCoversIsTakenWhicheverSlotTheReplyNames) {
    const Dropped cases[] = {
        {"a potion bought into slot 5 under the sword", 19, buy(5, 1, 0, POTION, 1, 100)},
        {"a sword picked up at row 13, its foot off the bag", 15, pickUp(5, 13, 1, SWORD, 1)},
        {"the stored potions withdrawn into slot 5 under the sword", 45, storage(0, 1, 5, 1, 0)},
        {"the potions moved into slot 5 under the sword", 16, move(1, 1, 5, 2, 0)},
        {"a sword bought at row 13, its foot off the bag", 19, buy(5, 13, 1, SWORD, 1, 100)},
        {"the cap moved from part 3 into the potions' slot at a free place", 16, move(0, 3, 1, 5, 0)},
        {"the potions deposited into storage slot 5 under the stored sword", 44, storage(1, 1, 5, 1, 0)},
        {"the stored potions moved into storage slot 5 under the stored sword", 46, storage(0, 1, 5, 2, 0)},
        // Part of a stack leaves the rest where it lay: its own cells are not free for the part.
        {"1 of the 20 potions split into slot 5 at their own place", 16, move(1, 1, 5, 0, 2, 1)},
        {"4 of the 5 herbs split into slot 5 at their own place", 16, move(1, 2, 5, 0, 4, 4)},
    };
    expectEachDropped(cases);
    // Beside the sword the same potion lands.
    fill();
    beginRequest();
    deliver(19, buy(5, 1, 1, POTION, 1, 100));
    EXPECT_EQ(slotText(data().bag.bag[5]), "7200x1@1,1");
    // The whole stack leaves its place: another slot may take it there.
    fill();
    beginRequest();
    deliver(16, move(1, 2, 5, 0, 4, 5));
    EXPECT_EQ(slotText(data().bag.bag[5]), "7300x5@0,4");
    EXPECT_EQ(slotText(data().bag.bag[2]), "-");
    EXPECT_TRUE(log.lines.empty());
}

// A dropped pick-up obtains nothing: no line, and the item stays on the ground.
TEST_F(HandAndStacksTest, ADroppedPickUpSaysNothingAndLeavesTheGroundItem) {
    const Bytes dropped[] = {pickUp(5, 0, 2, HERB, 1), pickUp(5, 0, 2, POTION, 20),
                             pickUp(5, 5, 0, SWORD, 2)};
    for (Bytes r : dropped) {
        fill();
        put32(r, PeerReply::PICK_UP_GROUND_ID, 31);
        beginRequest();
        deliver(15, r);
        EXPECT_TRUE(rec.chat.lines.empty());
        EXPECT_TRUE(rec.ground.removed.empty());
        EXPECT_FALSE(pending());
    }
    fill();
    Bytes fits = pickUp(5, 5, 0, SWORD, 1);
    put32(fits, PeerReply::PICK_UP_GROUND_ID, 31);
    deliver(15, fits);
    EXPECT_EQ(rec.chat.lines, std::vector<std::string>{"sword" + cp949(" 을 획득하였습니다.")});
    EXPECT_EQ(rec.ground.removed, std::vector<int32_t>{31});
}

// A refusal of an upgrade (a failure kind that neither uses up the material nor loses the item) ends
// the request and lets go of the material the hand lifted from the bag, whatever slots it names or
// leaves out: nothing is taken and nothing is logged.
TEST_F(HandAndStacksTest, AnUpgradeRefusalPutsTheLiftedMaterialBack) {
    const std::pair<const char*, Bytes> refusals[] = {
        {"naming no kind and no slots", upgrade(0, 2, 0, 0, 0, 0)},
        {"naming the request's slots", upgrade(0, 2, 1, 0, 2, 0)},
        {"of failure kind 7 naming other slots", upgrade(0, 7, 1, 5, 9, GOLD_SWORD)},
    };
    for (const auto& [what, reply] : refusals) {
        SCOPED_TRACE(what);
        fill();
        // The herbs picked from the bag for the upgrade: their slot keeps them while they ride on the mouse.
        const uint8_t word[4] = {0, 0, 0, 4};
        items().holdBagItem(word, HERB, 5, 2, false);
        data().heldItem = ItemSlot{{0, 0}, 0, 4, HERB, 5};
        askUpgrade(0, 2);
        deliver(50, reply);
        EXPECT_FALSE(items().isHoldingItem());
        EXPECT_EQ(owned(),
                  "bag 7100x1@0,0 7200x20@0,2 7300x5@0,4 7400x1@0,6 - - - - | storage 7100x1@0,0 "
                  "7200x20@0,2 - - - - | hand 0x0 | part3 7500 | money 500");
        EXPECT_TRUE(log.lines.empty());
        EXPECT_FALSE(pending());
        EXPECT_TRUE(notices.codes.empty());
    }
}

// A reply the 15-second release overtook still answers its own request: a request sent after the
// release waits behind it, and each reply takes the oldest request still waiting.
TEST_F(HandAndStacksTest, ALateUpgradeReplyAnswersItsOwnRequest) {
    askUpgrade(0, 2);
    MessageNotifier::instance().setPending(false);  // the release
    askUpgrade(3, 1);
    deliver(50, upgrade(1, 0, 1, 0, 2, GOLD_SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7600x1@0,0");
    EXPECT_EQ(slotText(data().bag.bag[2]), "-") << "the herbs are used up";
    deliver(50, upgrade(0, 0, 1, 3, 1, 0));
    EXPECT_EQ(slotText(data().bag.bag[1]), "-") << "the second upgrade failed and took the potions";
    EXPECT_EQ(slotText(data().bag.bag[3]), "7400x1@0,6");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(notices.codes, std::vector<int>{402});
}

// A request the server never answered (released after its wait) does not take the reply of the next
// one: the reply of the armour's upgrade is the armour's, and later replies still find their own.
TEST_F(HandAndStacksTest, AnUpgradeNeverAnsweredIsPassedOver) {
    askUpgrade(0, 2);
    MessageNotifier::instance().setPending(false);  // the release; no reply ever comes
    askUpgrade(3, 1);
    deliver(50, upgrade(0, 0, 1, 3, 1, 0));
    EXPECT_EQ(slotText(data().bag.bag[1]), "-") << "the armour's upgrade failed and took the potions";
    EXPECT_EQ(slotText(data().bag.bag[0]), "7100x1@0,0") << "the sword was not upgraded";
    EXPECT_TRUE(log.lines.empty());
    MessageNotifier::instance().setPending(false);
    askUpgrade(0, 2);
    deliver(50, upgrade(1, 0, 1, 0, 2, GOLD_SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7600x1@0,0");
    EXPECT_TRUE(log.lines.empty());
}

// An upgrade asked again on the same slots after its reply was lost waits once: its reply leaves no
// stale entry behind, so the next upgrade of the new item is carried out by its own reply.
TEST_F(HandAndStacksTest, AnUpgradeAskedAgainAfterALostReplyLeavesNoStaleEntry) {
    askUpgrade(0, 2);
    MessageNotifier::instance().setPending(false);  // the release; no reply ever comes
    askUpgrade(0, 2);
    deliver(50, upgrade(1, 0, 1, 0, 2, GOLD_SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7600x1@0,0");
    EXPECT_EQ(slotText(data().bag.bag[2]), "-") << "the herbs are used up";
    // Fresh herbs, and the gold sword upgraded in turn.
    data().bag.bag[2] = ItemSlot{{0, 0}, 0, 4, HERB, 5};
    items().buildBagGrid();
    items().buildTrialBagGrid();
    askUpgrade(0, 2);
    deliver(50, upgrade(1, 0, 1, 0, 2, SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7100x1@0,0");
    EXPECT_EQ(slotText(data().bag.bag[2]), "-");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(pending());
}

// An upgrade no reply answers gives its material back at the release: the herbs lifted from the bag
// leave the pointer (their slot kept them), the pick ends and the next request may go. Not a moment
// before. A late reply still carries the upgrade out, and takes nothing from the hand.
TEST_F(HandAndStacksTest, ALapsedUpgradeGivesItsMaterialBackAtTheRelease) {
    const uint8_t word[4] = {0, 0, 0, 4};
    items().holdBagItem(word, HERB, 1, 2, false);
    windows.pick = true;
    askUpgrade(0, 2);
    const uint32_t since = MessageNotifier::instance().pendingSince();
    auto release = [&](uint32_t at) {
        MessageNotifier::instance().releaseStale(at);
        items().releaseLapsedUpgrades(at);
    };
    rec.windows.calls.clear();
    release(since + 15000);
    EXPECT_EQ(items().heldItem().itemId, HERB) << "still waiting at exactly 15 s";
    EXPECT_TRUE(windows.pick);
    EXPECT_TRUE(pending());
    release(since + 15001);
    EXPECT_EQ(owned(),
              "bag 7100x1@0,0 7200x20@0,2 7300x5@0,4 7400x1@0,6 - - - - | storage 7100x1@0,0 "
              "7200x20@0,2 - - - - | hand 0x0 | part3 7500 | money 500");
    EXPECT_FALSE(windows.pick);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(rec.windows.has("picked cell cleared")) << "the bag shows the herbs again";
    // Given back once: a later release leaves a potion lifted meanwhile in the hand, and so does the
    // late reply, which upgrades the sword with the herbs from their slot.
    const uint8_t potionWord[4] = {0, 0, 0, 2};
    items().holdBagItem(potionWord, POTION, 20, 1, false);
    release(since + 30000);
    EXPECT_EQ(items().heldItem().itemId, POTION);
    deliver(50, upgrade(1, 0, 1, 0, 2, GOLD_SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7600x1@0,0");
    EXPECT_EQ(slotText(data().bag.bag[2]), "-");
    EXPECT_EQ(items().heldItem().itemId, POTION);
    EXPECT_TRUE(log.lines.empty());
}

// Gatherings answered late: the player gathers again after the release, and each honest reply is
// carried out for its own request, so the bag ends with what the server holds.
TEST_F(HandAndStacksTest, GatheringsAnsweredAfterTheReleaseEachCount) {
    struct Case {
        const char* what;
        int32_t stack;       // gathered items in slot 6 at 3,0 before (0: none)
        bool firstRefused;   // the late answer to the first request is a refusal
        const char* bagEnd;  // slot 6, or the first free slot, at the end
    };
    const Case cases[] = {
        {"onto a stack of 3", 3, false, "48010000x5@3,0"},
        {"into a free place, then onto it", 0, false, "48010000x2@0,1"},
        {"the first refused, the second onto the stack", 3, true, "48010000x4@3,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        if (c.stack > 0) data().bag.bag[6] = ItemSlot{{0, 0}, 3, 0, GATHERED, c.stack};
        items().buildBagGrid();
        items().buildTrialBagGrid();
        uint8_t first[12] = {}, second[12] = {};
        items().requestGather(first);
        ASSERT_TRUE(pending());
        MessageNotifier::instance().setPending(false);  // the release: the first answer is late
        items().requestGather(second);
        ASSERT_TRUE(pending()) << "the second gathering went out";
        if (c.firstRefused) {
            Bytes refused = gather(0, 0, 0, 0, 0);
            refused[8] = 0, refused[9] = 2;
            deliver(39, refused);
        } else {
            deliver(39, gather(first[6], first[7], first[8], GATHERED, 1));
        }
        deliver(39, gather(second[6], second[7], second[8], GATHERED, 1));
        EXPECT_EQ(slotText(data().bag.bag[second[6]]), c.bagEnd);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_FALSE(pending());
    }
}

// A swap puts the item that lay at the target on the mouse, in no slot: the bag opens with it held, so
// the player sees where it can go down.
TEST_F(HandAndStacksTest, ALooseItemOpensTheBag) {
    rec.windows.calls.clear();
    deliver(16, move(1, 1, 3, 0, 6));
    EXPECT_EQ(items().heldItem().itemId, ARMOUR);
    EXPECT_TRUE(rec.windows.has("inventory opened"));
    // The weapon exchange's second step puts the loose weapon on at once: the bag stays as it is.
    fill();
    data().info.setSlotItem(7, SWORD);
    own->info().setSlotItem(7, SWORD);
    data().info.setSlotItem(8, GOLD_SWORD);
    own->info().setSlotItem(8, GOLD_SWORD);
    rec.windows.swapPending = true;
    rec.windows.calls.clear();
    deliver(12, equip(0, 7, 8));
    EXPECT_FALSE(rec.windows.has("inventory opened"));
}

// An upgrade or a gathering is carried out only as the answer to the one asked for.
TEST_F(HandAndStacksTest, UpgradesAndGatheringsAnswerOnlyTheirRequest) {
    struct Case {
        const char* what;
        bool ask;  // the upgrade of the sword (slot 0) with the herbs (slot 2) asked for first
        Bytes reply;
    };
    const Case cases[] = {
        {"an upgrade never asked for", false, upgrade(1, 0, 1, 0, 2, GOLD_SWORD)},
        {"an upgrade of the empty slot 6", true, upgrade(1, 0, 1, 6, 2, GOLD_SWORD)},
        {"an upgrade of the armour's slot", true, upgrade(1, 0, 1, 3, 2, GOLD_SWORD)},
        {"a failure taking the potions as material", true, upgrade(0, 0, 1, 0, 1, 0)},
        {"an upgrade with material from the empty slot 6", true, upgrade(1, 0, 1, 0, 6, GOLD_SWORD)},
        {"a failure of kind 1 never asked for", false, upgrade(0, 1, 1, 0, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        if (c.ask) {
            askUpgrade(0, 2);
        } else {
            beginRequest();
        }
        const std::string before = owned();
        deliver(50, c.reply);
        expectDropped(before);
    }
    // The upgrade asked for is carried out, once.
    fill();
    askUpgrade(0, 2);
    deliver(50, upgrade(1, 0, 1, 0, 2, GOLD_SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7600x1@0,0");
    EXPECT_EQ(slotText(data().bag.bag[2]), "-");
    EXPECT_TRUE(log.lines.empty());
    data().bag.bag[2] = ItemSlot{{0, 0}, 0, 4, HERB, 5};
    deliver(50, upgrade(1, 0, 1, 0, 2, SWORD));
    EXPECT_EQ(slotText(data().bag.bag[0]), "7600x1@0,0");
    EXPECT_EQ(log.lines.size(), 1u);

    // Gathering: none asked for, then one asked for and answered, then the same reply again.
    fill();
    beginRequest();
    const Bytes gathered = gather(6, 3, 0, GATHERED, 1);
    deliver(39, gathered);
    EXPECT_EQ(slotText(data().bag.bag[6]), "-");
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_FALSE(pending());
    uint8_t record[12] = {};
    items().requestGather(record);
    ASSERT_TRUE(pending());
    deliver(39, gather(record[6], record[7], record[8], GATHERED, 1));
    EXPECT_EQ(data().bag.bag[record[6]].itemId, GATHERED);
    EXPECT_EQ(log.lines.size(), 1u);
    deliver(39, gather(record[6], record[7], record[8], GATHERED, 1));
    EXPECT_EQ(data().bag.bag[record[6]].count, 1) << "the second reply was never asked for";
    EXPECT_EQ(log.lines.size(), 2u);
    // A gathering onto a full stack passes no limit either.
    fill();
    data().bag.bag[6] = ItemSlot{{0, 0}, 3, 0, GATHERED, 20};
    items().buildBagGrid();
    items().requestGather(record);
    ASSERT_TRUE(pending());
    deliver(39, gather(6, 3, 0, GATHERED, 1));
    EXPECT_EQ(data().bag.bag[6].count, 20);
    EXPECT_FALSE(pending());
}

}  // namespace handstacktest
