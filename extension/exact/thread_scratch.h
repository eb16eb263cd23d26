// Scratch objects of a thread that outlive the call that made them (integers whose limbs are
// allocated once, buffers grown to the largest input seen).
//
// In the Windows build a thread_local object with a destructor cannot be used: mingw-w64 runs
// the destructors of thread_local objects when the thread's emulated TLS storage has already
// been freed, so they work on freed memory (an MPFR or GMP clear of garbage that ends the
// process). There each thread's scratch lives on the heap behind a thread_local pointer, which
// has no destructor, and a worker thread of the Boolean lets go of its scratch before it ends
// (ReleaseThreadScratch in run_beside). The thread that calls the Boolean keeps its scratch for
// the life of the process, as it would keep its thread_local objects.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace carvexsketchup {
namespace exact {
namespace detail {

#ifdef _WIN32
// What this thread holds: one release function per kind of scratch it made.
struct ScratchList {
    static const std::size_t capacity = 16;
    void (*release[capacity])() = {};
    std::size_t count = 0;
};
inline thread_local ScratchList scratch_list;

template <typename T>
T& thread_scratch() {
    thread_local T* held = nullptr;
    if (!held) {
        if (scratch_list.count == ScratchList::capacity)
            throw std::logic_error("mesh_boolean: more kinds of thread scratch than the list holds");
        held = new T();
        scratch_list.release[scratch_list.count++] = []() {
            delete held;
            held = nullptr;
        };
    }
    return *held;
}

// Lets go of every scratch object of this thread; the next use makes it again.
inline void release_thread_scratch() {
    while (scratch_list.count > 0) scratch_list.release[--scratch_list.count]();
}
#else
template <typename T>
T& thread_scratch() {
    thread_local T held;
    return held;
}

// The thread's own thread_local destructors let go of its scratch.
inline void release_thread_scratch() {}
#endif

// Lets go of the scratch of the thread it is made on when it goes out of scope: the last thing a
// worker thread does.
struct ReleaseThreadScratch {
    ReleaseThreadScratch() = default;
    ReleaseThreadScratch(const ReleaseThreadScratch&) = delete;
    ReleaseThreadScratch& operator=(const ReleaseThreadScratch&) = delete;
    ~ReleaseThreadScratch() { release_thread_scratch(); }
};

}  // namespace detail
}  // namespace exact
}  // namespace carvexsketchup
