// Chat both ways, the server warnings and the ignored text over recording chat log, windows, social
// rules and sounds, with bare actors in the registry for the balloons.
#include <memory>

#include "imbrel/character/actor.h"
#include "imbrel/character/actormanager.h"
#include "imbrel/character/actorworld.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/session/chatlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/messagenotifier.h"
#include "imbrel/session/screenlesschatwindows.h"
#include "imbrel/world/interfacesound.h"
#include "netfixture.h"
#include "platform/pclock.h"
#include "platform/pcodepage.h"

using namespace nettest;

namespace {

// Keeps each 2D sound as "class id" in playing order, so a sound played twice appears as two equal
// entries.
class ChatSoundRecorder : public InterfaceSound {
public:
    void play2D(int soundClass, uint32_t id) override {
        played.push_back(std::to_string(soundClass) + " " + std::to_string(id));
    }
    std::vector<std::string> played;
};

// Records the lines sent to the shop and stall boxes in one list, with the kind (for the shop) and
// the colour in front of the text. Whether a shop or a visited stall is open is set by the test.
class ChatWindowsRecorder : public ScreenlessChatWindows {
public:
    bool shopOpen() const override { return shop; }
    void addShopChatLine(const char* text, int kind, uint32_t colour) override {
        calls.push_back("shop " + std::to_string(kind) + " " + std::to_string(colour) + " " + text);
    }
    void addStallChatLine(const char* text, uint32_t colour) override {
        calls.push_back("stall " + std::to_string(colour) + " " + text);
    }
    bool stallOpenAsVisitor() const override { return visiting; }
    // Compares whole names exactly and returns the first match. An id of 0 means that no member
    // has the name.
    int32_t findPartyMemberId(std::string_view name) const override {
        for (const auto& [n, id] : members)
            if (n == name) return id;
        return 0;
    }
    bool shop = false, visiting = false;
    std::vector<std::pair<std::string, int32_t>> members;
    std::vector<std::string> calls;
};

// Blocks a single combination, kind 1 to "foe", and allows the rest. A seller of 0 stands for no
// visited stall and makes visitedStallSeller return false.
class SocialRulesRecorder : public SocialRulesLink {
public:
    int checkWhisper(int kind, std::string_view target) const override {
        return kind == 1 && target == "foe" ? BLOCKED_NAME : ALLOWED;
    }
    bool selectedPlayer(int32_t&) const override { return false; }
    bool visitedStallSeller(int32_t& id) const override {
        id = seller;
        return seller != 0;
    }
    int32_t seller = 0;
};

// The 5/7 head and, with result 1, the counted text.
Bytes chatFrame(int32_t type, int32_t id, uint8_t result, uint8_t kind, const std::string& text = "") {
    // The head is 12 bytes: type at 0, id at 4, result at 8, kind at 9 and two zero bytes. With
    // result 1 the text length follows at 12 and the text at 16, without a NUL; other results end
    // after the head.
    Bytes b(12, 0);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(type >> (8 * i));
        b[4 + i] = static_cast<uint8_t>(id >> (8 * i));
    }
    b[8] = result;
    b[9] = kind;
    if (result == 1) {
        const uint32_t n = static_cast<uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
        b.insert(b.end(), text.begin(), text.end());
    }
    return b;
}

// Drives the chat code with recorders in place of the log, windows, rules and sounds. Packets go
// directly to onChat, so its return value can be checked as well.
class ChatTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // A fixed clock makes the balloon times exact: a line received at 50000 must show until
        // 55000.
        clock.now = 50'000;
        clock.install();
        MessageNotifier::instance().reset();
        hudLinks().chat = &panels;
        hudLinks().errorPanel = &panels;
        setInterfaceSound(&sound);
        ChatWindowsLink::install(&windows);
        SocialRulesLink::install(&social);
        own = addActor(1, Actor::TYPE_PLAYER, false);
        ActorWorld::current().playerData().actor = own;
    }
    void TearDown() override {
        // The pointer to the local player is cleared before ownActor frees him, and the links are
        // emptied before the recorders they point to are destroyed.
        ActorWorld::current().playerData().actor = nullptr;
        ActorManager::instance().clear();
        ownActor.reset();
        SocialRulesLink::install(nullptr);
        ChatWindowsLink::install(nullptr);
        setInterfaceSound(nullptr);
        MessageNotifier::instance().reset();
        Platform::setClockForTest(nullptr);
        NetTest::TearDown();
    }
    Actor* addActor(int32_t id, uint8_t type, bool registered = true) {
        auto* actor = new Actor();
        actor->setId(id);
        actor->setType(type);
        if (!registered) {
            // An unregistered actor belongs to ownActor, which holds one at a time. A second call
            // of this kind would free the first actor and leave own pointing at it. A registered
            // actor is handed to the registry and is not deleted here.
            ownActor.reset(actor);
            return actor;
        }
        ActorManager::instance().addActor(id, type, actor);
        return actor;
    }
    bool chat(const Bytes& payload) {
        auto* p = makeFrame(5, 7, payload);
        const bool result = NetHandler::instance().onChat(*p);
        delete p;
        return result;
    }

    Platform::FakeClock clock;
    RecordingPanels panels;
    ChatSoundRecorder sound;
    ChatWindowsRecorder windows;
    SocialRulesRecorder social;
    std::unique_ptr<Actor> ownActor;
    Actor* own = nullptr;
};

