#pragma once
// Sectioned "KEY=value" text files, the shape of option.ini: per-character sections for the battle
// mode, the community refusals and the chat shortcuts.
//
// Reading: a missing file, section or key reads as the caller's default. Section and key names compare
// without regard to ASCII case, walking CP949 characters so that the trail byte of a two-byte
// character compares exactly (0x41..0x5A and 0x61..0x7A are trail bytes too: two Korean names
// differing only there are two names). Spaces around names and values are trimmed; every other byte
// of a value, control bytes included, is kept. The first of two equal sections or keys counts.
//
// Writing replaces the key's value in place (or adds the key, or the section and the key) and keeps
// every other byte of the file, in the file's own line ending (CRLF when its first line has one).
// The new file goes to a temporary file renamed over the old one. Names holding a line break, a NUL or
// a bracket (a key also '=' or a leading ';') or ending in half a CP949 character, and values holding
// a line break or a NUL, are refused: the file could not give them back.
#include <string>
#include <string_view>

namespace Platform {

namespace IniText {

// The names as the file compares them (ASCII letters folded, CP949 characters walked).
bool namesEqual(std::string_view a, std::string_view b);
bool validSectionName(std::string_view section);
bool validKeyName(std::string_view key);
bool validValue(std::string_view value);

// The key's value in the text; false when the section or the key is missing.
bool findValue(std::string_view text, std::string_view section, std::string_view key, std::string& value);
// The text with the key set to `value`; false (out untouched) when a name or the value is refused.
bool withValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value,
               std::string& out);

}  // namespace IniText

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // The value cut to `bufferSize - 1` bytes, as a C buffer of that size would hold it (a NUL in the
    // file ends the value). `fallback` (cut the same way) when the file, section or key is missing.
    std::string readString(std::string_view section, std::string_view key, size_t bufferSize,
                           std::string_view fallback = {}) const;
    // The value's leading decimal number (a sign allowed, anything after the digits ignored);
    // `fallback` when the key is missing, starts with no digit or does not fit an int.
    int readInt(std::string_view section, std::string_view key, int fallback) const;
    // Sets the key, making the file, its folder and the section as needed. An empty value is written
    // as "KEY=". False, with one log line, when a name or the value is refused, when an existing file
    // cannot be read (its settings are not replaced unseen) or when the file cannot be written.
    bool writeString(std::string_view section, std::string_view key, std::string_view value) const;

private:
    bool readValue(std::string_view section, std::string_view key, std::string& value) const;

    std::string path_;
};

// The folder of option.ini: the text value "home" under "Software\Quorvane\Zerath" in the settings
// store; without one, the settings store's own folder (where the user can write; an empty "home"
// would put the file at the filesystem's root).
std::string optionIniFolder();
// optionIniFolder() + "/option.ini".
std::string optionIniPath();

}  // namespace Platform
