#include "backend/sessions/session_record.h"

#include "core/config.h"
#include "core/utilities.h"
#include "sysinfo/system_facts.h"

namespace corvanta {

namespace {

// Fills every member the two session bodies share, in the order of the body.
template <class Session>
void describe_machine(Session& record)
{
    record.country = "";
    record.computer_name = query_computer_name();
    record.user_name = query_host_user_name();
    record.cpu = query_cpu_name();
    record.game_version_id = config::game_version_id;
    record.gpu = config::rendering_gpu_name;
    record.gpu_driver = config::gpu_ver;
    record.locale = "en-US";
    record.memory = query_total_physical_memory() / 1024;
    record.operating_system = query_os_name();
    record.operating_version = query_os_version();
    // Only Direct3D 11 has a name on the backend; Direct3D 12 is reported as "Unknown" too.
    record.renderer = config::get(config::graphics_api_setting) == 0 ? "DirectX11" : "Unknown";
    record.session_started_at = utc_timestamp();
    record.system_architecture = query_os_architecture();
}

} // namespace

new_session_info make_new_session_info()
{
    new_session_info record;
    record.build_id = config::build_id;
    describe_machine(record);
    return record;
}

new_session_on_editor_info make_new_session_on_editor_info()
{
    new_session_on_editor_info record;
    describe_machine(record);
    return record;
}

} // namespace corvanta
