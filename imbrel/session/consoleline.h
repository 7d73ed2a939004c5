#pragma once
// What the developer's consoles (social, item) share: reading a number word and printing a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

// A whole decimal number of int32 range; false for anything else.
inline bool consoleNumber(const std::string& word, int32_t& value) {
    if (word.empty() || word.size() > 11) return false;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// To the test's printer when one is set, otherwise one "<prefix>: <line>" on the error output.
inline void consolePrint(const std::function<void(const std::string&)>& printer, const char* prefix,
                         const std::string& line) {
    if (printer) {
        printer(line);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", prefix, line.c_str());
    std::fflush(stderr);
}
