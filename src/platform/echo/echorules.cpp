#include "platform/echo/echorules.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "platform/echo/icmpwire.h"
#include "platform/echo/ipexport.h"

namespace echorules {

win::DWORD StatusForError(std::uint8_t type, std::uint8_t code) {
    switch (type) {
        case icmpwire::kDestUnreachable:
            switch (code) {
                case 0:   // network unreachable
                case 6:   // destination network unknown
                case 9:   // network administratively prohibited
                case 11:  // network unreachable for this type of service
                    return win::IP_DEST_NET_UNREACHABLE;
                case 2: return win::IP_DEST_PROT_UNREACHABLE;
                case 3: return win::IP_DEST_PORT_UNREACHABLE;
                case 4: return win::IP_PACKET_TOO_BIG;
                case 5: return win::IP_BAD_ROUTE;
                default:
                    // 1 host unreachable, 7 host unknown, 10 host prohibited,
                    // 12 host unreachable for TOS, 13 communication prohibited by
                    // filtering, 14/15 precedence: the host cannot be reached.
                    return win::IP_DEST_HOST_UNREACHABLE;
            }
        case icmpwire::kTimeExceeded: return code == 1 ? win::IP_TTL_EXPIRED_REASSEM : win::IP_TTL_EXPIRED_TRANSIT;
        case icmpwire::kParamProblem: return win::IP_PARAM_PROBLEM;
        case icmpwire::kSourceQuench: return win::IP_SOURCE_QUENCH;
        default: return win::IP_GENERAL_FAILURE;
    }
}

namespace {
std::int64_t Read(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

ClockPair Now() { return {Read(CLOCK_MONOTONIC), Read(CLOCK_REALTIME)}; }

bool InTime(ClockPair sent, ClockPair read, std::optional<std::int64_t> stamp, win::DWORD timeoutMs,
            win::DWORD& rttMs) {
    const std::int64_t readElapsed = read.mono - sent.mono;
    std::int64_t elapsed = readElapsed;
    const std::int64_t moved = (read.wall - read.mono) - (sent.wall - sent.mono);
    if (stamp && std::llabs(moved) <= kStepToleranceNs) {
        // Never later than the read itself (the wall clock may have slewed).
        elapsed = std::clamp<std::int64_t>(*stamp - sent.wall, 0, readElapsed);
    }
    rttMs = static_cast<win::DWORD>(std::max<std::int64_t>(elapsed, 0) / 1'000'000);
    return elapsed <= static_cast<std::int64_t>(timeoutMs) * 1'000'000;
}

}  // namespace echorules
