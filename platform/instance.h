#pragma once
// One running copy of the program per user: an exclusive `flock` on a file in a folder only this user
// can write, held for the life of the process (the kernel drops it when the process ends, however it
// ends).
#include <string>

namespace Platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // "$XDG_RUNTIME_DIR" when set, else the configuration folder (Registry::configFolder). A shared
    // folder such as /tmp would let another user take the name first and keep the program from ever
    // starting.
    static std::string lockFolder();
    // lockFolder() + "/<name>.lock".
    static std::string lockPath(const std::string& name);
    // True when this object now holds the lock (or already did). False when another holder has it
    // (busy()) or the lock file cannot be used: the folder missing, not this user's or writable by
    // others, the name a link or not a regular file; failure() then names the cause.
    bool acquire(const std::string& name);
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Whether the last failed acquire met a lock held by another copy.
    bool busy() const { return busy_; }
    // Why the last acquire failed; empty after a success.
    const std::string& failure() const { return failure_; }

private:
    bool fail(const std::string& cause, bool busy = false);

    int fd_ = -1;
    bool busy_ = false;
    std::string path_;
    std::string failure_;
};

}  // namespace Platform
