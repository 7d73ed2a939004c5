// Archive reader figures, each beside a plain baseline measured in the same run:
//   open of an index of 100,000 entries          vs. read() of the same index file;
//   1,000,000 look-ups by name                    vs. std::lower_bound over the same sorted names;
//   every entry of a 200 MB archive read whole    vs. read() of the same byte ranges,
//     page cache warmed first and the two passes alternated; the ratio is plain time / archive time.
// The archives are written to a temporary folder at start-up and removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/vfs/vfs_lib.h"
#include "vantrel/io/vvfs.h"

namespace {

using Clock = std::chrono::steady_clock;
using Vantrel::CVFSManager;

constexpr int INDEX_ENTRIES = 100000;
constexpr int LOOKUPS = 1000000;
constexpr size_t BIG_ENTRY = 256 * 1024;
constexpr int BIG_ENTRIES = 800;  // 200 MB

// Builds both archives once for all the benchmarks. Any failure while building aborts the process,
// because no figure would mean anything without them.
struct Fixture {
    std::string root;
    std::string small, big;
    std::vector<std::string> names;  // of the small archive, sorted
    // Name, offset and size of each big entry, read back from the finished archive. Both read
    // passes walk this list, so they cover the same bytes in the same order.
    std::vector<VfsTool::IndexRecord> bigEntries;

    Fixture() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and afterwards the
        // pattern holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-archive-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        small = root + "/small";
        big = root + "/big";
        std::string error;

        VfsTool::ArchiveWriter w;
        if (!w.begin(small, &error)) std::abort();
        char name[64];
        for (int i = 0; i < INDEX_ENTRIES; ++i) {
            // Spreads the entries over 500 folders of 200 each: entry 1234 becomes
            // data/dir234/entry001234.bin. Entry 500 goes back to dir000, so the names are not
            // generated in sorted order.
            std::snprintf(name, sizeof name, "data/dir%03d/entry%06d.bin", i % 500, i);
            names.push_back(name);
            // A single byte of content keeps the small archive almost all index, which is the part
            // being measured.
            unsigned char b = static_cast<unsigned char>(i);
            if (!w.add(name, &b, 1, &error)) std::abort();
        }
        if (!w.finish(&error)) std::abort();
        // std::lower_bound in the look-up benchmark requires sorted names.
        std::sort(names.begin(), names.end());

