// Any bytes from the network, as either socket kind delivers them, against
// the reply matching. The first 8 bytes choose what is expected (address,
// identifier, sequence), so matches happen as well as mismatches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/echo/icmpwire.h"

namespace {
void Check(const icmpwire::Answer& a, const std::uint8_t* p, std::size_t n) {
    if (a.kind != icmpwire::Answer::Echo) return;
    // The echoed bytes lie inside what was received.
    if (a.data < p || a.data + a.dataSize > p + n) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    icmpwire::Expect want;
    std::memcpy(&want.destination, data, 4);
    want.ident = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
    want.sequence = static_cast<std::uint16_t>(data[6] << 8 | data[7]);
    // A copy of exactly the received length, so reading past it is caught.
    std::size_t n = size - 8;
    auto* p = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(p, data + 8, n);
    Check(icmpwire::ParseRawPacket(p, n, want), p, n);
    Check(icmpwire::ParseDatagram(p, n, want.destination, want), p, n);
    icmpwire::IsOurRequest(p, n, want);
    std::free(p);
    return 0;
}
