// The private test network: the segments tests/labnet.sh builds, and a
// scripted responder behind a TUN device. Every test that can send a packet
// calls RequirePrivateNet() first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lab {

// Segment behind the hosts namespace (see tests/labnet.sh).
inline const std::string kLabPrefix = "192.0.2";
inline const std::set<int> kLabAnswering = {1, 2, 3, 17, 64, 100, 150, 250};
constexpr int kLabUnreachableFirst = 192, kLabUnreachableLast = 223;  // host unreachable
constexpr int kLabProhibitedFirst = 224, kLabProhibitedLast = 239;    // admin. prohibited
constexpr int kLabForwardedSilent = 170;                              // forwarded into silence: TTL 1 expires
// Segment that swallows everything.
inline const std::string kSilentPrefix = "203.0.113";
// Directly connected segment (the bridge link0, ours at kLinkOwn): one host
// answers echo, one answers ARP only; no one else is there.
inline const std::string kLinkPrefix = "198.18.7";
constexpr int kLinkAnswering = 10, kLinkArpOnly = 20, kLinkOwn = 254;
inline const std::string kLinkAnsweringCard = "00:00:5e:00:53:10";
inline const std::string kLinkArpOnlyCard = "00:00:5e:00:53:20";
// Segment of the TUN responder.
inline const std::string kTunPrefix = "198.51.100";

inline std::string Addr(const std::string& prefix, int host) { return prefix + "." + std::to_string(host); }
std::uint32_t NetAddr(const std::string& prefix, int host);  // network order

// Brings lab host kLabPrefix.n (1 to 191) up, answering echo, or takes it
// down into the silence of the rest of the segment, through the switch
// labnet.sh runs (tests/labhosts.py). Empty when done; else why not. Only
// a test in a test network of its own switches hosts.
std::string SwitchLabHost(int n, bool up);

// Gives the link segment's host `name` ("loud", "quiet", or "spare", plugged
// in with the card 00:00:5e:00:53:40 and no address) the address
// kLinkPrefix.n alone, or none for n 0, its card unchanged; this side's
// neighbour table of the link then starts afresh. Empty when done; else why
// not. Only a test in a test network of its own moves them.
std::string MoveLinkHost(const std::string& name, int n);
inline const std::string kLinkSpareCard = "00:00:5e:00:53:40";

// Empty when this process runs inside the test network; else why not.
std::string WhyNotPrivateNet();

// Abort the test unless inside the private test network.
#define REQUIRE_PRIVATE_NET()                       \
    do {                                            \
        std::string why_ = lab::WhyNotPrivateNet(); \
        ASSERT_TRUE(why_.empty()) << why_;          \
    } while (0)

// An echo request as the responder saw it on the wire.
struct Request {
    std::uint32_t source = 0, destination = 0;  // network order
    std::uint8_t ttl = 0;
    std::uint16_t ident = 0, sequence = 0;
    std::vector<std::uint8_t> data;
    int host() const { return static_cast<int>(destination >> 24); }
};

enum class Act {
    Answer,         // echo reply at once
    Late,           // echo reply after `delayMs`
    Never,          // nothing
    Twice,          // two identical echo replies
    WrongIdent,     // reply with identifier + 1
    WrongSequence,  // reply with sequence + 1
    OtherSource,    // reply coming from host `other`
    Unreachable,    // destination unreachable, code `code`, quoting the request
    TimeExceeded,   // time exceeded in transit, quoting the request
    Truncated,      // reply cut inside its ICMP header
    Malformed,      // reply with a broken ICMP checksum
};

struct Rule {
    Act act = Act::Answer;
    int delayMs = 0;
    int other = 0;
    int code = 1;
    int repeat = 1;  // copies of whatever the act sends (a flood)
};

// Why this user cannot have a TUN device here: not empty only where
// /dev/net/tun refuses the user by its permissions (an ordinary user, on a
// machine that keeps the device root's). Everything else is left for the
// responder to fail on.
std::string WhyNoTun();
#define REQUIRE_TUN()                            \
    do {                                         \
        std::string why_ = lab::WhyNoTun();      \
        if (!why_.empty()) GTEST_SKIP() << why_; \
    } while (0)

// Owns the TUN device "sodtun0" routing kTunPrefix.0/24 while it lives, and
// threads that answer echo requests per the script, one kept on each
// processor this process may use: a request is answered as soon as any of
// them runs, so one processor taken away for a while (by a busy machine, or
// by the host of a virtual one) no longer makes a prompt host look late;
// all of them taken at once still can. One at a time per namespace (ctest
// runs its users under one resource lock).
class TunResponder {
public:
    explicit TunResponder(Rule fallback = {Act::Never});
    ~TunResponder();
    TunResponder(const TunResponder&) = delete;
    TunResponder& operator=(const TunResponder&) = delete;

    void Script(int host, Rule rule);
    std::vector<Request> Seen() const;
    // Waits up to `ms` for at least `count` requests.
    bool WaitSeen(std::size_t count, int ms) const;

private:
    void Loop(int cpu);
    void Respond(const Request& req, const std::vector<std::uint8_t>& packet);
    void Emit(std::vector<std::uint8_t> packet, int delayMs, int copies);

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Rule fallback_;
    std::map<int, Rule> rules_;
    std::vector<Request> seen_;
    std::multimap<long long, std::vector<std::uint8_t>> pending_;  // due time (ms) -> packet
    std::vector<std::thread> threads_;
};

// Count of open file descriptors of this process.
int OpenDescriptorCount();

// Threads of this process, and its resident memory in KiB.
int ThreadCount();
long ResidentKiB();
// A number of this process's /proc status ("Threads", "VmRSS", "FDSize"); -1
// where it has none.
long StatusField(const char* name);

// Runs `body` in a child process inside a fresh network namespace with lo up
// and unprivileged ping closed (the kernel's default there); returns the
// child's exit code, or 200 when it did not exit normally.
int InFreshNamespace(const std::function<int()>& body);

// The hosts namespace sends "unreachable" and "prohibited" errors through
// the kernel's route-error limiter (5 at once, then 1 a second, per sender;
// not adjustable from a namespace). A test that needs one of those errors
// tries up to `tries` times, waiting for a token in between.
bool WithRouterErrorBudget(const std::function<bool()>& attempt, int tries = 7);

// Drops CAP_NET_RAW from the calling process.
bool DropNetRaw();

// Opens ICMP datagram sockets to the calling process's group in the current
// network namespace (net.ipv4.ping_group_range).
bool OpenPingToOwnGroup();

// True when the calling process may open a raw ICMP socket (CAP_NET_RAW).
bool HasRawSockets();

}  // namespace lab
