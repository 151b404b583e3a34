// Window messages on Qt: a handle table of the live windows, and each
// message posted as an event.
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <mutex>
#include <unordered_map>

#include "controls_impl.h"
#include "platform/services/windows.h"

#include "platform/ui/qt/tsan.h"

namespace win {

namespace {
std::mutex g_windowsMutex;
std::unordered_map<HWND, QObject*> g_windows;  // guarded by g_windowsMutex
HWND g_nextHandle = 0x100;                     // guarded by g_windowsMutex
}  // namespace

HWND RegisterWindow(QObject* window) {
    std::lock_guard lock(g_windowsMutex);
    HWND h = g_nextHandle;
    g_nextHandle += 4;
    g_windows.emplace(h, window);
    return h;
}

void UnregisterWindow(HWND handle) {
    std::lock_guard lock(g_windowsMutex);
    g_windows.erase(handle);
}

int PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The lock is held while posting, so the window cannot be unregistered
    // (and then destroyed) between the look-up and the post.
    std::lock_guard lock(g_windowsMutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end()) {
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

}  // namespace win
