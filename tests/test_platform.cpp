// Sockets services and library loading of the platform layer.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lab.h"
#include "platform/services/codepage.h"
#include "platform/services/files.h"
#include "platform/services/hostinfo.h"
#include "platform/services/threads.h"
#include "platform/services/winsock.h"
#include "platform/testing/testing.h"
#include "scratch.h"

namespace {

struct AddrCase {
    const char* text;
    win::DWORD expect;  // network order as it lies in memory, written as bytes b0..b3
};

win::DWORD Bytes(unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
    win::DWORD v;
    unsigned char b[4] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1),
                          static_cast<unsigned char>(b2), static_cast<unsigned char>(b3)};
    std::memcpy(&v, b, 4);
    return v;
}

TEST(InetAddr, ClassicFormsAndRejections) {
    const win::DWORD none = win::INADDR_NONE_VALUE;
    const AddrCase cases[] = {
        {"203.0.113.7", Bytes(203, 0, 113, 7)},
        {"198.51.100.254", Bytes(198, 51, 100, 254)},
        {"198.51.7", Bytes(198, 51, 0, 7)},           // a.b.c: c fills the last 16 bits
        {"198.7", Bytes(198, 0, 0, 7)},               // a.b: b fills the last 24 bits
        {"3405803783", Bytes(203, 0, 113, 7)},        // one 32-bit number
        {"0xC6.063.0x64.1", Bytes(198, 51, 100, 1)},  // hex and octal parts
        {"0.0.0.0", Bytes(0, 0, 0, 0)},
        {"", none},
        {".1", none},           // empty prefix + host number
        {"192.0.2.1.5", none},  // five components
        {"192.0.2.256", none},
        {"192.0.2.08", none},  // 8 is no octal digit
        {"192.0.2.1 ", none},  // no trailing blanks
        {" 192.0.2.1", none},
        {"192.0 2.1", none},
        {"192..2.1", none},
        {"192.0.2.", none},
        {"0x", none},
        {"4294967296", none},  // 2^32
        {"abc.def.1", none},
        {"\xe7\xbd\x91.1", none},   // non-ASCII
        {"255.255.255.255", none},  // the broadcast address reads as INADDR_NONE
    };
    for (const auto& c : cases) EXPECT_EQ(win::inet_addr(c.text), c.expect) << '"' << c.text << '"';
    EXPECT_EQ(win::inet_addr(nullptr), none);
}

TEST(InetNtoa, EachThreadKeepsItsOwnText) {
    win::in_addr a;
    a.s_addr = Bytes(203, 0, 113, 3);
    char* mine = win::inet_ntoa(a);
    std::thread other([] {
        win::in_addr b;
        b.s_addr = Bytes(198, 51, 100, 200);
        EXPECT_STREQ(win::inet_ntoa(b), "198.51.100.200");
    });
    other.join();
    EXPECT_STREQ(mine, "203.0.113.3");
}

