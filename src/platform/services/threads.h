// Threads and locks in the shape the program is written against: a thread
// class whose Execute runs on its own thread once construction (the derived
// constructor included) has completed, a critical section, a group that
// lets an owner wait until every thread that can reach it has ended, and a
// queue of jobs done by a few threads nobody waits for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/services/windows.h"

namespace win {

class TCriticalSection {
public:
    void Enter() { m_.lock(); }
    void Leave() { m_.unlock(); }
    // For std::lock_guard / std::scoped_lock: leave on every path.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::mutex m_;
};

// The system refused a thread; message "Thread creation error: <reason>".
class SODREL_API EThread : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts live threads; an owner can wait until none is left.
class SODREL_API TThreadGroup {
public:
    void Enter();
    void Leave();
    // True when no thread was left within `ms` milliseconds.
    bool WaitIdle(DWORD ms);
    int Count() const;

private:
    mutable std::mutex m_;
    std::condition_variable idle_;
    int count_ = 0;
};

constexpr std::size_t kDefaultStackSize = 4194304;  // 4 MiB

class SODREL_API TThread {
public:
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    virtual ~TThread();

    // Creates a T and starts its thread once the object is complete. When
    // the system refuses the thread, the object is destroyed again and
    // EThread is thrown. A FreeOnTerminate thread owns itself afterwards.
    template <class T, class... Args>
    static T* Create(Args&&... args) {
        std::unique_ptr<T> t(new T(std::forward<Args>(args)...));
        t->Start();
        return t.release();
    }

    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }
    // The exception that escaped Execute, kept; never rethrown elsewhere.
    std::exception_ptr FatalException() const;

    bool FreeOnTerminate = false;

protected:
    explicit TThread(std::shared_ptr<TThreadGroup> group = nullptr, std::size_t stackSize = kDefaultStackSize);
    virtual void Execute() = 0;
    // Runs on the thread after Execute; by default frees a FreeOnTerminate
    // thread. Must be the last use of `this`.
    virtual void DoTerminate();
    // Starts the thread (detached). Throws EThread.
    void Start();
    // Called on the thread itself: it yields the processor to the UI and
    // the sweep whenever they want it (work in the background).
    static void YieldToOthers();

private:
    // The thread's whole life: Execute, the kept exception, DoTerminate,
    // leaving the group.
    static void Run(TThread* self);
    // The system's part of Start (posix/threads.cpp, win32/threads.cpp): a
    // detached thread of stackSize_ bytes running Run(this). False, with the
    // system's reason in `why`, when it is refused.
    bool StartSystemThread(std::string& why);
    // The system's text for "no resources for a thread" (a refusal faked by
    // a test).
    static std::string NoResourcesText();

    std::shared_ptr<TThreadGroup> group_;
    std::size_t stackSize_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    mutable std::mutex fatalMutex_;
    std::exception_ptr fatal_;
};

// Jobs done off the UI thread by at most `limit` threads at once, each on a
// thread of its own group that nobody waits for: a thread ends when no job
// is left, and a job that hangs holds its own thread only. A job carries
// everything it needs (it may run on after the queue has gone) and hands
// its result on itself, as a posted message. An exception leaving a job
// ends its thread (the exception kept) and frees its place for the next.
class SODREL_API TJobQueue {
public:
    // `stackSize`: of each thread (a job that needs little keeps the
    // process's memory, and its cache of stacks, small).
    explicit TJobQueue(int limit, std::size_t stackSize = kDefaultStackSize);
    // Closes; jobs in progress end on their own.
    ~TJobQueue();
    TJobQueue(const TJobQueue&) = delete;
    TJobQueue& operator=(const TJobQueue&) = delete;

    // Queues `job`, and starts a thread for it where a place is free.
    void Push(std::function<void()> job);
    // Drops the jobs not yet started.
    void Forget();
    // Drops them, and takes none from here on.
    void Close();
    // While held, jobs wait; Release starts their threads.
    void Hold();
    void Release();
    // Jobs in progress right now.
    int Busy() const;
    // The threads, for a test that waits for them to end.
    std::shared_ptr<TThreadGroup> Threads() const;

private:
    void StartThreads();
    struct TShared;
    class TWorker;
    std::shared_ptr<TShared> shared_;
};

// Called by the program's entry while it is still its only thread: readies
// the process for many threads that each hold a handle of their own (a
// sweep's workers, one echo handle each). On Linux the table of file
// descriptors, which the threads share, is grown now to as many as the
// process may have: the kernel grows it by doubling when it fills, and
// while other threads share it each growth waits for a grace period of its
// own (some 5 to 10 ms; a sweep of 254 workers met three). Nothing is left
// open. Anything refused leaves the table as it was. Nothing to do on
// Windows.
SODREL_API void PrepareForThreads();

}  // namespace win
