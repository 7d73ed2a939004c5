#include "platform/pcodepage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

// iconv descriptors keep state, so each conversion gets the descriptor under its own lock.
struct Converter {
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    iconv_t cd;
    std::mutex lock;
};

// Converts, skipping one input byte (and, for UTF-8 input, the rest of its sequence) wherever the
// converter refuses, so one bad character never cuts the text short. `whole` turns false when
// anything was skipped.
std::string convert(Converter& c, std::string_view in, bool inputIsUtf8, bool* whole = nullptr) {
    std::string out;
    if (c.cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::lock_guard<std::mutex> hold(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(c.cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: drop the offending character and go on. The converter may have taken
        // every byte before refusing (a lead byte whose pair it rejects at the very end).
        if (whole) *whole = false;
        if (left == 0) break;
        size_t skip = 1;
        if (inputIsUtf8) {
            // The lead byte and the continuation bytes that follow it.
            while (skip < left && skip < 4 && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
        }
        src += skip;
        left -= skip;
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

Converter& utf8ToCp949Converter() {
    static Converter c("CP949", "UTF-8");
    return c;
}

}  // namespace

size_t cp949PreviousBoundary(std::string_view text, size_t pos) {
    if (pos > text.size()) pos = text.size();
    size_t i = 0, previous = 0;
    while (i < pos) {
        previous = i;
        i += cp949CharLength(text, i);
    }
    return previous;
}

size_t cp949CutAt(std::string_view text, size_t limit) {
    if (limit >= text.size()) return text.size();
    size_t i = 0;
    while (i < limit) {
        const size_t next = i + cp949CharLength(text, i);
        if (next > limit) break;
        i = next;
    }
    return i;
}

std::string utf8ToCp949(std::string_view utf8) {
    return convert(utf8ToCp949Converter(), utf8, true);
}

bool utf8ToCp949Whole(std::string_view utf8, std::string& out) {
    Converter& c = utf8ToCp949Converter();
    bool whole = c.cd != reinterpret_cast<iconv_t>(-1);
    out = convert(c, utf8, true, &whole);
    if (!whole) out.clear();
    return whole;
}

uint32_t cp949PairToUnicode(unsigned char lead, unsigned char trail) {
    // Built once from the Unicode side (every code point of the basic plane encoded to CP949), so no
    // byte pair from outside ever reaches the decoder.
    static const std::unique_ptr<uint32_t[]> table = [] {
        std::unique_ptr<uint32_t[]> t(new uint32_t[126 * 190]());
        for (uint32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            char utf8[3];
            size_t n = 0;
            if (c < 0x800) {
                utf8[n++] = static_cast<char>(0xC0 | (c >> 6));
            } else {
                utf8[n++] = static_cast<char>(0xE0 | (c >> 12));
                utf8[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            }
            utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
            const std::string b = utf8ToCp949(std::string_view(utf8, n));
            if (b.size() != 2) continue;
            const auto l = static_cast<unsigned char>(b[0]), r = static_cast<unsigned char>(b[1]);
            if (l < 0x81 || l > 0xFE || r < 0x41 || r > 0xFE) continue;
            uint32_t& slot = t[static_cast<size_t>((l - 0x81) * 190 + (r - 0x41))];
            if (slot == 0) slot = c;
        }
        return t;
    }();
    if (lead < 0x81 || lead > 0xFE || trail < 0x41 || trail > 0xFE) return 0;
    return table[static_cast<size_t>((lead - 0x81) * 190 + (trail - 0x41))];
}

std::string cp949ToUtf8(std::string_view cp949) {
    static Converter c("UTF-8", "CP949");
    // Only characters reach the converter: some refused pairs make it take the bytes after them
    // too (or run past the end), so a byte that does not start a character is dropped here.
    std::string valid;
    valid.reserve(cp949.size());
    for (size_t i = 0; i < cp949.size();) {
        const auto b = static_cast<unsigned char>(cp949[i]);
        if (b < 0x80) {
            valid += cp949[i++];
        } else if (i + 1 < cp949.size() &&
                   cp949PairToUnicode(b, static_cast<unsigned char>(cp949[i + 1])) != 0) {
            valid.append(cp949.substr(i, 2));
            i += 2;
        } else {
            ++i;
        }
    }
    return convert(c, valid, false);
}

}  // namespace Platform
