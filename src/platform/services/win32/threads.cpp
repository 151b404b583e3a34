// Threads on Windows: the C runtime's _beginthreadex, with the asked stack
// size as the thread's reservation, its handle closed at once (nobody joins).
#include "platform/services/threads.h"

// After our own headers: the system's define names that ours declare.
#include <process.h>
#include <windows.h>

namespace win {

namespace {
std::string ErrorText(DWORD code) {
    char* text = nullptr;
    DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) ::LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}
}  // namespace

// Handles are no table the threads share: nothing to ready.
void PrepareForThreads() {}

bool TThread::StartSystemThread(std::string& why) {
    // The entry in the calling convention _beginthreadex asks for
    // (__stdcall, which matters on 32-bit x86); a local class shares this
    // member's access to Run.
    struct Entry {
        static unsigned __stdcall Thread(void* self) {
            Run(static_cast<TThread*>(self));
            return 0;
        }
    };
    uintptr_t handle = ::_beginthreadex(nullptr, static_cast<unsigned>(stackSize_), &Entry::Thread, this,
                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!handle) {
        why = ErrorText(::GetLastError());
        return false;
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    return true;
}

std::string TThread::NoResourcesText() { return ErrorText(ERROR_NOT_ENOUGH_MEMORY); }

void TThread::YieldToOthers() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace win
