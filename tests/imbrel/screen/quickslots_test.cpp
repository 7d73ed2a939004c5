// The quick-slot bar over a player of its own, item and skill tables built at their byte positions
// and recording services: which link a key or click uses, the guards, the cool-down fans, the
// header's skill, the counts of stacked items, the link requests a drop sends, and links the server
// wrote out of range.
#include <gtest/gtest.h>

#include <cstring>

#include "hudfixture.h"
#include "imbrel/data/item.h"
#include "imbrel/data/skill.h"
#include "imbrel/screen/linkpanel.h"
#include "imbrel/session/hudlinks.h"
#include "imbrel/session/itemactions.h"
#include "imbrel/session/quickslotlink.h"

using Vantrel::Event;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low size bytes of v at offset at, lowest byte first: 1001 (0x3E9) in 4 bytes becomes
// E9 03 00 00. The cast to unsigned keeps the shift well defined for negative values. Nothing
// checks the range, so at + size must fit inside b.
void putLE(Bytes& b, size_t at, int64_t v, int size) {
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// The two items differ only in the STACKABLE byte that SetUp gives them; the skills differ in
// their KIND, which decides what sort of link a drop makes.
constexpr int32_t STACKED_ITEM = 501, PLAIN_ITEM = 502;
constexpr int32_t PLAIN_SKILL = 1001, INNER_SKILL = 1006, LIGHT_SKILL = 1007, CAST_SKILL = 1002;

// Keeps each chat line as one string of channel, colour and text, such as "9 FFFF0000 ...", so a
// test can compare all three at once.
struct RecordingChat : ChatLogLink {
    std::vector<std::string> lines;
    void addLine(const char* text, int channel, uint32_t colour) override {
        char c[16];
        std::snprintf(c, sizeof c, "%08X", colour);
        lines.push_back(std::to_string(channel) + " " + c + " " + text);
    }
    void blinkChannelTab(int channel) override { blinks.push_back(channel); }
    std::vector<int> blinks;
};

// Requests the bar makes of the game are read back with hud.take(), notices with services.take().
// Each take also empties its record, so a loop over cases sees only the calls of the current case.
class QuickSlotTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Bytes items;
        // Records are laid end to end with no header. Each starts as zeros, so a field not written
        // here reads as 0.
        for (int32_t id : {STACKED_ITEM, PLAIN_ITEM}) {
            Bytes r(ItemData::RECORD_SIZE, 0);
            putLE(r, ItemData::ID, id, 4);
            r[ItemData::QUICK_SLOT] = 1;
            r[ItemData::STACKABLE] = id == STACKED_ITEM ? 1 : 0;
            items.insert(items.end(), r.begin(), r.end());
        }
        Bytes skills;
        // Kinds 2, 6 and 7 later give links of kind 2, 3 and 4 when the skill is dropped on the
        // bar (see DropsAskForTheRightLink).
        const std::pair<int32_t, int16_t> kinds[] = {
            {PLAIN_SKILL, 2}, {CAST_SKILL, 1}, {INNER_SKILL, 6}, {LIGHT_SKILL, 7}};
        for (const auto& [id, kind] : kinds) {
            Bytes r(SkillData::RECORD_SIZE, 0);
            putLE(r, SkillData::ID, id, 4);
            putLE(r, SkillData::KIND, kind, 2);
            skills.insert(skills.end(), r.begin(), r.end());
        }
        addEntry("hud-items", items);
        addEntry("hud-skills", skills);
        ASSERT_TRUE(loadItemTable("hud-items"));
        ASSERT_TRUE(loadSkillTable("hud-skills"));
        // Learned skills 0-3.
        const int32_t learned[] = {PLAIN_SKILL, CAST_SKILL, INNER_SKILL, LIGHT_SKILL};
        // A skill link stores this position, not the skill id: a link value of 2 means INNER_SKILL
        // and 3 means LIGHT_SKILL. The order of the list is therefore part of what the tests below
        // expect.
        for (int i = 0; i < 4; ++i) hud.data.skills[i].skillId = learned[i];
        hud.skillTexture = GamePanel::uiAtlas(1);
        hud.emoteTexture = GamePanel::uiAtlas(27);
        bar = new LinkPanel();
        screen.addChild(bar, 1);
        bar->createChildren();
        // The link outlives the test while chat is a member of it, so TearDown has to take the
        // pointer out again.
        hudLinks().chat = &chat;
    }
    // The chat link and both tables are shared by the whole test program; anything left here would
    // reach the next test. The base class goes last, the reverse of SetUp.
    void TearDown() override {
        hudLinks().chat = nullptr;
        clearItemTable();
        clearSkillTable();
        HudTest::TearDown();
    }
    // The index counts through all sets, seven links to a set: slot 2 of set 1 is link 1 * 7 + 2 =
    // 9. This only changes the data; the bar must be refreshed, or its set changed, before slots
    // already on show follow it.
    void setLink(int index, uint8_t kind, uint8_t value) { hud.data.bag.quickSlots[index] = {kind, value}; }
    // Backdates the start so that the three counters agree: 8000 with 2000 remaining puts the
    // start 6000 before now. Fans computed later from the clock then go on from the same point.
    void startCooldown(int learned, uint32_t duration, uint32_t remaining) {
        hud.data.cooldownDuration[learned] = duration;
        hud.data.cooldownRemaining[learned] = remaining;
        hud.data.cooldownStart[learned] = clock.now - (duration - remaining);
    }
    // The event goes through the screen, so the result tells whether anything on it consumed the
    // key.
    bool key(uint8_t type, int code) {
        Event e(0, type, code, 0, 0);
        return screen.handleEvent(&e);
    }
    // Slot 0-6 of the body, or the set buttons (7-9).
    bool mouse(uint8_t type, int slot, int button) {
        // Slots are stacked 32 apart and set buttons stand 12 apart in a row. Slot 3 is clicked at
        // (20, 305), the button of set 1 (slot 8) at (17, 431).
        const int x = slot < 7 ? 20 : 5 + 12 * (slot - 7);
        const int y = slot < 7 ? 105 + 86 + 8 + 32 * slot + 10 : 105 + 86 + 240;
        Event e(0, type, x, y, button, 0);
        return screen.handleEvent(&e);
    }

    Vantrel::GUWindow screen{"screen", 1000, 0xFF};
    LinkPanel* bar = nullptr;
    RecordingChat chat;
};

