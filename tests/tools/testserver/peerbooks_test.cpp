// The test peer's skill books: which book a learned list refuses and with the game's notice number,
// which entry a taught skill takes, the skill table read from its bytes, and a book used from the bag
// of the item model (taught once, refused the second time as a client fault).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/testserver/peerbooks.h"
#include "tools/testserver/peeritems.h"

namespace {

using TestServer::Bytes;
using TestServer::PeerLearned;
using TestServer::PeerSkillFacts;
using TestServer::PeerSkillTable;

// A skill record at its literal offsets: id 0, group 4, form 520, required group 1276, required skills
// 1280, kind 1302, the count of 8-byte entries after it at 1488.
Bytes skillRecord(int32_t id, int32_t group, uint8_t form, int16_t kind, int32_t required = 0,
                  int32_t requiredGroup = 0, uint8_t entries = 0) {
    Bytes b(1492 + 8u * entries, 0);
    std::memcpy(b.data(), &id, 4);
    std::memcpy(b.data() + 4, &group, 4);
    b[520] = form;
    std::memcpy(b.data() + 1276, &requiredGroup, 4);
    std::memcpy(b.data() + 1280, &required, 4);
    std::memcpy(b.data() + 1302, &kind, 2);
    b[1488] = entries;
    return b;
}

// A sword art in three forms (group 71, kind 5), a passive in two (group 72, kind 0), a strike that
// needs the sword art, a cast that needs a skill of group 72, a cast that needs the strike.
constexpr int32_t SWORD_1 = 7101, SWORD_2 = 7102, SWORD_3 = 7103, PASSIVE_1 = 7201, PASSIVE_2 = 7202,
                  STRIKE = 7301, CAST = 7401, FOLLOW = 7501, UNKNOWN = 9999;

PeerSkillTable demoTable() {
    Bytes all;
    for (const Bytes& r : {skillRecord(SWORD_1, 71, 1, 5), skillRecord(SWORD_2, 71, 2, 5, SWORD_1),
                           skillRecord(SWORD_3, 71, 3, 5), skillRecord(PASSIVE_1, 72, 1, 0, 0, 0, 2),
                           skillRecord(PASSIVE_2, 72, 2, 0), skillRecord(STRIKE, 0, 1, 1, SWORD_2),
                           skillRecord(CAST, 0, 1, 1, 0, 72), skillRecord(FOLLOW, 0, 1, 1, STRIKE)})
        all.insert(all.end(), r.begin(), r.end());
    PeerSkillTable table;
    std::string error;
    EXPECT_TRUE(TestServer::loadPeerSkillTable(table, all, &error)) << error;
    return table;
}

PeerLearned learnedOf(const std::vector<std::pair<int32_t, int16_t>>& entries) {
    PeerLearned l;
    for (size_t i = 0; i < entries.size(); ++i) {
        l.ids[i] = entries[i].first;
        l.values[i] = entries[i].second;
    }
    return l;
}

TEST(PeerBooks, TheTableIsReadPastEachRecordsEntriesAndACutRecordIsRefused) {
    const PeerSkillTable table = demoTable();
    ASSERT_EQ(table.size(), 8u);
    const PeerSkillFacts& sword2 = table.at(SWORD_2);
    EXPECT_EQ(sword2.group, 71);
    EXPECT_EQ(sword2.form, 2);
    EXPECT_EQ(sword2.kind, 5);
    EXPECT_EQ(sword2.required[0], SWORD_1);
    // The passive's two entries lie between it and the next record.
    EXPECT_EQ(table.at(PASSIVE_2).form, 2);
    EXPECT_EQ(table.at(CAST).requiredGroup, 72);

    struct Cut {
        const char* what;
        Bytes bytes;
    };
    Bytes entriesCut = skillRecord(PASSIVE_1, 72, 1, 0, 0, 0, 2);
    entriesCut.pop_back();
    Bytes recordCut = skillRecord(SWORD_1, 71, 1, 5);
    recordCut.resize(1491);
    for (const Cut& c : {Cut{"entries cut short", entriesCut}, Cut{"record cut short", recordCut}}) {
        SCOPED_TRACE(c.what);
        PeerSkillTable kept = table;
        std::string error;
        EXPECT_FALSE(TestServer::loadPeerSkillTable(kept, c.bytes, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.size(), 8u) << "a refused table leaves what was there";
    }
}

TEST(PeerBooks, ABookIsRefusedWithTheGamesNoticeOrTaughtIntoItsEntry) {
    const PeerSkillTable table = demoTable();
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int16_t>> learned;
        int32_t book;
        int refusal;
        int index;         // the entry taught (when not refused)
        int16_t value;     // that entry's value after
        int32_t replaced;  // what the entry held before (0 a free one)
    };
    const Case cases[] = {
        {"an unknown skill", {}, UNKNOWN, 122, -1, 0, 0},
        {"learned already", {{SWORD_1, 1}, {SWORD_2, 0}}, SWORD_2, 508, -1, 0, 0},
        {"two forms ahead of the one learned", {{SWORD_1, 1}}, SWORD_3, 512, -1, 0, 0},
        {"a required skill not complete", {{SWORD_1, 0}}, SWORD_2, 148, -1, 0, 0},
        {"a required skill's group not learned", {}, STRIKE, 506, -1, 0, 0},
        {"a required skill missing", {{SWORD_1, 1}}, FOLLOW, 506, -1, 0, 0},
        {"no skill of the required group", {{SWORD_1, 1}}, CAST, 147, -1, 0, 0},
        // The next form takes its group's entry and keeps its value.
        {"the next form of a general art", {{PASSIVE_1, 1}, {SWORD_1, 1}}, SWORD_2, 0, 1, 1, SWORD_1},
        {"the next form of a passive", {{SWORD_1, 1}, {0, 0}, {PASSIVE_1, 0}}, PASSIVE_2, 0, 2, 0, PASSIVE_1},
        // Any form of a levelled required skill counts; the skill takes the first free entry.
        {"a strike after the second sword form", {{SWORD_2, 1}, {0, 0}, {PASSIVE_1, 1}}, STRIKE, 0, 1, 0, 0},
        {"a cast once the passive's group is there", {{PASSIVE_2, 1}}, CAST, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerLearned learned = learnedOf(c.learned);
        EXPECT_EQ(TestServer::bookRefusal(table, c.book, learned), c.refusal);
        if (c.refusal != 0) continue;
        EXPECT_EQ(learned.ids[static_cast<size_t>(c.index)], c.replaced);
        EXPECT_EQ(TestServer::teachBook(table, c.book, learned), c.index);
        EXPECT_EQ(learned.ids[static_cast<size_t>(c.index)], c.book);
        EXPECT_EQ(learned.values[static_cast<size_t>(c.index)], c.value);
        EXPECT_EQ(TestServer::bookRefusal(table, c.book, learned), 508) << "taught once";
    }
    // A full list has no entry for a skill of its own.
    PeerLearned full;
    for (size_t i = 0; i < full.ids.size(); ++i) full.ids[i] = 1 + static_cast<int32_t>(i);
    full.ids[0] = SWORD_2;
    full.values[0] = 1;
    EXPECT_EQ(TestServer::teachBook(table, STRIKE, full), -1);
}

// The item model of a class-1 player with the book in bag slot 2: the use is answered, the book used
// up and its skill taught into the sword art's entry; the next book of it is refused as a client
// fault, with result 0.
TEST(PeerBooks, TheItemModelTeachesABookOnceAndRefusesItAfter) {
    constexpr int32_t BOOK = 1002001;
    TestServer::PeerItems items;
    TestServer::PeerItemFacts book;
    book.usedUp = true;
    book.teaches = SWORD_2;
    items.setItem(BOOK, book);
    items.setSkills(demoTable());
    TestServer::DemoCharacter c;
    c.info.assign(336, 0);
    Bytes bag(3 * 12, 0);
    for (int slot = 0; slot < 3; ++slot) {
        bag[slot * 12 + 3] = static_cast<uint8_t>(slot);  // column
        const int32_t item = BOOK, count = 1;
        std::memcpy(bag.data() + slot * 12 + 4, &item, 4);
        std::memcpy(bag.data() + slot * 12 + 8, &count, 4);
    }
    Bytes skills(16, 0);
    const int32_t first = SWORD_1, passive = PASSIVE_1;
    std::memcpy(skills.data(), &passive, 4);
    std::memcpy(skills.data() + 8, &first, 4);
    skills[12] = 1;
    c.worldBlocks = {{"bag", bag}, {"skills", skills}};
    items.load(c);
    ASSERT_EQ(items.learned().ids[1], SWORD_1);

    auto use = [&](uint8_t slot) {
        TestServer::Request r;
        r.group = 2;
        r.type = 13;
        r.name = "use item";
        r.valid = true;
        r.payload = Bytes(8, 0);
        r.payload[0] = 1;
        r.payload[1] = slot;
        const bool refused = !items.check(r).empty();
        const std::vector<Bytes> frames = items.answer(r, refused);
        return frames.empty() || frames[0].size() < 8 + 12 ? -1 : int{frames[0][8 + 8]};
    };
    EXPECT_EQ(use(2), 1);
    EXPECT_TRUE(items.faults().empty());
    EXPECT_EQ(items.bag(2).itemId, 0) << "the book is used up";
    const TestServer::PeerLesson lesson = items.takeLesson();
    EXPECT_EQ(lesson.index, 1);
    EXPECT_EQ(lesson.skillId, SWORD_2);
    EXPECT_EQ(lesson.value, 1);
    EXPECT_EQ(items.takeLesson().index, -1) << "one lesson a book";

    EXPECT_EQ(use(1), 0);
    ASSERT_EQ(items.faults().size(), 1u);
    EXPECT_NE(items.faults()[0].find("notice 508"), std::string::npos) << items.faults()[0];
    EXPECT_EQ(items.bag(1).itemId, BOOK) << "a refused book stays";
    EXPECT_EQ(items.takeLesson().index, -1);
}

}  // namespace
