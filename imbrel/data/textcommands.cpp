/*
 * Keeps the text-command records in one static table and offers them to other tables through the
 * hook. A fill takes the hook down, rebuilds the table from the file's bytes, settles the index
 * and only then installs the hook again. Lookups by number use the index, while lookups by word
 * walk it.
 */
#include "imbrel/data/textcommands.h"

#include <cstring>
#include <deque>

#include "imbrel/data/tablecore.h"
#include "imbrel/data/tablehooks.h"

namespace {

class TextCommandTable : public TextCommandRecords {
public:
    bool forEachInIdOrder(const std::function<bool(const uint8_t* record)>& visit) const override {
        // A table filled from data without one whole record is installed all the same, but reports
        // here that it does not exist.
        if (!byNumber.exists()) return false;
        byNumber.forEach([&](const TextCommandData* r) { return visit(r->raw()); });
        return true;
    }
    void add(const uint8_t* raw) {
        const int32_t number = RecordBytes::i32(raw, TextCommandData::NUMBER);
        // Checked before storing, so each stored record is also in the index.
        if (byNumber.find(number)) {
            tableLog("textcommand: number %d repeated, the later record is left out\n", number);
            return;
        }
        records.emplace_back(raw);
        byNumber.insert(number, &records.back());
    }
    void reset() {
        byNumber.reset();
        records.clear();
    }

    // A deque does not move its elements when it grows at the end, so the pointers in byNumber
    // stay good.
    std::deque<TextCommandData> records;
    LazyMap<int32_t, TextCommandData> byNumber;
};

TextCommandTable& textCommandTable() {
    static TextCommandTable t;
    return t;
}

}  // namespace

TextCommandData::TextCommandData(const uint8_t* raw) {
    std::memcpy(raw_.data(), raw, RECORD_SIZE);
}

void fillTextCommandTable(const uint8_t* data, size_t size) {
    TextCommandTable& t = textCommandTable();
    // Readers on other threads only look while no load runs; the hook is off while the table
    // changes all the same.
    setTextCommandRecords(nullptr);
    t.reset();
    RecordCursor cursor(data, size);
    while (const uint8_t* raw = cursor.take(TextCommandData::RECORD_SIZE)) t.add(raw);
    t.byNumber.settle();
    if (!cursor.atEnd())
        tableLog("textcommand: %zu bytes after the last whole record ignored\n", cursor.remaining());
    // Installed last, so whoever fetches the hook gets a settled index that can be walked without
    // copying.
    setTextCommandRecords(&t);
}

bool loadTextCommandTable(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readTableFile(path, bytes)) {
        // Nothing of an earlier load stays: without the file no word is known.
        clearTextCommandTable();
        tableLog("textcommand: %s missing\n", path.c_str());
        return false;
    }
    fillTextCommandTable(bytes.data(), bytes.size());
    return true;
}

const TextCommandData* findTextCommand(std::string_view word) {
    const TextCommandData* found = nullptr;
    // Words have no index, so this is a linear search; if two records share a word, the lower
    // number wins.
    textCommandTable().byNumber.forEach([&](const TextCommandData* r) {
        if (r->word() == word) found = r;
        return found == nullptr;
    });
    return found;
}

const TextCommandData* findTextCommandByNumber(int32_t number) {
    return textCommandTable().byNumber.find(number);
}

size_t textCommandCount() {
    return textCommandTable().byNumber.size();
}

void clearTextCommandTable() {
    // The hook goes first, so later callers get null instead of a table being emptied.
    setTextCommandRecords(nullptr);
    textCommandTable().reset();
}