TEST_F(QuickSlotTest, DigitsUseTheShownSetsLinkBehindTheirGuards) {
    // With set 1 shown, digit 3 means its third slot: 1 * 7 + 3 - 1 = link 9. The 4 is the bag
    // slot, and it comes back as the last number of "use item 1 4".
    setLink(9, LinkPanel::ITEM, 4);
    hud.data.bag.bag[4].itemId = PLAIN_ITEM;
    bar->selectSet(1);
    // The two guards differ: open storage lets the key pass in silence, while waiting for revival
    // lets it pass but still shows a notice. An empty link consumes the key and shows one too.
    struct Case {
        const char* name;
        bool storage, revival;
        int digit;
        bool consumed;
        std::vector<std::string> hudCalls, screenCalls;
    } cases[] = {
        {"3 in set 1 uses link 9", false, false, 3, true, {"use item 1 4"}, {}},
        {"an empty link", false, false, 4, true, {}, {"notice 203"}},
        {"storage open: not consumed", true, false, 3, false, {}, {}},
        {"waiting for revival", false, true, 3, false, {}, {"notice 812"}},
    };
    for (const Case& c : cases) {
        // Both guards are written on every pass, so one case's guard can't carry over into the
        // next.
        hud.shown[InGameWindow::KEEP] = c.storage;
        services.waiting = c.revival;
        EXPECT_EQ(key(Vantrel::EVENT_KEY_DOWN, '0' + c.digit), c.consumed) << c.name;
        EXPECT_EQ(hud.take(), c.hudCalls) << c.name;
        EXPECT_EQ(services.take(), c.screenCalls) << c.name;
        // An item is used on the key press itself, so no link may stay pressed waiting for the
        // release.
        EXPECT_EQ(bar->pressedLink(), -1) << c.name;
    }
}

