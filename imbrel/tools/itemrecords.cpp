/*
 * Converts item display records between packed bytes, a keyed text form and structs, and pairs
 * item meshes with their textures on disk. Binary records are decoded through ExtraItemData, and
 * the writer puts the same field offsets behind a four-byte index. The two text readers move one
 * shared cursor forward, so the order of calls decides what each of them sees. Text that breaks
 * off too early gives false and a log line, but whatever was filled in before that point stays
 * changed.
 */
#include "imbrel/tools/itemrecords.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "imbrel/data/extraitem.h"
#include "imbrel/data/recordbytes.h"
#include "tovask/tlog.h"
#include "tovask/tstring.h"
#include "vantrel/io/vfile.h"

namespace {

constexpr const char* LOG_SOURCE = "GraphicItemEditor";

void logLine(const std::string& text) {
    Tovask::logWrite(LOG_SOURCE, Tovask::LOG_WARNING, text.c_str(), -1);
}

bool isBlank(char c) {
    // The cast matters for bytes of 0x80 and above: where char is signed they are negative, and
    // isspace is undefined for such values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void skipBlanks(ItemTextCursor& in) {
    while (in.position < in.text.size() && isBlank(in.text[in.position])) ++in.position;
}

// One word into `word` (at most its size - 1 characters); false when the text has none left. A
// longer word is read to its end and comes back cut, with `cut` set.
bool readWord(ItemTextCursor& in, std::array<char, KEY_WORD_SIZE>& word, bool& cut) {
    skipBlanks(in);
    cut = false;
    size_t n = 0;
    while (in.position < in.text.size() && !isBlank(in.text[in.position])) {
        // One byte is kept back for the NUL, so with a 32-byte buffer a word of 31 characters
        // still fits and one of 32 sets `cut`.
        if (n + 1 < word.size())
            word[n++] = in.text[in.position];
        else
            cut = true;
        ++in.position;
    }
    word[n] = '\0';
    return n > 0;
}

// A decimal integer as formatted input reads one: blanks, a sign, digits. Beyond the int range it is
// held at the range's end; false without a digit, and the place stays at the first non-blank.
bool readDecimal(ItemTextCursor& in, int32_t& value) {
    skipBlanks(in);
    // The scan runs on a copy of the place, so a lone sign without digits is not consumed when the
    // read fails.
    size_t p = in.position;
    bool negative = false;
    if (p < in.text.size() && (in.text[p] == '-' || in.text[p] == '+')) negative = in.text[p++] == '-';
    const size_t digits = p;
    long long v = 0;
    while (p < in.text.size() && std::isdigit(static_cast<unsigned char>(in.text[p]))) {
        // Digits stop being added once v passes INT32_MAX, but are still consumed. The largest v
        // is thus 21474836479, far inside long long. For "-3000000000" v reaches 3000000000, is
        // negated and then held at INT32_MIN.
        if (v <= INT32_MAX) v = v * 10 + (in.text[p] - '0');
        ++p;
    }
    if (p == digits) return false;
    in.position = p;
    if (negative) v = -v;
    value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
}

// Calls `file` with each non-folder entry below `root`/`folder` (its path from the root, and its
// name). Folders are entered, links never followed.
template <class Visit>
void scanFolder(const std::filesystem::path& root, const std::string& folder, Visit file) {
    namespace fs = std::filesystem;
    const fs::path base = root / folder;
    std::error_code ec;
    // The error-code form keeps a folder that cannot be opened from throwing.
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;  // no such folder: nothing to pair
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code statusError;
        // symlink_status looks at the link itself, so a link to a folder is not taken for a folder
        // and reaches `file`. Its own error code keeps a failed status from ending the search
        // through `ec`.
        if (it->symlink_status(statusError).type() == fs::file_type::directory) continue;
        // `folder` must end in a slash, because the relative part is appended directly.
        // generic_string gives forward slashes on every platform, which the mesh lookup in
        // scanItemSkinFiles relies on.
        file(folder + it->path().lexically_relative(base).generic_string(), it->path().filename().string());
    }
    // A failed increment also turns the iterator into the end one, so the loop can finish by its
    // condition with `ec` set; the check has to stand after the loop.
    if (ec) logLine("search of " + base.string() + " stopped: " + ec.message() + "\n");
}

}  // namespace

