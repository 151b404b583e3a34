#include "icmp.h"

#include <algorithm>
#include <cstring>
#include <vector>

const char TICMP::kBanner[46] = "Sodrel echo probe: is anybody home out there?";
static_assert(sizeof(TICMP::kBanner) - 1 == 45, "the banner is exactly 45 bytes");

int MinInteger(int X, int Y) { return X < Y ? X : Y; }

TICMP::TICMP() {
    try {
        win::WSADATA data;
        if (win::WSAStartup(win::MAKEWORD(1, 1), &data) != 0) throw TICMPException("Error initialising Winsock");
        FWinsockStarted = true;

        hICMPdll = win::LoadLibrary(ICMPDLL);
        if (!hICMPdll) throw TICMPException("Unable to register icmp.dll");

        IcmpCreateFile = reinterpret_cast<win::TICMPCreateFile>(win::GetProcAddress(hICMPdll, "IcmpCreateFile"));
        IcmpCloseHandle = reinterpret_cast<win::TICMPCloseHandle>(win::GetProcAddress(hICMPdll, "IcmpCloseHandle"));
        IcmpSendEcho = reinterpret_cast<win::TICMPSendEcho>(win::GetProcAddress(hICMPdll, "IcmpSendEcho"));
        if (!IcmpCreateFile || !IcmpCloseHandle || !IcmpSendEcho) throw TICMPException("Error loading dll functions");

        hICMP = IcmpCreateFile();
        if (hICMP == win::INVALID_HANDLE_VALUE) {
            // Where the system refuses this user ICMP sockets, the message
            // goes on with the cause and the remedy.
            std::string why = win::WhyEchoRefused(win::GetLastError());
            throw TICMPException(why.empty() ? "Unable to get ping handle" : "Unable to get ping handle. " + why);
        }
    } catch (...) {
        Release();
        throw;
    }
}

TICMP::~TICMP() { Release(); }

void TICMP::Release() {
    if (hICMP != win::INVALID_HANDLE_VALUE && IcmpCloseHandle) IcmpCloseHandle(hICMP);
    hICMP = win::INVALID_HANDLE_VALUE;
    if (hICMPdll) win::FreeLibrary(hICMPdll);
    hICMPdll = nullptr;
    IcmpCreateFile = nullptr;
    IcmpCloseHandle = nullptr;
    IcmpSendEcho = nullptr;
    if (FWinsockStarted) win::WSACleanup();
    FWinsockStarted = false;
}

void TICMP::SetAddress(const std::string& Value) {
    if (Value != FAddress) {  // length and every byte
        FAddress = Value;
        FAddrResolved = false;
    }
}

void TICMP::ResolveAddr() {
    FIPAddress = win::inet_addr(FAddress.c_str());
    if (FIPAddress == win::INADDR_NONE_VALUE) {
        win::hostent* host = win::gethostbyname(FAddress.c_str());
        if (!host) {
            FLastError = win::GetLastError();
            if (FOnDisplay) FOnDisplay(this, "Unable to resolve " + FAddress);
            return;
        }
        if (host->h_addr_list && host->h_addr_list[0]) std::memcpy(&FIPAddress, host->h_addr_list[0], 4);
        FHostName = host->h_name ? host->h_name : "";
    } else {
        FHostName = FAddress;
    }
    win::in_addr a;
    a.s_addr = FIPAddress;
    FHostIP = win::inet_ntoa(a);
    FAddrResolved = true;
}

int TICMP::Ping() {
    int result = 0;
    FLastError = 0;
    if (!FAddrResolved) ResolveAddr();
    if (FIPAddress == win::INADDR_NONE_VALUE) {
        FLastError = win::IP_BAD_DESTINATION;
        if (FOnDisplay) FOnDisplay(this, "Invalid host address");
        return 0;
    }

    // One read of the size for the whole request; a negative size sends no data.
    const int size = std::max(FSize, 0);
    const auto wireSize = static_cast<win::WORD>(size);
    std::vector<char> request(static_cast<size_t>(size), ' ');
    if (size > 0) std::memcpy(request.data(), kBanner, static_cast<size_t>(MinInteger(size, 45)));
    std::vector<unsigned char> reply(sizeof(win::TIcmpEchoReply) + static_cast<size_t>(size), 0);

    if (FOnEchoRequest) FOnEchoRequest(this);

    win::TIPOptionInformation options{};
    options.Ttl = static_cast<win::BYTE>(FTTL & 0xFF);

    result = static_cast<int>(IcmpSendEcho(hICMP, FIPAddress, request.data(), wireSize, &options, reply.data(),
                                           static_cast<win::DWORD>(sizeof(win::TIcmpEchoReply) + wireSize),
                                           static_cast<win::DWORD>(FTimeOut)));
    FLastError = win::GetLastError();
    std::memcpy(&FReply, reply.data(), sizeof FReply);

    if (FOnEchoReply) FOnEchoReply(this, result);
    return result;
}
