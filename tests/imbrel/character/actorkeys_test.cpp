// The actor map's block and cell arithmetic, and the registry's key map: ownership, the replace rule,
// the local player's own actor, the frame clock and the last picked actor.
#include "imbrel/character/actorkeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vantrel/scene/vgeode.h"

namespace {

// Each row pins a block key and a cell index together, since both must place a point by the same
// rounding: a coordinate is first truncated to a whole number, then floored to its 1024-unit
// block. So -0.5 becomes 0 and stays in block 10000, while -1 floors to block 9999.
TEST(ActorMapArithmetic, BlockKeysAndCells) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, z;
        int block, cell;
    };
    // A key is two block numbers, each 10000 plus the floored quotient, written one after the
    // other in decimal. For x = 1024, z = 0 that is 10001 and 10000, giving 1000110000. For z = -1
    // the second number is 9999, so the key is a digit shorter: 100009999. The clamp at 1,000,000
    // gives 976 blocks east, and even 1097610976 still fits an int.
    const Case cases[] = {
        {0, 0, 1000010000, 7},
        {1023.9f, 0, 1000010000, 10},   // last cell of the block's row
        {1024, 0, 1000110000, 7},       // east across the block edge
        {300, 600, 1000010000, 20},     // cx 1, cz 2
        {0, 1023, 1000010000, 25},      // south-west cell
        {-0.5f, 0, 1000010000, 7},      // truncation toward zero
        {-1, 0, 999910000, 10},         // west of the origin: X 9999
        {0, -1, 100009999, 25},         // Z below 10000 joins with four digits
        {-20480, -20480, 99809980, 7},  // the counting origin
        {-20481, 0, 997910000, 10},     // beyond it the terrain's floor still holds
        // Server floats past the world clamp to +-1,000,000 (NaN reads as 0): a key and a cell always.
        {1'000'000, 0, 1097610000, 9},
        {11'000'000, 0, 1097610000, 9},
        {1e12f, 0, 1097610000, 9},
        {-1e30f, 0, 902310000, 8},
        {nan, 0, 1000010000, 7},
        {0, nan, 1000010000, 7},
        {0, -inf, 100009023, 13},
        {inf, inf, 1097610976, 21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActorMap::blockKey(c.x, c.z), c.block) << c.x << "," << c.z;
        // The cell is 7 + column + 6 * row, with columns and rows of 256 units counted 0 to 3 from
        // the block's own corner. For x = -1 the offset within block 9999 is 1023, so column 3 and
        // cell 10. For x = 1,000,000 the offset is 576, so column 2 and cell 9.
        EXPECT_EQ(ActorMap::cellIndex(c.x, c.z), c.cell) << c.x << "," << c.z;
    }
    // One cell east is +1, one south +6, inside a block.
    EXPECT_EQ(ActorMap::cellIndex(512, 256) - ActorMap::cellIndex(256, 256), 1);
    EXPECT_EQ(ActorMap::cellIndex(256, 512) - ActorMap::cellIndex(256, 256), 6);
}

// A light actor that counts its deletions and state applications.
struct KeyedActor : Vantrel::GGeode {
    KeyedActor(IDKey key, std::vector<IDKey>& deleted) : key(key), deleted(deleted) {}
    // Records the key at deletion, so a test can check which actors went and in what order without
    // touching freed memory. The vector is held by reference and must outlive the actor.
    ~KeyedActor() override { deleted.push_back(key); }
    IDKey idKey() const { return key; }
    void applyAllStates() { ++statesApplied; }
    IDKey key;
    std::vector<IDKey>& deleted;
    int statesApplied = 0;
};

class ActorKeyMapTest : public ::testing::Test {
protected:
    KeyedActor* make(int32_t id, uint8_t type) { return new KeyedActor(IDKey{id, type}, deleted); }
    bool shown(const KeyedActor* a) const { return group.indexOf(a) >= 0; }