// A blocked whisper is refused before anything is sent. The cases after it check the outgoing
// frame 2/7 field by field, mainly how text over 99 bytes and names over 16 bytes are shortened.
TEST_F(ChatTest, SendChatRefusesBlockedWhispersAndCutsAtACharacterBoundary) {
    NetHandler& net = NetHandler::instance();
    EXPECT_FALSE(net.sendChat(1, "foe", "hello"));
    EXPECT_TRUE(sent.empty());
    // Once by the refusal, once more with the notice.
    EXPECT_EQ(sound.played, (std::vector<std::string>{"1 862010101", "1 862010101"}));
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"error 2 chat 2000"}));

    const std::string hangul = Platform::utf8ToCp949("가");
    ASSERT_EQ(hangul.size(), 2u);
    struct Case {
        const char* what;
        uint8_t kind;
        const char* target;
        std::string text;
        size_t count;
        std::string targetField;
    };
    // The text is cut at 99 bytes, but not through a two-byte character. After 98 single bytes the
    // lead byte would be the 99th, so the text ends at 98; after 97 the whole character fits and
    // the count is 99.
    const Case cases[] = {
        {"120 single bytes", 0, nullptr, std::string(120, 'a'), 99, ""},
        {"a lead byte at 99", 0, nullptr, std::string(98, 'a') + hangul + "bb", 98, ""},
        {"a whole character ending at 99", 2, "party", std::string(97, 'a') + hangul + "b", 99, "party"},
        {"a long target", 1, "abcdefghijklmnopqrst", "hi", 2, "abcdefghijklmnop"},
        {"empty text", 0, nullptr, "", 0, ""},
    };
    for (const Case& c : cases) {
        sent.clear();
        EXPECT_TRUE(net.sendChat(c.kind, c.target, c.text)) << c.what;
        ASSERT_EQ(sent.size(), 1u) << c.what;
        const Bytes& f = sent[0];
        // The header takes 8 bytes and the fixed part 22: the kind at 8, the target in 9 to 25 and
        // the text length at 26. The text starts at 30, so 99 bytes of text make a frame of 129.
        ASSERT_EQ(f.size(), 8 + 22 + c.count) << c.what;
        EXPECT_EQ(Vantrel::loadLE16(f.data() + 4), 2) << c.what;
        EXPECT_EQ(Vantrel::loadLE16(f.data() + 6), 7) << c.what;
        EXPECT_EQ(f[8], c.kind) << c.what;
        Bytes target(f.begin() + 9, f.begin() + 26);
        // The target field is 17 bytes, at most 16 characters and zeros after them, so the last
        // byte stays 0 even for the shortened 20-letter name.
        Bytes expected(17, 0);
        std::copy(c.targetField.begin(), c.targetField.end(), expected.begin());
        EXPECT_EQ(target, expected) << c.what;
        EXPECT_EQ(Vantrel::loadLE32(f.data() + 26), c.count) << c.what;
        EXPECT_EQ(std::string(f.begin() + 30, f.end()), c.text.substr(0, c.count)) << c.what;
    }
    // The trade-advert commands are accepted and send nothing: the server has no message for them.
    sent.clear();
    EXPECT_TRUE(net.sendTradeAdvert());
    EXPECT_TRUE(net.sendTradeAdvertText());
    EXPECT_TRUE(sent.empty()) << sent.size() << " frames went out";
}