TEST(WSAStartup, CountsStartupsAndRefusesUnbalancedCleanup) {
    int before = win::WSAStartupCount();
    win::WSADATA data;
    ASSERT_EQ(win::WSAStartup(win::MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(win::WSAStartup(win::MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(win::WSAStartupCount(), before + 2);
    EXPECT_EQ(win::WSACleanup(), 0);
    EXPECT_EQ(win::WSACleanup(), 0);
    EXPECT_EQ(win::WSAStartupCount(), before);
    if (before == 0) {
        EXPECT_EQ(win::WSACleanup(), win::SOCKET_ERROR);
        EXPECT_EQ(win::GetLastError(), win::WSANOTINITIALISED);
    }
    win::testing::TScopedFakes fakes;
    win::testing::FailStartup(true);
    EXPECT_NE(win::WSAStartup(win::MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(win::WSAStartupCount(), before);
}

TEST(HostLookup, SeamedHostAndItsAddressesInOrder) {
    win::testing::TScopedFakes fakes;
    win::testing::SetHostName("PC01");
    win::testing::SetHostAddresses("PC01", {"192.0.2.23", "198.51.100.4"});
    char name[64];
    ASSERT_EQ(win::gethostname(name, 64), 0);
    EXPECT_STREQ(name, "PC01");
    win::hostent* h = win::gethostbyname(name);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "PC01");
    ASSERT_NE(h->h_addr_list[0], nullptr);
    ASSERT_NE(h->h_addr_list[1], nullptr);
    EXPECT_EQ(h->h_addr_list[2], nullptr);
    win::DWORD second;
    std::memcpy(&second, h->h_addr_list[1], 4);
    EXPECT_EQ(second, Bytes(198, 51, 100, 4));

    win::testing::SetHostName(std::nullopt);
    EXPECT_EQ(win::gethostname(name, 64), win::SOCKET_ERROR);
    win::testing::SetHostName("a-name-longer-than-the-buffer");
    EXPECT_EQ(win::gethostname(name, 8), win::SOCKET_ERROR);
}

TEST(HostLookup, UnknownNameFailsWithLastError) {
    win::SetLastError(0);
    EXPECT_EQ(win::gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_NE(win::GetLastError(), 0u);
}

TEST(LastError, IsPerThread) {
    win::SetLastError(1234);
    std::thread([] {
        EXPECT_EQ(win::GetLastError(), 0u);
        win::SetLastError(99);
    }).join();
    EXPECT_EQ(win::GetLastError(), 1234u);
}

TEST(LoadLibrary, FindsTheEchoLibraryBesideTheProgramFirst) {
    std::string path = win::LibraryPathFor("icmp.dll");
    EXPECT_NE(path.find("/libicmp.so"), std::string::npos);
    win::HMODULE h = win::LoadLibrary("icmp.dll");
    ASSERT_NE(h, nullptr) << path;
    EXPECT_NE(win::GetProcAddress(h, "IcmpSendEcho"), nullptr);
    EXPECT_EQ(win::GetProcAddress(h, "NoSuchEntry"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    win::FreeLibrary(h);

    {
        win::testing::TScopedFakes fakes;
        win::testing::SetLibraryDirectory("/nonexistent-dir");
        EXPECT_EQ(win::LoadLibrary("icmp.dll"), nullptr);
        EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
    }
    EXPECT_EQ(win::LibraryPathFor("icmp.dll"), path);
}

// A module's loads are counted as the system counts them: each load of a
// loaded module gives the same handle, and the module stays until its last
// load is freed.
TEST(LoadLibrary, EachLoadIsCountedAndTheLastFreeUnloads) {
    const std::string path = win::LibraryPathFor("icmp.dll");
    auto loaded = [&] {
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) ::dlclose(h);
        return h != nullptr;
    };
    ASSERT_FALSE(loaded());
    win::HMODULE first = win::LoadLibrary("icmp.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(win::LoadLibrary("icmp.dll"), first);
    EXPECT_EQ(win::LoadLibrary(path.c_str()), first) << "by its file's path too";
    for (int frees = 1; frees <= 3; ++frees) {
        EXPECT_TRUE(loaded()) << "after " << frees - 1 << " of 3 frees";
        EXPECT_NE(win::GetProcAddress(first, "IcmpSendEcho"), nullptr) << "after " << frees - 1 << " of 3 frees";
        EXPECT_EQ(win::FreeLibrary(first), 1);
    }
    EXPECT_FALSE(loaded()) << "unloaded with its last load";
    EXPECT_EQ(win::FreeLibrary(first), 0) << "a module freed as often as it was loaded is no handle any more";
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    // Loaded again from nothing.
    win::HMODULE again = win::LoadLibrary("icmp.dll");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(win::FreeLibrary(again), 1);
    EXPECT_FALSE(loaded());
}

// NetBIOS names as Linux reads them: UTF-8 where they are, GBK otherwise;
// a double-byte character cut by the name field's end is dropped.
TEST(NetbiosText, Utf8ElseGbk) {
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* what;
        std::string bytes, text;
    } cases[] = {
        {"ASCII", "WINPC-22", "WINPC-22"},
        {"UTF-8 (Samba's default)", "财务-PC", "财务-PC"},
        {"GBK", "\xB2\xC6\xCE\xF1\x2D\x50\x43", "财务-PC"},
        {"GBK, a workgroup", "\xB2\xC6\xCE\xF1\xB2\xBF", "财务部"},
        {"GBK cut in a character at the 15th byte", "ABCDEFGHIJKLMN\xB2", "ABCDEFGHIJKLMN"},
        {"GBK with a byte it has no character for", "\xB2\xC6\xFFX", "财" + bad + "X"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(win::NetbiosText(c.bytes), c.text) << c.what;
}

TEST(TickCount, WrapsAsUnsigned32Bit) {
    win::testing::TScopedFakes fakes;
    win::testing::SetTickCount(0xFFFFFFF0u);
    win::DWORD start = win::GetTickCount();
    EXPECT_GE(start, 0xFFFFFFF0u - 1);
    win::Sleep(40);
    win::DWORD elapsed = win::GetTickCount() - start;
    EXPECT_GE(elapsed, 39u);
    EXPECT_LT(elapsed, 5000u);
}

// Whatever a test replaced is the real service again once its fakes end,
// with no restoring by hand; nested scopes restore only at the outermost.
TEST(Fakes, EveryServiceIsRealAgainWhenTheScopeEnds) {
    const std::string library = win::LibraryPathFor("icmp.dll");
    char realName[64];
    ASSERT_EQ(win::gethostname(realName, 64), 0);
    {
        win::testing::TScopedFakes outer;
        {
            win::testing::TScopedFakes inner;
            win::testing::FailStartup(true);
            win::testing::SetHostName("PC01");
            win::testing::SetAddressFilter([](const std::string&) { return false; });
            win::testing::SetLibraryDirectory("/nonexistent-dir");
            win::testing::SetTickCount(5);
        }
        EXPECT_EQ(win::inet_addr("192.0.2.1"), win::INADDR_NONE_VALUE) << "still faked inside the outer scope";
    }
    win::WSADATA data;
    EXPECT_EQ(win::WSAStartup(win::MAKEWORD(2, 0), &data), 0);
    win::WSACleanup();
    char name[64];
    ASSERT_EQ(win::gethostname(name, 64), 0);
    EXPECT_STREQ(name, realName);
    EXPECT_EQ(win::inet_addr("192.0.2.1"), Bytes(192, 0, 2, 1));
    EXPECT_EQ(win::LibraryPathFor("icmp.dll"), library);
    EXPECT_GT(win::GetTickCount() - 5u, 1000u) << "the tick count is the system's again";
}

}  // namespace

namespace {

std::filesystem::path ScratchFile(const std::string& name) {
    return sodrel_test::ScratchDirectory("sodrel-platform") / name;
}

TEST(MakerRegistry, ReadsTheRegistrysLines) {
    struct {
        const char* line;
        const char* assignment;  // nullptr: refused
        const char* name;
    } const cases[] = {
        {"MA-L,00005E,Lab Cards,1 Example Street", "00005E", "Lab Cards"},
        {"MA-L,00005e,\"Cards, \"\"Lab\"\" Ltd.\",1 Example Street", "00005E", "Cards, \"Lab\" Ltd."},
        {"MA-M,00005E1,Seven Digits  ,", "00005E1", "Seven Digits"},
        {"MA-S,00005E123,Nine Digits,", "00005E123", "Nine Digits"},
        {"Registry,Assignment,Organization Name,Organization Address", nullptr, nullptr},
        {"MA-L,00005G,Not Hex,", nullptr, nullptr},
        {"MA-L,0000,Too Short,", nullptr, nullptr},
        {"MA-L,00005E,\"Unclosed,", nullptr, nullptr},
        {"MA-L,00005E,,", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string assignment, name;
        const bool read = win::ParseRegistryLine(c.line, assignment, name);
        EXPECT_EQ(read, c.assignment != nullptr) << c.line;
        if (read && c.assignment) {
            EXPECT_EQ(assignment, c.assignment) << c.line;
            EXPECT_EQ(name, c.name) << c.line;
        }
    }
}

TEST(MakerRegistry, TheLongestRegisteredPrefixNamesTheMaker) {
    win::testing::TScopedFakes fakes;
    const auto registry = ScratchFile("oui.csv");
    std::ofstream(registry) << "Registry,Assignment,Organization Name,Organization Address\n"
                               "MA-L,00005E,Large Block,\n"
                               "MA-M,00005E5,Medium Block,\n"
                               "MA-S,00005E531,Small Block,\n";
    win::testing::SetMakerRegistry(registry.string());
    EXPECT_EQ(win::HardwareMaker("00:00:5e:00:53:10"), "Large Block");
    EXPECT_EQ(win::HardwareMaker("00:00:5E:50:00:01"), "Medium Block");
    EXPECT_EQ(win::HardwareMaker("00:00:5e:53:1f:ff"), "Small Block");
    EXPECT_EQ(win::HardwareMaker("00:00:5f:00:00:01"), "") << "not registered";
    EXPECT_EQ(win::HardwareMaker("02:00:5e:00:53:10"), "") << "locally administered";
    EXPECT_EQ(win::HardwareMaker(""), "");
    win::testing::SetMakerRegistry((registry.parent_path() / "missing.csv").string());
    EXPECT_EQ(win::HardwareMaker("00:00:5e:00:53:10"), "") << "no registry";
}

TEST(Neighbours, AHardwareAddressOfZerosIsNone) {
    const unsigned char card[] = {0x00, 0x00, 0x5e, 0x00, 0x53, 0xa0}, zeros[6] = {};
    EXPECT_EQ(win::HardwareText(card, 6), "00:00:5e:00:53:a0");
    EXPECT_EQ(win::HardwareText(zeros, 6), "");
    EXPECT_EQ(win::HardwareText(card, 0), "");
}

TEST(WholeFile, ReplacesAFileWholeAndFailsWithTheSystemsReason) {
    const auto file = ScratchFile("results.csv");
    std::ofstream(file) << "old";
    std::string why;
    ASSERT_TRUE(win::WriteWholeFile(file.string(), "new,\r\n", &why)) << why;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new,\r\n");
    EXPECT_FALSE(win::WriteWholeFile((file.parent_path() / "none" / "x.csv").string(), "x", &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
        << "nothing left beside it";
}

}  // namespace

struct PrepareCase {
    const char* what;
    rlim_t limit;      // the soft limit of open files
    bool closeStderr;  // a program started with no standard error
    int atLeast;       // the table's size afterwards
};

TEST(PrepareForThreads, GrowsTheDescriptorTableToTheLimitAndLeavesNothingOpen) {
    const PrepareCase cases[] = {
        {"the usual limit", 1024, false, 1024},
        {"a higher limit: 1024 is enough", 65536, false, 1024},
        {"a low limit", 100, false, 100},
        {"no standard error", 1024, true, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In a child of its own: the limit and the table are the process's.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min(c.limit, limit.rlim_max);
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
            if (c.closeStderr) close(STDERR_FILENO);
            const int lowest = open("/dev/null", O_RDONLY);
            if (lowest >= 0) close(lowest);
            win::PrepareForThreads();
            if (lab::StatusField("FDSize") < c.atLeast) _exit(11);  // the table, as the kernel tells it
            // What is opened next takes the lowest free descriptor, as before.
            if (lowest >= 0 && open("/dev/null", O_RDONLY) != lowest) _exit(12);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no such limit here, 11: the table is smaller, "
                                             "12: a descriptor was left open";
    }
}
