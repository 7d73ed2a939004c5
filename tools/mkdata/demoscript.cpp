#include "tools/mkdata/demoscript.h"

#include <cstring>

#include "imbrel/data/charinfo.h"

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
    std::memcpy(out.data() + 16, &s.experience, 4);
    putLE16(out, 20, s.unspentPoints);
    putLE16(out, 22, s.skillPoints);
    return out;
}

namespace {

// What every demo character carries into the world: a weapon, the armour, potions, a material and
// a second blade to upgrade; the general skill, the passive, the inner art, the lightness skill,
// the general skill's second form not yet complete and the upgrade art, and skill points to learn it.
void equipDemoCharacter(DemoCharacterSpec& c) {
    c.bag = {{0, 0, 10101, 1}, {0, 1, 20201, 1}, {0, 3, 1001001, 20}, {0, 4, 30001, 1}, {3, 0, 10101, 1}};
    c.skills = {{100101, 1}, {100201, 1}, {100301, 1}, {100401, 1}, {100102, 0}, {100601, 1}};
    // The skill window finds a general art's state in the first learned entry of its group: behind
    // the complete first form, a class-1 player could never reach the second form to complete it.
    // Class 1 holds its healing art not yet complete in that entry instead (it stands on a button of
    // its own in the class's tree), and the shop keeper's book teaches the sword art's second form
    // into the first form's entry.
    if (c.characterClass == 1) c.skills[4] = {100202, 0};
    // Classes 2-4 have their own general art too. The skill window keeps one learned entry per art (the
    // first of its group): the second form learned but not complete, so the first is the one used
    // and the window's confirmation completes the second.
    if (c.characterClass >= 2 && c.characterClass <= 4)
        c.skills.push_back({c.characterClass * 100000 + 102, 0});
    // Points enough to complete a waiting form in the skill window.
    c.stats.skillPoints = 3;
    if (c.characterClass == 0) c.bag.push_back({3, 2, 20001, 1});  // the beginner's robe a trainee can wear
}

DemoCharacterSpec demoCharacter(const std::string& name, int16_t characterClass, uint8_t gender,
                                uint8_t level, float x, float z) {
    DemoCharacterSpec c;
    c.name = name;
    c.characterClass = characterClass;
    c.gender = gender;
    c.level = level;
    c.mapId = 0;
    c.x = x;
    c.z = z;
    // The client cuts a pool above what the stats allow on its four-second tick, and the peer keeps
    // the record's pools: the vitality carries the 200 outer energy that no single strike back of a
    // demo monster fells.
    c.stats.vitality = 40;
    equipDemoCharacter(c);
    return c;
}

}  // namespace

DemoAccountSpec demoAccount() {
    DemoAccountSpec a;
    a.id = "demo";
    a.password = "demo1234";
    a.characters = {demoCharacter("Hana", 1, 1, 12, 520.0f, -9650.0f),
                    demoCharacter("Mir", 2, 2, 3, 530.0f, -9650.0f)};
    return a;
}

std::vector<DemoAccountSpec> demoAccounts() {
    std::vector<DemoAccountSpec> all{demoAccount()};
    all.push_back({"trainee",
                   "trainee1234",
                   {demoCharacter("Sori", 0, 1, 12, 540.0f, -9640.0f),
                    demoCharacter("Dana", 0, 2, 12, 550.0f, -9640.0f)}});
    all.push_back({"master", "master1234", {demoCharacter("Gyeol", 3, 1, 36, 560.0f, -9630.0f)}});
    all.push_back({"usera", "usera1234", {demoCharacter("Ara", 1, 1, 14, 500.0f, -9600.0f)}});
    all.push_back({"userb", "userb1234", {demoCharacter("Bom", 4, 1, 15, 505.0f, -9600.0f)}});
    all.push_back({"userc", "userc1234", {demoCharacter("Chan", 1, 1, 16, 520.0f, -9590.0f)}});
    // Last, so that the other accounts keep the peer's actor ids they had.
    DemoCharacterSpec pupil = demoCharacter("Yeon", 0, 1, 36, 484.0f, -9650.0f);
    pupil.stats.unspentPoints = 3;
    pupil.stats.skillPoints = 4;
    all.push_back({"pupil", "pupil1234", {pupil}});
    return all;
}

std::string writeDemoScript(const DemoAccountSpec& account, const std::string& serverHost, int serverPort) {
    return writeDemoScript(std::vector<DemoAccountSpec>{account}, serverHost, serverPort);
}

std::string writeDemoScript(const std::vector<DemoAccountSpec>& accounts, const std::string& serverHost,
                            int serverPort) {
    std::string text = "# The test peer's demo script, written by mkdata.\n";
    for (const DemoAccountSpec& account : accounts) {
        text += "[account]\nid " + account.id + "\npassword " + account.password + "\n";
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
            info.setOuter(c.outer);
            info.setInner(c.inner);
            const std::vector<uint8_t> stats = encodeCharacterStats(c.stats);
            text += "character " + hexOf(info.data(), CharInfo::SIZE) + "\n";
            text += "stats " + hexOf(stats.data(), stats.size()) + "\nmark 0\n";
        }
        // The world sections name characters of the account just written.
        for (size_t i = 0; i < account.characters.size(); ++i) {
            const DemoCharacterSpec& c = account.characters[i];
            text += "[world " + std::to_string(i) + "]\n";
            uint8_t map[4];
            std::memcpy(map, &c.mapId, 4);
            text += "map " + hexOf(map, 4) + "\n";
            const uint8_t date[8] = {1, 0, 0, 0, 3, 1, 12, 0};  // year 1, month 3, day 1, 12:00
            text += "date " + hexOf(date, 8) + "\n";
            uint8_t money[4];
            std::memcpy(money, &c.money, 4);
            text += "money " + hexOf(money, 4) + "\n";
            if (!c.bag.empty()) {
                std::vector<uint8_t> bag(c.bag.size() * 12, 0);
                for (size_t k = 0; k < c.bag.size(); ++k) {
                    bag[k * 12 + 2] = c.bag[k].row;
                    bag[k * 12 + 3] = c.bag[k].column;
                    RecordBytes::putU32(bag.data(), k * 12 + 4, static_cast<uint32_t>(c.bag[k].item));
                    RecordBytes::putU32(bag.data(), k * 12 + 8, static_cast<uint32_t>(c.bag[k].count));
                }
                text += "bag " + hexOf(bag.data(), bag.size()) + "\n";
            }
            if (!c.skills.empty()) {
                std::vector<uint8_t> skills(c.skills.size() * 8, 0);
                for (size_t k = 0; k < c.skills.size(); ++k) {
                    RecordBytes::putU32(skills.data(), k * 8, static_cast<uint32_t>(c.skills[k].id));
                    putLE16(skills, k * 8 + 4, c.skills[k].complete);
                }
                text += "skills " + hexOf(skills.data(), skills.size()) + "\n";
            }
        }
    }
    text += "[login_server]\nserver 1 Zerath 0\naddress 1 " + serverHost + " " + std::to_string(serverPort) +
            "\n";
    return text;
}

}  // namespace MkData
