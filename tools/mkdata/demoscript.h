#pragma once
// The test peer's demo script: one demo account with its characters, the login server's list and a
// world-entry section per character. Character records are written through CharInfo, stat records
// through the writer below, both as hex so that the script stays one text file.
#include <cstdint>
#include <string>
#include <vector>

namespace MkData {

// The 44-byte stat block kept after a character's information record: base stats, vigor, experience
// and unspent points.
struct CharacterStats {
    int16_t strength = 10, dexterity = 10, vitality = 10, intellect = 10, agility = 10;
    int16_t vigor = 100;
    int32_t experience = 0;
    int16_t unspentPoints = 0;
};
std::vector<uint8_t> encodeCharacterStats(const CharacterStats& stats);

struct DemoCharacterSpec {
    std::string name;  // CP949, at most 16 bytes
    int16_t characterClass = 1;
    // A slot whose face is 0 counts as free on the select screen.
    uint8_t gender = 1;
    int16_t face = 1, hair = 1;
    uint8_t level = 1;
    int32_t mapId = 1;
    float x = 0, z = 0;
    CharacterStats stats;
};

struct DemoAccountSpec {
    std::string id, password;
    std::vector<DemoCharacterSpec> characters;
};

std::string writeDemoScript(const DemoAccountSpec& account, const std::string& serverHost, int serverPort);
// The account scripts/run uses: "demo" with two characters.
DemoAccountSpec demoAccount();

}  // namespace MkData
