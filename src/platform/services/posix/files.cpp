// Files (files.h) on Linux.
#include "platform/services/files.h"
#include "platform/services/posix/errnotext.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <cerrno>
#include <thread>

namespace win {

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* why) {
    static std::atomic<unsigned> serial{0};
    const std::string part = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    auto fail = [&](int error) {
        if (why) *why = ErrnoText(error);
        return false;
    };
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && !error) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(part.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(part.c_str());
        return fail(error);
    }
    return true;
}

std::string UserDataDirectory() {
    // An XDG variable that is set but not absolute is to be ignored. (The
    // program never changes its own environment, so reading it is safe on
    // any thread.)
    const char* data = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe)
    if (data && data[0] == '/') return std::string(data) + "/sodrel";
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    if (home && home[0] == '/') return std::string(home) + "/.local/share/sodrel";
    return {};
}

bool MakePrivateDirectory(const std::string& dir, std::string* why) {
    if (dir.empty()) {
        if (why) *why = ErrnoText(ENOENT);
        return false;
    }
    // The parents as the user's umask makes them (~/.local/share is shared
    // with every other program); the directory itself 0700.
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
        const std::string parent = dir.substr(0, slash);
        if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
            if (why) *why = parent + ": " + ErrnoText(errno);
            return false;
        }
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (why) *why = ErrnoText(ENOTDIR);
        return false;
    }
    return true;
}

bool MakePrivateFile(const std::string& path, std::string* why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) return true;
    if (why) *why = ErrnoText(errno);
    return false;
}

bool MoveAside(const std::string& from, const std::string& to, std::string* why) {
    // link + unlink: rename would replace a file already at `to`.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (why) *why = ErrnoText(errno);
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        if (why) *why = ErrnoText(error);
        return false;
    }
    return true;
}

std::string ProgramFile() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::unique_ptr<TFileLock> TFileLock::Take(const std::string& path, std::chrono::milliseconds wait, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = ErrnoText(errno);
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<TFileLock>(TKey(), fd);
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= until) {
            if (why) *why = ErrnoText(error);
            ::close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TFileLock::~TFileLock() { ::close(static_cast<int>(handle_)); }

}  // namespace win
