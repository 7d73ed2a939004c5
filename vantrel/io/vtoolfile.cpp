/*
 * Keeps the file's bytes in data_ while it is open and touches the disk only in open and close.
 * open turns the name into a path, loads the starting bytes for reading and creates an empty
 * temporary file for writing; the raw calls and seek work on data_ and position_ alone. failed_
 * and abandoned_ record what happened in between, and close uses them to choose between replacing
 * the target and deleting the temporary file. Call close explicitly to learn the result, because
 * the destructor discards it.
 */
#include "vantrel/io/vtoolfile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/pcodepage.h"
#include "tovask/tlog.h"
#include "tovask/tstring.h"
#include "vantrel/io/vvfs.h"

namespace Vantrel {

namespace {

void toolFileLog(const std::string& text) {
    Tovask::logWrite("ToolFile", Tovask::LOG_ERROR, text.c_str(), -1);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Sizes beyond 32 bits are refused because position_ and size() are 32-bit.
    if (size < 0 || size > static_cast<std::streamoff>(UINT32_MAX)) return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

}  // namespace

ToolFile::~ToolFile() {
    // Destroying an open file also saves it, unless a write failed or abandon() was called.
    close();
}

std::string ToolFile::diskPath(const std::string& root, const char* name) {
    if (name == nullptr || *name == '\0') return "";
    std::string relative = Platform::cp949ToUtf8(name);
    // From here on only '/' separates parts, so "..\x" is caught by the same test as "../x".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.empty() || relative.front() == '/') return "";
    // A drive letter is as absolute as a leading slash.
    if (relative.size() >= 2 && relative[1] == ':') return "";
    // Walks the parts between slashes: "a/../b" is refused at its second part, while "a..b" is a
    // single part and passes.
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) return "";
        start = end + 1;
    }
    if (relative.back() == '/') return "";
    return (root.empty() ? std::string(".") : root) + "/" + relative;
}

bool ToolFile::open(const char* name, int mode) {
    // Must come before the members change: it may still have to save the previous file, using its
    // target_, temporary_ and flags.
    close();
    mode_ = mode;
    name_ = name ? name : "";
    // close() returns early when nothing is open, so bytes loaded by an open that failed later are
    // dropped here.
    data_.clear();
    position_ = 0;
    failed_ = abandoned_ = false;
    lastRead_ = lastWritten_ = 0;
    target_ = diskPath(root_, name);
    if (target_.empty()) {
        toolFileLog(Tovask::formatString("ToolFile::open() refused path %s\n", name_.c_str()));
        return false;
    }
    const bool writing = isWritable();
    // Writing alone starts empty; reading (and an update) starts from the root's file, else the archive's.
    if (isReadable()) {
        if (!readWholeFile(target_, data_)) {
            // A short read can leave partial data behind. The archive is asked by the name as
            // given, not by the converted path.
            data_.clear();
            std::vector<uint8_t> entry;
            if (CVFSManager::instance().readVector(name_.c_str(), entry))
                data_ = std::move(entry);
            else if (!writing)
                return false;
        }
    }
    if (writing) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::path(target_).parent_path();
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            toolFileLog(Tovask::formatString("ToolFile::open() cannot make folder %s\n", folder.c_str()));
            return false;
        }
        // Staying in the target's folder keeps the rename within one file system, and the process
        // id keeps two running tools from sharing a temporary file.
        temporary_ = target_ + Tovask::formatString(".%d.tmp", static_cast<int>(::getpid()));
        std::FILE* f = std::fopen(temporary_.c_str(), "wb");
        if (f == nullptr) {
            toolFileLog(Tovask::formatString("ToolFile::open() cannot make %s\n", temporary_.c_str()));
            temporary_.clear();
            return false;
        }
        std::fclose(f);
    }
    open_ = true;
    return true;
}

void ToolFile::abandon() {
    abandoned_ = true;
}

bool ToolFile::close() {
    // A second close returns false, so keep the result of the first.
    if (!open_) return false;
    open_ = false;
    bool placed = true;
    // temporary_ is set only when writing; a file opened just for reading skips to the cleanup and
    // returns true.
    if (!temporary_.empty()) {
        placed = !failed_ && !abandoned_;
        if (placed) {
            std::FILE* f = std::fopen(temporary_.c_str(), "wb");
            placed = f != nullptr;
            if (f != nullptr) {
                if (!data_.empty() && std::fwrite(data_.data(), 1, data_.size(), f) != data_.size())
                    placed = false;
                // Buffered bytes may reach the disk only in fclose, so its result matters as much
                // as that of fwrite.
                if (std::fclose(f) != 0) placed = false;
            }
            if (placed && std::rename(temporary_.c_str(), target_.c_str()) != 0) placed = false;
            if (!placed)
                toolFileLog(Tovask::formatString("ToolFile::close() cannot write %s\n", target_.c_str()));
        }
        if (!placed) std::remove(temporary_.c_str());
        temporary_.clear();
    }
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
    return placed;
}

bool ToolFile::reserve(uint32_t end) {
    if (end > writeLimit_) return false;
    // resize fills new bytes with zeros: with 10 bytes and the position at 20, writing 4 gives 24
    // bytes, of which 10 to 19 are zero.
    if (end > data_.size()) data_.resize(end);
    return true;
}

bool ToolFile::rawRead(void* buffer, uint32_t count) {
    if (!open_) return false;
    // seek can leave position_ past the end; without the first test the unsigned subtraction would
    // wrap.
    if (position_ > data_.size() || data_.size() - position_ < count) {
        position_ = static_cast<uint32_t>(data_.size());
        return false;
    }
    if (count != 0) std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return true;
}

bool ToolFile::rawWrite(const void* buffer, uint32_t count) {
    if (!open_ || !isWritable() || failed_) return false;
    // Tested before adding, since the 32-bit sum could wrap: 4294967290 plus 10 gives 4. One
    // failure refuses all later writes until the next open.
    if (count > UINT32_MAX - position_ || !reserve(position_ + count)) {
        failed_ = true;
        return false;
    }
    if (count != 0) std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    return true;
}

uint8_t ToolFile::rawGet() {
    // The 0 returned at the end looks like a stored zero byte; eof() tells them apart.
    if (!open_ || position_ >= data_.size()) return 0;
    return data_[position_++];
}

bool ToolFile::rawPut(uint8_t byte) {
    return rawWrite(&byte, 1);
}

bool ToolFile::seek(int32_t offset, int origin) {
    if (!open_) return false;
    // 64-bit arithmetic keeps a negative result visible for the range test. With 100 bytes, offset
    // 4 from the end gives 96; an origin other than 1 or 2 counts from the start.
    int64_t base = origin == 1 ? position_ : origin == 2 ? static_cast<int64_t>(data_.size()) : 0;
    int64_t to = origin == 2 ? base - offset : base + offset;
    position_ = static_cast<uint32_t>(to);
    return to >= 0 && to <= static_cast<int64_t>(data_.size());
}

}  // namespace Vantrel
