/*
 * Keeps named numbers and texts, grouped under keys, in one settings file. No settings stay in
 * memory between calls: a lookup or change takes the lock and parses the whole file into a Store,
 * and a change then writes the whole Store back. Keys and value names match without regard to
 * ASCII case but keep their own spelling in the file. Lines that do not parse are carried through
 * a save. A file that exists but cannot be read looks empty to lookups and makes changes fail, so
 * that its contents are not overwritten.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/settingsfile.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

void registryLogLine(const std::string& text) {
    Tovask::logWrite("registry", Tovask::LOG_WARNING, text.c_str(), static_cast<int>(text.size()));
}

// Quoted text: backslash, quote and every byte outside printable ASCII as \xHH, so the file stays
// plain ASCII whatever code page the texts are in.
std::string quote(const std::string& text) {
    std::string out = "\"";
    // Unsigned matters here: as a negative char, 0xB0 would print as FFFFFFB0 and be cut short by
    // `buf`.
    for (unsigned char c : text) {
        if (c == '\\' || c == '"' || c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at `pos` (which must be at the opening quote); moves `pos` past the
// closing quote. False on a malformed text.
bool unquote(const std::string& line, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        if (e == 'x') {
            // Both digits must be present; a text ending in the middle of an escape is malformed.
            if (pos + 2 > line.size()) return false;
            int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
        } else if (e == '\\' || e == '"') {
            // quote() writes these two characters as hex instead, so a line read in this form
            // changes its look at the next save but not its value.
            out += e;
        } else {
            return false;
        }
    }
    // The line ended before a closing quote.
    return false;
}

// A key path goes on one line of the file between brackets.
bool validKey(const std::string& path) {
    if (path.empty()) return false;
    for (char c : path) {
        if (c == '\n' || c == '\r' || c == '\0') return false;
    }
    return true;
}

}  // namespace

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

Registry::Registry() : path_(defaultPath()) {}

std::string Registry::configFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute path counts; a relative one is ignored in favour of the home folder.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr && *home ? home : "/tmp") + "/.config";
    }
    return base + "/zerath";
}

std::string Registry::defaultPath() {
    return configFolder() + "/settings.reg";
}

void Registry::setPath(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    // An empty path goes back to the default one.
    path_ = path.empty() ? defaultPath() : path;
}

std::string Registry::path() {
    std::lock_guard<std::mutex> hold(lock_);
    return path_;
}

std::string Registry::fold(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Registry::normaliseKey(const std::string& key) {
    // Strips backslashes at both ends and leaves inner ones alone, so differently delimited
    // spellings reach one key. A key of backslashes alone becomes empty, which validKey() refuses.
    size_t begin = 0, end = key.size();
    while (begin < end && key[begin] == '\\') ++begin;
    while (end > begin && key[end - 1] == '\\') --end;
    return key.substr(begin, end - begin);
}

// The caller must hold `lock_`. The store comes back empty for both MISSING and UNREADABLE, so
// lookups can ignore the result, but code that saves afterwards has to go through loadForWrite().
Registry::LoadResult Registry::load(Store& store) {
    store = Store();
    std::string text, cause;
    switch (readSettingsFile(path_, text, cause)) {
        case SettingsFileRead::MISSING:
            return MISSING;
        case SettingsFileRead::UNREADABLE:
            unreadableCause_ = cause;
            return UNREADABLE;
        case SettingsFileRead::READ:
            break;
    }
    std::istringstream in(text);
    std::string raw;
    Key* current = nullptr;
    int number = 0;
    // A line the store cannot read stays where it was found (under its key, or outside any key), so
    // a later save writes it back as it was.
    auto keep = [&](const std::string& line, const char* what) {
        registryLogLine(path_ + ":" + std::to_string(number) + ": " + what + "\n");
        if (current != nullptr) {
            current->unparsed.push_back(line);
        } else {
            store.loose.push_back(line);
        }
    };
    while (std::getline(in, raw)) {
        ++number;
        std::string line = raw;
        // Only the parsed copy loses its carriage return; keep() receives `raw`, so an unreadable
        // line is stored with its ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank and comment lines are not stored, so a save does not write them back.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The last bracket closes the path, so the path may contain one itself: "[a]b]" names
            // the key a]b.
            size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0) {
                // Values after a bad key line must not fall under the previous key; they become
                // loose lines instead.
                current = nullptr;
                keep(raw, "bad key line");
                continue;
            }
            current = &keyFor(store, line.substr(1, close - 1));
            continue;
        }
        size_t pos = 0;
        Value value;
        // On success unquote() leaves `pos` just past the closing quote, where the equals sign has
        // to stand.
        if (current == nullptr || !unquote(line, pos, value.name) || pos >= line.size() || line[pos] != '=') {
            keep(raw, "bad value line");
            continue;
        }
        ++pos;
        // `pos` may be at the end of the line here; nothing matches then, and the empty rest ends
        // as "bad text".
        if (line.compare(pos, 6, "dword:") == 0) {
            const std::string digits = line.substr(pos + 6);
            char* endp = nullptr;
            unsigned long v = std::strtoul(digits.c_str(), &endp, 16);
            // The length limit keeps the number within 32 bits even where unsigned long is wider:
            // 100000000 has nine digits and is refused, not cut to 0.
            if (digits.empty() || digits.size() > 8 || *endp != '\0') {
                keep(raw, "bad dword");
                continue;
            }
            value.type = DWORD_VALUE;
            value.dword = static_cast<uint32_t>(v);
        } else if (unquote(line, pos, value.text) && pos == line.size()) {
            value.type = STRING_VALUE;
        } else {
            keep(raw, "bad text");
            continue;
        }
        // Names that differ only in ASCII case share one entry; the later line wins, spelling
        // included.
        current->values[fold(value.name)] = value;
    }
    return LOADED;
}

bool Registry::loadForWrite(Store& store, const char* operation) {
    // A missing file is fine for a change: the store starts empty and the save creates the file.
    if (load(store) != UNREADABLE) return true;
    registryLogLine(std::string("Registry::") + operation + "() refused: " + path_ +
                    " exists but cannot be read (" + unreadableCause_ +
                    "); the settings in it are left alone\n");
    return false;
}

bool Registry::save(const Store& store) {
    std::ostringstream out;
    out << "; zerath settings: written by the program, every setter rewrites the whole file\n";
    // Loose lines must precede the first key line, or the next load would take them as part of
    // that key.
    for (const std::string& line : store.loose) out << line << '\n';
    for (const auto& [folded, key] : store.keys) {
        out << '[' << key.path << "]\n";
        for (const auto& [n, value] : key.values) {
            out << quote(value.name) << '=';
            if (value.type == DWORD_VALUE) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08X", value.dword);
                out << buf;
            } else {
                out << quote(value.text);
            }
            out << '\n';
        }
        // Still below their own key line, so the next load hands them back to the same key.
        for (const std::string& line : key.unparsed) out << line << '\n';
    }
    const std::string text = out.str();

    std::string cause;
    if (!replaceSettingsFile(path_, text, cause)) {
        registryLogLine("Registry::save() failed for " + path_ + ": " + cause + "\n");
        return false;
    }
    return true;
}

// Finds the entry or creates it; an existing one keeps the spelling it has. The reference points
// into `store` and must not outlive it.
Registry::Key& Registry::keyFor(Store& store, const std::string& key) {
    const std::string path = normaliseKey(key);
    Key& k = store.keys[fold(path)];
    if (k.path.empty()) k.path = path;
    return k;
}

bool Registry::keyExists(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    Store store;
    // The result is ignored: with a missing or unreadable file no key exists.
    load(store);
    return store.keys.count(fold(normaliseKey(key))) != 0;
}

bool Registry::createKey(const std::string& key) {
    if (!validKey(normaliseKey(key))) return false;
    std::lock_guard<std::mutex> hold(lock_);
    Store store;
    if (!loadForWrite(store, "createKey")) return false;
    const size_t before = store.keys.size();
    keyFor(store, key);
    // An unchanged count means the key was already there, and the file is not rewritten.
    if (store.keys.size() == before) return true;
    return save(store);
}

std::optional<Registry::Value> Registry::findValue(const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    Store store;
    load(store);
    auto k = store.keys.find(fold(normaliseKey(key)));
    if (k == store.keys.end()) return std::nullopt;
    auto v = k->second.values.find(fold(name));
    if (v == k->second.values.end()) return std::nullopt;
    // Returned as a copy, since the store it sits in ends with this call.
    return v->second;
}

bool Registry::storeValue(const std::string& key, const std::string& name, ValueType type, uint32_t dword,
                          const std::string& text, const char* operation) {
    if (!validKey(normaliseKey(key))) return false;
    std::lock_guard<std::mutex> hold(lock_);
    Store store;
    if (!loadForWrite(store, operation)) return false;
    // Creates the key and the value where needed. Type, number and text are all replaced, so a
    // value can change its type without keeping anything of the old one.
    Value& v = keyFor(store, key).values[fold(name)];
    if (v.name.empty()) v.name = name;
    v.type = type;
    v.dword = dword;
    v.text = text;
    return save(store);
}

Registry::ValueType Registry::valueType(const std::string& key, const std::string& name) {
    const std::optional<Value> v = findValue(key, name);
    // NONE stands for a missing key, a missing value and an unreadable file alike.
    return v ? v->type : NONE;
}

bool Registry::readDword(const std::string& key, const std::string& name, uint32_t& value) {
    const std::optional<Value> v = findValue(key, name);
    if (!v) return false;
    if (v->type == DWORD_VALUE) {
        value = v->dword;
        return true;
    }
    const std::string& text = v->text;
    // A text is read as the bytes of a number, its closing NUL included, so at most three
    // characters fit. The first is the lowest byte: "AB" gives 0x4241. On failure `value` stays
    // untouched.
    if (text.size() + 1 > 4) return false;
    uint32_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i)
        bytes |= uint32_t(static_cast<unsigned char>(text[i])) << (8 * i);
    value = bytes;
    return true;
}

bool Registry::readString(const std::string& key, const std::string& name, std::string& value, size_t limit) {
    const std::optional<Value> v = findValue(key, name);
    if (!v) return false;
    if (v->type == STRING_VALUE) {
        value = v->text.substr(0, limit);
    } else {
        // The reverse of the reading in readDword(): the number's four bytes, lowest first, up to
        // the first zero, so 0x4241 gives "AB". With no zero among them find() returns npos, and
        // `limit` alone decides the length.
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v->dword >> (8 * i)) & 0xFF);
        value = bytes.substr(0, std::min(limit, bytes.find('\0')));
    }
    // A text value ends at its first NUL, as the C string it is read into does.
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) value.resize(nul);
    return true;
}

bool Registry::writeDword(const std::string& key, const std::string& name, uint32_t value) {
    return storeValue(key, name, DWORD_VALUE, value, {}, "writeDword");
}

bool Registry::writeString(const std::string& key, const std::string& name, const std::string& value) {
    // An overlong text is refused whole, not cut, and before the file is touched, so the stored
    // value stays as it was.
    if (value.size() > STRING_LIMIT) {
        registryLogLine("Registry::writeString() " + name + ": text of " + std::to_string(value.size()) +
                        " bytes refused\n");
        return false;
    }
    return storeValue(key, name, STRING_VALUE, 0, value, "writeString");
}

bool Registry::deleteValue(const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    Store store;
    if (!loadForWrite(store, "deleteValue")) return false;
    auto k = store.keys.find(fold(normaliseKey(key)));
    // Nothing to delete answers false without rewriting the file. After a deletion the key itself
    // remains, even with no values left.
    if (k == store.keys.end() || k->second.values.erase(fold(name)) == 0) return false;
    return save(store);
}

}  // namespace Platform
