// Hand-overs that go through Qt's event queue, made visible to
// ThreadSanitizer: Qt is not instrumented, so the ordering its queue
// guarantees between posting a message and handling it is invisible to the
// tool. Both are no-ops in every other build.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define SODREL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SODREL_TSAN 1
#endif
#endif

#ifdef SODREL_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define HAND_OVER(p) __tsan_release(p)
#define TAKE_OVER(p) __tsan_acquire(p)
#else
#define HAND_OVER(p) ((void)(p))
#define TAKE_OVER(p) ((void)(p))
#endif
