// The terminal (terminal.h) on Linux: the signals taken by sigwait on a
// thread of their own, so the handler may do anything a thread may.
#include "platform/services/terminal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace win {

bool IsTerminal(int stream) { return ::isatty(stream) == 1; }

void SetBinaryStandardOutput() {}

struct TInterruptWatch::TImpl {
    std::function<void()> OnInterrupt;
    ::sigset_t Signals{};
    ::sigset_t Before{};
    std::atomic<bool> Closing{false};
    std::thread Waiter;
};

TInterruptWatch::TInterruptWatch(std::function<void()> onInterrupt) : impl_(std::make_unique<TImpl>()) {
    impl_->OnInterrupt = std::move(onInterrupt);
    ::sigemptyset(&impl_->Signals);
    ::sigaddset(&impl_->Signals, SIGINT);
    ::sigaddset(&impl_->Signals, SIGTERM);
    ::sigaddset(&impl_->Signals, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &impl_->Signals, &impl_->Before);
    impl_->Waiter = std::thread([impl = impl_.get()] {
        for (;;) {
            int signal = 0;
            if (::sigwait(&impl->Signals, &signal) != 0) continue;
            if (impl->Closing.load()) return;
            impl->OnInterrupt();
        }
    });
}

TInterruptWatch::~TInterruptWatch() {
    impl_->Closing.store(true);
    ::pthread_kill(impl_->Waiter.native_handle(), SIGTERM);
    impl_->Waiter.join();
    ::pthread_sigmask(SIG_SETMASK, &impl_->Before, nullptr);
}

}  // namespace win
