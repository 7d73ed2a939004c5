/*
 * Packs a folder into a two-file archive and reads it back: an index of fixed-size records and one
 * data file holding the entries' bytes end to end. Paths become archive names through archiveName,
 * ArchiveWriter appends the bytes and remembers a record for each entry, and finish checks, sorts
 * and encodes those records before renaming both files into place. The writer expects begin, then
 * add or addFile, then finish; its open data_ handle marks an archive in progress. Reading goes
 * through list, which checks the index against the data file, and extract builds on it.
 */
#include "tools/vfs/vfs_lib.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/toolfiles.h"
#include "vantrel/io/vvfs.h"

namespace VfsTool {

namespace fs = std::filesystem;

namespace {

constexpr size_t HEADER_SIZE = 20;
// A record holds the name field, a 32-bit offset at byte 100 and a 32-bit size at byte 104. An
// index of three entries takes 20 + 3 * 132 = 416 bytes.
constexpr size_t ENTRY_SIZE = 132;
constexpr size_t NAME_SIZE = 100;
constexpr const char* INDEX_FILE = "data.inf";
constexpr const char* DATA_FILE = "data/data.vfs";
constexpr const char* PART_SUFFIX = ".part";

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Written byte by byte, so the file is little-endian on any machine: 0x01020304 is stored as 04 03
// 02 01. The four bytes must already exist in out, as nothing here grows it.
void putLe32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Converts with iconv; false when some byte sequence does not convert.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte is more than either direction needs (a two-byte CP949
    // character takes at most three in UTF-8), so iconv does not stop for lack of room.
    out.assign(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = r != static_cast<size_t>(-1) && srcLeft == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // dstLeft is the unused tail. After a failure out holds just the part converted so far, so
    // callers use it only on true.
    out.resize(out.size() - dstLeft);
    return ok;
}

std::string vfsPath(const std::string& folder, const char* file, const char* suffix = "") {
    return (fs::path(folder) / file).string() + suffix;
}

}  // namespace

std::string encodeIndex(const std::vector<IndexRecord>& records, int64_t count) {
    std::string out(HEADER_SIZE + records.size() * ENTRY_SIZE, '\0');
    // count is wider than the field, which lets -1 mean the real number of records while any
    // 32-bit value, 0 included, can still be forced.
    putLe32(out, 12, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        size_t at = HEADER_SIZE + i * ENTRY_SIZE;
        const IndexRecord& r = records[i];
        std::memcpy(&out[at], r.name.data(), std::min(r.name.size(), NAME_SIZE));
        putLe32(out, at + 100, r.offset);
        putLe32(out, at + 104, r.size);
    }
    return out;
}

std::string lowerAscii(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool archiveName(const std::string& utf8Path, std::string& name, std::string* error) {
    std::string slashed = utf8Path;
    // Done while the text is still UTF-8, where a backslash byte cannot be part of a longer
    // character.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string converted;
    if (!convert("CP949", "UTF-8", slashed, converted)) {
        setError(error, "name \"" + utf8Path + "\" cannot be written in CP949");
        return false;
    }
    // Lower-casing follows the conversion because the rule works on CP949 bytes. "UI\Main.TXT"
    // ends up as "ui/main.txt"; name is left alone on failure.
    name = lowerAscii(converted);
    return true;
}

std::string displayName(const std::string& name) {
    std::string out;
    if (convert("UTF-8", "CP949", name, out)) return out;
    return name;
}

// ---- ArchiveWriter

ArchiveWriter::~ArchiveWriter() {
    // An open data_ means begin ran without finish, so the temporary files are removed when a
    // caller returns early on an error. After finish the handle is null and nothing is touched.
    if (data_) discard();
}

std::vector<std::string> ArchiveWriter::outputFiles(const std::string& outFolder) {
    return {vfsPath(outFolder, INDEX_FILE), vfsPath(outFolder, DATA_FILE),
            vfsPath(outFolder, INDEX_FILE, PART_SUFFIX), vfsPath(outFolder, DATA_FILE, PART_SUFFIX)};
}

// finish also calls this after closing the handle itself, hence the null test. Removing a file
// that was not created yet fails quietly.
void ArchiveWriter::discard() {
    if (data_) std::fclose(data_);
    data_ = nullptr;
    std::remove(vfsPath(out_, DATA_FILE, PART_SUFFIX).c_str());
    std::remove(vfsPath(out_, INDEX_FILE, PART_SUFFIX).c_str());
}

bool ArchiveWriter::begin(const std::string& outFolder, std::string* error) {
    // Drops an archive still in progress first, while out_ still names the folder its temporary
    // files are in.
    if (data_) discard();
    out_ = outFolder;
    written_ = 0;
    records_.clear();
    std::error_code ec;
    fs::create_directories(fs::path(outFolder) / "data", ec);
    if (ec) {
        setError(error, "cannot create " + outFolder + "/data: " + ec.message());
        return false;
    }
    std::string path = vfsPath(outFolder, DATA_FILE, PART_SUFFIX);
    data_ = std::fopen(path.c_str(), "wb");
    if (!data_) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool ArchiveWriter::appendData(const void* bytes, size_t size, std::string* error) {
    // The total may reach 4294967295 and no more: with 4294967000 bytes written, 295 more fit and
    // 296 are refused.
    if (written_ + size > UINT32_MAX) {
        setError(error, "the data file would pass 4 GB, which 32-bit offsets cannot address");
        return false;
    }
    if (size > 0 && std::fwrite(bytes, 1, size, data_) != size) {
        setError(error, std::string("write to the data file failed: ") + std::strerror(errno));
        return false;
    }
    written_ += size;
    return true;
}

bool ArchiveWriter::add(const std::string& name, const void* bytes, size_t size, std::string* error) {
    if (!data_) {
        setError(error, "archive not begun");
        return false;
    }
    IndexRecord r;
    r.name = lowerAscii(name);
    // written_ cannot pass UINT32_MAX, so this cast loses nothing. A size too large for its own
    // cast is refused by appendData, and then no record is kept.
    r.offset = static_cast<uint32_t>(written_);
    r.size = static_cast<uint32_t>(size);
    if (!appendData(bytes, size, error)) return false;
    records_.push_back(std::move(r));
    return true;
}

bool ArchiveWriter::addFile(const std::string& name, const std::string& path, std::string* error) {
    if (!data_) {
        setError(error, "archive not begun");
        return false;
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        setError(error, "cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    IndexRecord r;
    r.name = lowerAscii(name);
    r.offset = static_cast<uint32_t>(written_);
    uint64_t start = written_;
    std::vector<char> chunk(1 << 20);
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n > 0 && !appendData(chunk.data(), n, error)) {
            ok = false;
            break;
        }
        // A short read means end of file or an error, and ferror tells which. A file of 2.5 MiB
        // takes three reads; one of exactly 1 MiB takes two, the second returning 0.
        if (n < chunk.size()) {
            if (std::ferror(in)) {
                setError(error, "read error in " + path);
                ok = false;
            }
            break;
        }
    }
    std::fclose(in);
    if (!ok) return false;
    // The size comes from the bytes copied, not from the file system, so record and data agree
    // even if the file changes length meanwhile.
    r.size = static_cast<uint32_t>(written_ - start);
    records_.push_back(std::move(r));
    return true;
}

bool ArchiveWriter::finish(std::string* error) {
    if (!data_) {
        setError(error, "archive not begun");
        return false;
    }
    bool closed = std::fclose(data_) == 0;
    // Cleared before any discard below, which would otherwise close the handle a second time. It
    // also makes a second finish fail as not begun.
    data_ = nullptr;
    if (!closed) {
        setError(error, std::string("cannot finish the data file: ") + std::strerror(errno));
        discard();
        return false;
    }
    for (const IndexRecord& r : records_) {
        // The limit is 99 bytes because the 100-byte field must keep one zero to end the name.
        if (r.name.empty() || r.name.size() >= NAME_SIZE) {
            setError(error, "name \"" + displayName(r.name) + "\" must be 1 to 99 bytes long (it has " +
                                std::to_string(r.name.size()) + ")");
            discard();
            return false;
        }
    }
    // std::string compares as unsigned bytes, the order the client's strcmp search expects.
    std::sort(records_.begin(), records_.end(),
              [](const IndexRecord& a, const IndexRecord& b) { return a.name < b.name; });
    // Sorting has put equal names side by side, so comparing neighbours finds every duplicate:
    // "A.txt" and "a.TXT" are both "a.txt" by now.
    for (size_t i = 1; i < records_.size(); ++i) {
        if (records_[i].name == records_[i - 1].name) {
            setError(error,
                     "two files share the name \"" + displayName(records_[i].name) + "\" after lower-casing");
            discard();
            return false;
        }
    }
    std::string image = encodeIndex(records_);
    const std::string indexPart = vfsPath(out_, INDEX_FILE, PART_SUFFIX);
    FILE* f = std::fopen(indexPart.c_str(), "wb");
    if (!f) {
        setError(error, "cannot write " + indexPart + ": " + std::strerror(errno));
        discard();
        return false;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose comes first in the expression so the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        setError(error, "write to " + indexPart + " failed: " + std::strerror(errno));
        discard();
        return false;
    }
    // The index last: until it is in place the old index still describes the old data, and the old
    // data file stays open for any reader that has it.
    const std::string dataPath = vfsPath(out_, DATA_FILE), indexPath = vfsPath(out_, INDEX_FILE);
    if (std::rename(vfsPath(out_, DATA_FILE, PART_SUFFIX).c_str(), dataPath.c_str()) != 0 ||
        std::rename(indexPart.c_str(), indexPath.c_str()) != 0) {
        setError(error, "cannot put the archive in place in " + out_ + ": " + std::strerror(errno));
        discard();
        return false;
    }
    return true;
}

bool writeArchive(const std::string& outFolder, const std::vector<Item>& items, std::string* error) {
    ArchiveWriter w;
    if (!w.begin(outFolder, error)) return false;
    for (const Item& item : items) {
        // An early return destroys w, whose destructor removes the temporary files.
        if (!w.add(item.name, item.bytes.data(), item.bytes.size(), error)) return false;
    }
    return w.finish(error);
}

bool pack(const std::string& srcFolder, const std::string& outFolder, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(srcFolder, ec)) {
        setError(error, srcFolder + " is not a folder");
        return false;
    }
    std::vector<std::pair<std::string, std::string>> files;  // archive name, path
    // Packing a folder into itself (or into a folder inside it) must not take in the archive's own
    // files, from this run or an earlier one.
    std::vector<fs::path> ownFiles;
    // Made canonical because the iterator may spell the same file differently; the weak form also
    // accepts files that do not exist yet.
    for (const std::string& p : ArchiveWriter::outputFiles(outFolder))
        ownFiles.push_back(fs::weakly_canonical(p, ec));
    fs::recursive_directory_iterator it(srcFolder, ec), end;
    if (ec) {
        setError(error, "cannot list " + srcFolder + ": " + ec.message());
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            setError(error, "cannot list " + srcFolder + ": " + ec.message());
            return false;
        }
        if (!it->is_regular_file(ec)) continue;
        const fs::path canonical = fs::weakly_canonical(it->path(), ec);
        if (!ec && std::find(ownFiles.begin(), ownFiles.end(), canonical) != ownFiles.end()) continue;
        // With srcFolder "assets", "assets/UI/Main.txt" becomes "UI/Main.txt" and then the name
        // "ui/main.txt".
        std::string relative = it->path().lexically_relative(srcFolder).generic_string();
        std::string name;
        if (!archiveName(relative, name, error)) return false;
        files.emplace_back(name, it->path().string());
    }
    // Directory order is unspecified; sorting by name fixes the order of the bytes in the data
    // file. The list is complete before begin, so a name that does not convert stops the run
    // before anything is written.
    std::sort(files.begin(), files.end());
    ArchiveWriter w;
    if (!w.begin(outFolder, error)) return false;
    for (const auto& [name, path] : files) {
        if (!w.addFile(name, path, error)) return false;
    }
    return w.finish(error);
}

bool list(const std::string& outFolder, std::vector<IndexRecord>& entries, std::string* error) {
    entries.clear();
    const std::string path = vfsPath(outFolder, INDEX_FILE);
    std::string image, reason;
    if (!ToolFiles::readWhole(path, image, reason)) {
        setError(error, "cannot read " + path + ": " + reason);
        return false;
    }
    // The client's own checks, so the tool never shows as good an index the game would refuse.
    std::vector<Vantrel::ArchiveEntry> checked;
    if (!Vantrel::CVFSManager::checkIndex(reinterpret_cast<const unsigned char*>(image.data()), image.size(),
                                          checked, reason)) {
        setError(error, path + ": " + reason);
        return false;
    }
    const std::string dataPath = vfsPath(outFolder, DATA_FILE);
    std::error_code ec;
    const auto status = fs::status(dataPath, ec);
    if (ec || !fs::is_regular_file(status)) {
        setError(error, "cannot read " + dataPath + ": " + (ec ? ec.message() : "not a regular file"));
        return false;
    }
    const uint64_t dataSize = fs::file_size(dataPath, ec);
    if (ec) {
        setError(error, "cannot read " + dataPath + ": " + ec.message());
        return false;
    }
    for (size_t i = 0; i < checked.size(); ++i) {
        const Vantrel::ArchiveEntry& e = checked[i];
        // Widened to 64 bits so the sum cannot wrap: offset 4294967290 plus size 10 is 4294967300,
        // not 4. An entry ending exactly at the end of the data passes.
        if (static_cast<uint64_t>(e.offset) + e.size > dataSize) {
            setError(error, path + ": entry " + std::to_string(i) + " \"" + displayName(e.name) +
                                "\" (offset " + std::to_string(e.offset) + ", size " +
                                std::to_string(e.size) + ") lies outside " + dataPath + " (" +
                                std::to_string(dataSize) + " bytes)");
            entries.clear();
            return false;
        }
        entries.push_back(IndexRecord{e.name, e.offset, e.size});
    }
    return true;
}

bool extract(const std::string& outFolder, const std::string& name, std::string& bytes, std::string* error) {
    bytes.clear();
    std::vector<IndexRecord> entries;
    // list has checked each entry against the size of the data file, before an entry's size is
    // used to allocate below.
    if (!list(outFolder, entries, error)) return false;
    std::string key = lowerAscii(name);
    std::string converted;
    auto found =
        std::find_if(entries.begin(), entries.end(), [&](const IndexRecord& r) { return r.name == key; });
    // Second try, with the name read as UTF-8: "UI\Main.txt" misses above because of its backslash
    // and matches here as "ui/main.txt". A name that does not convert just counts as not found.
    if (found == entries.end() && archiveName(name, converted, nullptr)) {
        found = std::find_if(entries.begin(), entries.end(),
                             [&](const IndexRecord& r) { return r.name == converted; });
    }
    if (found == entries.end()) {
        setError(error, "no entry named \"" + name + "\"");
        return false;
    }
    std::string path = vfsPath(outFolder, DATA_FILE);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        setError(error, "cannot read " + path);
        return false;
    }
    bool ok = fseeko(f, static_cast<off_t>(found->offset), SEEK_SET) == 0;
    if (ok) {
        bytes.resize(found->size);
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) {
        bytes.clear();
        setError(error, "entry \"" + name + "\" lies outside " + path);
    }
    return ok;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    // The command word counts as an argument, so pack needs 3 and list 2. A wrong count falls
    // through to the usage text and status 2; a command that ran and failed returns 1.
    if (args.size() == 3 && args[0] == "pack") {
        if (!pack(args[1], args[2], &error)) {
            err << "vfs pack: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "list") {
        std::vector<IndexRecord> entries;
        if (!list(args[1], entries, &error)) {
            err << "vfs list: " << error << "\n";
            return 1;
        }
        for (const IndexRecord& r : entries)
            out << displayName(r.name) << '\t' << r.size << '\t' << r.offset << '\n';
        return 0;
    }
    if (args.size() == 3 && args[0] == "extract") {
        std::string bytes;
        if (!extract(args[1], args[2], bytes, &error)) {
            err << "vfs extract: " << error << "\n";
            return 1;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // write reports trouble only through the stream's state, which therefore decides the exit
        // status.
        return out ? 0 : 1;
    }
    err << "usage: vfs pack SRC OUT | vfs list OUT | vfs extract OUT NAME (writes the entry to standard "
           "output)\n";
    return 2;
}

}  // namespace VfsTool
