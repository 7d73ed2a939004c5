#pragma once
// What every game-data table shares: reading a table file whole, walking its fixed-size records,
// the lazily created maps by id and by name, and the loaders' trace and log lines.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads the whole file into `bytes`; false when it does not exist. By default files come from the
// packed archive; tests and tools may install another source (null restores the archive).
using TableFileSource = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;
void setTableFileSource(TableFileSource source);
bool readTableFile(const std::string& path, std::vector<uint8_t>& bytes);

// Hands out the whole records of a file one after another; a tail shorter than a record is left.
class RecordCursor {
public:
    RecordCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next `count` bytes, or null (and nothing consumed) when fewer remain.
    const uint8_t* take(size_t count) {
        if (count > size_ - pos_) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }
    bool atEnd() const { return pos_ >= size_; }
    size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// An ordered map with unique keys that does not exist until its first insert, so that a table whose
// file was missing or empty answers every lookup with null. The first record under a key stays.
template <class Key, class Record>
class LazyMap {
public:
    using Map = std::map<Key, Record*, std::less<>>;

    bool insert(const Key& key, Record* record) {
        if (!map_) map_ = std::make_unique<Map>();
        return map_->emplace(key, record).second;
    }
    template <class K>
    Record* find(const K& key) const {
        if (!map_) return nullptr;
        auto it = map_->find(key);
        return it == map_->end() ? nullptr : it->second;
    }
    bool exists() const { return map_ != nullptr; }
    size_t size() const { return map_ ? map_->size() : 0; }
    void reset() { map_.reset(); }
    // Walks the records in ascending key order; the visitor returns false to stop.
    template <class F>
    void forEach(F visit) const {
        if (!map_) return;
        for (auto& [key, record] : *map_)
            if (!visit(record)) return;
    }

private:
    std::unique_ptr<Map> map_;
};

// Loaders report through the debug trace, which the program writes nowhere; bad input that changes
// what a table holds also goes to the log, once per record, so data builders can find it.
void tableLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads the file and hands each whole record of `recordSize` bytes to `each` in file order; a tail
// shorter than a record is ignored. False (traced) when the file does not exist.
bool forEachFixedRecord(const std::string& path, size_t recordSize,
                        const std::function<void(const uint8_t*)>& each);
