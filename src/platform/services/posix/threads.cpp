// Threads on POSIX systems: detached pthreads with the asked stack size.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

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

void TThread::YieldToOthers() {
    // On Linux the nice value is the calling thread's own (by its id); a
    // refusal leaves it as it was.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

}  // namespace win
