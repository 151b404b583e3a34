// The echo library's rules that need no socket: which status an ICMP error
// reports, and whether an answer came within the time-out. Pure functions,
// shared by the library and its tests.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/services/windows.h"

namespace echorules {

// The echo library's status (IP_*) for an ICMP error type and code.
win::DWORD StatusForError(std::uint8_t type, std::uint8_t code);

// One moment read on both clocks the library uses: the monotonic clock, on
// which a call's deadline runs, and the wall clock, on which the kernel
// stamps each arrival. Nanoseconds.
struct ClockPair {
    std::int64_t mono = 0;
    std::int64_t wall = 0;
};
ClockPair Now();

// How far the wall clock may move against the monotonic clock during one
// wait without counting as stepped: more than any slewing does (at most
// 0.5 ms a second) over a wait of a few seconds, less than a step does.
constexpr std::int64_t kStepToleranceNs = 2'000'000;

// Whether an answer read at `read` came within `timeoutMs` of the request
// sent at `sent`, with its round trip in `rttMs`. `stamp` is the kernel's
// arrival stamp on the wall clock, where the socket gave one.
//
// By the stamp, an answer that arrived in time counts however late the
// caller gets to read it. Where there is no stamp, or where the wall clock
// was stepped between send and read (the offset between the two clocks
// moved), the answer is judged by the monotonic clock at read time instead:
// that is never earlier than the arrival, so it can only err towards
// "late". What a step can still do: two steps that cancel each other out
// between send and read leave the offset as it was, and an arrival stamped
// between them is off by the size of the step, either way.
bool InTime(ClockPair sent, ClockPair read, std::optional<std::int64_t> stamp, win::DWORD timeoutMs, win::DWORD& rttMs);

}  // namespace echorules
