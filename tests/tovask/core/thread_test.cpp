/*
 * Checks the locks and the thread wrapper with real threads. Locks that are not valid must let
 * everyone through, while valid ones admit their owner repeatedly and keep others out. A thread
 * object can be started again after a join, or closed while its run continues by itself. Waiting
 * on another thread's progress goes through a generous time limit, so a slow machine does not fail
 * the tests and a stuck run does not hang them.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "../../support/waitfor.h"
#include "tovask/tthread.h"

namespace {

using testwait::LOADED_MACHINE_MS;
using testwait::waitFor;

// While this thread holds `enter` done, whether another thread gets through `enter` too; `leave`
// afterwards lets a thread that was kept out finish.
template <typename Enter, typename Leave>
bool anotherThreadEnters(Enter enter, Leave leave) {
    // Atomic because the other thread sets it while this one polls it.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        enter();
        entered = true;
    });
    const bool got = waitFor([&] { return entered.load(); }, LOADED_MACHINE_MS);
    // Must come before the join: a thread still blocked in enter would never finish, and the join
    // would wait forever. The calling thread holds the lock, so it is the one that has to leave.
    if (!got) leave();
    other.join();
    return got;
}

TEST(Locks, InvalidLocksAreNoOps) {
    Tovask::CriticalSection cs;  // never initialised
    cs.enter();
    EXPECT_TRUE(anotherThreadEnters([&] { cs.enter(); }, [&] { cs.leave(); }))
        << "a lock never initialised kept a second thread out";
    // The two calls do not match the enters made so far; a lock that is not valid has to accept
    // that.
    cs.leave();
    cs.leave();
    EXPECT_FALSE(cs.isValid());
    cs.init();
    cs.destroy();
    cs.enter();  // destroyed: passes through
    EXPECT_TRUE(anotherThreadEnters([&] { cs.enter(); }, [&] { cs.leave(); }))
        << "a destroyed lock kept a second thread out";
    cs.destroy();
    Tovask::Mutex m;
    m.lock();
    m.unlock();
    m.create();
    m.close();
    m.lock();
    EXPECT_FALSE(m.isValid());
    // The holder locks and unlocks a closed mutex, which has to pass through just as the direct
    // calls do.
    Tovask::MutexHolder hold(&m);
    EXPECT_TRUE(anotherThreadEnters([&] { m.lock(); }, [&] { m.unlock(); }))
        << "a closed mutex kept a second thread out";
}

TEST(Locks, ReentrantForOwnerAndExclusiveForOthers) {
    Tovask::CriticalSection cs;
    cs.init();
    Tovask::Mutex m;
    m.create();
    std::atomic<int> inside{0};
    // Deliberately not atomic: the locks alone protect it, so two workers of 20000 passes reach
    // exactly 40000 only if exclusion holds.
    int counter = 0;
    auto worker = [&] {
        for (int i = 0; i < 20000; ++i) {
            // Both workers take the critical section before the mutex. Opposite orders could
            // deadlock. The holders release in reverse order at the end of each pass.
            Tovask::CriticalSectionHolder a(&cs);
            Tovask::CriticalSectionHolder b(&cs);  // re-entry by the owner
            Tovask::MutexHolder c(&m);
            Tovask::MutexHolder d(&m);
            // fetch_add returns the value before the addition, so anything but 0 means the other
            // worker is inside at the same moment.
            if (inside.fetch_add(1) != 0) ADD_FAILURE() << "two threads inside";
            ++counter;
            inside.fetch_sub(1);
        }
    };
    std::thread t1(worker), t2(worker);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 40000);
    m.close();
    cs.destroy();
}

uint32_t addOne(void* p) {
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    // An arbitrary value that join() has to hand back.
    return 7;
}

uint32_t exitEarly(void*) {
    // No return statement follows because exit() does not come back; its argument becomes the
    // result of join().
    Tovask::Thread::exit(11);
}

TEST(Threads, StartAgainAfterRunEnded) {
    std::atomic<int> runs{0};
    Tovask::Thread t(addOne);
    t.close();         // never started: nothing
    t.setPriority(2);  // before start: nothing
    EXPECT_FALSE(t.isStarted());
    ASSERT_TRUE(t.start(&runs));
    uint32_t firstId = t.id();
    EXPECT_NE(firstId, 0u);
    EXPECT_EQ(t.join(), 7u);
    // After the join the same object can be started again, and runs reaching 2 proves the routine
    // ran both times.
    ASSERT_TRUE(t.start(&runs));
    EXPECT_NE(t.id(), 0u);
    t.setPriority(-2);
    EXPECT_EQ(t.join(), 7u);
    EXPECT_EQ(runs.load(), 2);

    Tovask::Thread e(exitEarly);
    ASSERT_TRUE(e.start(nullptr));
    EXPECT_EQ(e.join(), 11u);
}

TEST(Threads, CloseDetachesARunningThread) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // The routine takes one pointer, so both flags travel in a struct on this test's stack. It
    // must stay alive until the detached run is done, which is why the test waits for finished at
    // the end.
    struct Ctx {
        std::atomic<bool>* release;
        std::atomic<bool>* finished;
    } ctx{&release, &finished};
    {
        Tovask::Thread t([](void* p) -> uint32_t {
            auto* c = static_cast<Ctx*>(p);
            while (!c->release->load()) std::this_thread::yield();
            c->finished->store(true);
            return 0;
        });
        ASSERT_TRUE(t.start(&ctx));
        t.close();
        EXPECT_FALSE(t.isStarted());
    }  // the object is gone; the run goes on
    // Set only after the thread object is destroyed, so the run cannot have ended before that.
    release = true;
    EXPECT_TRUE(waitFor([&] { return finished.load(); }, LOADED_MACHINE_MS))
        << "the detached run never finished after its object was gone";
}

// The kernel id of a run that has ended may already belong to another thread or process: the
// priority is changed only while the run goes on, also when the handle is still held.
uint32_t returnWhenReleased(void* release) {
    while (!static_cast<std::atomic<bool>*>(release)->load()) std::this_thread::yield();
    return 0;
}

uint32_t exitWhenReleased(void* release) {
    // Waits the same way but ends through exit() instead of returning, so both ways of ending a
    // run are covered.
    returnWhenReleased(release);
    Tovask::Thread::exit(3);
}

TEST(Threads, PriorityChangesOnlyWhileTheRunGoesOn) {
    for (Tovask::Thread::Routine routine : {returnWhenReleased, exitWhenReleased}) {
        SCOPED_TRACE(routine == exitWhenReleased ? "Thread::exit" : "return");
        std::atomic<bool> release{false};
        Tovask::Thread t(routine);
        EXPECT_FALSE(t.setPriority(Tovask::THREAD_PRIORITY_LOWEST));  // never started
        ASSERT_TRUE(t.start(&release));
        // The routine cannot end before release is set, so the run is certain to be going on here.
        EXPECT_TRUE(t.isRunning());
        // Lowering is always allowed: the running thread's nice value shows it.
        EXPECT_TRUE(t.setPriority(Tovask::THREAD_PRIORITY_LOWEST));
        // On Linux a kernel thread id given to PRIO_PROCESS selects that one thread. The lowest
        // priority shows as nice value 10.
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(t.id())), 10);
        release = true;
        ASSERT_TRUE(waitFor([&] { return !t.isRunning(); }, LOADED_MACHINE_MS)) << "the run never ended";
        // The run has ended but still awaits its join: started and running are separate states,
        // and the priority call must go by the latter.
        EXPECT_TRUE(t.isStarted());  // not joined yet
        EXPECT_FALSE(t.setPriority(Tovask::THREAD_PRIORITY_BELOW_NORMAL));
        t.join();
        EXPECT_FALSE(t.setPriority(Tovask::THREAD_PRIORITY_BELOW_NORMAL));
    }
}

TEST(Threads, CurrentThreadIdDiffersBetweenThreads) {
    uint32_t mine = Tovask::currentThreadId();
    uint32_t other = 0;
    // Joined within the statement, so other can be a plain variable and is written before it is
    // read. The calling thread is still alive, so its id cannot have been reused.
    std::thread([&] { other = Tovask::currentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(mine, other);
}

}  // namespace
