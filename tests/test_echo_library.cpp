// The echo library against real networks: loopback, the hosts namespace
// behind the veth pair, and the scripted TUN responder.
#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "lab.h"
#include "platform/echo/ipexport.h"
#include "platform/services/winsock.h"

using namespace win;

namespace {

struct Result {
    DWORD replies = 0;
    DWORD lastError = 0;
    TIcmpEchoReply reply{};
    std::vector<std::uint8_t> echoed;
    long long ms = 0;
};

class Echo {
public:
    Echo() : h_(IcmpCreateFile()) {}
    ~Echo() {
        if (h_ != INVALID_HANDLE_VALUE) IcmpCloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

    Result Send(DWORD destination, DWORD timeout, int size = 32, BYTE ttl = 64, BYTE flags = 0, int room = 0) {
        std::vector<char> data(static_cast<size_t>(size), 'x');
        std::vector<std::uint8_t> buffer(sizeof(TIcmpEchoReply) + static_cast<size_t>(size + room));
        TIPOptionInformation options{};
        options.Ttl = ttl;
        options.Flags = flags;
        Result r;
        auto t0 = std::chrono::steady_clock::now();
        r.replies = IcmpSendEcho(h_, destination, data.data(), static_cast<WORD>(size), &options, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), timeout);
        r.lastError = GetLastError();
        r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::memcpy(&r.reply, buffer.data(), sizeof r.reply);
        if (r.replies == 1 && r.reply.Data)
            r.echoed.assign(static_cast<std::uint8_t*>(r.reply.Data),
                            static_cast<std::uint8_t*>(r.reply.Data) + r.reply.DataSize);
        return r;
    }
    HANDLE handle() const { return h_; }

private:
    HANDLE h_;
};

class EchoLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PRIVATE_NET();
        // The run without privilege (test_echo_library_unprivileged) shows
        // the datagram path at work: no raw socket may be at hand there.
        if (std::getenv("SODREL_EXPECT_NO_PRIVILEGE")) {
            ASSERT_FALSE(lab::HasRawSockets()) << "this run was to have no CAP_NET_RAW";
        }
    }
};

TEST_F(EchoLibrary, LoopbackAnswersWithOurData) {
    Echo e;
    ASSERT_TRUE(e.ok());
    Result r = e.Send(inet_addr("127.0.0.1"), 1000, 32);
    ASSERT_EQ(r.replies, 1u);
    EXPECT_EQ(r.reply.Status, IP_SUCCESS);
    EXPECT_EQ(r.reply.Address, inet_addr("127.0.0.1"));
    EXPECT_EQ(r.echoed, std::vector<std::uint8_t>(32, 'x'));
    // Any address of 127/8 answers.
    EXPECT_EQ(e.Send(inet_addr("127.0.0.254"), 1000).replies, 1u);
}

struct LabCase {
    int host;
    DWORD replies;
    DWORD status;
};

TEST_F(EchoLibrary, LabSegmentAnswersFailsAndStaysSilent) {
    Echo e;
    ASSERT_TRUE(e.ok());
    const LabCase cases[] = {
        {1, 1, IP_SUCCESS},
        {250, 1, IP_SUCCESS},
        {200, 1, IP_DEST_HOST_UNREACHABLE},  // route "unreachable"
        {230, 1, IP_DEST_HOST_UNREACHABLE},  // route "prohibit": code 13, reported as host unreachable
        {9, 0, 0},                           // forwarded into silence
    };
    for (const auto& c : cases) {
        Result r;
        lab::WithRouterErrorBudget([&] {
            r = e.Send(lab::NetAddr(lab::kLabPrefix, c.host), 300);
            return r.replies == c.replies;
        });
        EXPECT_EQ(r.replies, c.replies) << "host " << c.host;
        if (c.replies) {
            EXPECT_EQ(r.reply.Status, c.status) << "host " << c.host;
        } else {
            EXPECT_EQ(r.lastError, IP_REQ_TIMED_OUT) << "host " << c.host;
        }
    }
}

