// Threads on POSIX systems: detached pthreads with the asked stack size.
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/services/posix/errnotext.h"
#include "platform/services/threads.h"

namespace win {

bool TThread::StartSystemThread(std::string& why) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize_);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    int err = pthread_create(
        &id, &attr,
        [](void* self) -> void* {
            Run(static_cast<TThread*>(self));
            return nullptr;
        },
        this);
    pthread_attr_destroy(&attr);
    if (err) why = ErrnoText(err);
    return err == 0;
}

std::string TThread::NoResourcesText() { return ErrnoText(EAGAIN); }

void PrepareForThreads() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
    // The table holds the highest descriptor taken: take the highest the
    // limit allows (at most 1024: room for a sweep of 254 workers and the
    // rest many times over), and give it back at once. Copied from standard
    // error, or where there is none (a daemon's) from /dev/null.
    const rlim_t highest = std::min<rlim_t>(limit.rlim_cur, 1024) - 1;
    int source = STDERR_FILENO, opened = -1;
    if (::fcntl(source, F_GETFD) < 0) source = opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (source < 0) return;
    const int high = ::fcntl(source, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (high >= 0) ::close(high);
    if (opened >= 0) ::close(opened);
}

void TThread::YieldToOthers() {
    // On Linux the nice value is the calling thread's own (by its id); a
    // refusal leaves it as it was.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

}  // namespace win
