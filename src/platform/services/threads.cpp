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

}  // namespace win
