#pragma once
// The item graphics editor's files: the display records it edits (the extra-item record of
// "data/item/items_extra.zerath" with an index in front), read from the working folder's copy of
// that file; the writer of one indexed record and the two text readers the editor's file code
// keeps beside it; and the scan that pairs the item meshes with their textures.
//
// Everything here reads outside bytes: counts and lengths are checked, the text readers fill
// buffers of a fixed size and never past them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vantrel {
class File;
}

struct ItemDisplayRecord {
    static constexpr size_t FILE_SIZE = 44;     // without the index, as the game reads it
    static constexpr size_t INDEXED_SIZE = 48;  // with the index in front
    // More than the game has items: a larger file is cut here rather than read whole.
    static constexpr size_t MAX_RECORDS = 100000;

    int32_t index = 0;
    int32_t itemId = 0;
    float defaultScale = 1.0f;
    int32_t grabSite = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t scaleX = 0, scaleY = 0, scaleZ = 0;
    int32_t eulerX = 0, eulerY = 0, eulerZ = 0;

    bool operator==(const ItemDisplayRecord&) const = default;
};

// Whole 44-byte records in file order, each indexed by its place (0, 1, 2 …); a tail shorter than a
// record is left out, and so is everything past `maxRecords` (each with a log line).
std::vector<ItemDisplayRecord> readItemDisplayRecords(const uint8_t* bytes, size_t size,
                                                      size_t maxRecords = 100000);

// The 48 bytes of one indexed record, little-endian: the index, then the file record's fields.
std::array<uint8_t, ItemDisplayRecord::INDEXED_SIZE> indexedRecordBytes(const ItemDisplayRecord& record);
// Writes them through `file` (a ToolFile, so a failed write leaves the old file); false when the
// write failed.
bool writeIndexedRecord(Vantrel::File& file, const ItemDisplayRecord& record);

// A reading place in a text the two readers below share: each continues where the other stopped.
struct ItemTextCursor {
    std::string_view text;
    size_t position = 0;
};

// The keyed text form of one record: nine pairs of a blank-separated word and a decimal integer,
// "ID", "POSOFF_X", "POSOFF_Y", "SCALE_X", "SCALE_Y", "SCALE_Z", "EULER_X", "EULER_Y", "EULER_Z" in
// this order, each setting its field when its word is the expected one (another word leaves the
// field as it was). Words are read into a buffer of KEY_WORD_SIZE bytes: a longer word matches no
// key and its rest is skipped (a log line). False, with a log line, when a pair has no word or no
// integer; the fields read until then are kept.
constexpr size_t KEY_WORD_SIZE = 32;
bool readKeyedRecord(ItemTextCursor& in, ItemDisplayRecord& record);

// The characters between the next two double quotes into `out` (NUL-ended, at most capacity - 1 of
// them). An "N" met before any quote is stepped back onto (the next read starts at it) and gives an
// empty string: a "NULL" in place of a quoted name. A string longer than the buffer is cut and
// skipped to its closing quote; it, a text without two quotes, and a zero capacity give false with
// a log line.
bool readQuotedString(ItemTextCursor& in, char* out, size_t capacity);

// The item meshes under `root`/data/item/skin/ and the textures under `root`/data/item/texture/, each
// folder searched into every folder below it (links are listed, never followed). A texture named
// "123.<anything>" pairs with the mesh "data/item/skin/gi123.skn". Paths are relative to the root
// as they are on disk; a folder that cannot be searched adds nothing.
using ItemSkinFiles = std::vector<std::pair<std::string, std::string>>;
ItemSkinFiles scanItemSkinFiles(const std::string& root);
