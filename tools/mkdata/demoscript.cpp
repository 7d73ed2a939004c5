#include "tools/mkdata/demoscript.h"

#include <cstring>

#include "imbrel/character/charinfo.h"

namespace MkData {

namespace {

std::string hexOf(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

void putLE16(std::vector<uint8_t>& out, size_t at, int16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

}  // namespace

std::vector<uint8_t> encodeCharacterStats(const CharacterStats& s) {
    std::vector<uint8_t> out(44, 0);
    const int16_t base[5] = {s.strength, s.dexterity, s.vitality, s.intellect, s.agility};
    for (int i = 0; i < 5; ++i) putLE16(out, 2 * static_cast<size_t>(i), base[i]);
    putLE16(out, 10, s.vigor);
    std::memcpy(out.data() + 12, &s.experience, 4);
    putLE16(out, 16, s.unspentPoints);
    return out;
}

DemoAccountSpec demoAccount() {
    DemoAccountSpec a;
    a.id = "demo";
    a.password = "demo1234";
    DemoCharacterSpec first;
    first.name = "Hana";
    first.level = 12;
    first.x = 512.0f;
    first.z = 512.0f;
    DemoCharacterSpec second;
    second.name = "Mir";
    second.characterClass = 2;
    second.gender = 2;
    second.level = 3;
    second.x = 300.0f;
    second.z = 700.0f;
    a.characters = {first, second};
    return a;
}

std::string writeDemoScript(const DemoAccountSpec& account, const std::string& serverHost, int serverPort) {
    std::string text = "# The test peer's demo script, written by mkdata.\n[account]\n";
    text += "id " + account.id + "\npassword " + account.password + "\n";
    for (const DemoCharacterSpec& c : account.characters) {
        CharInfo info;
        info.setName(c.name);
        info.setCharacterClass(c.characterClass);
        info.setGender(c.gender);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_1, c.face);
        RecordBytes::putI16(info.data(), CharInfo::APPEARANCE_2, c.hair);
        info.setLevel(c.level);
        info.setMapId(c.mapId);
        info.setPosition(c.x, c.z);
        const std::vector<uint8_t> stats = encodeCharacterStats(c.stats);
        text += "character " + hexOf(info.data(), CharInfo::SIZE) + "\n";
        text += "stats " + hexOf(stats.data(), stats.size()) + "\nmark 0\n";
    }
    text += "[login_server]\nserver 1 Zerath 0\naddress 1 " + serverHost + " " + std::to_string(serverPort) +
            "\n";
    for (size_t i = 0; i < account.characters.size(); ++i) {
        const DemoCharacterSpec& c = account.characters[i];
        text += "[world " + std::to_string(i) + "]\n";
        uint8_t map[4];
        std::memcpy(map, &c.mapId, 4);
        text += "map " + hexOf(map, 4) + "\n";
        const uint8_t date[8] = {1, 0, 0, 0, 3, 1, 12, 0};  // year 1, month 3, day 1, 12:00
        text += "date " + hexOf(date, 8) + "\n";
        const uint8_t money[4] = {0x40, 0x42, 0x0F, 0x00};  // 1 gold
        text += "money " + hexOf(money, 4) + "\n";
    }
    return text;
}

}  // namespace MkData
