// Window messages: numbered messages posted to a window handle from any
// thread and handled on the window's (the UI) thread, in posting order, by
// its message map (TForm::Dispatch, controls.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace win {

using UINT = unsigned int;
using WPARAM = std::uintptr_t;  // natural size: wide enough for a pointer
#if defined(_WIN32) && !defined(_WIN64)
// Windows' own types on a 32-bit build (LONG_PTR is a long there), so
// window and enumeration procedures match the system's signatures.
using LPARAM = long;
using LRESULT = long;
#else
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
#endif
using HWND = std::uintptr_t;  // 0 is no window; on Windows the window's own handle

constexpr UINT WM_USER = 1024;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// Queues the message for the window and returns at once. Returns 0 (and
// sets the last error to ERROR_INVALID_WINDOW_HANDLE) when the handle names
// no live window: the message was not queued and the caller still owns
// whatever its parameters point at.
int PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Where posted messages go when no window is there to take them (a sweep
// made without a window). Made on the thread that handles its messages:
// each reaches `handler` on that thread, in posting order, while it waits
// in RunUntil or otherwise handles its messages. The handler must not
// throw. From the destructor on, no PostMessage to it is in progress or
// succeeds; what was queued before is handed to the handler first, so no
// record a message carries is lost.
class TMessageTarget {
public:
    explicit TMessageTarget(std::function<void(TMessage&)> handler);
    ~TMessageTarget();
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    HWND Handle() const;
    // Handles this thread's messages, waiting for them, until `done` holds.
    // It is asked before each wait: what another thread makes true is seen
    // only once a message comes after it.
    void RunUntil(const std::function<bool()>& done);

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

}  // namespace win
