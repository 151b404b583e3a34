// Host names on the wire, as a LAN's own responders give them: a unicast
// multicast-DNS question for an address's PTR name, and a NetBIOS node
// status question. Pure functions over byte buffers, so they can be fed any
// bytes at all: nothing here sends, waits or trusts what it reads.
// Errors: a reply that is not the answer to our question, or that breaks
// any rule of its format, parses to nothing (std::nullopt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace namewire {

constexpr std::uint16_t kMdnsPort = 5353;
constexpr std::uint16_t kNetbiosPort = 137;

// The longest name a DNS message can carry (RFC 1035 3.1: 255 bytes on the
// wire, so at most 253 characters of text), and the longest label.
constexpr std::size_t kMaxNameWire = 255;
constexpr std::size_t kMaxLabel = 63;
// The longest name shown or saved, in characters; longer ones are cut and
// end in "…".
constexpr std::size_t kMaxShownName = 64;

// "d.c.b.a.in-addr.arpa" for the address a.b.c.d (network order).
std::string ReverseName(std::uint32_t address);

// A one-shot unicast question (RFC 6762 5.1, sent from an ordinary port to
// the host's port 5353) for the PTR name of `address` (network order): the
// responder answers the sender directly, as a unicast DNS server would,
// with our `id` and our question (6.7).
std::vector<std::uint8_t> BuildMdnsQuery(std::uint16_t id, std::uint32_t address);

// The name a reply gives for `address`: the target of a PTR record of class
// IN whose owner is the address's reverse name, in a response with our `id`
// and no error. As it came (dotted labels, no final dot; any bytes):
// CleanName makes it fit to show.
std::optional<std::string> ParseMdnsAnswer(const std::uint8_t* p, std::size_t n, std::uint16_t id,
                                           std::uint32_t address);

// A NetBIOS node status question (RFC 1002 4.2.17) for the name "*".
std::vector<std::uint8_t> BuildNodeStatusQuery(std::uint16_t id);

// What a node status reply (RFC 1002 4.2.18) says of the host: its machine
// name (the first unique name of suffix 0x00, else 0x20) and its workgroup
// or domain (the first group name of suffix 0x00), trailing blanks removed,
// bytes as they came (CleanName makes them fit to show).
struct NodeStatus {
    std::string name;
    std::string group;
};
// The reply's status, when it is the answer to our `id` and names a machine.
std::optional<NodeStatus> ParseNodeStatus(const std::uint8_t* p, std::size_t n, std::uint16_t id);

// A name from the network made fit to show and to save: valid UTF-8 only
// (each byte of an invalid sequence becomes U+FFFD), no character that is
// Unfit (each becomes U+FFFD), no Blank at either end, at most
// kMaxShownName characters (a longer one is cut and ends in "…").
std::string CleanName(std::string_view raw);

// Characters a name may not show: Unicode's controls, format characters
// (invisible ones that change how the text around them reads), line and
// paragraph separators, and private use (categories Cc, Cf, Zl, Zp, Co).
bool Unfit(char32_t c);
// Blanks: Unicode's space separators (category Zs), the ideographic space
// among them.
bool Blank(char32_t c);

}  // namespace namewire
