// Modal boxes on Windows: the system's MessageBox.
#include "platform/ui/shell.h"
#include "controls_impl.h"
#include "platform/ui/win32/win32.h"

namespace win {

int SystemBox(TForm* parent, TBoxKind kind, const std::string& caption, const std::string& text) {
    ::HWND owner = parent ? reinterpret_cast<::HWND>(parent->Handle()) : nullptr;
    UINT type = kind == TBoxKind::Message ? MB_OK | MB_ICONINFORMATION : MB_OKCANCEL | MB_ICONERROR;
    int pressed = ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type | MB_TASKMODAL);
    return pressed == IDCANCEL ? IDCANCEL : IDOK;  // the system's values are ours
}

}  // namespace win
