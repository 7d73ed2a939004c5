#pragma once
// The test peer's demo script: one demo account with its characters, the login server's list and a
// world-entry section per character. Character records are written through CharInfo, stat records
// through the writer below, both as hex so that the script stays one text file.
#include <cstdint>
#include <string>
#include <vector>

namespace MkData {

// The 44-byte stat block kept after a character's information record: base stats and vigor (int16 at
// 0-10), experience (int32 at 16), unspent stat points (int16 at 20) and skill points (int16 at 22).
struct CharacterStats {
    int16_t strength = 10, dexterity = 10, vitality = 10, intellect = 10, agility = 10;
    int16_t vigor = 100;
    int32_t experience = 0;
    int16_t unspentPoints = 0;
    int16_t skillPoints = 0;
};
std::vector<uint8_t> encodeCharacterStats(const CharacterStats& stats);

// A bag slot of the world entry: 2 unread bytes, row, column, item id, count.
struct DemoBagItem {
    uint8_t row = 0, column = 0;
    int32_t item = 0, count = 1;
};
// A learned skill: its id and whether it is complete.
struct DemoSkill {
    int32_t id = 0;
    int16_t complete = 1;
};

struct DemoCharacterSpec {
    std::string name;  // CP949, at most 16 bytes
    int16_t characterClass = 1;
    // A slot whose face is 0 counts as free on the select screen.
    uint8_t gender = 1;
    int16_t face = 1, hair = 1;
    uint8_t level = 1;
    int32_t mapId = 1;
    float x = 0, z = 0;
    // The pools the record carries: a character entering with 0 outer energy falls at its first hit;
    // above the client's maxima for the stats they are cut on the client's tick and not by the peer.
    int16_t outer = 200, inner = 100;
    CharacterStats stats;
    // The world entry: bag slots from 0, money in copper, learned skills (empty: the blocks are left out).
    std::vector<DemoBagItem> bag;
    int32_t money = 1000000;
    std::vector<DemoSkill> skills;
};

struct DemoAccountSpec {
    std::string id, password;
    std::vector<DemoCharacterSpec> characters;
};

std::string writeDemoScript(const DemoAccountSpec& account, const std::string& serverHost, int serverPort);
std::string writeDemoScript(const std::vector<DemoAccountSpec>& accounts, const std::string& serverHost,
                            int serverPort);
// The main account: "demo" with two characters on map 0 (the second of job 2, gender 2).
DemoAccountSpec demoAccount();
// Every demo account, the main one first: two level-12 trainees of both genders, a level-36 character
// with a class and no faction, a level-36 character without a class holding stat and skill points
// (it takes a job and then a faction at the teachers), and three players of level 14 or more in view of each
// other (the second within reach of the first), all on map 0's select block, clear of its map points.
std::vector<DemoAccountSpec> demoAccounts();

}  // namespace MkData
