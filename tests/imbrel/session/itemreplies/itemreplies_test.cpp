// The item reply operations on a player of their own: what the bag, the equipment, the money, the held
// item and the quick-slot links look like after each reply, what goes out again (the relink, the
// weapon swap's second step) and what the windows and the world are told.
#include <algorithm>

#include "imbrel/character/playerstats.h"
#include "imbrel/session/itemtexts.h"
#include "platform/pcodepage.h"
#include "replyfixture.h"

using namespace itemtest;
using namespace replytest;

namespace itemreplytest {

// Feeds hand-built reply frames straight to the ItemActionManager handlers, then reads back the
// player model, the frames sent and the calls recorded for windows, bar, chat, sound and world. A
// test fills the bag, patches the frame behind its head, marks a request as pending where the
// reply has to end it, and calls the handler. The fixture loads item and skill tables first, so
// the ids below can be found. Bag, links and pending flag live on between the steps of one test,
// so the loops reset what the next case must not inherit.
constexpr int32_t POTION = 2100, SWORD = 2200, BLADE = 2201, MAP = 2300, BOOK = 2400, TALISMAN = 2500;
constexpr int32_t STAT_RESET = 2600, SKILL_RESET = 2700, STONE = 2800, HELMET = 2900;
// OLD_SKILL and NEW_SKILL are later given the same group, 50, and OTHER_SKILL group 60. The book
// test needs both: one learned skill to replace and one to leave alone.
constexpr int32_t OLD_SKILL = 500, NEW_SKILL = 501, OTHER_SKILL = 600;

class ReplyTest : public OwnPlayerReplyTest {
protected:
    // The base setup has to run first. Records are then patched at raw byte offsets and handed to
    // the tables before the single load() at the end.
    void SetUp() override {
        OwnPlayerReplyTest::SetUp();
        Bytes potion = itemRecord(POTION);
        put8(potion, 804, 1);
        put16(potion, 784, 1001);
        // Fits an int32 but lies far beyond the 32767 that the last-potion test allows as life.
        // Cut to 16 bits before the limit is applied, it would be 0x9400, a negative int16.
        put32(potion, 868, 2'000'000'000);
        Bytes sword = itemRecord(SWORD), blade = itemRecord(BLADE);
        // Sword and blade get the same values here, so the weapon swap and upgrade tests tell them
        // apart by id alone.
        for (Bytes* w : {&sword, &blade}) {
            put8(*w, 806, 7);
            put8(*w, 808, 3);
        }
        Bytes map = itemRecord(MAP);
        put16(map, 784, 32);
        Bytes book = itemRecord(BOOK);
        // Copies the 14 letters without a terminating zero, so the name ends only if the next byte
        // of the record is zero.
        std::memcpy(book.data(), "Book of Blades", 14);
        put16(book, 784, 1002);
        // Ties the book to the skill it teaches; learning goes through this id and not through the
        // book's own name.
        put32(book, 1000, NEW_SKILL);
        Bytes talisman = itemRecord(TALISMAN);
        put16(talisman, 784, 1003);
        // The target map, followed by x and z as raw float bytes. The talisman test expects
        // exactly this map and point, 4 and 120/-340.
        put32(talisman, 972, 4);
        float x = 120.0f, z = -340.0f;
        std::memcpy(&talisman[976], &x, 4);
        std::memcpy(&talisman[980], &z, 4);
        Bytes statReset = itemRecord(STAT_RESET), skillReset = itemRecord(SKILL_RESET);
        put16(statReset, 784, 1006);
        put16(skillReset, 784, 1007);
        Bytes helmet = itemRecord(HELMET);
        put8(helmet, 806, 3);
        for (const Bytes* r :
             {&potion, &sword, &blade, &map, &book, &talisman, &statReset, &skillReset, &helmet})
            tables.add(*r);
        tables.add(itemRecord(STONE));
        tables.add(itemRecord(ItemActionManager::GATHERED_ITEM));
        tables.add(itemRecord(ItemActionManager::MONEY_ITEM));
        tables.addSkill(skillRecord(OLD_SKILL, 50, 1, 0));
        Bytes newSkill = skillRecord(NEW_SKILL, 50, 2, 0);
        // Deliberately unlike the book's name, so that the test can tell which of the two the
        // learned message uses.
        std::memcpy(newSkill.data() + 8, "Twin Blades", 11);
        tables.addSkill(newSkill);
        tables.addSkill(skillRecord(OTHER_SKILL, 60, 1, 0));
        tables.load();
    }
    // Returns a reference into the live bag, so a check made after a reply sees what the handler
    // wrote. The slot number is not checked here.
    ItemSlot& bag(int slot) { return player.bag.bag[slot]; }
};

// The cases sit on both sides of a stack limit of 20: 15 + 5 = 20 still merges, while 16 + 5 = 21
// does not, so the new 5 take the place and the old 16 go to the mouse.
TEST_F(ReplyTest, BuyingMergesOntoARoomyStackPlacesOnAFullOneAndTakesTheReplysMoney) {
    struct Case {
        const char* what;
        int32_t stack;  // already at the target place, 0 none
        int32_t targetCount, heldCount;
        // What liftedFromShop() must say afterwards. It stays true only where the place was free
        // and the 5 shop potions remain held.
        bool shopItemKept;
    };
    const Case cases[] = {
        {"5 onto 15 merge", 15, 20, 0, false},
        {"5 onto 16 swap the old stack onto the mouse", 16, 5, 16, false},
        {"5 onto a free place", 0, 5, 5, true},
    };
    for (const Case& c : cases) {
        player.bag = PlayerBagBlock{};
        if (c.stack != 0) putInBag(3, POTION, c.stack, 1, 1);
        // Built after the old stack is in the bag, so that the grid already knows the occupied
        // place when the reply arrives.
        items.buildTrialBagGrid();
        const uint8_t word[4] = {};
        items.holdShopItem(word, POTION, 5, 0, true);
        Bytes r = replyHead(PeerReply::BUY_SIZE, 77, 1, 0, 9);
        // The target as the reply names it: bag slot 3, row 1, column 1.
        r[12] = 3, r[13] = 1, r[14] = 1;
        putSlot(r, 16, 0, 0, POTION, 5);
        put32(r, 28, 900);
        // Kind 1 links an item and the value is its bag slot, here the slot bought into. The link
        // may survive only while the same stack stays there.
        player.bag.quickSlots[2] = QuickSlotLink{1, 3};
        beginRequest();
        // Cleared right before the reply, so a bag page call found below can only come from the
        // handler.
        rec.windows.calls.clear();
        items.onBuyReply(r.data());
        // The inventory draws what was bought (a quantity bought through the dialog was never on
        // the mouse, so nothing else puts its model in the bag).
        EXPECT_TRUE(rec.windows.has("bag page")) << c.what;
        EXPECT_EQ(bag(3).itemId, POTION) << c.what;
        EXPECT_EQ(bag(3).count, c.targetCount) << c.what;
        EXPECT_EQ(bag(3).row, 1) << c.what;
        EXPECT_EQ(items.heldItem().count, c.heldCount) << c.what;
        EXPECT_EQ(items.liftedFromShop(), c.shopItemKept) << c.what;
        // A stack swapped away takes its quick-slot links with it.
        EXPECT_EQ(player.bag.quickSlots[2].kind, c.heldCount == 16 ? 0 : 1) << c.what;
        EXPECT_EQ(player.bag.money, 900) << c.what;
        EXPECT_FALSE(pending()) << c.what;
        // Cells are counted row by row with eight columns, so row 1, column 1 is cell 9. The cell
        // holds the slot number plus one: slot 3 reads as 4.
        EXPECT_EQ(items.bagCell(1 * 8 + 1), 4) << c.what << ": settled";
        EXPECT_EQ(rec.sound.played.back(), "1:862050101");
    }
}

// The source loses the moved count, and the target gains it as long as the sum stays within 20.
// With 18 + 4 = 22 the target becomes the moved 4, the source keeps 10 - 4 = 6 and the old 18 are
// held.
TEST_F(ReplyTest, MovesWithinTheBagSplitMergeAndSwap) {
    struct Case {
        const char* what;
        int32_t sourceCount, targetCount;  // target 0: the place is free
        int16_t moved;
        int32_t sourceAfter, targetAfter, held;
    };
    const Case cases[] = {
        {"part of a stack to a free place makes a new slot", 10, 0, 4, 6, 4, 0},
        {"a whole stack to a free place", 10, 0, 10, 0, 10, 0},
        {"part onto a stack with room", 10, 5, 4, 6, 9, 0},
        {"a whole stack onto a stack with room", 10, 5, 10, 0, 15, 0},
        {"part onto a full stack swaps it onto the mouse", 10, 18, 4, 6, 4, 18},
    };
    for (const Case& c : cases) {
        player.bag = PlayerBagBlock{};
        // The swap case ends with a stack on the mouse; each case has to start with nothing held,
        // or its held count would prove nothing.
        items.clearHeldBagItem();
        putInBag(0, POTION, c.sourceCount, 0, 0);
        if (c.targetCount != 0) putInBag(1, POTION, c.targetCount, 2, 3);
        // Kind 1 with source 0 means bag slot 0. The bytes set next name target slot 1, row 2 and
        // column 3, and the int16 at 16 is the moved count.
        Bytes r = replyHead(PeerReply::MOVE_SIZE, 77, 1, 1, 0);
        r[12] = 1, r[13] = 2, r[14] = 3;
        put16(r, 16, c.moved);
        beginRequest();
        items.onMoveItemReply(r.data());
        EXPECT_EQ(bag(0).count, c.sourceAfter) << c.what;
        // An emptied slot must lose its item id as well, not just reach a count of zero.
        EXPECT_EQ(bag(0).itemId, c.sourceAfter ? POTION : 0) << c.what;
        EXPECT_EQ(bag(1).count, c.targetAfter) << c.what;
        EXPECT_EQ(bag(1).row, 2) << c.what;
        EXPECT_EQ(bag(1).column, 3) << c.what;
        EXPECT_EQ(items.heldItem().count, c.held) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

TEST_F(ReplyTest, TheLastPotionEmptiesItsSlotAndRelinksItsQuickSlotToAnotherStack) {
    struct Case {
        const char* what;
        bool otherStack, sendWorks;
        uint8_t linkKindAfter;
        // Counts attempts, not successes: the case whose send fails still expects one recorded
        // frame.
        size_t sent;
        bool relinkFlag;
    };
    const Case cases[] = {
        {"another stack: the link request goes out", true, true, 1, 1, true},
        {"no other stack: the link is dropped", false, true, 0, 0, false},
        {"the request cannot leave: no flag that nothing would clear", true, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        player.bag = PlayerBagBlock{};
        sent.clear();
        items.setRelinkPending(false);
        // Makes the fixture's sender report failure in the last case. The flag must then stay off,
        // because no reply would ever come to clear it.
        sendWorks = c.sendWorks;
        putInBag(2, POTION, 1, 0, 2);
        if (c.otherStack) putInBag(6, POTION, 7, 3, 0);
        // Quick slot 4 points at bag slot 2, which holds a single potion, so this use empties the
        // linked slot.
        player.bag.quickSlots[4] = QuickSlotLink{1, 2};
        player.info.setOuter(10);
        Bytes r = replyHead(PeerReply::USE_SIZE, 77, 1, 1, 2);
        beginRequest();
        items.onUseItemReply(r.data());
        EXPECT_EQ(bag(2).itemId, 0) << c.what;
        EXPECT_EQ(player.bag.quickSlots[4].kind, c.linkKindAfter) << c.what;
        ASSERT_EQ(sent.size(), c.sent) << c.what;
        if (c.sent) {
            EXPECT_EQ(sent[0].type, 17);
            // Quick slot 4, kind 1 for an item, bag slot 6: the request points the link at the
            // remaining stack.
            EXPECT_EQ(sent[0].payload, (Bytes{4, 1, 6})) << c.what;
        }
        EXPECT_EQ(items.relinkPending(), c.relinkFlag) << c.what;
        // Two billion of life is cut to the pool, without overflow on the way.
        EXPECT_EQ(player.info.outer(), std::min(maxOuter(player), 32767)) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

// The steps share one player and build on each other: the skill reset wipes what the book taught,
// and the item link checked there points to the reset item left over from the step before.
TEST_F(ReplyTest, UseOfMapsBooksResetsAndTalismans) {
    // A map opens the world map and stays.
    putInBag(0, MAP, 1, 0, 0);
    beginRequest();
    items.onUseItemReply(replyHead(PeerReply::USE_SIZE, 77, 1, 1, 0).data());
    EXPECT_EQ(bag(0).itemId, MAP);
    EXPECT_EQ(windows.calls.back(), "world map");

    // A book replaces the learned skill of its group and keeps its value.
    player.skills[0] = LearnedSkill{OTHER_SKILL, 3, {}};
    // The replaced skill sits in the second entry, behind one of another group, so a handler that
    // simply took the first entry would fail.
    player.skills[1] = LearnedSkill{OLD_SKILL, 7, {}};
    putInBag(1, BOOK, 1, 0, 1);
    items.onUseItemReply(replyHead(PeerReply::USE_SIZE, 77, 1, 1, 1).data());
    EXPECT_EQ(player.skills[1].skillId, NEW_SKILL);
    EXPECT_EQ(player.skills[1].value, 7);
    // The new skill must take over the old entry and not be appended as a third one.
    EXPECT_EQ(player.skills[2].skillId, 0);
    EXPECT_EQ(bag(1).itemId, 0);
    EXPECT_TRUE(rec.windows.has("learned 1"));
    // The line names the art learned, not the book it came from.
    EXPECT_TRUE(rec.windows.has("message |Twin Blades" + cp949(" 을(를) 익혔습니다")));
    EXPECT_FALSE(rec.windows.has("message |Book of Blades" + cp949(" 을(를) 익혔습니다")));

    // Stat and skill resets.
    player.info.setLevel(30);
    player.stats.str = 40, player.stats.agil = 25, player.stats.statPoints = 0;
    // Two pieces, so that use lowers the count to 1 where a single piece would empty the slot.
    putInBag(2, STAT_RESET, 2, 0, 2);
    items.onUseItemReply(replyHead(PeerReply::USE_SIZE, 77, 1, 1, 2).data());
    EXPECT_EQ(player.stats.str, 10);
    EXPECT_EQ(player.stats.agil, 10);
    EXPECT_EQ(player.stats.statPoints, totalHyunmyoPoints(player));
    EXPECT_EQ(bag(2).count, 1);
    // Drops the calls of the earlier steps, because the whole list is compared below.
    rec.bar.calls.clear();
    // Kinds 2 and 4 are skill links and must go with the skills; kind 1 in slot 9 is an item link
    // and must stay.
    player.bag.quickSlots[0] = QuickSlotLink{2, 0};
    player.bag.quickSlots[8] = QuickSlotLink{4, 1};
    player.bag.quickSlots[9] = QuickSlotLink{1, 2};
    putInBag(3, SKILL_RESET, 1, 0, 3);
    items.onUseItemReply(replyHead(PeerReply::USE_SIZE, 77, 1, 1, 3).data());
    EXPECT_EQ(player.skills[1].skillId, 0);
    EXPECT_EQ(player.stats.skillValue, totalSkillPoints(player));
    EXPECT_EQ(player.bag.quickSlots[0].kind, 0);
    EXPECT_EQ(player.bag.quickSlots[8].kind, 0);
    EXPECT_EQ(player.bag.quickSlots[9].kind, 1) << "item links stay";
    // The bar counts icons by position within a row, not by quick slot: slot 8 appears as 1 here
    // and slot 9 as 2 in the quick-slot test, which fits rows of seven (8 % 7 = 1).
    EXPECT_EQ(rec.bar.calls, (std::vector<std::string>{"icon cleared 0", "icon cleared 1", "refresh"}));

    // A talisman warps: the world around is rebuilt at its point with the warp effect.
    putInBag(4, TALISMAN, 1, 0, 4);
    items.onUseItemReply(replyHead(PeerReply::USE_SIZE, 77, 1, 1, 4).data());
    EXPECT_EQ(player.info.mapId(), 4);
    EXPECT_EQ(player.warping, 1);
    // Compares the complete list, so the order is fixed too: terrain is loaded and the old actors
    // cleared before the player is placed, and effect and sound follow once the world is shown.
    EXPECT_EQ(rec.entry.calls,
              (std::vector<std::string>{"idle", "terrain 120 -340", "actors cleared", "place 120 -340",
                                        "show", "effect 310000001", "sound 800000006 4"}));
    EXPECT_EQ(bag(4).itemId, 0);
    EXPECT_FALSE(pending());
}

// The entries get ids from 1600 upwards, which match neither the book's skill nor the one it would
// replace, so there is no entry to take over and none free.
TEST_F(ReplyTest, ASkillBookWithEveryLearnedEntryTakenWritesNothing) {
    for (int i = 0; i < LEARNED_SKILL_COUNT; ++i)
        player.skills[i] = LearnedSkill{OTHER_SKILL + 1000 + i, 1, {}};
    // A copy of the whole block, so that a write to any entry shows, not just to the first or
    // last.
    LearnedSkillBlock before;
    std::memcpy(before, player.skills, sizeof before);
    items.learnFromBook(BOOK);
    EXPECT_EQ(std::memcmp(before, player.skills, sizeof before), 0);
}

// The table pairs an equipment part with the preview pair it must select; part 5 selects none. The
// second half plays both weapon slots against each other.
TEST_F(ReplyTest, EquippingSelectsThePreviewPairAndTheWeaponSwapSendsItsSecondStep) {
    const struct {
        int part;
        std::string pair;
    } cases[] = {{7, "pair 0 0"}, {8, "pair 0 1"},  {3, "pair 1 0"}, {4, "pair 1 1"},
                 {2, "pair 2 0"}, {11, "pair 2 1"}, {5, ""}};
    for (const auto& c : cases) {
        rec.windows.calls.clear();
        // The same helmet goes into every listed part: the handler takes the place from the reply
        // and does not compare it with the item.
        putInBag(0, HELMET, 1, 0, 0);
        Bytes r = replyHead(PeerReply::EQUIP_SIZE, 77, 1, 1, 0);
        r[12] = static_cast<uint8_t>(c.part);
        beginRequest();
        items.onEquipReply(r.data());
        EXPECT_EQ(player.info.slotItem(c.part), HELMET);
        EXPECT_EQ(windows.ownInfo.slotItem(c.part), HELMET) << "the own actor's record too";
        EXPECT_EQ(bag(0).itemId, 0);
        EXPECT_EQ(rec.windows.has(c.pair), !c.pair.empty()) << c.part;
        EXPECT_FALSE(pending());
    }

    // The second weapon slot (8) onto the first (7) while the swap waits: the sword pushed out goes
    // back into slot 7 at once.
    player.info.setSlotItem(7, SWORD);
    player.info.setSlotItem(8, BLADE);
    rec.windows.swapPending = true;
    sent.clear();
    // Kind 0 makes the source an equipment part, here 8, where kind 1 above meant a bag slot. Byte
    // 12 is the target part.
    Bytes r = replyHead(PeerReply::EQUIP_SIZE, 77, 1, 0, 8);
    r[12] = 7;
    beginRequest();
    items.onEquipReply(r.data());
    EXPECT_EQ(player.info.slotItem(7), BLADE);
    EXPECT_EQ(player.info.slotItem(8), 0);
    EXPECT_EQ(items.heldItem().itemId, SWORD);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 12);
    // Kind, source, part. Kind 2 is neither bag (1) nor equipment (0): the sword pushed out is on
    // the mouse at this point and goes to part 7.
    EXPECT_EQ(sent[0].payload, (Bytes{2, 0, 7}));
    EXPECT_TRUE(pending()) << "the second step waits for its own reply";
}

// Kind 0 clears a link, and what the bar has to undo depends on the kind that stood there before:
// a model for an item, an icon for a skill or emote. The other kinds set a link.
TEST_F(ReplyTest, QuickSlotRepliesByKind) {
    struct Case {
        uint8_t kind, value, previousKind;
        std::vector<std::string> bar;
        bool pendingAfter;
    };
    const Case cases[] = {
        {0, 0, 1, {"model removed 9"}, true}, {0, 0, 2, {"icon cleared 2", "drag cancelled"}, true},
        {0, 0, 5, {"icon cleared 2"}, true},  {1, 4, 0, {"refresh"}, true},
        {2, 3, 0, {"skill icon 2 3"}, false}, {3, 1, 0, {"skill icon 2 1"}, false},
        {4, 1, 0, {"skill icon 2 1"}, false}, {5, 6, 0, {"emote icon 2 6"}, false},
    };
    for (const Case& c : cases) {
        rec.bar.calls.clear();
        // A drag is under way in each case, but only clearing a skill link (previous kind 2) may
        // cancel it.
        rec.bar.drag = 3;
        player.bag.quickSlots[9] = QuickSlotLink{c.previousKind, 3};
        Bytes r = replyHead(PeerReply::QUICK_SIZE, 77, 1, c.kind, c.value);
        r[12] = 9;
        beginRequest();
        items.onQuickSlotReply(r.data());
        EXPECT_EQ(rec.bar.calls, c.bar) << int(c.kind) << "/" << int(c.previousKind);
        EXPECT_EQ(player.bag.quickSlots[9].kind, c.kind);
        // The slot held value 3 before, so a cleared link must drop its value along with its kind.
        EXPECT_EQ(player.bag.quickSlots[9].value, c.kind ? c.value : 0);
        EXPECT_EQ(pending(), c.pendingAfter) << int(c.kind) << ": only skills and emotes took the flag";
        // Clearing and item links leave the flag set, and the notifier is a shared instance, so
        // without this the flag would reach the next case.
        MessageNotifier::instance().setPending(false);
    }
}

// Success turns the item into the one the reply names, a plain failure leaves it, and a failure
// with the byte at 9 set destroys it. The stone is gone in each case.
TEST_F(ReplyTest, UpgradeOutcomesUseUpTheMaterial) {
    struct Case {
        uint8_t result, failure;
        int32_t upgradedAfter;
        int notice;
        const char* sound;
    };
    const Case cases[] = {
        {1, 0, BLADE, -1, "1:862100101"},
        {0, 0, SWORD, 402, "1:862100102"},
        {0, 1, 0, 403, "1:862100102"},
    };
    for (const Case& c : cases) {
        putInBag(0, SWORD, 1, 0, 0);
        putInBag(1, STONE, 1, 0, 1);
        Bytes r = replyHead(PeerReply::UPGRADE_SIZE, 77, c.result, 1, 0);
        r[9] = c.failure;
        r[12] = 1;
        // Sent in the failing replies too, so the handler must go by the result and not by the id
        // it finds here.
        put32(r, 16, BLADE);
        // The upgrade of the sword in slot 0 with the stone in slot 1 as material.
        uint8_t asked[12] = {ItemActionManager::SOURCE_BAG};
        asked[8] = 0, asked[9] = 1;
        // Uses the real request in place of beginRequest(), so the check below also shows that it
        // sets the pending flag itself.
        items.requestUpgrade(asked);
        ASSERT_TRUE(pending());
        items.onUpgradeReply(r.data());
        EXPECT_EQ(bag(0).itemId, c.upgradedAfter) << int(c.result) << int(c.failure);
        EXPECT_EQ(bag(1).itemId, 0) << "the material is used up";
        EXPECT_EQ(takeNotices(), c.notice < 0 ? std::vector<int>{} : std::vector<int>{c.notice});
        EXPECT_NE(std::find(rec.sound.played.begin(), rec.sound.played.end(), c.sound),
                  rec.sound.played.end());
        // Both failures share one sound, and the search above accepts it anywhere in the list; a
        // leftover from the second case would let the third pass.
        rec.sound.played.clear();
        EXPECT_FALSE(pending());
    }
    // The window calls are not cleared inside the loop, so these two checks look at all cases
    // together.
    EXPECT_TRUE(rec.windows.has("upgrade item " + str(SWORD) + " 1"));
    EXPECT_TRUE(rec.windows.has("upgrade item " + str(BLADE) + " 0"));
}

// A silver is 1000 copper and a gold 1000 silver: 1,005,000 is 1 gold and 5 silver. Parts that
// come to zero are left out of the line, as the copper is there and gold and silver are for 999.
TEST_F(ReplyTest, MoneyIsAnnouncedInGoldSilverAndCopperParts) {
    const struct {
        int32_t copper;
        const char* line;
    } cases[] = {
        {1'005'000, "엽전 금:1 은:5 를(을) 획득하였습니다"},
        {999, "엽전  동:999 를(을) 획득하였습니다"},
        {2'500'000, "엽전 금:2 은:500 를(을) 획득하였습니다"},
    };
    for (const auto& c : cases) {
        items.announceMoney(c.copper);
        // The expected text is written as UTF-8 here and converted, because the chat line is made
        // of code page 949 bytes.
        EXPECT_EQ(rec.chat.lines.back(), cp949(c.line));
        EXPECT_EQ(rec.chat.channels.back(), 9);
        EXPECT_EQ(rec.chat.colours.back(), 0xFF00FF00u);
    }
}

TEST_F(ReplyTest, PickUpsAndGatheringFollowTheReplysPlace) {
    // A stack already under the place grows; a free place gets the record.
    putInBag(5, POTION, 3, 4, 4);
    Bytes r = replyHead(PeerReply::PICK_UP_SIZE, 77, 1);
    // Slot 5, row 4, column 4, the very place of the stack put there before, so 3 + 2 makes 5.
    r[16] = 5, r[17] = 4, r[18] = 4;
    putSlot(r, 20, 0, 0, POTION, 2);
    beginRequest();
    items.onPickUpReply(r.data());
    EXPECT_EQ(bag(5).count, 5);
    // The same frame again with only the place changed to slot 6, which is free: now the reply's
    // record itself is stored.
    r[16] = 6, r[17] = 6, r[18] = 1;
    items.onPickUpReply(r.data());
    EXPECT_EQ(bag(6).itemId, POTION);
    EXPECT_EQ(bag(6).row, 6);
    EXPECT_EQ(rec.sound.played, (std::vector<std::string>{"1:862030104", "1:862030104"}));
    EXPECT_FALSE(pending());

    // Gathering into a free cell writes the slot the reply names.
    uint8_t gathering[12] = {};
    items.requestGather(gathering);
    ASSERT_TRUE(pending());
    Bytes g = replyHead(PeerReply::GATHER_SIZE, 77, 1);
    // Slot 9, row 7, column 2. In this reply the place starts at 12, not at 16 as in a pick-up,
    // with the count at 16 and the item id at 20.
    g[12] = 9, g[13] = 7, g[14] = 2;
    put16(g, 16, 1);
    put32(g, 20, STONE);
    items.onGatherReply(g.data());
    EXPECT_EQ(bag(9).itemId, STONE);
    EXPECT_EQ(bag(9).count, 1);
    EXPECT_EQ(rec.chat.lines.back(), std::string(findItem(STONE)->name()) + cp949(" 를(을) 채집하였습니다"));
}

TEST_F(ReplyTest, ConsumedSkillItemsLeaveOnlyTheFlaggedEntrysSlot) {
    Bytes skill = skillRecord(900, 90, 1, 0);
    // The item entries are 12 bytes apart, from 1340 and 1352. Each has its item id at 4 and the
    // consumed flag at 9.
    put32(skill, 1340 + 4, STONE);   // first entry: not consumed
    put32(skill, 1352 + 4, POTION);  // second entry: consumed
    put8(skill, 1352 + 9, 1);
    const SkillData data(skill.data(), {});
    putInBag(3, STONE, 1, 0, 0);
    putInBag(7, POTION, 2, 1, 0);
    // The two slots belong to the entries in order: slot 3 to the stone, slot 7 to the potion.
    // Only the flagged second entry takes a piece, so 2 becomes 1.
    items.consumeSkillItems(data, 3, 7);
    EXPECT_EQ(bag(3).itemId, STONE);
    EXPECT_EQ(bag(7).count, 1);
    items.consumeSkillItems(data, 3, 200);
    EXPECT_EQ(bag(7).count, 1) << "a slot past the bag changes nothing";
}

TEST_F(ReplyTest, BuffNoticesPlayTheirSoundAndWarnOfDeath) {
    const struct {
        int16_t kind;
        const char* sound;
        bool line;
    } cases[] = {
        {0, "1:862070101", false}, {3, "1:862070102", false}, {14, "1:862070102", true}, {9, "", false}};
    for (const auto& c : cases) {
        rec.sound.played.clear();
        rec.chat.lines.clear();
        items.showBuffNotice(c.kind);
        // The window is told of each kind, including 9, which has neither sound nor line.
        EXPECT_EQ(rec.windows.calls.back(), "msginfo " + str(c.kind));
        EXPECT_EQ(rec.sound.played,
                  *c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
        EXPECT_EQ(rec.chat.lines.size(), c.line ? 1u : 0u);
    }
    // The loop only counts chat lines; the wording is pinned here, on the constant, which must
    // hold the code page 949 form.
    EXPECT_EQ(cp949("*주의 : 캐릭터가 죽게 되면 효과가 사라집니다"), std::string(ItemTexts::BUFF_WARNING));
}

// Every index a reply carries is checked before use: nothing changes, the request ends.
TEST_F(ReplyTest, IndexesPastTheirArraysChangeNothingAndFreeThePendingRequest) {
    // Gives bag slot 0 a real stack. The frames name source 0 unless the case overwrites it, so
    // the one bad index is what has to stop the handler.
    putInBag(0, POTION, 5, 0, 0);
    const PlayerBagBlock before = player.bag;
    struct Case {
        const char* what;
        // A member pointer lets one table drive handlers whose replies differ in length and in
        // where they keep the index.
        void (ItemActionManager::*op)(const uint8_t*);
        size_t size, at;
        // Often the first value past the end: the bag has 15 rows of 8 columns, 120 slots in all,
        // so row 15, column 8 and slot 120 are each one too far.
        uint8_t value;
        uint8_t kind;
    };
    const Case cases[] = {
        {"equip into part 14", &ItemActionManager::onEquipReply, 16, 12, 14, 1},
        {"equip from bag slot 120", &ItemActionManager::onEquipReply, 16, 11, 120, 1},
        {"move to bag slot 120", &ItemActionManager::onMoveItemReply, 20, 12, 120, 1},
        {"move to row 15", &ItemActionManager::onMoveItemReply, 20, 13, 15, 1},
        {"move from part 14", &ItemActionManager::onMoveItemReply, 20, 11, 14, 0},
        {"buy into slot 120", &ItemActionManager::onBuyReply, 32, 12, 120, 0},
        {"buy into column 8", &ItemActionManager::onBuyReply, 32, 14, 8, 0},
        {"sell slot 200", &ItemActionManager::onSellReply, 20, 11, 200, 1},
        {"drop slot 130", &ItemActionManager::onDropReply, 20, 11, 130, 1},
        {"quick slot 21", &ItemActionManager::onQuickSlotReply, 16, 12, 21, 2},
        {"pick up into slot 120", &ItemActionManager::onPickUpReply, 32, 16, 120, 0},
        {"withdraw from storage slot 60", &ItemActionManager::onStorageWithdrawReply, 16, 11, 60, 0},
        {"deposit into storage slot 60", &ItemActionManager::onStorageDepositReply, 16, 12, 60, 1},
        {"storage move to row 10", &ItemActionManager::onStorageMoveReply, 16, 13, 10, 0},
        {"trade entry 40", &ItemActionManager::onPcTradePutReply, 36, 11, 40, 1},
        {"stall entry 64", &ItemActionManager::onStallRegisterReply, 24, 11, 64, 1},
        {"stall trade entry 64", &ItemActionManager::onStallTradeReply, 28, 11, 64, 1},
    };
    for (const Case& c : cases) {
        // The result says success, so the handler cannot leave early on a refusal and has to reach
        // the index.
        Bytes r = replyHead(c.size, 77, 1, c.kind, 0);
        r[c.at] = c.value;
        beginRequest();
        (items.*c.op)(r.data());
        // Compares the whole block, so a stray write to the money or the quick-slot links is
        // caught as well as one to a bag slot.
        EXPECT_EQ(std::memcmp(&before, &player.bag, sizeof before), 0) << c.what;
        EXPECT_FALSE(pending()) << c.what;
    }
}

}  // namespace itemreplytest
