// The profiling upload as a backend request.
#pragma once

#include "backend/request_record.h"
#include "capture/profiler/profiling_data.h"

#include <corvanta/corvanta.h>

#include <string>

namespace corvanta::profiler {

struct submit_profiling_data : http_comm::request_record<profiling_data, void> {
    static constexpr std::uint32_t expected_status = 204;
    static std::string write_body(const profiling_data& body) { return body.to_json(); }
};

// Queues the upload (0) or reports why it could not be (10 without the transport); the callback then
// runs inside tick with the final answer.
error::code send_submit_profiling_data(const std::string& base_url, const std::string& namespace_,
                                       const std::string& game_version_id, const std::string& api_key,
                                       const profiling_data& record, submit_profiling_data::callback_type callback);

} // namespace corvanta::profiler