    // Declared before the group, so it is destroyed after it and can still take the key of an
    // actor deleted late.
    std::vector<IDKey> deleted;
    ActorMap group;
    // The map is built over this pointer and follows later changes to it: tests set it after
    // constructing the map, and removing the player's own actor sets it back to null.
    KeyedActor* own = nullptr;
};

TEST_F(ActorKeyMapTest, AddFindRemoveInKeyOrder) {
    ActorKeyMap<KeyedActor> map(group, own);
    KeyedActor* monster = make(5, 2);
    KeyedActor* player = make(900, 1);
    KeyedActor* npc = make(1, 3);
    EXPECT_TRUE(map.addActor(5, 2, monster));
    EXPECT_TRUE(map.addActor(900, 1, player));
    EXPECT_TRUE(map.addActor(1, 3, npc));
    // A null actor is refused and leaves no entry behind; the child count below stays at 3.
    EXPECT_FALSE(map.addActor(2, 2, nullptr));
    EXPECT_EQ(group.getChildCount(), 3);
    EXPECT_EQ(monster->statesApplied, 1);

    std::vector<IDKey> order;
    for (const auto& [key, actor] : map.actors()) order.push_back(key);
    EXPECT_EQ(order, (std::vector<IDKey>{{900, 1}, {5, 2}, {1, 3}})) << "type first, then id";

    EXPECT_EQ(map.findActor(5, 2), monster);
    // The type is part of the key, so id 5 under type 1 is a miss, and the failed removal below
    // must not delete the monster.
    EXPECT_EQ(map.findActor(5, 1), nullptr);
    EXPECT_FALSE(map.removeActor(5, 1));
    EXPECT_TRUE(deleted.empty());

    EXPECT_TRUE(map.removeActor(5, 2));
    EXPECT_EQ(deleted, (std::vector<IDKey>{{5, 2}}));
    EXPECT_EQ(map.findActor(5, 2), nullptr);
    EXPECT_EQ(group.getChildCount(), 2);
    EXPECT_FALSE(map.removeActor(5, 2));

    // Showing again reapplies the states but lists the actor once.
    EXPECT_TRUE(map.showActor(player));
    EXPECT_EQ(player->statesApplied, 2);
    EXPECT_EQ(group.getChildCount(), 2);

    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(group.getChildCount(), 0);
    // The monster removed earlier plus the two actors that clear() deletes.
    EXPECT_EQ(deleted.size(), 3u);
}

