/*
 * Reads a settings file whole and replaces it whole with plain POSIX calls. A read tells a file
 * that is absent from one that exists but cannot be used, so a caller can treat the first as empty
 * and the second as an error. A replacement goes through folders, temporary file, sync and rename
 * in that order, and the old file is not touched before the rename.
 */
#include "platform/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

bool makeSettingsParents(const std::string& path) {
    // Starting at 1 skips the leading slash of an absolute path: "/a/b/c.reg" makes "/a", then
    // "/a/b", and not the file's own name.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

SettingsFileRead readSettingsFile(const std::string& path, std::string& text, std::string& cause) {
    text.clear();
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the fstat below can
    // reject it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return SettingsFileRead::MISSING;
        cause = std::strerror(errno);
        return SettingsFileRead::UNREADABLE;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        cause = "not a regular file";
        ::close(fd);
        return SettingsFileRead::UNREADABLE;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            cause = std::strerror(errno);
            ::close(fd);
            text.clear();
            return SettingsFileRead::UNREADABLE;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return SettingsFileRead::READ;
}

bool replaceSettingsFile(const std::string& path, const std::string& text, std::string& cause) {
    if (!makeSettingsParents(path)) {
        cause = std::string("cannot make the folder: ") + std::strerror(errno);
        return false;
    }
    // Placed beside the target because rename cannot cross file systems; the process id keeps two
    // running programs apart.
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        cause = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Without the sync the new name could reach the disk before its data, and a crash would leave
    // a short file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        cause = std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace Platform
