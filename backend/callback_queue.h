// The queue of finished backend answers that the game drains through `tick`, one job per call, so
// every backend callback runs on the game's thread.
#pragma once

#include <corvanta/corvanta.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "core/singleton.h"

namespace corvanta {

class ibase_job {
public:
    virtual ~ibase_job() = default;
    virtual void run() = 0;
};

// A typed callback waiting for its answer. The request layer binds the response into it once the
// answer is final; running an unbound job does nothing.
template <class Callback>
class job final : public ibase_job {
public:
    explicit job(Callback callback) : callback_(std::move(callback)) {}

    // A response handed over as an rvalue is moved in: an answer can be up to the transport's body cap.
    template <class Response>
    void bind_response(Response&& response)
    {
        bound_call_ = [callback = callback_, response = std::forward<Response>(response)]() { callback(response); };
    }

    void run() override
    {
        if (bound_call_) {
            bound_call_();
        }
    }

private:
    Callback callback_;
    std::function<void()> bound_call_;
};

class callback_queue {
public:
    void push(std::shared_ptr<ibase_job> queued);
    // Removes and returns the oldest job; empty when none is queued.
    std::shared_ptr<ibase_job> take_front();
    void clear();
    std::size_t size() const;

private:
    std::deque<std::shared_ptr<ibase_job>> jobs_;
    mutable std::mutex mutex_;
};

// Posting side of the queue: a job posted while no queue exists is dropped with its poster's reference.
template <class Queue>
struct bus_transmitter {
    static void transmit(std::shared_ptr<ibase_job> posted)
    {
        if (auto queue = singleton<Queue>::get()) {
            queue->push(std::move(posted));
        }
    }
};

namespace http_comm {

// Runs at most one queued job on the calling thread: 0, 8 without a queue, 12 when it is empty.
error::code tick();

// Drops every queued job unrun and forgets every pending request: 0, 10 without a pending-request
// pool, 8 without a queue.
error::code clear_pending_tasks();

} // namespace http_comm

} // namespace corvanta
