// The IPv4 text conversion behind inet_addr (winsock.h), shared by the
// POSIX and the Windows sockets services.
#pragma once

#include "platform/services/winsock.h"

namespace win {

// The address in network order, or INADDR_NONE_VALUE: the classic forms a,
// a.b, a.b.c and a.b.c.d, each part decimal, octal (leading 0) or
// hexadecimal (leading 0x); no blanks, no trailing text. `text` is not null.
DWORD ParseIPv4(const char* text);

}  // namespace win
