// The echo library's rules alone, pure and without a network: the status
// each ICMP error is reported with, and when an answer is late.
#include <gtest/gtest.h>

#include "platform/echo/echorules.h"
#include "platform/echo/ipexport.h"

using namespace win;

namespace {

TEST(EchoRules, StatusForEveryErrorWeReport) {
    struct {
        std::uint8_t type, code;
        win::DWORD status;
    } const cases[] = {
        {3, 0, win::IP_DEST_NET_UNREACHABLE},   {3, 1, win::IP_DEST_HOST_UNREACHABLE},
        {3, 2, win::IP_DEST_PROT_UNREACHABLE},  {3, 3, win::IP_DEST_PORT_UNREACHABLE},
        {3, 4, win::IP_PACKET_TOO_BIG},         {3, 5, win::IP_BAD_ROUTE},
        {3, 9, win::IP_DEST_NET_UNREACHABLE},   {3, 10, win::IP_DEST_HOST_UNREACHABLE},
        {3, 13, win::IP_DEST_HOST_UNREACHABLE}, {11, 0, win::IP_TTL_EXPIRED_TRANSIT},
        {11, 1, win::IP_TTL_EXPIRED_REASSEM},   {12, 0, win::IP_PARAM_PROBLEM},
        {4, 0, win::IP_SOURCE_QUENCH},
    };
    for (const auto& c : cases)
        EXPECT_EQ(echorules::StatusForError(c.type, c.code), c.status) << int(c.type) << "/" << int(c.code);
}

// Lateness by the kernel's arrival stamp, and what a step of the wall clock
// during the wait does to it. Times in ms after a send at monotonic 1000 s,
// wall 5000 s; time-out 50 ms.
TEST(EchoRules, ArrivalStampJudgesLatenessUnlessTheWallClockWasStepped) {
    constexpr std::int64_t ms = 1'000'000;
    const echorules::ClockPair sent{1000'000 * ms, 5000'000 * ms};
    struct {
        const char* name;
        std::int64_t readAfter;   // monotonic, ms after the send
        std::int64_t wallStep;    // wall clock stepped by this before the read
        std::int64_t stampAfter;  // stamp, ms after the send's wall time; -1: none
        bool inTime;
        DWORD rtt;
    } const cases[] = {
        {"read late, arrived in time", 300, 0, 20, true, 20},
        {"arrived late", 300, 0, 80, false, 80},
        {"no stamp, read in time", 40, 0, -1, true, 40},
        {"no stamp, read late", 300, 0, -1, false, 300},
        {"wall clock stepped back: the stamp looks early", 300, -1000, 80 - 1000, false, 300},
        {"wall clock stepped forward: the stamp looks late", 30, 5000, 20 + 5000, true, 30},
        {"slewed, not stepped", 300, 1, 21, true, 21},
        {"stamp after the read", 30, 0, 90, true, 30},
    };
    for (const auto& c : cases) {
        echorules::ClockPair read{sent.mono + c.readAfter * ms, sent.wall + (c.readAfter + c.wallStep) * ms};
        std::optional<std::int64_t> stamp;
        if (c.stampAfter != -1) stamp = sent.wall + c.stampAfter * ms;
        DWORD rtt = 0;
        EXPECT_EQ(echorules::InTime(sent, read, stamp, 50, rtt), c.inTime) << c.name;
        EXPECT_EQ(rtt, c.rtt) << c.name;
    }
}

}  // namespace
