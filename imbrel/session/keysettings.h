#pragma once
// The key letters and the player's battle mode. The battle mode is kept per character in option.ini
// (section "<name>_KEYSET", key "BATTLE_MODE"); the options window loads it with the community
// refusals and saves it with them.
//
// The stored text is not interpreted: the mode loads as the number of bytes of the value (0 to 9, a
// 10-byte buffer) and saves as one byte whose code is the mode, an empty value for 0. Modes 0 and 1
// round-trip; a three-byte value loads 3 and, once saved, loads 1.
#include <array>
#include <cstdint>
#include <string>

class CharInfo;

class KeySettings {
public:
    static constexpr int KEY_SLOTS = 26;
    static constexpr const char* BATTLE_MODE_KEY = "BATTLE_MODE";

    static KeySettings& instance();
    // A fresh object as construction leaves it (tests build their own beside the singleton).
    KeySettings() = default;

    // The default letters: a x e, two empty slots, 1 to 7, z t y u c p s d i g m v o h. Nothing in
    // the client calls it, so the slots stay 0.
    void setDefaultKeys();
    // The letter of slot 0-25; 0 for an empty slot or a slot out of range.
    uint8_t keyLetter(int slot) const;
    uint8_t battleMode() const { return battleMode_; }

    // Through the player data's record (its name names the section).
    int loadBattleMode();
    bool saveBattleMode();
    // The same with a given record: the local test mode calls them with its own. A record without a
    // name (no character chosen) reads mode 0 and writes nothing.
    int loadBattleMode(const CharInfo& record);
    // The profile write's result; false for a record without a name.
    bool saveBattleMode(const CharInfo& record);

    // "<name>_KEYSET", the name up to its NUL.
    static std::string sectionFor(const CharInfo& record);

private:
    std::array<uint8_t, KEY_SLOTS> keyLetters_{};
    uint8_t battleMode_ = 0;
};
