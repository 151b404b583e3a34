// Lifetimes at the process's end: what threads nobody waits for may touch.
#pragma once

#include <utility>

namespace win {

// An object that lives until the process ends: built where it is declared,
// its destructor never run. For what a thread nobody waits for (a name
// lookup, bounded only by its deadlines) may still touch while the process
// exits: a static destructor would free it under that thread.
template <class T>
class TNeverDestroyed {
public:
    template <class... Args>
    explicit TNeverDestroyed(Args&&... args) : value_(std::forward<Args>(args)...) {}
    ~TNeverDestroyed() {}  // NOLINT(modernize-use-equals-default): value_ stays
    TNeverDestroyed(const TNeverDestroyed&) = delete;
    TNeverDestroyed& operator=(const TNeverDestroyed&) = delete;

    T& operator*() noexcept { return value_; }
    T* operator->() noexcept { return &value_; }

private:
    union {
        T value_;
    };
};

}  // namespace win
