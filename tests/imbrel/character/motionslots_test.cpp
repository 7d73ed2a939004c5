// Motion slots and rows by action and battle mode, and a player's body (species, base species, head and
// face keys) with the trainee rule, down to the item-skin map the data builder fills.
#include "imbrel/character/motionslots.h"

#include <tuple>

#include "charfixture.h"
#include "imbrel/character/chardata.h"
#include "tools/mkdata/mkchar.h"

using namespace chartest;

namespace {

// A query's values stand in the order player flag, species index, gender, class, battle, select
// screen. A player's species index already includes the weapon, so the cases mainly separate slots
// that keep that index from slots that drop back to the base species worked out from gender and
// class.
TEST(MotionRows, ActionStatesAndBattleModesPickTheirRow) {
    namespace S = MotionSlot;
    // gender 1, class 2: base species 6; with a weapon of type 3 the species index is 10.
    const MotionRowQuery peace{true, 10, 1, 2, false, false};
    const MotionRowQuery battle{true, 10, 1, 2, true, false};
    // A monster carries gender 0 and class 0, and its species 57 comes back unchanged for walk,
    // run, special idle and death.
    const MotionRowQuery monster{false, 57, 0, 0, false, false};
    const MotionRowQuery monsterBattle{false, 57, 0, 0, true, false};
    // Trainees stand on class 1's rows: species index 1 (gender 1), 21 (gender 2).
    const MotionRowQuery traineeMan{true, 1, 1, 0, false, false};
    // 23 is the woman's class 1 row 21 plus 2 for a weapon. Walking in peace drops the 2 and
    // running in battle keeps it, so the two queries tell the rules apart.
    const MotionRowQuery traineeWoman{true, 23, 2, 0, false, false};
    const MotionRowQuery traineeWomanBattle{true, 23, 2, 0, true, false};
    // Gender 1 and class 2 stay fixed while the species varies, which shows that the idle and
    // chosen rows here follow the species: 40 gives 36, where gender and class would give 6. The
    // rows fit (species - 1) / 5 * 5 + 1; for species 0 the integer division yields 0, hence row
    // 1.
    auto select = [](int species) { return MotionRowQuery{true, species, 1, 2, false, true}; };
    struct Case {
        const char* name;
        MotionRowQuery actor;
        int slot;
        int row;
    };
    // The last cases hold classes and genders out of range. Class 9 in the base formula would be
    // (9 - 1) * 5 + 1 = 41, a creature row, so it has to fall back to class 1. A gender other than
    // 1 or 2 has no base row, and the actor stays on its species index, here 0.
    const Case cases[] = {
        {"peace idle", peace, S::PEACE_IDLE, 10},
        {"battle idle", battle, S::BATTLE_IDLE, 10},
        {"walk in peace", peace, S::WALK, 6},
        {"run in peace", peace, S::RUN, 6},
        {"walk in battle", battle, S::WALK, 10},
        {"run in battle", battle, S::RUN, 10},
        {"death", peace, S::DEATH, 10},
        {"dead pose", battle, S::DEAD_POSE, 10},
        {"first special idle", battle, S::SPECIAL_IDLE_1, 6},
        {"second special idle", peace, S::SPECIAL_IDLE_2, 6},
        {"chosen pose outside the select screen", peace, S::SELECT_CHOSEN, NO_ROW},
        {"monster walk", monster, S::WALK, 57},
        {"monster run in battle", monsterBattle, S::RUN, 57},
        {"monster special idle", monster, S::SPECIAL_IDLE_1, 57},
        {"monster death", monster, S::DEATH, 57},
        {"select idle, group 1", select(10), S::PEACE_IDLE, 6},
        {"select chosen, group 1", select(6), S::SELECT_CHOSEN, 6},
        {"select chosen, group 0", select(5), S::SELECT_CHOSEN, 1},
        {"select idle, group 7", select(40), S::PEACE_IDLE, 36},
        {"select idle, genderless species", select(0), S::PEACE_IDLE, 1},
        {"select screen walk keeps the walk rule", select(10), S::WALK, 6},
        {"trainee man walks on class 1", traineeMan, S::WALK, 1},
        {"trainee man idles on his species", traineeMan, S::PEACE_IDLE, 1},
        {"trainee woman walks on class 1", traineeWoman, S::WALK, 21},
        {"trainee woman special idle", traineeWoman, S::SPECIAL_IDLE_1, 21},
        {"trainee woman runs in battle on her species", traineeWomanBattle, S::RUN, 23},
        {"slot below the list", peace, -1, NO_ROW},
        {"slot past the list", peace, S::COUNT, NO_ROW},
        {"class beyond int32 walks on class 1", MotionRowQuery{true, 10, 1, int64_t{1} << 31, false, false},
         S::WALK, 1},
        {"class 9 walks on class 1, not a creature row", MotionRowQuery{true, 1, 1, 9, false, false}, S::WALK,
         1},
        {"class 9 woman special idle", MotionRowQuery{true, 21, 2, 9, false, false}, S::SPECIAL_IDLE_2, 21},
        {"genderless walks on its own row", MotionRowQuery{true, 0, 3, 1, false, false}, S::WALK, 0},
        {"gender 7 special idle on its own row", MotionRowQuery{true, 0, 7, 2, false, false},
         S::SPECIAL_IDLE_1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(motionRow(c.actor, c.slot), c.row) << c.name;
}

// The base species fits (gender - 1) * 20 + (class - 1) * 5 + 1: a woman of class 4 gets 20 + 15 +
// 1 = 36, and her type 45 weapon adds 1 for species 37.
TEST(PlayerBodies, SpeciesAndHeadAndFaceKeys) {
    struct Case {
        const char* name;
        int64_t gender, cls, weapon, face, hair, headItem;
        int species, base;
        int64_t headValue, faceValue;
    };
    // The face value fits 218'000'000 + gender * 100'000 + class * 10'000 + face, so the first man
    // gets 218'120'002. Class 0 keeps its own digit there although its body is class 1's, while
    // classes 9 and -3 are written as 1. Without a helmet the head value has the same gender and
    // class digits after 210; with one it starts from the item number instead.
    const Case cases[] = {
        {"man, class 2, type 3 weapon", 1, 2, 3, 2, 1, 0, 10, 6, 210'120'000, 218'120'002},
        {"woman, class 4, type 45 weapon, helmet", 2, 4, 45, 1, 3, 30'123'456, 37, 36, 30'120'116,
         218'240'001},
        {"trainee man: class 1 body, class 0 keys", 1, 0, 0, 1, 2, 0, 1, 1, 210'100'030, 218'100'001},
        {"trainee woman: class 1 body, not class 4's", 2, 0, 1, 3, 1, 0, 23, 21, 210'200'000, 218'200'003},
        {"class 9: class 1 body and parts", 1, 9, 0, 1, 1, 0, 1, 1, 210'110'000, 218'110'001},
        {"negative class, woman with a type 2 weapon", 2, -3, 2, 2, 1, 0, 24, 21, 210'210'000, 218'210'002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerBody body = playerBody(c.gender, c.cls, c.weapon, c.face, c.hair, c.headItem);
        EXPECT_EQ(body.species, c.species);
        EXPECT_EQ(body.baseSpecies, c.base);
        EXPECT_EQ(body.headValue, c.headValue);
        EXPECT_EQ(body.faceValue, c.faceValue);
        // The key packs base species, a two-digit slot kind (0 head, 15 face) and a nine-digit
        // value. The base is widened first because 600 * 10^9 does not fit an int.
        EXPECT_EQ(body.headKey, (int64_t{c.base} * 100 + 0) * 1'000'000'000 + c.headValue);
        EXPECT_EQ(body.faceKey, (int64_t{c.base} * 100 + 15) * 1'000'000'000 + c.faceValue);
    }
    // The weapon is 0 here and 3 in the first case above, yet the head key is the same, because it
    // is built on the base species and not on the armed one.
    EXPECT_EQ(playerBody(1, 2, 0, 1, 1).headKey, 600'210'120'000);

    // Only genders 1 and 2 have bodies: any other (3, the genderless, or a wild server byte) names no
    // player row and no head or face, where the bare formula reached the creature rows (41 and up).
    for (int64_t gender : {0, 3, 4, 255}) {
        SCOPED_TRACE(gender);
        // Weapon type 3 would add 4 to a real base row. Without a base the species must be NO_ROW
        // itself, not NO_ROW plus an offset.
        PlayerBody none = playerBody(gender, 1, 3, 1, 1);
        EXPECT_EQ(none.species, NO_ROW);
        EXPECT_EQ(none.baseSpecies, NO_ROW);
        EXPECT_EQ(none.headKey, NO_KEY);
        EXPECT_EQ(none.faceKey, NO_KEY);
        EXPECT_EQ(playerBaseSpecies(gender, 1), NO_ROW);
    }
    // Server-sized classes never overflow and stay in the player rows.
    for (int64_t cls : {int64_t{-32768}, int64_t{32767}, int64_t{1} << 40}) {
        PlayerBody wild = playerBody(2, cls, 3, 32767, -32768);
        EXPECT_EQ(wild.baseSpecies, 21) << cls;
        EXPECT_EQ(wild.species, 25) << cls;
    }
}

TEST(PlayerBodies, WeaponTypesAddToTheBaseSpecies) {
    // Types 1 to 12 fit (type - 1) % 3 + 2, so type 8 gives 7 % 3 + 2 = 3. The largest offset is
    // 4, which keeps an armed species inside its base's group of five rows.
    const std::pair<int, int> offsets[] = {{1, 2},  {4, 2}, {10, 2}, {7, 2},  {2, 3},  {5, 3},
                                           {11, 3}, {8, 3}, {3, 4},  {6, 4},  {9, 4},  {12, 4},
                                           {45, 1}, {0, 0}, {13, 0}, {44, 0}, {-1, 0}, {255, 0}};
    for (auto [type, offset] : offsets) EXPECT_EQ(weaponSpeciesOffset(type), offset) << type;
}

TEST(StanceAndDash, MotionIdsAndDashEntries) {
    struct Case {
        int64_t cls, gender, motion;
        int32_t id;
    };
    // The negative motion has quotient -1 and remainder -5: (1 + 10 - 100) * 10^5 - 5 =
    // -8'900'005. Rounding down would make the quotient -2. Results that do not fit int32 become
    // 0, as for class -32768, which comes to -3'021'799'999.
    const Case ids[] = {
        {2, 1, 30'000'123, 31'200'123},  // (2 + 10 + 300) x 10^5 + 123
        {0, 2, 5'012'345, 2'012'345},    // a trainee keeps class 0; below 10^7 only the low five digits count
        {4, 1, 0, 1'400'000},
        {1, 1, -10'000'005, -8'900'005},  // a negative data motion keeps truncating arithmetic
        {-32768, 255, 1, 0},              // below int32
        {32767, 255, 2'100'000'000, 0},   // above int32
    };
    for (const Case& c : ids)
        EXPECT_EQ(stanceMotionId(c.cls, c.gender, c.motion), c.id) << c.cls << " " << c.motion;

    // In battle the entry is the species' place in its group of five: 23 gives (23 - 1) % 5 = 2.
    // Out of battle it is 0.
    const std::tuple<int64_t, bool, int> entries[] = {
        {0, true, 0},  // the genderless species would read entry -1
        {1, true, 0}, {5, true, 4}, {6, true, 0}, {10, true, 4}, {23, true, 2}, {23, false, 0}, {-7, true, 0},
    };
    for (auto [species, battle, entry] : entries)
        EXPECT_EQ(dashMotionEntry(species, battle), entry) << species;
}

class PlayerBodySkinTest : public ResourceTest {
protected:
    // The table is one shared instance, so rows left in it would reach later tests in the same
    // process. TearDown also runs after a failed ASSERT has ended the test body.
    void TearDown() override {
        CharacterDataTable::instance().clear();
        ResourceTest::TearDown();
    }
};

TEST_F(PlayerBodySkinTest, BuiltRowsAreFoundUnderTheTraineesOwnKeys) {
    CharacterDataTable& table = CharacterDataTable::instance();
    table.clear();
    const PlayerBody trainee = playerBody(1, 0, 0, 2, 3);
    const PlayerBody classOne = playerBody(1, 1, 0, 2, 3);
    // With equal base species, a miss for the class-1 player further down has to come from the
    // values: the faces are 218'100'002 and 218'110'002.
    ASSERT_EQ(trainee.baseSpecies, classOne.baseSpecies);
    auto rows = MkData::playerHeadAndFaceRows(trainee, 501, 502, 9);
    // The rows go through text and the table's own loader, so the builder's columns and the
    // loader's have to agree.
    files.setText("data/char/skin.txt", MkData::writeNumericList(rows));
    ASSERT_TRUE(table.loadItemSkins("data/char/skin.txt"));

    const auto* head =
        table.findItemSkin(trainee.baseSpecies, HEAD_SLOT_KIND, static_cast<int32_t>(trainee.headValue));
    const auto* face =
        table.findItemSkin(trainee.baseSpecies, FACE_SLOT_KIND, static_cast<int32_t>(trainee.faceValue));
    // These are ASSERTs because both pointers are dereferenced next.
    ASSERT_NE(head, nullptr);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(*head, (CharacterDataTable::ItemSkin{501, 9}));
    EXPECT_EQ(*face, (CharacterDataTable::ItemSkin{502, 9}));
    // The same body of a class-1 player keys apart from the trainee's.
    EXPECT_EQ(
        table.findItemSkin(classOne.baseSpecies, HEAD_SLOT_KIND, static_cast<int32_t>(classOne.headValue)),
        nullptr);
    EXPECT_EQ(
        table.findItemSkin(classOne.baseSpecies, FACE_SLOT_KIND, static_cast<int32_t>(classOne.faceValue)),
        nullptr);
}

}  // namespace
