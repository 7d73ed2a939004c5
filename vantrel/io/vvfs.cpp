/*
 * Serves files out of one packed archive: open() loads the index into memory and keeps a
 * descriptor on the data file, then each read finds its entry by binary search and copies that
 * byte range out. One lock guards the index, the descriptor, the counters and the failure text,
 * and methods ending in Locked expect the caller to hold it. Completed reads feed a byte counter,
 * from which the progress figure is computed and published atomically. ArchiveStream sits on top:
 * it owns the block that read() returns and lets a standard stream run directly over it.
 */
#include "vantrel/io/vvfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "tovask/terrorlog.h"

namespace Vantrel {

namespace {

// Assembled byte by byte, so `p` needs no alignment and the host's byte order does not matter: 01
// 02 00 00 gives 513.
uint32_t readLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string joinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Reads from `fd` at `offset` until `count` bytes arrived or the file ended; returns the bytes read.
size_t readFully(int fd, unsigned char* out, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        // pread may deliver less than asked, so each round continues at `offset + done`; the
        // descriptor's own position is never used.
        ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The whole index file, or false when it cannot be opened or read.
bool slurp(const std::string& path, std::vector<unsigned char>& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Opening a directory read-only succeeds too, and st_size is a usable length only for a
    // regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = readFully(fd, out.data(), out.size(), 0);
    out.resize(got);
    ::close(fd);
    return true;
}

}  // namespace

CVFSManager& CVFSManager::instance() {
    // Never destroyed: a loader thread still reading when the program ends by std::exit would
    // otherwise meet a destroyed lock and index. The data file closes with the process.
    static CVFSManager* const manager = new CVFSManager;
    return *manager;
}

CVFSManager::CVFSManager() {
    lock_.init();
}

CVFSManager::~CVFSManager() {
    {
        // The inner scope releases the lock before destroy() is called on it.
        Tovask::CriticalSectionHolder hold(&lock_);
        closeLocked();
    }
    lock_.destroy();
}

// Entry i starts at 20 + i * 132, so entry 2 starts at byte 284. Equal neighbouring names are
// accepted; on every failure `entries` is left empty.
bool CVFSManager::checkIndex(const unsigned char* bytes, size_t length, std::vector<ArchiveEntry>& entries,
                             std::string& reason) {
    entries.clear();
    if (!bytes || length < HEADER_SIZE) {
        reason = "short header (" + std::to_string(bytes ? length : 0) + " bytes)";
        return false;
    }
    uint32_t count = readLe32(bytes + COUNT_OFFSET);
    // Dividing the room avoids a product that could overflow, and the length check above keeps the
    // subtraction from wrapping. An index of 284 bytes has room for (284 - 20) / 132 = 2 entries,
    // so a count of 3 is refused.
    if (count > (length - HEADER_SIZE) / ENTRY_SIZE) {
        reason = "entry count " + std::to_string(count) + " exceeds the index";
        return false;
    }
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = bytes + HEADER_SIZE + static_cast<size_t>(i) * ENTRY_SIZE;
        // strcmp and the log lines run over the name as a C string, so the terminator must lie
        // inside the field.
        if (!std::memchr(e, 0, NAME_SIZE)) {
            reason = "entry " + std::to_string(i) + " has no name terminator";
            entries.clear();
            return false;
        }
        ArchiveEntry& out = entries[i];
        std::memcpy(out.name, e, NAME_SIZE);
        out.offset = readLe32(e + OFFSET_FIELD);
        out.size = readLe32(e + SIZE_FIELD);
        // The lookup is a binary search, so an unsorted index would hide entries without a word.
        if (i > 0 && std::strcmp(entries[i - 1].name, out.name) > 0) {
            reason = "entry " + std::to_string(i) + " \"" + out.name + "\" is out of order";
            entries.clear();
            return false;
        }
    }
    return true;
}

bool CVFSManager::parseIndex(const unsigned char* bytes, size_t length, std::vector<ArchiveEntry>& entries,
                             const char* indexName) {
    std::string reason;
    if (checkIndex(bytes, length, entries, reason)) return true;
    Tovask::writeErrorLog("[CVFSManager::open] %s: %s\n", indexName, reason.c_str());
    return false;
}

// The old archive goes first, so a failed open leaves none behind. The files are then examined in
// locals without the lock, and readers meanwhile find a closed archive.
bool CVFSManager::open(const std::string& folder) {
    {
        Tovask::CriticalSectionHolder hold(&lock_);
        closeLocked();
        failure_.clear();
    }
    // Takes the lock itself, so it must be called only while open() does not hold it.
    auto fail = [this](const std::string& path, const std::string& reason) {
        Tovask::writeErrorLog("[CVFSManager::open] %s: %s\n", path.c_str(), reason.c_str());
        Tovask::CriticalSectionHolder hold(&lock_);
        failure_ = path + ": " + reason;
        return false;
    };
    std::string indexPath = joinPath(folder, "data.inf");
    std::vector<unsigned char> image;
    if (!slurp(indexPath, image)) return fail(indexPath, "cannot open");
    std::vector<ArchiveEntry> entries;
    std::string reason;
    if (!checkIndex(image.data(), image.size(), entries, reason)) return fail(indexPath, reason);

    std::string dataPath = joinPath(folder, "data/data.vfs");
    int fd = ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return fail(dataPath, "cannot open");
    // Index, descriptor and size change under one hold, so a lookup never checks new entries
    // against an old size.
    Tovask::CriticalSectionHolder hold(&lock_);
    index_ = std::move(entries);
    dataFd_ = fd;
    dataSize_ = static_cast<uint64_t>(st.st_size);
    dataPath_ = dataPath;
    return true;
}

bool CVFSManager::openWhole(const std::string& folder) {
    if (!open(folder)) return false;
    Tovask::CriticalSectionHolder hold(&lock_);
    for (const ArchiveEntry& e : index_) {
        // Added in 64 bits: offset 4294967295 plus size 2 would wrap to 1 in 32 bits and pass. An
        // entry ending exactly at the file's end is accepted.
        if (static_cast<uint64_t>(e.offset) + e.size <= dataSize_) continue;
        // Composed before closeLocked(), which destroys the entry `e` refers to and zeroes
        // dataSize_.
        failure_ = dataPath_ + ": entry \"" + e.name + "\" lies past the end of the file (" +
                   std::to_string(dataSize_) + " bytes)";
        Tovask::writeErrorLog("[CVFSManager::open] %s\n", failure_.c_str());
        closeLocked();
        return false;
    }
    return true;
}

std::string CVFSManager::failure() const {
    Tovask::CriticalSectionHolder hold(&lock_);
    return failure_;
}

void CVFSManager::close() {
    Tovask::CriticalSectionHolder hold(&lock_);
    closeLocked();
}

// Harmless when already closed, since -1 marks a closed archive. The failure text and the progress
// counters survive it.
void CVFSManager::closeLocked() {
    if (dataFd_ >= 0) ::close(dataFd_);
    dataFd_ = -1;
    dataSize_ = 0;
    index_.clear();
    index_.shrink_to_fit();
}

bool CVFSManager::isOpen() const {
    Tovask::CriticalSectionHolder hold(&lock_);
    return dataFd_ >= 0;
}

uint32_t CVFSManager::count() const {
    Tovask::CriticalSectionHolder hold(&lock_);
    return dataFd_ >= 0 ? static_cast<uint32_t>(index_.size()) : 0;
}

// The result points into index_, so it may be used only while the lock stays held; a close or a
// new open drops the entries.
const ArchiveEntry* CVFSManager::findLocked(const char* name) const {
    char key[NAME_SIZE] = {};
    if (!name) return nullptr;
    size_t n = ::strnlen(name, NAME_SIZE);
    // Stored names have at most 99 characters before the terminator, so a longer one cannot match.
    if (n >= NAME_SIZE) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        // Folds only ASCII letters, whatever the locale: "Data/UI.txt" looks for "data/ui.txt".
        // Index names are not folded, so one stored with capitals is never matched.
        key[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (dataFd_ < 0) return nullptr;

    const ArchiveEntry* found = nullptr;
    size_t low = 0, high = index_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        int c = std::strcmp(index_[middle].name, key);
        if (c < 0) {
            low = middle + 1;
        } else if (c > 0) {
            high = middle;
        } else {
            found = &index_[middle];
            break;
        }
    }
    if (!found || disabled_ == 1) return nullptr;

    uint64_t end = static_cast<uint64_t>(found->offset) + found->size;
    // Needed here as well because open() alone does not compare the entries with the data file's
    // size.
    if (end > dataSize_) {
        Tovask::writeErrorLog("[CVFSManager::read] %s: offset %u + size %u lies outside the data file\n",
                              found->name, found->offset, found->size);
        return nullptr;
    }
    return found;
}

// Runs with the lock held through the disk read, so the descriptor cannot be closed midway and
// reads take turns. Only a complete entry counts towards progress.
bool CVFSManager::readEntryLocked(const ArchiveEntry& entry, unsigned char* out) {
    size_t got = readFully(dataFd_, out, entry.size, entry.offset);
    if (got != entry.size) {
        Tovask::writeErrorLog("[CVFSManager::read] %s: short read (%zu of %u bytes)\n", entry.name, got,
                              entry.size);
        return false;
    }
    addBytesLocked(entry.size);
    return true;
}

unsigned char* CVFSManager::read(const char* name, uint32_t* size) {
    // Zeroed first so that every failure below reports 0; the real size is stored only after the
    // whole entry has arrived.
    if (size) *size = 0;
    Tovask::CriticalSectionHolder hold(&lock_);
    const ArchiveEntry* found = findLocked(name);
    if (!found) return nullptr;
    // A zero-size entry still gets a block, so a caller testing the pointer sees it as found.
    auto* block = static_cast<unsigned char*>(std::malloc(found->size ? found->size : 1));
    if (!block) {
        Tovask::writeErrorLog("[CVFSManager::read] %s: out of memory for %u bytes\n", found->name,
                              found->size);
        return nullptr;
    }
    if (!readEntryLocked(*found, block)) {
        std::free(block);
        return nullptr;
    }
    if (size) *size = found->size;
    return block;
}

bool CVFSManager::readVector(const char* name, std::vector<unsigned char>& out) {
    Tovask::CriticalSectionHolder hold(&lock_);
    const ArchiveEntry* found = findLocked(name);
    // Straight into the caller's vector: the table loaders read files of megabytes, and a block read
    // then copied cost them twice the memory traffic of the read itself.
    if (found) {
        // The size comes from the index: one the memory cannot hold fails this read, as read()'s
        // does, instead of throwing through the caller.
        try {
            out.resize(found->size);
        } catch (const std::bad_alloc&) {
            Tovask::writeErrorLog("[CVFSManager::read] %s: out of memory for %u bytes\n", found->name,
                                  found->size);
            out = {};
            return false;
        }
        if (readEntryLocked(*found, out.data())) return true;
    }
    // Reached for a missing name and for a short read, whose partial bytes must not reach the
    // caller.
    out.clear();
    return false;
}

void CVFSManager::addBytesLocked(uint64_t bytes) {
    bytesRead_ += bytes;
    uint64_t p = bytesRead_ / static_cast<uint64_t>(divisor_);
    // A small divisor can push the quotient past int, so it is capped. Relaxed order is enough
    // because no other data is published through this number.
    progress_.store(p > INT_MAX ? INT_MAX : static_cast<int>(p), std::memory_order_relaxed);
}

uint64_t CVFSManager::bytesRead() const {
    Tovask::CriticalSectionHolder hold(&lock_);
    return bytesRead_;
}

bool CVFSManager::setProgressDivisor(int divisor) {
    if (divisor <= 0) return false;
    Tovask::CriticalSectionHolder hold(&lock_);
    divisor_ = divisor;
    // Adding nothing recomputes the progress at once: 10485760 bytes show as 10 with the default
    // divisor and as 20 with 524288.
    addBytesLocked(0);
    return true;
}

void CVFSManager::addProgressTick() {
    Tovask::CriticalSectionHolder hold(&lock_);
    // Integer division: the default divisor gives 20971 bytes a tick, and one below 50 gives none.
    // bytesRead() includes these bytes.
    addBytesLocked(static_cast<uint64_t>(divisor_ / 50));
}

void CVFSManager::setDisabled(int value) {
    Tovask::CriticalSectionHolder hold(&lock_);
    // Only findLocked() consults this, so isOpen() and count() answer as before.
    disabled_ = value;
}

void CVFSManager::resetProgress() {
    Tovask::CriticalSectionHolder hold(&lock_);
    bytesRead_ = 0;
    addBytesLocked(0);
}

// ---- ArchiveStream

ArchiveStream::ArchiveStream() : stream_(&buffer_) {
    // With no entry open the stream starts out not good, so an extraction fails at once.
    stream_.setstate(std::ios_base::eofbit);
}

ArchiveStream::ArchiveStream(const char* name) : ArchiveStream() {
    open(name);
}

ArchiveStream::~ArchiveStream() {
    freeData();
}

bool ArchiveStream::open(const char* name) {
    freeData();
    data_ = CVFSManager::instance().read(name, &size_);
    if (!data_) {
        size_ = 0;
        // freeData() cleared the stream's state, so the end mark has to be set again.
        stream_.setstate(std::ios_base::eofbit);
        return false;
    }
    char* begin = reinterpret_cast<char*>(data_);
    buffer_.reset(begin, begin + size_);
    stream_.clear();
    open_ = true;
    return true;
}

void ArchiveStream::freeData() {
    open_ = false;
    // Detached before the block is freed, so the stream never points at released memory. With an
    // empty get area, reads meet the end even though the state is clear.
    buffer_.reset(nullptr, nullptr);
    stream_.clear();
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

// The standard streambuf refuses every seek, so seekg and tellg depend on this. Positions count
// from the start of the block: in 100 bytes, -10 from the end gives 90, 100 is allowed, and 101
// fails without moving.
ArchiveStream::Buffer::pos_type ArchiveStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                               std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) base = gptr() - eback();
    if (dir == std::ios_base::end) base = egptr() - eback();
    off_type target = base + off;
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

ArchiveStream::Buffer::pos_type ArchiveStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace Vantrel
