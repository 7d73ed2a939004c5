#pragma once
// Shared test helpers: a scratch folder, an archive built in it with the packer's library, and a
// captured error log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vfs/vfs_lib.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vvfs.h"

namespace IoTest {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-io-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        path_ = made ? made : "";
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sends the error log to a fresh file in `folder` while alive.
class ErrorLogCapture {
public:
    explicit ErrorLogCapture(const ScratchFolder& folder) : path_(folder / "error.log") {
        writeBytes(path_, "");
        Tovask::resetErrorLogWraps();
        Tovask::setErrorLogPath(path_);
    }
    ~ErrorLogCapture() { Tovask::setErrorLogPath("error.log"); }
    std::string text() const { return readBytes(path_); }
    // Lines with text (each message carries its own line end, so entries are followed by an empty line).
    int lines() const {
        std::istringstream in(text());
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += !line.empty();
        return n;
    }

private:
    std::string path_;
};

// Closes the archive when the test ends, whatever it did.
class ArchiveTest : public ::testing::Test {
protected:
    void TearDown() override {
        Vantrel::CVFSManager::instance().close();
        Vantrel::CVFSManager::instance().setDisabled(0);
        Vantrel::CVFSManager::instance().setProgressDivisor(Vantrel::CVFSManager::DEFAULT_PROGRESS_DIVISOR);
    }

    bool build(const std::vector<VfsTool::Item>& items) {
        std::string error;
        bool ok = VfsTool::writeArchive(folder_.path(), items, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    // The entry's bytes as a string; "<absent>" when the read returned null.
    static std::string entry(const char* name) {
        uint32_t size = 12345;
        Vantrel::ArchiveBytes b = Vantrel::CVFSManager::instance().readOwned(name, &size);
        if (!b) {
            EXPECT_EQ(size, 0u);
            return "<absent>";
        }
        return std::string(reinterpret_cast<const char*>(b.get()), size);
    }
    // The same through readVector, into a vector holding bytes of an earlier read: those must never
    // show through, whether the read succeeds, shrinks the vector or fails.
    static std::string vectorEntry(const char* name) {
        std::vector<unsigned char> bytes(64, '#');
        if (!Vantrel::CVFSManager::instance().readVector(name, bytes)) {
            EXPECT_TRUE(bytes.empty()) << name;
            return "<absent>";
        }
        return std::string(bytes.begin(), bytes.end());
    }

    ScratchFolder folder_;
};

}  // namespace IoTest
