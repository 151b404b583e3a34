// An echo library that lacks IcmpSendEcho, for the client's "missing entry
// point" failure.
#include "platform/ipexport.h"

extern "C" {
win::HANDLE IcmpCreateFile() { return win::INVALID_HANDLE_VALUE; }
win::BOOL IcmpCloseHandle(win::HANDLE) { return 1; }
}
