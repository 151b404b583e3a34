// Opening what a host offers with the desktop's own programs: its web page
// in the browser, its shared folders, its remote desktop, an SSH session in
// a console. Each starts without waiting, by the program's full path, with
// the address (or an address made of it) as one argument: never through a
// shell, never from a name the network gave.
//
// Errors: a launch the system refuses at once returns false, with the
// program and the system's reason (UTF-8) in `why`. One whose program fails
// afterwards (on Linux: xdg-open finding nothing to open the address with)
// posts SHOWLAUNCHFAULT to `window`; LaunchFaultText takes its text.
#pragma once

#include <string>

#include "platform/ui/messages.h"

namespace win {

constexpr UINT SHOWLAUNCHFAULT = WM_USER + 106;

// http://, https:// and the like: Linux xdg-open, Windows ShellExecuteW.
bool OpenUrl(HWND window, const std::string& url, std::string* why);
// The host's shared folders: Linux smb://ADDRESS/ through xdg-open,
// Windows \\ADDRESS in Explorer.
bool OpenShares(HWND window, const std::string& address, std::string* why);
// Its remote desktop: Linux rdp://ADDRESS through xdg-open, Windows mstsc.
bool OpenRemoteDesktop(HWND window, const std::string& address, std::string* why);
// Whether the system has an SSH client to start (Linux /usr/bin/ssh,
// Windows its own OpenSSH), and an SSH session with the host in a console
// of the kind the console ping opens.
bool HasSsh();
bool OpenSsh(HWND window, const std::string& address, std::string* why);
// The text of a SHOWLAUNCHFAULT message, taken (a second call gets "").
std::string LaunchFaultText(const TMessage& msg);

// For the back-ends: posts SHOWLAUNCHFAULT with `text` to `window` (any
// thread may).
void PostLaunchFault(HWND window, const std::string& text);

}  // namespace win
