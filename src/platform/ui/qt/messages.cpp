// Window messages on Qt: a handle table of the live windows, and each
// message posted as an event.
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <mutex>
#include <unordered_map>

#include "controls_impl.h"
#include "platform/services/lifetime.h"
#include "platform/services/windows.h"

#include "platform/ui/qt/tsan.h"

namespace win {

namespace {
struct TWindowTable {
    std::mutex Mutex;
    std::unordered_map<HWND, QObject*> Windows;  // guarded by Mutex
    HWND Next = 0x100;                           // guarded by Mutex
};
// Never destroyed: a name lookup still running as the process exits may
// post to it.
TWindowTable& Table() {
    static TNeverDestroyed<TWindowTable> table;
    return *table;
}
}  // namespace

HWND RegisterWindow(QObject* window) {
    TWindowTable& t = Table();
    std::lock_guard lock(t.Mutex);
    HWND h = t.Next;
    t.Next += 4;
    t.Windows.emplace(h, window);
    return h;
}

void UnregisterWindow(HWND handle) {
    TWindowTable& t = Table();
    std::lock_guard lock(t.Mutex);
    t.Windows.erase(handle);
}

int PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The lock is held while posting, so the window cannot be unregistered
    // (and then destroyed) between the look-up and the post.
    TWindowTable& t = Table();
    std::lock_guard lock(t.Mutex);
    auto it = t.Windows.find(window);
    if (it == t.Windows.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (msg < WM_USER || msg > static_cast<UINT>(QEvent::MaxUser)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* event = new TMessageEvent(TMessage{msg, wParam, lParam, 0});
    HAND_OVER(event);
    QCoreApplication::postEvent(it->second, event);
    return 1;
}

// ---------------------------------------------------------------- TMessageTarget

struct TMessageTarget::TImpl : QObject {
    explicit TImpl(std::function<void(TMessage&)> handler) : Handler(std::move(handler)) {}
    const std::function<void(TMessage&)> Handler;
    HWND Handle = 0;

    bool event(QEvent* e) override {
        if (e->type() >= static_cast<QEvent::Type>(WM_USER) && e->type() <= QEvent::MaxUser &&
            dynamic_cast<TMessageEvent*>(e)) {
            Handler(TMessageEvent::Received(e));
            return true;
        }
        return QObject::event(e);
    }
};

TMessageTarget::TMessageTarget(std::function<void(TMessage&)> handler)
    : impl_(std::make_unique<TImpl>(std::move(handler))) {
    impl_->Handle = RegisterWindow(impl_.get());
}

TMessageTarget::~TMessageTarget() {
    UnregisterWindow(impl_->Handle);
    QCoreApplication::sendPostedEvents(impl_.get(), 0);  // every type
}

HWND TMessageTarget::Handle() const { return impl_->Handle; }

void TMessageTarget::RunUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace win