std::vector<ItemDisplayRecord> readItemDisplayRecords(const uint8_t* bytes, size_t size, size_t maxRecords) {
    std::vector<ItemDisplayRecord> records;
    const size_t whole = size / ItemDisplayRecord::FILE_SIZE;
    const size_t count = whole < maxRecords ? whole : maxRecords;
    // The tail is reported only when the limit cut nothing. 100 bytes give 2 records and 12 bytes
    // left out; 140 bytes with a limit of 2 give only the message about the limit.
    if (count == whole && size % ItemDisplayRecord::FILE_SIZE != 0)
        logLine(Tovask::formatString("items_extra: %zu bytes after the last whole record left out\n",
                                     size % ItemDisplayRecord::FILE_SIZE));
    if (count < whole)
        logLine(Tovask::formatString("items_extra: the records past the first %zu left out\n", count));
    // The count is bounded by the bytes really present, so a large `maxRecords` cannot cause a
    // large reservation.
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const ExtraItemData raw(bytes + i * ItemDisplayRecord::FILE_SIZE);
        ItemDisplayRecord r;
        // The index is not stored in the file: it is the record's place, so dropping or reordering
        // records there changes it.
        r.index = static_cast<int32_t>(i);
        r.itemId = raw.itemId();
        r.defaultScale = raw.defaultScale();
        r.grabSite = raw.grabSite();
        r.offsetX = raw.offsetX();
        r.offsetY = raw.offsetY();
        r.scaleX = raw.scaleX();
        r.scaleY = raw.scaleY();
        r.scaleZ = raw.scaleZ();
        r.eulerX = raw.rotateX();
        r.eulerY = raw.rotateY();
        r.eulerZ = raw.rotateZ();
        records.push_back(r);
    }
    return records;
}

std::array<uint8_t, ItemDisplayRecord::INDEXED_SIZE> indexedRecordBytes(const ItemDisplayRecord& r) {
    std::array<uint8_t, ItemDisplayRecord::INDEXED_SIZE> b{};
    // The file record's fields follow the index at their own offsets.
    uint8_t* f = b.data() + 4;
    RecordBytes::putI32(b.data(), 0, r.index);
    RecordBytes::putI32(f, ExtraItemData::ITEM_ID, r.itemId);
    RecordBytes::putF32(f, ExtraItemData::DEFAULT_SCALE, r.defaultScale);
    RecordBytes::putI32(f, ExtraItemData::GRAB_SITE, r.grabSite);
    RecordBytes::putI32(f, ExtraItemData::OFFSET_X, r.offsetX);
    RecordBytes::putI32(f, ExtraItemData::OFFSET_Y, r.offsetY);
    RecordBytes::putI32(f, ExtraItemData::SCALE_X, r.scaleX);
    RecordBytes::putI32(f, ExtraItemData::SCALE_Y, r.scaleY);
    RecordBytes::putI32(f, ExtraItemData::SCALE_Z, r.scaleZ);
    RecordBytes::putI32(f, ExtraItemData::ROTATE_X, r.eulerX);
    RecordBytes::putI32(f, ExtraItemData::ROTATE_Y, r.eulerY);
    RecordBytes::putI32(f, ExtraItemData::ROTATE_Z, r.eulerZ);
    return b;
}

// Ties both sizes to the game's record layout: if ExtraItemData grows, the build stops here
// instead of indexedRecordBytes writing past its array.
static_assert(ItemDisplayRecord::INDEXED_SIZE == 4 + ExtraItemData::RECORD_SIZE &&
              ItemDisplayRecord::FILE_SIZE == ExtraItemData::RECORD_SIZE);

