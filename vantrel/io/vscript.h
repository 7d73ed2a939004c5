#pragma once
// ScriptFile: a whole text file of the archive in memory, handed out line by line. Lines end with LF
// (a CR before it stays part of the line); lines whose first byte is '#' and empty lines are skipped;
// a last line without an LF is never returned.
// ConfigScriptFile: readers for keyed lines "key<blanks>value", each consuming exactly one line
// whether it succeeds or not:
//
//   Vantrel::ConfigScriptFile s;
//   if (s.open("data/sky/map/light_map1.txt")) {
//       int fog = 0; s.readInt("fog", &fog, sizeof fog);
//       float rgb[3]; s.readFloats("colour", rgb, sizeof(float), 3);
//   }
#include <cstdint>

namespace Vantrel {

class ScriptFile {
public:
    // Size of the line buffer the keyed readers use; a longer line is passed over.
    static constexpr uint32_t LINE_BUFFER = 512;

    ScriptFile() = default;
    virtual ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Reads the archive entry whole; true when found. Drops what was open and starts at the top.
    bool open(const char* name);
    // The same over a copy of `bytes` (text built in memory, tests).
    bool openMemory(const void* bytes, uint32_t count);
    void close();

    // Passes over line breaks and comment lines from the cursor.
    void skipComments();
    // The next non-comment line without its LF. Copies at most capacity - 1 bytes and always
    // terminates the buffer; a line that does not fit is passed over and the buffer left empty.
    // `buffer` may be null to skip a line. False at the end, or when no LF ends the line.
    bool readLine(char* buffer, uint32_t capacity);
    // Lines from the cursor equal to `text`; the cursor is restored.
    int countLines(const char* text);

    uint32_t size() const { return size_; }
    uint32_t cursor() const { return cursor_; }
    bool atEnd() const { return size_ == 0 || cursor_ >= size_; }

protected:
    unsigned char* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t cursor_ = 0;
};

class ConfigScriptFile : public ScriptFile {
public:
    // `key` null: any first token. `size` / `elementSize`: bytes of each 32-bit result to store
    // (1, 2 or 4; larger values store 4).
    bool readInt(const char* key, void* destination, int size);
    bool readFloat(const char* key, void* destination, int size);
    // Comma-separated values; stores at most `count`, fewer when the line holds fewer.
    bool readInts(const char* key, void* array, int elementSize, int count);
    bool readFloats(const char* key, void* array, int elementSize, int count);
    // Texts between pairs of `delimiter` into slots of `slotSize` bytes (cut to slotSize - 1, NUL-ended).
    bool readStrings(const char* key, char* slots, int slotSize, int count, char delimiter);

    // The line's first token (split at blanks and tabs) equals `key` exactly.
    static bool matchKey(const char* line, const char* key);
    // Searches the whole file for `text` (only a text shorter than the file; an empty one finds
    // nothing); on success the cursor goes behind it and the blanks, tabs and LFs that follow.
    bool findText(const char* text);

private:
    // Reads the next line into `line` and returns its value part, or null.
    const char* valuePart(const char* key, char* line);
};

}  // namespace Vantrel
