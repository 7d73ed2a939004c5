/*
 * Reads and writes single settings in INI files whose names may hold two-byte CP949 characters.
 * The IniText functions work on text in memory: locateIniKey scans it line by line, and both
 * lookup and editing go through it, so they agree on which line holds a key. IniFile adds the disk
 * side, reading the file anew on each call and keeping no cache; a write edits one entry in the
 * text and replaces the file. The last two functions work out where the option file lies.
 */
#include "platform/inifile.h"

#include <climits>
#include <mutex>

#include "platform/pcodepage.h"
#include "platform/registry.h"
#include "platform/settingsfile.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

void iniLogLine(const std::string& text) {
    Tovask::logWrite("ini", Tovask::LOG_WARNING, text.c_str(), static_cast<int>(text.size()));
}

// Two writers in one process would share the temporary file's name.
std::mutex& iniWriteLock() {
    static std::mutex lock;
    return lock;
}

// Strips spaces only; a tab stays part of the name or value. The result is a view into the same
// text.
std::string_view trimIniSpaces(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && s[begin] == ' ') ++begin;
    while (end > begin && s[end - 1] == ' ') --end;
    return s.substr(begin, end - begin);
}

// Folds ASCII letters alone, independent of the locale.
char foldIniLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The position of the first single-byte `wanted` (not a trail byte of a two-byte character), or npos.
size_t findIniSingleByte(std::string_view s, char wanted) {
    for (size_t i = 0; i < s.size(); i += cp949CharLength(s, i)) {
        if (cp949CharLength(s, i) == 1 && s[i] == wanted) return i;
    }
    return std::string_view::npos;
}