bool writeIndexedRecord(Vantrel::File& file, const ItemDisplayRecord& record) {
    const auto bytes = indexedRecordBytes(record);
    return file.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Matches by position, not by search. If the second pair is "POSOFF_Y 7", the 7 is read and
// dropped, offsetX keeps its value, and the third pair is still compared with POSOFF_Y. The index,
// default scale and grab site have no key and are left alone.
bool readKeyedRecord(ItemTextCursor& in, ItemDisplayRecord& record) {
    struct Key {
        const char* word;
        int32_t ItemDisplayRecord::*field;
    };
    static constexpr Key KEYS[9] = {
        {"ID", &ItemDisplayRecord::itemId},        {"POSOFF_X", &ItemDisplayRecord::offsetX},
        {"POSOFF_Y", &ItemDisplayRecord::offsetY}, {"SCALE_X", &ItemDisplayRecord::scaleX},
        {"SCALE_Y", &ItemDisplayRecord::scaleY},   {"SCALE_Z", &ItemDisplayRecord::scaleZ},
        {"EULER_X", &ItemDisplayRecord::eulerX},   {"EULER_Y", &ItemDisplayRecord::eulerY},
        {"EULER_Z", &ItemDisplayRecord::eulerZ},
    };
    for (const Key& key : KEYS) {
        std::array<char, KEY_WORD_SIZE> word{};
        bool cut = false;
        if (!readWord(in, word, cut)) {
            logLine(std::string("keyed record: the text ends before ") + key.word + "\n");
            return false;
        }
        if (cut)
            logLine(Tovask::formatString("keyed record: a word longer than %zu characters in place of %s\n",
                                         KEY_WORD_SIZE - 1, key.word));
        int32_t value = 0;
        // The number is read before the word is judged, so that an unknown word still uses up its
        // whole pair and the next key starts at a word.
        if (!readDecimal(in, value)) {
            logLine(std::string("keyed record: no number after the word in place of ") + key.word + "\n");
            return false;
        }
        if (!cut && std::string_view(word.data()) == key.word) record.*key.field = value;
    }
    return true;
}

bool readQuotedString(ItemTextCursor& in, char* out, size_t capacity) {
    if (capacity == 0 || out == nullptr) {
        logLine("quoted string: no buffer\n");
        return false;
    }
    // Set before the search, so the "N" case and a text without an opening quote both leave an
    // empty string in `out`.
    out[0] = '\0';
    while (in.position < in.text.size() && in.text[in.position] != '"') {
        // The cursor stays on the "N", so calling this function again at once gives another empty
        // string; readWord is what moves past the word.
        if (in.text[in.position] == 'N') return true;  // left for the next read
        ++in.position;
    }
    if (in.position >= in.text.size()) {
        logLine("quoted string: no opening quote\n");
        return false;
    }
    const size_t start = ++in.position;
    const size_t close = in.text.find('"', start);
    const size_t end = close == std::string_view::npos ? in.text.size() : close;
    const size_t length = end - start;
    const size_t kept = length < capacity - 1 ? length : capacity - 1;
    // With an opening quote as the last character, `start` equals the text's size, which copy
    // accepts; only a start beyond it would throw.
    in.text.copy(out, kept, start);
    out[kept] = '\0';
    // The cursor passes the closing quote even when the string is cut. With a capacity of 5,
    // "abcdefg" leaves "abcd" in `out`, and the next read begins after the quote. Without a
    // closing quote the rest of the text is consumed.
    in.position = close == std::string_view::npos ? in.text.size() : close + 1;
    if (close == std::string_view::npos) {
        logLine("quoted string: no closing quote\n");
        return false;
    }
    if (kept < length) {
        logLine(Tovask::formatString("quoted string of %zu characters cut to %zu\n", length, kept));
        return false;
    }
    return true;
}

ItemSkinFiles scanItemSkinFiles(const std::string& root) {
    static constexpr const char* SKINS = "data/item/skin/";
    static constexpr const char* TEXTURES = "data/item/texture/";
    ItemSkinFiles files;
    // Each mesh path's pair, so that a texture finds its mesh without a pass over every mesh (the
    // folders hold one of each per item model).
    std::unordered_map<std::string, size_t> pairOf;
    // Meshes must be scanned first, since textures only look up existing entries. The map holds
    // places in `files`, not pointers, because the vector moves its elements as it grows.
    scanFolder(root, SKINS, [&](const std::string& path, const std::string&) {
        pairOf.emplace(path, files.size());
        files.emplace_back(path, "");
    });
    scanFolder(root, TEXTURES, [&](const std::string& path, const std::string& name) {
        const size_t dot = name.find('.');
        if (dot == std::string::npos) return;  // no number part: no mesh to pair with
        // Only the file name up to its first dot counts: "123.old.dds" looks for
        // "data/item/skin/gi123.skn", whatever subfolder the texture is in. A mesh in a subfolder
        // is listed but has another path, so it is not found this way.
        const auto pair = pairOf.find(std::string(SKINS) + "gi" + name.substr(0, dot + 1) + "skn");
        // When several textures share a number, the last one visited stays, and directory order is
        // unspecified. A mesh without a texture keeps an empty second path.
        if (pair != pairOf.end()) files[pair->second].second = path;
    });
    return files;
}