TEST_F(QuickSlotTest, FunctionKeysAndButtonsSwitchSets) {
    struct Case {
        bool viaKey;
        int target;
        // Expected texture x of the three set buttons. Unlit they are 277, 288 and 299, lit 138,
        // 149 and 160, so {277, 288, 160} means that only set 2 is lit.
        int atlasX[3];
    } cases[] = {{true, 2, {277, 288, 160}},
                 {false, 1, {277, 149, 299}},
                 {true, 0, {138, 288, 299}},
                 {false, 2, {277, 288, 160}}};
    // Before any change no set is lit (the second's lit picture showed while the first was in use).
    const int unlit[3] = {277, 288, 299};
    for (int s = 0; s < 3; ++s) EXPECT_EQ(bar->setButton(s)->getTexturePos().x, unlit[s]) << s;
    for (const Case& c : cases) {
        // F2 stands for set 0, so F4 picks set 2. Keys switch on release, buttons on a click, and
        // both must leave exactly one button lit.
        const bool taken = c.viaKey ? key(Vantrel::EVENT_KEY_UP, LinkPanel::KEY_F2 + c.target)
                                    : mouse(Vantrel::EVENT_MOUSE_CLICK, 7 + c.target, 1);
        EXPECT_TRUE(taken);
        EXPECT_EQ(bar->currentSet(), c.target);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(bar->setButton(s)->getTexturePos().x, c.atlasX[s]) << c.target;
    }
}

TEST_F(QuickSlotTest, FanCoversTheRemainingShare) {
    SkillTimerComponent timer(0, 0);
    // The expected count is the number of whole eighths left plus one, at most eight: 4000 of 8000
    // is four eighths, so 5 triangles; 7000 gives 8, and a full 8000 also stays at 8.
    struct Case {
        uint32_t remaining;
        int triangles;
    } cases[] = {{8000, 8}, {7000, 8}, {4000, 5}, {0, 1}};
    // One timer serves all cases, and the checks after the loop read the fan of the last one, so
    // the case with 0 remaining has to stay last.
    for (const Case& c : cases) {
        timer.computeFan(8000, c.remaining);
        EXPECT_EQ(timer.triangleCount(), c.triangles) << c.remaining;
        for (const FanVertex& v : timer.vertices()) {
            EXPECT_EQ(v.colour, SkillTimerComponent::COLOUR);
            EXPECT_FLOAT_EQ(v.z, 100.0f);
            // Along the 23 x 23 square's edge or at its centre.
            EXPECT_GE(v.x, 0.0f);
            EXPECT_LE(v.x, 23.0f);
            EXPECT_GE(v.y, 0.0f);
            EXPECT_LE(v.y, 23.0f);
        }
    }
    const auto& v = timer.vertices();
    // Nothing left: the one triangle has two corners at twelve o'clock.
    EXPECT_FLOAT_EQ(v[1].x, v[2].x);
    EXPECT_FLOAT_EQ(v[1].y, v[2].y);
    EXPECT_FLOAT_EQ(v[0].x, 11.5f);
    EXPECT_FLOAT_EQ(v[1].y, 0.0f);
    // Half left: the fifth triangle ends at six o'clock.
    timer.computeFan(8000, 4000);
    // A fan of n triangles ends at vertex n + 1, as vertex 0 is the shared centre; for five
    // triangles that is vertex 6. Its x comes out of floating-point steps and gets a tolerance.
    EXPECT_NEAR(timer.vertices()[6].x, 11.5f, 1e-4);
    EXPECT_FLOAT_EQ(timer.vertices()[6].y, 23.0f);
}

