#include "platform/names/namequery.h"

#include <random>

#include "platform/services/codepage.h"
#include "platform/services/datagram.h"

namespace namequery {

namespace {

// A fresh question id, hard to guess from outside.
std::uint16_t NewId() {
    thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<std::uint16_t>(random());
}

}  // namespace

std::optional<std::string> AskMdns(win::DWORD address) {
    const std::uint16_t id = NewId();
    std::optional<std::string> name;
    win::ExchangeDatagram(address, namewire::kMdnsPort, namewire::BuildMdnsQuery(id, address), kTimeoutMs,
                          [&](const std::uint8_t* p, std::size_t n) {
                              name = namewire::ParseMdnsAnswer(p, n, id, address);
                              return name.has_value();
                          });
    if (!name) return std::nullopt;
    std::string shown = namewire::CleanName(*name);
    if (shown.empty()) return std::nullopt;
    return shown;
}

std::optional<namewire::NodeStatus> AskNetbios(win::DWORD address) {
    const std::uint16_t id = NewId();
    std::optional<namewire::NodeStatus> status;
    win::ExchangeDatagram(address, namewire::kNetbiosPort, namewire::BuildNodeStatusQuery(id), kTimeoutMs,
                          [&](const std::uint8_t* p, std::size_t n) {
                              status = namewire::ParseNodeStatus(p, n, id);
                              return status.has_value();
                          });
    if (!status) return std::nullopt;
    // In the sender's code page, not UTF-8.
    namewire::NodeStatus shown{namewire::CleanName(win::NetbiosText(status->name)),
                               namewire::CleanName(win::NetbiosText(status->group))};
    if (shown.name.empty()) return std::nullopt;
    return shown;
}

}  // namespace namequery
