/*
 * Builds the profiling upload request from the record and the backend settings, then hands it to
 * the transport; the returned code says only whether it was queued.
 */
#include "capture/profiler/profiling_upload.h"

#include "backend/request_task.h"
#include "backend/requests/request_builders.h"

namespace corvanta::profiler {

error::code send_submit_profiling_data(const std::string& base_url, const std::string& namespace_,
                                       const std::string& game_version_id, const std::string& api_key,
                                       const profiling_data& record, submit_profiling_data::callback_type callback)
{
    submit_profiling_data request;
    // The callback is moved into the request and is not called here.
    http_comm::build_submit_profiling_data(request, base_url, namespace_, game_version_id, api_key, record,
                                           std::move(callback));
    return http_comm::send_request(std::move(request));
}

} // namespace corvanta::profiler
