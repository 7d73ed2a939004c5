// The friend window and its delete confirmations over the social rules: the slots names take and
// leave, the edit record's bytes, the exact block test, the thumb's ends, the refresh's wait, the
// notices of a full list, a missing selection and a name already listed, the whisper a friend's row
// starts, and the tab key.
#include <gtest/gtest.h>

#include <cstring>

#include "imbrel/windows/friendpanel.h"
#include "socialwindowfixture.h"
#include "vantrel/gui/vgucontrols.h"
#include "vantrel/gui/vgutextbox.h"

namespace friendwindowtest {
namespace {

using socialwindowtest::SocialWindowTest;

constexpr uint32_t TAB = 9, ESC = 27;

class FriendWindowTest : public SocialWindowTest {
protected:
    void SetUp() override {
        SocialWindowTest::SetUp();
        friends.createChildren();
        confirm.createChildren();
        cut.createChildren();
        friends.attachConfirms(&confirm, &cut);
        confirm.attachFriends(&friends);
        cut.attachFriends(&friends);
        confirm.setVisible(false);
        cut.setVisible(false);
        friends.showFriendList();
    }
    void TearDown() override {
        Vantrel::ImeInput::instance().setTextbox(nullptr);
        SocialWindowTest::TearDown();
    }
    bool click(Vantrel::GUComponent& window, const Vantrel::GUComponent* c) {
        return send(window, Vantrel::EVENT_MOUSE_CLICK, c);
    }
    Vantrel::GUComponent* control(int id) const { return findIn(&friends, id); }
    // The visible control of that id anywhere in the window's panels.
    static Vantrel::GUComponent* findIn(const Vantrel::GUPanel* panel, int id) {
        for (int i = 0; i < panel->childCount(); ++i) {
            Vantrel::GUComponent* c = panel->childAt(i);
            if (!c->isVisible()) continue;
            if (c->getId() == id) return c;
            if (auto* sub = dynamic_cast<Vantrel::GUPanel*>(c))
                if (Vantrel::GUComponent* found = findIn(sub, id)) return found;
        }
        return nullptr;
    }
    // The name typed into the shown list's box, then its add button.
    void add(int kind, const std::string& name) {
        if (kind == 0)
            friends.showFriendList();
        else
            friends.showBlockList();
        friends.nameBox(kind)->setText(name.c_str());
        release();
        click(friends, control(FriendPanel::ID_ADD_FRIEND + kind));
    }
    std::vector<socialtest::SentRequest> edits() {
        std::vector<socialtest::SentRequest> e = rules.sent;
        rules.sent.clear();
        return e;
    }

    FriendPanel friends;
    FriendConfirm confirm{GamePanel::uiAtlas(2)};
    CutConfirm cut{GamePanel::uiAtlas(2)};
};

TEST_F(FriendWindowTest, AddsTakeTheFirstEmptySlotAndCutNamesTo16Bytes) {
    friends.setEntry(0, "ann", 0, FriendPanel::WHITE);
    friends.setEntry(0, "bob", 1, FriendPanel::WHITE);
    friends.setEntry(0, "cid", 2, FriendPanel::WHITE);
    // A deleted friend leaves its slot empty and the count as it was.
    friends.clearEntry(2, "bob", 1);
    EXPECT_EQ(friends.friendCount(), 3);
    EXPECT_EQ(friends.friendEntry(1).name, "");
    add(0, "abcdefghijklmnopq");  // 17 bytes
    std::vector<socialtest::SentRequest> sent = edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].group, 2);
    EXPECT_EQ(sent[0].type, 49);
    const socialtest::Bytes& p = sent[0].payload;
    ASSERT_GE(p.size(), 19u);
    EXPECT_EQ(p[0], 0);  // a friend
    EXPECT_EQ(p[1], 1);  // the slot bob left
    EXPECT_EQ(std::string(p.begin() + 2, p.begin() + 18), "abcdefghijklmnop");
    EXPECT_EQ(p[18], 0);
    // The block list's first empty slot, kind 1.
    add(1, "eve");
    sent = edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], 1);
    EXPECT_EQ(sent[0].payload[1], 0);
}

