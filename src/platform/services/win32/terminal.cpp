// The terminal (terminal.h) on Windows: the console's control handler,
// which Windows runs on a thread of its own.
#include "platform/services/terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <mutex>

namespace win {

bool IsTerminal(int stream) {
    ::HANDLE handle = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    ::DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void SetBinaryStandardOutput() { ::_setmode(::_fileno(stdout), _O_BINARY); }

namespace {
std::mutex g_mutex;
std::function<void()>* g_onInterrupt = nullptr;  // guarded by g_mutex

::BOOL WINAPI ControlHandler(::DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    std::lock_guard lock(g_mutex);
    if (!g_onInterrupt) return FALSE;
    (*g_onInterrupt)();
    return TRUE;
}
}  // namespace

struct TInterruptWatch::TImpl {
    std::function<void()> OnInterrupt;
};

TInterruptWatch::TInterruptWatch(std::function<void()> onInterrupt) : impl_(std::make_unique<TImpl>()) {
    impl_->OnInterrupt = std::move(onInterrupt);
    {
        std::lock_guard lock(g_mutex);
        g_onInterrupt = &impl_->OnInterrupt;
    }
    ::SetConsoleCtrlHandler(ControlHandler, TRUE);
}

TInterruptWatch::~TInterruptWatch() {
    ::SetConsoleCtrlHandler(ControlHandler, FALSE);
    std::lock_guard lock(g_mutex);
    g_onInterrupt = nullptr;
}

}  // namespace win
