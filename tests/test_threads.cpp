// The thread base: start after construction, free on terminate, kept
// exceptions, stack size, refusal, and the group owners wait on; the job
// queue's threads against jobs that come as they end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/services/threads.h"
#include "platform/testing/testing.h"

// After our own headers: the system's define names that ours declare.
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

// The calling thread's stack, as the system reserved it.
std::size_t StackSize() {
#ifdef _WIN32
    ULONG_PTR low = 0, high = 0;
    ::GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::size_t>(high - low);
#else
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
#endif
}

struct Probe {
    std::atomic<int> seenValue{-1};
    std::atomic<std::size_t> stack{0};
    std::atomic<int> destroyed{0};
};

class Worker : public win::TThread {
public:
    Worker(Probe* p, std::shared_ptr<win::TThreadGroup> g, bool free, bool fail)
        : TThread(std::move(g)), probe_(p), fail_(fail) {
        FreeOnTerminate = free;
        win::Sleep(30);  // a thread started by the base would run by now
        value_ = 42;
    }
    ~Worker() override { ++probe_->destroyed; }

protected:
    void Execute() override {
        probe_->seenValue = value_;
        probe_->stack = StackSize();
        if (fail_) throw std::runtime_error("worker failed");
    }

private:
    Probe* probe_;
    bool fail_;
    int value_ = 0;
};

TEST(Thread, RunsOnlyOnceFullyConstructedAndFreesItself) {
    Probe p;
    auto group = std::make_shared<win::TThreadGroup>();
    win::TThread::Create<Worker>(&p, group, true, false);
    ASSERT_TRUE(group->WaitIdle(5000));
    EXPECT_EQ(p.seenValue, 42);
    EXPECT_GE(p.stack.load(), win::kDefaultStackSize);
    EXPECT_EQ(p.destroyed, 1);
}

TEST(Thread, AnEscapingExceptionEndsTheThreadQuietlyAndIsKept) {
    Probe p;
    auto group = std::make_shared<win::TThreadGroup>();
    std::unique_ptr<Worker> w(win::TThread::Create<Worker>(&p, group, false, true));
    ASSERT_TRUE(group->WaitIdle(5000));
    EXPECT_TRUE(w->Finished());
    ASSERT_TRUE(w->FatalException());
    EXPECT_THROW(std::rethrow_exception(w->FatalException()), std::runtime_error);

    // The same, freeing itself: the exception goes with it, nothing leaks.
    win::TThread::Create<Worker>(&p, group, true, true);
    ASSERT_TRUE(group->WaitIdle(5000));
    EXPECT_EQ(p.destroyed, 1);
}

TEST(Thread, RefusedThreadRaisesAndReleasesTheObject) {
    Probe p;
    auto group = std::make_shared<win::TThreadGroup>();
    win::testing::TScopedFakes fakes;
    win::testing::RefuseThreads(1);
    try {
        win::TThread::Create<Worker>(&p, group, true, false);
        FAIL() << "no exception";
    } catch (const win::EThread& e) {
        // The system's own text for the refusal follows the runtime's words.
#ifdef _WIN32
        EXPECT_EQ(std::string(e.what()).rfind("Thread creation error: ", 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), std::string("Thread creation error: ").size());
#else
        EXPECT_STREQ(e.what(), "Thread creation error: Resource temporarily unavailable");
#endif
    }
    EXPECT_EQ(p.destroyed, 1);
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(p.seenValue, -1);
}

TEST(ThreadGroup, WaitIdleTimesOutWhileAThreadRuns) {
    auto group = std::make_shared<win::TThreadGroup>();
    group->Enter();
    EXPECT_FALSE(group->WaitIdle(20));
    group->Leave();
    EXPECT_TRUE(group->WaitIdle(20));
}

// Until `done` holds, or `ms` milliseconds have passed; whether it holds.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// A job that comes just as the queue's last thread has found nothing left
// to do is still done: by a new thread, whether it comes by Push or is let
// go by Release.
TEST(JobQueue, AJobThatComesAsTheLastThreadEndsIsDone) {
    struct Case {
        const char* name;
        std::function<void(win::TJobQueue&, std::function<void()>)> comes;
    };
    const Case cases[] = {
        {"pushed", [](win::TJobQueue& q, std::function<void()> job) { q.Push(std::move(job)); }},
        {"released",
         [](win::TJobQueue& q, std::function<void()> job) {
             q.Hold();
             q.Push(std::move(job));
             q.Release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::testing::TScopedFakes fakes;
        auto queue = std::make_unique<win::TJobQueue>(1);
        std::atomic<bool> first{false}, second{false}, came{false};
        win::testing::SetJobThreadEnding([&] {
            if (!came.exchange(true)) c.comes(*queue, [&] { second = true; });
        });
        queue->Push([&] { first = true; });
        EXPECT_TRUE(WaitFor([&] { return second.load(); }, 5000)) << "the job that came as the thread ended waits";
        EXPECT_TRUE(first);
        ASSERT_TRUE(queue->Threads()->WaitIdle(5000));
    }
}

// The same race left to the scheduler: each job pushed the moment the one
// before it is done, while that job's thread is on its way out.
// The next job is pushed as soon as the last one is done: woken by it, not
// at the next turn of a polling loop (under Wine a short sleep lasts a
// millisecond or more, and most of this test's time went in them).
TEST(JobQueue, EveryJobPushedAgainstEndingThreadsIsDone) {
    win::TJobQueue queue(2);
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
    for (int cycle = 1; cycle <= 5000; ++cycle) {
        queue.Push([&] {
            {
                std::lock_guard<std::mutex> hold(lock);
                ++done;
            }
            changed.notify_all();
        });
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(2), [&] { return done == cycle; }))
            << "cycle " << cycle << ": the job waits";
    }
    ASSERT_TRUE(queue.Threads()->WaitIdle(5000));
}

}  // namespace
