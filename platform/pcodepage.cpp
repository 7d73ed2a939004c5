#include "platform/pcodepage.h"

#include <iconv.h>

#include <cerrno>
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
// converter refuses, so one bad character never cuts the text short.
std::string convert(Converter& c, std::string_view in, bool inputIsUtf8) {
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
        // EILSEQ or EINVAL: drop the offending character and go on.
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

std::string utf8ToCp949(std::string_view utf8) {
    static Converter c("CP949", "UTF-8");
    return convert(c, utf8, true);
}

std::string cp949ToUtf8(std::string_view cp949) {
    static Converter c("UTF-8", "CP949");
    return convert(c, cp949, false);
}

}  // namespace Platform
