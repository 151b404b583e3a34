// Asks one host for its own name the way a LAN knows it, when the resolver
// has none: a unicast multicast-DNS question to its port 5353, then a
// NetBIOS node status question to its port 137. One question each, one
// retry, a short time-out; blocks the calling thread for at most
// 2 x kTimeoutMs a question. Any thread may call it.
// Errors: none are reported; a host that gives no name gives nullopt.
#pragma once

#include <optional>
#include <string>

#include "platform/names/namewire.h"
#include "platform/services/windows.h"

namespace namequery {

// How long each try waits for its answer.
constexpr win::DWORD kTimeoutMs = 250;

// The host's multicast-DNS name for `address` (network order), made fit to
// show ("cam-21.local").
std::optional<std::string> AskMdns(win::DWORD address);

// The host's NetBIOS machine name and workgroup or domain, made fit to show.
std::optional<namewire::NodeStatus> AskNetbios(win::DWORD address);

}  // namespace namequery
