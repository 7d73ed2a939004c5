// The party window and the compact party window over the social rules: the rows as the records give
// them (the leader first, holes among the ids, stale records), the gauges, the join and level-up
// lines, the targets by row and by F5-F12, and which buttons send what for a leader and a member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/screen/hudservices.h"
#include "imbrel/windows/partypanel.h"
#include "socialwindowfixture.h"
#include "vantrel/gui/vgucontrols.h"

namespace partywindowstest {
namespace {

using socialwindowtest::SocialWindowTest;

constexpr int32_t OWN = 1, BOB = 2, CHAN = 3, DORA = 4;
constexpr uint32_t ESC = 27, F5 = 1019, F6 = 1020;

class PartyWindowsTest : public SocialWindowTest {
protected:
    void SetUp() override {
        SocialWindowTest::SetUp();
        rules.addPlayer(BOB, 15, "bob");
        rules.addPlayer(CHAN, 16, "chan");
        rules.addPlayer(DORA, 17, "dora");
        party.createChildren();
        party.createMemberSlots();
        mini.createChildren();
        party.attachCompact(&mini);
        mini.attachParty(&party);
    }
    void members(std::initializer_list<int32_t> list) {
        int32_t ids[8] = {};
        int i = 0;
        for (int32_t id : list) ids[i++] = id;
        party.setMembers(ids);
    }
    void update(int32_t id, const char* name, int16_t level, int32_t outer = 50, int32_t maxOuter = 100) {
        party.updateMember(id, name, 1, level, outer, 20, 30, maxOuter, 40, 60);
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        for (int r = 0; r < PartyPanel::MEMBERS; ++r)
            if (party.nameLabel(r)->isVisible()) names.push_back(party.nameLabel(r)->getText());
        return names;
    }
    std::vector<std::string> miniNames() const {
        std::vector<std::string> names;
        for (int r = 0; r < MiniParty::ROWS; ++r)
            if (!mini.nameLabel(r)->getText().empty()) names.push_back(mini.nameLabel(r)->getText());
        return names;
    }
    // A left button-up on a control of the window.
    bool up(Vantrel::GUComponent& window, const Vantrel::GUComponent* c) {
        return send(window, Vantrel::EVENT_MOUSE_UP, c);
    }
    // Three members, the player leading or not.
    void threeMembers(bool leading) {
        if (leading)
            members({OWN, BOB, CHAN});
        else
            members({BOB, OWN, CHAN});
        update(OWN, "self", 20);
        update(BOB, "bob", 15);
        update(CHAN, "chan", 16);
        rules.joinParty(77, leading);
        link.take();
        link.lines.clear();
    }

    PartyPanel party;
    MiniParty mini{GamePanel::uiAtlas(8)};
};

TEST_F(PartyWindowsTest, TheLeaderTakesRowZeroAndAJoinLineComesOnlyForANewRecord) {
    // The leader is listed third among the records; a hole stands between the ids.
    members({CHAN, 0, OWN, BOB});
    update(OWN, "self", 20);
    update(BOB, "bob", 15);
    update(CHAN, "chan", 16);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"chan", "self", "bob"}));
    EXPECT_EQ(miniNames(), (std::vector<std::string>{"chan", "self", "bob"}));
    EXPECT_EQ(party.getLeaderId(), CHAN);
    EXPECT_FALSE(party.isLeader());
    // Positions count the ids that are not zero.
    EXPECT_EQ(party.record(1)->position, 2);
    EXPECT_EQ(party.record(2)->position, 3);
    EXPECT_TRUE(party.leaderImage()->isVisible());
    EXPECT_TRUE(mini.leaderImage()->isVisible());
    // As a member the invite button shows its member image.
    EXPECT_EQ(party.button(PartyPanel::ID_INVITE)->getTexturePos().x, 661);
    EXPECT_EQ(party.button(PartyPanel::ID_INVITE)->getTexturePos().y, 762);
    ASSERT_EQ(link.lines.size(), 1u);
    EXPECT_EQ(link.lines[0], "bob" + socialtest::cp949("님이 새로 무리에 가입하였습니다!"));
    EXPECT_EQ(link.take(), (std::vector<std::string>{"party line FFFF6600"}));

    // The same list again: every id has its record, nobody is new.
    members({CHAN, 0, OWN, BOB});
    EXPECT_TRUE(link.take().empty());
    // A fourth member is.
    members({CHAN, OWN, BOB, DORA});
    EXPECT_EQ(link.lines.back(), "dora" + socialtest::cp949("님이 새로 무리에 가입하였습니다!"));

    // Without the player's own actor no row shows.
    link.ownPresent = false;
    party.refreshList();
    EXPECT_TRUE(rowNames().empty());
    EXPECT_TRUE(miniNames().empty());
}

