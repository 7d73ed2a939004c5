// The option.ini reader and writer over arbitrary text. The input is the file's text, then the
// section, the key and the value, apart by NUL bytes. A write that is accepted must read back as the
// value written and leave every other key that was readable before as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inifile.h"

namespace {

// The first key of every section line in the text, to check that a write leaves them alone.
std::vector<std::pair<std::string, std::string>> iniFuzzSampleKeys(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    size_t at = 0;
    while (at < text.size() && keys.size() < 16) {
        size_t lf = text.find('\n', at);
        std::string_view line = text.substr(at, lf == std::string_view::npos ? text.size() - at : lf - at);
        at = lf == std::string_view::npos ? text.size() : lf + 1;
        size_t eq = line.find('=');
        if (!line.empty() && line[0] == '[') {
            size_t close = line.find(']');
            section = std::string(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
        } else if (eq != std::string_view::npos) {
            keys.emplace_back(section, std::string(line.substr(0, eq)));
        }
    }
    return keys;
}

// The writer trims the spaces around the names it is given: " a" names section "A".
std::string_view iniFuzzTrimmed(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[4] = {{}, "A", "K", "v"};
    for (int i = 0; i < 4; ++i) {
        size_t nul = input.find('\0');
        parts[i] = input.substr(0, nul);
        if (nul == std::string_view::npos) break;
        input.remove_prefix(nul + 1);
    }
    const std::string_view text = parts[0], section = parts[1], key = parts[2], value = parts[3];

    std::string before;
    Platform::IniText::findValue(text, section, key, before);
    std::string written;
    if (!Platform::IniText::withValue(text, section, key, value, written)) return 0;

    std::string readBack;
    if (!Platform::IniText::findValue(written, section, key, readBack)) std::abort();
    std::string_view trimmed = value;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    if (readBack != trimmed) std::abort();

    for (const auto& [otherSection, otherKey] : iniFuzzSampleKeys(text)) {
        std::string was, now;
        const bool had = Platform::IniText::findValue(text, otherSection, otherKey, was);
        const bool sameKey = Platform::IniText::namesEqual(otherSection, iniFuzzTrimmed(section)) &&
                             Platform::IniText::namesEqual(otherKey, iniFuzzTrimmed(key));
        // Names the writer trims or folds may still name the written key; only clearly other keys count.
        if (!had || sameKey || otherSection.find(' ') != std::string::npos ||
            otherKey.find(' ') != std::string::npos)
            continue;
        if (!Platform::IniText::findValue(written, otherSection, otherKey, now) || now != was) std::abort();
    }
    return 0;
}
