#pragma once
// The machine-wide settings store: keys (backslash-separated paths) holding named 32-bit and text
// values, kept in one text file under the user's configuration folder. Key paths and value names
// compare without regard to ASCII case. Every write rewrites the file through a temporary file and a
// rename, so a crash never leaves it half written. A file that exists but cannot be read (not a regular
// file, no permission, a read error) reads as empty and refuses every write; lines the store cannot
// parse are written back unchanged.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class Registry {
public:
    enum ValueType { NONE, DWORD_VALUE, STRING_VALUE };

    // Longest text a string value may hold, in bytes; a longer write is refused.
    static constexpr size_t STRING_LIMIT = 254;

    static Registry& instance();
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // "$XDG_CONFIG_HOME/zerath", else "$HOME/.config/zerath": the program's own configuration folder.
    static std::string configFolder();
    // configFolder() + "/settings.reg".
    static std::string defaultPath();
    // Points the store at another file (tests); an empty path goes back to the default.
    void setPath(const std::string& path);
    std::string path();

    bool keyExists(const std::string& key);
    // Creates the key (and the file) when missing.
    bool createKey(const std::string& key);
    // The value's type, NONE when the key or the value is missing.
    ValueType valueType(const std::string& key, const std::string& name);

    // False when the key or the value is missing. A text value of at most three bytes reads as its
    // bytes and NUL padding, as a four-byte query of it would; a longer one does not fit and fails.
    bool readDword(const std::string& key, const std::string& name, uint32_t& value);
    // At most `limit` bytes of the text.
    bool readString(const std::string& key, const std::string& name, std::string& value,
                    size_t limit = STRING_LIMIT);
    // Creates the key when missing. False when the file cannot be written.
    bool writeDword(const std::string& key, const std::string& name, uint32_t value);
    // Refused (false, nothing written) when the text is longer than STRING_LIMIT.
    bool writeString(const std::string& key, const std::string& name, const std::string& value);
    bool deleteValue(const std::string& key, const std::string& name);

private:
    struct Value {
        std::string name;  // as first written
        ValueType type = NONE;
        uint32_t dword = 0;
        std::string text;
    };
    struct Key {
        std::string path;                     // as first written
        std::map<std::string, Value> values;  // by lower-case name
        std::vector<std::string> unparsed;  // lines under this key that could not be read, kept as they were
    };
    struct Store {
        std::map<std::string, Key> keys;  // by lower-case path
        std::vector<std::string> loose;   // unreadable lines outside any key, kept as they were
    };
    enum LoadResult { LOADED, MISSING, UNREADABLE };

    static std::string fold(const std::string& text);
    static std::string normaliseKey(const std::string& key);
    LoadResult load(Store& store);
    // Loads for a change; false (with one log line) when an existing file could not be read, so that
    // a write never replaces settings it did not see.
    bool loadForWrite(Store& store, const char* operation);
    bool save(const Store& store);
    Key& keyFor(Store& store, const std::string& key);
    // One value read under the lock from the file as it is now; none when its key or name is missing.
    std::optional<Value> findValue(const std::string& key, const std::string& name);
    // One value written in place of any under the name (the first spelling of the name kept).
    bool storeValue(const std::string& key, const std::string& name, ValueType type, uint32_t dword,
                    const std::string& text, const char* operation);

    std::mutex lock_;
    std::string path_;
    std::string unreadableCause_;  // why the last load found the file unreadable
};

}  // namespace Platform