// The leader's highlight lies under the leader's texts in both windows: drawn over them, its opaque
// image left the leader's row blank.
TEST_F(PartyWindowsTest, TheLeadersHighlightIsDrawnUnderTheLeadersTexts) {
    threeMembers(true);
    auto drawnAt = [](const Vantrel::GUPanel& window, const Vantrel::GUComponent* c) {
        for (int i = 0; i < window.childCount(); ++i)
            if (window.childAt(i) == c) return i;
        return -1;
    };
    // Window, highlight, the leader row's texts.
    const struct {
        const char* window;
        const Vantrel::GUPanel& panel;
        const Vantrel::GUComponent* highlight;
        std::vector<const Vantrel::GULabel*> texts;
    } cases[] = {
        {"party", party, party.leaderImage(), {party.nameLabel(0), party.classLabel(0), party.levelLabel(0)}},
        {"compact", mini, mini.leaderImage(), {mini.nameLabel(0), mini.levelLabel(0)}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.highlight->isVisible()) << c.window;
        EXPECT_EQ(c.texts[0]->getText(), "self") << c.window;
        const int under = drawnAt(c.panel, c.highlight);
        ASSERT_GE(under, 0) << c.window;
        for (const Vantrel::GULabel* text : c.texts) EXPECT_GT(drawnAt(c.panel, text), under) << c.window;
    }
}

TEST_F(PartyWindowsTest, GaugeWidthsWithinTheirBars) {
    struct Case {
        const char* name;
        int32_t current, maximum;
        int big, compact;
    };
    const Case cases[] = {
        {"half", 50, 100, 62, 51},
        {"maximum 0", 50, 0, 0, 0},
        {"above the maximum", 150, 100, 124, 102},
        {"negative current", -5, 100, 0, 0},
        {"negative maximum", 50, -100, 0, 0},
        // Read as 16-bit numbers: 65586 is 50.
        {"past 16 bits", 65586, 100, 62, 51},
    };
    members({OWN});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update(OWN, "self", 20, c.current, c.maximum);
        EXPECT_EQ(party.gauge(0, 0)->getSize().x, c.big);
        EXPECT_EQ(party.gauge(0, 0)->getSize().y, 5);
        EXPECT_EQ(mini.gauge(0, 0)->getSize().x, c.compact);
    }
    // A hit's gauges reach the record too; a player outside the party changes nothing.
    party.setMemberGauges(OWN, 100, 40);
    EXPECT_EQ(party.gauge(0, 0)->getSize().x, 124);
    EXPECT_EQ(party.gauge(0, 1)->getSize().x, 124);
    party.setMemberGauges(BOB, 0, 0);
    party.updateMember(BOB, "bob", 1, 15, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(party.findMemberName(BOB), nullptr);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"self"}));
}

TEST_F(PartyWindowsTest, ALevelUpLineOnlyOnARise) {
    members({OWN, BOB});
    struct Step {
        int16_t level;
        bool line;
    };
    // The first update (from 0) is no rise; an equal or lower level neither.
    const Step steps[] = {{5, false}, {6, true}, {6, false}, {4, false}, {9, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.level);
        link.lines.clear();
        update(BOB, "bob", s.level);
        if (s.line) {
            ASSERT_EQ(link.lines.size(), 1u);
            EXPECT_EQ(link.lines[0], "bob" + socialtest::cp949("님이") + std::to_string(s.level) +
                                         socialtest::cp949(" 로 레벨이 상승하였습니다!"));
        } else {
            EXPECT_TRUE(link.lines.empty());
        }
    }
}