TEST_F(ChatTest, LinesGoToTheirChannelsBoxesAndTabs) {
    struct Case {
        uint8_t kind;
        bool shop, visiting;
        int32_t seller;
        std::vector<std::string> log, windows;
    };
    // An open shop takes plain talk (kind 0) away from the log, while a whisper (kind 1) appears
    // in both places. Kind 4 needs a visited stall whose seller is speaker 5; kind 5 goes to the
    // stall box without that condition. Kind 7 shows nowhere, yet the handler still returns true.
    const Case cases[] = {
        {0, false, false, 0, {"chat 0 4294967295"}, {}},
        {0, true, false, 0, {}, {"shop 0 4294967295 line"}},
        {1, true, false, 0, {"chat 1 4291598847", "blink 1"}, {"shop 0 4291598847 line"}},
        {1, false, false, 0, {"chat 1 4291598847", "blink 1"}, {}},
        {2, false, false, 0, {"chat 2 4278255615", "blink 2"}, {}},
        {3, false, false, 0, {"chat 3 4281597798", "blink 3"}, {}},
        // Own-stall talk shows only in the visited stall of that speaker.
        {4, false, true, 5, {}, {"stall 4294967295 line"}},
        {4, false, true, 6, {}, {}},
        {4, false, false, 5, {}, {}},
        {5, false, false, 0, {}, {"stall 4294967295 line"}},
        {6, false, false, 0, {"chat 6 4278255360"}, {}},
        {7, false, false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        panels.calls.clear();
        windows.calls.clear();
        windows.shop = c.shop;
        windows.visiting = c.visiting;
        social.seller = c.seller;
        EXPECT_TRUE(chat(chatFrame(1, 5, 1, c.kind, "line")));
        EXPECT_EQ(panels.calls, c.log) << int(c.kind);
        EXPECT_EQ(windows.calls, c.windows) << int(c.kind);
    }
}

// The program's own social rules know the visited stall's seller from the item rules' copy of the
// stall contents: that seller's own-stall talk shows in the window, another player's does not.
TEST_F(ChatTest, TheVisitedSellersStallTalkReachesTheWindowThroughTheProgramsRules) {
    SocialRulesLink::install(nullptr);
    // Writes seller 5 straight into the stored stall contents at offset 12, where the program's
    // rules look the seller up.
    RecordBytes::putI32(ItemActionManager::instance().visitedStall(), 12, 5);
    windows.visiting = true;
    EXPECT_TRUE(chat(chatFrame(1, 5, 1, 4, "from the seller")));
    EXPECT_TRUE(chat(chatFrame(1, 6, 1, 4, "from another")));
    // The window still counts as open for a visitor after this, so the third line is dropped
    // because the seller is gone and not because the stall was closed.
    ItemActionManager::instance().reset();
    EXPECT_TRUE(chat(chatFrame(1, 5, 1, 4, "after the visit")));
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"stall 4294967295 from the seller"}));
}

// The program's social rules know the stall being visited from the item rules' stall reply: the
// owner's own-stall talk reaches the visitor's stall window, anyone else's does not, and before any
// visit no stall talk of kind 4 shows.
TEST_F(ChatTest, TheOwnersStallTalkReachesTheVisitorThroughTheProgramsRules) {
    SocialRulesLink::install(nullptr);
    ItemActionManager& items = ItemActionManager::instance();
    // Clears a seller that an earlier test may have left, since the first check depends on no
    // stall being visited.
    items.reset();
    windows.visiting = true;
    EXPECT_TRUE(chat(chatFrame(1, 77, 1, 4, "before")));
    EXPECT_TRUE(windows.calls.empty());

    // The stall's contents (1040 bytes) name the seller at 12.
    std::vector<uint8_t> contents(1040, 0);
    // The id is little-endian, so setting its low byte in a zeroed buffer is enough for 77. The
    // reply handler gets a bare pointer without a length, which is why the buffer has the full
    // 1040 bytes.
    contents[12] = 77;
    items.onStallContentsReply(contents.data());
    const struct {
        int32_t speaker;
        std::vector<std::string> shown;
    } cases[] = {{77, {"stall 4294967295 owner"}}, {78, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speaker);
        windows.calls.clear();
        EXPECT_TRUE(chat(chatFrame(1, c.speaker, 1, 4, "owner")));
        EXPECT_EQ(windows.calls, c.shown);
    }
    items.reset();
}