TEST_F(QuickSlotTest, EqualSharesGiveEqualFansWhateverCameBefore) {
    SkillTimerComponent fresh(0, 0), reused(0, 0);
    fresh.computeFan(8000, 8000);
    // The half fan uses only vertices 0 to 6. Recomputing at full must leave no trace of it in any
    // of the ten vertices that eight triangles need, and the comparison is byte by byte.
    reused.computeFan(8000, 4000);
    reused.computeFan(8000, 8000);
    EXPECT_EQ(std::memcmp(fresh.vertices().data(), reused.vertices().data(), sizeof(FanVertex) * 10), 0);
    EXPECT_EQ(reused.triangleCount(), 8);
}

TEST_F(QuickSlotTest, TimersHideWithoutAValidCooldown) {
    setLink(0, LinkPanel::SKILL, 0);
    // A finished cool-down still shows its timer, with the single flat triangle. Only a zero
    // duration or a remainder above the duration hides it.
    struct Case {
        const char* name;
        uint32_t duration, remaining;
        bool shown;
    } cases[] = {{"running", 8000, 4000, true},
                 {"over", 8000, 0, true},
                 {"no duration", 0, 0, false},
                 {"more left than the duration", 1000, 5000, false}};
    for (const Case& c : cases) {
        // Counters the player data no longer refreshes (the skill was forgotten) can hold anything.
        hud.data.skills[0].skillId = c.remaining > c.duration ? 0 : PLAIN_SKILL;
        hud.data.cooldownDuration[0] = c.duration;
        hud.data.cooldownRemaining[0] = c.remaining;
        // The counters are set directly because startCooldown would place the start in the future
        // for 5000 left of 1000.
        hud.data.cooldownStart[0] = clock.now;
        bar->refreshCooldowns();
        EXPECT_EQ(bar->slotTimer(0)->isVisible(), c.shown) << c.name;
        EXPECT_FALSE(bar->slotTimer(1)->isVisible()) << c.name;
    }
}

TEST_F(QuickSlotTest, NewSetShowsItsFansAtOnceAndTheDeviceDrawsThem) {
    // Link 7 is the first slot of set 1. While set 0 is shown, slot 0 stands for the empty link 0
    // and has no timer.
    setLink(7, LinkPanel::SKILL, 1);
    startCooldown(1, 8000, 4000);
    EXPECT_FALSE(bar->slotTimer(0)->isVisible());
    // No refreshCooldowns call follows: changing the set must bring the timers up to date by
    // itself.
    bar->selectSet(1);
    ASSERT_TRUE(bar->slotTimer(0)->isVisible());
    EXPECT_EQ(bar->slotTimer(0)->triangleCount(), 5);
    // Of the 4000 left, 3000 pass, which leaves one eighth of 8000 and so two triangles. Drawing
    // has to work this out from the clock, since nothing else refreshes the fan.
    clock.advance(3000);
    recorder->clearCalls();
    bar->draw();
    EXPECT_EQ(bar->slotTimer(0)->triangleCount(), 2);
    const auto fans = recorder->callsStartingWith("drawPrimitiveUP 6 ");
    // Exactly one fan is drawn: primitive type 6 is Direct3D's triangle fan, followed by its 2
    // triangles and the 24-byte vertex stride.
    EXPECT_EQ(fans, (std::vector<std::string>{"drawPrimitiveUP 6 2 24"}));
    // Culling and blending go back to what they were.
    const auto cull = recorder->callsStartingWith("setRenderState 22 ");
    ASSERT_GE(cull.size(), 3u);
    // Only the end of the list is compared, so other state changes earlier in the same draw don't
    // matter.
    EXPECT_EQ(cull[cull.size() - 3], "setRenderState 22 2");
    EXPECT_EQ(cull[cull.size() - 2], "setRenderState 22 1");
    EXPECT_EQ(cull.back(), "setRenderState 22 2");
    const auto blend = recorder->callsStartingWith("setRenderState 27 ");
    ASSERT_GE(blend.size(), 2u);
    EXPECT_EQ(blend[blend.size() - 2], "setRenderState 27 1");
    EXPECT_EQ(blend.back(), "setRenderState 27 0");
}

