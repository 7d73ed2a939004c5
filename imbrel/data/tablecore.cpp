/*
 * Reads whole table files, from an installed source or else from the packed archive, and walks
 * their records for the loaders. The source is shared by all threads behind a mutex, and each read
 * works on its own copy of it.
 */
#include "imbrel/data/tablecore.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/io/vvfs.h"

namespace {

struct SourceState {
    std::mutex lock;
    TableFileSource source;
};

SourceState& sourceState() {
    static SourceState state;
    return state;
}

bool readFromArchive(const std::string& path, std::vector<uint8_t>& bytes) {
    return Vantrel::CVFSManager::instance().readVector(path.c_str(), bytes);
}

// Returns a copy, so the source runs without the lock held and may itself call setTableFileSource
// without deadlock.
TableFileSource currentSource() {
    SourceState& s = sourceState();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.source;
}

}  // namespace

void setTableFileSource(TableFileSource source) {
    SourceState& s = sourceState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.source = std::move(source);
}

bool readTableFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    TableFileSource source = currentSource();
    if (source) return source(path, bytes);
    return readFromArchive(path, bytes);
}

bool TableBytes::read(const std::string& path) {
    // data() and size() prefer the block, so one left from an earlier read would hide what a
    // source puts in the vector.
    block_.reset();
    blockSize_ = 0;
    vector_.clear();
    TableFileSource source = currentSource();
    if (source) return source(path, vector_);
    block_ = Vantrel::CVFSManager::instance().readOwned(path.c_str(), &blockSize_);
    return block_ != nullptr;
}

void tableLog(const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text needs: for 600 characters the buffer holds 511
    // and a NUL, so 511 are logged.
    if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
    Tovask::logWrite("data", Tovask::LOG_WARNING, line, n);
}

bool forEachFixedRecord(const std::string& path, size_t recordSize,
                        const std::function<void(const uint8_t*)>& each) {
    TableBytes bytes;
    if (!bytes.read(path)) {
        Tovask::debugTrace(2, "error file %s\n", path.c_str());
        return false;
    }
    // `bytes` dies on return, so `each` must copy what it keeps. `recordSize` must be above 0, as
    // take(0) would not advance.
    RecordCursor cursor(bytes.data(), bytes.size());
    while (const uint8_t* raw = cursor.take(recordSize)) each(raw);
    return true;
}
