// The seams of the platform library (sockets, loader, ticks) and the one
// guard that restores every seam of the platform layer.
#include "platform/fakes.h"

#include <algorithm>

#include "platform/testing.h"
#include "platform/windows.h"

namespace win {

namespace fakes {
Sockets sockets;
std::string libraryDirectory;
std::int64_t tickOffset = 0;
}  // namespace fakes

namespace testing {

namespace {
int g_scopes = 0;
std::vector<void (*)()>& Restorers() {
    static std::vector<void (*)()> restorers;
    return restorers;
}
void RestorePlatformLibrary() {
    fakes::sockets = fakes::Sockets{};
    fakes::libraryDirectory.clear();
    fakes::tickOffset = 0;
}
}  // namespace

void OnRestore(void (*restore)()) {
    auto& r = Restorers();
    if (std::find(r.begin(), r.end(), restore) == r.end()) r.push_back(restore);
}

TScopedFakes::TScopedFakes() { ++g_scopes; }

TScopedFakes::~TScopedFakes() {
    if (--g_scopes > 0) return;
    RestorePlatformLibrary();
    for (auto restore : Restorers()) restore();
}

void FailStartup(bool fail) { fakes::sockets.failStartup = fail; }
void SetHostName(std::optional<std::string> name) {
    fakes::sockets.hostNameSet = true;
    fakes::sockets.hostName = std::move(name);
}
void SetHostAddresses(const std::string& name, std::vector<std::string> addresses) {
    fakes::sockets.hosts[name] = std::move(addresses);
}
void SetAddressFilter(std::function<bool(const std::string&)> accept) {
    fakes::sockets.acceptAddress = std::move(accept);
}
void SetLibraryDirectory(const std::string& directory) { fakes::libraryDirectory = directory; }
void SetTickCount(DWORD now) {
    fakes::tickOffset = 0;
    fakes::tickOffset = static_cast<std::int64_t>(static_cast<DWORD>(now - GetTickCount()));
}

}  // namespace testing
}  // namespace win
