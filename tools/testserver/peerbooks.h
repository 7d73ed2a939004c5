#pragma once
// What the peer knows of skills to answer a skill book's use as the game server does: each skill's
// group, form, kind and requirements, read from the skill table's bytes, and the two rules of a book
// over the player's learned list (50 entries, a skill id and its value each). Written apart from the
// client's item rules: the client checks the same before it asks, so a refusal here is a client fault.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "tools/testserver/gamepeer.h"

namespace TestServer {

// An item a skill's use asks for: by item type (0: by id), in the bag (location 0) or worn, and
// whether the use takes it.
struct PeerSkillItem {
    int16_t type = 0;
    int32_t id = 0;
    uint8_t location = 0;
    bool consumed = false;
};

struct PeerSkillFacts {
    int32_t id = 0, group = 0;
    uint8_t form = 0;
    int16_t kind = 0;
    int32_t requiredGroup = 0;
    std::array<int32_t, 3> required{};
    int16_t costOuter = 0, costInner = 0;
    std::array<PeerSkillItem, 2> items{};
};
using PeerSkillTable = std::map<int32_t, PeerSkillFacts>;

// The skill table as the archive holds it (1,492-byte records, each followed by its count of 8-byte
// entries at byte 1,488); false with the cause when a record or its entries are cut short.
bool loadPeerSkillTable(PeerSkillTable& out, const Bytes& table, std::string* error);

struct PeerLearned {
    static constexpr int COUNT = 50;
    std::array<int32_t, COUNT> ids{};
    std::array<int16_t, COUNT> values{};
    // The world entry's skills block: 8 bytes an entry, the id and then the value; a short block fills
    // what it holds.
    void load(const Bytes& block);
    int find(int32_t skillId) const;
};

// The number of the notice the game gives for a book of `skillId` the player may not learn (122 an
// unknown skill, 508 learned already, 512 not the next form of its group, 148 a required skill not
// complete, 506 a required skill missing, 147 no skill of the required group); 0 when it may.
int bookRefusal(const PeerSkillTable& skills, int32_t skillId, const PeerLearned& learned);

// Learns the book's skill (after `bookRefusal` said 0): a form of a levelled kind (0, 5, 6, 7, 11, 18)
// takes the place of the learned form of its group, whose value it keeps (kind 5 looks among the
// general skills only), else the first free entry with the value 0. The index taken, -1 when the list
// is full.
int teachBook(const PeerSkillTable& skills, int32_t skillId, PeerLearned& learned);

}  // namespace TestServer
