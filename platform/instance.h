#pragma once
// One running copy of the program per user session: an exclusive `flock` on a file in the runtime
// folder, held for the life of the process (the kernel drops it when the process ends, however it
// ends).
#include <string>

namespace Platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // "$XDG_RUNTIME_DIR/<name>.lock", else "/tmp/<name>-<uid>.lock".
    static std::string lockPath(const std::string& name);
    // True when this object now holds the lock (or already did); false when another holder has it
    // or the file cannot be opened.
    bool acquire(const std::string& name);
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace Platform
