// Text in the code pages of older protocols: a NetBIOS name travels in its
// sender's OEM code page, not in UTF-8.
// Errors: none are reported; bytes that do not decode become U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/windows.h"

namespace win {

// The bytes of a NetBIOS name as UTF-8, as the system's own NetBIOS tools
// show them. Windows: the system's OEM code page (CP936 on Chinese
// Windows). Linux: UTF-8 as it is when the bytes are valid UTF-8 (Samba's
// default), otherwise GBK (CP936), the code page of the LANs this window
// speaks to. A double-byte character cut short at the end (the name field
// holds 15 bytes) is dropped; any other byte that does not decode becomes
// U+FFFD.
SODREL_API std::string NetbiosText(std::string_view bytes);

}  // namespace win
