// Winsock started for as long as a caller needs it, and a socket closed on
// every path (the Windows services' own sockets).
#pragma once

#include "platform/services/winsock.h"

// After our own headers: the system's define names that ours declare.
#include <winsock2.h>

namespace win {

// Winsock started for as long as the call needs it (the echo clients'
// start-ups may all have ended by then).
class TWinsock {
public:
    TWinsock() : ok_(win::WSAStartup(0x0202, nullptr) == 0) {}
    ~TWinsock() {
        if (ok_) win::WSACleanup();
    }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

class TSocket {
public:
    TSocket(int type, int protocol) : s_(::socket(AF_INET, type, protocol)) {}
    ~TSocket() {
        if (s_ != INVALID_SOCKET) ::closesocket(s_);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    SOCKET Get() const { return s_; }

private:
    SOCKET s_;
};

}  // namespace win
