// The echo client on Windows, over the system's icmp.dll and Winsock (Wine's,
// where CI runs it), inside the private test network of tests/labnet.sh:
// the same segments and the same answers as on Linux.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "icmp.h"
#include "lab.h"
#include "platform/testing/testing.h"

// After our own headers: the system's define names that ours declare.
#include <windows.h>

namespace {

// labnet.sh marks the processes it runs; anything else may be on a real
// network, where this test sends nothing.
#define REQUIRE_LAB_NET() ASSERT_NE(std::getenv("SODREL_LABNET"), nullptr) << "run me inside tests/labnet.sh"

std::string Addr(const std::string& prefix, int host) { return prefix + "." + std::to_string(host); }

// A directory beside this program.
std::string Beside(const char* dir) {
    char path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, n);
    return self.substr(0, self.find_last_of("\\/") + 1) + dir;
}

struct Outcome {
    int replies;
    win::DWORD status;     // of the reply, when there is one
    win::DWORD lastError;  // when there is none
};

Outcome PingOnce(TICMP& c, const std::string& address, int timeout) {
    c.SetAddress(address);
    c.FSize = 32;
    c.FTimeOut = timeout;
    int n = c.Ping();
    return {n, n == 1 ? c.FReply.Status : 0, n == 1 ? 0 : c.FLastError};
}

TEST(EchoClientOnWindows, AnswersSilenceAndErrorsAsInTheLab) {
    REQUIRE_LAB_NET();
    struct Case {
        std::string address;
        Outcome expect;
    };
    std::vector<Case> cases = {
        {"127.0.0.1", {1, win::IP_SUCCESS, 0}},
        {Addr(lab::kLabPrefix, lab::kLabForwardedSilent), {0, 0, win::IP_REQ_TIMED_OUT}},
        {Addr(lab::kSilentPrefix, 4), {0, 0, win::IP_REQ_TIMED_OUT}},
        {Addr(lab::kLabPrefix, lab::kLabUnreachableFirst + 8), {1, win::IP_DEST_HOST_UNREACHABLE, 0}},
    };
    for (int host : lab::kLabAnswering) cases.push_back({Addr(lab::kLabPrefix, host), {1, win::IP_SUCCESS, 0}});
    TICMP c;
    for (const auto& k : cases) {
        Outcome o = PingOnce(c, k.address, 300);
        EXPECT_EQ(o.replies, k.expect.replies) << k.address;
        EXPECT_EQ(o.status, k.expect.status) << k.address;
        EXPECT_EQ(o.lastError, k.expect.lastError) << k.address;
    }
}

// As in a sweep: 30 clients at once, each on its own thread, over the lab
// segment with the sweep's 50 ms.
TEST(EchoClientOnWindows, ThirtyWorkersAtOnceFindExactlyTheAnsweringHosts) {
    REQUIRE_LAB_NET();
    std::vector<int> online(255, -1);
    std::atomic<int> next{1};
    std::atomic<int> failedSetUp{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 30; ++t)
        workers.emplace_back([&] {
            try {
                TICMP c;
                for (int h; (h = next.fetch_add(1)) <= 254;) {
                    Outcome o = PingOnce(c, Addr(lab::kLabPrefix, h), 50);
                    online[static_cast<size_t>(h)] = o.replies == 1 && o.status == win::IP_SUCCESS;
                }
            } catch (const TICMPException&) {
                ++failedSetUp;
            }
        });
    for (auto& w : workers) w.join();
    ASSERT_EQ(failedSetUp.load(), 0);
    for (int h = 1; h <= 254; ++h)
        EXPECT_EQ(online[static_cast<size_t>(h)], lab::kLabAnswering.count(h) ? 1 : 0) << "host " << h;
}

// The stand-ins the set-up failures load, read as the client reads them: by
// the system's plain names. The one for "missing entry" lacks IcmpSendEcho
// and nothing else, so its failure is that one missing entry, not names
// the client cannot read at all (stdcall-decorated exports on 32-bit
// builds); the one for "no handle" has every entry.
TEST(EchoClientOnWindows, SetUpStandInsExportThePlainNames) {
    struct {
        const char* dir;
        bool create, close, send;
    } const cases[] = {
        {"stub", true, true, false},
        {"nohandle", true, true, true},
    };
    for (const auto& c : cases) {
        std::string path = Beside(c.dir) + "\\icmp.dll";
        HMODULE dll = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(dll, nullptr) << path;
        // Wine hands out its built-in icmp.dll unless told otherwise; then
        // every entry would be there and this test would prove nothing.
        EXPECT_EQ(::GetProcAddress(dll, "do_echo_req"), nullptr) << path << " is Wine's own";
        EXPECT_EQ(::GetProcAddress(dll, "IcmpCreateFile") != nullptr, c.create) << path;
        EXPECT_EQ(::GetProcAddress(dll, "IcmpCloseHandle") != nullptr, c.close) << path;
        EXPECT_EQ(::GetProcAddress(dll, "IcmpSendEcho") != nullptr, c.send) << path;
        ::FreeLibrary(dll);
    }
}

// The four set-up failures, each raised with its message, and nothing left
// started.
TEST(EchoClientOnWindows, SetUpFailuresRaiseTheirMessage) {
    struct {
        const char* message;
        void (*fake)();
    } const cases[] = {
        {"Error initialising Winsock", [] { win::testing::FailStartup(true); }},
        {"Unable to register icmp.dll", [] { win::testing::SetLibraryDirectory(Beside("no-such-dir")); }},
        {"Error loading dll functions", [] { win::testing::SetLibraryDirectory(Beside("stub")); }},
        {"Unable to get ping handle", [] { win::testing::SetLibraryDirectory(Beside("nohandle")); }},
    };
    for (const auto& c : cases) {
        win::testing::TScopedFakes fakes;
        c.fake();
        int before = win::WSAStartupCount();
        std::string raised;
        try {
            TICMP client;
        } catch (const TICMPException& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, c.message);
        EXPECT_EQ(win::WSAStartupCount(), before) << c.message;
    }
}

}  // namespace
