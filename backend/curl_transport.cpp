/*
 * Starts and stops the libcurl transport and the request layer above it, and forwards sends and
 * proxy settings to it. Every service lives as a process-wide singleton. curl::init runs libcurl's
 * global initialisation once, guarded by an atomic flag, and then creates the transfer pool, the
 * submitter and the solver. http_comm::init wraps that with the callback queue, the
 * pending-request pool and the retry scheduler. Shutdown resets the request layer before the
 * transport, and libcurl's global clean-up runs only when the flag shows that initialisation
 * succeeded.
 */
#include "backend/curl_transport.h"

#include <atomic>
#include <exception>

#include "backend/callback_queue.h"
#include "backend/curl_task_pool.h"
#include "backend/curl_task_solver.h"
#include "backend/curl_task_submitter.h"
#include "backend/http_retry_scheduler.h"
#include "backend/pending_request_pool.h"
#include "core/singleton.h"

namespace corvanta::http_comm_impl {

namespace {

std::atomic<bool> global_initialised{false};
// Held atomically so a test can swap the initialiser while another thread starts the transport;
// each start reads it once.
std::atomic<CURLcode (*)(long)> global_init_function{&curl_global_init};

void release_transport_services()
{
    // Reset in the reverse of the order init creates them: solver, then submitter, with the pool
    // of transfer records last.
    singleton<curl_task_solver>::reset();
    singleton<curl_task_submitter>::reset();
    singleton<curl_task_pool>::reset();
}

} // namespace

error::code curl::init()
{
    // A second start keeps the running services and libcurl's single global initialisation.
    if (!global_initialised) {
        if (global_init_function.load()(CURL_GLOBAL_ALL) != CURLE_OK) {
            return error::code::curl_init_failed;
        }
        // Set only after success, so a failed initialisation is tried again on the next init, and
        // shutdown never cleans up after it.
        global_initialised = true;
    }
    try {
        singleton<curl_task_pool>::instance();
        singleton<curl_task_submitter>::instance();
        singleton<curl_task_solver>::instance();
    } catch (const std::exception&) {
        // A thread or the multi handle could not be made: no half-built transport is left running.
        release_transport_services();
        return error::code::curl_init_failed;
    }
    return error::code::ok;
}

error::code curl::shutdown()
{
    release_transport_services();
    singleton<callback_queue>::reset();
    // exchange clears the flag and returns its old value in one step, so a second shutdown, or one
    // after a failed start, skips curl_global_cleanup.
    if (global_initialised.exchange(false)) {
        curl_global_cleanup();
    }
    return error::code::ok;
}

error::code curl::send(std::uint64_t request_id, const char* method, const std::string& url,
                       const std::vector<http_comm::http_header>& headers, const http_comm::request_body& body,
                       http_comm::raw_completion completion)
{
    // The submitter exists only between a successful start and a stop; without it the completion
    // is dropped uncalled and submitter_missing is returned.
    auto submitter = singleton<curl_task_submitter>::get();
    if (!submitter) {
        return error::code::submitter_missing;
    }
    return submitter->post(request_id, method, url, headers, body, std::move(completion));
}

void curl::set_global_init_for_testing(CURLcode (*global_init)(long flags))
{
    global_init_function = global_init != nullptr ? global_init : &curl_global_init;
}

} // namespace corvanta::http_comm_impl

namespace corvanta::http_comm {

error::code init()
{
    try {
        singleton<callback_queue>::instance();
        // The transport's result is kept, but the request layer is started whatever it is, so a
        // request finds a pool even when the transport failed.
        const auto result = http_comm_impl::curl::init();
        singleton<pending_request_pool>::instance();
        singleton<http_retry_scheduler>::instance();
        return result;
    } catch (const std::exception&) {
        // Only a thread that could not be started gets here.
        return error::code::curl_init_failed;
    }
}

void shutdown()
{
    // The scheduler reaches tasks through this pool's singleton, and tick_all returns
    // request_pool_missing once the pool is gone.
    singleton<pending_request_pool>::reset();
    singleton<http_retry_scheduler>::reset();
    http_comm_impl::curl::shutdown();
}

void set_http_proxy(const std::string& proxy)
{
    http_comm_impl::curl_task_submitter::set_proxy(proxy);
}

} // namespace corvanta::http_comm