bool holdsLineBreakOrNul(std::string_view s) {
    // The length 3 is needed: without it the literal would end at its NUL and NUL would not be
    // searched for.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// One line of the text: [begin, contentEnd) without its CR LF or LF, next = the start of the next line.
struct IniLine {
    // For "a=1\r\nb=2" the first line has begin 0, contentEnd 3 and next 5.
    size_t begin = 0;
    size_t contentEnd = 0;
    size_t next = 0;
};

// Returns false at the end of the text. A last line without LF ends at the text's size, and next
// is always past at, so a loop over lines ends.
bool nextIniLine(std::string_view text, size_t at, IniLine& line) {
    if (at >= text.size()) return false;
    line.begin = at;
    size_t lf = text.find('\n', at);
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    line.contentEnd = lf == std::string_view::npos ? text.size() : lf;
    if (line.contentEnd > at && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    return true;
}

enum class IniLineKind { OTHER, SECTION, KEY };

// What a line is, with the section's or the key's name and the key's value.
IniLineKind classifyIniLine(std::string_view content, std::string_view& name, std::string_view& value) {
    // A semicolon starts a comment only at the front of a line: "a=1 ;x" has the value "1 ;x".
    // Text after a header's closing bracket is ignored. For OTHER, name and value are left as they
    // were.
    std::string_view line = trimIniSpaces(content);
    if (line.empty() || line[0] == ';') return IniLineKind::OTHER;
    if (line[0] == '[') {
        std::string_view inside = line.substr(1);
        size_t close = findIniSingleByte(inside, ']');
        if (close == std::string_view::npos) return IniLineKind::OTHER;
        name = trimIniSpaces(inside.substr(0, close));
        return IniLineKind::SECTION;
    }
    // The first '=' splits the line, so "a=b=c" is the key a with the value "b=c".
    size_t eq = findIniSingleByte(line, '=');
    if (eq == std::string_view::npos) return IniLineKind::OTHER;
    name = trimIniSpaces(line.substr(0, eq));
    value = trimIniSpaces(line.substr(eq + 1));
    return IniLineKind::KEY;
}

// Where the section and the key sit in the text (the first of each).
struct IniPlace {
    // The lines are offsets and value is a view, so a place is good only while the searched text
    // lives unchanged. keyLine and value count only with keyFound.
    bool sectionFound = false;
    bool keyFound = false;
    IniLine keyLine;
    IniLine lastFilledLine;  // the section's last non-blank line (its header at least)
    std::string_view value;
};

// Keys above the first header belong to no section and are skipped. If a section appears twice,
// only the first is searched, and a key found only in the second counts as absent.
IniPlace locateIniKey(std::string_view text, std::string_view section, std::string_view key) {
    IniPlace place;
    bool inside = false;
    IniLine line;
    for (size_t at = 0; nextIniLine(text, at, line); at = line.next) {
        std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
        std::string_view name, value;
        IniLineKind kind = classifyIniLine(content, name, value);
        if (kind == IniLineKind::SECTION) {
            if (inside) break;  // the first equal section ended
            if (IniText::namesEqual(name, section)) {
                inside = true;
                place.sectionFound = true;
                place.lastFilledLine = line;
            }
            continue;
        }
        if (!inside) continue;
        // Comment lines count as filled, blank ones do not, so a new key goes below the section's
        // comments but above the blank lines before the next header.
        if (!trimIniSpaces(content).empty()) place.lastFilledLine = line;
        if (kind == IniLineKind::KEY && IniText::namesEqual(name, key)) {
            place.keyFound = true;
            place.keyLine = line;
            place.value = value;
            break;
        }
    }
    return place;
}

// The first line break decides for the whole text; a text without one gets LF.
std::string_view iniLineEnding(std::string_view text) {
    size_t lf = text.find('\n');
    return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// Ends the text's last line before a line is added after it. A last line ending in a lone CR gets
// only the LF: a CR LF after it would leave that CR in the line's value.
void endIniLastLine(std::string& text, std::string_view eol) {
    if (text.empty() || text.back() == '\n') return;
    text.append(text.back() == '\r' ? std::string_view("\n") : eol);
}

}  // namespace

namespace IniText {

// Compares by character, ignoring ASCII case. Two-byte characters must match exactly, because a
// trail byte can have the value of a letter: 81 41 and 81 61 are different characters.
bool namesEqual(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = cp949CharLength(a, i), lb = cp949CharLength(b, j);
        if (la != lb) return false;
        if (la == 2) {
            if (a[i] != b[j] || a[i + 1] != b[j + 1]) return false;
        } else if (foldIniLetter(a[i]) != foldIniLetter(b[j])) {
            return false;
        }
        i += la;
        j += lb;
    }
    // Both must be used up, or "vol" would equal "volume".
    return i == a.size() && j == b.size();
}

// Refuses names that would not read back: "a]b" would come back as "a". An empty name passes, and
// validKeyName uses the same test for keys.
bool validSectionName(std::string_view section) {
    // Half a character at the end would take the closing bracket (or the '=') as its trail byte.
    size_t last = 0;
    for (size_t i = 0; i < section.size(); i += cp949CharLength(section, i)) last = i;
    if (!section.empty() && isCp949LeadByte(static_cast<unsigned char>(section[last])) &&
        cp949CharLength(section, last) == 1)
        return false;
    return !holdsLineBreakOrNul(section) && findIniSingleByte(section, '[') == std::string_view::npos &&
           findIniSingleByte(section, ']') == std::string_view::npos;
}

// A leading ';' would turn the entry into a comment, and the key "a=b" would read back as the key
// a.
bool validKeyName(std::string_view key) {
    key = trimIniSpaces(key);
    return !key.empty() && key[0] != ';' && validSectionName(key) &&
           findIniSingleByte(key, '=') == std::string_view::npos;
}

// Spaces around a value are accepted but lost on reading, since classifyIniLine trims them.
bool validValue(std::string_view value) {
    return !holdsLineBreakOrNul(value);
}

// value is left untouched when the key is not found.
bool findValue(std::string_view text, std::string_view section, std::string_view key, std::string& value) {
    IniPlace place = locateIniKey(text, trimIniSpaces(section), trimIniSpaces(key));
    if (!place.keyFound) return false;
    value.assign(place.value);
    return true;
}

// Builds the new text apart and assigns out last, so out keeps its content on false and may be the
// very string that text views.
bool withValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value,
               std::string& out) {
    section = trimIniSpaces(section);
    key = trimIniSpaces(key);
    if (!validSectionName(section) || !validKeyName(key) || !validValue(value)) return false;
    const std::string_view eol = iniLineEnding(text);
    std::string entry;
    entry.append(key).append("=").append(value);
    IniPlace place = locateIniKey(text, section, key);
    std::string result;
    if (place.keyFound) {
        result.append(text.substr(0, place.keyLine.begin)).append(entry);
        // Resuming at contentEnd keeps the line's own ending. The entry takes the caller's
        // spelling: "Vol = 3" set to 5 through "vol" becomes "vol=5".
        result.append(text.substr(place.keyLine.contentEnd));
    } else if (place.sectionFound) {
        // Adding y=2 to section a of "[a]\nx=1\n\n[b]\n" gives "[a]\nx=1\ny=2\n\n[b]\n".
        const IniLine& after = place.lastFilledLine;
        result.append(text.substr(0, after.next));
        endIniLastLine(result, eol);
        result.append(entry).append(eol).append(text.substr(after.next));
    } else {
        result.append(text);
        endIniLastLine(result, eol);
        result.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    }
    out = std::move(result);
    return true;
}

}  // namespace IniText

