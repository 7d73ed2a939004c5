// The loading-screen fill: every table loaded on the loader thread in a fixed order, published to
// the main thread through the loading flag. Runs under ThreadSanitizer too.
#include <thread>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/gamedata.h"
#include "imbrel/data/item.h"
#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/product.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/skill.h"
#include "imbrel/data/skillassist.h"
#include "imbrel/data/smalltables.h"
#include "imbrel/data/uitex.h"
#include "tablefixture.h"

namespace {

// Stores one minimal record for each table under the path the fill reads. The records refer to
// each other: the product names the item "sword", the monster uses skill 900 and the extra item
// shares id 70001, so a wrong load order can be noticed.
void addOneOfEach(MemoryFiles& files) {
    files.setText("data/ui/UiTex.txt", "UI_TEXTURE { DDS { 1 \"a.dds\" } }");
    files.setText("data/script/product.txt", "B\nID 4\nSTUFF \"sword\"\nPRODUCT \"sword\"\nE\n");
    Bytes help(1624, 0);
    put32(help, 0, 8);
    files.set("data/script/helps.scr", help);
    Bytes emote(40, 0);
    put32(emote, 0, 9);
    files.set("data/script/emoticon.zerath", emote);
    Bytes upgrade(44, 0);
    put32(upgrade, 0, 10);
    files.set("data/script/upgradeitems.scr", upgrade);
    Bytes chivalry(52, 0);
    // The chivalry id is at byte 4, not at byte 0 as in the records around it.
    put32(chivalry, 4, 11);
    files.set("data/script/chivalry.scr", chivalry);
    Bytes item(1016, 0);
    put32(item, 256, 70001);
    putStr(item, 0, "sword");
    files.set("data/script/items.scr", item);
    Bytes skill(1492, 0);
    put32(skill, 0, 900);
    files.set("data/script/skills.scr", skill);
    Bytes assist(104, 0);
    put32(assist, 0, 900);
    files.set("data/script/musajung.zerath", assist);
    Bytes npcAssist(36, 0);
    put32(npcAssist, 0, 1);
    // NPC assists are looked up by this second number, 901, and not by the 1 at byte 0.
    put32(npcAssist, 4, 901);
    files.set("data/script/npcmusajung.zerath", npcAssist);
    Bytes script(396, 0);
    put32(script, 0, 2);
    files.set("data/script/npc.scr", script);
    Bytes npc(852, 0);
    put16(npc, 0, 12);
    files.set("data/script/npcs.scr", npc);
    Bytes extra(44, 0);
    put32(extra, 0, 70001);
    files.set("data/item/items_extra.zerath", extra);
    Bytes mob(1564, 0);
    put16(mob, 0, 33);
    put32(mob, 1468, 900);
    files.set("data/script/mobs.scr", mob);
    Bytes quest(4548, 0);
    put16(quest, 0, 301);
    files.set("data/script/quests.scr", quest);
}

TEST_F(TableTest, FillLoadsEveryTableInOrderAndPublishesTheFlag) {
    // The texture collector is a singleton, so an entry from an earlier test could otherwise
    // satisfy the lookup of texture 1 below.
    UITexCollector::instance().clear();
    addOneOfEach(files);
    std::vector<std::string> order;
    GameDataSteps steps;
    // The steps append to order without a lock. That works because the main thread reads it only
    // after loading() has turned false. The steps hold references to order, which is declared
    // before the fill and so outlives it.
    steps.curseFilter = [&](const std::string& p) {
        order.push_back(p);
        return true;
    };
    steps.skillIcons = [&] {
        // Each step looks up a record from a table that must already be loaded and records a
        // different text if it is absent, so a wrong order shows in the final comparison.
        order.push_back(findSkill(900) ? "icons after skills" : "icons before skills");
        return true;
    };
    steps.baseStats = [&](const std::string& p) {
        order.push_back(findNpcSkillAssist(901) ? p : "base stats too early");
        return true;
    };
    steps.textCommands = [&](const std::string& p) {
        order.push_back(findQuestInfo(301) ? p : "text commands too early");
        return true;
    };
    steps.afterTables = [&] { order.push_back("after"); };

    GameDataFill fill;
    // The wait uses the flag alone and join comes at the very end. A join would itself synchronise
    // the two threads and hide a flag that fails to publish the tables.
    ASSERT_TRUE(fill.start(steps));
    while (fill.loading()) std::this_thread::yield();

    // Seen through the flag alone, before any join.
    EXPECT_NE(findItem(70001), nullptr);
    EXPECT_NE(findSkill(900), nullptr);
    EXPECT_NE(findSkillAssist(900), nullptr);
    EXPECT_NE(findNpcSkillAssist(901), nullptr);
    EXPECT_NE(findTalkScript(2), nullptr);
    EXPECT_NE(findNpc(12), nullptr);
    EXPECT_NE(findExtraItem(70001), nullptr);
    ASSERT_NE(findMob(33), nullptr);
    EXPECT_EQ(findMob(33)->skill(0), findSkill(900));  // skills were loaded before monsters
    EXPECT_NE(findQuestInfo(301), nullptr);
    EXPECT_NE(UITexCollector::instance().lookUp(1), nullptr);
    ASSERT_NE(findProduct(4), nullptr);
    // The product file holds only the name "sword"; the number 70001 can come only from the item
    // table.
    EXPECT_EQ(findProduct(4)->produced, 70001);  // items were loaded before products
    EXPECT_NE(findHelp(8), nullptr);
    EXPECT_NE(findEmoticon(9), nullptr);
    EXPECT_NE(findUpgrade(10), nullptr);
    EXPECT_NE(findChivalry(11), nullptr);
    // The paths are supplied by the fill, not by the test. The list also pins that each step runs
    // exactly once and that afterTables comes last.
    EXPECT_EQ(order,
              (std::vector<std::string>{"data/cursor/curse.txt", "icons after skills",
                                        "data/script/users.scr", "data/script/textcommand.zerath", "after"}));
    fill.join();
    EXPECT_FALSE(fill.loading());
}

// Missing files must not stop the fill from lowering its flag, or the wait below would never end.
// Starting without steps is also allowed.
TEST_F(TableTest, FillWithNoFilesLeavesEveryTableEmpty) {
    UITexCollector::instance().clear();
    GameDataFill fill;
    ASSERT_TRUE(fill.start());
    while (fill.loading()) std::this_thread::yield();
    EXPECT_EQ(findItem(70001), nullptr);
    EXPECT_EQ(findMob(33), nullptr);
    EXPECT_EQ(findQuestInfo(301), nullptr);
    EXPECT_EQ(UITexCollector::instance().lookUp(1), nullptr);
}

}  // namespace