TEST_F(QuickSlotTest, HeaderFollowsTheUsedSkill) {
    setLink(0, LinkPanel::SKILL, 0);
    setLink(1, LinkPanel::SKILL, 1);
    // The two skills get different shares, so a header that followed the wrong one would show
    // another triangle count.
    startCooldown(0, 1000, 1000);
    startCooldown(1, 8000, 2000);
    bar->refreshCooldowns();
    // Running cool-downs alone don't fill the header; a skill has to be used first.
    EXPECT_FALSE(bar->activeSkillTimer()->isVisible());
    EXPECT_EQ(bar->activeSkill(), -1);
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_DOWN, '2'));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"select tactical", "slot key"}));
    EXPECT_EQ(bar->activeSkill(), 1);
    EXPECT_EQ(bar->activeSkillTimer()->skillIndex(), 1);
    EXPECT_TRUE(bar->activeSkillTimer()->isVisible());
    // 2000 of 8000 is two eighths, so three triangles.
    EXPECT_EQ(bar->activeSkillTimer()->triangleCount(), 3);
    EXPECT_EQ(bar->activeSkillIcon()->getTexturePos().x, 23);
    // The key's release hands the skill to the controller.
    EXPECT_TRUE(key(Vantrel::EVENT_KEY_UP, '2'));
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"slot release"}));
    // Clearing must undo all parts of the header together, and also tell the game to drop its
    // picked skill.
    bar->clearActiveSkill();
    EXPECT_EQ(bar->activeSkill(), -1);
    EXPECT_FALSE(bar->activeSkillTimer()->isVisible());
    EXPECT_EQ(bar->activeSkillIcon()->getTexture(), nullptr);
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"clear picked skill"}));
}

TEST_F(QuickSlotTest, StackedItemLinksShowTheBagTotal) {
    // The last two values are the item id and the count. Bag slots 4 and 7 hold the same stackable
    // item, so both links show 3 + 5 = 8 rather than their own stack.
    hud.data.bag.bag[4] = {{0, 0}, 0, 0, STACKED_ITEM, 3};
    hud.data.bag.bag[7] = {{0, 0}, 0, 0, STACKED_ITEM, 5};
    hud.data.bag.bag[9] = {{0, 0}, 0, 0, PLAIN_ITEM, 2};
    setLink(0, LinkPanel::ITEM, 4);
    setLink(1, LinkPanel::ITEM, 7);
    setLink(2, LinkPanel::ITEM, 9);
    bar->refreshSlots();
    EXPECT_EQ(bar->slotCount(0), 8);
    EXPECT_EQ(bar->slotCount(1), 8);
    // -1 means that no count is shown: the item isn't stackable, even though its bag slot holds 2.
    EXPECT_EQ(bar->slotCount(2), -1);
    bar->draw();
    EXPECT_EQ(bar->countLabel(0)->getText(), "8");
    EXPECT_TRUE(bar->countLabel(1)->isVisible());
    EXPECT_FALSE(bar->countLabel(2)->isVisible());
    // The argument is a bag slot, not a link. Link 1 points at bag slot 7, so one request goes out
    // to empty link 1, and the links to slots 4 and 9 are left alone.
    bar->refreshLink(7);
    EXPECT_EQ(hud.take(), (std::vector<std::string>{"quick slot 0 0 1"}));
}

