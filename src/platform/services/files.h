// Files the user asks the program to write, and the directory of the
// program's own data.
// Errors: a false return with the system's reason, for the user.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/services/windows.h"

namespace win {

// Writes `bytes` to the file at `path` (UTF-8) whole or not at all: into a
// new file beside it, flushed, then put in its place. False, with the
// system's reason in `why`, when that fails; a file already at `path` is
// then as it was, and nothing is left beside it.
SODREL_API bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* why);

// The directory where this user's data of the program lives (UTF-8): Linux
// $XDG_DATA_HOME/sodrel, by default ~/.local/share/sodrel; Windows
// %LOCALAPPDATA%\Sodrel. Empty when the system names no such place.
SODREL_API std::string UserDataDirectory();

// Makes `dir` and any missing parents; `dir` itself, where made here, is
// the user's alone (Linux: mode 0700). True when it exists afterwards.
SODREL_API bool MakePrivateDirectory(const std::string& dir, std::string* why);

// Creates an empty file at `path` that only the user may read and write
// (Linux: mode 0600), unless one is there already: true either way.
SODREL_API bool MakePrivateFile(const std::string& path, std::string* why);

// Renames `from` to `to`, never replacing a file already at `to`.
SODREL_API bool MoveAside(const std::string& from, const std::string& to, std::string* why);

// This program's own file, as a full path (UTF-8); empty where the system
// does not say.
SODREL_API std::string ProgramFile();

// A lock on the file at `path`, held by this process while the object
// lives: another process asking for it waits or is refused. The file is
// made where missing (the user's alone) and left in place. Linux: flock;
// Windows: LockFileEx.
class SODREL_API TFileLock {
public:
    // The lock, asked again until `wait` has passed; nullptr when another
    // process holds it still (or the file cannot be opened: `why` says).
    static std::unique_ptr<TFileLock> Take(const std::string& path, std::chrono::milliseconds wait,
                                           std::string* why = nullptr);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Take's own: the key only it can make.
    class TKey {
        friend class TFileLock;
        TKey() = default;
    };
    TFileLock(TKey, std::intptr_t handle) : handle_(handle) {}

private:
    std::intptr_t handle_;
};

}  // namespace win
