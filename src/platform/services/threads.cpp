#include "platform/services/threads.h"

#include <chrono>
#include <string>

#include "platform/services/seams.h"

namespace win {

void TThreadGroup::Enter() {
    std::lock_guard lock(m_);
    ++count_;
}

void TThreadGroup::Leave() {
    std::lock_guard lock(m_);
    if (--count_ == 0) idle_.notify_all();
}

bool TThreadGroup::WaitIdle(DWORD ms) {
    std::unique_lock lock(m_);
    return idle_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return count_ == 0; });
}

int TThreadGroup::Count() const {
    std::lock_guard lock(m_);
    return count_;
}

TThread::TThread(std::shared_ptr<TThreadGroup> group, std::size_t stackSize)
    : group_(std::move(group)), stackSize_(stackSize) {}

TThread::~TThread() = default;

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(fatalMutex_);
    return fatal_;
}

void TThread::DoTerminate() {
    if (FreeOnTerminate) delete this;
}

void TThread::Start() {
    std::string why;
    if (seams::RefuseThread()) {
        why = NoResourcesText();
    } else {
        if (group_) group_->Enter();
        if (!StartSystemThread(why) && group_) group_->Leave();
    }
    if (!why.empty()) throw EThread("Thread creation error: " + why);
}

void TThread::Run(TThread* t) {
    try {
        t->Execute();
    } catch (...) {
        std::lock_guard lock(t->fatalMutex_);
        t->fatal_ = std::current_exception();
    }
    t->finished_.store(true);
    // Keep the group alive past the object, which DoTerminate may free.
    std::shared_ptr<TThreadGroup> group = t->group_;
    t->DoTerminate();
    if (group) group->Leave();
}

// ---------------------------------------------------------------- TJobQueue

struct TJobQueue::TShared {
    TShared(int limit, std::size_t stackSize) : Limit(limit), StackSize(stackSize) {}
    const int Limit;
    const std::size_t StackSize;
    const std::shared_ptr<TThreadGroup> Group = std::make_shared<TThreadGroup>();
    mutable std::mutex Lock;  // guards the fields below
    std::deque<std::function<void()>> Jobs;
    int Threads = 0;  // threads started and not yet ending
    int Busy = 0;     // of them, in a job right now
    bool Closed = false;
    bool Held = false;
};

class TJobQueue::TWorker : public TThread {
public:
    explicit TWorker(std::shared_ptr<TShared> shared)
        : TThread(shared->Group, shared->StackSize), shared_(std::move(shared)) {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override {
        TShared& s = *shared_;
        // Counted out of the threads on every way out, an exception's too:
        // its place is free for the next one StartThreads makes. Where it
        // finds nothing left to do, in the same hold of the lock: a job
        // pushed (or let go) a moment later must see this thread as gone,
        // or it would wait for a thread that never takes it.
        TCountedDown thread(s, s.Threads);
        // What a job learns is an extra: the window and the next sweep
        // come first.
        YieldToOthers();
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(s.Lock);
                if (s.Jobs.empty() || s.Held) {
                    thread.CountDownLocked();
                    break;
                }
                job = std::move(s.Jobs.front());
                s.Jobs.pop_front();
                ++s.Busy;
            }
            const TCountedDown busy(s, s.Busy);
            job();
        }
        seams::JobThreadEnding();
    }

private:
    // Takes one off `count` (a counter of `shared`'s) when it ends, unless
    // that was done already.
    class TCountedDown {
    public:
        TCountedDown(TShared& shared, int& count) : shared_(shared), count_(count) {}
        ~TCountedDown() {
            if (done_) return;
            std::lock_guard lock(shared_.Lock);
            --count_;
        }
        TCountedDown(const TCountedDown&) = delete;
        TCountedDown& operator=(const TCountedDown&) = delete;
        // Now, by a caller that holds the lock.
        void CountDownLocked() {
            --count_;
            done_ = true;
        }

    private:
        TShared& shared_;
        int& count_;
        bool done_ = false;
    };

    const std::shared_ptr<TShared> shared_;
};

TJobQueue::TJobQueue(int limit, std::size_t stackSize) : shared_(std::make_shared<TShared>(limit, stackSize)) {}

TJobQueue::~TJobQueue() { Close(); }

void TJobQueue::Push(std::function<void()> job) {
    {
        std::lock_guard lock(shared_->Lock);
        if (shared_->Closed) return;
        shared_->Jobs.push_back(std::move(job));
    }
    StartThreads();
}

void TJobQueue::Forget() {
    std::lock_guard lock(shared_->Lock);
    shared_->Jobs.clear();
}

void TJobQueue::Close() {
    std::lock_guard lock(shared_->Lock);
    shared_->Jobs.clear();
    shared_->Closed = true;
}

void TJobQueue::Hold() {
    std::lock_guard lock(shared_->Lock);
    shared_->Held = true;
}

void TJobQueue::Release() {
    {
        std::lock_guard lock(shared_->Lock);
        shared_->Held = false;
    }
    StartThreads();
}

void TJobQueue::StartThreads() {
    for (;;) {
        {
            std::lock_guard lock(shared_->Lock);
            if (shared_->Held || shared_->Threads >= shared_->Limit ||
                shared_->Threads >= static_cast<int>(shared_->Jobs.size()))
                return;
            ++shared_->Threads;
        }
        try {
            TThread::Create<TWorker>(shared_);
        } catch (const EThread&) {
            // No thread to be had: the jobs wait for one that runs, or, with
            // none running, go undone; what they learn is an extra.
            std::lock_guard lock(shared_->Lock);
            if (--shared_->Threads == 0) shared_->Jobs.clear();
            return;
        }
    }
}

int TJobQueue::Busy() const {
    std::lock_guard lock(shared_->Lock);
    return shared_->Busy;
}

std::shared_ptr<TThreadGroup> TJobQueue::Threads() const { return shared_->Group; }

}  // namespace win
