/*
 * Checks how a session builds its login packet, takes in the server's greeting and turns the two
 * into a scrambled login frame. buildLogin stores a plain packet, receiveGreeting stores the
 * greeting's values, and makeLoginFrame needs both and writes the scrambled result to a separate
 * packet. The key is the greeting's first word plus an addend from the shared network settings,
 * and a selector from the same settings decides whether the key is complemented. The last test
 * checks that making a session reseeds both random generators from the time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tovask/trandom.h"
#include "vantrel/net/vnetsettings.h"
#include "vantrel/net/vsession.h"

using namespace Vantrel;

namespace {

// Builds a 24-byte greeting: a header with the length in its first four bytes and zeros in the
// next four, then four little-endian words. Only the first word varies, because the login key is
// derived from it.
std::vector<uint8_t> greeting(uint32_t word) {
    std::vector<uint8_t> g(24, 0);
    storeLE32(g.data(), 24);
    storeLE32(g.data() + 8, word);
    storeLE32(g.data() + 12, 0xCAFEF00D);
    storeLE32(g.data() + 16, 0x01020304);
    storeLE32(g.data() + 20, 0xA0B0C0D0);
    return g;
}

class SessionTest : public ::testing::Test {
protected:
    // The settings are one shared object. The frame table changes the addend and the selector,
    // while the greeting test expects the default addend.
    void TearDown() override { NetSettings::instance().reset(); }
};

}  // namespace

TEST_F(SessionTest, LoginFrameBytesMatchTheHandComputedTable) {
    // Plain payload, password first: 06 00 00 00 'a' 'b' 'c' 'd' 'e' 00 | 04 00 00 00 'a' 'b' 'c' 00.
    // Eighteen bytes: four whole words and a trailing partial word of two bytes.
    struct Case {
        const char* name;
        uint32_t greetingWord, addend, selector;
        // 26 bytes are the 8 of the header, 4 + 6 for the password and 4 + 4 for the id. The key
        // runs over the payload without restarting at each string: in the first row 0x06 ^ 0xDE =
        // 0xD8 opens the payload, and the final 'c' at payload offset 16 meets the low key byte
        // again, 0x63 ^ 0xDE = 0xBD.
        uint8_t expected[26];
    } cases[] = {
        {"complemented key: 0x11111110 + 0x11 = 0x11111121, low five bits of key & selector = 1, "
         "word 0xEEEEEEDE",
         0x11111110,
         0x00000011,
         0x9E3779B1,
         {0x1A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00,  // header stays plain
          0xD8, 0xEE, 0xEE, 0xEE, 0xBF, 0x8C, 0x8D, 0x8A, 0xBB,
          0xEE, 0xEA, 0xEE, 0xDE, 0xEE, 0x8F, 0x8C, 0xBD, 0xEE}},
        {"plain key: 0x11111110 + 0x12 = 0x11111122, low five bits of key & selector = 0",
         0x11111110,
         0x00000012,
         0x9E3779B1,
         {0x1A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x24, 0x11, 0x11, 0x11, 0x43,
          0x73, 0x72, 0x75, 0x47, 0x11, 0x15, 0x11, 0x22, 0x11, 0x70, 0x73, 0x41, 0x11}},
        {"key wraps: 0xFFFFFFF0 + 0x31 = 0x00000021, complemented to 0xFFFFFFDE",
         0xFFFFFFF0,
         0x00000031,
         0x9E3779B1,
         {0x1A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0xD8, 0xFF, 0xFF, 0xFF, 0xBF,
          0x9D, 0x9C, 0x9B, 0xBB, 0xFF, 0xFB, 0xFF, 0xDE, 0xFF, 0x9E, 0x9D, 0xBD, 0xFF}},
    };
    for (const Case& c : cases) {
        NetSettings::instance().keyAddend = c.addend;
        NetSettings::instance().scrambleSelector = c.selector;
        SessionContext session;
        // The id is the first argument, although the password comes first in the packet.
        ASSERT_TRUE(session.buildLogin("abc", "abcde"));
        auto g = greeting(c.greetingWord);
        ASSERT_TRUE(session.receiveGreeting(g.data(), g.size()));
        Packet out;
        ASSERT_TRUE(session.makeLoginFrame(1, 4, &out)) << c.name;
        // This must stop the test on a mismatch, since the loop below reads 26 bytes.
        ASSERT_EQ(out.length(), 26u) << c.name;
        for (int k = 0; k < 26; ++k) {
            EXPECT_EQ(out.frame()[k], c.expected[k]) << c.name << " byte " << k;
        }
        // The session keeps the plain packet: a second frame for the same greeting is identical.
        Packet again;
        // Were the stored packet scrambled in place, this second call would XOR it with the same
        // key again and yield the plain text.
        ASSERT_TRUE(session.makeLoginFrame(1, 4, &again));
        EXPECT_EQ(std::memcmp(again.frame(), out.frame(), 26), 0) << c.name;
    }
}

TEST_F(SessionTest, LoginPacketHoldsPasswordThenIdWithTheirNuls) {
    SessionContext session;
    ASSERT_TRUE(session.buildLogin("abc", "abcde"));
    const Packet& login = session.loginPacket();
    EXPECT_EQ(login.length(), 26u);
    // Reading moves the cursor, so the strings are read from a copy; the session's own packet is
    // only lent as const.
    Packet copy;
    ASSERT_TRUE(copy.assign(login));
    char password[16], id[16];
    ASSERT_TRUE(copy.readString(password, sizeof password));
    ASSERT_TRUE(copy.readString(id, sizeof id));
    EXPECT_STREQ(password, "abcde");
    EXPECT_STREQ(id, "abc");
    // The counts include the NUL: 5 + 1 = 6 and 3 + 1 = 4. The second count sits at 8 + 4 + 6 =
    // 18. The raw bytes are checked because readString ends its result with a NUL even if none was
    // sent.
    EXPECT_EQ(loadLE32(login.frame() + 8), 6u);
    EXPECT_EQ(loadLE32(login.frame() + 18), 4u);
    EXPECT_EQ(login.frame()[17], 0);
    EXPECT_EQ(login.frame()[25], 0);
}

TEST_F(SessionTest, LoginThatCannotFitOneFrameIsRefused) {
    SessionContext session;
    std::string id(2000, 'i');
    std::string password(2078, 'p');  // 4 + 2079 + 4 + 2001 = 4088: fits exactly
    EXPECT_TRUE(session.buildLogin(id.c_str(), password.c_str()));
    EXPECT_EQ(session.loginPacket().length(), 4096u);
    SessionContext other;
    // One more character makes the payload 4089 bytes, one over the room.
    password.push_back('p');
    EXPECT_FALSE(other.buildLogin(id.c_str(), password.c_str()));
    // The password alone would still have fitted, so this also shows that a refused login does not
    // leave half its content in the packet.
    EXPECT_EQ(other.loginPacket().length(), 8u);
}

TEST_F(SessionTest, GreetingNeedsTwentyFourBytesAndKeepsItsValues) {
    SessionContext session;
    auto g = greeting(0x12345678);
    EXPECT_FALSE(session.receiveGreeting(g.data(), 23));
    EXPECT_FALSE(session.hasGreeting());
    storeLE32(g.data(), 0);  // the header is not examined
    ASSERT_TRUE(session.receiveGreeting(g.data(), 24));
    // The first value is eight bytes long and covers the greeting's words at offsets 8 and 12.
    EXPECT_EQ(loadLE32(session.greetingValue1()), 0x12345678u);
    EXPECT_EQ(loadLE32(session.greetingValue1() + 4), 0xCAFEF00Du);
    EXPECT_EQ(session.greetingValue2(), 0x01020304u);
    EXPECT_EQ(session.greetingValue3(), 0xA0B0C0D0u);
    EXPECT_EQ(session.loginKey(), 0x12345678u + NetSettings::DEFAULT_KEY_ADDEND);
    Packet out;
    // Here the login is built after the greeting, the reverse of the frame table, so both orders
    // have to work.
    ASSERT_TRUE(session.buildLogin("a", "b"));
    ASSERT_TRUE(session.makeLoginFrame(1, 4, &out));
    EXPECT_EQ(out.group(), 1);
    EXPECT_EQ(out.type(), 4);
}

TEST_F(SessionTest, EverySessionReseedsBothGeneratorsFromTheTime) {
    // What each generator yields after a session was made equals what it yields after seeding with
    // the calendar time, and differs from what the fixed seed before it gave.
    bool sameSecond = false;
    for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt) {
        Tovask::seedCongruentialGenerator(7);
        uint32_t fixedWord = Tovask::nextCongruentialWord();
        Tovask::seedBitGenerator(7);
        uint32_t fixedBits = Tovask::nextBits32();

        // Seeding with 7 again means that a session which did not reseed would give fixedWord and
        // fixedBits below.
        Tovask::seedCongruentialGenerator(7);
        Tovask::seedBitGenerator(7);
        uint32_t before = static_cast<uint32_t>(time(nullptr));
        { SessionContext session; }
        uint32_t sessionWord = Tovask::nextCongruentialWord();
        uint32_t sessionBits = Tovask::nextBits32();
        uint32_t after = static_cast<uint32_t>(time(nullptr));
        // If the second changed in between, the seed the session used could be either value, so
        // the attempt is dropped and tried again, up to three times.
        if (before != after) continue;
        sameSecond = true;
        Tovask::seedCongruentialGenerator(before);
        Tovask::seedBitGenerator(before);
        EXPECT_EQ(sessionWord, Tovask::nextCongruentialWord());
        EXPECT_EQ(sessionBits, Tovask::nextBits32());
        EXPECT_NE(sessionWord, fixedWord);
        EXPECT_NE(sessionBits, fixedBits);
    }
    // Without this the test would pass with nothing compared if every attempt had been dropped.
    EXPECT_TRUE(sameSecond);
}
