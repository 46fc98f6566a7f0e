// One lazily created, process-wide instance of a service type.
//
// Every user takes its own counted copy under the mutex and then works on the copy without it, so a
// reset never frees a service that is still in use: the last copy destroys it.
#pragma once

#include "platform/process_exit.h"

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
        if (!reference_.pointer) {
            reference_.pointer = std::make_shared<T>();
        }
        return reference_.pointer;
    }

    static std::shared_ptr<T> get()
    {
        std::lock_guard lock(mutex_);
        return reference_.pointer;
    }

    // Drops the process-wide reference under the mutex, so that when it was the last one the
    // service's destructor (which joins its threads) finishes before another reset or create starts.
    static void reset()
    {
        std::lock_guard lock(mutex_);
        reference_.pointer.reset();
    }

private:
    // A game that leaves without shutdown_module has its services destroyed with the statics, which
    // joins their threads. When the system has already ended those threads (a terminating process on
    // Windows), the join and the wake-ups before it would wait for ever: the service is then left to
    // the ending process, which frees everything it held.
    struct process_reference {
        constexpr process_reference() : pointer() {}
        ~process_reference()
        {
            if (!platform::process_is_terminating()) {
                std::destroy_at(&pointer);
            }
        }
        union {
            std::shared_ptr<T> pointer;
        };
    };

    static inline std::mutex mutex_;
    static inline process_reference reference_;
};

} // namespace corvanta