bool IniFile::readValue(std::string_view section, std::string_view key, std::string& value) const {
    std::string text, cause;
    switch (readSettingsFile(path_, text, cause)) {
        case SettingsFileRead::MISSING:
            // A missing file is not logged; the caller falls back as for a missing key.
            return false;
        case SettingsFileRead::UNREADABLE:
            iniLogLine(path_ + " cannot be read (" + cause + "); its settings read as defaults\n");
            return false;
        case SettingsFileRead::READ:
            break;
    }
    return IniText::findValue(text, section, key, value);
}

// bufferSize counts a terminating NUL as a C buffer would: 5 returns at most 4 bytes, and 0
// returns an empty string. The fallback is cut in the same way. A key present with an empty value
// gives an empty string, not the fallback.
std::string IniFile::readString(std::string_view section, std::string_view key, size_t bufferSize,
                                std::string_view fallback) const {
    std::string value;
    if (!readValue(section, key, value)) value.assign(fallback);
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) value.resize(nul);
    if (bufferSize == 0) return {};
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

// Reads an optional sign and the digits after it and ignores the rest: "12px" gives 12, "0x10"
// gives 0, while "-" or "abc" gives the fallback.
int IniFile::readInt(std::string_view section, std::string_view key, int fallback) const {
    std::string value;
    if (!readValue(section, key, value)) return fallback;
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    if (i >= value.size() || value[i] < '0' || value[i] > '9') return fallback;
    long long number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        // Allows one more than INT_MAX so that -2147483648 can be read; the check after the sign
        // is applied turns away the positive 2147483648. Testing at each digit also keeps number
        // from overflowing on long input.
        if (number > static_cast<long long>(INT_MAX) + 1) return fallback;
    }
    if (negative) number = -number;
    if (number > INT_MAX || number < INT_MIN) return fallback;
    return static_cast<int>(number);
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
    // Held from the read to the replacement, so that two threads setting different keys do not
    // overwrite each other's change.
    std::lock_guard<std::mutex> hold(iniWriteLock());
    std::string text, cause;
    // Only an unreadable file stops the write, since replacing it would lose its other settings. A
    // missing one goes on with empty text and is created with this section and key.
    if (readSettingsFile(path_, text, cause) == SettingsFileRead::UNREADABLE) {
        iniLogLine(path_ + " exists but cannot be read (" + cause + "); " + std::string(key) +
                   " is not written\n");
        return false;
    }
    std::string updated;
    if (!IniText::withValue(text, section, key, value, updated)) {
        iniLogLine(path_ + ": the name [" + std::string(section) + "] " + std::string(key) +
                   " or its value cannot be kept in the file; not written\n");
        return false;
    }
    if (!replaceSettingsFile(path_, updated, cause)) {
        iniLogLine(path_ + " cannot be written (" + cause + ")\n");
        return false;
    }
    return true;
}

// Prefers the registry's home value, then the folder of the registry's own file. The result is not
// empty in any case: a path without a slash gives ".", and one directly under the root gives "/".
std::string optionIniFolder() {
    Registry& registry = Registry::instance();
    std::string home;
    if (registry.readString("Software\\Quorvane\\Zerath", "home", home) && !home.empty()) return home;
    const std::string settings = registry.path();
    const size_t slash = settings.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : settings.substr(0, slash);
}

std::string optionIniPath() {
    std::string folder = optionIniFolder();
    // back() needs a folder that is not empty, which optionIniFolder provides. "/data" and
    // "/data/" both lead to "/data/option.ini".
    if (folder.back() != '/') folder += '/';
    return folder + "option.ini";
}

}  // namespace Platform