TEST_F(EchoLibrary, SilentHostTimesOutAfterTheTimeOut) {
    Echo e;
    ASSERT_TRUE(e.ok());
    Result r = e.Send(lab::NetAddr(lab::kSilentPrefix, 9), 200);
    EXPECT_EQ(r.replies, 0u);
    EXPECT_EQ(r.lastError, IP_REQ_TIMED_OUT);
    EXPECT_GE(r.ms, 199);
    EXPECT_LT(r.ms, 200 + 500);  // generous: only "not much more"
}

TEST_F(EchoLibrary, TtlIsAppliedTtlOneExpiresAtTheRouter) {
    Echo e;
    ASSERT_TRUE(e.ok());
    DWORD target = lab::NetAddr(lab::kLabPrefix, lab::kLabForwardedSilent);
    Result r = e.Send(target, 500, 32, 1);
    ASSERT_EQ(r.replies, 1u);
    EXPECT_EQ(r.reply.Status, IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(r.reply.Address, inet_addr("169.254.77.2"));  // the router, not the target
}

// The kernel refuses setsockopt(level, name) to this process from now on,
// with EPERM, as a sandbox or a security module might.
bool RefuseSocketOption(int level, int name) {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsockopt, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),  // low half: little-endian
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(level), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(name), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `body` in a child process (whatever it does to itself stays there)
// and brings its result back.
Result InChild(const std::function<Result()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Result r = body();
        DWORD out[3] = {r.replies, r.lastError, r.reply.Status};
        ssize_t written = ::write(fds[1], out, sizeof out);
        ::_exit(written == sizeof out ? 0 : 1);
    }
    ::close(fds[1]);
    DWORD in[3] = {99, 99, 99};
    ssize_t got = ::read(fds[0], in, sizeof in);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    if (got == sizeof in) {
        r.replies = in[0];
        r.lastError = in[1];
        r.reply.Status = in[2];
    }
    return r;
}

// Requests that cannot go out as asked: nothing is sent, the call returns
// 0, and the last error says why in Windows' numbers.
TEST_F(EchoLibrary, RequestsThatCannotGoOutAsAskedAreNotSent) {
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Answer});
    const DWORD tunHost = lab::NetAddr(lab::kTunPrefix, 5);
    struct {
        const char* name;
        std::function<Result(Echo&)> send;
        DWORD replies, lastError, status;
    } const cases[] = {
        {"no route to the address", [](Echo& e) { return e.Send(inet_addr("100.64.0.1"), 1000); }, 0, WSAENETUNREACH,
         0},
        {"reply buffer too small", [&](Echo& e) { return e.Send(tunHost, 200, 32, 64, 0, -1); }, 0, IP_BUF_TOO_SMALL,
         0},
        {"TTL refused by the system",
         [&](Echo& e) {
             if (!RefuseSocketOption(SOL_IP, IP_TTL)) return Result{};
             return e.Send(tunHost, 200, 32, 9);
         },
         0, WSAEACCES, IP_BAD_OPTION},
        {"don't fragment, larger than the path", [&](Echo& e) { return e.Send(tunHost, 200, 2000, 64, IP_FLAG_DF); }, 0,
         WSAEMSGSIZE, 0},
    };
    for (const auto& c : cases) {
        Result r = InChild([&] {
            Echo e;
            return e.ok() ? c.send(e) : Result{};
        });
        EXPECT_EQ(r.replies, c.replies) << c.name;
        EXPECT_EQ(r.lastError, c.lastError) << c.name;
        EXPECT_EQ(r.reply.Status, c.status) << c.name;
    }
    EXPECT_FALSE(tun.WaitSeen(1, 100)) << "a request went out";
    // Without "don't fragment" the large request goes out in fragments.
    Echo e;
    Result big = e.Send(lab::NetAddr(lab::kLabPrefix, 1), 500, 2000);
    EXPECT_EQ(big.replies, 1u);
    EXPECT_EQ(big.echoed.size(), 2000u);
}

