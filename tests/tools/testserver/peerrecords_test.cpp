// The demo server keeps its characters: the progress the social rules count and the items the item
// rules keep go into the records the character list and the world entry send, and the accounts'
// records into a file the next run reads. A damaged or foreign file is refused with its reason and the
// demo starts afresh, never reading past what the file holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../support/demoarchive.h"
#include "../../support/rawclient.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peeritems.h"
#include "tools/testserver/peerrecords.h"
#include "tools/testserver/peersocial.h"

namespace peerrecordstest {
namespace {

using TestServer::Bytes;
using TestServer::DemoCharacter;
using TestServer::DemoScript;

DemoScript demoScript() {
    DemoScript script;
    std::string error;
    EXPECT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
        << error;
    return script;
}

int32_t le32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    return static_cast<int32_t>(v);
}

int16_t le16(const Bytes& b, size_t at) {
    return static_cast<int16_t>(b.at(at) | b.at(at + 1) << 8);
}

// The block of the name as the world entry lays it (the last of the name), or empty.
Bytes blockOf(const DemoCharacter& c, const std::string& name) {
    Bytes found;
    for (const auto& [n, bytes] : c.worldBlocks)
        if (n == name) found = bytes;
    return found;
}

std::string temporaryPath(const std::string& name) {
    const std::string path = ::testing::TempDir() + "/peerrecords_" + std::to_string(::getpid()) + "_" + name;
    for (const char* end : {"", ".bad", ".bad.1", ".bad.2", ".lock", ".new", ".link"})
        std::filesystem::remove(path + end);
    return path;
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The checksum at the end made again, for damage a checksum would not tell.
Bytes sealed(Bytes b) {
    b.resize(b.size() - 4);
    uint32_t h = 2166136261u;
    for (uint8_t byte : b) h = (h ^ byte) * 16777619u;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(h >> (8 * i)));
    return b;
}

// A file holds every account's characters, created and marked ones too, and gives them back; an
// account the file does not name keeps the demo's characters.
TEST(PeerRecords, TheFileGivesBackEveryCharacterItHolds) {
    DemoScript played = demoScript();
    ASSERT_GE(played.accounts.size(), 2u);
    DemoCharacter& hana = played.accounts[0].characters[0];
    hana.info[54] = 19;
    hana.stats[16] = 77;
    TestServer::recordBlock(hana, "money")[0] = 0x5A;
    TestServer::quickSlotToRecord(2, 2, 4, hana);
    played.accounts[0].characters[1].deletionMark = 1;
    DemoCharacter made;
    made.info.assign(TestServer::CHAR_INFO_BYTES, 0);
    made.info[0] = 'N';
    made.info[42] = 1;
    made.stats.assign(TestServer::CHAR_STATS_BYTES, 3);
    played.accounts[0].characters.push_back(made);
    DemoScript one = played;
    one.accounts.resize(1);

    DemoScript fresh = demoScript();
    std::string error;
    ASSERT_TRUE(TestServer::decodeRecords(TestServer::encodeRecords(one), fresh, &error)) << error;
    ASSERT_EQ(fresh.accounts[0].characters.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const DemoCharacter& want = played.accounts[0].characters[c];
        const DemoCharacter& got = fresh.accounts[0].characters[c];
        EXPECT_EQ(got.info, want.info);
        EXPECT_EQ(got.stats, want.stats);
        EXPECT_EQ(got.deletionMark, want.deletionMark);
        for (const char* name : {"map", "date", "stored", "bag", "money", "quick", "skills"})
            EXPECT_EQ(blockOf(got, name), blockOf(want, name)) << name;
    }
    EXPECT_EQ(fresh.accounts[0].characters[0].info[54], 19);
    EXPECT_EQ(blockOf(fresh.accounts[0].characters[0], "quick")[5], 4);
    EXPECT_EQ(fresh.accounts[1].characters[0].info, demoScript().accounts[1].characters[0].info)
        << "an account the file does not name starts as the demo made it";
}

// A file that cannot be trusted: each case damages the bytes of a good one (and seals it again where
// the damage is one a checksum would not tell), and the file is refused with its reason while the
// demo's characters stay as they were.
TEST(PeerRecords, ADamagedOrForeignFileIsRefusedWithItsReason) {
    DemoScript one = demoScript();
    one.accounts.resize(1);
    const Bytes good = TestServer::encodeRecords(one);
    // The first account starts after the mark (8), the version and the account count (2 + 2): its id
    // length, "demo", its character count, then Hana's 336 + 44 bytes, her mark and block count.
    constexpr size_t ID_LENGTH = 12, CHARACTERS = 17, HANA = 18, HANA_MARK = HANA + 380,
                     HANA_BLOCKS = HANA_MARK + 1;
    constexpr size_t FIRST_BLOCK = HANA_BLOCKS + 1;  // its name length, the name "map", its size
    auto seal = [](Bytes b) {
        b.resize(b.size() - 4);
        uint32_t h = 2166136261u;
        for (uint8_t byte : b) h = (h ^ byte) * 16777619u;
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(h >> (8 * i)));
        return b;
    };
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", [] { return Bytes(); }, "not a record file"},
        {"a text file", [] { return Bytes{'[', 'a', 'c', 'c', 'o', 'u', 'n', 't', ']', '\n', 'i', 'd'}; },
         "not a record file"},
        {"the mark alone", [&] { return Bytes(good.begin(), good.begin() + 8); }, "cut short"},
        {"another version",
         [&] {
             Bytes b = good;
             b[8] = 9;
             return seal(b);
         },
         "another version (9)"},
        {"a flipped byte",
         [&] {
             Bytes b = good;
             b[HANA + 54] ^= 1;
             return b;
         },
         "checksum"},
        {"cut in the middle", [&] { return seal(Bytes(good.begin(), good.begin() + HANA + 100 + 4)); },
         "cut short"},
        {"an account count past the end",
         [&] {
             Bytes b = good;
             b[10] = 200;
             return seal(b);
         },
         "id"},
        {"an account count past the limit",
         [&] {
             Bytes b = good;
             b[10] = 0xFF;
             b[11] = 0xFF;
             return seal(b);
         },
         "account count"},
        {"an empty id",
         [&] {
             Bytes b = good;
             b[ID_LENGTH] = 0;
             return seal(b);
         },
         "id"},
        {"an id longer than the file",
         [&] {
             Bytes b = good;
             b[ID_LENGTH] = 255;
             return seal(b);
         },
         "id"},
        {"another demo's account",
         [&] {
             Bytes b = good;
             b[ID_LENGTH + 1] = 'x';
             return seal(b);
         },
         "another demo: it names account 'xemo'"},
        {"six characters",
         [&] {
             Bytes b = good;
             b[CHARACTERS] = 6;
             return seal(b);
         },
         "character count"},
        {"a deletion mark 2",
         [&] {
             Bytes b = good;
             b[HANA_MARK] = 2;
             return seal(b);
         },
         "deletion mark 2"},
        {"a block count past the limit",
         [&] {
             Bytes b = good;
             b[HANA_BLOCKS] = 17;
             return seal(b);
         },
         "block count 17"},
        {"an unknown block",
         [&] {
             Bytes b = good;
             b[FIRST_BLOCK + 1] = 'z';
             return seal(b);
         },
         "block 'zap'"},
        {"a block past its place",
         [&] {
             Bytes b = good;
             b[FIRST_BLOCK + 4] = 5;
             b[FIRST_BLOCK + 5] = 0;
             return seal(b);
         },
         "'map' size"},
        {"a block past the end",
         [&] {
             Bytes b = good;
             b[FIRST_BLOCK + 4] = 4;
             b[FIRST_BLOCK + 5] = 0;
             return seal(Bytes(b.begin(), b.begin() + FIRST_BLOCK + 8 + 4));
         },
         "'map' size"},
        {"full pools past the limit",
         [&] {
             Bytes b = good;
             b[b.size() - 4 - 1] = 0x80;  // the last character's full inner energy, high byte
             return seal(b);
         },
         "full pools"},
        {"bytes after the accounts",
         [&] {
             Bytes b = good;
             b.insert(b.end() - 4, 0);
             return seal(b);
         },
         "1 bytes after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoScript script = demoScript();
        std::string error;
        EXPECT_FALSE(TestServer::decodeRecords(c.bytes(), script, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(script.accounts[0].characters[0].info, demoScript().accounts[0].characters[0].info);
        EXPECT_EQ(script.accounts[0].characters.size(), 2u);
    }

    // The server given such a file says why, starts afresh and keeps the file aside rather than
    // writing over it.
    const std::string path = temporaryPath("damaged");
    {
        std::ofstream out(path, std::ios::binary);
        out << "not records";
    }
    std::string error;
    {
        TestServer::GamePeer peer(demoScript());
        EXPECT_FALSE(peer.keepRecords(path, &error));
        EXPECT_NE(error.find("not a record file"), std::string::npos) << error;
        EXPECT_NE(error.find(path + ".bad"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
    }
    // A folder of that name is no record file, and stays where it is.
    std::filesystem::create_directory(path);
    TestServer::GamePeer again(demoScript());
    EXPECT_FALSE(again.keepRecords(path, &error));
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(path));
    std::filesystem::remove(path);
}

// The social rules' progress through the records and back: level, job, rank, faction, fame, stats,
// stage, experience, points, learned skills, the held quests with their counters where the demo
// quests' progress slots put them, the finished quests (the newest last) and the karma stage.
TEST(PeerRecords, ProgressGoesIntoTheRecordsAndComesBack) {
    std::string error;
    const Bytes quests = enginegl::demoTable("quests.txt", &error);
    const Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    TestServer::PeerSocial rules;
    ASSERT_TRUE(rules.loadQuestTables(quests, npcs, &error)) << error;
    TestServer::SocialPlayer p;
    p.level = 19;
    p.job = 1;
    p.jobRank = 2;
    p.faction = 1;
    p.fame = 1.5f;
    const int16_t stats[5] = {11, 12, 40, 14, 15};
    std::copy(stats, stats + 5, p.stats);
    p.stage = 1;
    p.experience = 60;
    p.statPoints = 5;
    p.skillPoints = 4;
    p.learned[0] = 100101;
    p.learned[7] = 100102;
    // Quest 2 (progress bytes 2-4) at step 1 with counters 3 and 2, in held slot 1; quest 4 (bytes
    // 6-8) in slot 3; quests 1 and 3 finished, 3 the newest.
    p.quests = {0, 2, 0, 4, 0, 0};
    p.questValues[2] = {1, 3, 2, 0, 0, 0};
    p.questValues[4] = {0, 1, 0, 0, 0, 0};
    p.completed = {1, 3};
    p.karmaStage = 1;

    DemoCharacter c = demoScript().accounts[0].characters[0];
    TestServer::progressToRecord(p, rules, c);
    EXPECT_EQ(c.info[54], 19);
    EXPECT_EQ(le16(c.info, 48), 1);
    EXPECT_EQ(c.info[52], 2);
    EXPECT_EQ(c.info[34], 1);
    EXPECT_EQ(c.stats[12], 1);
    EXPECT_EQ(le32(c.stats, 16), 60);
    EXPECT_EQ(le16(c.stats, 20), 5);
    EXPECT_EQ(le16(c.stats, 22), 4);
    EXPECT_EQ(le16(c.stats, 4), 40);
    const Bytes stored = blockOf(c, "stored");
    ASSERT_EQ(stored.size(), 1604u);
    EXPECT_EQ(le16(stored, 1524 + 2), 2);
    EXPECT_EQ(le16(stored, 1524 + 6), 4);
    EXPECT_EQ(Bytes(stored.begin() + 1548 + 2, stored.begin() + 1548 + 5), (Bytes{1, 3, 2}));
    EXPECT_EQ(Bytes(stored.begin() + 1548 + 6, stored.begin() + 1548 + 9), (Bytes{0, 1, 0}));
    for (size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(le16(stored, 1536 + 2 * slot), 0) << slot;
    EXPECT_EQ(le16(stored, 1536 + 8), 1);
    EXPECT_EQ(le16(stored, 1536 + 10), 3);
    EXPECT_EQ(le32(stored, 1600), 1);
    EXPECT_EQ(le32(blockOf(c, "skills"), 7 * 8), 100102);

    TestServer::SocialPlayer back;
    back.name = "kept";
    TestServer::progressFromRecord(c, rules, back);
    EXPECT_EQ(back.name, "kept");
    EXPECT_EQ(back.level, 19);
    EXPECT_EQ(back.job, 1);
    EXPECT_EQ(back.jobRank, 2);
    EXPECT_EQ(back.faction, 1);
    EXPECT_FLOAT_EQ(back.fame, 1.5f);
    EXPECT_TRUE(std::equal(stats, stats + 5, back.stats));
    EXPECT_EQ(back.stage, 1);
    EXPECT_EQ(back.experience, 60);
    EXPECT_EQ(back.statPoints, 5);
    EXPECT_EQ(back.skillPoints, 4);
    EXPECT_EQ(back.learned[7], 100102);
    EXPECT_EQ(back.quests, p.quests);
    EXPECT_EQ(back.questValues, p.questValues);
    EXPECT_EQ(back.completed, p.completed);
    EXPECT_EQ(back.karmaStage, 1);
    EXPECT_EQ(back.money, 1000000) << "the demo's money";
}

// Hana of the demo account, over a raw connection: what she bought, the link she made, the levels
// she gained and the skill points with them show in the character list after she left the world and
// in her next world entry, and a server started again on the same file gives them back.
TEST(PeerRecords, ThePlayKeptAcrossTheCharacterListAndARestart) {
    constexpr int32_t HANA = 1000, POTION = 1001001;
    constexpr uint8_t BAG_SLOT = 5;
    std::string error;
    const Bytes items = enginegl::demoTable("items.txt", &error);
    const Bytes npcs = enginegl::demoTable("npcs.txt", &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string path = temporaryPath("kept");
    auto startPeer = [&](TestServer::GamePeer& peer) {
        std::string why;
        EXPECT_TRUE(peer.keepRecords(path, &why)) << why;
        EXPECT_TRUE(TestServer::loadPeerItemTables(peer.items(), items, npcs, &why)) << why;
        peer.openWorld();
        peer.setWorldTiming(0, 0);
        return peer.start();
    };
    // Logs in (the 3/4 login result), enters Hana (the 4/1 world entry).
    auto enter = [](testsupport::RawClient& client, Bytes& login, Bytes& entry) {
        if (!client.login("demo", "demo1234")) return false;
        const std::optional<Bytes> result = client.until(3, 4);
        if (!result || !client.send(TestServer::frameBytes(1, 9, {0}))) return false;
        const std::optional<Bytes> world = client.until(4, 1);
        if (!world) return false;
        login = *result;
        entry = *world;
        return true;
    };
    // Hana's level and skill points in a login result (3 bytes, then 336 + 44 + 1 a character) and in
    // a character list (3 bytes, then 336 + 44).
    constexpr size_t LEVEL = 8 + 3 + 54, SKILL_POINTS = 8 + 3 + 336 + 22;
    // The world entry's money, Hana's bag slot and her quick slots.
    constexpr size_t MONEY = 8 + 3068, SLOT = 8 + 1628 + 12 * BAG_SLOT, QUICK = 8 + 3073;

    {
        TestServer::GamePeer peer(demoScript());
        ASSERT_TRUE(startPeer(peer));
        testsupport::RawClient hana(peer.port());
        Bytes login, entry;
        ASSERT_TRUE(enter(hana, login, entry));
        EXPECT_EQ(login[LEVEL], 12);
        EXPECT_EQ(le32(entry, MONEY), 1000000);
        // 2/19: three potions (the smith's entry 2 at 50) into a free slot; 2/17: quick slot 0 links
        // them, slot 3 the learned entry 1.
        Bytes buy(12, 0);
        buy[4] = 2;
        buy[5] = BAG_SLOT;
        buy[6] = 10;
        buy[7] = 7;
        buy[8] = 3;
        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 19, buy)));
        const std::optional<Bytes> bought = hana.until(4, 19);
        ASSERT_TRUE(bought.has_value());
        ASSERT_EQ((*bought)[8 + 8], 1);
        for (const Bytes& link : {Bytes{0, 1, BAG_SLOT}, Bytes{3, 2, 1}}) {
            ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 17, link)));
            ASSERT_TRUE(hana.until(4, 17).has_value());
        }
        // Three kills' worth: two stages and then level 13, with its skill point.
        for (int kill = 0; kill < 3; ++kill) peer.creditKill(HANA, 5);
        ASSERT_TRUE(hana.until(5, 32).has_value()) << "level 13";

        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 0, {})));
        const std::optional<Bytes> list = hana.until(3, 1);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ((*list)[LEVEL], 13);
        EXPECT_EQ(le16(*list, SKILL_POINTS), 4);
        ASSERT_TRUE(hana.send(TestServer::frameBytes(1, 9, {0})));
        const std::optional<Bytes> again = hana.until(4, 1);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(le32(*again, MONEY), 1000000 - 150);
        EXPECT_EQ(le32(*again, SLOT + 4), POTION);
        EXPECT_EQ(le32(*again, SLOT + 8), 3);
        EXPECT_EQ(Bytes(again->begin() + QUICK, again->begin() + QUICK + 8),
                  (Bytes{1, BAG_SLOT, 0, 0, 0, 0, 2, 1}));
        peer.stop();
    }

    TestServer::GamePeer restarted(demoScript());
    ASSERT_TRUE(startPeer(restarted));
    testsupport::RawClient hana(restarted.port());
    Bytes login, entry;
    ASSERT_TRUE(enter(hana, login, entry));
    EXPECT_EQ(login[LEVEL], 13);
    EXPECT_EQ(le16(login, SKILL_POINTS), 4);
    EXPECT_EQ(le32(entry, MONEY), 1000000 - 150);
    EXPECT_EQ(le32(entry, SLOT + 4), POTION);
    EXPECT_EQ(entry[QUICK + 6], 2);
    // The rules go on from there: the next level comes after three more kills, not from level 12.
    for (int kill = 0; kill < 3; ++kill) restarted.creditKill(HANA, 5);
    const std::optional<Bytes> up = hana.until(5, 32);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ((*up)[8 + 8], 14);
    restarted.stop();
}

