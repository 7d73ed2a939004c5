// Feeds hostile archive indexes and data files to the archive reader. The input is a 2-byte index
// length, the index image, then the data file. Every entry the reader serves must match the data
// file's bytes exactly, as a block and as a vector; every other entry must come back absent.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantrel/io/vfile.h"
#include "vantrel/io/vvfs.h"

namespace {

// A plain array, so the exit handler that removes the folder never sees a destroyed object.
char folderPath[64];

void removeFolder() {
    std::string p = folderPath;
    std::remove((p + "/data/data.vfs").c_str());
    std::remove((p + "/data.inf").c_str());
    ::rmdir((p + "/data").c_str());
    ::rmdir(p.c_str());
}

std::string folder() {
    if (!folderPath[0]) {
        std::strcpy(folderPath, "/tmp/fuzz-vfs-XXXXXX");
        if (!::mkdtemp(folderPath)) std::abort();
        if (::mkdir((std::string(folderPath) + "/data").c_str(), 0700) != 0) std::abort();
        std::atexit(removeFolder);
    }
    return folderPath;
}

void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(bytes, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    size_t indexLength = static_cast<size_t>(input[0] | input[1] << 8);
    if (indexLength > size - 2) indexLength = size - 2;
    const uint8_t* index = input + 2;
    const uint8_t* data = index + indexLength;
    size_t dataLength = size - 2 - indexLength;

    std::vector<Vantrel::ArchiveEntry> parsed;
    bool valid = Vantrel::CVFSManager::parseIndex(index, indexLength, parsed);

    writeFile(folder() + "/data.inf", index, indexLength);
    writeFile(folder() + "/data/data.vfs", data, dataLength);
    Vantrel::CVFSManager& vfs = Vantrel::CVFSManager::instance();
    if (vfs.open(folder()) != valid) std::abort();
    for (size_t i = 0; i < parsed.size(); ++i) {
        const Vantrel::ArchiveEntry& e = parsed[i];
        bool lowerCase = true;
        for (const char* p = e.name; *p; ++p) lowerCase = lowerCase && !(*p >= 'A' && *p <= 'Z');
        bool unique = (i == 0 || std::strcmp(parsed[i - 1].name, e.name) != 0) &&
                      (i + 1 == parsed.size() || std::strcmp(parsed[i + 1].name, e.name) != 0);
        uint32_t got = 0;
        Vantrel::ArchiveBytes bytes = vfs.readOwned(e.name, &got);
        // The vector read sizes its vector before reading: a refused entry must leave it empty.
        std::vector<unsigned char> vector(3, 0xAA);
        bool inVector = vfs.readVector(e.name, vector);
        if (inVector != (bytes != nullptr) || (!inVector && !vector.empty())) std::abort();
        // An upper-case stored name is never found by the lower-cased lookup, or finds a twin.
        if (!lowerCase || !unique) continue;
        bool inside = static_cast<uint64_t>(e.offset) + e.size <= dataLength;
        if (!bytes) {
            if (inside) std::abort();
            continue;
        }
        if (!inside || got != e.size || vector.size() != e.size) std::abort();
        if (got && std::memcmp(bytes.get(), data + e.offset, got) != 0) std::abort();
        if (got && std::memcmp(vector.data(), data + e.offset, got) != 0) std::abort();
    }
    // Names the index cannot hold, and the file layer over whatever is found first.
    uint32_t got = 0;
    std::string longName(120, 'a');
    if (vfs.read(longName.c_str(), &got)) std::abort();
    if (!parsed.empty()) {
        Vantrel::DiskFile f(parsed.front().name, Vantrel::FILE_READ);
        Tovask::StringBuffer s;
        while (!f.eof() && f.readString(s)) {
        }
    }
    vfs.close();
    return 0;
}
