// The echo client TICMP: set-up and teardown, resolution, the request it
// puts on the wire and what it keeps of the reply.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <unistd.h>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "icmp.h"
#include "lab.h"
#include "platform/testing/testing.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

// True while the echo library is mapped into this process.
bool EchoLibraryLoaded() {
    void* h = ::dlopen(win::LibraryPathFor(ICMPDLL).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

std::string CreateFailure() {
    try {
        TICMP client;
    } catch (const TICMPException& e) {
        return e.what();
    }
    return {};
}

class IcmpClient : public ::testing::Test {
protected:
    win::testing::TScopedFakes fakes;
};

TEST_F(IcmpClient, DefaultsAndConstants) {
    TICMP c;
    EXPECT_EQ(c.FSize, 56);
    EXPECT_EQ(c.FTimeOut, 4000);
    EXPECT_EQ(c.FTTL, 64);
    EXPECT_NE(c.hICMP, win::INVALID_HANDLE_VALUE);
    EXPECT_NE(c.hICMPdll, nullptr);
    EXPECT_FALSE(c.FAddrResolved);
    EXPECT_EQ(c.FIPAddress, 0u);
    EXPECT_EQ(ICMPVERSION, 102);
    EXPECT_EQ(std::strlen(TICMP::kBanner), 45u);
    for (const char* p = TICMP::kBanner; *p; ++p) EXPECT_TRUE(*p >= 0x20 && *p < 0x7F);
    EXPECT_EQ(MinInteger(3, -4), -4);
    EXPECT_EQ(MinInteger(45, 56), 45);
}

TEST_F(IcmpClient, WinsockStartupFailure) {
    int before = win::WSAStartupCount();
    win::testing::FailStartup(true);
    EXPECT_EQ(CreateFailure(), "Error initialising Winsock");
    EXPECT_EQ(win::WSAStartupCount(), before);
    EXPECT_FALSE(EchoLibraryLoaded());
}

TEST_F(IcmpClient, LibraryMissing) {
    const fs::path empty = sodrel_test::ScratchDirectory("sodrel-empty");
    win::testing::SetLibraryDirectory(empty.string());
    int before = win::WSAStartupCount();
    int fds = lab::OpenDescriptorCount();
    EXPECT_EQ(CreateFailure(), "Unable to register icmp.dll");
    EXPECT_EQ(win::WSAStartupCount(), before);
    EXPECT_EQ(lab::OpenDescriptorCount(), fds);
}

TEST_F(IcmpClient, LibraryLackingAnEntryPoint) {
    // A library of the right name that exports only two of the three entries.
    fs::path dir = fs::path(SODREL_STUB_DIR);
    win::testing::SetLibraryDirectory(dir.string());
    int before = win::WSAStartupCount();
    int fds = lab::OpenDescriptorCount();
    EXPECT_EQ(CreateFailure(), "Error loading dll functions");
    EXPECT_EQ(win::WSAStartupCount(), before);
    EXPECT_EQ(lab::OpenDescriptorCount(), fds);
    void* still = ::dlopen((dir / "libicmp.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "the stub library stayed loaded";
    if (still) ::dlclose(still);
}

TEST_F(IcmpClient, NoEchoHandle) {
    // In a namespace of its own, with unprivileged ping closed and
    // CAP_NET_RAW dropped, no ICMP socket can be opened at all. The message
    // begins as always, then names the cause and the remedy.
    int rc = lab::InFreshNamespace([] {
        if (!lab::DropNetRaw()) return 100;
        int before = win::WSAStartupCount();
        int fds = lab::OpenDescriptorCount();
        const std::string message = CreateFailure();
        std::fprintf(stderr, "%s\n", message.c_str());
        for (const std::string& part :
             {std::string("Unable to get ping handle. "), "your group is " + std::to_string(::getegid()),
              std::string("net.ipv4.ping_group_range is \""),
              std::string("; open it with: sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"")})
            if (message.find(part) == std::string::npos) return 1;
        if (message.rfind("Unable to get ping handle. ", 0) != 0) return 1;
        if (win::WSAStartupCount() != before) return 2;
        if (lab::OpenDescriptorCount() != fds) return 3;
        if (EchoLibraryLoaded()) return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(IcmpClient, DestroyReleasesEverything) {
    int before = win::WSAStartupCount();
    int fds = lab::OpenDescriptorCount();
    {
        TICMP c;
        EXPECT_EQ(win::WSAStartupCount(), before + 1);
        EXPECT_TRUE(EchoLibraryLoaded());
    }
    EXPECT_EQ(win::WSAStartupCount(), before);
    EXPECT_EQ(lab::OpenDescriptorCount(), fds);
    EXPECT_FALSE(EchoLibraryLoaded());
}

TEST_F(IcmpClient, UnresolvableTargetSendsNothing) {
    REQUIRE_PRIVATE_NET();
    TICMP c;
    std::vector<std::string> shown;
    int requests = 0;
    c.FOnDisplay = [&](TICMP*, const std::string& m) { shown.push_back(m); };
    c.FOnEchoRequest = [&](TICMP*) { ++requests; };
    win::TIcmpEchoReply before = c.FReply;
    before.Status = 777;
    c.FReply = before;
    c.SetAddress("no-such-host.invalid");
    EXPECT_EQ(c.Ping(), 0);
    EXPECT_EQ(c.FLastError, win::IP_BAD_DESTINATION);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(c.FReply.Status, 777u) << "a request never sent leaves the reply alone";
    EXPECT_EQ(c.FIPAddress, win::INADDR_NONE_VALUE);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Unable to resolve no-such-host.invalid");
    EXPECT_EQ(shown[1], "Invalid host address");
}

TEST_F(IcmpClient, SameTargetResolvesOnceFailedResolutionIsRetried) {
    REQUIRE_PRIVATE_NET();
    TICMP c;
    c.FTimeOut = 500;
    win::testing::SetHostAddresses("labhost", {"127.0.0.1"});
    c.SetAddress("labhost");
    EXPECT_EQ(c.Ping(), 1);
    EXPECT_EQ(c.FHostIP, "127.0.0.1");
    // The name now means something else; the same text keeps the resolution.
    win::testing::SetHostAddresses("labhost", {"127.0.0.2"});
    c.SetAddress("labhost");
    EXPECT_EQ(c.Ping(), 1);
    EXPECT_EQ(c.FHostIP, "127.0.0.1");
    // A text differing only in case is a new target.
    c.SetAddress("LABHOST");
    c.Ping();
    EXPECT_FALSE(c.FAddrResolved);

    c.SetAddress("ghost");
    EXPECT_EQ(c.Ping(), 0);
    EXPECT_FALSE(c.FAddrResolved);
    win::testing::SetHostAddresses("ghost", {"127.0.0.3"});
    c.SetAddress("ghost");
    EXPECT_EQ(c.Ping(), 1);
    EXPECT_EQ(c.FHostIP, "127.0.0.3");
    EXPECT_EQ(c.FHostName, "ghost");
}

TEST_F(IcmpClient, DottedAddressNeedsNoLookup) {
    REQUIRE_PRIVATE_NET();
    TICMP c;
    c.SetAddress("127.0.0.9");
    c.FTimeOut = 500;
    EXPECT_EQ(c.Ping(), 1);
    EXPECT_EQ(c.FReply.Status, win::IP_SUCCESS);
    EXPECT_EQ(c.FHostName, "127.0.0.9");
    EXPECT_EQ(c.FHostIP, "127.0.0.9");
}

TEST_F(IcmpClient, RequestDataIsTheBannerPaddedWithSpaces) {
    REQUIRE_PRIVATE_NET();
    REQUIRE_TUN();
    lab::TunResponder tun({lab::Act::Answer});
    TICMP c;
    c.FTimeOut = 500;
    int replies = -1;
    c.FOnEchoReply = [&](TICMP*, int n) { replies = n; };
    c.SetAddress(lab::Addr(lab::kTunPrefix, 5));
    c.FSize = 32;
    EXPECT_EQ(c.Ping(), 1);
    EXPECT_EQ(replies, 1);
    c.FSize = 56;
    EXPECT_EQ(c.Ping(), 1);
    c.FSize = 0;
    EXPECT_EQ(c.Ping(), 1);
    auto seen = tun.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::string(seen[0].data.begin(), seen[0].data.end()), std::string(TICMP::kBanner, 32));
    EXPECT_EQ(std::string(seen[1].data.begin(), seen[1].data.end()),
              std::string(TICMP::kBanner) + std::string(11, ' '));
    EXPECT_TRUE(seen[2].data.empty());
    for (const auto& r : seen) EXPECT_EQ(r.ttl, 64);
}

TEST_F(IcmpClient, TimeOutStillUpdatesTheReplyAndNothingIsCredited) {
    REQUIRE_PRIVATE_NET();
    TICMP c;
    c.FReply.Status = 777;
    c.FSize = 32;
    c.FTimeOut = 50;
    c.SetAddress(lab::Addr(lab::kSilentPrefix, 4));
    EXPECT_EQ(c.Ping(), 0);
    EXPECT_EQ(c.FLastError, win::IP_REQ_TIMED_OUT);
    EXPECT_EQ(c.FReply.Status, 0u);
}

TEST_F(IcmpClient, ErrorStatusesReachTheClient) {
    REQUIRE_PRIVATE_NET();
    TICMP c;
    c.FTimeOut = 500;
    c.SetAddress(lab::Addr(lab::kLabPrefix, 200));
    EXPECT_TRUE(lab::WithRouterErrorBudget([&] { return c.Ping() == 1; }));
    EXPECT_EQ(c.FReply.Status, win::IP_DEST_HOST_UNREACHABLE);
    c.SetAddress(lab::Addr(lab::kLabPrefix, lab::kLabForwardedSilent));
    c.FTTL = 1;
    EXPECT_EQ(c.Ping(), 1);
    EXPECT_EQ(c.FReply.Status, win::IP_TTL_EXPIRED_TRANSIT);
}

}  // namespace
