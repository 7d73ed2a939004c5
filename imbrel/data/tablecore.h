#pragma once
// What every game-data table shares: reading a table file whole, walking its fixed-size records,
// the lazily created indexes by id and by name, the records' storage, and the loaders' trace and log
// lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/io/vvfs.h"

// Reads the whole file into `bytes`; false when it does not exist. By default files come from the
// packed archive; tests and tools may install another source (null restores the archive).
using TableFileSource = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;
void setTableFileSource(TableFileSource source);
bool readTableFile(const std::string& path, std::vector<uint8_t>& bytes);

// A whole table file for a loader that only walks it. From the archive it is the block the archive
// read, which a vector would first have zero-filled: tens of megabytes written twice on loading.
class TableBytes {
public:
    // As readTableFile: false when the file does not exist.
    bool read(const std::string& path);
    const uint8_t* data() const { return block_ ? block_.get() : vector_.data(); }
    size_t size() const { return block_ ? blockSize_ : vector_.size(); }

private:
    Vantrel::ArchiveBytes block_;
    uint32_t blockSize_ = 0;
    std::vector<uint8_t> vector_;  // what another source gave
};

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

// An ordered index with unique keys that does not exist until its first insert, so that a table
// whose file was missing or empty answers every lookup with null. The first record under a key stays.
// It is a sorted array, not a tree: a table of tens of thousands of records was a node allocation per
// record per index. Keys that arrive in ascending order (ids, as the files hold them) append; the
// others wait in a side tree that settle() merges in once the loader has read its file. Until then
// they are found in the tree: a file out of key order, looked up while it loads (a duplicate check, a
// record made on first sight), costs what a tree always cost, never a scan per lookup.
template <class Key, class Record>
class LazyMap {
public:
    void insert(Key key, Record* record) {
        exists_ = true;
        if (pending_.empty() && (sorted_.empty() || sorted_.back().key < key)) {
            sorted_.push_back({std::move(key), record});
            return;
        }
        // The first record under a key stays: one already in the tree is kept.
        pending_.try_emplace(std::move(key), record);
    }
    // Merges the side tree into the index; the loaders call it after their last insert.
    void settle() {
        if (pending_.empty()) return;
        std::vector<Slot> merged;
        merged.reserve(sorted_.size() + pending_.size());
        auto a = sorted_.begin();
        auto b = pending_.begin();
        while (a != sorted_.end() || b != pending_.end()) {
            // On equal keys the index's slot goes first: it was inserted before any in the tree, so
            // the first record inserted under a key is the one kept.
            bool fromIndex = b == pending_.end() || (a != sorted_.end() && !(b->first < a->key));
            Slot slot = fromIndex ? std::move(*a++) : Slot{b->first, b->second};
            if (!fromIndex) ++b;
            if (merged.empty() || merged.back().key < slot.key) merged.push_back(std::move(slot));
        }
        sorted_.swap(merged);
        pending_.clear();
    }
    template <class K>
    Record* find(const K& key) const {
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                   [](const Slot& s, const K& k) { return std::less<>()(s.key, k); });
        if (it != sorted_.end() && !std::less<>()(key, it->key)) return it->record;
        if (pending_.empty()) return nullptr;
        auto p = pending_.find(key);
        return p == pending_.end() ? nullptr : p->second;
    }
    bool exists() const { return exists_; }
    size_t size() const {
        if (pending_.empty()) return sorted_.size();
        LazyMap settled = *this;
        settled.settle();
        return settled.sorted_.size();
    }
    void reset() {
        sorted_ = {};
        pending_ = {};
        exists_ = false;
    }
    // Walks the records in ascending key order; the visitor returns false to stop.
    template <class F>
    void forEach(F visit) const {
        if (!pending_.empty()) {
            LazyMap settled = *this;
            settled.settle();
            settled.forEach(visit);
            return;
        }
        for (const Slot& s : sorted_)
            if (!visit(s.record)) return;
    }

private:
    struct Slot {
        Key key;
        Record* record;
    };
    std::vector<Slot> sorted_;                     // ascending, unique
    std::map<Key, Record*, std::less<>> pending_;  // inserted out of order since the last settle()
    bool exists_ = false;
};

// The name indexes: only ever asked for one name, never walked, so a hash table of views of the
// records' own name fields rather than a sorted array, which cost the item table a sort of its
// 20,000 names. Like LazyMap, it does not exist until its first insert and keeps the first record
// under a name.
template <class Record>
class LazyNameIndex {
public:
    // Room for `count` names in all without growing.
    void reserve(size_t count) {
        while (2 * count > slots_.size()) grow();
    }
    void insert(std::string_view name, Record* record) {
        exists_ = true;
        if (2 * (count_ + 1) > slots_.size()) grow();
        size_t hash = std::hash<std::string_view>()(name);
        Slot& slot = slots_[slotIndex(name, hash)];
        if (slot.record) return;
        slot = {name, hash, record};
        ++count_;
    }
    Record* find(std::string_view name) const {
        if (slots_.empty()) return nullptr;
        return slots_[slotIndex(name, std::hash<std::string_view>()(name))].record;
    }
    bool exists() const { return exists_; }
    size_t size() const { return count_; }
    void reset() {
        slots_ = {};
        count_ = 0;
        exists_ = false;
    }

private:
    struct Slot {
        std::string_view name;
        size_t hash = 0;  // kept, so growing does not hash every name again
        Record* record = nullptr;
    };
    // The slot holding `name`, else the empty slot where it would go (linear probing).
    size_t slotIndex(std::string_view name, size_t hash) const {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
            if (!slots_[i].record || (slots_[i].hash == hash && slots_[i].name == name)) return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        for (const Slot& s : old)
            if (s.record) slots_[slotIndex(s.name, s.hash)] = s;
    }
    std::vector<Slot> slots_;  // a power of two long, at most half full
    size_t count_ = 0;
    bool exists_ = false;
};

// A table's records in the order they were added, each at an address that stays until clear(): the
// index and every caller hold plain pointers. They live in a few blocks, each filled but never
// grown, rather than one heap object each.
template <class Record>
class RecordStore {
public:
    // Room for `count` more records in one block.
    void reserve(size_t count) {
        if (count == 0 || (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() >= count))
            return;
        blocks_.emplace_back().reserve(count);
    }
    template <class... Args>
    Record* add(Args&&... args) {
        // A full block is never grown: that would move the records the indexes point at.
        if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity())
            reserve(blocks_.empty() ? 16 : std::max<size_t>(16, 2 * blocks_.back().capacity()));
        return &blocks_.back().emplace_back(std::forward<Args>(args)...);
    }
    void clear() { blocks_.clear(); }
    // Walks the records in the order they were added; the visitor returns false to stop.
    template <class F>
    void forEach(F visit) const {
        for (const auto& block : blocks_)
            for (const Record& r : block)
                if (!visit(r)) return;
    }

private:
    std::vector<std::vector<Record>> blocks_;
};

// Loaders report through the debug trace, which the program writes nowhere; bad input that changes
// what a table holds also goes to the log, once per record, so data builders can find it.
void tableLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads the file and hands each whole record of `recordSize` bytes to `each` in file order; a tail
// shorter than a record is ignored. False (traced) when the file does not exist.
bool forEachFixedRecord(const std::string& path, size_t recordSize,
                        const std::function<void(const uint8_t*)>& each);