// A file whose first account is whole but a later one damaged is not read in part: none of its
// accounts is taken, the first one's level included, and the server keeps the file aside.
TEST(PeerRecords, ADamagedFileOfSeveralAccountsLoadsNoneOfIt) {
    DemoScript played = demoScript();
    ASSERT_GE(played.accounts.size(), 3u);
    for (auto& account : played.accounts)
        for (DemoCharacter& c : account.characters) c.info[54] = 19;
    const Bytes good = TestServer::encodeRecords(played);
    // Where account k (from 0) starts: after the accounts before it, as a file of those alone holds
    // them without its checksum.
    auto accountAt = [&](size_t k) {
        DemoScript before = played;
        before.accounts.resize(k);
        return TestServer::encodeRecords(before).size() - 4;
    };
    // The first character's deletion mark of account k: its id's length and id, its character count,
    // the 336 + 44 bytes of the records.
    auto markOf = [&](size_t k) { return accountAt(k) + 1 + played.accounts[k].id.size() + 1 + 380; };
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"the second account's id", accountAt(1) + 1, 'x', "of another demo"},
        {"the third account's deletion mark", markOf(2), 2, "deletion mark 2"},
        {"the last account's character count",
         accountAt(played.accounts.size() - 1) + 1 + played.accounts.back().id.size(), 6, "character count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = good;
        damaged.at(c.at) = c.value;
        damaged = sealed(damaged);
        DemoScript script = demoScript();
        std::string error;
        EXPECT_FALSE(TestServer::decodeRecords(damaged, script, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(script.accounts, demoScript().accounts) << "an account was taken from the damaged file";

        // The server given the file: Hana of the first account is at the demo's level 12, not 19.
        const std::string path = temporaryPath("several");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(damaged.data()),
                      static_cast<std::streamsize>(damaged.size()));
        }
        TestServer::GamePeer peer(demoScript());
        EXPECT_FALSE(peer.keepRecords(path, &error));
        EXPECT_EQ(fileBytes(path + ".bad"), damaged);
        ASSERT_TRUE(peer.start());
        testsupport::RawClient hana(peer.port());
        ASSERT_TRUE(hana.login("demo", "demo1234"));
        const std::optional<Bytes> login = hana.until(3, 4);
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ((*login)[8 + 3 + 54], 12);
        peer.stop();
    }
}

