#pragma once
// File: the engine's file with typed readers and writers, either as text tokens (text mode, which
// reads CR LF, a lone CR and a lone LF each as one LF) or as raw little-endian binary values.
// DiskFile: its one implementation, an archive entry read whole into memory. It is read-only: every
// write stores nothing (binary writers report failure, text writers return quietly).
//
//   Vantrel::DiskFile f("data/script/items.scr", Vantrel::FILE_READ);
//   if (f.isOpen()) { uint32_t n; f.readInt(n); ... }
//
// Binary reads never go past the data: a read of n bytes with fewer left returns false, copies
// nothing and leaves the position at the end, so a loop testing `eof` always ends.
#include <cstdint>
#include <string>

#include "tovask/tstring.h"

namespace Vantrel {

enum FileMode : int {
    FILE_READ = 1,
    FILE_WRITE = 2,
    FILE_TEXT = 8,
};

class File {
public:
    File() = default;
    explicit File(int mode) : mode_(mode) {}
    virtual ~File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Raw access. `rawGet` at or past the end returns 0 and does not move.
    virtual bool rawRead(void* buffer, uint32_t count) = 0;
    virtual bool rawWrite(const void* buffer, uint32_t count) = 0;
    virtual uint8_t rawGet() = 0;
    virtual bool rawPut(uint8_t byte) = 0;
    virtual bool close() = 0;
    virtual bool flush() = 0;
    // origin 0 from the start, 1 from the position, 2 back from the end (size - offset). The new
    // position is stored even when it is out of range (a position before the start wraps to a huge
    // unsigned value and reads as the end); true only when it lies within [0, size].
    virtual bool seek(int32_t offset, int origin) = 0;
    virtual bool eof() = 0;
    virtual bool isOpen() = 0;
    virtual uint32_t size() = 0;
    virtual uint32_t tell() = 0;

    // Text mode: up to `count` characters through getChar, clamped to what remains; true.
    // Binary: rawRead.
    bool read(void* buffer, uint32_t count);
    bool write(const void* buffer, uint32_t count);

    // The next character, line ends translated in text mode; -1 at the end of the data.
    int getChar();
    bool putChar(uint8_t c);

    // Lines and tokens: stop after an LF (or, for tokens, a tab), at the end of the data or after
    // `maximum` characters (0: no limit). get* keep the LF or tab, read* drop it. False when nothing
    // at all was read.
    bool getLine(Tovask::StringBuffer& out, uint32_t maximum = 0);
    bool readLine(Tovask::StringBuffer& out, uint32_t maximum = 0);
    bool getToken(Tovask::StringBuffer& out, uint32_t maximum = 0);
    bool readToken(Tovask::StringBuffer& out, uint32_t maximum = 0);

    // Text: one token converted as decimal text (a blank does not end a token, so "12 34" reads 12).
    // Binary: 4 (or 8) raw little-endian bytes. False when nothing could be read.
    bool readInt(int32_t& value);
    bool readInt(uint32_t& value);
    bool readFloat(float& value);
    bool readInt64(int64_t& value);
    // Text: the rest of the line with its LF, at most 4096 characters, NUL-terminated; `buffer` must
    // hold `capacity` bytes (the line is cut to fit). Binary: a 32-bit length, then that many bytes.
    bool readString(char* buffer, uint32_t capacity);
    // Text: the rest of the line with its LF (at most 4096 characters). Binary: a 32-bit length
    // (checked against the bytes left before anything is allocated), then that many bytes.
    bool readString(Tovask::StringBuffer& out);

    bool writeInt(int32_t value);
    bool writeUInt(uint32_t value);
    bool writeFloat(float value);
    bool writeLong(int32_t value);
    bool writeString(const char* text);
    bool writeString(const Tovask::StringBuffer& text);
    // Text mode: an LF (CR LF after translation); then flush.
    File& endLine();

    bool isReadable() const { return (mode_ & FILE_READ) != 0; }
    bool isWritable() const { return (mode_ & FILE_WRITE) != 0; }
    bool isReadWrite() const { return isReadable() && isWritable(); }
    bool isBinary() const { return (mode_ & FILE_TEXT) == 0; }
    bool isText() const { return (mode_ & FILE_TEXT) != 0; }
    int mode() const { return mode_; }
    const std::string& name() const { return name_; }

protected:
    bool getUntil(Tovask::StringBuffer& out, uint32_t maximum, bool stopAtTab, bool keepEnd);
    bool writeText(const std::string& text);

    int mode_ = 0;
    std::string name_;
    uint8_t lastRead_ = 0;
    uint8_t lastWritten_ = 0;
};

// Manipulator form: `file << endLine`.
File& endLine(File& file);
inline File& operator<<(File& file, File& (*manipulator)(File&)) {
    return manipulator(file);
}

class DiskFile : public File {
public:
    DiskFile() = default;
    DiskFile(const char* name, int mode) { open(name, mode); }
    DiskFile(const Tovask::StringBuffer& name, int mode) { open(name, mode); }
    ~DiskFile() override;

    // Reads the archive entry whole; true when it was found. The C-string form does not keep the name.
    bool open(const char* name, int mode);
    bool open(const Tovask::StringBuffer& name, int mode);
    // Serves a copy of `bytes` as if it were an archive entry (tests, tools, data built in memory).
    bool openMemory(const void* bytes, uint32_t count, int mode);
    // Takes over a block from `CVFSManager::read` (freed with `free`).
    void adopt(unsigned char* block, uint32_t count, int mode);

    bool rawRead(void* buffer, uint32_t count) override;
    bool rawWrite(const void* buffer, uint32_t count) override;
    uint8_t rawGet() override;
    bool rawPut(uint8_t byte) override;
    bool close() override;
    bool flush() override { return true; }
    bool seek(int32_t offset, int origin) override;
    bool eof() override { return position_ >= size_; }
    bool isOpen() override { return data_ != nullptr; }
    uint32_t size() override { return size_; }
    uint32_t tell() override { return position_; }

    // The bytes as read (null when closed).
    const unsigned char* data() const { return data_; }

private:
    unsigned char* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
};

}  // namespace Vantrel
