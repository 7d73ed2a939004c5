#pragma once
// The machine-wide settings store: keys (backslash-separated paths) holding named 32-bit and text
// values, kept in one text file under the user's configuration folder. Key paths and value names
// compare without regard to ASCII case. Every write rewrites the file through a temporary file and a
// rename, so a crash never leaves it half written.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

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

    // "$XDG_CONFIG_HOME/zerath/settings.reg", else "$HOME/.config/zerath/settings.reg".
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
    };
    using Store = std::map<std::string, Key>;  // by lower-case path

    static std::string fold(const std::string& text);
    static std::string normaliseKey(const std::string& key);
    bool load(Store& store);
    bool save(const Store& store);
    Key& keyFor(Store& store, const std::string& key);

    std::mutex lock_;
    std::string path_;
};

}  // namespace Platform
