// The terminal a command runs in, if any: whether a stream goes to one, and
// its interrupt key (Ctrl+C), told to a handler instead of ending the
// process.
#pragma once

#include <functional>
#include <memory>

#include "platform/services/windows.h"

namespace win {

// Standard output (1) or standard error (2) goes to a terminal (on Windows,
// a console).
SODREL_API bool IsTerminal(int stream);

// Standard output passes bytes as they are (on Windows, no CR added before
// each LF).
SODREL_API void SetBinaryStandardOutput();

// While it lives, an interrupt calls `onInterrupt` on a thread of its own,
// once for each: Ctrl+C (and on POSIX, SIGTERM and SIGHUP; on Windows,
// Ctrl+Break). One at a time. On POSIX it is made before any other thread
// starts: it blocks those signals in the thread that makes it, and the
// threads started later inherit that, so that only its own thread takes
// them.
class SODREL_API TInterruptWatch {
public:
    explicit TInterruptWatch(std::function<void()> onInterrupt);
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

}  // namespace win
