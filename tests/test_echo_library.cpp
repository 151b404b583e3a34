// The echo library against real networks: loopback, the hosts namespace
// behind the veth pair, and the scripted TUN responder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "lab.h"
#include "platform/ipexport.h"
#include "platform/winsock.h"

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

    Result Send(DWORD destination, int timeout, int size = 32, BYTE ttl = 64) {
        std::vector<char> data(static_cast<size_t>(size), 'x');
        std::vector<std::uint8_t> buffer(sizeof(TIcmpEchoReply) + static_cast<size_t>(size));
        TIPOptionInformation options{};
        options.Ttl = ttl;
        Result r;
        auto t0 = std::chrono::steady_clock::now();
        r.replies = IcmpSendEcho(h_, destination, data.data(), static_cast<WORD>(size), &options, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), static_cast<DWORD>(timeout));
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
    void SetUp() override { REQUIRE_PRIVATE_NET(); }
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

TEST_F(EchoLibrary, BufferTooSmallSendsNothing) {
    lab::TunResponder tun({lab::Act::Answer});
    Echo e;
    char data[32] = {};
    std::vector<std::uint8_t> buffer(sizeof(TIcmpEchoReply) + 31);
    DWORD n = IcmpSendEcho(e.handle(), lab::NetAddr(lab::kTunPrefix, 5), data, 32, nullptr, buffer.data(),
                           static_cast<DWORD>(buffer.size()), 200);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetLastError(), IP_BUF_TOO_SMALL);
    EXPECT_FALSE(tun.WaitSeen(1, 100));
}

TEST_F(EchoLibrary, LocalSendFailureNamesTheCause) {
    Echo e;
    // 100.64.0.1 has no route in the test namespace: sendto fails at once.
    Result r = e.Send(inet_addr("100.64.0.1"), 1000);
    EXPECT_EQ(r.replies, 0u);
    EXPECT_EQ(r.lastError, static_cast<DWORD>(ENETUNREACH));
    EXPECT_LT(r.ms, 500);
}

TEST_F(EchoLibrary, WireCarriesTtlIdentifierAndIncreasingSequence) {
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
    };
    lab::TunResponder tun({lab::Act::Never});
    tun.Script(20, {lab::Act::Never});
    for (const auto& c : cases) {
        tun.Script(10, c.rule);
        Echo e;
        Result first = e.Send(lab::NetAddr(lab::kTunPrefix, 10), 60);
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

TEST_F(EchoLibrary, RawSocketFallbackMatchesRepliesAndIgnoresOwnRequests) {
    int rc = lab::InFreshNamespace([] {
        Echo e;
        if (!e.ok()) return 1;
        // On loopback a raw socket also sees our own request come by.
        for (int i = 0; i < 5; ++i) {
            Result r = e.Send(inet_addr("127.0.0.1"), 1000);
            if (r.replies != 1 || r.reply.Status != IP_SUCCESS || r.echoed.size() != 32) return 2;
        }
        // Nobody answers 127.0.0.1's neighbour on an unrouted address.
        Result silent = e.Send(inet_addr("100.64.0.1"), 100);
        if (silent.replies != 0) return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
