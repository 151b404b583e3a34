// Window messages: numbered messages posted to a window handle from any
// thread and handled on the window's (the UI) thread, in posting order.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace win {

using UINT = unsigned int;
using WPARAM = std::uintptr_t;  // natural size: wide enough for a pointer
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HWND = std::uintptr_t;  // 0 is no window

constexpr UINT WM_USER = 1024;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// A posted message as it travels through the event loop. Message numbers of
// the application range (WM_USER and up) lie in Qt's user event range, so
// the message number is the event type.
class TMessageEvent : public QEvent {
public:
    explicit TMessageEvent(const TMessage& m) : QEvent(static_cast<QEvent::Type>(m.Msg)), Message(m) {}
    TMessage Message;

    // The message of a posted message event.
    static TMessage& Received(QEvent* e);
};

// Gives `window` a handle that PostMessage can reach until UnregisterWindow.
HWND RegisterWindow(QObject* window);
// After this returns no PostMessage to `handle` is in progress or succeeds.
void UnregisterWindow(HWND handle);

// Queues the message for the window and returns at once. Returns 0 (and
// sets the last error to ERROR_INVALID_WINDOW_HANDLE) when the handle names
// no live window: the message was not queued and the caller still owns
// whatever its parameters point at.
int PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace win
