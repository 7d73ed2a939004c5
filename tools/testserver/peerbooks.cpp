/*
 * Turns a skill table's raw bytes into a map by skill id, then answers two questions over a
 * player's learned list: may this book be used, and which entry does it take. Both answers look
 * skills up through the same helpers, so an id of 0, or one the table lacks, counts as no skill.
 * The refusal check changes nothing, while teaching writes to the list without repeating the
 * check. Callers therefore load the table, ask for the refusal, and teach only after a 0.
 */
#include "tools/testserver/peerbooks.h"

#include <utility>

#include "tools/testserver/peerbytes.h"

namespace TestServer {

namespace {

// BOOK_SKILL_ENTRY_COUNT is the offset of a one-byte count inside the record, not a count itself.
constexpr size_t BOOK_SKILL_RECORD = 1492, BOOK_SKILL_ENTRY = 8, BOOK_SKILL_ENTRY_COUNT = 1488;
constexpr size_t BOOK_SKILL_GROUP = 4, BOOK_SKILL_FORM = 520, BOOK_SKILL_REQUIRED_GROUP = 1276,
                 BOOK_SKILL_REQUIRED = 1280, BOOK_SKILL_KIND = 1302;
// The two items a use asks for (12 bytes each: type, id, location, consumed) and the use's costs.
constexpr size_t SKILL_ITEMS = 1340, SKILL_ITEM_SIZE = 12, SKILL_COST_OUTER = 1364, SKILL_COST_INNER = 1366;
constexpr int16_t BOOK_KIND_GENERAL = 5;

// One button a group for these kinds: a book teaches the next form of the group.
bool levelled(int16_t kind) {
    return kind == 0 || kind == 5 || kind == 6 || kind == 7 || kind == 11 || kind == 18;
}

// The pointer leads into the map, so it holds only while that table is neither reloaded nor
// destroyed.
const PeerSkillFacts* facts(const PeerSkillTable& skills, int32_t id) {
    auto it = skills.find(id);
    return id != 0 && it != skills.end() ? &it->second : nullptr;
}

// The first learned entry of the group (group 0 is no group); -1 when none. `generalOnly` keeps to
// the general skills.
int learnedOfGroup(const PeerSkillTable& skills, const PeerLearned& learned, int32_t group,
                   bool generalOnly = false) {
    if (group == 0) return -1;
    for (int i = 0; i < PeerLearned::COUNT; ++i) {
        // A learned id the table does not know gives null here and is passed over, so it belongs
        // to no group.
        const PeerSkillFacts* s = facts(skills, learned.ids[static_cast<size_t>(i)]);
        if (s && s->group == group && (!generalOnly || s->kind == BOOK_KIND_GENERAL)) return i;
    }
    return -1;
}

}  // namespace

bool loadPeerSkillTable(PeerSkillTable& out, const Bytes& table, std::string* error) {
    PeerSkillTable read;
    // An empty table runs no pass and loads as an empty map with success.
    for (size_t at = 0; at < table.size();) {
        if (table.size() - at < BOOK_SKILL_RECORD) {
            if (error) *error = "skill table: a record cut short at byte " + std::to_string(at);
            return false;
        }
        const size_t entries = table[at + BOOK_SKILL_ENTRY_COUNT] * BOOK_SKILL_ENTRY;
        // Subtracting on the left cannot wrap, because the check above proved a whole record is
        // there. A count byte of 3 asks for 24 more bytes, and the next record then starts 1516
        // bytes on.
        if (table.size() - at - BOOK_SKILL_RECORD < entries) {
            if (error) *error = "skill table: entries past the end at byte " + std::to_string(at);
            return false;
        }
        PeerSkillFacts s;
        s.id = peerGetI32(table, at);
        s.group = peerGetI32(table, at + BOOK_SKILL_GROUP);
        s.form = table[at + BOOK_SKILL_FORM];
        s.kind = peerGetI16(table, at + BOOK_SKILL_KIND);
        s.requiredGroup = peerGetI32(table, at + BOOK_SKILL_REQUIRED_GROUP);
        for (size_t i = 0; i < s.required.size(); ++i)
            s.required[i] = peerGetI32(table, at + BOOK_SKILL_REQUIRED + 4 * i);
        s.costOuter = peerGetI16(table, at + SKILL_COST_OUTER);
        s.costInner = peerGetI16(table, at + SKILL_COST_INNER);
        for (size_t i = 0; i < s.items.size(); ++i) {
            const size_t item = at + SKILL_ITEMS + SKILL_ITEM_SIZE * i;
            // Bytes 2 and 3 of an item are skipped, since the id starts at 4. The second item
            // begins at 1352 and ends at 1364, where the costs start.
            s.items[i] = {peerGetI16(table, item), peerGetI32(table, item + 4), table[item + 8],
                          table[item + 9] != 0};
        }
        // When two records share an id, the later one replaces the earlier.
        read[s.id] = s;
        at += BOOK_SKILL_RECORD + entries;
    }
    // The caller's table is replaced only here, so a failed load leaves it as it was.
    out = std::move(read);
    return true;
}

void PeerLearned::load(const Bytes& block) {
    ids.fill(0);
    values.fill(0);
    // Only whole entries are read: a 20-byte block fills two and leaves the other 48 at zero.
    for (size_t i = 0; i < static_cast<size_t>(COUNT) && 8 * i + 8 <= block.size(); ++i) {
        ids[i] = peerGetI32(block, 8 * i);
        values[i] = peerGetI16(block, 8 * i + 4);
    }
}

int PeerLearned::find(int32_t skillId) const {
    for (int i = 0; i < COUNT && skillId != 0; ++i)
        if (ids[static_cast<size_t>(i)] == skillId) return i;
    return -1;
}

int bookRefusal(const PeerSkillTable& skills, int32_t skillId, const PeerLearned& learned) {
    const PeerSkillFacts* book = facts(skills, skillId);
    if (book == nullptr) return 122;
    if (learned.find(skillId) >= 0) return 508;
    if (levelled(book->kind)) {
        const int index = learnedOfGroup(skills, learned, book->group);
        const PeerSkillFacts* had =
            index >= 0 ? facts(skills, learned.ids[static_cast<size_t>(index)]) : nullptr;
        // With form 2 learned, only the form 3 book passes. With no form of the group learned,
        // this check lets the book through whatever its form.
        if (had && had->form + 1 != book->form) return 512;
    }
    int required = 0, met = 0;
    for (int32_t id : book->required) {
        if (id == 0) continue;
        ++required;
        const int index = learned.find(id);
        // This return comes before the count is judged, so an unfinished requirement in the last
        // place gives 148 even when an earlier one is missing. It looks at the exact id only, not
        // at other forms of its group.
        if (index >= 0 && learned.values[static_cast<size_t>(index)] == 0) return 148;
        const PeerSkillFacts* need = facts(skills, id);
        // A levelled skill counts by its group: any form of it learned will do.
        if ((need && levelled(need->kind)) ? learnedOfGroup(skills, learned, need->group) >= 0 : index >= 0)
            ++met;
    }
    if (met < required) return 506;
    if (book->requiredGroup != 0 && learnedOfGroup(skills, learned, book->requiredGroup) < 0) return 147;
    return 0;
}

int teachBook(const PeerSkillTable& skills, int32_t skillId, PeerLearned& learned) {
    const PeerSkillFacts* book = facts(skills, skillId);
    if (book == nullptr) return -1;
    // An index of -1 means there is nothing to replace, either because the kind is not levelled or
    // because no form was found.
    int index = levelled(book->kind)
                    ? learnedOfGroup(skills, learned, book->group, book->kind == BOOK_KIND_GENERAL)
                    : -1;
    if (index >= 0) {
        learned.ids[static_cast<size_t>(index)] = skillId;
        return index;
    }
    // An id of 0 marks a free entry, and the loop stops at the first one.
    for (int i = 0; i < PeerLearned::COUNT && index < 0; ++i)
        if (learned.ids[static_cast<size_t>(i)] == 0) index = i;
    if (index < 0) return -1;
    learned.ids[static_cast<size_t>(index)] = skillId;
    learned.values[static_cast<size_t>(index)] = 0;
    return index;
}

}  // namespace TestServer
