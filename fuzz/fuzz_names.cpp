// Any bytes from the network as a multicast-DNS or NetBIOS reply, against
// the name parsers and the cleaning of what they give. The first 6 bytes
// choose the question's id and address, so matches happen as well as
// mismatches; what is shown is always valid, printable and short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/names/namewire.h"

namespace {

void CheckShown(const std::string& raw) {
    const std::string shown = namewire::CleanName(raw);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<unsigned char>(shown[i]);
        if ((b & 0xC0) != 0x80) ++characters;
        if (b < 0x20 || b == 0x7F) std::abort();  // a control character shown
    }
    if (characters > namewire::kMaxShownName) std::abort();
    // Cleaning what is clean changes nothing.
    if (namewire::CleanName(shown) != shown) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const auto id = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    std::uint32_t address;
    std::memcpy(&address, data + 2, 4);
    // A copy of exactly the received length, so reading past it is caught.
    const std::size_t n = size - 6;
    auto* p = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(p, data + 6, n);
    if (std::optional<std::string> name = namewire::ParseMdnsAnswer(p, n, id, address)) {
        if (name->empty() || name->size() > 253 + 1) std::abort();
        CheckShown(*name);
    }
    if (std::optional<namewire::NodeStatus> status = namewire::ParseNodeStatus(p, n, id)) {
        if (status->name.empty() || status->name.size() > 15 || status->group.size() > 15) std::abort();
        CheckShown(status->name);
        CheckShown(status->group);
    }
    CheckShown(std::string(reinterpret_cast<const char*>(p), n));
    std::free(p);
    return 0;
}
