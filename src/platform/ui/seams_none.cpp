// The program's answers at the test seams of the desktop (seams.h): the
// system's own, every time.
#include "platform/ui/seams.h"

namespace win::seams {

std::optional<int> Box(TBoxKind, const std::string&, const std::string&) { return std::nullopt; }
TConsoleLauncher* ConsoleLauncher() { return nullptr; }
std::optional<bool> StartProcess(const std::string&, const std::string&) { return std::nullopt; }
bool Terminate() { return false; }
std::optional<int> Menu(const std::vector<TMenuItem>&) { return std::nullopt; }
bool Notifier(bool) { return false; }
bool Notify(const std::string&, const std::string&) { return false; }
std::optional<std::optional<std::string>> SaveFileName(const std::string&) { return std::nullopt; }
std::optional<std::optional<std::string>> Text(const std::string&, const std::string&) { return std::nullopt; }
std::optional<std::optional<int>> Choice(const std::string&, const std::vector<std::string>&, int) {
    return std::nullopt;
}

}  // namespace win::seams