// Keys arriving in any order, negative ids among them, keep key order through additions in the middle
// and removals; every key is found, a gone one is not, and the walk's successor skips to the next key.
TEST_F(ActorKeyMapTest, KeysInAnyOrderStayInKeyOrder) {
    ActorKeyMap<KeyedActor> map(group, own);
    // The lowest id is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus applies. With both id extremes present, an ordering that subtracted ids would
    // overflow.
    const IDKey arrivals[] = {{40, 2}, {-5, 2},         {7, 1}, {900, 3}, {0, 2},   {-2147483647 - 1, 2},
                              {41, 2}, {2147483647, 1}, {6, 1}, {39, 2},  {1, 255}, {-1, 1}};
    for (const IDKey& k : arrivals) ASSERT_TRUE(map.addActor(k.id, k.type, make(k.id, k.type)));
    const std::vector<IDKey> ordered = {{-1, 1},  {6, 1},  {7, 1},  {2147483647, 1}, {-2147483647 - 1, 2},
                                        {-5, 2},  {0, 2},  {39, 2}, {40, 2},         {41, 2},
                                        {900, 3}, {1, 255}};
    auto keys = [&] {
        std::vector<IDKey> out;
        for (const auto& [key, actor] : map.actors()) {
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a lambda that
            // returns a value.
            EXPECT_EQ(actor->key, key);
            out.push_back(key);
        }
        return out;
    };
    EXPECT_EQ(keys(), ordered);
    for (const IDKey& k : arrivals) {
        ASSERT_NE(map.findActor(k.id, k.type), nullptr) << k.id << "/" << int(k.type);
        EXPECT_EQ(map.findActor(k.id, k.type)->key, k);
        EXPECT_TRUE(map.contains(k));
    }
    EXPECT_EQ(map.findActor(8, 1), nullptr);
    EXPECT_EQ(map.findActor(40, 1), nullptr) << "the id under another type";
    EXPECT_FALSE(map.contains(IDKey{1, 3}));

    EXPECT_TRUE(map.removeActor(40, 2));
    EXPECT_TRUE(map.removeActor(-1, 1));
    EXPECT_TRUE(map.removeActor(1, 255));
    EXPECT_EQ(map.findActor(40, 2), nullptr);
    EXPECT_FALSE(map.contains(IDKey{40, 2}));
    EXPECT_EQ(map.findActor(41, 2)->key, (IDKey{41, 2})) << "its neighbour moved, still found";
    EXPECT_EQ(keys(), (std::vector<IDKey>{{6, 1},
                                          {7, 1},
                                          {2147483647, 1},
                                          {-2147483647 - 1, 2},
                                          {-5, 2},
                                          {0, 2},
                                          {39, 2},
                                          {41, 2},
                                          {900, 3}}));
    // The successor of a key, whether it is there or gone: where a walk that removed it goes on.
    const std::pair<IDKey, size_t> successors[] = {{{39, 2}, 7},  {{40, 2}, 7}, {{41, 2}, 8}, {{-1, 1}, 0},
                                                   {{900, 3}, 9}, {{0, 0}, 0},  {{5, 255}, 9}};
    // Nine keys remain, at indices 0 to 8. The removed {40, 2} would stand between {39, 2} at 6
    // and {41, 2} at 7, so its successor is 7, the same as for {39, 2}. A key past the last gives
    // 9, the size, which ends a walk.
    for (const auto& [key, index] : successors) EXPECT_EQ(map.indexAfter(key), index) << key.id;
    EXPECT_EQ(group.getChildCount(), 9);
}

TEST_F(ActorKeyMapTest, AnActorUnderAPresentKeyReplacesTheOld) {
    ActorKeyMap<KeyedActor> map(group, own);
    KeyedActor* first = make(7, 2);
    KeyedActor* second = make(7, 2);
    map.addActor(7, 2, first);
    map.addActor(7, 2, second);
    EXPECT_EQ(deleted.size(), 1u) << "the old actor is deleted, not left unowned";
    EXPECT_EQ(map.findActor(7, 2), second);
    EXPECT_EQ(group.getChildCount(), 1);
    EXPECT_TRUE(shown(second));

    // The same actor again is only shown.
    map.addActor(7, 2, second);
    // Adding the pointer already stored must not take the replace path, which would delete the
    // very actor being added.
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_EQ(group.getChildCount(), 1);
    EXPECT_EQ(second->statesApplied, 2);
    EXPECT_EQ(map.size(), 1u);
}

TEST_F(ActorKeyMapTest, TheLocalPlayersOwnActor) {
    ActorKeyMap<KeyedActor> map(group, own);
    own = make(42, 1);
    // The test puts the player's actor into the group by hand: it is reached through the own
    // pointer and was not passed to addActor.
    group.addNode(own);
    KeyedActor* other = make(43, 1);
    map.addActor(43, 1, other);
    // Found by its own id and type although it was not added to the map; the same id under type 2
    // is a miss.
    EXPECT_EQ(map.findActor(42, 1), own);
    EXPECT_EQ(map.findActor(42, 2), nullptr);

    EXPECT_TRUE(map.removeActor(42, 1));
    // Removal deletes the actor and nulls the shared pointer, so the later lookup and second
    // removal find nothing instead of a dangling actor.
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(deleted, (std::vector<IDKey>{{42, 1}}));
    EXPECT_EQ(group.getChildCount(), 1);
    EXPECT_EQ(map.findActor(42, 1), nullptr);
    EXPECT_FALSE(map.removeActor(42, 1));
    EXPECT_EQ(map.findActor(43, 1), other);
}