// The recorded numbers are link kind, value and link index: "quick slot 3 2 3" puts learned skill
// 2 on link 3 as inner art. Kind 0 with value 0 empties the link.
TEST_F(QuickSlotTest, DropsAskForTheRightLink) {
    hud.heldSlot = 12;
    struct Case {
        const char* name;
        bool inventory, skills, emotes, holding, fromBag;
        // -1 stands for nothing picked. Picked skill 20 is a position where nothing was learned,
        // so it has no record to take a kind from and the click is not consumed.
        int pickedSkill, pickedEmote, button;
        bool consumed;
        std::vector<std::string> calls;
    } cases[] = {
        {"emote", false, false, true, false, false, -1, 5, 1, true, {"quick slot 5 5 3"}},
        {"plain skill", false, true, false, false, false, 0, -1, 1, true, {"quick slot 2 0 3"}},
        {"inner art", false, true, false, false, false, 2, -1, 1, true, {"quick slot 3 2 3"}},
        {"lightness", false, true, false, false, false, 3, -1, 1, true, {"quick slot 4 3 3"}},
        {"unknown picked skill", false, true, false, false, false, 20, -1, 1, false, {}},
        {"held bag item", true, false, false, true, false, -1, -1, 1, true, {"quick slot 1 12 3"}},
        {"held item the bag flag refuses", true, false, false, true, true, -1, -1, 1, false, {}},
        {"right click unlinks", false, false, false, false, false, -1, -1, 2, true, {"quick slot 0 0 3"}},
    };
    // Every flag is rewritten on each pass, because the open window and what is held or picked
    // together decide what a click on the slot means.
    for (const Case& c : cases) {
        hud.shown[InGameWindow::ITEM] = c.inventory;
        hud.shown[InGameWindow::SKILL] = c.skills;
        hud.shown[InGameWindow::EMOTICON] = c.emotes;
        hud.holding = c.holding;
        hud.fromBag = c.fromBag;
        hud.picked = c.pickedSkill;
        hud.pickedEmoteIndex = c.pickedEmote;
        EXPECT_EQ(mouse(Vantrel::EVENT_MOUSE_CLICK, 3, c.button), c.consumed) << c.name;
        EXPECT_EQ(hud.take(), c.calls) << c.name;
    }
}

TEST_F(QuickSlotTest, LinksOutOfRangeShowNothingAndCountAsEmpty) {
    // Each link breaks one rule: a value too large for the bag or the learned skills, or, in link
    // 2, a kind that doesn't exist.
    setLink(0, LinkPanel::ITEM, 200);
    setLink(1, LinkPanel::SKILL, 60);
    setLink(2, 9, 0);
    setLink(3, LinkPanel::INNER_ART, 60);
    setLink(4, LinkPanel::LIGHTNESS, 51);
    // Real cool-downs are running on all four learned skills, so a slot that fell back to a valid
    // skill would show a timer.
    for (int i = 0; i < 5; ++i) startCooldown(i < 4 ? i : 0, 8000, 4000);
    bar->refreshSlots();
    bar->refreshCooldowns();
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_FALSE(bar->hasSlotModel(slot)) << slot;
        EXPECT_EQ(bar->getSlotIcon(slot)->getTexture(), nullptr) << slot;
        EXPECT_FALSE(bar->slotTimer(slot)->isVisible()) << slot;
        bar->useSlot(slot);
        EXPECT_EQ(services.take(), (std::vector<std::string>{"notice 203"})) << slot;
    }
    // The notices went to the screen services; no request of any sort may have reached the game.
    EXPECT_TRUE(hud.take().empty());
    EXPECT_EQ(bar->findInnerArtSkill(), LinkPanel::NO_SKILL);
    EXPECT_EQ(bar->findLightnessSkill(), LinkPanel::NO_SKILL);
}

TEST_F(QuickSlotTest, FindersTakeTheFirstMatchingLinkAndStopAtAMissingRecord) {
    setLink(2, LinkPanel::LIGHTNESS, 3);
    setLink(5, LinkPanel::INNER_ART, 2);
    setLink(6, LinkPanel::INNER_ART, 1);  // a cast skill linked as inner art: skipped
    // The finders return the link's value, a position among the learned skills, and neither the
    // link index nor the skill id.
    EXPECT_EQ(bar->findLightnessSkill(), 3);
    EXPECT_EQ(bar->findInnerArtSkill(), 2);
    // The position is still in range, but the skill table from SetUp holds no record with this id,
    // so the skill's kind can't be looked up.
    hud.data.skills[2].skillId = 999;  // no record
    setLink(1, LinkPanel::INNER_ART, 2);
    setLink(5, LinkPanel::INNER_ART, 3);
    EXPECT_EQ(bar->findInnerArtSkill(), LinkPanel::NO_SKILL);
}

