/*
 * Zeroed byte buffers are filled into game records, stored by the fixture as named entries and
 * passed to the table loaders, whose tables outlive a test and so are emptied in TearDown. A test
 * loads its tables first, then meets an NPC or hands the journal an Update, and works the panels
 * through mouse and key events sent to the screen. The outcome is read back from the recorded
 * calls. The offsets are literals, so a change to a record's layout has to be repeated here.
 */
#pragma once
// The quest windows on the built in-game screen, over quest, NPC, dialogue, item and monster records
// written at literal offsets: what the windows send, the chat lines and notices they ask for, and the
// player's quest data they change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imbrel/data/mob.h"
#include "imbrel/data/npc.h"
#include "imbrel/data/quest.h"
#include "imbrel/data/recordbytes.h"
#include "imbrel/windows/questdialogs.h"
#include "imbrel/windows/questitempanel.h"
#include "imbrel/windows/questpanel.h"
#include "inventoryfixture.h"
#include "platform/pcodepage.h"

namespace questtest {

using windowtest::Bytes;
using windowtest::put16;
using windowtest::put32;
using windowtest::put8;

// A Hangul syllable takes three bytes in UTF-8 but two in CP949, so judge whether a text fits its
// record field by the converted length.
inline std::string cp949(const char* utf8) {
    return Platform::utf8ToCp949(utf8);
}

inline void putF32(Bytes& b, size_t at, float v) {
    RecordBytes::putF32(b.data(), at, v);
}

// Copies the bytes without a terminator or a bounds check: the zeroed buffer ends the text, so a
// shorter text written over a longer one keeps the old tail.
inline void putText(Bytes& b, size_t at, const std::string& text) {
    std::memcpy(b.data() + at, text.data(), text.size());
}

// A quest record: every class allowed, may be given up, kept on death; the rest set by the calls.
struct QuestRecord {
    Bytes b = Bytes(4548, 0);
    QuestRecord(int16_t id, uint8_t category, const std::string& title) {
        put16(b, 0, id);
        put8(b, 2, category);
        putText(b, 3, title);
        for (size_t c = 0; c < 5; ++c) put8(b, 4538 + c, 1);
        put8(b, 4504, 1);
        put8(b, 4505, 1);
    }
    // N progress values at these progress-byte indexes.
    QuestRecord& values(const std::vector<uint8_t>& indexes) {
        // The count goes to byte 64 and the indexes from byte 65 on. The offer's dialogue id
        // starts at 72, so an eighth index would run into it.
        put8(b, 64, static_cast<uint8_t>(indexes.size()));
        for (size_t i = 0; i < indexes.size(); ++i) put8(b, 65 + i, indexes[i]);
        return *this;
    }
    // Sets the count byte alone; step() does not raise it, so a test that fills steps has to give
    // their number here as well.
    QuestRecord& steps(uint8_t count) {
        put8(b, 100, count);
        return *this;
    }
    // Step s, counted from 0, starts at 104 + 220 * s: step 1 has its title at 324 and its number
    // at 385. Twenty steps fit, since a twenty-first would start at 4504, on the flags the
    // constructor sets. The title is written first, so one longer than 61 bytes loses a byte to
    // the number and spills on past it.
    QuestRecord& step(size_t s, uint8_t number, const std::string& title) {
        putText(b, 104 + 220 * s, title);
        put8(b, 104 + 220 * s + 61, number);
        return *this;
    }
    // The monster and item numbers of pair k lie in two parallel arrays 24 bytes apart, so k runs
    // from 0 to 5; k = 6 would write its monster over the first item. For s = 1, k = 2 the monster
    // goes to 400 and the item to 424. Both are written on each call, so pass 0 for the one not
    // wanted.
    QuestRecord& target(size_t s, size_t k, int32_t monster, int32_t item) {
        put32(b, 104 + 220 * s + 68 + 4 * k, monster);
        put32(b, 104 + 220 * s + 92 + 4 * k, item);
        return *this;
    }
    QuestRecord& reward(size_t s, float fame, int32_t experience, int32_t money) {
        putF32(b, 104 + 220 * s + 180, fame);
        put32(b, 104 + 220 * s + 184, experience);
        put32(b, 104 + 220 * s + 188, money);
        return *this;
    }
    QuestRecord& stepWarp(size_t s, float x, float z) {
        putF32(b, 104 + 220 * s + 192, x);
        putF32(b, 104 + 220 * s + 196, z);
        return *this;
    }
    QuestRecord& dialogues(int32_t offer, int32_t description, int32_t result) {
        put32(b, 72, offer);
        put32(b, 84, description);
        put32(b, 88, result);
        return *this;
    }
    QuestRecord& warp(float x, float z) {
        putF32(b, 4508, x);
        putF32(b, 4512, z);
        return *this;
    }
    QuestRecord& losses(float fame, int32_t experience, int32_t money) {
        putF32(b, 4516, fame);
        put32(b, 4520, experience);
        put32(b, 4524, money);
        return *this;
    }
    // Reaches bytes that have no call of their own, and overrides the constructor's flags, as it
    // runs after them.
    QuestRecord& set8(size_t at, uint8_t v) {
        put8(b, at, v);
        return *this;
    }
    QuestRecord& karma(int32_t stage) {
        put32(b, 4532, stage);
        return *this;
    }
};

// Quest i goes to 748 + 2 * i, so its place in the vector is its list slot; 52 ids fill the record
// to its end at 852, and unused slots stay 0.
inline Bytes npcRecord(int16_t id, const std::vector<int16_t>& quests) {
    Bytes b(852, 0);
    put16(b, 0, id);
    for (size_t i = 0; i < quests.size(); ++i) put16(b, 748 + 2 * i, quests[i]);
    return b;
}

// Six lines of 64 bytes fill the record exactly (12 + 6 * 64 = 396). A line of 64 bytes or more
// leaves no zero before the next one.
inline Bytes dialogue(int32_t id, const std::vector<std::string>& lines) {
    Bytes b(396, 0);
    put32(b, 0, id);
    for (size_t i = 0; i < lines.size(); ++i) putText(b, 12 + 64 * i, lines[i]);
    return b;
}

inline Bytes mobRecord(int16_t id, const std::string& name) {
    Bytes b(1564, 0);
    put16(b, 0, id);
    putText(b, 2, name);
    return b;
}

// Records are laid end to end with no header or separator, so each must have its table's full
// record size or those after it shift.
inline Bytes joined(const std::vector<Bytes>& records) {
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

// A quest-state update: state, quest id, values, and the record fields a test sets.
struct Update {
    uint8_t r[40] = {};
    Update(uint8_t state, int16_t quest, const std::vector<uint8_t>& values = {}) {
        r[26] = state;
        RecordBytes::putI16(r, 28, quest);
        // Values past the sixth are dropped, because r[36] begins the karma stage.
        for (size_t i = 0; i < values.size() && i < 6; ++i) r[30 + i] = values[i];
    }
    Update& fame(float v) {
        RecordBytes::putF32(r, 8, v);
        return *this;
    }
    Update& rank(uint8_t job, uint8_t faction) {
        r[24] = job;
        r[25] = faction;
        return *this;
    }
    Update& karma(int32_t stage) {
        RecordBytes::putI32(r, 36, stage);
        return *this;
    }
};

class QuestTest : public windowtest::InventoryTest {
protected:
    void SetUp() override {
        // The base set-up comes first, as the panels are then fetched from its screen.
        InventoryTest::SetUp();
        journal = screen.questPanel();
        list = screen.npcQuestPanel();
        unmet = screen.npcQuestMsgPanel();
        talk = screen.npcQuestTalkPanel();
        giveUp = screen.questGiveUpPanel();
        confirm = screen.questConfirmPanel();
        itemWindow = screen.questItemKeepPanel();
        result = screen.questResultPanel();
        // A failed assertion here ends SetUp, and gtest then skips the test body, so tests may use
        // the panel pointers without checking them.
        ASSERT_TRUE(journal && list && unmet && talk && giveUp && confirm && itemWindow && result);
        for (InGameWindow w :
             {InGameWindow::QUEST, InGameWindow::NPC_QUEST, InGameWindow::NPC_QUEST_MSG,
              InGameWindow::NPC_QUEST_TALK, InGameWindow::QUEST_GIVE_UP, InGameWindow::QUEST_CONFIRM,
              InGameWindow::QUEST_ITEM_KEEP, InGameWindow::QUEST_RESULT})
            ASSERT_FALSE(screen.isPlaceholder(w));
    }
    void TearDown() override {
        clearQuestTable();
        clearNpcTable();
        clearNpcScriptTable();
        clearMobTable();
        InventoryTest::TearDown();
    }
    void loadQuests(const std::vector<QuestRecord>& quests) {
        Bytes all;
        for (const QuestRecord& q : quests) all.insert(all.end(), q.b.begin(), q.b.end());
        addEntry("test/quests", all);
        // Emptying the table first makes a second call replace the quests instead of adding to
        // them. A failed load ends this helper but not the calling test.
        clearQuestTable();
        ASSERT_TRUE(loadQuestTable("test/quests"));
    }
    void loadNpcs(const std::vector<Bytes>& npcs, const std::vector<Bytes>& dialogues = {}) {
        addEntry("test/npcs", joined(npcs));
        clearNpcTable();
        ASSERT_TRUE(loadNpcTable("test/npcs"));
        // Without dialogues the script table is left as it was, so lines from an earlier call stay
        // loaded.
        if (dialogues.empty()) return;
        addEntry("test/npc.scr", joined(dialogues));
        clearNpcScriptTable();
        ASSERT_TRUE(loadNpcScriptTable("test/npc.scr"));
    }
    void loadMobs(const std::vector<Bytes>& mobs) {
        addEntry("test/mobs", joined(mobs));
        clearMobTable();
        ASSERT_TRUE(loadMobTable("test/mobs"));
    }
    // The item rules open an NPC of function kind 10 whose NPC record is `tableId`.
    void meet(int32_t tableId, int32_t actorId = 7001) {
        CharInfo npc;
        npc.setAlignment(10);
        RecordBytes::putI32(npc.data(), CharInfo::CLASS, tableId);
        items().openNpc(npc, 1, actorId);
    }
    // Writes the held slot directly, with no update passing through the journal; use update() to
    // test the journal's own handling.
    void hold(int slot, int16_t quest) { player().store.heldQuests[slot] = quest; }
    void update(const Update& u) { journal->onQuestUpdate(u.r); }
    // The recorded calls that are chat lines ("chat 9 FFFF6600 text") or notices.
    std::vector<std::string> chatAndNotices() {
        std::vector<std::string> out;
        for (std::string& c : takeCalls())
            if (c.rfind("chat ", 0) == 0 || c.rfind("notice ", 0) == 0) out.push_back(c);
        return out;
    }

    bool mouse(uint8_t type, Vantrel::GUPoint at) {
        // The shared mouse state is moved to the event's own point first, so code reading either
        // one sees the same place.
        Vantrel::MouseState::instance().move(at.x, at.y);
        Vantrel::Event e(clock.now, type, at.x, at.y, 1, 0);
        return screen.handleEvent(&e);
    }
    // A visible control by id anywhere inside `panel` (the journal's rows lie in its list panels).
    static Vantrel::GUComponent* findVisible(const Vantrel::GUPanel& panel, int id) {
        for (int i = 0; i < panel.childCount(); ++i) {
            Vantrel::GUComponent* c = panel.childAt(i);
            // A hidden child is skipped with everything inside it, so a visible control in a
            // closed panel is not found. The search goes depth first in child order, and the first
            // match wins where an id occurs twice.
            if (!c->isVisible()) continue;
            if (c->getId() == id) return c;
            if (auto* inner = dynamic_cast<Vantrel::GUPanel*>(c))
                if (Vantrel::GUComponent* found = findVisible(*inner, id)) return found;
        }
        return nullptr;
    }
    // A left press as the mouse gives it over a shown control: move, down, up, click.
    void press(const Vantrel::GUPanel& panel, int id) {
        const Vantrel::GUComponent* c = findVisible(panel, id);
        ASSERT_NE(c, nullptr) << id;
        const Vantrel::GUPoint at = c->getAbsolutePosition(), size = c->getSize();
        // The point is worked out once, before the first event, since a handler may move or close
        // the control; the remaining events still go to the same place.
        const Vantrel::GUPoint centre{at.x + size.x / 2, at.y + size.y / 2};
        mouse(Vantrel::EVENT_MOUSE_MOVE, centre);
        mouse(Vantrel::EVENT_MOUSE_DOWN, centre);
        mouse(Vantrel::EVENT_MOUSE_UP, centre);
        mouse(Vantrel::EVENT_MOUSE_CLICK, centre);
    }
    void escape() {
        Vantrel::Event e(clock.now, Vantrel::EVENT_KEY_UP, 27, 27, 0);
        screen.handleEvent(&e);
    }
    // The journal slid in to its place.
    void openJournal() {
        journal->setOpen(true);
        // The limit of 40 steps keeps a panel that never arrives from hanging the test; the
        // assertion after the loop then reports it. At rest the left edge is at 1024 - 318 = 706.
        for (int frame = 0; frame < 40 && journal->getPosition().x != 1024 - 318; ++frame)
            journal->slideStep();
        ASSERT_EQ(journal->getPosition().x, 1024 - 318);
    }

    // Borrowed from the screen in SetUp and not deleted here.
    QuestPanel* journal = nullptr;
    NpcQuestPanel* list = nullptr;
    NpcQuestMsgPanel* unmet = nullptr;
    NpcQuestTalkPanel* talk = nullptr;
    QuestGiveUpPanel* giveUp = nullptr;
    QuestConfirmPanel* confirm = nullptr;
    QuestItemKeepPanel* itemWindow = nullptr;
    QuestResultPanel* result = nullptr;
};

}  // namespace questtest
