#include "tovask/tthread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace Tovask {

namespace {
void initRecursive(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}
}  // namespace

uint32_t currentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

void CriticalSection::init() {
    initRecursive(&section_);
    valid_ = 1;
}

void CriticalSection::destroy() {
    if (!valid_) return;
    valid_ = 0;
    pthread_mutex_destroy(&section_);
}

void CriticalSection::enter() {
    if (valid_) pthread_mutex_lock(&section_);
}

void CriticalSection::leave() {
    if (valid_) pthread_mutex_unlock(&section_);
}

void Mutex::create() {
    initRecursive(&handle_);
    valid_ = 1;
}

void Mutex::close() {
    if (!valid_) return;
    valid_ = 0;
    pthread_mutex_destroy(&handle_);
}

void Mutex::lock() {
    if (valid_) pthread_mutex_lock(&handle_);
}

void Mutex::unlock() {
    if (valid_) pthread_mutex_unlock(&handle_);
}

// What a run shares with its Thread object; either may end first.
struct Thread::Start {
    Routine routine;
    void* param;
    std::atomic<uint32_t> tid{0};
    std::atomic<uint32_t> exitCode{0};
    // Cleared under the lock as the run ends. While a holder of the lock sees it set, the kernel id
    // still names this thread and not one that has reused it.
    std::mutex lifeLock;
    bool running = true;
};

namespace {
thread_local std::atomic<uint32_t>* currentExitCode = nullptr;
}

Thread::~Thread() {
    close();
}

void* Thread::trampoline(void* arg) {
    auto* holder = static_cast<std::shared_ptr<Start>*>(arg);
    std::shared_ptr<Start> s = std::move(*holder);
    delete holder;
    currentExitCode = &s->exitCode;
    // Also on Thread::exit, whose unwinding runs this destructor.
    struct RunEnd {
        Start* start;
        ~RunEnd() {
            std::lock_guard<std::mutex> hold(start->lifeLock);
            start->running = false;
        }
    } runEnd{s.get()};
    s->tid.store(currentThreadId(), std::memory_order_release);
    s->exitCode = s->routine(s->param);
    return nullptr;
}

bool Thread::start(void* param) {
    close();
    auto s = std::make_shared<Start>();
    s->routine = routine_;
    s->param = param;
    auto* holder = new std::shared_ptr<Start>(s);
    if (pthread_create(&handle_, nullptr, trampoline, holder) != 0) {
        delete holder;
        return false;
    }
    start_ = s;
    started_ = true;
    // The id field holds the newest run's kernel id, as logs print it.
    while ((id_ = s->tid.load(std::memory_order_acquire)) == 0) sched_yield();
    return true;
}

void Thread::close() {
    if (!started_) return;
    pthread_detach(handle_);
    started_ = false;
    start_.reset();
}

bool Thread::setPriority(int priority) {
    if (!started_ || !start_) return false;
    // A run that has ended leaves its kernel id free for any new thread or process to take: the id
    // is used only while the run is known to go on.
    std::lock_guard<std::mutex> hold(start_->lifeLock);
    if (!start_->running) return false;
    // Ordinary Linux threads have no priority under SCHED_OTHER; a nice value per thread is the
    // nearest thing, and raising it may be refused for a normal user, which is fine for a hint.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(id_), -priority * 5) == 0;
}

bool Thread::isRunning() const {
    if (!started_ || !start_) return false;
    std::lock_guard<std::mutex> hold(start_->lifeLock);
    return start_->running;
}

uint32_t Thread::join() {
    if (!started_) return 0;
    pthread_join(handle_, nullptr);
    started_ = false;
    uint32_t code = start_->exitCode.load();
    start_.reset();
    return code;
}

void Thread::exit(uint32_t code) {
    if (currentExitCode) *currentExitCode = code;
    pthread_exit(nullptr);
}

}  // namespace Tovask
