#pragma once
// Reads the expected results that tools/gen_bignum/gen_cases.py computed with Python integers, and
// turns its hex fields into numbers without going through the module under test.
#include "tovask/tbignum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bignum_test {

struct Case {
    int line;
    std::vector<std::string> f;  // the fields after the operation name

    int i(size_t k) const { return std::stoi(f.at(k)); }
    long long ll(size_t k) const { return std::stoll(f.at(k)); }
    uint32_t u(size_t k) const { return uint32_t(std::stoul(f.at(k))); }
};

inline const std::map<std::string, std::vector<Case>>& allCases() {
    static const std::map<std::string, std::vector<Case>> cases = [] {
        std::map<std::string, std::vector<Case>> out;
        std::ifstream in(std::string(ZERATH_SOURCE_DIR) + "/tests/tovask/bignum/cases.txt");
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            if (text.empty() || text[0] == '#') continue;
            std::istringstream words(text);
            std::string op;
            words >> op;
            Case c{line, {}};
            for (std::string w; words >> w;) c.f.push_back(w);
            out[op].push_back(c);
        }
        return out;
    }();
    return cases;
}

// The cases of one operation; an operation missing from the file fails the calling test.
inline const std::vector<Case>& cases(const std::string& op) {
    static const std::vector<Case> none;
    auto it = allCases().find(op);
    EXPECT_TRUE(it != allCases().end() && !it->second.empty()) << "no cases for " << op;
    return it == allCases().end() ? none : it->second;
}

// Hex text to a number, four hex digits to a digit from the right.
inline void parseHex(const std::string& hex, Tovask::BigDigit* r) {
    int n = 0;
    for (int end = int(hex.size()); end > 0; end -= 4) {
        int start = end > 4 ? end - 4 : 0;
        r[++n] = Tovask::BigDigit(std::stoul(hex.substr(size_t(start), size_t(end - start)), nullptr, 16));
    }
    while (n > 0 && r[n] == 0) --n;
    r[0] = Tovask::BigDigit(n);
}

struct Num {
    Tovask::BigNumber v;
    explicit Num(const std::string& hex) { parseHex(hex, v); }
    Num() { v[0] = 0; }
    operator Tovask::BigDigit*() { return v; }
    operator const Tovask::BigDigit*() const { return v; }
};

// A number as hex for failure messages, read straight from its digits.
inline std::string hexOf(const Tovask::BigDigit* a) {
    if (a[0] > Tovask::BIG_MAX_DIGITS) return "<count " + std::to_string(a[0]) + ">";
    std::string s;
    char buf[8];
    for (int i = a[0]; i >= 1; --i) {
        snprintf(buf, sizeof buf, s.empty() ? "%x" : "%04x", a[i]);
        s += buf;
    }
    return s.empty() ? "0" : s;
}

// Exact equality with the expected hex, including a normalised digit count.
inline ::testing::AssertionResult sameNumber(const Tovask::BigDigit* actual, const std::string& hex) {
    Num expected(hex);
    bool same = actual[0] == expected.v[0];
    for (int i = 1; same && i <= expected.v[0]; ++i) same = actual[i] == expected.v[i];
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << hexOf(actual) << " (count " << actual[0] << "), want " << hex;
}

inline std::string unhexText(const std::string& hex) {
    if (hex == ".") return "";
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) s += char(std::stoul(hex.substr(i, 2), nullptr, 16));
    return s;
}

inline std::vector<uint8_t> unhexBytes(const std::string& hex) {
    std::string s = unhexText(hex);
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace bignum_test
