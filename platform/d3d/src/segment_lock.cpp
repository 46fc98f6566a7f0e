#include "segment_lock.h"

#include <cerrno>

namespace corvanta_d3d {

bool make_segment_lock(void* place)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        return false;
    }
    // Priority inheritance makes the kernel hand the lock straight to the longest waiter on unlock
    // instead of letting the unlocking thread take it again at once.
    const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                      pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
                      pthread_mutex_init(static_cast<pthread_mutex_t*>(place), &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

segment_lock_holder::segment_lock_holder(void* place) : mutex_(static_cast<pthread_mutex_t*>(place))
{
    const int locked = pthread_mutex_lock(mutex_);
    if (locked == EOWNERDEAD) {
        pthread_mutex_consistent(mutex_);
    }
    held_ = locked == 0 || locked == EOWNERDEAD;
}

segment_lock_holder::~segment_lock_holder()
{
    if (held_) {
        pthread_mutex_unlock(mutex_);
    }
}

} // namespace corvanta_d3d
