// Echo client: sends one ICMP echo request to one target through the ICMP
// echo library and keeps the first reply.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/echo/ipexport.h"
#include "platform/services/winsock.h"

constexpr int ICMPVERSION = 102;
constexpr const char* ICMPDLL = "icmp.dll";

// Set-up failure of the echo client; carries a fixed English message.
class TICMPException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TICMP;
using TICMPDisplay = std::function<void(TICMP* sender, const std::string& message)>;
using TNotifyEvent = std::function<void(TICMP* sender)>;
using TICMPReply = std::function<void(TICMP* sender, int replies)>;

int MinInteger(int X, int Y);

class TICMP {
public:
    // Loads the echo library and opens an echo handle. Throws TICMPException;
    // whatever was acquired before the failure is released first.
    TICMP();
    ~TICMP();
    TICMP(const TICMP&) = delete;
    TICMP& operator=(const TICMP&) = delete;

    // Sets the target; a text equal byte for byte to the current one keeps
    // the earlier resolution.
    void SetAddress(const std::string& Value);
    void ResolveAddr();
    // Sends one echo request; the number of replies (0 when none).
    int Ping();

    // The library and its entry points. Handles have the platform's natural
    // size here (8 bytes on x86-64).
    win::HMODULE hICMPdll = nullptr;
    win::TICMPCreateFile IcmpCreateFile = nullptr;
    win::TICMPCloseHandle IcmpCloseHandle = nullptr;
    win::TICMPSendEcho IcmpSendEcho = nullptr;
    win::HANDLE hICMP = win::INVALID_HANDLE_VALUE;

    win::TIcmpEchoReply FReply{};
    std::string FAddress;
    std::string FHostName;
    std::string FHostIP;
    win::DWORD FIPAddress = 0;
    int FSize = 56;
    int FTimeOut = 4000;
    int FTTL = 64;
    TICMPDisplay FOnDisplay;
    TNotifyEvent FOnEchoRequest;
    TICMPReply FOnEchoReply;
    win::DWORD FLastError = 0;
    bool FAddrResolved = false;

    // The 45 ASCII bytes every request's data starts with.
    static const char kBanner[46];

private:
    void Release();
    bool FWinsockStarted = false;
};
