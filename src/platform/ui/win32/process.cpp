#include "platform/ui/win32/process.h"

#include "platform/ui/seams.h"

// After our own headers: the system's define names that ours declare.
#include "platform/services/win32/utf16.h"

namespace win {

namespace {

// One argument of a command line: quoted where it holds a blank. (What we
// pass are paths of the system's and dotted addresses: no quotes inside.)
std::string Argument(const std::string& text) {
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace

std::string SystemDirectory() {
    wchar_t dir[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::string() : Utf8(std::wstring(dir, n));
}

std::string WindowsDirectory() {
    wchar_t dir[MAX_PATH] = {};
    const UINT n = ::GetSystemWindowsDirectoryW(dir, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::string() : Utf8(std::wstring(dir, n));
}

std::string NativeSystemDirectory() {
    BOOL wow64 = FALSE;
    if (::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64) {
        const std::string windows = WindowsDirectory();
        return windows.empty() ? std::string() : windows + "\\Sysnative";
    }
    return SystemDirectory();
}

bool StartProgram(const std::vector<std::string>& command, bool newConsole, std::string* why) {
    if (command.empty()) return false;
    std::string line;
    for (const std::string& part : command) {
        if (!line.empty()) line += ' ';
        line += Argument(part);
    }
    if (auto started = seams::StartProcess(command[0], line)) return *started;
    const std::wstring application = Wide(command[0]);
    std::wstring buffer = Wide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                          newConsole ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &startup, &process)) {
        if (why) *why = command[0] + ": " + SystemErrorText(::GetLastError());
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

}  // namespace win
