/*
 * Reads text from streams, converts and trims it, and formats printf-style text. readLine,
 * readToNul and readUntil clear the text and leave the loop to appendUntil; readCount does the
 * same with appendCount, and readWord and readAll loop on their own. None of them returns a
 * result, so callers learn how a read ended from the state of the stream. StringBuffer::format and
 * formatString share vformat and its length limit.
 */
#include "tovask/tstring.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovask {

namespace {

constexpr int FORMAT_BUFFER = 510;

bool isSpace(char c) {
    // isspace is undefined for negative values, which bytes above 127 are where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string vformat(const char* fmt, va_list args) {
    char buffer[FORMAT_BUFFER];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    return buffer;
}

}  // namespace

bool StringBuffer::equals(const char* text) const {
    if (!text) return false;
    size_t n = std::strlen(text);
    return n == text_.size() && std::memcmp(text, text_.data(), n) == 0;
}

int StringBuffer::toInt() const {
    errno = 0;
    // Text without a leading number gives 0. Where long has 64 bits, "3000000000" fits it and is
    // then clamped to INT_MAX below.
    long v = std::strtol(text_.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int StringBuffer::toLong() const {
    return toInt();
}

float StringBuffer::toFloat() const {
    return static_cast<float>(std::atof(text_.c_str()));
}

void StringBuffer::appendUntil(std::istream& in, char delimiter) {
    char chunk[64];
    for (;;) {
        // Takes at most 63 characters and leaves the delimiter in the stream. With the delimiter
        // first it stores nothing and sets failbit, and the delimiter stays unread.
        in.get(chunk, sizeof chunk, delimiter);
        text_.append(chunk, static_cast<size_t>(in.gcount()));
        if (in.fail() || in.eof()) return;
        // A line of exactly 63 characters fills the chunk, so its delimiter has to be looked for
        // here; another get would find no character before it and fail the stream.
        int next = in.peek();
        if (next == std::char_traits<char>::eof()) return;
        if (static_cast<char>(next) == delimiter) {
            in.ignore(1);
            return;
        }
        // The chunk was full; the line goes on.
    }
}

void StringBuffer::readLine(std::istream& in, bool skipWhiteSpace) {
    // std::ws also eats line ends, so blank lines before the text are skipped too.
    if (skipWhiteSpace) in >> std::ws;
    text_.clear();
    appendUntil(in, '\n');
}

void StringBuffer::readToNul(std::istream& in) {
    text_.clear();
    appendUntil(in, '\0');
}

void StringBuffer::readUntil(std::istream& in, char delimiter) {
    text_.clear();
    appendUntil(in, delimiter);
}

void StringBuffer::readWord(std::istream& in) {
    in >> std::ws;
    text_.clear();
    for (;;) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof() || isSpace(static_cast<char>(c))) return;
        text_ += static_cast<char>(in.get());
    }
}

void StringBuffer::appendCount(std::istream& in, size_t count) {
    // Read in bounded blocks: the count may come from outside bytes.
    char block[65536];
    while (count > 0) {
        size_t want = count < sizeof block ? count : sizeof block;
        in.read(block, static_cast<std::streamsize>(want));
        size_t got = static_cast<size_t>(in.gcount());
        text_.append(block, got);
        if (got < want) return;
        count -= got;
    }
}

void StringBuffer::readCount(std::istream& in, size_t count) {
    text_.clear();
    appendCount(in, count);
}

void StringBuffer::readAll(std::istream& in) {
    text_.clear();
    if (in.fail() || in.eof()) return;
    char block[64];
    for (;;) {
        in.read(block, sizeof block);
        size_t got = static_cast<size_t>(in.gcount());
        text_.append(block, got);
        // The loop ends only on a short block, so a normal end leaves the stream with eofbit and
        // failbit set; 128 bytes take three reads, of 64, 64 and 0.
        if (got < sizeof block) return;
    }
}

void StringBuffer::trimRight() {
    size_t n = text_.size();
    while (n > 0 && isSpace(text_[n - 1])) --n;
    text_.resize(n);
}

void StringBuffer::trimRightChar(char c) {
    size_t n = text_.size();
    while (n > 0 && text_[n - 1] == c) --n;
    text_.resize(n);
}

void StringBuffer::trimLeft() {
    size_t i = 0;
    while (i < text_.size() && isSpace(text_[i])) ++i;
    text_.erase(0, i);
}

void StringBuffer::trimLeftChar(char c) {
    size_t i = 0;
    while (i < text_.size() && text_[i] == c) ++i;
    text_.erase(0, i);
}

StringBuffer StringBuffer::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    StringBuffer result(vformat(fmt, args));
    va_end(args);
    return result;
}

std::ostream& operator<<(std::ostream& out, const StringBuffer& s) {
    // Written as a std::string, so the stream's width and fill apply.
    return out << s.str();
}

std::string formatString(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string result = vformat(fmt, args);
    va_end(args);
    return result;
}

void appendInt(std::string& s, int value) {
    s += std::to_string(value);
}

}  // namespace Tovask
