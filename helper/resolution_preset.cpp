/*
 * Converts preset text to the enum, and the enum to pixel sizes: 480p is 640x480, 720p is 1280x720
 * and 1080p is 1920x1080.
 */
#include "helper/resolution_preset.h"

namespace corvanta::helper {

result<resolution_preset> parse_resolution(std::string_view text) {
    if (text == "480p") return resolution_preset::p480;
    if (text == "720p") return resolution_preset::p720;
    if (text == "1080p") return resolution_preset::p1080;
    return std::make_error_code(std::errc::not_supported);
}

std::uint32_t resolution_width(resolution_preset preset) {
    switch (preset) {
    case resolution_preset::p480: return 640;
    case resolution_preset::p720: return 1280;
    case resolution_preset::p1080: return 1920;
    }
    // Reached only for a number cast into the enum that matches none of the three presets; the
    // caller then gets 0.
    return 0;
}

std::uint32_t resolution_height(resolution_preset preset) {
    switch (preset) {
    case resolution_preset::p480: return 480;
    case resolution_preset::p720: return 720;
    case resolution_preset::p1080: return 1080;
    }
    return 0;
}

}  // namespace corvanta::helper
