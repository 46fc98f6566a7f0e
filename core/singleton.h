// One lazily created, process-wide instance of a service type.
//
// Every user takes its own counted copy under the mutex and then works on the copy without it, so a
// reset never frees a service that is still in use: the last copy destroys it.
#pragma once

#include <memory>
#include <mutex>

namespace corvanta {

template <class T>
class singleton {
public:
    // Get-or-create. A throwing constructor leaves the pointer empty and propagates.
    static std::shared_ptr<T> instance()
    {
        std::lock_guard lock(mutex_);
        if (!pointer_) {
            pointer_ = std::make_shared<T>();
        }
        return pointer_;
    }

    static std::shared_ptr<T> get()
    {
        std::lock_guard lock(mutex_);
        return pointer_;
    }

    // Drops the process-wide reference under the mutex, so that when it was the last one the
    // service's destructor (which joins its threads) finishes before another reset or create starts.
    static void reset()
    {
        std::lock_guard lock(mutex_);
        pointer_.reset();
    }

private:
    static inline std::mutex mutex_;
    static inline std::shared_ptr<T> pointer_;
};

} // namespace corvanta
