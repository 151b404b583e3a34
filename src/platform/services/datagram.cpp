// One UDP question and its answer (datagram.h): what every system shares,
// the tests' seam in front of the system's sockets.
#include "platform/services/datagram.h"

#include "platform/services/seams.h"

namespace win {

std::optional<std::vector<std::uint8_t>> ExchangeDatagram(
    DWORD address, WORD port, const std::vector<std::uint8_t>& question, DWORD timeoutMs,
    const std::function<bool(const std::uint8_t* reply, std::size_t size)>& fits) {
    if (std::optional<std::vector<std::uint8_t>> faked; seams::DatagramFaked(address, port, question, &faked)) {
        if (faked && fits(faked->data(), faked->size())) return faked;
        return std::nullopt;
    }
    return ExchangeDatagramWithSystem(address, port, question, timeoutMs, fits);
}

}  // namespace win
