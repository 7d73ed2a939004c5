#pragma once
// Builds, lists and unpacks the game's packed archive ("data.inf" + "data/data.vfs").
//
// Archive names are paths relative to the packed folder with forward slashes, converted from UTF-8
// to CP949 and with the ASCII letter bytes lower-cased byte by byte (the same rule the client's
// lookup applies, trail bytes of two-byte characters included). The index is sorted by unsigned byte
// order; the header words and the 24 trailing bytes of each entry are zero.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace VfsTool {

struct IndexRecord {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The index image of `records` exactly as given: no sorting and no checks, so tests can build
// hostile indexes. `count` overrides the entry count field when not negative. Names longer than 100
// bytes are cut without a terminator.
std::string encodeIndex(const std::vector<IndexRecord>& records, int64_t count = -1);

// UTF-8 relative path -> archive name (CP949, '/' separators, ASCII letters lower-cased). False with
// `error` set when the path is not valid UTF-8 or has characters CP949 lacks.
bool archiveName(const std::string& utf8Path, std::string& name, std::string* error);
// An archive name back to UTF-8 for display (bytes that do not convert are kept as they are).
std::string displayName(const std::string& name);
// Lower-cases the ASCII letter bytes only.
std::string lowerAscii(const std::string& name);

// Writes an archive entry by entry: the bytes go to the data file as they come, the index is sorted
// and written by `finish`. Names are stored as given after lower-casing. Both files are written
// under temporary names ("data/data.vfs.part", "data.inf.part") and renamed by a successful
// `finish`, the index last, so an archive already in OUT stays readable when a pack fails.
class ArchiveWriter {
public:
    ArchiveWriter() = default;
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Creates OUT and OUT/data and the temporary data file.
    bool begin(const std::string& outFolder, std::string* error);
    bool add(const std::string& name, const void* bytes, size_t size, std::string* error);
    // Copies a file's bytes in as entry `name`.
    bool addFile(const std::string& name, const std::string& path, std::string* error);
    // Refuses names of 100 bytes or more and names equal after lower-casing; writes the index and
    // puts both files in place. Any failure removes the temporary files.
    bool finish(std::string* error);

    // The files an archive in `outFolder` consists of, temporary ones included.
    static std::vector<std::string> outputFiles(const std::string& outFolder);

private:
    bool appendData(const void* bytes, size_t size, std::string* error);
    void discard();

    std::string out_;
    FILE* data_ = nullptr;
    uint64_t written_ = 0;
    std::vector<IndexRecord> records_;
};

struct Item {
    std::string name;
    std::string bytes;
};
// Writes a whole archive from memory (names as archive names, before lower-casing).
bool writeArchive(const std::string& outFolder, const std::vector<Item>& items, std::string* error);

// Packs every regular file under `srcFolder`, leaving out the archive's own files when OUT lies
// inside it.
bool pack(const std::string& srcFolder, const std::string& outFolder, std::string* error);
// Reads the index of the archive in `outFolder` with the client's checks, and checks that every
// entry lies inside the data file.
bool list(const std::string& outFolder, std::vector<IndexRecord>& entries, std::string* error);
// One entry's bytes; `name` is an archive name or a UTF-8 path (converted and lower-cased).
bool extract(const std::string& outFolder, const std::string& name, std::string& bytes, std::string* error);

// The command line: "pack SRC OUT", "list OUT", "extract OUT NAME". Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace VfsTool