// A member's name as a 17-byte field brings it (the packet's whole-character read) is kept to 16
// bytes at a whole character: no lone lead byte in the row, and the level-up line keeps its 「님이」.
TEST_F(PartyWindowsTest, ANameCutToSixteenBytesKeepsWholeCharacters) {
    members({OWN, BOB});
    const std::string ga = "\xB0\xA1", nim = socialtest::cp949("님이");
    const struct {
        const char* what;
        std::string sent, kept;
    } cases[] = {
        {"A and eight syllables: 17 bytes", "A" + ga + ga + ga + ga + ga + ga + ga + ga,
         "A" + ga + ga + ga + ga + ga + ga + ga},
        {"eight syllables: 16 bytes", ga + ga + ga + ga + ga + ga + ga + ga,
         ga + ga + ga + ga + ga + ga + ga + ga},
        {"sixteen letters and one more", "abcdefghijklmnopq", "abcdefghijklmnop"},
    };
    int16_t level = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        link.lines.clear();
        update(BOB, c.sent.c_str(), level);
        update(BOB, c.sent.c_str(), ++level);
        EXPECT_EQ(rowNames().back(), c.kept);
        ASSERT_EQ(link.lines.size(), 1u);
        EXPECT_EQ(link.lines[0].substr(0, c.kept.size() + nim.size()), c.kept + nim);
    }
}

TEST_F(PartyWindowsTest, RowsAndFunctionKeysTargetMembers) {
    // F5 with an empty row 0 selects nothing and is not taken.
    EXPECT_FALSE(key(party, Vantrel::EVENT_KEY_UP, F5));
    EXPECT_EQ(party.selectedId(), 0);
    threeMembers(true);
    EXPECT_TRUE(key(party, Vantrel::EVENT_KEY_UP, F6));
    EXPECT_EQ(party.selectedId(), BOB);
    EXPECT_TRUE(party.selectionImage()->isVisible());
    EXPECT_TRUE(up(party, party.button(2)));
    EXPECT_EQ(party.selectedId(), CHAN);
    EXPECT_TRUE(key(mini, Vantrel::EVENT_KEY_UP, F5));
    EXPECT_EQ(party.selectedId(), OWN);
    EXPECT_EQ(link.take(), (std::vector<std::string>{"target 2", "target 3", "target 1"}));
    // A member out of view is not targeted.
    rules.world.actors.erase({Actor::TYPE_PLAYER, BOB});
    EXPECT_FALSE(key(party, Vantrel::EVENT_KEY_UP, F6));
    EXPECT_TRUE(link.take().empty());
    // Removing the selected member hides both selections.
    party.removeMember(OWN);
    party.removeMember(CHAN);
    EXPECT_EQ(party.selectedId(), BOB);
    party.removeMember(BOB);
    EXPECT_EQ(party.selectedId(), 0);
    EXPECT_FALSE(party.selectionImage()->isVisible());
    EXPECT_FALSE(mini.selectionImage()->isVisible());
}

