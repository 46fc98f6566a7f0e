/*
 * Tests for how posted jobs reach the callback queue and how the pending request pool hands work
 * to it. Jobs go in through bus_transmitter and run later, one per http_comm::tick() call, and
 * only while a callback_queue singleton exists. The pool gives each registered task an id, marks
 * it finished when on_transfer_complete passes it a final answer, queues the task's callback when
 * there is one and a queue to take it, and frees finished tasks a limited batch per run_cleanup().
 * Both services are process-wide singletons; each test makes the ones it needs and TearDown drops
 * both.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/callback_queue.h"
#include "backend/pending_request_pool.h"
#include "backend/request_task.h"

namespace corvanta {
namespace {

using http_comm::pending_request_pool;

// Wraps any lambda as an ibase_job so tests can post plain code and watch when, and whether, it
// runs.
struct recording_job final : ibase_job {
    explicit recording_job(std::function<void()> action_) : action(std::move(action_)) {}
    void run() override { action(); }
    std::function<void()> action;
};

class callback_queue_test : public ::testing::Test {
protected:
    // Resetting both singletons here means every test starts with neither service, so a test that
    // needs one must call instance() itself.
    void TearDown() override
    {
        singleton<callback_queue>::reset();
        singleton<pending_request_pool>::reset();
    }

    static void post(std::function<void()> action)
    {
        bus_transmitter<callback_queue>::transmit(std::make_shared<recording_job>(std::move(action)));
    }
};

// With no queue singleton, tick reports callback_queue_missing and the job posted just before
// never runs.
TEST_F(callback_queue_test, tick_without_queue_runs_nothing)
{
    bool ran = false;
    post([&] { ran = true; });
    EXPECT_EQ(http_comm::tick(), error::code::callback_queue_missing);
    EXPECT_FALSE(ran);
}

// Each tick runs exactly one job. A job posted while another runs joins the back of the queue, so
// "posted by first" runs after "second", which was queued before it. Ticking an empty queue gives
// callback_queue_empty, not ok.
TEST_F(callback_queue_test, tick_runs_one_job_per_call_oldest_first)
{
    singleton<callback_queue>::instance();
    EXPECT_EQ(http_comm::tick(), error::code::callback_queue_empty);

    std::vector<std::string> order;
    post([&] {
        order.push_back("first");
        post([&] { order.push_back("posted by first"); });
    });
    post([&] { order.push_back("second"); });

    EXPECT_EQ(http_comm::tick(), error::code::ok);
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    EXPECT_EQ(http_comm::tick(), error::code::ok);
    EXPECT_EQ(http_comm::tick(), error::code::ok);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
    EXPECT_EQ(http_comm::tick(), error::code::callback_queue_empty);
}

// Both ticks report ok, but only the job that had a response bound sets the status the callback
// sees; after the unbound job's tick, seen is still 0.
TEST_F(callback_queue_test, a_typed_job_runs_its_callback_with_the_bound_response)
{
    singleton<callback_queue>::instance();
    using callback_type = std::function<void(const http_comm::http_response<void>&)>;
    std::uint32_t seen = 0;
    auto unbound = std::make_shared<job<callback_type>>([&](const http_comm::http_response<void>& r) { seen = r.status; });
    bus_transmitter<callback_queue>::transmit(unbound);
    auto bound = std::make_shared<job<callback_type>>([&](const http_comm::http_response<void>& r) { seen = r.status; });
    bound->bind_response(http_comm::http_response<void>(204, 0, "u", {}, ""));
    bus_transmitter<callback_queue>::transmit(bound);

    EXPECT_EQ(http_comm::tick(), error::code::ok);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(http_comm::tick(), error::code::ok);
    EXPECT_EQ(seen, 204u);
}

// The body is 1 MiB, far too long for the small-string buffer, so it lives on the heap. The
// callback seeing the same data pointer shows the buffer travelled through bind_response, transmit
// and tick without being copied.
TEST_F(callback_queue_test, a_response_bound_as_an_rvalue_is_moved_not_copied)
{
    singleton<callback_queue>::instance();
    using callback_type = std::function<void(const http_comm::http_response<void>&)>;
    const char* seen_body = nullptr;
    auto bound = std::make_shared<job<callback_type>>(
        [&](const http_comm::http_response<void>& r) { seen_body = r.body.data(); });
    http_comm::http_response<void> response(201, 0, "u", {}, std::string(1 << 20, 'b'));
    const char* original_body = response.body.data();
    bound->bind_response(std::move(response));
    bus_transmitter<callback_queue>::transmit(bound);

    EXPECT_EQ(http_comm::tick(), error::code::ok);
    EXPECT_EQ(seen_body, original_body);
}

// clear_pending_tasks checks for both services before touching either. With only the queue it
// reports request_pool_missing and the queued job stays. With only the pool it reports
// callback_queue_missing and the task stays. With both, it drops the pool's tasks and the queued
// job, which never runs.
TEST_F(callback_queue_test, clear_needs_both_services_and_then_drops_everything)
{
    singleton<callback_queue>::instance();
    bool ran = false;
    post([&] { ran = true; });
    EXPECT_EQ(http_comm::clear_pending_tasks(), error::code::request_pool_missing);
    EXPECT_EQ(singleton<callback_queue>::get()->size(), 1u);

    singleton<callback_queue>::reset();
    auto pool = singleton<pending_request_pool>::instance();
    // The pool accepts a null task and counts it, which is all this step needs.
    pool->add(nullptr);
    EXPECT_EQ(http_comm::clear_pending_tasks(), error::code::callback_queue_missing);
    EXPECT_EQ(pool->task_count(), 1u);

    singleton<callback_queue>::instance();
    post([&] { ran = true; });
    EXPECT_EQ(http_comm::clear_pending_tasks(), error::code::ok);
    EXPECT_EQ(pool->task_count(), 0u);
    EXPECT_EQ(http_comm::tick(), error::code::callback_queue_empty);
    EXPECT_FALSE(ran);
}

// Finishes only on status 200 and asks for a retry on any other status; tick and start do nothing.
struct finishing_task final : http_comm::http_request_task_base {
    error::code tick(std::int64_t) override { return error::code::ok; }
    error::code start() override { return error::code::ok; }
    error::code on_response(std::uint32_t status, std::int32_t, const std::string&,
                            const std::vector<http_comm::http_header>&, const std::string&) override
    {
        return status == 200 ? error::code::request_finished : error::code::request_retry;
    }
};

// Each row gives the tasks held, how many get a 200, and how many one cleanup run frees. That is
// the smaller of the finished count and cleanup_batch_limit(held). For 150 held, the limit is 1,
// so 149 tasks and 29 finished ones remain. For 50 or 99 held, the limit is 10, and 10 of the 30
// are freed. Id 0 is among the freed tasks in every row.
TEST_F(callback_queue_test, finished_tasks_are_freed_a_batch_per_cleanup_run)
{
    struct row {
        int held;
        int finished;
        std::size_t freed;
    };
    for (const auto& r : std::vector<row>{{50, 30, 10}, {99, 30, 10}, {150, 30, 1}, {250, 30, 2}}) {
        singleton<pending_request_pool>::reset();
        auto pool = singleton<pending_request_pool>::instance();
        for (int i = 0; i < r.held; ++i) {
            // In a freshly reset pool, add hands out ids from 0 in the order tasks are added.
            EXPECT_EQ(pool->add(std::make_shared<finishing_task>()), static_cast<std::uint64_t>(i));
        }
        for (int i = 0; i < r.finished; ++i) {
            // on_transfer_complete is static: it looks up the pool singleton and then the task by
            // id.
            EXPECT_EQ(pending_request_pool::on_transfer_complete(i, 200, 0, "u", {}, ""), error::code::ok);
        }
        // A retryable answer leaves its task out of the finished ones.
        EXPECT_EQ(pending_request_pool::on_transfer_complete(r.held - 1, 503, 0, "u", {}, ""), error::code::ok);
        EXPECT_EQ(pool->finished_count(), static_cast<std::size_t>(r.finished));

        pool->run_cleanup();
        EXPECT_EQ(pool->task_count(), r.held - r.freed) << r.held;
        EXPECT_EQ(pool->finished_count(), r.finished - r.freed) << r.held;
        // The freed ids are unknown from now on; their late answers are dropped.
        EXPECT_EQ(pending_request_pool::on_transfer_complete(0, 200, 0, "u", {}, ""), error::code::request_not_found);
    }
}

// A bodyless request with an untyped response. Its expected_status, 204, matches the answer sent
// below, which is why that answer ends the task.
struct void_put : http_comm::request_record<http_comm::no_body, void> {
    static constexpr std::uint32_t expected_status = 204;
};

// Each row says whether a callback is set and whether a queue exists. The status reaches the
// callback only when both are present, yet the task counts as finished in all three rows.
TEST_F(callback_queue_test, a_final_answer_is_queued_only_with_a_callback_and_a_queue)
{
    struct row {
        bool with_callback;
        bool with_queue;
        bool delivered;
    };
    for (const auto& r : std::vector<row>{{true, true, true}, {false, true, false}, {true, false, false}}) {
        singleton<callback_queue>::reset();
        singleton<pending_request_pool>::reset();
        if (r.with_queue) {
            singleton<callback_queue>::instance();
        }
        auto pool = singleton<pending_request_pool>::instance();
        std::vector<std::uint32_t> delivered;
        void_put request;
        request.method = http_comm::method_put;
        request.url = "http://h/";
        if (r.with_callback) {
            request.callback = [&](const http_comm::http_response<void>& answer) {
                delivered.push_back(answer.status);
            };
        }
        // A registered task counts as sent until its answer comes; no transport is needed for this.
        auto task = std::make_shared<http_comm::http_request_task<void_put>>(std::move(request));
        // The id from add is given back to the task. In a reset pool it is 0, the id that
        // on_transfer_complete uses below.
        task->set_id(pool->add(task));

        EXPECT_EQ(pending_request_pool::on_transfer_complete(0, 204, 0, "http://h/", {}, ""), error::code::ok);
        // Finished whatever became of the answer: the cleaner frees it later.
        EXPECT_EQ(pool->finished_count(), 1u);
        if (r.with_queue) {
            // A job is queued only when the request carries a callback.
            EXPECT_EQ(singleton<callback_queue>::get()->size(), r.delivered ? 1u : 0u);
            // Drains the queue by ticking until it stops reporting ok.
            while (http_comm::tick() == error::code::ok) {
            }
        }
        EXPECT_EQ(delivered, r.delivered ? std::vector<std::uint32_t>{204} : std::vector<std::uint32_t>{});
    }
}

// With no pool singleton, both static entry points report request_pool_missing rather than acting.
TEST_F(callback_queue_test, pool_operations_report_a_missing_pool)
{
    EXPECT_EQ(pending_request_pool::on_transfer_complete(0, 200, 0, "u", {}, ""), error::code::request_pool_missing);
    EXPECT_EQ(pending_request_pool::tick_all(110), error::code::request_pool_missing);
}

} // namespace
} // namespace corvanta
