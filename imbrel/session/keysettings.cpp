/*
 * Holds the key letters and the battle mode in one object and moves the battle mode between memory
 * and the option file. The overloads without an argument pass on the player data's record, whose
 * name picks the section, so before a character is chosen neither a load nor a save touches the
 * file. A save writes whatever battleMode_ holds, so the same character's load has to come first
 * for its own mode to be kept. The key letters stay in memory only.
 */
#include "imbrel/session/keysettings.h"

#include "imbrel/character/playerdata.h"
#include "imbrel/data/charinfo.h"
#include "platform/inifile.h"

namespace {

// Room for nine bytes and the terminator: the longest value that still counts as a mode.
constexpr size_t BATTLE_MODE_BUFFER = 10;

}  // namespace

KeySettings& KeySettings::instance() {
    static KeySettings settings;
    return settings;
}

void KeySettings::setDefaultKeys() {
    static constexpr std::array<uint8_t, KEY_SLOTS> DEFAULT_LETTERS = {
        'a', 'x', 'e', 0,   0,   '1', '2', '3', '4', '5', '6', '7', 'z',
        't', 'y', 'u', 'c', 'p', 's', 'd', 'i', 'g', 'm', 'v', 'o', 'h',
    };
    keyLetters_ = DEFAULT_LETTERS;
}

uint8_t KeySettings::keyLetter(int slot) const {
    // The range test runs before the cast, which would turn a negative slot into a huge index.
    return slot >= 0 && slot < KEY_SLOTS ? keyLetters_[static_cast<size_t>(slot)] : 0;
}

std::string KeySettings::sectionFor(const CharInfo& record) {
    return std::string(record.name()) + "_KEYSET";
}

int KeySettings::loadBattleMode() {
    return loadBattleMode(PlayerData::instance().info);
}

bool KeySettings::saveBattleMode() {
    return saveBattleMode(PlayerData::instance().info);
}

int KeySettings::loadBattleMode(const CharInfo& record) {
    // No character yet: there is no section of its own to read, and "_KEYSET" belongs to nobody.
    if (record.name().empty()) {
        battleMode_ = 0;
        return battleMode_;
    }
    const Platform::IniFile ini(Platform::optionIniPath());
    battleMode_ =
        static_cast<uint8_t>(ini.readString(sectionFor(record), BATTLE_MODE_KEY, BATTLE_MODE_BUFFER).size());
    return battleMode_;
}

bool KeySettings::saveBattleMode(const CharInfo& record) {
    if (record.name().empty()) return false;
    const Platform::IniFile ini(Platform::optionIniPath());
    const std::string value =
        battleMode_ == 0 ? std::string() : std::string(1, static_cast<char>(battleMode_));
    return ini.writeString(sectionFor(record), BATTLE_MODE_KEY, value);
}
