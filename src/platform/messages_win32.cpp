// Window messages on Windows: the system's own PostMessage.
#include "platform/messages.h"

#include "platform/win32.h"

namespace win {

int PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(reinterpret_cast<::HWND>(window), msg, wParam, lParam) ? 1 : 0;
}

}  // namespace win