TEST_F(EchoLibrary, WireCarriesTtlIdentifierAndIncreasingSequence) {
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Answer});
    Echo e;
    EXPECT_EQ(e.Send(lab::NetAddr(lab::kTunPrefix, 5), 500).replies, 1u);
    EXPECT_EQ(e.Send(lab::NetAddr(lab::kTunPrefix, 6), 500, 32, 9).replies, 1u);
    auto seen = tun.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].ttl, 64);
    EXPECT_EQ(seen[1].ttl, 9);
    EXPECT_EQ(seen[0].ident, seen[1].ident);
    EXPECT_EQ(static_cast<std::uint16_t>(seen[0].sequence + 1), seen[1].sequence);
    EXPECT_EQ(seen[1].host(), 6);
}

// Each scripted misbehaviour, followed by a request to a silent host on the
// same handle: nothing of the first may be taken as an answer to the second.
struct ScriptCase {
    const char* name;
    lab::Rule rule;
    DWORD replies;  // for the request to the scripted host itself
    DWORD status;
    DWORD timeout = 60;
};

TEST_F(EchoLibrary, ScriptedAnswersAreMatchedStrictly) {
    const ScriptCase cases[] = {
        {"on time", {lab::Act::Answer}, 1, IP_SUCCESS},
        {"twice", {lab::Act::Twice}, 1, IP_SUCCESS},
        {"late", {lab::Act::Late, 120}, 0, 0},
        {"wrong identifier", {lab::Act::WrongIdent}, 0, 0},
        {"wrong sequence", {lab::Act::WrongSequence}, 0, 0},
        {"other source", {lab::Act::OtherSource, 0, 41}, 0, 0},
        {"truncated", {lab::Act::Truncated}, 0, 0},
        {"malformed", {lab::Act::Malformed}, 0, 0},
        {"host unreachable", {lab::Act::Unreachable, 0, 0, 1}, 1, IP_DEST_HOST_UNREACHABLE},
        {"port unreachable", {lab::Act::Unreachable, 0, 0, 3}, 1, IP_DEST_PORT_UNREACHABLE},
        {"time exceeded", {lab::Act::TimeExceeded}, 1, IP_TTL_EXPIRED_TRANSIT},
        // The longest time-out there is waits, and returns with the answer.
        {"late, longest time-out", {lab::Act::Late, 120}, 1, IP_SUCCESS, 0xFFFFFFFFu},
    };
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Never});
    tun.Script(20, {lab::Act::Never});
    for (const auto& c : cases) {
        tun.Script(10, c.rule);
        Echo e;
        Result first = e.Send(lab::NetAddr(lab::kTunPrefix, 10), c.timeout);
        EXPECT_EQ(first.replies, c.replies) << c.name;
        if (c.replies) {
            EXPECT_EQ(first.reply.Status, c.status) << c.name;
        }
        // Whatever the script still sends arrives while we wait on host 20.
        Result second = e.Send(lab::NetAddr(lab::kTunPrefix, 20), 250);
        EXPECT_EQ(second.replies, 0u) << c.name << ": credited to the next request";
        EXPECT_EQ(second.lastError, IP_REQ_TIMED_OUT) << c.name;
    }
}

TEST_F(EchoLibrary, UnrelatedTrafficDoesNotExtendTheDeadline) {
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Never});
    tun.Script(30, {lab::Act::Late, 150});
    Echo other, e;
    // Late answers for `other` keep arriving while `e` waits on a silent host.
    for (int i = 0; i < 5; ++i) other.Send(lab::NetAddr(lab::kTunPrefix, 30), 0);
    Result r = e.Send(lab::NetAddr(lab::kTunPrefix, 31), 200);
    EXPECT_EQ(r.replies, 0u);
    EXPECT_LT(r.ms, 200 + 500);
}

