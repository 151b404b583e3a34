// The ICMP echo library (libicmp.so, loaded by the name "icmp.dll").
//
// Each handle owns one socket: an ICMP datagram socket where the system
// allows unprivileged ping (net.ipv4.ping_group_range), else a raw ICMP
// socket (needs CAP_NET_RAW). A call sends one echo request and waits, until
// one deadline, for the reply that matches its identifier, sequence number and
// destination; everything else that arrives meanwhile is read and dropped.
//
// ICMP errors are reported as one reply whose Status names the error (see
// echorules::StatusForError for the mapping of every unreachable code: the
// administratively prohibited codes 10 and 13 report IP_DEST_HOST_UNREACHABLE,
// code 9 IP_DEST_NET_UNREACHABLE). On a datagram socket they come from the
// socket's error queue (IP_RECVERR); on a raw socket as ordinary packets that
// quote our request.
//
// The last error after a call is in Windows' number space (winsock.h): IP_*
// for what the echo came to, WSAE* for what the system refused, never a raw
// errno.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/echo/echorules.h"
#include "platform/echo/icmpwire.h"
#include "platform/echo/ipexport.h"
#include "platform/services/winsock.h"

using namespace win;

namespace {

struct EchoHandle {
    int fd = -1;
    bool raw = false;
    std::uint16_t ident = 0;
    std::uint16_t sequence = 0;
    int ttl = -1;  // last values set on the socket, to skip needless calls
    int tos = -1;
    int pmtu = -1;
};

std::atomic<std::uint16_t> g_rawIdent{0};

// The datagram ICMP socket where the system allows it, else a raw one. -1
// with errno set when neither can be had.
int OpenSocket(bool& raw) {
    raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (fd >= 0) return fd;
    switch (errno) {
        case EACCES:           // our group is outside net.ipv4.ping_group_range
        case EPERM:            // the same, as some kernels and sandboxes say it
        case EAFNOSUPPORT:     // a kernel built without ICMP datagram sockets
        case EPROTONOSUPPORT:  // the same, for the protocol
            break;             // a raw socket may still be allowed (CAP_NET_RAW)
        default:
            // Out of descriptors (EMFILE, ENFILE) or memory (ENOBUFS,
            // ENOMEM): a raw socket would fail alike, and its EPERM would
            // hide the real cause.
            return -1;
    }
    raw = true;
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
}

bool SetInt(int fd, int level, int name, int value) { return ::setsockopt(fd, level, name, &value, sizeof value) == 0; }

// Everything the handle's socket needs for every request. False with errno
// set when the socket cannot work as the library needs it.
bool Configure(EchoHandle& h) {
    // ICMP errors and local delivery failures come through the error queue:
    // without it unreachable hosts would look silent.
    if (!SetInt(h.fd, SOL_IP, IP_RECVERR, 1)) return false;
    // The reply's TTL for the reply record's Options.Ttl. Only informative:
    // without it the record says 0, and nothing in the program reads it.
    SetInt(h.fd, SOL_IP, IP_RECVTTL, 1);
    // Arrival stamps from the kernel, so an answer that came after the
    // time-out is late however soon this thread gets to read it. Without
    // them every answer is judged by when it is read (echorules::InTime),
    // which can only err towards "late".
    SetInt(h.fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    if (h.raw) {
        // Let only what can answer an echo through: replies and errors. Only
        // a saving: without it the rest is read and dropped by the matching.
        icmp_filter filter{};
        filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                        (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
        ::setsockopt(h.fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        // Distinct per handle within the process, mixed with the pid across processes.
        h.ident = static_cast<std::uint16_t>(::getpid() * 2654435761u + g_rawIdent.fetch_add(1) * 40503u);
        return true;
    }
    // The kernel uses the socket's local "port" as the identifier.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::bind(h.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    socklen_t len = sizeof local;
    if (::getsockname(h.fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return false;
    h.ident = ntohs(local.sin_port);
    return true;
}

// Puts the request's options on the socket. False with errno set when one
// of them cannot be set: the request must then not go out with another value.
bool SetOptions(EchoHandle& h, const TIPOptionInformation* options) {
    // TTL 0 (or no options) means the system's default, as -1 does for IP_TTL.
    int ttl = options && options->Ttl ? options->Ttl : -1;
    if (ttl != h.ttl) {
        if (!SetInt(h.fd, SOL_IP, IP_TTL, ttl)) return false;
        h.ttl = ttl;
    }
    int tos = options ? options->Tos : 0;
    if (tos != h.tos) {
        if (!SetInt(h.fd, SOL_IP, IP_TOS, tos)) return false;
        h.tos = tos;
    }
    // "Don't fragment" only when asked for: a request larger than the path
    // is then refused rather than fragmented.
    int pmtu = options && (options->Flags & IP_FLAG_DF) ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (pmtu != h.pmtu) {
        if (!SetInt(h.fd, SOL_IP, IP_MTU_DISCOVER, pmtu)) return false;
        h.pmtu = pmtu;
    }
    return true;
}

struct Outcome {
    enum { Pending, Reply, LocalError } state = Pending;
    DWORD error = 0;
};

// Copies an answer into the caller's buffer: one reply record, then the
// echoed bytes (as many as fit).
void StoreReply(const icmpwire::Answer& a, DWORD status, DWORD rtt, void* buffer, DWORD size) {
    auto* reply = static_cast<TIcmpEchoReply*>(buffer);
    std::memset(reply, 0, sizeof *reply);
    reply->Address = a.from;
    reply->Status = status;
    reply->RTT = rtt;
    auto* data = static_cast<std::uint8_t*>(buffer) + sizeof(TIcmpEchoReply);
    std::size_t room = size - sizeof(TIcmpEchoReply);
    std::size_t n =
        a.kind == icmpwire::Answer::Echo ? std::min<std::size_t>({a.dataSize, room, std::size_t{0xFFFF}}) : 0;
    if (n) std::memcpy(data, a.data, n);
    reply->DataSize = static_cast<WORD>(n);
    reply->Data = data;
    reply->Options.Ttl = a.ttl;
}

std::uint8_t TtlFromControl(msghdr& msg) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int ttl;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            return static_cast<std::uint8_t>(ttl);
        }
    }
    return 0;
}

// One message off the socket, or off its error queue, without waiting.
// Returns its length, or -1 when nothing is left (or a pending socket error
// was cleared by the read; its details are then in the error queue). `addr`
// is the sender, or for the error queue the target of our request.
struct Message {
    sockaddr_in addr{};
    msghdr msg{};
};
ssize_t ReceiveOne(int fd, int flags, std::uint8_t* buf, std::size_t len, std::uint8_t* control, std::size_t clen,
                   Message& m) {
    iovec iov{buf, len};
    m.addr = {};
    m.msg = {};
    m.msg.msg_name = &m.addr;
    m.msg.msg_namelen = sizeof m.addr;
    m.msg.msg_iov = &iov;
    m.msg.msg_iovlen = 1;
    m.msg.msg_control = control;
    m.msg.msg_controllen = clen;
    ssize_t n;
    do n = ::recvmsg(fd, &m.msg, flags | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : std::min<ssize_t>(n, static_cast<ssize_t>(len));
}

// The time one request may wait for its answer.
struct Wait {
    echorules::ClockPair sent;
    DWORD timeout;
};

// Whether the message arrived within the time-out (see echorules::InTime),
// and the round trip in milliseconds.
bool InTime(msghdr& msg, const Wait& w, DWORD& rtt) {
    std::optional<std::int64_t> stamp;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec at;
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            stamp = static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
        }
    }
    return echorules::InTime(w.sent, echorules::Now(), stamp, w.timeout, rtt);
}

// Our request was answered: the reply goes into the caller's buffer.
Outcome Answered(const icmpwire::Answer& a, DWORD status, DWORD rtt, void* buffer, DWORD size) {
    StoreReply(a, status, rtt, buffer, size);
    return {Outcome::Reply, 0};
}

// Reads everything waiting on the socket; stops at the first packet that
// answers our request.
Outcome DrainPackets(EchoHandle& h, const icmpwire::Expect& want, const Wait& wait, void* buffer, DWORD size) {
    alignas(8) std::uint8_t packet[65536];
    alignas(8) std::uint8_t control[512];
    Message m;
    for (ssize_t n; (n = ReceiveOne(h.fd, 0, packet, sizeof packet, control, sizeof control, m)) >= 0;) {
        auto len = static_cast<std::size_t>(n);
        icmpwire::Answer a = h.raw ? icmpwire::ParseRawPacket(packet, len, want)
                                   : icmpwire::ParseDatagram(packet, len, m.addr.sin_addr.s_addr, want);
        DWORD rtt = 0;
        if (a.kind == icmpwire::Answer::None || !InTime(m.msg, wait, rtt)) continue;
        if (!h.raw) a.ttl = TtlFromControl(m.msg);
        return Answered(a, a.kind == icmpwire::Answer::Echo ? IP_SUCCESS : echorules::StatusForError(a.type, a.code),
                        rtt, buffer, size);
    }
    return {};
}

// Reads the socket's error queue: ICMP errors (datagram sockets) and local
// delivery failures (both kinds) that concern our request.
Outcome DrainErrors(EchoHandle& h, const icmpwire::Expect& want, const Wait& wait, void* buffer, DWORD size) {
    alignas(8) std::uint8_t payload[2048];
    alignas(8) std::uint8_t control[512];
    Message m;
    for (ssize_t n; (n = ReceiveOne(h.fd, MSG_ERRQUEUE, payload, sizeof payload, control, sizeof control, m)) >= 0;) {
        const sock_extended_err* ee = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m.msg); c; c = CMSG_NXTHDR(&m.msg, c))
            if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR &&
                c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err)))
                ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        if (!ee || m.addr.sin_addr.s_addr != want.destination) continue;
        auto len = static_cast<std::size_t>(n);
        // The queue returns the ICMP message we sent; should a raw socket
        // return it with its IP header, skip that (an echo request never
        // starts like an IPv4 header).
        const std::uint8_t* icmp = payload;
        if (h.raw && len >= 20 && (payload[0] >> 4) == 4) {
            std::size_t ihl = static_cast<std::size_t>(payload[0] & 0x0F) * 4;
            if (ihl > len) continue;
            icmp += ihl;
            len -= ihl;
        }
        DWORD rtt = 0;
        if (!icmpwire::IsOurRequest(icmp, len, want) || !InTime(m.msg, wait, rtt)) continue;
        if (ee->ee_origin == SO_EE_ORIGIN_ICMP) {
            // A raw socket also gets the error as a packet; take it here once.
            icmpwire::Answer a;
            a.kind = icmpwire::Answer::Error;
            a.type = ee->ee_type;
            a.code = ee->ee_code;
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee));
            if (offender->sin_family == AF_INET) a.from = offender->sin_addr.s_addr;
            return Answered(a, echorules::StatusForError(a.type, a.code), rtt, buffer, size);
        }
        if (ee->ee_origin == SO_EE_ORIGIN_LOCAL)
            return {Outcome::LocalError, WSAErrorFromErrno(static_cast<int>(ee->ee_errno))};
    }
    return {};
}

}  // namespace

