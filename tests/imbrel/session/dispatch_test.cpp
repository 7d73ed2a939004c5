// Received packets: the dispatch table, the session replies, the lost-connection rule and the
// server's disconnect notice in every screen, and frames that lie about their size.
#include "netfixture.h"
#include "platform/pcodepage.h"

using namespace nettest;

namespace {

using DispatchTest = NetTest;

// Types with a handler, copied from the protocol's table.
const uint16_t GROUP4_HANDLED[] = {1,  2,  3,  4,  5,  12, 13, 14, 15, 16, 17, 19,  20,   21, 23,
                                   24, 25, 28, 29, 30, 35, 36, 37, 39, 40, 41, 42,  43,   44, 45,
                                   46, 47, 48, 49, 50, 54, 55, 56, 57, 58, 60, 100, 50000};
// Type 0 has a handler in this group, while 4/0 is among the silent cases of the next test. The
// expected list is built from these same arrays, so a wrong entry here shows up as a mismatch in
// world.reached.
const uint16_t GROUP5_HANDLED[] = {0,  1,  3,  5,  6,  7,  10, 11, 12, 13, 14, 15, 16, 18,
                                   28, 31, 32, 33, 34, 38, 39, 42, 51, 52, 53, 55, 57, 59};

// Sends each listed type once with an empty payload, group 4 first. Comparing the whole vector
// checks order as well as presence: a type that arrives twice, not at all or under the other group
// fails.
TEST_F(DispatchTest, EveryListedWorldTypeReachesItsHandlerAndThePacketGoesBack) {
    Vantrel::PacketPool::prefill();
    // Read after prefill and before the first receive, so the closing comparison measures only
    // what the packets did. One packet kept by a handler would leave the count one short.
    const size_t before = Vantrel::PacketPool::freeCount();
    for (uint16_t t : GROUP4_HANDLED) receive(4, t, {});
    for (uint16_t t : GROUP5_HANDLED) receive(5, t, {});
    std::vector<std::pair<uint16_t, uint16_t>> expected;
    for (uint16_t t : GROUP4_HANDLED) expected.push_back({4, t});
    for (uint16_t t : GROUP5_HANDLED) expected.push_back({5, t});
    EXPECT_EQ(world.reached, expected);
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(Vantrel::PacketPool::freeCount(), before);
}

// A null trace means the type is dropped without a word, otherwise exactly one trace must appear.
// Groups 4 and 5 name themselves in the text, an unknown type of group 3 stays silent, and the
// other groups share one general form.
TEST_F(DispatchTest, IgnoredAndUnknownTypesOnlyGoBackToThePool) {
    struct Case {
        uint16_t group, type;
        const char* trace;
    };
    // Traces are compared as whole strings, so the line ending counts: the text for group 5 has
    // none, the others end in a newline.
    const Case cases[] = {
        {4, 26, nullptr},
        {4, 0, nullptr},
        {4, 33, nullptr},
        {5, 8, nullptr},
        {5, 30, nullptr},
        {3, 2, nullptr},
        {3, 99, nullptr},
        {4, 7, "net group 4 error 7\n"},
        {5, 99, "net group 5 error 99"},
        {6, 1, "net error 6 1\n"},
        {1, 4, "net error 1 4\n"},
        {2, 10000, "net error 2 10000\n"},
    };
    Vantrel::PacketPool::prefill();
    const size_t before = Vantrel::PacketPool::freeCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.type));
        traces.clear();
        receive(c.group, c.type, Bytes(16, 0));
        if (c.trace) {
            EXPECT_EQ(traces, std::vector<std::string>{c.trace});
        } else {
            EXPECT_TRUE(traces.empty());
        }
    }
    // Checked once after the loop, because nothing in it clears these records: a single case that
    // reached the world, sent a reply or changed the state would still show here.
    EXPECT_TRUE(world.reached.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(control.stops, 0);
    EXPECT_EQ(GameState::instance().state(), STATE_INIT);
    EXPECT_EQ(Vantrel::PacketPool::freeCount(), before);
    // Other event types and codes are not the network handler's.
    Vantrel::Event key(0, Vantrel::EVENT_KEY_DOWN, 1, 0, 0);
    // Two different ways to miss: this one has another event type, the next has the network type
    // with a code that is not handled. Both must return false, whereas the connected and
    // disconnected codes return true in LostConnectionInEachState.
    Vantrel::Event notify(0, Vantrel::EVENT_NOTIFY, 100, 0, 0, 0, 0);
    Vantrel::Event other(0, Vantrel::EVENT_NETWORK, 103, 0, 0, 0, 0);
    EXPECT_FALSE(NetHandler::instance().handleEvent(&key));
    EXPECT_FALSE(NetHandler::instance().handleEvent(&notify));
    EXPECT_FALSE(NetHandler::instance().handleEvent(&other));
}

