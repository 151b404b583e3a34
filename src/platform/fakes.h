// Inside the platform layer: what tests have put in place of the platform
// library's own services (platform/testing.h), read by each system's
// implementation of them. Plain variables: set only while no platform
// thread runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace win::fakes {

struct Sockets {
    bool failStartup = false;
    bool hostNameSet = false;
    std::optional<std::string> hostName;  // nullopt while set: gethostname fails
    std::map<std::string, std::vector<std::string>> hosts;
    std::function<bool(const std::string&)> acceptAddress;
};
extern Sockets sockets;

extern std::string libraryDirectory;  // empty: the real search
extern std::int64_t tickOffset;       // added to the system's tick count

}  // namespace win::fakes
