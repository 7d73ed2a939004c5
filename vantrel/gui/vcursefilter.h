#pragma once
// The chat word filter: the list of forbidden words with their replacements, read once from
// "data/cursor/curse.txt" (CP949, one "word<TAB>replacement" a line; lines starting with "$" or ";"
// and empty lines are comments). Chat lines and new character names are refused when `contains`
// finds a listed word after the filler punctuation is taken out.
#include <cstddef>
#include <string>

namespace Vantrel {

class CurseFilter {
public:
    static constexpr size_t BUFFER_SIZE = 32768;
    static constexpr size_t LINE_LIMIT = 127;
    static constexpr const char* FILE_NAME = "data/cursor/curse.txt";
    // Filler that players put between letters to slip a word past the filter.
    static constexpr const char* PUNCTUATION = "\t _-.:^";

    static CurseFilter& instance();
    CurseFilter(const CurseFilter&) = delete;
    CurseFilter& operator=(const CurseFilter&) = delete;

    // Empties the list and reads the list file from the archive; true (a missing file leaves the
    // list empty, against which every text is clean).
    bool load();
    // The same over text in memory.
    bool loadFromMemory(const char* bytes, size_t size);
    void clear();

    // True when the text, with the punctuation taken out, holds a listed word starting on a
    // character boundary. False for null.
    bool contains(const char* text) const;
    // Replaces listed words in `text` (a buffer of `limit` bytes) and returns it. The result has the
    // punctuation taken out. A word whose replacement is empty empties the whole text; a replacement
    // that would not fit removes the word instead.
    char* filter(char* text, size_t limit) const;

    // Copies `source` without the bytes of `set`. A two-byte character is copied whole, so a trail
    // byte that happens to equal a set byte is kept and a set byte after it is still dropped.
    static std::string strip(const char* source, const char* set);
    // Skips delimiter bytes from `position`, copies up to the next delimiter (or the end) into
    // `destination` (cut to `capacity` - 1 bytes, always terminated) and returns where it stopped.
    static const char* nextToken(const char* position, const char* delimiters, char* destination,
                                 size_t capacity);

    // The list as stored: one "word<TAB>replacement\n" per entry.
    const char* list() const { return buffer_; }
    size_t listSize() const { return used_; }

private:
    CurseFilter();
    void append(const char* line, size_t length);
    // Position of `word` in `text` at or after `from` on a character boundary; npos when absent.
    static size_t findWord(const std::string& text, const std::string& word, size_t from);

    char buffer_[BUFFER_SIZE];
    size_t used_ = 0;
};

}  // namespace Vantrel