TEST_F(FriendWindowTest, TheListsLoadFromThePlayersStoredBlock) {
    // 30 friend fields of 17 bytes, then 10 block fields; a name filling its field has no NUL and
    // must not run into the next one.
    uint8_t* stored = link.playerData().store.spare;
    std::memcpy(stored, "ann", 3);
    std::memcpy(stored + 17, "abcdefghijklmnopq", 17);
    std::memcpy(stored + 34, "cid", 3);
    std::memcpy(stored + 17 * 29, "last", 4);
    std::memcpy(stored + 510, "eve", 3);
    std::memcpy(stored + 510 + 17 * 9, "zed", 3);
    friends.loadLists();
    EXPECT_EQ(friends.friendEntry(0).name, "ann");
    EXPECT_EQ(friends.friendEntry(1).name, "abcdefghijklmnopq");
    EXPECT_EQ(friends.friendEntry(2).name, "cid");
    EXPECT_EQ(friends.friendEntry(3).name, "");
    EXPECT_EQ(friends.friendEntry(29).name, "last");
    EXPECT_EQ(friends.blockEntry(0).name, "eve");
    EXPECT_EQ(friends.blockEntry(9).name, "zed");
    EXPECT_EQ(friends.friendEntry(0).colour, FriendPanel::WHITE);
    EXPECT_EQ(friends.friendCount(), 30);
    EXPECT_EQ(friends.blockCount(), 10);
    EXPECT_TRUE(friends.isBlocked("zed"));
    // The on-line states are asked for.
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"2/54"}));
}

TEST_F(FriendWindowTest, NoticesForAFullListAMissingSelectionAndANameListed) {
    // 6: every friend slot taken.
    for (int i = 0; i < FriendPanel::FRIENDS; ++i)
        friends.setEntry(0, "f" + std::to_string(i), i, FriendPanel::WHITE);
    services.take();
    add(0, "newbie");
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 6"}));
    // 5: a delete with no name selected, and after a click on an empty row.
    friends.clearEntry(2, "f0", 0);
    friends.showBlockList();
    click(friends, control(FriendPanel::ID_FIRST_ROW));
    EXPECT_EQ(friends.selectedName(), "");
    EXPECT_TRUE(link.take().empty()) << "an empty row starts no whisper";
    click(friends, control(FriendPanel::ID_DELETE_BLOCK));
    EXPECT_TRUE(cut.isVisible());
    click(cut, cut.findChild(FriendDeleteConfirm::ID_OK));
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 5"}));
    // 4: the rules refuse a name the list shown already holds.
    rules.services.listed[{1, "bob"}] = 3;
    add(1, "bob");
    EXPECT_TRUE(edits().empty());
    EXPECT_TRUE(rules.services.contains("notice 4"));
}

TEST_F(FriendWindowTest, BlockedNamesCompareExactly) {
    friends.setEntry(1, "Bob", 4, FriendPanel::WHITE);
    struct Case {
        const char* name;
        bool blocked;
    };
    for (const Case& c :
         {Case{"Bob", true}, Case{"bob", false}, Case{"Bob ", false}, Case{"", false}, Case{"Bo", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(friends.isBlocked(c.name), c.blocked);
    }
    // findList looks in the list shown only.
    EXPECT_EQ(friends.findList("Bob"), -1);
    friends.showBlockList();
    EXPECT_EQ(friends.findList("Bob"), 4);
}

TEST_F(FriendWindowTest, TheThumbsEndsShowTheListsEnds) {
    for (int i = 0; i < FriendPanel::FRIENDS; ++i)
        friends.setEntry(0, "f" + std::to_string(i), i, FriendPanel::WHITE);
    links.leftDown = true;
    const Vantrel::GUPoint at = friends.getAbsolutePosition();
    auto dragTo = [&](int y) {
        Vantrel::Event e(0, Vantrel::EVENT_MOUSE_MOVE, static_cast<uint32_t>(at.x + 208),
                         static_cast<uint32_t>(y), 1, 0);
        friends.onEvent(&e);
    };
    dragTo(at.y + FriendPanel::TRACK_Y + FriendPanel::TRACK);
    EXPECT_EQ(friends.offset(), 20);
    dragTo(at.y + FriendPanel::TRACK_Y);
    EXPECT_EQ(friends.offset(), 0);
    // The arrows go the same way, one row a press.
    click(friends, control(FriendPanel::ID_DOWN));
    EXPECT_EQ(friends.offset(), 1);
    EXPECT_EQ(friends.thumbPosition(), 7);
    click(friends, control(FriendPanel::ID_UP));
    click(friends, control(FriendPanel::ID_UP));
    EXPECT_EQ(friends.offset(), 0);
    // The block list's thumb moves; its list stays.
    friends.showBlockList();
    click(friends, control(FriendPanel::ID_BLOCK_DOWN));
    EXPECT_EQ(friends.thumbPosition(), FriendPanel::TRACK);
    EXPECT_EQ(friends.offset(), 0);
}

TEST_F(FriendWindowTest, TheRefreshWaitsFiveMinutesAfterTheFirst) {
    services.take();
    click(friends, control(FriendPanel::ID_REFRESH));
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"2/54"}));
    release();
    rules.clock.advance(299'999);
    click(friends, control(FriendPanel::ID_REFRESH));
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 7"}));
    rules.clock.advance(1);
    click(friends, control(FriendPanel::ID_REFRESH));
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"2/54"}));
}