// A save writes a new file and renames it over the old one: whoever still holds the old file (a hard
// link, an open descriptor) reads it whole as it was, and a write that cannot be made leaves the file
// as the last save wrote it.
TEST(PeerRecords, ASaveReplacesTheFileWholeRatherThanWritingIntoIt) {
    const std::string path = temporaryPath("beside");
    const Bytes first(5000, 0xA1), second(3000, 0xB2);
    std::string error;
    ASSERT_TRUE(TestServer::writeRecordFile(path, first, &error)) << error;
    std::filesystem::create_hard_link(path, path + ".link");
    std::ifstream held(path, std::ios::binary);
    ASSERT_TRUE(TestServer::writeRecordFile(path, second, &error)) << error;
    EXPECT_EQ(fileBytes(path), second);
    EXPECT_EQ(fileBytes(path + ".link"), first) << "the old file was written into";
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>()), first);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // A folder where the new file would go: the save fails with the reason, the file stays whole.
    std::filesystem::create_directory(path + ".new");
    EXPECT_FALSE(TestServer::writeRecordFile(path, first, &error));
    EXPECT_NE(error.find(path + ".new"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(path), second);
    std::filesystem::remove(path + ".new");
}

// A file that cannot be trusted is kept aside under a name no earlier one has: the second and third
// damaged files go to .bad.1 and .bad.2, and the first .bad keeps its bytes.
TEST(PeerRecords, EachDamagedFileIsKeptAsideWithoutWritingOverAnEarlierOne) {
    const std::string path = temporaryPath("aside");
    const std::string kept[] = {path + ".bad", path + ".bad.1", path + ".bad.2"};
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const Bytes damaged(100 + n, static_cast<uint8_t>('a' + n));
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(damaged.data()),
                      static_cast<std::streamsize>(damaged.size()));
        }
        TestServer::GamePeer peer(demoScript());
        std::string error;
        EXPECT_FALSE(peer.keepRecords(path, &error));
        EXPECT_NE(error.find(kept[n] + ")"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
        for (size_t before = 0; before <= n; ++before)
            EXPECT_EQ(fileBytes(kept[before]), Bytes(100 + before, static_cast<uint8_t>('a' + before)))
                << kept[before];
    }
}

