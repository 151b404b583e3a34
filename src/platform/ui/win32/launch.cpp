// The launchers on Windows: the shell's own "open" for web addresses
// (ShellExecuteExW: the user's browser), Explorer for a host's shared
// folders, mstsc for its remote desktop, the system's OpenSSH in a console
// of its own; the programs by their full paths in the system's directories.
#include "platform/ui/launch.h"

#include "platform/ui/console.h"
#include "platform/ui/win32/process.h"

// After our own headers: the system's define names that ours declare
// (utf16.h brings windows.h, which shellapi.h needs first).
#include "platform/services/win32/utf16.h"
// clang-format off
#include <shellapi.h>
// clang-format on

namespace win {

namespace {

// The system's OpenSSH client; empty where the system has none.
std::string SshClient() {
    const std::string system = NativeSystemDirectory();
    if (system.empty()) return {};
    const std::string ssh = system + "\\OpenSSH\\ssh.exe";
    const ::DWORD attributes = ::GetFileAttributesW(Wide(ssh).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? ssh : std::string();
}

}  // namespace

bool OpenUrl(HWND /*window*/, const std::string& url, std::string* why) {
    const std::wstring file = Wide(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Synchronous, so a failure is known here; no box of the shell's own:
    // the window says what failed.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return true;
    if (why) *why = "无法打开 " + url + ":\nShellExecuteW: " + SystemErrorText(::GetLastError());
    return false;
}

bool OpenShares(HWND /*window*/, const std::string& address, std::string* why) {
    if (!IsDottedAddress(address)) return false;
    const std::string windows = WindowsDirectory();
    if (StartProgram({windows + "\\explorer.exe", "\\\\" + address}, false, why)) return true;
    if (why) *why = "无法打开 \\\\" + address + ":\n" + *why;
    return false;
}

bool OpenRemoteDesktop(HWND /*window*/, const std::string& address, std::string* why) {
    if (!IsDottedAddress(address)) return false;
    if (StartProgram({SystemDirectory() + "\\mstsc.exe", "/v:" + address}, false, why)) return true;
    if (why) *why = "无法打开远程桌面:\n" + *why;
    return false;
}

bool HasSsh() { return !SshClient().empty(); }

bool OpenSsh(HWND /*window*/, const std::string& address, std::string* why) {
    if (!IsDottedAddress(address)) return false;
    const std::string ssh = SshClient();
    if (!ssh.empty() && StartProgram({ssh, "--", address}, true, why)) return true;
    if (why) *why = "无法打开SSH:\n" + (ssh.empty() ? std::string("OpenSSH\\ssh.exe") : *why);
    return false;
}

}  // namespace win
