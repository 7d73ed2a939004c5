// The skill windows' rules apart from any window: the class icon list, the atlas and background a
// character gets, where the parts of an entry lie by its shape, the tabs' looks, the marks of a
// general entry, the description's pieces and the walk down following skills.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "imbrel/data/tablecore.h"
#include "imbrel/windows/skilltrees.h"
#include "skillfixture.h"
#include "tovask/tlog.h"

namespace skilltreestest {
namespace {

using namespace SkillTrees;

// Flattens the atlases to one string, so a single comparison checks ids, class, kind, path and
// order at once. An entry reads id:class/kind[file] and ends in a blank, which is why expected
// strings end in one too; an empty map gives an empty string.
std::string atlasText(const IconAtlasMap& atlases) {
    std::string text;
    for (const auto& [id, a] : atlases)
        text += std::to_string(id) + ":" + std::to_string(a.skillClass) + "/" +
                std::to_string(a.factionKind) + "[" + a.file + "] ";
    return text;
}

TEST(SkillIconList, CommentsNegativeIdsQuotesAndAnUnfinishedBlock) {
    struct Case {
        const char* name;
        const char* text;
        const char* atlases;
    };
    const Case cases[] = {
        {"comments and a negative id",
         "# the atlases\nSKILL\n{\n# 600 1 1 \"hidden.dds\"\n-5 1 1 \"negative.dds\"\n601 1 1 "
         "\"data/ui/a.dds\"\n}\n",
         "601:1/1[data/ui/a.dds] "},
        {"quotes go, a blank inside stays", "SKILL\n{\n602 2 3 \"data/ui/b c.dds\"\n}\n",
         "602:2/3[data/ui/b c.dds] "},
        {"ends before the closing brace", "SKILL\n{\n601 1 1 \"x.dds\"\n602 1 2 \"y.dds\"",
         "601:1/1[x.dds] 602:1/2[y.dds] "},
        {"nothing after the block counts", "SKILL\n{\n601 1 1 \"x.dds\"\n}\n700 1 1 \"after.dds\"\n",
         "601:1/1[x.dds] "},
        {"a line short of a file is skipped", "SKILL\n{\n603 1\n604 2 2 \"z.dds\"\n}\n", "604:2/2[z.dds] "},
        {"CR LF lines", "SKILL\r\n{\r\n601 1 1 \"x.dds\"\r\n}\r\n", "601:1/1[x.dds] "},
        {"no block without SKILL", "{\n601 1 1 \"x.dds\"\n}\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since the cases share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atlasText(parseIconList(c.text)), c.atlases);
    }
}

TEST(SkillIconList, AMissingFileSaysSoOnTheConsoleAndLeavesNothing) {
    // Stands in for the table files and finds nothing, so the test does not depend on what lies on
    // disk.
    setTableFileSource([](const std::string&, std::vector<uint8_t>&) { return false; });
    std::ostream& console = Tovask::standardOutput();
    std::ostringstream captured;
    std::streambuf* kept = console.rdbuf(captured.rdbuf());
    const bool loaded = loadIconList("data/ui/skillicon/none.txt");
    // The console must get its own buffer back before captured goes out of scope, or later output
    // would go through a dangling pointer. Restoring ahead of the first expectation also lets
    // failures print normally.
    console.rdbuf(kept);
    // The source outlives the test, so it is reset here; otherwise table reads in later tests
    // would fail too.
    setTableFileSource(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_NE(captured.str().find("cannot find Skill file data/ui/skillicon/none.txt"), std::string::npos)
        << captured.str();
    EXPECT_TRUE(iconAtlases().empty());
}

TEST(SkillIconList, TheAtlasAndTheBackgroundByClassFactionAndAlignment) {
    // Class 1 has kinds 1, 2 and 3, class 2 only kind 1 and class 3 only kind 2, so the cases
    // below can ask for kinds that a class lacks.
    const IconAtlasMap atlases = parseIconList(
        "SKILL\n{\n601 1 1 \"a\"\n602 1 2 \"b\"\n603 1 3 \"c\"\n604 2 1 \"d\"\n605 3 2 \"e\"\n}\n");
    struct Case {
        int skillClass, faction;
        float karma;
        // The expected ids, with 0 for a null result; no atlas in the list has id 0.
        int32_t atlas, background;
    };
    const Case cases[] = {
        {1, 0, 0.0f, 601, 601},                            // no faction: the first of the class
        {1, 1, 0.0f, 601, 601},  {1, 1, -0.5f, 603, 601},  // below 0: the fallen kind
        {1, 2, 0.0f, 602, 602},  {1, 2, -1.0f, 603, 602}, {2, 2, 0.0f, 0, 0},
        {3, 0, -3.0f, 605, 605}, {4, 0, 0.0f, 0, 0},      {1, 3, 0.0f, 0, 603},  // faction 3 is no faction
        {0, 0, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skillClass) + " " + std::to_string(c.faction) + " " +
                     std::to_string(c.karma));
        // Faction is looked at before karma: class 3 with faction 0 and karma -3 still gets 605,
        // the first of its class, although it has no kind 3. With faction 1 or 2, a karma of -0.5
        // is already enough to turn 601 into 603.
        const IconAtlas* atlas = chooseIconAtlas(atlases, c.skillClass, c.faction, c.karma);
        EXPECT_EQ(atlas ? atlas->id : 0, c.atlas);
        // The background takes no karma, so a class 1 character of faction 1 at -0.5 has atlas 603
        // over background 601. Faction 3 is matched as a plain kind here and finds 603, while the
        // atlas choice above gives nothing for it.
        const IconAtlas* background = chooseBackground(atlases, c.skillClass, c.faction);
        EXPECT_EQ(background ? background->id : 0, c.background);
    }
}

// Writes a part as position, size and @ its place in the atlas. A part the shape does not have
// becomes "-", whatever its other fields hold.
std::string partText(const Part& p) {
    if (!p.exists) return "-";
    return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" +
           std::to_string(p.height) + " @" + std::to_string(p.atlasX) + "," + std::to_string(p.atlasY);
}

TEST(SkillEntryLayout, EachShapeHasItsParts) {
    skilltest::Button b;
    b.x = 100;
    b.y = 192;  // sheet y: 100 on the page
    b.iconX = 46;
    b.iconY = 23;
    b.nameX = 5;
    b.nameY = 7;
    // The middle link is off, so link1 must be missing in every shape, while links 0 and 2 show in
    // GENERAL and TREE but not in GROUP.
    b.links = {1, 0, 1};
    b.linkOffsets = {4, 5, 6};
    // The record is built from a bare pointer, so the bytes stay in a named local for the whole
    // test instead of a temporary.
    const skilltest::Bytes raw = b.bytes();
    const SkillAssist record(raw.data());
    struct Case {
        Shape shape;
        const char *frame, *icon, *name, *level, *connector, *mark, *arrow, *piece0, *piece1, *link0, *link1,
            *link2;
    };
    const Case cases[] = {
        {Shape::GROUP, "100,100 297x50 @464,656", "123,111 23x23 @46,23", "176,116 87x13 @5,7",
         "354,116 23x23 @0,0", "-", "120,108 29x29 @763,655", "-", "-", "-", "-", "-", "-"},
        {Shape::GENERAL, "100,100 146x49 @63,661", "123,111 23x23 @46,23", "148,116 87x13 @5,7", "-", "-",
         "120,108 29x29 @763,655", "-", "-", "-", "210,91 8x6 @0,20", "-", "198,155 10x6 @20,20"},
        {Shape::TREE, "100,100 58x58 @0,661", "115,115 23x23 @46,23", "-", "-", "126,129 2x10 @997,0",
         "112,112 29x29 @763,655", "129,165 10x7 @64,712", "123,85 7x15 @990,0", "124,153 7x18 @990,0",
         "135,96 8x6 @0,20", "-", "135,160 10x6 @20,20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        // The same record goes through all three shapes, so differences between the rows come from
        // the shape alone. The icon, for example, lies 23,11 inside the frame in GROUP and GENERAL
        // but 15,15 in TREE.
        const EntryLayout l = layoutEntry(c.shape, record);
        EXPECT_EQ(partText(l.frame), c.frame);
        EXPECT_EQ(partText(l.icon), c.icon);
        EXPECT_EQ(partText(l.name), c.name);
        EXPECT_EQ(partText(l.level), c.level);
        EXPECT_EQ(partText(l.connector), c.connector);
        // The mark surrounds the icon by 3 pixels on each side: in GROUP the icon starts at
        // 123,111 and the mark at 120,108, and 23 + 2 * 3 gives its 29.
        EXPECT_EQ(partText(l.marks[0]), c.mark);
        // The three marks lie on one another: frame, incomplete, not learned.
        EXPECT_EQ(l.marks[1].atlasX, 821);
        // The images stand 29 apart in the atlas, but not in the order of the array: 763 is mark
        // 0, 792 is mark 2 and 821 is mark 1.
        EXPECT_EQ(l.marks[2].atlasX, 792);
        EXPECT_EQ(l.marks[2].x, l.marks[0].x);
        EXPECT_EQ(partText(l.arrows[0]), c.arrow);
        EXPECT_EQ(partText(l.pieces[0]), c.piece0);
        EXPECT_EQ(partText(l.pieces[1]), c.piece1);
        EXPECT_EQ(partText(l.links[0]), c.link0);
        EXPECT_EQ(partText(l.links[1]), c.link1);
        EXPECT_EQ(partText(l.links[2]), c.link2);
    }
    EXPECT_EQ(shapeOf(0), Shape::GROUP);
    EXPECT_EQ(shapeOf(6), Shape::GROUP);
    EXPECT_EQ(shapeOf(7), Shape::GROUP);
    EXPECT_EQ(shapeOf(11), Shape::GROUP);
    EXPECT_EQ(shapeOf(18), Shape::GROUP);
    EXPECT_EQ(shapeOf(5), Shape::GENERAL);
    EXPECT_EQ(shapeOf(1), Shape::TREE);
    EXPECT_EQ(shapeOf(17), Shape::TREE);
}

// Works the tree shape's lines out from frame positions, with a frame 58 high. In the first case
// the line starts at 20 + 29 = 49 and is 120 - 49 = 71 long; in the second it starts at the other
// frame's bottom, 60 + 58 = 118, and ends at 200 + 29 = 229.
TEST(SkillEntryLayout, ConnectorsReachTheOtherEntry) {
    // The next form 100 below: the line from the middle of the frame to the top of the other.
    EXPECT_EQ(partText(connectorLine(40, 20, 120)), "66,49 2x71 @997,0");
    // Above: to the other frame's bottom edge.
    EXPECT_EQ(partText(connectorLine(40, 200, 60)), "66,118 2x111 @997,0");
    // A follower down and to the right: down from under the source to the follower's upper row,
    // across between the two.
    const Pieces p = linkPieces(40, 20, 140, 160);
    // It starts at 20 + 53 = 73 and ends at the follower's upper row, 160 - 15 = 145, hence the
    // height of 72.
    EXPECT_EQ(partText(p.down), "64,73 7x72 @990,0");
    // It runs from 40 + 23 = 63 to 140 + 30 = 170, which makes the width 107.
    EXPECT_EQ(partText(p.across), "63,145 107x15 @990,0");
    // Right under it: a short drop keeps the piece's own height, nothing to cross.
    const Pieces q = linkPieces(40, 20, 40, 90);
    // The upper row is at 90 - 15 = 75, only 2 below the start at 73, so the height stays at 18.
    EXPECT_EQ(partText(q.down), "64,73 7x18 @990,0");
    EXPECT_EQ(partText(q.across), "63,75 7x15 @990,0");
}

// Writes each tab as normal/pressed/over atlas positions, in tab order with a blank after each.
std::string looksText(const std::array<TabLook, TABS>& looks) {
    std::string text;
    for (const TabLook& l : looks)
        text += std::to_string(l.normalX) + "," + std::to_string(l.normalY) + "/" +
                std::to_string(l.pressedX) + "," + std::to_string(l.pressedY) + "/" +
                std::to_string(l.overX) + "," + std::to_string(l.overY) + " ";
    return text;
}

// The selected tab uses one image for all three states. For the first three tabs it lies 42 below
// the normal one and the over image 21 below: 770, 791 and 812 for class 1. The last tab steps
// sideways instead, 0, 63 and 126 at y 959.
TEST(SkillTabLooks, ByClassAndSelectedTab) {
    struct Case {
        int skillClass, selected;
        const char* looks;
    };
    const Case cases[] = {
        {1, 0, "0,812/0,812/0,812 62,770/62,770/62,791 124,770/124,770/124,791 0,959/0,959/63,959 "},
        // Classes 1 and 4 with tab 1 or 3 selected: tab 2 shows no over image.
        {1, 1, "0,770/0,770/0,791 62,812/62,812/62,812 124,770/124,770/124,770 0,959/0,959/63,959 "},
        {4, 3,
         "186,770/186,770/186,791 248,770/248,770/248,791 310,770/310,770/310,770 126,959/126,959/126,959 "},
        {4, 2, "186,770/186,770/186,791 248,770/248,770/248,791 310,812/310,812/310,812 0,959/0,959/63,959 "},
        {2, 1, "0,896/0,896/0,917 62,938/62,938/62,938 124,896/124,896/124,917 0,959/0,959/63,959 "},
        {3, 2, "0,833/0,833/0,854 62,833/62,833/62,854 124,875/124,875/124,875 0,959/0,959/63,959 "},
        {3, 3, "0,833/0,833/0,854 62,833/62,833/62,854 124,833/124,833/124,854 126,959/126,959/126,959 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skillClass) + " tab " + std::to_string(c.selected));
        std::array<TabLook, TABS> looks;
        // An ASSERT, because the looks mean nothing to compare when the call returns false.
        ASSERT_TRUE(tabLooks(c.skillClass, c.selected, looks));
        EXPECT_EQ(looksText(looks), c.looks);
    }
    std::array<TabLook, TABS> untouched;
    // The values just outside classes 1 to 4, and a negative one, are refused.
    for (int skillClass : {0, 5, -1}) EXPECT_FALSE(tabLooks(skillClass, 0, untouched)) << skillClass;
}

TEST(SkillGeneralTrees, MarksByFormAndTabsByWeaponClass) {
    struct Marks {
        int entry, learned;
        bool complete;
        bool incomplete, notLearned, links;
    };
    for (const Marks& m : {Marks{1, 2, false, false, false, true}, Marks{2, 2, false, true, false, true},
                           Marks{2, 2, true, false, false, true}, Marks{3, 2, true, true, true, false}}) {
        SCOPED_TRACE(std::to_string(m.entry) + " against " + std::to_string(m.learned));
        // An entry below the learned one has no mark, an equal one is incomplete until complete is
        // set, and one above has both marks and no links even with complete set.
        const GeneralMarks g = generalMarks(m.entry, m.learned, m.complete);
        EXPECT_EQ(g.incomplete, m.incomplete);
        EXPECT_EQ(g.notLearned, m.notLearned);
        EXPECT_EQ(g.links, m.links);
    }
    struct Tab {
        int skillClass, weaponClass, tab;
    };
    // A class has three weapon classes in a row, so the cases fit weaponClass - 3 * (skillClass -
    // 1) - 1 when that is 0 to 2: class 4 with 12 gives 12 - 9 - 1 = 2. Class 0 with 0 would also
    // come to 2, yet must give -1.
    for (const Tab& t : {Tab{1, 1, 0}, Tab{1, 2, 1}, Tab{1, 3, 2}, Tab{1, 4, -1}, Tab{2, 4, 0}, Tab{4, 12, 2},
                         Tab{2, 3, -1}, Tab{0, 0, -1}, Tab{1, 0, -1}})
        EXPECT_EQ(generalTab(t.skillClass, t.weaponClass), t.tab) << t.skillClass << " " << t.weaponClass;
}

// The pieces are views, so the text they are cut from has to outlive them. Missing pieces are
// empty, and the third keeps any further slashes.
TEST(SkillDescription, CutAtTheFirstTwoSlashes) {
    using P = std::array<std::string_view, 3>;
    EXPECT_EQ(descriptionPieces("swing/cut"), (P{"swing", "cut", ""}));
    EXPECT_EQ(descriptionPieces("a/b/c/d"), (P{"a", "b", "c/d"}));
    EXPECT_EQ(descriptionPieces("one piece"), (P{"one piece", "", ""}));
    EXPECT_EQ(descriptionPieces("/"), (P{"", "", ""}));
    EXPECT_EQ(descriptionPieces(""), (P{"", "", ""}));
}

TEST(SkillFollowers, AWalkThatLeadsBackEndsAndAFollowerWithoutAButtonGetsNoLine) {
    const std::map<int32_t, std::vector<int32_t>> follows = {
        {1, {2, 3}}, {2, {4}}, {4, {1, 2}}, {3, {9, 3}}, {5, {5}}};
    // Answers the i-th follower of an id, and 0 past the end or for an id without followers, which
    // is how the walk learns that a list is over.
    const FollowerSource source = [&](int32_t id, int i) {
        auto it = follows.find(id);
        return it != follows.end() && i < static_cast<int>(it->second.size())
                   ? it->second[static_cast<size_t>(i)]
                   : 0;
    };
    // 9 follows 3 but is left out, so the pair 3, 9 must not appear.
    const std::set<int32_t> buttons = {1, 2, 3, 4, 5};
    const auto hasButton = [&](int32_t id) { return buttons.count(id) != 0; };
    auto links = followerLinks(1, source, hasButton);
    // Sorted because the test fixes which pairs come out, not the order in which the walk finds
    // them.
    std::sort(links.begin(), links.end());
    // From 4 the walk meets 1 and 2 again and 3 names itself; none of these gives a pair, so three
    // remain.
    EXPECT_EQ(links, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 3}, {2, 4}}));
    EXPECT_TRUE(followerLinks(5, source, hasButton).empty());
    EXPECT_TRUE(followerLinks(9, source, hasButton).empty());
}

}  // namespace
}  // namespace skilltreestest
