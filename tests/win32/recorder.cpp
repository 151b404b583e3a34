// Stands in for a program the window starts (a browser, Explorer, mstsc,
// ssh): writes its own path and its arguments, one a line (UTF-8), to a
// file record-<process id> in the directory %SODREL_RECORD_DIR%, and ends.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

int main() {
    wchar_t dir[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"SODREL_RECORD_DIR", dir, MAX_PATH) == 0) return 2;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string lines = Utf8(self) + "\n";
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) lines += Utf8(argv[i]) + "\n";
    if (argv) ::LocalFree(argv);
    // Written whole under another name, then renamed: a reader never sees
    // half a record.
    // The id in digits, by hand: nothing of the C library's formatting.
    std::wstring id;
    for (DWORD n = ::GetCurrentProcessId(); id.empty() || n != 0; n /= 10)
        id.insert(id.begin(), static_cast<wchar_t>(L'0' + n % 10));
    const std::wstring part = std::wstring(dir) + L"\\part-" + id, done = std::wstring(dir) + L"\\record-" + id;
    HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && ::MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
