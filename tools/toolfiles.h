#pragma once
// Whole-file reads and writes for the data tools. A failure comes back with the system's word for
// it (a missing folder, a folder where a file should be, no permission), so whoever runs a tool is
// never left guessing why a file was not read or written.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ToolFiles {

inline bool readWhole(const std::string& path, std::string& out, std::string& reason) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    out.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    const bool ok = !std::ferror(f);
    if (!ok) reason = std::strerror(errno ? errno : EIO);
    std::fclose(f);
    return ok;
}

inline bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int failure = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) reason = std::strerror(failure ? failure : EIO);
    return ok;
}

}  // namespace ToolFiles