// The caller is held up (stopped) through the whole wait and reads its
// socket only afterwards: an answer that arrived after the time-out is still
// late, one that arrived in time still counts.
TEST_F(EchoLibrary, LatenessIsJudgedByArrivalNotByWhenTheCallerReadsIt) {
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Never});
    tun.Script(40, {lab::Act::Late, 100});
    tun.Script(41, {lab::Act::Late, 10});
    struct {
        int host;
        int replies;
    } const cases[] = {{40, 0}, {41, 1}};
    for (const auto& c : cases) {
        Echo e;
        ASSERT_TRUE(e.ok());
        pid_t pid = fork();
        if (pid == 0) _exit(static_cast<int>(e.Send(lab::NetAddr(lab::kTunPrefix, c.host), 50).replies));
        ::usleep(30 * 1000);
        ::kill(pid, SIGSTOP);
        ::usleep(200 * 1000);
        ::kill(pid, SIGCONT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.replies) << "host " << c.host;
    }
}

TEST_F(EchoLibrary, ThirtyThreadsEachWithItsOwnHandle) {
    std::vector<int> online(255, -1);
    std::atomic<int> next{1};
    std::vector<std::thread> threads;
    for (int t = 0; t < 30; ++t)
        threads.emplace_back([&] {
            Echo e;
            if (!e.ok()) return;
            for (int h; (h = next.fetch_add(1)) <= 254;) {
                Result r = e.Send(lab::NetAddr(lab::kLabPrefix, h), 300);
                online[static_cast<size_t>(h)] = r.replies == 1 && r.reply.Status == IP_SUCCESS;
            }
        });
    for (auto& t : threads) t.join();
    for (int h = 1; h <= 254; ++h)
        EXPECT_EQ(online[static_cast<size_t>(h)], lab::kLabAnswering.count(h) ? 1 : 0) << "host " << h;
}

// Which socket a handle gets, or why it gets none. Each case in a child
// process: a fresh network namespace has unprivileged ping closed, as
// Linux's default is.
TEST_F(EchoLibrary, HandleFallsBackToRawOnlyWhenPermissionSaysSo) {
    struct {
        const char* name;
        std::function<bool()> prepare;
        DWORD lastError;  // 0: a handle that works
    } const cases[] = {
        {"ping closed, raw allowed: raw socket", [] { return true; }, 0},
        {"ping closed, no CAP_NET_RAW", [] { return lab::DropNetRaw(); }, WSAEACCES},
        // What an ordinary user has where ICMP sockets are open to the
        // user's group: the datagram socket, no privilege at all.
        {"ping open, no CAP_NET_RAW: datagram socket", [] { return lab::OpenPingToOwnGroup() && lab::DropNetRaw(); },
         0},
        {"no descriptor left",
         [] {
             rlimit limit{};
             ::getrlimit(RLIMIT_NOFILE, &limit);
             limit.rlim_cur = 0;  // descriptors open already stay open
             return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
         },
         WSAEMFILE},
    };
    for (const auto& c : cases) {
        int rc = lab::InFreshNamespace([&] {
            if (!c.prepare()) return 10;
            Echo e;
            if (c.lastError) {
                if (e.ok()) return 11;
                DWORD err = GetLastError();
                if (err != c.lastError) std::fprintf(stderr, "%s: last error %u\n", c.name, err);
                return err == c.lastError ? 0 : 12;
            }
            if (!e.ok()) return 13;
            // On loopback a raw socket also sees our own request come by.
            for (int i = 0; i < 5; ++i) {
                Result r = e.Send(inet_addr("127.0.0.1"), 1000);
                if (r.replies != 1 || r.reply.Status != IP_SUCCESS || r.echoed.size() != 32) return 14;
            }
            // Nobody answers an unrouted address.
            return e.Send(inet_addr("100.64.0.1"), 100).replies == 0 ? 0 : 15;
        });
        EXPECT_EQ(rc, 0) << c.name;
    }
}

}  // namespace
