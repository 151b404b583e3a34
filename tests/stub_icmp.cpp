// Stand-ins for the echo library, for the client's set-up failures: by
// default one that lacks IcmpSendEcho ("missing entry point"); built with
// SODREL_STUB_ALL_ENTRIES, one that has every entry but never gives a handle.
#include "platform/echo/ipexport.h"

extern "C" {
win::HANDLE SODREL_WINAPI IcmpCreateFile() { return win::INVALID_HANDLE_VALUE; }
win::BOOL SODREL_WINAPI IcmpCloseHandle(win::HANDLE) { return 1; }
#ifdef SODREL_STUB_ALL_ENTRIES
win::DWORD SODREL_WINAPI IcmpSendEcho(win::HANDLE, win::IPAddr, void*, win::WORD, win::TIPOptionInformation*, void*,
                                      win::DWORD, win::DWORD) {
    return 0;
}
#endif
}
