// What the peer answers about a player's pools it keeps: after a potion, a healing art, a level or a
// revival the next walk correction carries the pools the answer gave, never the ones before it, and
// the character list, the next entry and a restarted server go on from them. Hana of the demo
// account enters with 200 outer and 100 inner energy over a raw connection; a bandit that takes every
// blow strikes back as hard as each case asks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "../../support/demoarchive.h"
#include "../../support/rawclient.h"
#include "tools/mkdata/demoscript.h"
#include "tools/testserver/gamepeer.h"
#include "tools/testserver/peerbooks.h"
#include "tools/testserver/peercombat.h"
#include "tools/testserver/peeritems.h"

namespace peerpoolstest {
namespace {

using TestServer::Bytes;
using testsupport::RawClient;

constexpr int32_t HANA = 1000, BANDIT = 7101;
constexpr uint8_t POTION_SLOT = 2, HEALING_ART_INDEX = 4;
constexpr float HANA_X = 520.0f, HANA_Z = -9650.0f;

int16_t le16(const Bytes& b, size_t at) {
    return static_cast<int16_t>(b.at(at) | b.at(at + 1) << 8);
}

Bytes floats(uint8_t kind, float x, float z) {
    Bytes b(20, 0);
    b[0] = kind;
    std::memcpy(b.data() + 8, &x, 4);
    std::memcpy(b.data() + 12, &z, 4);
    return b;
}

class PeerPoolsTest : public ::testing::Test {
protected:
    // A peer with the demo's items and skills; a bandit whose strike back takes `blow`.
    void startPeer(int16_t blow, const std::string& records = "") {
        std::string error;
        loadScript();
        peer = std::make_unique<TestServer::GamePeer>(script);
        if (!records.empty()) {
            ASSERT_TRUE(peer->keepRecords(records, &error)) << error;
        }
        const Bytes items = enginegl::demoTable("items.txt", &error);
        const Bytes npcs = enginegl::demoTable("npcs.txt", &error);
        const Bytes skillTable = enginegl::demoTable("skills.txt", &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(TestServer::loadPeerItemTables(peer->items(), items, npcs, &error)) << error;
        TestServer::PeerSkillTable skills;
        ASSERT_TRUE(TestServer::loadPeerSkillTable(skills, skillTable, &error)) << error;
        peer->items().setSkills(skills);
        TestServer::PeerFighter& bandit = peer->combat().monster(BANDIT);
        bandit.outer = bandit.maxOuter = 30000;
        bandit.strikeDamage = blow;
        peer->openWorld();
        peer->setWorldTiming(0, 0);
        ASSERT_TRUE(peer->start());
    }
    void loadScript() {
        std::string error;
        script = TestServer::DemoScript();
        ASSERT_TRUE(script.parse(MkData::writeDemoScript(MkData::demoAccounts(), "127.0.0.1", 1), &error))
            << error;
    }
    // Logs Hana in and enters her: the login result (3/4).
    std::optional<Bytes> enter(RawClient& hana) {
        if (!hana.login("demo", "demo1234")) return std::nullopt;
        std::optional<Bytes> result = hana.until(3, 4);
        if (!result || !hana.send(TestServer::frameBytes(1, 9, {0})) || !hana.until(4, 1))
            return std::nullopt;
        return result;
    }
    // One blow at the bandit; its strike back has landed when this returns.
    static bool strike(RawClient& hana) {
        Bytes use(24, 0);
        use[18] = 1;
        std::memcpy(use.data() + 20, &BANDIT, 4);
        if (!hana.send(TestServer::frameBytes(2, 52, use))) return false;
        for (int action = 0; action < 2; ++action)
            if (!hana.until(5, 52)) return false;
        return true;
    }
    // A stop where Hana stands: the correction's outer and inner energy.
    static std::pair<int16_t, int16_t> correction(RawClient& hana, float x = HANA_X, float z = HANA_Z) {
        if (!hana.send(TestServer::frameBytes(2, 5, floats(1, x, z)))) return {-1, -1};
        const std::optional<Bytes> f = hana.until(4, 5);
        if (!f) return {-1, -1};
        return {le16(*f, 8 + 38), le16(*f, 8 + 40)};
    }
    static bool drink(RawClient& hana) {
        const Bytes use = {1, POTION_SLOT, 0, 0, 0, 0, 0, 0};
        const std::optional<Bytes> reply =
            hana.send(TestServer::frameBytes(2, 13, use)) ? hana.until(4, 13) : std::nullopt;
        return reply && (*reply)[8 + 8] == 1;
    }

    TestServer::DemoScript script;
    std::unique_ptr<TestServer::GamePeer> peer;
};

// Each grant after a blow, then a stop: the correction carries what the grant gave.
TEST_F(PeerPoolsTest, AWalkCorrectionCarriesWhatEachGrantGave) {
    struct Case {
        const char* name;
        int16_t blow;  // from 200 outer
        std::function<bool(RawClient&, TestServer::GamePeer&)> grant;
        int16_t outer, inner;
        float x, z;  // where the player stands after it
    };
    const Case cases[] = {
        {"a potion from the bag", 180, [](RawClient& c, TestServer::GamePeer&) { return drink(c); }, 170, 100,
         HANA_X, HANA_Z},
        {"a potion past the maximum", 30, [](RawClient& c, TestServer::GamePeer&) { return drink(c); }, 200,
         100, HANA_X, HANA_Z},
        {"the healing art, which drinks a potion for 5 inner energy", 180,
         [](RawClient& c, TestServer::GamePeer&) {
             Bytes use(20, 0);
             use[0] = HEALING_ART_INDEX;
             const std::optional<Bytes> action =
                 c.send(TestServer::frameBytes(2, 52, use)) ? c.until(5, 52) : std::nullopt;
             return action && (*action)[8 + 8] == 1;
         },
         170, 95, HANA_X, HANA_Z},
        {"a level gained", 180,
         [](RawClient& c, TestServer::GamePeer& p) {
             for (int kill = 0; kill < 3; ++kill) p.creditKill(HANA, 5);
             const std::optional<Bytes> up = c.until(5, 32);
             return up && le16(*up, 8 + 14) == 200 && le16(*up, 8 + 16) == 100;
         },
         200, 100, HANA_X, HANA_Z},
        {"a revival after a fall", 250,
         [](RawClient& c, TestServer::GamePeer&) {
             return c.send(TestServer::frameBytes(2, 3, {0, 0})) && c.until(4, 3).has_value();
         },
         200, 100, HANA_X, HANA_Z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startPeer(c.blow));
        RawClient hana(peer->port());
        ASSERT_TRUE(enter(hana).has_value());
        ASSERT_TRUE(strike(hana));
        ASSERT_TRUE(c.grant(hana, *peer));
        EXPECT_EQ(correction(hana, c.x, c.z), std::make_pair(c.outer, c.inner));
        // A second stop says the same: nothing the grant gave is taken back later.
        EXPECT_EQ(correction(hana, c.x, c.z), std::make_pair(c.outer, c.inner));
        peer->stop();
    }
}

// The pools play left are the character's: the character list shows them, the next entry and its
// corrections go on from them, and a server started again on the records file keeps the maxima, so
// that a potion still fills to 200.
TEST_F(PeerPoolsTest, ThePoolsGoOnInTheCharacterListTheNextEntryAndARestart) {
    const std::string path =
        ::testing::TempDir() + "/peerpools_" + std::to_string(::getpid()) + "_characters.rec";
    std::filesystem::remove(path);
    constexpr size_t OUTER = 8 + 3 + 56;  // Hana's outer energy in a login result or character list
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(180, path));
        RawClient hana(peer->port());
        ASSERT_TRUE(enter(hana).has_value());
        ASSERT_TRUE(strike(hana));
        ASSERT_TRUE(drink(hana));
        ASSERT_TRUE(hana.send(TestServer::frameBytes(2, 0, {})));
        const std::optional<Bytes> list = hana.until(3, 1);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(le16(*list, OUTER), 170);
        ASSERT_TRUE(hana.send(TestServer::frameBytes(1, 9, {0})) && hana.until(4, 1));
        EXPECT_EQ(correction(hana), std::make_pair(int16_t{170}, int16_t{100}));
        peer->stop();
        peer.reset();
    }
    ASSERT_NO_FATAL_FAILURE(startPeer(10, path));
    RawClient hana(peer->port());
    const std::optional<Bytes> login = enter(hana);
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(le16(*login, OUTER), 170);
    EXPECT_EQ(correction(hana), std::make_pair(int16_t{170}, int16_t{100}));
    ASSERT_TRUE(drink(hana));
    EXPECT_EQ(correction(hana), std::make_pair(int16_t{200}, int16_t{100})) << "the maximum stays 200";
    peer->stop();
    peer.reset();
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".lock");
}

}  // namespace
}  // namespace peerpoolstest
