/*
 * The exported info_get_ functions forward to the cached fact getters, so each returned pointer
 * lasts until that getter runs again; the version text comes from config::library_version.
 */
#include <corvanta/corvanta.h>

#include "core/config.h"
#include "sysinfo/system_facts.h"

namespace corvanta {

const char* info_get_computer_name() { return query_computer_name(); }
const char* info_get_host_user_name() { return query_host_user_name(); }
const char* info_get_os_architecture() { return query_os_architecture(); }
const char* info_get_os_name() { return query_os_name(); }
const char* info_get_os_version() { return query_os_version(); }
const char* info_get_version() { return config::library_version; }

} // namespace corvanta
