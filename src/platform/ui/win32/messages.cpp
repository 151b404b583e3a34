// Window messages on Windows: the system's own PostMessage, to the forms
// that have not released their handle.
#include "platform/ui/messages.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "controls_impl.h"
#include "platform/services/lifetime.h"
#include "platform/services/windows.h"
#include "platform/ui/win32/win32.h"

namespace win {

namespace {
struct TOpenForms {
    std::mutex Lock;  // held across each post, so a release waits for it
    std::unordered_set<HWND> Forms;
};
// Never destroyed: a name lookup still running as the process exits may
// post.
TOpenForms& Open() {
    static TNeverDestroyed<TOpenForms> open;
    return *open;
}
}  // namespace

void TBackEnd::OpenForPosting(HWND form) {
    std::lock_guard lock(Open().Lock);
    Open().Forms.insert(form);
}

void TBackEnd::CloseForPosting(HWND form) {
    std::lock_guard lock(Open().Lock);
    Open().Forms.erase(form);
}

int PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(Open().Lock);
    if (!Open().Forms.count(window)) {
        win::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return ::PostMessageW(reinterpret_cast<::HWND>(window), msg, wParam, lParam) ? 1 : 0;
}

// ---------------------------------------------------------------- TMessageTarget

struct TMessageTarget::TImpl {
    explicit TImpl(std::function<void(TMessage&)> handler) : Handler(std::move(handler)) {}
    const std::function<void(TMessage&)> Handler;
    ::HWND Window = nullptr;
};

namespace {

constexpr wchar_t kTargetClass[] = L"SodrelMessageTarget";

LRESULT CALLBACK TargetProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* target = reinterpret_cast<TMessageTarget::TImpl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (target && msg >= WM_USER && msg <= 0x7FFF) {
        TMessage message{msg, wParam, lParam, 0};
        target->Handler(message);
        return message.Result;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TMessageTarget::TMessageTarget(std::function<void(TMessage&)> handler)
    : impl_(std::make_unique<TImpl>(std::move(handler))) {
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.hInstance = ::GetModuleHandleW(nullptr);
        c.lpfnWndProc = TargetProc;
        c.lpszClassName = kTargetClass;
        return ::RegisterClassExW(&c) != 0;
    }();
    (void)registered;
    // A message-only window: never shown, never enumerated, only posted to.
    // HWND_MESSAGE, spelt out: the macro's HWND would be ours here.
    const auto messageOnly = reinterpret_cast<::HWND>(static_cast<std::intptr_t>(-3));
    impl_->Window = ::CreateWindowExW(0, kTargetClass, L"", 0, 0, 0, 0, 0, messageOnly, nullptr,
                                      ::GetModuleHandleW(nullptr), impl_.get());
    if (impl_->Window) TBackEnd::OpenForPosting(Handle());
}

TMessageTarget::~TMessageTarget() {
    if (!impl_->Window) return;
    TBackEnd::CloseForPosting(Handle());
    MSG m;
    while (::PeekMessageW(&m, impl_->Window, WM_USER, 0x7FFF, PM_REMOVE)) {
        TMessage message{m.message, m.wParam, m.lParam, 0};
        impl_->Handler(message);
    }
    ::DestroyWindow(impl_->Window);
}

HWND TMessageTarget::Handle() const { return reinterpret_cast<HWND>(impl_->Window); }

void TMessageTarget::RunUntil(const std::function<bool()>& done) {
    MSG m;
    while (!done()) {
        const BOOL got = ::GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) ::PostQuitMessage(static_cast<int>(m.wParam));  // for the loop that waits for it
            return;
        }
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

}  // namespace win
