/*
 * Parses line-based text held in one memory block, with one cursor shared by the line, key and
 * search functions. Each keyed reader gets its text from valuePart, which takes the next line
 * through readLine into the caller's buffer and returns a pointer to the part after the key.
 * Numbers are then cut into tokens, turned into 32 bits and stored byte by byte; delimited texts
 * are copied into slots. A key is compared only with the line at the cursor, so keys must be asked
 * for in file order, or findText must move the cursor first.
 */
#include "vantrel/io/vscript.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "vantrel/io/vvfs.h"

namespace Vantrel {

namespace {

// Longest number text used; "1234567890123" is converted from its first 12 characters.
constexpr int NUMBER_MAX = 12;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Stores the low `size` bytes of a 32-bit value, lowest first; bytes beyond 4 are zeroed.
void storeLow(void* destination, uint32_t value, int size) {
    // Shifting puts the lowest byte first on any host: 300 with size 2 stores hex 2C 01.
    auto* out = static_cast<unsigned char*>(destination);
    for (int i = 0; i < size; ++i) out[i] = i < 4 ? static_cast<unsigned char>(value >> (8 * i)) : 0;
}

// Decimal like atoi, but text beyond the int range is clamped rather than left undefined.
uint32_t intBits(const char* token) {
    // strtol stops at the first character that does not fit, so "12abc" gives 12 and "abc" gives
    // 0.
    long v = std::strtol(token, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<uint32_t>(static_cast<int>(v));
}

uint32_t scriptFloatBits(const char* token) {
    float f = static_cast<float>(std::atof(token));
    uint32_t bits;
    // Taking the bit pattern lets floats share storeLow with integers; only a size of 4 or more
    // keeps the whole float.
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Copies the token at `p` (ended by white space or the end, at most NUMBER_MAX characters).
void copyToken(const char* p, char (&token)[NUMBER_MAX + 1]) {
    int n = 0;
    while (n < NUMBER_MAX && p[n] && !isWhite(p[n])) {
        token[n] = p[n];
        ++n;
    }
    token[n] = '\0';
}

}  // namespace

// ---- ScriptFile

ScriptFile::~ScriptFile() {
    close();
}

void ScriptFile::close() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    cursor_ = 0;
}

bool ScriptFile::open(const char* name) {
    // The old text goes first, so a failed open leaves the object empty.
    close();
    uint32_t n = 0;
    unsigned char* block = CVFSManager::instance().read(name, &n);
    if (!block) return false;
    data_ = block;
    size_ = n;
    return true;
}

bool ScriptFile::openMemory(const void* bytes, uint32_t count) {
    close();
    // malloc(0) may return null, which would look like a failed allocation, so empty input still
    // asks for one byte.
    auto* block = static_cast<unsigned char*>(std::malloc(count ? count : 1));
    if (!block) return false;
    if (count) std::memcpy(block, bytes, count);
    data_ = block;
    size_ = count;
    return true;
}

void ScriptFile::skipComments() {
    while (cursor_ < size_) {
        unsigned char c = data_[cursor_];
        // This also consumes the LF on which the previous readLine left the cursor. A comment is
        // passed up to its LF, which the next turn removes.
        if (c == '\n' || c == '\r') {
            ++cursor_;
        } else if (c == '#') {
            while (cursor_ < size_ && data_[cursor_] != '\n') ++cursor_;
        } else {
            break;
        }
    }
}

bool ScriptFile::readLine(char* buffer, uint32_t capacity) {
    if (buffer && capacity > 0) buffer[0] = '\0';
    if (atEnd()) return false;
    skipComments();
    if (cursor_ >= size_) return false;
    // The search is bounded by size_ because openMemory adds no closing NUL.
    const void* lf = std::memchr(data_ + cursor_, '\n', size_ - cursor_);
    if (!lf) {
        // Moving to the end makes atEnd() true, so loops over the lines stop here.
        cursor_ = size_;
        return false;
    }
    uint32_t end = static_cast<uint32_t>(static_cast<const unsigned char*>(lf) - data_);
    uint32_t length = end - cursor_;
    if (buffer && capacity > 0 && length < capacity) {
        std::memcpy(buffer, data_ + cursor_, length);
        buffer[length] = '\0';
    }
    cursor_ = end;
    return true;
}

int ScriptFile::countLines(const char* text) {
    // A text too long for the buffer can match no line. An empty one is refused because a
    // passed-over long line also leaves the buffer empty and would be counted.
    if (!text || text[0] == '\0' || std::strlen(text) >= LINE_BUFFER) return 0;
    uint32_t saved = cursor_;
    char line[LINE_BUFFER];
    int count = 0;
    while (readLine(line, sizeof line)) {
        if (std::strcmp(line, text) == 0) ++count;
    }
    cursor_ = saved;
    return count;
}

// ---- ConfigScriptFile

bool ConfigScriptFile::matchKey(const char* line, const char* key) {
    if (!line || !key) return false;
    size_t n = 0;
    while (line[n] && !isBlank(line[n])) ++n;
    // Comparing the lengths first rejects prefixes: key "fog" does not match the line "fogcolour
    // 1".
    return std::strlen(key) == n && std::strncmp(line, key, n) == 0;
}

const char* ConfigScriptFile::valuePart(const char* key, char* line) {
    if (atEnd()) return nullptr;
    skipComments();
    std::memset(line, 0, LINE_BUFFER);
    if (!readLine(line, LINE_BUFFER)) return nullptr;
    const char* p = line;
    // Leading blanks are skipped only when there is a key. With a null key, the indented line "
    // 12" has an empty first token, so its value is "12".
    if (key) {
        while (isBlank(*p)) ++p;
        if (!matchKey(p, key)) return nullptr;
    }
    while (*p && !isWhite(*p)) ++p;
    while (*p && isWhite(*p)) ++p;
    // A key with nothing but white space behind it counts as a failure.
    return *p ? p : nullptr;
}

bool ConfigScriptFile::readInt(const char* key, void* destination, int size) {
    char line[LINE_BUFFER];
    const char* value = valuePart(key, line);
    if (!value) return false;
    char token[NUMBER_MAX + 1];
    // Only the first token of the value counts: "fog 300 400" gives 300, and a CR at the line's
    // end is left out.
    copyToken(value, token);
    // A null destination still returns true, so a line can be checked and consumed without storing
    // anything.
    if (destination && size > 0) storeLow(destination, intBits(token), size);
    return true;
}

bool ConfigScriptFile::readFloat(const char* key, void* destination, int size) {
    char line[LINE_BUFFER];
    const char* value = valuePart(key, line);
    if (!value) return false;
    char token[NUMBER_MAX + 1];
    copyToken(value, token);
    if (destination && size > 0) storeLow(destination, scriptFloatBits(token), size);
    return true;
}

namespace {

// With intBits and a count of 4, "1, 2,,4" stores 1, 2, 0 and 4: an empty element converts to 0.
// Elements behind the last value in the line keep their old contents.
template <typename Convert>
void readList(const char* p, void* array, int elementSize, int count, Convert convert) {
    if (!array || elementSize <= 0) return;
    auto* out = static_cast<unsigned char*>(array);
    for (int i = 0; i < count; ++i) {
        while (isBlank(*p)) ++p;
        char token[NUMBER_MAX + 1];
        int n = 0;
        while (*p && *p != ',' && *p != '\n') {
            // Characters past the limit are dropped but still walked over, so that `p` arrives at
            // the comma.
            if (n < NUMBER_MAX) token[n++] = *p;
            ++p;
        }
        token[n] = '\0';
        storeLow(out + static_cast<size_t>(i) * static_cast<size_t>(elementSize), convert(token),
                 elementSize);
        if (*p != ',') break;
        ++p;
    }
}

}  // namespace

bool ConfigScriptFile::readInts(const char* key, void* array, int elementSize, int count) {
    char line[LINE_BUFFER];
    const char* value = valuePart(key, line);
    if (!value) return false;
    // The result tells only that the key had a value, not how many numbers were stored; fill the
    // array with defaults before the call.
    readList(value, array, elementSize, count, intBits);
    return true;
}

bool ConfigScriptFile::readFloats(const char* key, void* array, int elementSize, int count) {
    char line[LINE_BUFFER];
    const char* value = valuePart(key, line);
    if (!value) return false;
    readList(value, array, elementSize, count, scriptFloatBits);
    return true;
}

bool ConfigScriptFile::readStrings(const char* key, char* slots, int slotSize, int count, char delimiter) {
    bool usable = slots && slotSize > 0 && count > 0 && delimiter != '\0';
    // Emptied before the line is read, so a failed read leaves an empty first text. Other slots
    // change only when a text is found for them.
    if (usable) slots[0] = '\0';
    char line[LINE_BUFFER];
    const char* value = valuePart(key, line);
    if (!value) return false;
    if (!usable) return true;
    const char* p = value;
    for (int n = 0; n < count;) {
        // With '"' as delimiter, the value "sky","sea" fills slot 0 with sky and slot 1 with sea.
        // The search resumes behind the closing delimiter, so the comma is ignored; an unpaired
        // delimiter ends the loop.
        const char* open = std::strchr(p, delimiter);
        if (!open) break;
        const char* close = std::strchr(open + 1, delimiter);
        if (!close) break;
        size_t length = static_cast<size_t>(close - open - 1);
        size_t room = static_cast<size_t>(slotSize) - 1;
        if (length > room) length = room;
        char* slot = slots + static_cast<size_t>(n) * static_cast<size_t>(slotSize);
        std::memcpy(slot, open + 1, length);
        slot[length] = '\0';
        ++n;
        p = close + 1;
    }
    return true;
}

bool ConfigScriptFile::findText(const char* text) {
    if (!text || !data_) return false;
    size_t n = std::strlen(text);
    // A text not shorter than the file is not searched, even one equal to the whole file.
    if (n == 0 || n >= size_) return false;
    // The search starts at the top of the file, not at the cursor, so repeating a call finds the
    // same first occurrence.
    const void* hit = ::memmem(data_, size_, text, n);
    if (!hit) return false;
    uint32_t at =
        static_cast<uint32_t>(static_cast<const unsigned char*>(hit) - data_) + static_cast<uint32_t>(n);
    while (at < size_ && (data_[at] == ' ' || data_[at] == '\t' || data_[at] == '\n')) ++at;
    // The cursor may now stand in the middle of a line; the next reader treats what follows as a
    // line of its own.
    cursor_ = at;
    return true;
}

}  // namespace Vantrel
