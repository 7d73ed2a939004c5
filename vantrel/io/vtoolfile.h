#pragma once
// ToolFile: a File the developer tools save through. The game reads only the packed archive; the
// tools write real files under a root folder (the working folder), which the archive packer turns
// into the next archive.
//
//   Vantrel::ToolFile f(".", "data/sky/map/light3.bin", Vantrel::FILE_WRITE);
//   if (f.isOpen()) { f.write(bytes, n); f.close(); }
//
// Names are relative CP949 paths (stored as UTF-8 on disk); an absolute name or one with a ".."
// part is refused. Reading takes the root's file, else the archive entry. Writing makes the folders
// and a temporary file beside the target at once (opening fails only when those cannot be made),
// keeps the bytes in memory and, on close, writes them to the temporary file and renames it over the
// target: when any write failed, or after abandon(), the old file stays byte for byte. Read and write
// together (an update) starts from the read copy, so a table packed in the archive comes out whole
// with its patch; a name found nowhere starts empty.
#include <cstdint>
#include <string>
#include <vector>

#include "vantrel/io/vfile.h"

namespace Vantrel {

class ToolFile : public File {
public:
    explicit ToolFile(std::string root) : root_(std::move(root)) {}
    ToolFile(std::string root, const char* name, int mode) : root_(std::move(root)) { open(name, mode); }
    ~ToolFile() override;

    bool open(const char* name, int mode);
    // Drops every write: close() then leaves the target as it was.
    void abandon();
    // Makes every write that would take the file past `bytes` fail (a full disk, in the tests).
    void failWritesPast(uint32_t bytes) { writeLimit_ = bytes; }

    bool rawRead(void* buffer, uint32_t count) override;
    bool rawWrite(const void* buffer, uint32_t count) override;
    uint8_t rawGet() override;
    bool rawPut(uint8_t byte) override;
    // Writing: puts the bytes in place as described above; false when they did not replace the target.
    bool close() override;
    bool flush() override { return !failed_; }
    bool seek(int32_t offset, int origin) override;
    bool eof() override { return position_ >= data_.size(); }
    bool isOpen() override { return open_; }
    uint32_t size() override { return static_cast<uint32_t>(data_.size()); }
    uint32_t tell() override { return position_; }

    // The on-disk path of a relative CP949 name under `root`; empty when the name is refused.
    static std::string diskPath(const std::string& root, const char* name);

private:
    bool reserve(uint32_t end);

    std::string root_;
    std::string target_;
    std::string temporary_;
    std::vector<uint8_t> data_;
    uint32_t position_ = 0;
    uint32_t writeLimit_ = UINT32_MAX;
    bool open_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
};

}  // namespace Vantrel
