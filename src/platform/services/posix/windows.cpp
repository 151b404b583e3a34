// platform/services/posix: the services of platform/services on Linux.
//
// Last error, loader and ticks (windows.h) on Linux.
#include "platform/services/windows.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/lifetime.h"
#include "platform/services/seams.h"

namespace win {

namespace {
thread_local DWORD t_lastError = 0;

std::string ProgramDirectory() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string FileNameFor(const std::string& name) {
    static constexpr std::string_view kDll = ".dll";
    if (name.size() > kDll.size()) {
        std::string ext = name.substr(name.size() - kDll.size());
        for (auto& ch : ext) ch = static_cast<char>(::tolower(static_cast<unsigned char>(ch)));
        if (ext == kDll) return "lib" + name.substr(0, name.size() - kDll.size()) + ".so";
    }
    return name;
}

// Where a library is looked for, in order: the program's own directory, then
// the package's private library directory, fixed at build time relative to
// the program. A test's directory replaces both.
std::vector<std::string> LibraryDirectories() {
    if (const std::string* only = seams::LibraryDirectory()) return {*only};
    const std::string program = ProgramDirectory();
#ifdef SODREL_PRIVATE_LIBDIR
    return {program, program + "/" SODREL_PRIVATE_LIBDIR};
#else
    return {program};
#endif
}
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

std::string LibraryPathFor(const char* name) {
    std::string file = FileNameFor(name ? name : "");
    if (file.find('/') != std::string::npos) return file;
    const std::vector<std::string> dirs = LibraryDirectories();
    for (const std::string& dir : dirs)
        if (::access((dir + "/" + file).c_str(), F_OK) == 0) return dir + "/" + file;
    return dirs.front() + "/" + file;
}

namespace {
// The modules loaded here, as the system counts them: each handle with its
// loads not yet freed, and the files it was loaded from. A module's next
// load is a lookup here instead of the system loader's search by name
// through every loaded library: a sweep's workers each load the echo
// library, up to 254 of them one after another.
struct TModules {
    std::mutex Lock;  // guards the fields below
    std::map<std::string, void*> ByPath;
    std::map<void*, int> Loads;
};
TModules& Modules() {
    // Workers may still free theirs while the process exits.
    static TNeverDestroyed<TModules> modules;
    return *modules;
}
}  // namespace

HMODULE LoadLibrary(const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = LibraryPathFor(name);
    TModules& modules = Modules();
    std::lock_guard lock(modules.Lock);
    if (auto known = modules.ByPath.find(path); known != modules.ByPath.end()) {
        ++modules.Loads[known->second];
        return known->second;
    }
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The same module under another name holds one more of the loader's
    // own counts: freed once its last load here is.
    if (++modules.Loads[h] > 1) ::dlclose(h);
    modules.ByPath[path] = h;
    return h;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* sym = ::dlsym(module, name);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module) {
    TModules& modules = Modules();
    std::lock_guard lock(modules.Lock);
    auto loads = module ? modules.Loads.find(module) : modules.Loads.end();
    if (loads == modules.Loads.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (--loads->second > 0) return 1;
    modules.Loads.erase(loads);
    std::erase_if(modules.ByPath, [module](const auto& known) { return known.second == module; });
    return ::dlclose(module) == 0 ? 1 : 0;
}

DWORD GetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<DWORD>(ms + seams::TickOffset());
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace win
