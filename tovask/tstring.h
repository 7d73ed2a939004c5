#pragma once
// StringBuffer: the text class every text reader goes through. Its readers keep the C++ stream's
// sticky fail state exactly as callers rely on (an empty line read without skipping fails the stream).
#include <istream>
#include <ostream>
#include <string>

namespace Tovask {

class StringBuffer {
public:
    StringBuffer() = default;
    StringBuffer(const char* text) : text_(text ? text : "") {}
    StringBuffer(const std::string& text) : text_(text) {}
    StringBuffer(const StringBuffer&) = default;
    StringBuffer& operator=(const StringBuffer&) = default;
    StringBuffer(std::istream& in, char delimiter) { appendUntil(in, delimiter); }
    StringBuffer(std::istream& in, size_t count) { appendCount(in, count); }
    virtual ~StringBuffer() = default;

    void assign(const std::string& text) {
        if (&text != &text_) text_ = text;
    }

    const std::string& str() const { return text_; }
    std::string& str() { return text_; }
    const char* c_str() const { return text_.c_str(); }
    size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    bool equals(const char* text) const;
    // Decimal text to int like atoi; text beyond the int range is clamped to it.
    int toInt() const;
    int toLong() const;
    float toFloat() const;

    // Appends every character before the next delimiter and skips the delimiter, unless the stream
    // failed (no character at all before it: an empty line fails the stream).
    void appendUntil(std::istream& in, char delimiter);
    void readLine(std::istream& in, bool skipWhiteSpace);
    void readToNul(std::istream& in);
    void readUntil(std::istream& in, char delimiter);
    // Skips white space and reads one word; the white space behind it stays in the stream.
    void readWord(std::istream& in);
    void appendCount(std::istream& in, size_t count);
    void readCount(std::istream& in, size_t count);
    void readAll(std::istream& in);

    void trimRight();
    void trimRightChar(char c);
    void trimLeft();
    void trimLeftChar(char c);

    // printf-style formatting into a 510-character buffer (cut at 509 characters).
    static StringBuffer format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

private:
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const StringBuffer& s);

std::string formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void appendInt(std::string& s, int value);

}  // namespace Tovask
