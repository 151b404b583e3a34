// The test build's answers at the services' seams (services/seams.h), the
// setters of platform/testing/testing.h that change them, and the one guard
// that restores every seam of the platform layer.
#include <algorithm>
#include <map>

#include "platform/services/hostinfo.h"
#include "platform/services/lifetime.h"
#include "platform/services/seams.h"
#include "platform/services/windows.h"
#include "platform/services/winsock.h"
#include "platform/testing/testing.h"

namespace win {

namespace {

// What the tests put in place; plain variables, set only while no platform
// thread runs.
struct Fakes {
    bool failStartup = false;
    bool hostNameSet = false;
    std::optional<std::string> hostName;  // nullopt while set: gethostname fails
    std::map<std::string, std::vector<std::string>> hosts;
    std::function<bool(const std::string&)> acceptAddress;
    std::string libraryDirectory;  // empty: the real search
    std::int64_t tickOffset = 0;   // added to the system's tick count
    int refuseThreads = 0;         // thread creations still to refuse
    std::function<void()> jobThreadEnding;
    bool neighboursSet = false;
    std::map<DWORD, TNeighbour> neighbours;
    std::string neighbourLink;  // "a.b.c": the segment the faked table is of
    std::function<std::string(const std::string&)> nameLookup;
    std::string makerRegistry;  // empty: the system's
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string&, WORD, const std::vector<std::uint8_t>&)>
        datagrams;
};
// Never destroyed: a name lookup still running as a test program exits may
// ask a fake.
Fakes& TheFakes() {
    static TNeverDestroyed<Fakes> fakes;
    return *fakes;
}

int g_scopes = 0;
std::vector<void (*)()>& Restorers() {
    static std::vector<void (*)()> restorers;
    return restorers;
}

}  // namespace

namespace seams {

bool StartupFails() { return TheFakes().failStartup; }
const std::optional<std::string>* HostName() { return TheFakes().hostNameSet ? &TheFakes().hostName : nullptr; }
const std::vector<std::string>* HostAddresses(const std::string& name) {
    auto it = TheFakes().hosts.find(name);
    return it == TheFakes().hosts.end() ? nullptr : &it->second;
}
bool AddressRefused(const std::string& text) { return TheFakes().acceptAddress && !TheFakes().acceptAddress(text); }
const std::string* LibraryDirectory() {
    return TheFakes().libraryDirectory.empty() ? nullptr : &TheFakes().libraryDirectory;
}
std::int64_t TickOffset() { return TheFakes().tickOffset; }
bool RefuseThread() {
    if (TheFakes().refuseThreads <= 0) return false;
    --TheFakes().refuseThreads;
    return true;
}
void JobThreadEnding() {
    if (TheFakes().jobThreadEnding) TheFakes().jobThreadEnding();
}

const TNeighbour* NeighbourOf(DWORD address) {
    if (!TheFakes().neighboursSet) return nullptr;
    static const TNeighbour none, noneOnLink{false, {}, true};
    auto it = TheFakes().neighbours.find(address);
    if (it != TheFakes().neighbours.end()) return &it->second;
    in_addr a;
    a.s_addr = address;
    const std::string dotted = inet_ntoa(a);
    const bool onLink = !TheFakes().neighbourLink.empty() && dotted.rfind(TheFakes().neighbourLink + ".", 0) == 0;
    return onLink ? &noneOnLink : &none;
}
std::optional<std::string> HostNameOf(DWORD address) {
    if (!TheFakes().nameLookup) return std::nullopt;
    in_addr a;
    a.s_addr = address;
    return TheFakes().nameLookup(inet_ntoa(a));
}
const std::string* MakerRegistry() { return TheFakes().makerRegistry.empty() ? nullptr : &TheFakes().makerRegistry; }
bool DatagramFaked(DWORD address, WORD port, const std::vector<std::uint8_t>& question,
                   std::optional<std::vector<std::uint8_t>>* reply) {
    if (!TheFakes().datagrams) return false;
    in_addr a;
    a.s_addr = address;
    *reply = TheFakes().datagrams(inet_ntoa(a), port, question);
    return true;
}

}  // namespace seams

namespace testing {

void OnRestore(void (*restore)()) {
    auto& r = Restorers();
    if (std::find(r.begin(), r.end(), restore) == r.end()) r.push_back(restore);
}

TScopedFakes::TScopedFakes() { ++g_scopes; }

TScopedFakes::~TScopedFakes() {
    if (--g_scopes > 0) return;
    TheFakes() = Fakes{};
    for (auto restore : Restorers()) restore();
}

void FailStartup(bool fail) { TheFakes().failStartup = fail; }
void SetHostName(std::optional<std::string> name) {
    TheFakes().hostNameSet = true;
    TheFakes().hostName = std::move(name);
}
void SetHostAddresses(const std::string& name, std::vector<std::string> addresses) {
    TheFakes().hosts[name] = std::move(addresses);
}
void SetAddressFilter(std::function<bool(const std::string&)> accept) { TheFakes().acceptAddress = std::move(accept); }
void SetLibraryDirectory(const std::string& directory) { TheFakes().libraryDirectory = directory; }
void SetTickCount(DWORD now) {
    TheFakes().tickOffset = 0;
    TheFakes().tickOffset = static_cast<std::int64_t>(static_cast<DWORD>(now - GetTickCount()));
}
void RefuseThreads(int count) { TheFakes().refuseThreads = count; }
void SetJobThreadEnding(std::function<void()> ending) { TheFakes().jobThreadEnding = std::move(ending); }
void SetNeighbours(std::map<std::string, TNeighbour> table, const std::string& link) {
    TheFakes().neighboursSet = true;
    TheFakes().neighbourLink = link;
    TheFakes().neighbours.clear();
    for (auto& [address, entry] : table) TheFakes().neighbours[inet_addr(address.c_str())] = std::move(entry);
}
void SetHostNameLookup(std::function<std::string(const std::string& address)> lookUp) {
    TheFakes().nameLookup = std::move(lookUp);
}
void SetMakerRegistry(const std::string& file) { TheFakes().makerRegistry = file; }
void SetDatagramExchange(std::function<std::optional<std::vector<std::uint8_t>>(
                             const std::string& address, WORD port, const std::vector<std::uint8_t>& question)>
                             exchange) {
    TheFakes().datagrams = std::move(exchange);
}

}  // namespace testing
}  // namespace win
