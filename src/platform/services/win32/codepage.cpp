// NetBIOS names (codepage.h) on Windows: the system's OEM code page.
#include "platform/services/codepage.h"

#include "platform/services/win32/utf16.h"

namespace win {

std::string NetbiosText(std::string_view bytes) {
    const ::UINT page = ::GetOEMCP();
    // Up to the last whole character: a lead byte with nothing after it was
    // cut from its second byte by the name field's end.
    std::size_t whole = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (::IsDBCSLeadByteEx(page, static_cast<::BYTE>(bytes[i]))) {
            if (i + 1 >= bytes.size()) break;
            i += 2;
        } else {
            ++i;
        }
        whole = i;
    }
    if (whole == 0) return {};
    const int size = static_cast<int>(whole);
    const int wide = ::MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
    if (wide <= 0) return std::string(bytes.substr(0, whole));
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(page, 0, bytes.data(), size, text.data(), wide);
    return Utf8(text);
}

}  // namespace win