TEST_F(QuickSlotTest, InnerArtAndLightnessSwitchFromTheBar) {
    setLink(0, LinkPanel::INNER_ART, 2);
    setLink(1, LinkPanel::LIGHTNESS, 3);
    struct Case {
        const char* name;
        int slot;
        // on is the state before use and the request carries the opposite one: 1 when it was off,
        // 0 when it was on.
        bool on, full;
        std::vector<std::string> calls;
        bool chatLine;
    } cases[] = {
        {"inner art on", 0, false, false, {"select tactical", "toggle inner art 1"}, false},
        {"inner art off", 0, true, false, {"select tactical", "toggle inner art 0"}, false},
        {"inner art with full pools", 0, false, true, {"select tactical"}, true},
        {"lightness on", 1, false, false, {"select tactical", "toggle lightness 1"}, false},
        {"lightness off", 1, true, false, {"select tactical", "toggle lightness 0"}, false},
    };
    for (const Case& c : cases) {
        // Both switches and all three pools are set on each pass, so no case depends on the one
        // before it.
        hud.innerArt = hud.lightness = c.on;
        hud.data.info.setOuter(c.full ? 100 : 10);
        hud.data.info.setInner(c.full ? 100 : 10);
        hud.data.stats.vigor = c.full ? 100 : 10;
        chat.lines.clear();
        bar->useSlot(c.slot);
        EXPECT_EQ(hud.take(), c.calls) << c.name;
        // The skill counts as armed even where full pools refuse the inner art. In that case
        // "select tactical" is still sent, and a chat line takes the place of the toggle.
        EXPECT_TRUE(bar->skillArmed()) << c.name;
        // Fatal on a mismatch, because the next check reads the first line.
        ASSERT_EQ(chat.lines.size(), c.chatLine ? 1u : 0u) << c.name;
        if (c.chatLine) {
            EXPECT_EQ(chat.lines[0], "9 FFFF0000 " + ingametest::cp949("심법을 사용할수 없습니다."));
        }
    }
    EXPECT_EQ(bar->lightnessFrame()->getPosition().x, 7);
    EXPECT_EQ(bar->lightnessFrame()->getPosition().y, 37);
}

// The server unlinks the lightness skill (a quick-slot reply of kind 0 on its link): the marker
// over its slot goes from the bar through the program's item rules and reply windows.
TEST_F(QuickSlotTest, AnUnlinkedLightnessSkillTakesItsMarkerOffTheBar) {
    setLink(1, LinkPanel::LIGHTNESS, 3);
    hud.lightness = true;
    bar->refreshSlots();
    // The marker has to be there first, or its absence at the end would prove nothing.
    ASSERT_TRUE(bar->lightnessFrame()->isVisible());
    QuickSlotBarLink::install(bar);
    PlayerData& program = PlayerData::instance();
    // The reply works on the program's own player data, not on the fixture's, so the link must be
    // entered there as well.
    program.bag.quickSlots[1] = {LinkPanel::LIGHTNESS, 3};
    // 16 bytes: kind 0 at 10, the slot at 12.
    uint8_t reply[16] = {};
    reply[12] = 1;
    ItemActionManager::instance().onQuickSlotReply(reply);
    EXPECT_FALSE(bar->lightnessFrame()->isVisible());
    EXPECT_EQ(program.bag.quickSlots[1].kind, 0);
    // The installed pointer and the program's player data outlive this test, so both are put back
    // before the bar goes away.
    QuickSlotBarLink::install(nullptr);
    program.reset();
}

}  // namespace
