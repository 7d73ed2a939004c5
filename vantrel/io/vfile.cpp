/*
 * Reads and writes numbers, strings and lines in two forms chosen by isText(): little-endian
 * binary, or text with line ends translated. The typed calls of File end in a few raw operations,
 * which DiskFile supplies from one heap block holding the whole content, so it can be read but not
 * written. Text passes one character at a time through getChar and putChar, which remember the
 * previous character to handle CR LF pairs. A DiskFile must be filled by open, openMemory or adopt
 * before reading, and each of these first closes what was held.
 */
#include "vantrel/io/vfile.h"

#include <cstdlib>
#include <cstring>

#include "vantrel/io/vvfs.h"

namespace Vantrel {

namespace {

constexpr uint32_t TOKEN_MAX = 256;
constexpr uint32_t STRING_LINE_MAX = 4096;

// The lowest byte comes first on any host: 78 56 34 12 (hex) gives 0x12345678. Each byte is
// widened to unsigned before its shift, because a top byte of 128 or more shifted by 24 would not
// fit a signed int.
uint32_t decodeLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void encodeLe32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// ---- File

bool File::read(void* buffer, uint32_t count) {
    isOpen();
    if (!isText()) return rawRead(buffer, count);
    if (!buffer) return false;
    uint32_t position = tell(), total = size();
    uint32_t left = position < total ? total - position : 0;
    // Clamping to the raw bytes left bounds the loop. Translation can only shrink the data, so
    // getChar may still run out earlier.
    if (count > left) count = left;
    auto* out = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        int c = getChar();
        if (c < 0) break;
        out[i] = static_cast<unsigned char>(c);
    }
    return true;
}

bool File::write(const void* buffer, uint32_t count) {
    isOpen();
    if (!isText()) return rawWrite(buffer, count);
    const auto* in = static_cast<const unsigned char*>(buffer);
    for (uint32_t i = 0; in && i < count; ++i) putChar(in[i]);
    return true;
}

int File::getChar() {
    if (!isText()) {
        if (eof()) return -1;
        return rawGet();
    }
    for (;;) {
        if (eof()) return -1;
        uint8_t c = rawGet();
        // CR is returned as a newline at once, so the LF that follows it is dropped here. Setting
        // lastRead_ to LF keeps a second LF: CR LF LF yields two newlines, not one. A lone CR also
        // counts as a line end.
        if (c == '\n' && lastRead_ == '\r') {
            lastRead_ = '\n';
            continue;
        }
        lastRead_ = c;
        return c == '\r' ? '\n' : c;
    }
}

bool File::putChar(uint8_t c) {
    if (!isText()) return rawPut(c);
    // A bare newline is stored as CR LF; if the caller has just written the CR itself, no second
    // one is added.
    if (c == '\n' && lastWritten_ != '\r') rawPut('\r');
    lastWritten_ = c;
    return rawPut(c);
}

// Shared loop of the line and token readers. A maximum of 0 means no limit, and the terminator
// counts towards it even when it is not kept. With a maximum of 3, "abc" plus newline gives "abc",
// and the next call gets just the newline.
bool File::getUntil(Tovask::StringBuffer& out, uint32_t maximum, bool stopAtTab, bool keepEnd) {
    isOpen();
    std::string& s = out.str();
    s.clear();
    uint32_t n = 0;
    while (maximum == 0 || n < maximum) {
        int c = getChar();
        if (c < 0) break;
        ++n;
        if (c == '\n' || (stopAtTab && c == '\t')) {
            if (keepEnd) s.push_back(static_cast<char>(c));
            break;
        }
        s.push_back(static_cast<char>(c));
    }
    // Counts characters consumed, not stored, so an empty line is still a success and only the end
    // of the data gives false.
    return n > 0;
}

bool File::getLine(Tovask::StringBuffer& out, uint32_t maximum) {
    return getUntil(out, maximum, false, true);
}

bool File::readLine(Tovask::StringBuffer& out, uint32_t maximum) {
    return getUntil(out, maximum, false, false);
}

bool File::getToken(Tovask::StringBuffer& out, uint32_t maximum) {
    return getUntil(out, maximum, true, true);
}

bool File::readToken(Tovask::StringBuffer& out, uint32_t maximum) {
    return getUntil(out, maximum, true, false);
}

bool File::readInt(int32_t& value) {
    isOpen();
    if (isText()) {
        Tovask::StringBuffer token;
        // The token ends at a tab or newline, which is consumed too, leaving the next read at the
        // following field.
        if (!getToken(token, TOKEN_MAX)) return false;
        value = token.toInt();
        return true;
    }
    unsigned char b[4];
    if (!rawRead(b, 4)) return false;
    value = static_cast<int32_t>(decodeLe32(b));
    return true;
}

bool File::readInt(uint32_t& value) {
    int32_t v = 0;
    if (!readInt(v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool File::readFloat(float& value) {
    isOpen();
    if (isText()) {
        Tovask::StringBuffer token;
        if (!getToken(token, TOKEN_MAX)) return false;
        value = token.toFloat();
        return true;
    }
    unsigned char b[4];
    if (!rawRead(b, 4)) return false;
    uint32_t bits = decodeLe32(b);
    // Copies the bit pattern, not the numeric value; a cast would convert the integer instead.
    std::memcpy(&value, &bits, 4);
    return true;
}

bool File::readInt64(int64_t& value) {
    isOpen();
    if (isText()) {
        Tovask::StringBuffer token;
        if (!getToken(token, TOKEN_MAX)) return false;
        value = token.toLong();
        return true;
    }
    unsigned char b[8];
    if (!rawRead(b, 8)) return false;
    // The low half is stored first: words 1 and 2 give 0x0000000200000001.
    value = static_cast<int64_t>(static_cast<uint64_t>(decodeLe32(b)) |
                                 static_cast<uint64_t>(decodeLe32(b + 4)) << 32);
    return true;
}

bool File::readString(char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return false;
    // Ends the buffer first, so a failed read leaves an empty string instead of old content.
    buffer[0] = '\0';
    Tovask::StringBuffer s;
    if (!readString(s)) return false;
    // One byte is kept for the terminator. A longer string is cut to fit, yet has been consumed
    // whole from the file, so the next read starts after it.
    size_t n = s.length() < capacity - 1 ? s.length() : capacity - 1;
    std::memcpy(buffer, s.c_str(), n);
    buffer[n] = '\0';
    return true;
}

bool File::readString(Tovask::StringBuffer& out) {
    isOpen();
    // In text form a string is the rest of the line, and its newline stays in the result.
    if (isText()) return getLine(out, STRING_LINE_MAX);
    out.clear();
    uint32_t length = 0;
    unsigned char b[4];
    if (!rawRead(b, 4)) return false;
    length = decodeLe32(b);
    // The length comes from the file: check it against what is left before allocating anything.
    uint32_t position = tell(), total = size();
    uint32_t left = position < total ? total - position : 0;
    // A stored length of 1000 with 20 bytes left fails here before any memory is taken. Moving to
    // the end makes later reads fail too, instead of taking string bytes for numbers.
    if (length > left) {
        seek(0, 2);
        return false;
    }
    std::string& s = out.str();
    s.resize(length);
    if (length > 0 && !rawRead(s.data(), length)) {
        s.clear();
        return false;
    }
    return true;
}

bool File::writeText(const std::string& text) {
    for (char c : text) putChar(static_cast<uint8_t>(c));
    return true;
}

bool File::writeInt(int32_t value) {
    isOpen();
    // No separator is written: 12 and 34 in a row would read back as 1234, so the caller must put
    // a tab or newline between fields.
    if (isText()) return writeText(Tovask::formatString("%d", value));
    unsigned char b[4];
    encodeLe32(b, static_cast<uint32_t>(value));
    return rawWrite(b, 4);
}

bool File::writeUInt(uint32_t value) {
    isOpen();
    if (isText()) return writeText(Tovask::formatString("%u", value));
    unsigned char b[4];
    encodeLe32(b, value);
    return rawWrite(b, 4);
}

bool File::writeFloat(float value) {
    isOpen();
    // "%f" keeps six decimals, so a very small value such as 0.0000001 becomes 0.000000; the
    // binary form keeps every bit.
    if (isText()) return writeText(Tovask::formatString("%f", static_cast<double>(value)));
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    unsigned char b[4];
    encodeLe32(b, bits);
    return rawWrite(b, 4);
}

// Writes 32 bits despite the name, so its binary counterpart is readInt, not readInt64.
bool File::writeLong(int32_t value) {
    return writeInt(value);
}

bool File::writeString(const char* text) {
    isOpen();
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (isText()) return writeText(std::string(text, n));
    unsigned char b[4];
    // Binary strings are a four-byte length and the bytes without a terminator: "abc" takes 7
    // bytes.
    encodeLe32(b, static_cast<uint32_t>(n));
    if (!rawWrite(b, 4)) return false;
    return n == 0 || rawWrite(text, static_cast<uint32_t>(n));
}

bool File::writeString(const Tovask::StringBuffer& text) {
    isOpen();
    const std::string& s = text.str();
    if (isText()) return writeText(s);
    unsigned char b[4];
    encodeLe32(b, static_cast<uint32_t>(s.size()));
    if (!rawWrite(b, 4)) return false;
    return s.empty() || rawWrite(s.data(), static_cast<uint32_t>(s.size()));
}

File& File::endLine() {
    if (isText()) putChar('\n');
    flush();
    return *this;
}

File& endLine(File& file) {
    return file.endLine();
}

// ---- DiskFile

DiskFile::~DiskFile() {
    DiskFile::close();
}

bool DiskFile::open(const char* name, int mode) {
    close();
    mode_ = mode;
    name_.clear();
    uint32_t n = 0;
    // The block now belongs to this object and is released with std::free in close().
    unsigned char* block = CVFSManager::instance().read(name, &n);
    if (!block) return false;
    data_ = block;
    size_ = n;
    return true;
}

bool DiskFile::open(const Tovask::StringBuffer& name, int mode) {
    bool found = open(name.c_str(), mode);
    // Set after the inner open, which clears name_; the name is kept even when opening fails.
    name_ = name.str();
    return found;
}

// Works on a private copy, so the caller may release its bytes afterwards. They must not lie in
// the block this file already holds, since close() frees that first.
bool DiskFile::openMemory(const void* bytes, uint32_t count, int mode) {
    close();
    mode_ = mode;
    name_.clear();
    // malloc(0) may return null, which would look like a failure; one byte lets empty content open
    // normally.
    auto* block = static_cast<unsigned char*>(std::malloc(count ? count : 1));
    if (!block) return false;
    if (count) std::memcpy(block, bytes, count);
    data_ = block;
    size_ = count;
    return true;
}

// Takes ownership without copying: the block must come from malloc, and the caller must not free
// it.
void DiskFile::adopt(unsigned char* block, uint32_t count, int mode) {
    close();
    mode_ = mode;
    name_.clear();
    data_ = block;
    size_ = block ? count : 0;
}

bool DiskFile::rawRead(void* buffer, uint32_t count) {
    if (!data_ || !buffer) return false;
    uint32_t left = position_ < size_ ? size_ - position_ : 0;
    // All or nothing: asking for 4 bytes with 3 left copies none, moves to the end and fails.
    if (count > left) {
        if (position_ < size_) position_ = size_;
        return false;
    }
    if (count) std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return true;
}

bool DiskFile::rawWrite(const void*, uint32_t) {
    return false;
}

uint8_t DiskFile::rawGet() {
    // The 0 returned at the end looks like a real zero byte, which is why getChar asks eof()
    // first.
    if (!data_ || position_ >= size_) return 0;
    return data_[position_++];
}

bool DiskFile::rawPut(uint8_t) {
    return false;
}

bool DiskFile::close() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
    // Without this reset, a CR read last from one file would swallow a leading LF of the next.
    lastRead_ = 0;
    lastWritten_ = 0;
    return true;
}

bool DiskFile::seek(int32_t offset, int origin) {
    int64_t target;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = static_cast<int64_t>(position_) + offset;
            break;
        case 2:
            // From the end, a positive offset counts backwards: offset 10 in 100 bytes leads to
            // 90. The sum is done in 64 bits so it cannot overflow.
            target = static_cast<int64_t>(size_) - offset;
            break;
        default:
            return false;
    }
    position_ = static_cast<uint32_t>(target);
    return target >= 0 && target <= static_cast<int64_t>(size_);
}

}  // namespace Vantrel
