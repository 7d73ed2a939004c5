// The loopback peer's demo accounts stand where the demo world has ground, clear of the map points,
// carry items and skills the tables have, and enter on a clear day.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "demoset.h"
#include "imbrel/character/playerdata.h"
#include "imbrel/character/playerstats.h"
#include "imbrel/data/charinfo.h"
#include "imbrel/data/item.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/data/skill.h"
#include "imbrel/world/gameclock.h"
#include "loaded.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"

namespace {

using demoset::entry;

TEST(DemoScript, EveryCharacterStandsOnAListedBlockClearOfMapPoints) {
    // The pointer is used after this statement ends, so it relies on entry handing back a string
    // that stays alive.
    const auto* list = reinterpret_cast<const uint8_t*>(entry("data/map000/dat/d000.lst").data());
    std::set<int32_t> blocks;
    for (uint32_t i = 0; i < RecordBytes::u32(list, 0); ++i) blocks.insert(RecordBytes::i32(list, 4 + 4 * i));
    const auto* points = reinterpret_cast<const uint8_t*>(entry("data/map000/map000.bin").data());
    // The size guards the raw reads below: sixteen x and z pairs from 8 up to 136, then sixteen
    // four-byte values from 136 up to 200.
    ASSERT_EQ(entry("data/map000/map000.bin").size(), 328u);
    std::set<std::string> ids;
    for (const MkData::DemoAccountSpec& a : MkData::demoAccounts()) {
        // The insert reports false for an id already in the set, so two accounts sharing one id
        // fail here.
        EXPECT_TRUE(ids.insert(a.id).second) << a.id;
        for (const MkData::DemoCharacterSpec& c : a.characters) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.mapId, 0);
            // The cast cuts towards zero, so negative coordinates are first moved down by one
            // block of 1024. A z of -9737 gives -10761 / 1024 = -10.5, cut to -10 and so block
            // 9990; without the shift it would be -9 and block 9991.
            const int bx = 10000 + static_cast<int>(c.x >= 0 ? c.x / 1024 : (c.x - 1024) / 1024);
            const int bz = 10000 + static_cast<int>(c.z >= 0 ? c.z / 1024 : (c.z - 1024) / 1024);
            // The list holds both numbers in one int32: block 10000, 9990 is 1000009990.
            EXPECT_TRUE(blocks.count(bx * 100000 + bz)) << bx << " " << bz;
            for (int p = 0; p < 16; ++p) {
                // A zero in the second table marks a point to pass over, whatever its coordinates
                // say.
                if (RecordBytes::u32(points, 136 + 4 * static_cast<size_t>(p)) == 0) continue;
                const float dx = RecordBytes::f32(points, 8 + 8 * static_cast<size_t>(p)) - c.x;
                const float dz = RecordBytes::f32(points, 12 + 8 * static_cast<size_t>(p)) - c.z;
                // The distance is taken on the ground plane from x and z; exactly 50 still passes.
                EXPECT_GE(std::sqrt(dx * dx + dz * dz), 50.0f) << "map point " << p;
            }
            // Job 2 is played by gender 2 only.
            if (c.characterClass == 2) {
                EXPECT_EQ(c.gender, 2);
            }
            EXPECT_NE(c.face, 0);  // a face of 0 marks a free slot
        }
    }
}

TEST(DemoScript, ThePeerReadsEveryAccountWithItsWorldBlocks) {
    TestServer::DemoScript script;
    std::string error;
    // The text goes straight from the writer to the peer's parser, so a change to the script
    // format has to be made on both sides.
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 11000), &error))
        << error;
    ASSERT_EQ(script.accounts.size(), MkData::demoAccounts().size());
    for (const auto& a : script.accounts) {
        for (const auto& c : a.characters) {
            EXPECT_EQ(c.worldBlocks.size(), 5u) << a.id;
            // Pools in the record (outer at 56, inner at 58): with 0 the first hit fells the player.
            EXPECT_GT(RecordBytes::i16(c.info.data(), 56), 0) << a.id;
            EXPECT_GT(RecordBytes::i16(c.info.data(), 58), 0) << a.id;
        }
    }
    // This has to stop the test when the list is empty, since the next line indexes it.
    ASSERT_EQ(script.servers.size(), 1u);
    EXPECT_EQ(script.servers[0].host, "127.0.0.1");
}

// The client cuts each pool down to what the character's stats allow on its four-second tick; the
// peer keeps the record's pools as the character's whole. A record above the client's maximum makes
// the two disagree from the first tick on.
TEST(DemoScript, EveryCharacterEntersWithinTheClientsMaxima) {
    TestServer::DemoScript script;
    std::string error;
    ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 11000), &error))
        << error;
    for (const auto& a : script.accounts) {
        for (const auto& c : a.characters) {
            SCOPED_TRACE(a.id);
            // The copy and setStatsFromRecord below get bare pointers without a length, so both
            // sizes must be settled first.
            ASSERT_EQ(c.info.size(), CharInfo::SIZE);
            ASSERT_EQ(c.stats.size(), PlayerData::STAT_RECORD_SIZE);
            PlayerData data;
            std::memcpy(data.info.data(), c.info.data(), CharInfo::SIZE);
            data.setStatsFromRecord(c.stats.data());
            EXPECT_GT(data.info.outer(), 0);
            // The maxima are worked out from the whole PlayerData, so the record and the stats
            // must both be filled in before this.
            EXPECT_LE(data.info.outer(), maxOuter(data));
            EXPECT_LE(data.info.inner(), maxInner(data));
            EXPECT_LE(data.stats.vigor, maxVigor(data));
        }
    }
}

