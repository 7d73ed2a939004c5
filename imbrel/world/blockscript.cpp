/*
 * Splits a block script held in memory into blank-separated words and hands the data files and
 * texture ids to a sink in script order. readBlockScript runs three nested loops, for the script,
 * a section and a texture list, all pulling from one ScriptWords cursor, so a word taken at one
 * level is gone for the others. Nothing is gathered first: the sink has already received the
 * earlier entries when a later file is refused.
 */
#include "imbrel/world/blockscript.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Keeps a pointer to the caller's text without copying it, so the buffer must outlive the reader;
// the size bounds every read and no closing zero is needed.
class ScriptWords {
public:
    ScriptWords(const char* text, size_t size) : text_(text), size_(size) {}

    // On false the word keeps its old value. Only blanks separate words, so "BUILDING{" is one
    // word and matches no section.
    bool next(std::string& word) {
        while (at_ < size_ && isBlank(text_[at_])) ++at_;
        if (at_ >= size_) return false;
        size_t start = at_;
        while (at_ < size_ && !isBlank(text_[at_])) ++at_;
        word.assign(text_ + start, at_ - start);
        return true;
    }
    // The rest of the current line, after a word that opened a comment.
    void skipLine() {
        while (at_ < size_ && text_[at_] != '\n') ++at_;
    }

private:
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    const char* text_;
    size_t size_;
    size_t at_ = 0;
};

struct SectionName {
    const char* word;
    BlockSection section;
    // Whether a TEXTURES word in the section opens a list.
    bool textures;
};

constexpr SectionName SECTION_NAMES[] = {
    {"TERRAIN", BlockSection::TERRAIN, true},
    {"EXTRA_TERRAIN", BlockSection::EXTRA_TERRAIN, false},
    {"UP_TERRAIN", BlockSection::UP_TERRAIN, false},
    {"BUILDING", BlockSection::BUILDING, true},
    {"FX1", BlockSection::FX1, true},
    {"FX2", BlockSection::FX2, true},
    {"FX3", BlockSection::FX3, true},
    {"FX4", BlockSection::FX4, true},
    {"FX5", BlockSection::FX5, true},
    {"FX6", BlockSection::FX6, true},
    {"FX7", BlockSection::FX7, true},
    {"SOLID", BlockSection::SOLID, false},
};

// The match is exact, case included; the result points into the constant table and stays valid.
const SectionName* findSection(const std::string& word) {
    for (const SectionName& s : SECTION_NAMES) {
        if (word == s.word) return &s;
    }
    return nullptr;
}

bool isComment(const std::string& word) {
    return !word.empty() && word[0] == '#';
}

}  // namespace

int scriptWordValue(const std::string& word) {
    size_t i = 0;
    while (i < word.size() && (word[i] == ' ' || word[i] == '\t')) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        // Held at 2147483648, one above INT_MAX, so a further digit cannot overflow 64 bits and a
        // negated value can still reach INT_MIN exactly.
        if (value > INT_MAX) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool readBlockScript(const char* text, size_t size, BlockScriptSink& sink, std::string* failedFile) {
    ScriptWords words(text, size);
    std::string word;
    while (words.next(word)) {
        if (isComment(word)) {
            words.skipLine();
            continue;
        }
        const SectionName* section = findSection(word);
        if (!section) continue;
        if (!words.next(word)) break;
        if (word != "{") continue;
        while (words.next(word)) {
            if (isComment(word)) {
                words.skipLine();
                continue;
            }
            if (word == "}") break;
            if (word == "DATAFILE") {
                std::string name;
                if (!words.next(name)) break;
                // A refusal ends the whole read, not just this section.
                if (!sink.dataFile(section->section, name)) {
                    if (failedFile) *failedFile = name;
                    return false;
                }
            } else if (word == "TEXTURES" && section->textures) {
                if (!words.next(word)) break;
                if (word != "{") continue;
                while (words.next(word)) {
                    if (isComment(word)) {
                        words.skipLine();
                        continue;
                    }
                    // In "1 12 2 40 }" the 1 opens and 12 is reported, 2 opens and 40 is reported,
                    // then "}" counts as 0 and closes the list.
                    if (scriptWordValue(word) > 0) {
                        std::string id;
                        if (!words.next(id)) break;
                        sink.textureId(section->section, scriptWordValue(id));
                    } else if (word == "}") {
                        break;
                    }
                }
            }
        }
    }
    // Also reached when the text ends inside an open section or list.
    return true;
}
