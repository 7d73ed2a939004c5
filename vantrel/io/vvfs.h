#pragma once
// The packed read-only archive every data file of the game lives in: the index "data.inf" and the data
// file "data/data.vfs" in the working folder (or a folder given to `open`). Entries are looked up by
// their lower-cased name and come back as a fresh heap block that the caller frees with `free`.
//
//   uint32_t size = 0;
//   unsigned char* bytes = Vantrel::CVFSManager::instance().read("data/ui/uitex.txt", &size);
//   if (bytes) { ...; std::free(bytes); }
//
// or, owning the block: `ArchiveBytes b = CVFSManager::instance().readOwned(name, &size);`.
// The loader thread and the main thread read at the same time; every operation is thread-safe.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "tovask/tthread.h"

namespace Vantrel {

// Frees an archive block with the C library's `free`.
struct ArchiveBytesFree {
    void operator()(unsigned char* p) const { std::free(p); }
};
using ArchiveBytes = std::unique_ptr<unsigned char[], ArchiveBytesFree>;

// One entry of the index as kept in memory.
struct ArchiveEntry {
    char name[100];  // NUL-terminated
    uint32_t offset;
    uint32_t size;
};

class CVFSManager {
public:
    // Layout of "data.inf".
    static constexpr size_t HEADER_SIZE = 20;
    static constexpr size_t ENTRY_SIZE = 132;
    static constexpr size_t NAME_SIZE = 100;
    static constexpr size_t COUNT_OFFSET = 12;
    static constexpr size_t OFFSET_FIELD = 100;
    static constexpr size_t SIZE_FIELD = 104;
    static constexpr int DEFAULT_PROGRESS_DIVISOR = 1048576;

    // The one archive; it lives to the end of the process, past every static destructor.
    static CVFSManager& instance();
    virtual ~CVFSManager();
    CVFSManager(const CVFSManager&) = delete;
    CVFSManager& operator=(const CVFSManager&) = delete;

    // Reads "<folder>/data.inf" and opens "<folder>/data/data.vfs" (an empty folder is the working
    // folder). An archive already open is closed first. A missing or malformed index, or a missing
    // data file or one shorter than the index says, leaves the archive closed, writes one line to the
    // error log and returns false.
    bool open(const std::string& folder = std::string());
    // open(), and then every entry must lie inside the data file: a data file cut short (an
    // interrupted copy) would otherwise open and fail each read later, one missing picture or table
    // at a time. False, closed, with the error-log line and failure(), when one does not.
    bool openWhole(const std::string& folder = std::string());
    // Why the last open failed: the file's path and the reason, in one line; empty after a success.
    std::string failure() const;
    // Closes the data file and drops the index; later reads find nothing.
    void close();
    bool isOpen() const;

    // The entry's bytes in a new block of exactly `size` bytes (a zero-size entry gives a non-null
    // block), which the caller frees with `free`; null with size 0 when the name is absent, the
    // archive is closed or disabled, or the entry cannot be read whole. `size` may be null.
    unsigned char* read(const char* name, uint32_t* size);
    ArchiveBytes readOwned(const char* name, uint32_t* size) { return ArchiveBytes(read(name, size)); }
    // The entry as a byte vector, read straight into it; false, with the vector empty, when it could
    // not be read.
    bool readVector(const char* name, std::vector<unsigned char>& out);

    // Number of entries in the open index (0 when closed).
    uint32_t count() const;

    // Megabytes read so far (bytes read / divisor), read without the lock by the loading screen.
    int progress() const { return progress_.load(std::memory_order_relaxed); }
    uint64_t bytesRead() const;
    // A divisor of 0 or less is refused (returns false).
    bool setProgressDivisor(int divisor);
    // Adds divisor / 50 bytes to the counter.
    void addProgressTick();
    // 1 disables every lookup, any other value enables them.
    void setDisabled(int value);
    // Zeroes the byte counter and the progress (tests; a new loading run).
    void resetProgress();

    // Checks a whole index image and fills `entries`; on failure writes one line to the error log,
    // naming `indexName`, and returns false. Never trusts the count before checking it against the
    // image's length.
    static bool parseIndex(const unsigned char* bytes, size_t length, std::vector<ArchiveEntry>& entries,
                           const char* indexName = "data.inf");
    // The same checks without the log: on failure `reason` says what is wrong (tools report it).
    static bool checkIndex(const unsigned char* bytes, size_t length, std::vector<ArchiveEntry>& entries,
                           std::string& reason);

private:
    CVFSManager();
    void closeLocked();
    // The entry `name` names (matched lower-cased), or null when it is absent, the archive is closed
    // or disabled, or the index places it past the data file's end (logged).
    const ArchiveEntry* findLocked(const char* name) const;
    // Reads the whole entry into `out`, which holds its size; false (logged) on a short read.
    bool readEntryLocked(const ArchiveEntry& entry, unsigned char* out);
    void addBytesLocked(uint64_t bytes);

    mutable Tovask::CriticalSection lock_;
    std::vector<ArchiveEntry> index_;
    int dataFd_ = -1;
    uint64_t dataSize_ = 0;
    std::string dataPath_;
    std::string failure_;
    int disabled_ = 0;
    uint64_t bytesRead_ = 0;
    int divisor_ = DEFAULT_PROGRESS_DIVISOR;
    std::atomic<int> progress_{0};
};

// An input stream over one archive entry, without a second copy of its bytes.
class ArchiveStream {
public:
    ArchiveStream();
    explicit ArchiveStream(const char* name);
    virtual ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Drops what was open, then reads the entry; true when it was found.
    bool open(const char* name);
    std::istream& stream() { return stream_; }
    bool isOpen() const { return open_; }
    uint32_t size() const { return size_; }
    // Frees the bytes; the stream then reads nothing.
    void freeData();

private:
    class Buffer : public std::streambuf {
    public:
        void reset(char* begin, char* end) { setg(begin, begin, end); }

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    };

    unsigned char* data_ = nullptr;
    uint32_t size_ = 0;
    bool open_ = false;
    Buffer buffer_;
    std::istream stream_;
};

}  // namespace Vantrel