// In a type 4 reply, byte 0 says accepted or refused, byte 1 is the refusal code and byte 2 the
// number of entries. The refused frame {0, 3, 2} announces two characters but carries none, and
// the list must stay untouched.
TEST_F(DispatchTest, LoginResultFillsTrimmedCharactersOrTellsTheLoginWindow) {
    RecordingLogin login;
    NetHandler& net = NetHandler::instance();
    net.setLoginWindow(&login);
    GameState::instance().setState(STATE_LOAD);
    // Refused with code 3: the window hears it, nothing else changes.
    receive(3, 4, {0, 3, 2});
    EXPECT_EQ(login.replies, std::vector<int>{3});
    EXPECT_EQ(net.characters().info[0][0], 0);
    EXPECT_EQ(control.stops, 0);

    Bytes payload = {1, 0, 2};
    for (const Bytes& e : {characterEntry("  Hana ", 0x11, true, 1), characterEntry("Mir", 0x22, true, 0)}) {
        payload.insert(payload.end(), e.begin(), e.end());
    }
    // The refused half ran in STATE_LOAD, so the state is moved away first. Otherwise the check
    // for STATE_LOAD below would pass even if the accepted reply set nothing.
    GameState::instance().setState(STATE_INIT);
    receive(3, 4, payload);
    const CharacterList& list = net.characters();
    // The unnamed rest of the array is zero, so the comparison over the full field proves both
    // that the blanks on either side of "  Hana " are gone and that the freed bytes are zeroed.
    const uint8_t hana[CHARACTER_NAME_SIZE] = {'H', 'a', 'n', 'a'};
    EXPECT_EQ(std::memcmp(list.info[0], hana, CHARACTER_NAME_SIZE), 0);
    EXPECT_EQ(list.info[0][CHARACTER_STANCE_OFFSET], 0);  // the stance is cleared
    // The first byte after the name still has the entry's fill value, so trimming and padding stop
    // at the end of the name field. The 0x22 on the next line comes from the second entry, which
    // shows that the two were not mixed up.
    EXPECT_EQ(list.info[0][CHARACTER_NAME_SIZE], 0x11);
    EXPECT_EQ(list.stats[1][43], 0x22);
    EXPECT_EQ(list.deletionMarks[0], 1);
    EXPECT_EQ(list.deletionMarks[1], 0);
    EXPECT_EQ(GameState::instance().state(), STATE_LOAD);
    EXPECT_EQ(control.stops, 1);
    // Each reply resumed the keep-alive with one packet at once.
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(DispatchTest, CharacterListsKeepWholeEntriesOfAtMostFive) {
    NetHandler& net = NetHandler::instance();
    // Each slot is made to look occupied, so that the slots beyond the two received ones must be
    // cleared by the reply rather than happen to be empty.
    for (int i = 0; i < CHARACTER_SLOTS; ++i) net.characters().info[i][0] = 'x';
    net.characters().deletionMarks[4] = 1;
    Bytes two = {0, 0, 2};
    for (const char* name : {"A", "B"}) {
        const Bytes e = characterEntry(name, 5, false);
        two.insert(two.end(), e.begin(), e.end());
    }
    receive(3, 1, two);
    // A reference to the handler's own list, so the checks after the later frames see what each of
    // them changed.
    const CharacterList& list = net.characters();
    EXPECT_EQ(list.info[1][0], 'B');
    for (int i = 2; i < CHARACTER_SLOTS; ++i) EXPECT_EQ(list.info[i][0], 0) << i;
    EXPECT_EQ(list.deletionMarks[4], 1);  // the marks stay
    EXPECT_EQ(GameState::instance().state(), STATE_SELECT);
    EXPECT_EQ(GameState::instance().error(), ERR_UNKNOWN);

    // A count of 7 takes 5, with a log line; a cut sixth entry is never read.
    Bytes seven = {1, 0, 7};
    for (int i = 0; i < 7; ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        const Bytes e = characterEntry(name.c_str(), 6, true);
        seven.insert(seven.end(), e.begin(), e.end());
    }
    // The frame becomes 3 + 381 * 5 + 100 = 2008 bytes: the header, five whole entries and 100
    // bytes of the sixth. Both limits meet here, yet only one log line may result.
    seven.resize(3 + 381 * 5 + 100);
    log.lines.clear();
    receive(3, 4, seven);
    EXPECT_EQ(list.info[4][0], 'e');
    EXPECT_EQ(log.lines.size(), 1u);

    // Three announced, two and a half sent: the whole two are kept, the cut one logged.
    Bytes cut = {0, 0, 3};
    for (const char* name : {"P", "Q", "R"}) {
        const Bytes e = characterEntry(name, 7, false);
        cut.insert(cut.end(), e.begin(), e.end());
    }
    cut.resize(cut.size() - 200);
    log.lines.clear();
    receive(3, 1, cut);
    EXPECT_EQ(list.info[1][0], 'Q');
    // The seven-entry frame left 'c' in this slot, so zero proves that the cut third entry was not
    // copied in part and that the old character was removed as well.
    EXPECT_EQ(list.info[2][0], 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Type 6 answers a creation and type 7 a deletion mark. The recorded calls are compared in order:
// type 6 ends the waiting first, type 7 only after the list has been refreshed.
TEST_F(DispatchTest, SelectRepliesReachTheSelectWindow) {
    RecordingSelect select;
    NetHandler::instance().setSelectWindow(&select);
    struct Case {
        Bytes frame;
        uint16_t type;
        std::vector<std::string> calls;
        std::vector<std::pair<intptr_t, intptr_t>> posted;
    };
    // A refused creation always posts 2203 with the code from byte 1, but what the window shows
    // depends on that code: 206 gives a notice and resets the form, 208 gives a notice only, 211
    // neither. For type 7, a first byte of 1 adds "marked" before "list".
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, 6, {"not waiting", "created"}, {}},
        {{0, 206, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         6,
         {"not waiting", "notice 1105 2000", "reset form"},
         {{2203, 206}}},
        {{0, 211, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, {"not waiting"}, {{2203, 211}}},
        {{0, 208, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, {"not waiting", "notice 1107 2000"}, {{2203, 208}}},
        {{1, 0, 1, 0, 0, 0, 0, 0}, 7, {"marked", "list", "not waiting"}, {}},
        {{0, 0, 2, 0, 0, 0, 0, 0}, 7, {"list", "not waiting"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.frame[1]));
        select.calls.clear();
        control.posted.clear();
        receive(3, c.type, c.frame);
        EXPECT_EQ(select.calls, c.calls);
        EXPECT_EQ(control.posted, c.posted);
    }
}

// What a lost connection does depends on the state and on a reason already set. While loading, 202
// and 203 leave the state alone and are used up (reason back to 0), and another nonzero reason
// waits 10000 without a login reply. In the other states a reason of 0 becomes 15 and a set one is
// kept, as with 7. The chat line appears only from select and game.
TEST_F(DispatchTest, LostConnectionInEachState) {
    struct Case {
        int state, reason;
        int endState, endError, endReason;
        uint32_t delay;  // 0: nothing queued
        int reply;       // the login reply shown, 0 none
        bool chatLine;
        bool cameUp = true;  // the connection's connected event came before it closed
    };
    const Case cases[] = {
        {STATE_LOAD, 0, STATE_ERROR, ERR_LOGIN, 0, 5000, 201, false},
        // Nobody at the game server's port (or something that is no game server): the login reply
        // that says the server cannot be reached, not the one of a wrong password.
        {STATE_LOAD, 0, STATE_ERROR, ERR_LOGIN, 0, 5000, 209, false, false},
        {STATE_LOAD, 203, STATE_LOAD, ERR_UNKNOWN, 0, 0, 0, false},
        {STATE_LOAD, 202, STATE_LOAD, ERR_UNKNOWN, 0, 0, 0, false},
        {STATE_LOAD, 5, STATE_ERROR, ERR_LOGIN, 5, 10000, 0, false},
        {STATE_SELECT, 0, STATE_ERROR, ERR_UNKNOWN, 15, 5000, 0, true},
        {STATE_GAME, 7, STATE_ERROR, ERR_UNKNOWN, 7, 5000, 0, true},
        {STATE_QUIT, 0, STATE_QUIT, ERR_UNKNOWN, 15, 5000, 0, false},
        {STATE_ERROR, 0, STATE_ERROR, ERR_UNKNOWN, 15, 5000, 0, false},
    };
    RecordingLogin login;
    RecordingPanels panels;
    NetHandler& net = NetHandler::instance();
    net.setLoginWindow(&login);
    hudLinks().chat = &panels;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " reason " + std::to_string(c.reason) +
                     (c.cameUp ? " connected" : " never connected"));
        GameState& gs = GameState::instance();
        // Clears what the row before left behind. The first rows end with ERR_LOGIN, which would
        // otherwise still be there when a later row expects ERR_UNKNOWN.
        gs.reset();
        gs.setState(c.state);
        gs.setReason(c.reason);
        login.replies.clear();
        panels.calls.clear();
        control.queued.clear();
        // The second row skips this event right after a row that had it. It gets reply 209 instead
        // of 201 only if the earlier connection is no longer remembered.
        if (c.cameUp) {
            Vantrel::Event up(0, Vantrel::EVENT_NETWORK, Vantrel::NET_CONNECTED, 0, 1, 0, 0);
            EXPECT_TRUE(net.handleEvent(&up));
        }
        Vantrel::Event lost(0, Vantrel::EVENT_NETWORK, Vantrel::NET_DISCONNECTED, 3, 1, 0, 0);
        EXPECT_TRUE(net.handleEvent(&lost));
        EXPECT_EQ(gs.state(), c.endState);
        EXPECT_EQ(gs.error(), c.endError);
        EXPECT_EQ(gs.reason(), c.endReason);
        if (c.delay) {
            EXPECT_EQ(control.queued, (std::vector<std::pair<uint32_t, int>>{{c.delay, 10001}}));
        } else {
            EXPECT_TRUE(control.queued.empty());
        }
        EXPECT_EQ(login.replies, c.reply ? std::vector<int>{c.reply} : std::vector<int>{});
        // 4294901760 is 0xFFFF0000 in decimal, as the recorder prints the value passed with the
        // line.
        EXPECT_EQ(panels.calls,
                  c.chatLine ? std::vector<std::string>{"chat 9 4294901760"} : std::vector<std::string>{});
        if (c.chatLine) {
            EXPECT_EQ(panels.lines.back(), Platform::utf8ToCp949("서버와 접속이 끊어졌습니다."));
        }
    }
}

// The server's notice is one byte, the reason. Reason 0 leads to STATE_QUIT on each screen. On the
// login and select screens 203 is shown and the state stays, so nothing is queued, but in the game
// 202 ends in STATE_ERROR without a popup. The delay is 5000 in the game and 10000 on the other
// two.
TEST_F(DispatchTest, ServerDisconnectNoticeInEachScreen) {
    enum Shown { LOGIN, SELECT, GAME };
    struct Case {
        Shown screen;
        int reason;
        int endState, endReason;
        uint32_t delay;
        std::vector<std::string> shown;  // login replies, select notices and error popups
    };
    const Case cases[] = {
        {LOGIN, 0, STATE_QUIT, 0, 10000, {}},
        {LOGIN, 3, STATE_ERROR, 3, 10000, {}},
        {LOGIN, 202, STATE_LOAD, 202, 0, {"login 202"}},
        {LOGIN, 203, STATE_LOAD, 203, 0, {"login 203"}},
        {SELECT, 0, STATE_QUIT, 0, 10000, {}},
        {SELECT, 3, STATE_ERROR, 3, 10000, {"notice 1107 2000"}},
        {SELECT, 203, STATE_SELECT, 203, 0, {"notice 1107 2000"}},
        {GAME, 0, STATE_QUIT, 0, 5000, {}},
        {GAME, 3, STATE_ERROR, 3, 5000, {"error 1203 popup 2000"}},
        {GAME, 202, STATE_ERROR, 202, 5000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " reason " + std::to_string(c.reason));
        RecordingLogin login;
        RecordingSelect select;
        RecordingPanels panels;
        NetHandler& net = NetHandler::instance();
        GameState& gs = GameState::instance();
        gs.reset();
        // The recorders live for one pass only, so both window pointers are set again each time,
        // to null for a screen that is not shown. A pointer kept from the pass before would refer
        // to a destroyed object.
        net.setLoginWindow(c.screen == LOGIN ? &login : nullptr);
        net.setSelectWindow(c.screen == SELECT ? &select : nullptr);
        hudLinks().errorPanel = &panels;
        player.present = c.screen == GAME;
        // The state deliberately disagrees with the screen: the select window runs in STATE_GAME
        // and the game in STATE_SELECT. The rows pass only if the screen is told by the windows
        // and the player present, not by the state.
        gs.setState(c.screen == LOGIN ? STATE_LOAD : c.screen == SELECT ? STATE_GAME : STATE_SELECT);
        const int startState = gs.state();
        control.queued.clear();
        receive(3, 100, {static_cast<uint8_t>(c.reason)});
        // STATE_LOAD and STATE_SELECT in the table stand for "unchanged". The row {SELECT, 203}
        // starts in STATE_GAME because of the swap above and must still be there afterwards.
        EXPECT_EQ(gs.state(),
                  c.endState == STATE_LOAD || c.endState == STATE_SELECT ? startState : c.endState);
        EXPECT_EQ(gs.reason(), c.endReason);
        if (c.endState == STATE_QUIT || c.endState == STATE_ERROR) {
            EXPECT_EQ(gs.error(), ERR_UNKNOWN);
        }
        if (c.delay) {
            EXPECT_EQ(control.queued, (std::vector<std::pair<uint32_t, int>>{{c.delay, 10001}}));
        } else {
            EXPECT_TRUE(control.queued.empty());
        }
        std::vector<std::string> shown;
        for (int r : login.replies) shown.push_back("login " + std::to_string(r));
        for (const std::string& s : select.calls) shown.push_back(s);
        for (const std::string& s : panels.calls) shown.push_back(s);
        EXPECT_EQ(shown, c.shown);
    }
}

// The payload is a four-byte count, low byte first, then the text. A count from 1 to 100 that the
// frame really holds is shown; anything else is dropped with one log line.
TEST_F(DispatchTest, AnnouncementsReachTheBannerOnlyWhenReadable) {
    RecordingPanels panels;
    receive(3, 50000, {2, 0, 0, 0, 'h', 'i'});  // no banner yet: dropped
    EXPECT_TRUE(panels.lines.empty());
    hudLinks().announce = &panels;
    receive(3, 50000, {2, 0, 0, 0, 'h', 'i'});
    EXPECT_EQ(panels.lines, std::vector<std::string>{"hi"});
    EXPECT_EQ(panels.calls, std::vector<std::string>{"notice 4294967040"});
    struct Case {
        const char* name;
        Bytes payload;
    };
    // All 101 bytes are present, so this frame can only be refused for its length. The frame of
    // 100 below is the longest accepted text. In the table, 0xA0, 0x0F reads as 0x0FA0 = 4000 with
    // just two bytes behind it.
    Bytes hundredOne = {101, 0, 0, 0};
    hundredOne.resize(4 + 101, 'a');
    Bytes hundred = {100, 0, 0, 0};
    hundred.resize(4 + 100, 'b');
    const Case bad[] = {
        {"empty", {0, 0, 0, 0}},
        {"claims 4000 bytes", {0xA0, 0x0F, 0, 0, 'x', 'y'}},
        {"101 bytes", hundredOne},
        {"no count", {1, 0}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        receive(3, 50000, c.payload);
        // The one line is the earlier "hi": no bad frame may add to it.
        EXPECT_EQ(panels.lines.size(), 1u);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    receive(3, 50000, hundred);
    EXPECT_EQ(panels.lines.back(), std::string(100, 'b'));
}

// Every session reply one byte shorter than its layout: nothing acted on, one log line each.
TEST_F(DispatchTest, ShortSessionFramesAreDroppedBeforeAnyFieldIsUsed) {
    RecordingLogin login;
    RecordingSelect select;
    NetHandler& net = NetHandler::instance();
    net.setLoginWindow(&login);
    net.setSelectWindow(&select);
    struct Case {
        uint16_t type;
        size_t size;
    };
    // Each size is one below the least the reply needs: 3 bytes for the lists, 12 and 8 for the
    // select replies, 1 for the disconnect notice and 4 for an announcement's count.
    const Case cases[] = {{1, 2}, {4, 2}, {6, 11}, {7, 7}, {100, 0}, {50000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GameState::instance().reset();
        log.lines.clear();
        // Filled with 1 rather than 0, so that a handler which read the first byte too early would
        // take type 4 as accepted or type 100 as reason 1, and the state or reason checks would
        // catch it.
        Bytes payload(c.size, 1);
        receive(3, c.type, payload);
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(GameState::instance().state(), STATE_INIT);
        EXPECT_EQ(GameState::instance().reason(), 0);
        EXPECT_TRUE(login.replies.empty());
        EXPECT_TRUE(select.calls.empty());
        EXPECT_EQ(control.stops, 0);
        EXPECT_TRUE(control.queued.empty());
        EXPECT_TRUE(control.posted.empty());
    }
}

}  // namespace
