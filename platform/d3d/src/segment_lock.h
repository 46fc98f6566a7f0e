// The lock that a shared resource's segment holds for every process that maps it: copies into and out
// of the resource take it in turn, as a GPU runs one copy after another.
#pragma once

#include <cstddef>

#include <pthread.h>

namespace corvanta_d3d {

// Room for the lock inside a segment's header.
inline constexpr std::size_t segment_lock_bytes = sizeof(pthread_mutex_t);

// Sets up the lock at `place` in a new segment, before any other process can map it.
bool make_segment_lock(void* place);

// Holds the lock at `place` for its lifetime. Turns are handed over first come, first served, so a
// writer that copies back to back cannot shut a reader out; a process that dies holding the lock
// frees it, and the next holder sees what that process had written.
class segment_lock_holder {
public:
    explicit segment_lock_holder(void* place);
    ~segment_lock_holder();
    segment_lock_holder(const segment_lock_holder&) = delete;
    segment_lock_holder& operator=(const segment_lock_holder&) = delete;

private:
    pthread_mutex_t* mutex_;
    bool held_;
};

} // namespace corvanta_d3d
