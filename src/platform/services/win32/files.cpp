// Files (files.h) on Windows.
#include "platform/services/files.h"

#include <algorithm>
#include <atomic>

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

}  // namespace win