extern "C" {

HANDLE IcmpCreateFile() {
    auto* h = new (std::nothrow) EchoHandle;
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    h->fd = OpenSocket(h->raw);
    if (h->fd < 0 || !Configure(*h)) {
        DWORD err = WSAErrorFromErrno(errno);
        if (h->fd >= 0) ::close(h->fd);
        delete h;
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

BOOL IcmpCloseHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto* h = static_cast<EchoHandle*>(handle);
    ::close(h->fd);
    delete h;
    return 1;
}

DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destination, void* requestData, WORD requestSize,
                   TIPOptionInformation* requestOptions, void* replyBuffer, DWORD replySize, DWORD timeout) {
    if (!icmpHandle || icmpHandle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (requestSize && !requestData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Room for one reply record and the echo of our data.
    if (!replyBuffer || replySize < sizeof(TIcmpEchoReply) + requestSize) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    auto& h = *static_cast<EchoHandle*>(icmpHandle);
    if (!SetOptions(h, requestOptions)) {
        // Not sent: the reply record says why in the echo's terms, the last
        // error in the system's.
        DWORD err = WSAErrorFromErrno(errno);
        auto* reply = static_cast<TIcmpEchoReply*>(replyBuffer);
        std::memset(reply, 0, sizeof *reply);
        reply->Address = destination;
        reply->Status = IP_BAD_OPTION;
        SetLastError(err);
        return 0;
    }

    icmpwire::Expect want{destination, h.ident, ++h.sequence};
    auto request = icmpwire::BuildEchoRequest(want.ident, want.sequence, requestData, requestSize);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;

    // Anything already queued is stale (late answers to earlier requests).
    alignas(8) std::uint8_t sink[1];
    while (::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT | MSG_TRUNC) >= 0 || errno == EINTR) {
    }
    while (::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT | MSG_TRUNC | MSG_ERRQUEUE) >= 0 || errno == EINTR) {
    }

    const Wait wait{echorules::Now(), timeout};
    // On the monotonic clock, in 64 bits: any 32-bit time-out fits.
    const std::int64_t deadline = wait.sent.mono + static_cast<std::int64_t>(timeout) * 1'000'000;
    ssize_t n;
    do {
        n = ::sendto(h.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastError(WSAErrorFromErrno(errno));
        return 0;
    }

    for (;;) {
        Outcome o = DrainErrors(h, want, wait, replyBuffer, replySize);
        if (o.state == Outcome::Pending) o = DrainPackets(h, want, wait, replyBuffer, replySize);
        if (o.state == Outcome::Reply) {
            SetLastError(0);
            return 1;
        }
        if (o.state == Outcome::LocalError) {
            SetLastError(o.error);
            return 0;
        }
        // Rounded up: the call never gives up before its time-out. A wait
        // longer than poll can take in one go (INT_MAX ms, some 24.8 days)
        // goes in steps.
        const std::int64_t leftNs = deadline - echorules::Now().mono;
        if (leftNs <= 0) break;
        const std::int64_t left = (leftNs + 999'999) / 1'000'000;
        pollfd pfd{h.fd, POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    }
    SetLastError(IP_REQ_TIMED_OUT);
    return 0;
}

}  // extern "C"