TEST_F(ActorKeyMapTest, DestructionDeletesWhatTheMapOwns) {
    {
        ActorKeyMap<KeyedActor> map(group, own);
        own = make(1, 1);
        map.addActor(2, 1, make(2, 1));
        map.addActor(3, 2, make(3, 2));
    }
    // The map's destructor deletes its entries in key order and takes them out of the group. The
    // key {1, 1} is absent because the player's own actor is left to its owner, here the test.
    EXPECT_EQ(deleted, (std::vector<IDKey>{{2, 1}, {3, 2}}));
    EXPECT_EQ(group.getChildCount(), 0);
    delete own;
}

TEST_F(ActorKeyMapTest, FrameClockAndLastPick) {
    Platform::FakeClock clock;
    // 256 ms before the 32-bit clock wraps. Advancing by 0x200 lands on 0x100, and the unsigned
    // difference 0x100 - 0xFFFFFF00 is still 0x200, so the elapsed time stays right across the
    // wrap.
    clock.now = 0xFFFFFF00u;
    clock.install();
    ActorKeyMap<KeyedActor> map(group, own);
    ActorFrameClock& frame = map.clock();
    frame.begin();
    frame.end();
    clock.advance(0x200);  // across the wrap
    frame.begin();
    EXPECT_EQ(frame.now, 0x100u);
    EXPECT_EQ(frame.elapsed, 0x200u);
    frame.end();
    // end() makes this frame's time the base for the next one's elapsed time, so begin() and end()
    // must be called in pairs.
    EXPECT_EQ(frame.previous, 0x100u);
    // The fake clock is a local of this test, so it is uninstalled before it goes out of scope.
    Platform::setClockForTest(nullptr);

    // A default key stands for no pick, and forgetting the pick returns to it.
    EXPECT_EQ(map.lastPicked(), IDKey{});
    map.setLastPicked(IDKey{77, 2});
    EXPECT_EQ(map.lastPicked(), (IDKey{77, 2}));
    map.forgetLastPicked();
    EXPECT_EQ(map.lastPicked(), IDKey{});
}

TEST_F(ActorKeyMapTest, ViewDistanceOption) {
    ActorKeyMap<KeyedActor> map(group, own);
    EXPECT_EQ(map.viewDistanceSquared(), 1'000'000.0f) << "before any option";
    const std::pair<int, float> rows[] = {
        {1, 90000.0f}, {2, 40000.0f}, {0, 22500.0f}, {3, 22500.0f}, {-1, 22500.0f}};
    // The distances are kept squared: option 1 is 300 units, option 2 is 200, and 0 as well as the
    // values outside the range, 3 and -1, give 150. Before an option is applied the distance is
    // 1000.
    for (auto [option, squared] : rows) {
        map.applyViewDistanceOption(option);
        EXPECT_EQ(map.viewDistanceSquared(), squared) << option;
    }
}

TEST(ActorMapGroup, DetachAndTheSceneName) {
    ActorMap group;
    EXPECT_EQ(group.getName(), "ActorManager_group");
    auto* node = new Vantrel::GGeode;
    Vantrel::GGroup other;
    EXPECT_TRUE(ActorMap::detach(node)) << "no parent: nothing to do";
    group.addNode(node);
    other.addChild(node);
    // With two parents, one call takes the node out of the first only, so it stays a child of the
    // other group.
    EXPECT_TRUE(ActorMap::detach(node));
    EXPECT_EQ(group.getChildCount(), 0) << "the first parent lets go";
    EXPECT_EQ(other.getChildCount(), 1);
    EXPECT_TRUE(ActorMap::detach(nullptr));
    // The remaining parent must let go before the node is deleted, or it would keep a pointer to
    // freed memory.
    other.removeChild(node);
    delete node;
}

}  // namespace