TEST_F(FriendWindowTest, AFriendsRowStartsAWhisperAndShowsTheState) {
    friends.setEntry(0, "bob", 0, FriendPanel::WHITE);
    uint8_t states[FriendPanel::FRIENDS] = {};
    std::fill(std::begin(states), std::end(states), static_cast<uint8_t>('0'));
    states[0] = '1';
    friends.setOnlineStates(states);
    friends.draw();
    // The top row shows the first entry.
    Vantrel::GUButton* top = friends.row(0, FriendPanel::ROWS - 1);
    EXPECT_EQ(top->getCaption(), "bob");
    EXPECT_EQ(top->getColor(), FriendPanel::ONLINE);
    EXPECT_EQ(friends.stateLabel(FriendPanel::ROWS - 1)->getText(), socialtest::cp949("접속중"));
    states[0] = '0';
    friends.setOnlineStates(states);
    friends.draw();
    EXPECT_EQ(friends.stateLabel(FriendPanel::ROWS - 1)->getText(), socialtest::cp949("비접속"));
    EXPECT_EQ(top->getColor(), FriendPanel::OFFLINE);
    click(friends, top);
    EXPECT_EQ(friends.selectedName(), "bob");
    EXPECT_EQ(link.take(), (std::vector<std::string>{"whisper bob"}));
    // The friend confirmation deletes the selected name from its slot.
    release();
    click(friends, control(FriendPanel::ID_DELETE_FRIEND));
    click(confirm, confirm.findChild(FriendDeleteConfirm::ID_OK));
    // The dialog stays until the reply.
    EXPECT_TRUE(confirm.isVisible());
    std::vector<socialtest::SentRequest> sent = edits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload[0], 2);
    EXPECT_EQ(sent[0].payload[1], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0].payload[2])), "bob");
}

TEST_F(FriendWindowTest, TabSwitchesTheListsAndEscHides) {
    EXPECT_TRUE(key(friends, Vantrel::EVENT_KEY_UP, TAB));
    EXPECT_TRUE(friends.blockListShown());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), friends.nameBox(1));
    EXPECT_TRUE(key(friends, Vantrel::EVENT_KEY_UP, TAB));
    EXPECT_TRUE(friends.friendListShown());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), friends.nameBox(0));
    // The name pasted from a world click lands in the shown list's box.
    friends.pasteName("dora");
    EXPECT_EQ(friends.nameBox(0)->getText(), "dora");
    EXPECT_TRUE(key(friends, Vantrel::EVENT_KEY_UP, ESC));
    EXPECT_FALSE(friends.isVisible());
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr);
    // An add reply while the window is closed leaves the text entry where it is.
    friends.focusNameInput();
    friends.showBlockList();
    EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), nullptr);
}

// A name pasted from the world is cut to the box's 16 bytes at a whole CP949 character: the box and
// the text entry never hold half a Hangul syllable.
TEST_F(FriendWindowTest, APastedNameIsCutToTheBoxAtAWholeCharacter) {
    const std::string ga = "\xB0\xA1";  // 가
    const struct Case {
        const char* name;
        std::string pasted, shown;
    } cases[] = {
        {"short", "dora", "dora"},
        {"eight syllables fill the box", ga + ga + ga + ga + ga + ga + ga + ga,
         ga + ga + ga + ga + ga + ga + ga + ga},
        {"a letter and eight syllables end inside the eighth", "a" + ga + ga + ga + ga + ga + ga + ga + ga,
         "a" + ga + ga + ga + ga + ga + ga + ga},
        {"sixteen letters and more", "abcdefghijklmnopq", "abcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        friends.pasteName(c.pasted);
        EXPECT_EQ(friends.nameBox(0)->getText(), c.shown);
        EXPECT_EQ(Vantrel::ImeInput::instance().getTextbox(), friends.nameBox(0));
        EXPECT_EQ(std::string(Vantrel::ImeInput::instance().getText()), c.shown);
    }
}

}  // namespace
}  // namespace friendwindowtest
