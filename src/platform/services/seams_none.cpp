// The program's answers at the test seams of the services (seams.h): the
// system's own service, every time.
#include "platform/services/seams.h"

namespace win::seams {

bool StartupFails() { return false; }
const std::optional<std::string>* HostName() { return nullptr; }
const std::vector<std::string>* HostAddresses(const std::string&) { return nullptr; }
bool AddressRefused(const std::string&) { return false; }
const std::string* LibraryDirectory() { return nullptr; }
std::int64_t TickOffset() { return 0; }
bool RefuseThread() { return false; }
void JobThreadEnding() {}
const TNeighbour* NeighbourOf(DWORD) { return nullptr; }
std::optional<std::string> HostNameOf(DWORD) { return std::nullopt; }
const std::string* MakerRegistry() { return nullptr; }
bool DatagramFaked(DWORD, WORD, const std::vector<std::uint8_t>&, std::optional<std::vector<std::uint8_t>>*) {
    return false;
}

}  // namespace win::seams
