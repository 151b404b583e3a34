// Window messages on Windows: the system's own PostMessage, to the forms
// that have not released their handle.
#include "platform/ui/messages.h"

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

}  // namespace win
