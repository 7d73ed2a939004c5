#pragma once
// The chat command words of "data/script/textcommand.zerath": 52-byte little-endian records, no
// header, read to the end of the file (a shorter tail is left):
//
//   offset  size  content
//   0       4     int32 command number: the action it runs, and the table's key
//   4       40    command word with its leading "/", NUL-padded CP949 (a word filling the field has
//                 no NUL and is read within it)
//   44      1     a flag the client does not use
//   48      4     int32 link key, 0 = none (quick-slot action icons show the word of their key)
//
// The table is kept in number order; of two records with one number the first stays. Loading
// installs it for the tables' link-key search (tablehooks.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imbrel/data/recordbytes.h"

class TextCommandData {
public:
    static constexpr size_t RECORD_SIZE = 52;
    static constexpr size_t NUMBER = 0;
    static constexpr size_t WORD = 4, WORD_SIZE = 40;
    static constexpr size_t FLAG = 44;
    static constexpr size_t LINK_KEY = 48;

    explicit TextCommandData(const uint8_t* raw);
    int32_t number() const { return RecordBytes::i32(raw(), NUMBER); }
    std::string_view word() const { return RecordBytes::text(raw(), WORD, WORD_SIZE); }
    int32_t linkKey() const { return RecordBytes::i32(raw(), LINK_KEY); }
    const uint8_t* raw() const { return raw_.data(); }

private:
    std::array<uint8_t, RECORD_SIZE> raw_;
};
static_assert(RecordBytes::fits(TextCommandData::WORD, TextCommandData::WORD_SIZE, TextCommandData::FLAG) &&
              RecordBytes::fits(TextCommandData::LINK_KEY, 4, TextCommandData::RECORD_SIZE));

// Replaces the table with the file's records; true when the file exists. A missing or empty file
// leaves no table, so every word is unknown.
bool loadTextCommandTable(const std::string& path);
// The same over bytes already read (the fuzz target's way in).
void fillTextCommandTable(const uint8_t* data, size_t size);
// The first record in number order whose word equals `word` byte for byte; null without a table.
const TextCommandData* findTextCommand(std::string_view word);
const TextCommandData* findTextCommandByNumber(int32_t number);
size_t textCommandCount();
// Empties the table and uninstalls it (tests).
void clearTextCommandTable();
