#pragma once
// Marks an object handed from one thread to another through a queue whose lock the race
// detector cannot see (Qt's thread pool and event queues are not instrumented, and Qt's mutex
// is a futex): what the giving thread wrote before `handOver` is seen by the taking thread after
// `takeOver`. Both do nothing outside a ThreadSanitizer build.

#if defined(__SANITIZE_THREAD__)
#define LARKSPAN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LARKSPAN_TSAN 1
#endif
#endif

#ifdef LARKSPAN_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace common {

inline void handOver([[maybe_unused]] const void* object) {
#ifdef LARKSPAN_TSAN
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void takeOver([[maybe_unused]] const void* object) {
#ifdef LARKSPAN_TSAN
    __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace common
