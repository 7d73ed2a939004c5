#pragma once
// Threads and locks. The locks carry a validity flag so that code running before a static lock is
// initialised, or after it is destroyed, passes through without locking.
#include <pthread.h>

#include <cstdint>
#include <memory>

namespace Tovask {

// An in-process lock that the owning thread may re-enter. Constant-initialised, so a static one is
// usable (as a no-op) before its initialiser runs.
class CriticalSection {
public:
    constexpr CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void init();
    void destroy();
    void enter();
    void leave();
    bool isValid() const { return valid_ != 0; }

private:
    int valid_ = 0;
    pthread_mutex_t section_{};
};

// A process-local mutex object; re-entrant for its owner like the lock it stands in for.
class Mutex {
public:
    constexpr Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void create();
    void close();
    void lock();
    void unlock();
    bool isValid() const { return valid_ != 0; }

private:
    int valid_ = 0;
    pthread_mutex_t handle_{};
};

// Leaves the section on scope exit, so an exception passing through releases the lock.
class CriticalSectionHolder {
public:
    explicit CriticalSectionHolder(CriticalSection* cs) : cs_(cs) {
        if (cs_) cs_->enter();
    }
    ~CriticalSectionHolder() {
        if (cs_) cs_->leave();
    }
    CriticalSectionHolder(const CriticalSectionHolder&) = delete;
    CriticalSectionHolder& operator=(const CriticalSectionHolder&) = delete;

private:
    CriticalSection* cs_;
};

class MutexHolder {
public:
    explicit MutexHolder(Mutex* m) : m_(m) {
        if (m_) m_->lock();
    }
    ~MutexHolder() {
        if (m_ && m_->isValid()) m_->unlock();
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

private:
    Mutex* m_;
};

enum ThreadPriority {
    THREAD_PRIORITY_LOWEST = -2,
    THREAD_PRIORITY_BELOW_NORMAL = -1,
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_ABOVE_NORMAL = 1,
    THREAD_PRIORITY_HIGHEST = 2,
};

// One thread with a fixed start routine. A finished thread can be started again; stopping it is the
// owner's business (signal it, then close or join).
class Thread {
public:
    using Routine = uint32_t (*)(void* param);

    explicit Thread(Routine routine) : routine_(routine) {}
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the routine with `param`; closes (detaches) a previous handle first. Returns false when
    // the thread could not be created.
    bool start(void* param);
    // Drops the handle without stopping the thread.
    void close();
    // Only while the run goes on (true when the change was made). Best effort: Linux may refuse a
    // raise for a normal user.
    bool setPriority(int priority);
    // Waits for the thread and returns its exit code (0 when none was started).
    uint32_t join();
    // Ends the calling thread.
    [[noreturn]] static void exit(uint32_t code);

    bool isStarted() const { return started_; }
    // Started and its routine not yet returned (isStarted stays true until join or close).
    bool isRunning() const;
    // Kernel thread id of the newest run, once it has started.
    uint32_t id() const { return id_; }

private:
    struct Start;
    static void* trampoline(void* arg);

    Routine routine_;
    pthread_t handle_{};
    bool started_ = false;
    uint32_t id_ = 0;
    std::shared_ptr<Start> start_;
};

// Kernel id of the calling thread.
uint32_t currentThreadId();

}  // namespace Tovask