TEST_F(PartyWindowsTest, ALeaderSendsAndAMemberSendsNothing) {
    struct Case {
        const char* name;
        bool leading, compact;
        int id;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"leader invites the target", true, false, PartyPanel::ID_INVITE, {"2/35"}},
        {"leader expels", true, false, PartyPanel::ID_EXPEL, {"2/36"}},
        {"leader hands over", true, false, PartyPanel::ID_LEAD, {"2/37"}},
        {"member invites", false, false, PartyPanel::ID_INVITE, {}},
        {"member expels", false, false, PartyPanel::ID_EXPEL, {}},
        {"member hands over", false, false, PartyPanel::ID_LEAD, {}},
        {"member leaves", false, false, PartyPanel::ID_LEAVE, {"2/36"}},
        {"compact: leader invites the selected player", true, true, PartyPanel::ID_INVITE, {"2/35"}},
        {"compact: member invites", false, true, PartyPanel::ID_INVITE, {}},
        {"compact: follow does nothing", false, true, PartyPanel::ID_FOLLOW, {}},
        {"compact: leader expels", true, true, PartyPanel::ID_EXPEL, {"2/36"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocialState::instance() = SocialState();
        release();
        party.clearMembers();
        threeMembers(c.leading);
        party.setSelectedId(CHAN);
        // The big window invites the current target, the compact one the player the menu was on.
        SocialState::instance().setLastTargetedPlayer(c.compact ? 0 : DORA);
        SocialState::instance().setSelectedPlayerId(c.compact ? DORA : 0);
        takeSent();
        Vantrel::GUComponent& window = c.compact ? static_cast<Vantrel::GUComponent&>(mini) : party;
        Vantrel::GUComponent* b =
            c.compact ? static_cast<Vantrel::GUComponent*>(mini.button(c.id)) : party.button(c.id);
        EXPECT_TRUE(up(window, b));
        EXPECT_EQ(takeSent(), c.sent);
    }
}

TEST_F(PartyWindowsTest, RequestsNameTheirPlayers) {
    threeMembers(true);
    party.setSelectedId(CHAN);
    SocialState::instance().setLastTargetedPlayer(DORA);
    struct Case {
        int id;
        int32_t target;
    };
    for (const Case& c : {Case{PartyPanel::ID_INVITE, DORA}, Case{PartyPanel::ID_EXPEL, CHAN},
                          Case{PartyPanel::ID_LEAD, CHAN}}) {
        SCOPED_TRACE(c.id);
        release();
        rules.sent.clear();
        up(party, party.button(c.id));
        ASSERT_EQ(rules.sent.size(), 1u);
        EXPECT_EQ(RecordBytes::i32(rules.sent[0].payload.data(), 4), c.target);
    }
    // The player's own id is never expelled nor handed the lead.
    party.setSelectedId(OWN);
    release();
    rules.sent.clear();
    up(party, party.button(PartyPanel::ID_EXPEL));
    up(party, party.button(PartyPanel::ID_LEAD));
    EXPECT_TRUE(rules.sent.empty());
}

TEST_F(PartyWindowsTest, EightStaleRecordsLeaveNoRoomAndRowsStayEight) {
    for (int32_t id = 10; id < 18; ++id) rules.addPlayer(id, 20, ("p" + std::to_string(id)).c_str());
    members({OWN, 10, 11, 12, 13, 14, 15, 16});
    for (int32_t id = 10; id < 17; ++id) update(id, ("p" + std::to_string(id)).c_str(), 20);
    update(OWN, "self", 20);
    // A list naming a ninth player while the eight records still hold the earlier members: that id
    // takes no record, the others keep theirs.
    members({17, 10, 11, 12, 13, 14, 15, 16});
    for (int i = 0; i < PartyPanel::MEMBERS; ++i) EXPECT_NE(party.record(i)->actorId, 17);
    EXPECT_LE(rowNames().size(), 8u);
    EXPECT_EQ(rowNames().front(), "self");
}

TEST_F(PartyWindowsTest, CompactEscapeGoesToTheFirstSideWindowShown) {
    struct Case {
        std::vector<InGameWindow> shown;
        std::string sentTo;
    };
    const Case cases[] = {
        {{InGameWindow::FRIEND, InGameWindow::PARTY, InGameWindow::ITEM}, "key to partyPanel_"},
        {{InGameWindow::SKILL, InGameWindow::ITEM}, "key to itemPanel_"},
        {{InGameWindow::FRIEND, InGameWindow::STATUS}, "key to statusPanel_"},
        {{InGameWindow::FRIEND, InGameWindow::QUEST}, "key to questPanel_"},
        {{InGameWindow::FRIEND, InGameWindow::SKILL}, "key to skillPanel_"},
        {{InGameWindow::FRIEND}, "key to friendPanel_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentTo);
        hud.shown.clear();
        for (InGameWindow w : c.shown) hud.shown[w] = true;
        hud.take();
        key(mini, Vantrel::EVENT_KEY_UP, ESC);
        EXPECT_EQ(hud.take(), (std::vector<std::string>{c.sentTo}));
        EXPECT_TRUE(mini.isVisible());
    }
    hud.shown.clear();
    EXPECT_TRUE(key(mini, Vantrel::EVENT_KEY_UP, ESC));
    EXPECT_FALSE(mini.isVisible());
}

TEST_F(PartyWindowsTest, ClearingEmptiesBothWindows) {
    threeMembers(true);
    EXPECT_TRUE(party.isLeader());
    party.clearMembers();
    EXPECT_TRUE(rowNames().empty());
    EXPECT_TRUE(miniNames().empty());
    EXPECT_FALSE(party.leaderImage()->isVisible());
    EXPECT_FALSE(mini.leaderImage()->isVisible());
    EXPECT_EQ(party.getLeaderId(), 0);
    EXPECT_FALSE(party.isLeader());
    // Esc closes the big window with its sound.
    party.setOpen(true);
    services.take();
    EXPECT_TRUE(key(party, Vantrel::EVENT_KEY_UP, ESC));
    EXPECT_FALSE(party.isOpen());
    EXPECT_EQ(services.take(), (std::vector<std::string>{"sound 862020102"}));
}

}  // namespace
}  // namespace partywindowstest