// Two servers on one record file would each write over the other's saves: while one keeps the file,
// a second is refused it with the reason and keeps no records; once the first is gone, the file is
// free again.
TEST(PeerRecords, ASecondServerOnTheSameFileIsRefused) {
    const std::string path = temporaryPath("shared");
    std::string error;
    {
        TestServer::GamePeer first(demoScript());
        ASSERT_TRUE(first.keepRecords(path, &error)) << error;
        EXPECT_TRUE(first.keepsRecords());
        TestServer::GamePeer second(demoScript());
        EXPECT_FALSE(second.keepRecords(path, &error));
        EXPECT_NE(error.find("in use by another test server"), std::string::npos) << error;
        EXPECT_FALSE(second.keepsRecords());
        EXPECT_TRUE(first.keepsRecords());
    }
    TestServer::GamePeer later(demoScript());
    EXPECT_TRUE(later.keepRecords(path, &error)) << error;
    EXPECT_TRUE(later.keepsRecords());
}

// The full pools a character's record no longer shows come back from the file; a file of the first
// version, written before the file kept them, is still read, its records' pools the full ones.
TEST(PeerRecords, TheFullPoolsComeBackAndAFileOfTheFirstVersionIsStillRead) {
    DemoScript played = demoScript();
    played.accounts.resize(1);
    DemoCharacter& hana = played.accounts[0].characters[0];
    hana.worldBlocks.clear();
    played.accounts[0].characters.resize(1);
    hana.info[56] = 20;  // 20 outer energy left of 250
    hana.fullOuter = 250;
    hana.fullInner = 120;
    const Bytes current = TestServer::encodeRecords(played);
    DemoScript fresh = demoScript();
    std::string error;
    ASSERT_TRUE(TestServer::decodeRecords(current, fresh, &error)) << error;
    EXPECT_EQ(fresh.accounts[0].characters.at(0).fullOuter, 250);
    EXPECT_EQ(fresh.accounts[0].characters.at(0).fullInner, 120);
    EXPECT_EQ(fresh.accounts[0].characters.at(0).info[56], 20);

    // The first version: the same without the character's closing full pools (the four bytes before
    // the checksum: the one character has no blocks).
    Bytes first = current;
    first.erase(first.end() - 8, first.end() - 4);
    first[8] = 1;
    DemoScript older = demoScript();
    ASSERT_TRUE(TestServer::decodeRecords(sealed(first), older, &error)) << error;
    EXPECT_EQ(older.accounts[0].characters.at(0).fullOuter, 0);
    EXPECT_EQ(older.accounts[0].characters.at(0).info[56], 20);
}

}  // namespace
}  // namespace peerrecordstest
