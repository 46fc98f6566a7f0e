#include "helper/crash_app.h"

#include <fstream>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "core/utilities.h"
#include "helper/helper_settings.h"
#include "helper/log.h"
#include "helper/paths.h"

namespace corvanta::helper {

namespace {

// A missing, empty or short-read file leaves the document empty.
void load_document(const std::filesystem::path& path, CSimpleIniA& document)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length <= 0) {
        return;
    }
    file.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!file.read(bytes.data(), length)) {
        return;
    }
    document.LoadData(bytes.data(), bytes.size());
}

} // namespace

std::string read_video_format(const std::filesystem::path& path)
{
    CSimpleIniA document; // names compared without regard to case
    load_document(path, document);
    return document.GetValue("corvanta_helper", "video_format", "h264");
}

void crash_app::read_config(const std::wstring& executable_directory)
{
    if (executable_directory.empty()) {
        log_error("[Read Config] Cannot read config, invalid target directory...");
        return;
    }
    // Through the wide path: a narrow one would take the ANSI code page, which cannot name every folder.
    const std::filesystem::path path = to_path(executable_directory) / settings_file_name;
    log_info("Config File: {}", wide_to_utf8(to_wide(path)));
    video_format = read_video_format(path);
}

} // namespace corvanta::helper