TEST_F(ChatTest, TalkAndPartyLinesFillTheSpeakersBalloons) {
    Actor* speaker = addActor(5, Actor::TYPE_PLAYER);
    Actor* member = addActor(12, Actor::TYPE_PLAYER);
    // The first word of a party line names the member, and this list turns it into actor 12. The
    // id in the frame is 5 throughout, so a balloon over 12 proves that the name decided.
    windows.members = {{"Bob", 12}};

    chat(chatFrame(1, 5, 1, 0, "hello"));
    EXPECT_EQ(speaker->chatText, "hello");
    EXPECT_EQ(speaker->chatUntil, 55'000u);

    // Moves the clock so that the party balloon ends at 55100, which cannot be confused with the
    // 55000 of the talk balloon.
    clock.advance(100);
    chat(chatFrame(1, 5, 1, 2, "Bob hi all"));
    EXPECT_EQ(member->partyText, "Bob hi all");
    EXPECT_EQ(member->partyUntil, 55'100u);
    EXPECT_TRUE(speaker->partyText.empty());

    // An unknown name, a line without a blank and a first word longer than a name match no member.
    for (const char* line : {"Carol hi", "Bob", "Bobbbbbbbbbbbbbbbb hi"}) {
        member->partyText.clear();
        chat(chatFrame(1, 5, 1, 2, line));
        EXPECT_TRUE(member->partyText.empty()) << line;
    }
    // Whispers and unknown speakers leave every balloon alone.
    speaker->chatText.clear();
    chat(chatFrame(1, 5, 1, 1, "psst"));
    chat(chatFrame(1, 99, 1, 0, "who"));
    chat(chatFrame(-1, 5, 1, 0, "bad type"));
    EXPECT_TRUE(speaker->chatText.empty());
}

TEST_F(ChatTest, FailedWhisperOnlyForTheOwnId) {
    // Each of these three frames misses one condition: another player's id, a kind that is not a
    // whisper, and a result other than 0. The notice needs the own id, kind 1 and result 0
    // together.
    chat(chatFrame(1, 77, 0, 1));
    chat(chatFrame(1, 1, 0, 0));
    chat(chatFrame(1, 1, 2, 1));
    EXPECT_TRUE(panels.calls.empty());
    EXPECT_TRUE(windows.calls.empty());

    chat(chatFrame(1, 1, 0, 1));
    ASSERT_EQ(panels.calls, (std::vector<std::string>{"chat 9 4294901760"}));
    EXPECT_EQ(panels.lines[0],
              Platform::utf8ToCp949("상대방이 게임에 접속되어 있지않아 전음을 보내지 못하였습니다"));

    panels.calls.clear();
    windows.shop = true;
    chat(chatFrame(1, 1, 0, 1));
    EXPECT_TRUE(panels.calls.empty());
    ASSERT_EQ(windows.calls.size(), 1u);
    // rfind with start position 0 can match at the very beginning alone, so this tests the prefix
    // and leaves the message text out.
    EXPECT_EQ(windows.calls[0].rfind("shop 0 4294901760 ", 0), 0u);
}

TEST_F(ChatTest, UnreadableTextsShowNothingAndEmptyATalkBalloon) {
    Actor* speaker = addActor(5, Actor::TYPE_PLAYER);
    // Three ways to be unreadable: a length of 150, over the limit of 100; a length of 6 with just
    // 3 bytes left in the frame; and a head of 10 bytes instead of 12. Each logs one line, and the
    // handler still returns true.
    Bytes longCount = chatFrame(1, 5, 1, 0, std::string(150, 'x'));
    Bytes pastFrame = chatFrame(1, 5, 1, 0, "abcdef");
    pastFrame.resize(pastFrame.size() - 3);
    Bytes shortHead(10, 0);
    for (const Bytes& frame : {longCount, pastFrame, shortHead}) {
        speaker->chatText = "old";
        speaker->chatUntil = 0;
        log.lines.clear();
        EXPECT_TRUE(chat(frame));
        EXPECT_TRUE(panels.calls.empty());
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // The head was whole for the first two: their balloon is emptied; a party line's is not.
    chat(longCount);
    EXPECT_EQ(speaker->chatText, "");
    EXPECT_EQ(speaker->chatUntil, 55'000u);
    speaker->partyText = "kept";
    Bytes party = chatFrame(1, 5, 1, 2, std::string(101, 'x'));
    chat(party);
    EXPECT_EQ(speaker->partyText, "kept");
    // 100 bytes is the longest line.
    chat(chatFrame(1, 5, 1, 0, std::string(100, 'y')));
    EXPECT_EQ(speaker->chatText, std::string(100, 'y'));
}

TEST_F(ChatTest, WarningsOneToSevenArePopupsAndTheGroupFourTextIsDropped) {
    NetHandler& net = NetHandler::instance();
    // Runs one step past both ends of the range: warnings 0 and 8 show nothing, while w from 1 to
    // 7 gives error 1200 + w.
    for (int w = 0; w <= 8; ++w) {
        auto* p = makeFrame(4, 100, Bytes{static_cast<uint8_t>(w)});
        EXPECT_TRUE(net.onServerWarning(*p));
        delete p;
    }
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"error 1201 popup 2000", "error 1202 popup 2000",
                                                      "error 1203 popup 2000", "error 1204 popup 2000",
                                                      "error 1205 popup 2000", "error 1206 popup 2000",
                                                      "error 1207 popup 2000"}));
    panels.calls.clear();
    // A text with its length in front, one of 100 bytes and an empty payload are all accepted with
    // true, and none of them reaches the panels.
    Bytes text = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    Bytes tooLong = {100, 0, 0, 0};
    tooLong.resize(104, 'x');
    for (const Bytes& b : {text, tooLong, Bytes{}}) {
        auto* p = makeFrame(4, 50000, b);
        EXPECT_TRUE(net.onIgnoredText(*p));
        delete p;
    }
    EXPECT_TRUE(panels.calls.empty());
}

}  // namespace
