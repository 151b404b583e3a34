// The window starts on the segment the machine is really on: each case runs
// the real program start-up on a machine made by tests/ownhost.sh, with its
// own host name, hosts file and interfaces, in namespaces of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "lab.h"
#include "scratch.h"

namespace {

// Runs the start-up helper on the machine of `machine`; its lines key=value.
// Its history goes to a directory of this test's, never the user's.
std::map<std::string, std::string> StartOn(const std::string& machine, bool sweep) {
    const std::string data = sodrel_test::ScratchDirectory("own-segment-data").string();
    std::string command = "XDG_DATA_HOME='" + data + "' unshare -n -m -u -- " + SODREL_OWNHOST + " " + machine + " " +
                          SODREL_STARTUP + (sweep ? " sweep" : "") + " 2>&1";
    std::map<std::string, std::string> out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> line{};
    std::string all;
    while (std::fgets(line.data(), line.size(), p)) {
        std::string l(line.data());
        all += l;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        auto eq = l.find('=');
        if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    out["exit"] = std::to_string(::pclose(p));
    out["output"] = all;
    return out;
}

TEST(OwnSegment, StartsOnTheSegmentOfTheMachinesOwnAddress) {
    REQUIRE_PRIVATE_NET();
    struct Case {
        const char* machine;
        const char* address;  // status bar, after "本机IP:"
        const char* prefix;
    } const cases[] = {
        // Debian's hosts file maps the name to 127.0.1.1; the LAN wins.
        {"debian", "192.0.2.23", "192.0.2"},
        // The default route's interface wins, though the kernel lists others
        // after it (one up, one with a worse default route, one down).
        {"several", "192.0.2.23", "192.0.2"},
        // Nothing but loopback: what the hosts file says.
        {"loopback", "127.0.1.1", "127.0.1"},
        // The hosts file names the LAN address itself.
        {"hostsfile", "192.0.2.23", "192.0.2"},
        // The own name is answered without a name server, which here would
        // never answer.
        {"nodns", "192.0.2.23", "192.0.2"},
    };
    for (const auto& c : cases) {
        auto out = StartOn(c.machine, false);
        SCOPED_TRACE(std::string(c.machine) + ":\n" + out["output"]);
        EXPECT_EQ(out["exit"], "0");
        EXPECT_EQ(out["title"], "IP诊断工具-PC01");
        EXPECT_EQ(out["local"], std::string("本机IP:") + c.address);
        EXPECT_EQ(out["prefix"], c.prefix);
    }
}

TEST(OwnSegment, PingRightAfterStartUpSweepsTheLanNotLoopback) {
    REQUIRE_PRIVATE_NET();
    auto out = StartOn("debian", true);
    SCOPED_TRACE(out["output"]);
    EXPECT_EQ(out["prefix"], "192.0.2");
    // The two hosts behind lan0 and the machine itself answer; a sweep of
    // loopback would have answered for all 254.
    EXPECT_EQ(out["answered"], "1,9,23");
}

}  // namespace
