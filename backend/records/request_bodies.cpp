/*
 * Serializes the outgoing request bodies to compact JSON text. Each to_json overload starts from
 * an empty object, adds its members one by one with the json_members writers, and writes the
 * result. Member order in the text follows the order of the add calls. The two session bodies
 * share the machine description through one template and differ only in whether build_id is
 * written first.
 */
#include "backend/records/request_bodies.h"

#include "backend/records/json_members.h"

namespace corvanta {

namespace {

// Writes the members that both session bodies share, from `country` onwards.
template <class Session>
void add_machine_description(const Session& body, rapidjson::Document& document)
{
    // The document is both the object that receives the member and the owner of the allocator,
    // because every member goes straight onto the root.
    json_add_string("country", body.country, document, document);
    json_add_string("computer_name", body.computer_name, document, document);
    json_add_string("user_name", body.user_name, document, document);
    json_add_string("cpu", body.cpu, document, document);
    json_add_string("game_version_id", body.game_version_id, document, document);
    json_add_string("gpu", body.gpu, document, document);
    json_add_string("gpu_driver", body.gpu_driver, document, document);
    json_add_string("locale", body.locale, document, document);
    // memory is the only member written as a number; every other member goes through the string
    // writer.
    json_add_uint64("memory", body.memory, document, document);
    json_add_string("operating_system", body.operating_system, document, document);
    json_add_string("operating_version", body.operating_version, document, document);
    json_add_string("renderer", body.renderer, document, document);
    json_add_string("session_started_at", body.session_started_at, document, document);
    json_add_string("system_architecture", body.system_architecture, document, document);
}

rapidjson::Document empty_object()
{
    rapidjson::Document document;
    // A default Document is null, and members can only be added to an object, so every body starts
    // from this.
    document.SetObject();
    return document;
}

std::string single_member(const char* key, const std::string& value)
{
    // For example, the key external_user_id with the value u1 gives {"external_user_id":"u1"}.
    rapidjson::Document document = empty_object();
    json_add_string(key, value, document, document);
    return json_write_compact(document);
}

} // namespace

std::string to_json(const new_session_info& body)
{
    rapidjson::Document document = empty_object();
    json_add_string("build_id", body.build_id, document, document);
    add_machine_description(body, document);
    return json_write_compact(document);
}

std::string to_json(const new_session_on_editor_info& body)
{
    rapidjson::Document document = empty_object();
    add_machine_description(body, document);
    return json_write_compact(document);
}

std::string to_json(const session_metadata_info& body)
{
    rapidjson::Document document = empty_object();
    json_add_string("session_id", body.session_id, document, document);
    json_add_string("filename", body.filename, document, document);
    json_add_string("type", body.type, document, document);
    return json_write_compact(document);
}

std::string to_json(const external_user_id_info& body)
{
    return single_member("external_user_id", body.external_user_id);
}

std::string to_json(const distribution_platform_name_info& body)
{
    return single_member("distribution_platform_name", body.distribution_platform_name);
}

} // namespace corvanta