        if (!w.begin(big, &error)) std::abort();
        std::vector<unsigned char> block(BIG_ENTRY);
        for (int i = 0; i < BIG_ENTRIES; ++i) {
            // Touches one byte in every 4096. As j is a multiple of 4096 its low byte is zero, so
            // the value stored is i modulo 256: entry 300 stores 44.
            for (size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<unsigned char>(i + j);
            std::snprintf(name, sizeof name, "big/%04d.bin", i);
            if (!w.add(name, block.data(), block.size(), &error)) std::abort();
        }
        if (!w.finish(&error)) std::abort();
        if (!VfsTool::list(big, bigEntries, &error)) std::abort();
    }
    // Closes the manager before its files are deleted. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Fixture() {
        CVFSManager::instance().close();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Built on first use, before the caller's timed loop starts, and destroyed at exit, which removes
// the folder.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenIndex100k(benchmark::State& state) {
    Fixture& f = fixture();
    std::string inf = f.small + "/data.inf";
    double archive = 0, plain = 0;
    // Each pass times both sides, so the benchmark's own time is their sum and only the counters
    // tell them apart. The plain side also pays for the file size query, the buffer's allocation
    // and zero fill, and opening and closing the file.
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!CVFSManager::instance().open(f.small)) state.SkipWithError("open failed");
        auto t1 = Clock::now();
        int fd = ::open(inf.c_str(), O_RDONLY);
        std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(inf)));
        ssize_t n = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        benchmark::DoNotOptimize(n);
        auto t2 = Clock::now();
        archive += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["open_ms"] = archive * 1000 / static_cast<double>(state.iterations());
    state.counters["plain_read_ms"] = plain * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenIndex100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lookups1M(benchmark::State& state) {
    Fixture& f = fixture();
    CVFSManager& vfs = CVFSManager::instance();
    if (!vfs.open(f.small)) state.SkipWithError("open failed");
    // Disabled, a read is the whole look-up (lower-casing, lock, binary search) without the copy.
    vfs.setDisabled(1);
    std::vector<size_t> order(LOOKUPS);
    // A fixed seed gives the same order on every run. The unsigned arithmetic wraps at 32 bits,
    // and the shift drops the low bits, which repeat quickly in such a generator. The first step
    // gives 3554416254, shifted 13884438, hence index 84438.
    uint32_t seed = 12345;
    for (size_t& i : order) {
        seed = seed * 1103515245 + 12345;
        i = (seed >> 8) % f.names.size();
    }
    double archive = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Both loops follow the same prepared order, so they search for identical names and the
        // random numbers cost neither side anything.
        for (size_t i : order) benchmark::DoNotOptimize(vfs.read(f.names[i].c_str(), nullptr));
        auto t1 = Clock::now();
        for (size_t i : order) {
            benchmark::DoNotOptimize(std::lower_bound(f.names.begin(), f.names.end(), f.names[i]));
        }
        auto t2 = Clock::now();
        archive += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    // The manager is shared by the whole process, so the switch is turned back for the benchmarks
    // that need real reads.
    vfs.setDisabled(0);
    double n = static_cast<double>(state.iterations());
    state.counters["lookups_ms"] = archive * 1000 / n;
    state.counters["lower_bound_ms"] = plain * 1000 / n;
    // Seconds to nanoseconds over all look-ups: 0.25 s for one pass of 1,000,000 gives 250 ns.
    state.counters["ns_per_lookup"] = archive * 1e9 / (n * LOOKUPS);
}
BENCHMARK(BM_Lookups1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The buffer that read returns belongs to the caller, so the time includes freeing it for each
// entry. A missing entry or a wrong size aborts, as a short pass would look fast.
double archivePass(const Fixture& f) {
    CVFSManager& vfs = CVFSManager::instance();
    auto t0 = Clock::now();
    for (const VfsTool::IndexRecord& e : f.bigEntries) {
        uint32_t size = 0;
        unsigned char* b = vfs.read(e.name.c_str(), &size);
        if (!b || size != e.size) std::abort();
        benchmark::DoNotOptimize(b[size / 2]);
        std::free(b);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Reuses one buffer, which must hold the largest entry, so no allocation is timed here. Seeking to
// an absolute offset lets the same descriptor serve pass after pass.
double plainPass(const Fixture& f, int fd, std::vector<unsigned char>& buffer) {
    auto t0 = Clock::now();
    for (const VfsTool::IndexRecord& e : f.bigEntries) {
        if (::lseek(fd, e.offset, SEEK_SET) < 0) std::abort();
        if (::read(fd, buffer.data(), e.size) != static_cast<ssize_t>(e.size)) std::abort();
        benchmark::DoNotOptimize(buffer[e.size / 2]);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Read200MB(benchmark::State& state) {
    Fixture& f = fixture();
    if (!CVFSManager::instance().open(f.big)) state.SkipWithError("open failed");
    int fd = ::open((f.big + "/data/data.vfs").c_str(), O_RDONLY);
    std::vector<unsigned char> buffer(BIG_ENTRY);
    plainPass(f, fd, buffer);  // warm the page cache
    archivePass(f);
    double archive = 0, plain = 0;
    bool archiveFirst = true;
    for (auto _ : state) {
        // The side that goes first changes every iteration, so neither keeps an advantage from its
        // place in the order.
        if (archiveFirst) {
            archive += archivePass(f);
            plain += plainPass(f, fd, buffer);
        } else {
            plain += plainPass(f, fd, buffer);
            archive += archivePass(f);
        }
        archiveFirst = !archiveFirst;
    }
    ::close(fd);
    // 256 KiB times 800 is 200 MB per iteration, so ten iterations count 2000.
    double mb =
        static_cast<double>(BIG_ENTRY) * BIG_ENTRIES / 1048576.0 * static_cast<double>(state.iterations());
    state.counters["archive_MBps"] = mb / archive;
    state.counters["plain_MBps"] = mb / plain;
    // Above 1 the archive is the faster side: 0.1 s plain against 0.125 s archive gives 0.8.
    state.counters["ratio"] = plain / archive;
}
BENCHMARK(BM_Read200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
