/*
 * Takes an exclusive flock on a per-name file and keeps the descriptor open for as long as the
 * lock is held. acquire() picks the folder, creates it if it is the configuration folder, checks
 * its owner and mode, then opens and locks the file inside it. Failures go through fail(), which
 * records the cause for the caller. release(), also run by the destructor, drops the lock but
 * leaves the file on disk.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/registry.h"
#include "tovask/tlog.h"

namespace Platform {

namespace {

// The configuration folder may not exist yet on a first start; it is made private to this user.
bool makeInstanceFolder(const std::string& folder) {
    // mkdir makes one level at a time, so parents come first: "/a/b" gives "/a" at i = 2 and
    // "/a/b" at i = 4. Starting at 1 skips the leading slash.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        // EEXIST also comes back for a plain file; the O_DIRECTORY open in acquire() turns that
        // down.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

InstanceLock::~InstanceLock() {
    release();
}

std::string InstanceLock::lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return Registry::configFolder();
}

std::string InstanceLock::lockPath(const std::string& name) {
    return lockFolder() + "/" + name + ".lock";
}

bool InstanceLock::fail(const std::string& cause, bool busy) {
    busy_ = busy;
    failure_ = cause;
    if (!busy) {
        const std::string line = "InstanceLock::acquire() " + cause + "\n";
        Tovask::logWrite("instance", Tovask::LOG_ERROR, line.c_str(), -1);
    }
    return false;
}

bool InstanceLock::acquire(const std::string& name) {
    // A held lock is kept whatever name is passed; switching names needs release() first.
    if (fd_ >= 0) return true;
    busy_ = false;
    failure_.clear();
    const std::string folder = lockFolder();
    path_ = folder + "/" + name + ".lock";
    if (folder == Registry::configFolder() && !makeInstanceFolder(folder))
        return fail("cannot make the folder " + folder + ": " + std::strerror(errno));

    // The folder is checked and the file opened through one descriptor, so neither can be swapped
    // for another in between.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail("cannot open the folder " + folder + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(dir, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(dir);
        return fail("the folder " + folder + " is not this user's alone (another user could take the lock)");
    }
    // No links followed, and no blocking open should the name be a FIFO.
    const std::string file = name + ".lock";
    int fd = ::openat(dir, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // Saved because close() may overwrite errno before the cause is reported.
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        const char* why = openError == ELOOP ? "it is a symbolic link" : std::strerror(openError);
        return fail("cannot open the lock file " + path_ + ": " + why);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("cannot use the lock file " + path_ + ": not a regular file");
    }
    int rc;
    do {
        // LOCK_NB returns EWOULDBLOCK at once instead of waiting for the holder to end.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK)
            return fail("the lock " + path_ + " is held by another running copy", true);
        return fail("cannot lock " + path_ + ": " + std::strerror(lockError));
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    // Makes a second release() a no-op and lets acquire() take a lock again.
    fd_ = -1;
}

}  // namespace Platform