TEST(DemoScript, TheStatRecordReadsBackAsTheClientReadsIt) {
    MkData::CharacterStats written;
    // Each field gets a value of its own, so two fields swapped between writer and reader show up
    // as a mismatch.
    written.strength = 11;
    written.dexterity = 12;
    written.vitality = 13;
    written.intellect = 14;
    written.agility = 15;
    written.vigor = 160;
    written.experience = 123456789;
    written.unspentPoints = 7;
    written.skillPoints = 9;
    const std::vector<uint8_t> record = MkData::encodeCharacterStats(written);
    ASSERT_EQ(record.size(), PlayerData::STAT_RECORD_SIZE);
    PlayerData data;
    data.setStatsFromRecord(record.data());
    EXPECT_EQ((std::vector<int>{data.stats.str, data.stats.dex, data.stats.vital, data.stats.inte,
                                data.stats.agil, data.stats.vigor}),
              (std::vector<int>{11, 12, 13, 14, 15, 160}));
    // The names differ on the two sides: experience comes back as statValue, unspentPoints as
    // statPoints and skillPoints as skillValue. The number is too large for 16 bits, so a narrower
    // field would show.
    EXPECT_EQ(data.stats.statValue, 123456789);
    EXPECT_EQ(data.stats.statPoints, 7);
    EXPECT_EQ(data.stats.skillValue, 9);
    EXPECT_EQ(data.stats.statByte, 0);
}

TEST(DemoScript, TheRolesTheWindowsNeedAreThere) {
    // The players list keeps pointers into this vector, so it must outlive them and not change
    // after they are taken. The loops go by reference for the same reason.
    const std::vector<MkData::DemoAccountSpec> all = MkData::demoAccounts();
    ASSERT_GE(all.size(), 7u);
    EXPECT_EQ(all[0].id, "demo");
    EXPECT_EQ(all[0].password, "demo1234");
    EXPECT_EQ(all[0].characters.size(), 2u);
    std::set<int> trainees;
    bool master = false, pupil = false;
    std::vector<const MkData::DemoCharacterSpec*> players;
    for (const auto& a : all) {
        for (const auto& c : a.characters) {
            if (c.characterClass == 0 && c.level == 12) trainees.insert(c.gender);
            master = master || (c.level == 36 && c.characterClass != 0);
            // Takes a job at a teacher, then a faction, then spends stat and skill points.
            pupil = pupil || (c.level == 36 && c.characterClass == 0 && c.stats.unspentPoints > 0 &&
                              c.stats.skillPoints > 0);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: user1 is taken, demo is not.
            if (a.id.rfind("user", 0) == 0) players.push_back(&c);
        }
    }
    EXPECT_EQ(trainees, (std::set<int>{1, 2}));
    EXPECT_TRUE(master);
    EXPECT_TRUE(pupil);
    // The distance checks index three players, so any other number has to end the test first.
    ASSERT_EQ(players.size(), 3u);
    for (const auto* p : players) EXPECT_GE(p->level, 14);
    auto distance = [](const MkData::DemoCharacterSpec* a, const MkData::DemoCharacterSpec* b) {
        return std::hypot(a->x - b->x, a->z - b->z);
    };
    // Who is A and who is B follows from the order of the accounts in demoAccounts.
    EXPECT_LT(distance(players[0], players[1]), 10.0f);  // B within reach of A
    EXPECT_LT(distance(players[0], players[2]), 100.0f);
    EXPECT_LT(distance(players[1], players[2]), 100.0f);
}

TEST(DemoScript, BagsAndSkillsNameTableRecordsAndTheDayIsClear) {
    // The result is not used; the call fills the tables that findItem and findSkill search, so the
    // test also works when it runs alone.
    demoset::loaded();
    for (const auto& a : MkData::demoAccounts()) {
        for (const auto& c : a.characters) {
            SCOPED_TRACE(c.name);
            for (const auto& item : c.bag) EXPECT_NE(findItem(item.item), nullptr) << item.item;
            bool incomplete = false;
            for (const auto& skill : c.skills) {
                EXPECT_NE(findSkill(skill.id), nullptr) << skill.id;
                incomplete = incomplete || skill.complete == 0;
            }
            // Every character needs at least one skill not yet complete, so one without skills
            // fails too.
            EXPECT_TRUE(incomplete);
        }
    }
    // Year 1, March 1st, noon: the weather code of that game day is clear all day.
    uint32_t day = 0, second = 0;
    ASSERT_TRUE(gameDayOfDate(1, 3, 1, 12, 0, day, second));
    // Only the last digit of the day picks the line, so days 3 and 13 both look for "3DAY ".
    const std::string key = std::to_string(day % 10) + "DAY ";
    const std::string& weather = entry("data/sky/map/weather0.txt");
    const size_t at = weather.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    // The codes run from behind the key to the end of the line. With no newline left the length
    // becomes huge, and substr stops at the end of the text.
    const std::string codes = weather.substr(at + key.size(), weather.find('\n', at) - at - key.size());
    size_t start = 0;
    while (start < codes.size()) {
        const size_t comma = codes.find(',', start);
        // After the last comma the length is huge again and takes the rest of the line. A piece
        // without a number makes stoi throw, which fails the test.
        EXPECT_LT(std::stoi(codes.substr(start, comma - start)), 10) << codes;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

}  // namespace
