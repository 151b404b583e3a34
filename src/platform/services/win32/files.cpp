// Files (files.h) on Windows.
#include "platform/services/files.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/services/win32/utf16.h"

namespace win {

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* why) {
    static std::atomic<unsigned> serial{0};
    const std::wstring target = Wide(path);
    const std::wstring part =
        target + L".part-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    auto fail = [&](::DWORD error) {
        if (why) *why = SystemErrorText(error);
        return false;
    };
    ::HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    ::DWORD error = 0;
    std::size_t done = 0;
    while (done < bytes.size() && !error) {
        ::DWORD written = 0;
        const ::DWORD chunk = static_cast<::DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            error = ::GetLastError();
        else
            done += written;
    }
    if (!error && !::FlushFileBuffers(file)) error = ::GetLastError();
    ::CloseHandle(file);
    if (!error && !::MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error) {
        ::DeleteFileW(part.c_str());
        return fail(error);
    }
    return true;
}

std::string UserDataDirectory() {
    // The variable, as Windows sets it for every process of the user.
    wchar_t local[MAX_PATH + 1];
    const ::DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return {};
    return Utf8(std::wstring(local, n)) + "\\Sodrel";
}

bool MakePrivateDirectory(const std::string& dir, std::string* why) {
    // Under the user's own profile, whose permissions the new directory
    // takes: the user's alone.
    if (dir.empty()) {
        if (why) *why = SystemErrorText(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::wstring wide = Wide(dir);
    for (std::size_t sep = wide.find_first_of(L"\\/", 3); sep != std::wstring::npos;
         sep = wide.find_first_of(L"\\/", sep + 1))
        ::CreateDirectoryW(wide.substr(0, sep).c_str(), nullptr);
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        if (why) *why = SystemErrorText(::GetLastError());
        return false;
    }
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (why) *why = SystemErrorText(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

bool MakePrivateFile(const std::string& path, std::string* why) {
    ::HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return true;
    }
    const ::DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS) return true;
    if (why) *why = SystemErrorText(error);
    return false;
}

bool MoveAside(const std::string& from, const std::string& to, std::string* why) {
    // Without MOVEFILE_REPLACE_EXISTING: a file at `to` stays.
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return true;
    if (why) *why = SystemErrorText(::GetLastError());
    return false;
}

std::string ProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const ::DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<::DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return Utf8(path.substr(0, n));
        path.resize(path.size() * 2);
    }
}

std::unique_ptr<TFileLock> TFileLock::Take(const std::string& path, std::chrono::milliseconds wait, std::string* why) {
    ::HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (why) *why = SystemErrorText(::GetLastError());
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        ::OVERLAPPED at{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return std::make_unique<TFileLock>(TKey(), reinterpret_cast<std::intptr_t>(file));
        const ::DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= until) {
            if (why) *why = SystemErrorText(error);
            ::CloseHandle(file);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Closing the handle lets the lock go.
TFileLock::~TFileLock() { ::CloseHandle(reinterpret_cast<::HANDLE>(handle_)); }

}  // namespace win
