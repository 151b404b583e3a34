// Files (files.h) on Linux.
#include "platform/services/files.h"
#include "platform/services/posix/errnotext.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

}  // namespace win
