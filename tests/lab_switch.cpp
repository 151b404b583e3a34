// The lab's switch of hosts (tests/labhosts.py), asked over UDP on
// loopback: the same from a Linux test and from a Windows one under Wine.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>

#include "lab.h"

namespace lab {

namespace {
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
struct Sockets {
    Sockets() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Sockets() { WSACleanup(); }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
struct Sockets {
    Sockets() {}  // nothing to start
};
#endif
}  // namespace

namespace {
// Asks the switch `question`; empty for "ok".
std::string AskSwitch(const std::string& question) {
    const char* port = std::getenv("SODREL_LABHOSTS_PORT");
    if (!port) return "no switch of lab hosts here: run me inside tests/labnet.sh";
    const Sockets sockets;
    const Socket s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == kNoSocket) return "no socket";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(std::atoi(port)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
#ifdef _WIN32
    DWORD wait = 5000;
#else
    timeval wait{5, 0};
#endif
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    std::string why = "no answer from the switch of lab hosts";
    if (sendto(s, question.data(), static_cast<int>(question.size()), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) == static_cast<int>(question.size())) {
        char answer[16] = {};
        const int got = static_cast<int>(recv(s, answer, sizeof answer - 1, 0));
        if (got > 0)
            why = std::string(answer, static_cast<std::size_t>(got)) == "ok" ? ""
                                                                             : "the switch says " + std::string(answer);
    }
    CloseSocket(s);
    return why;
}
}  // namespace

std::string SwitchLabHost(int n, bool up) { return AskSwitch((up ? "up " : "down ") + std::to_string(n)); }

std::string MoveLinkHost(const std::string& name, int n) { return AskSwitch("link " + name + " " + std::to_string(n)); }

}  // namespace lab
