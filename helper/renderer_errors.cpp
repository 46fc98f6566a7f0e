/*
 * Turns the two renderer error enums into readable text. Each category's message() finds a value's
 * name by position in a table kept in enum order, and make_error_code pairs a value with the one
 * static category object of its enum. A zero, negative or too-large value gives "UNKNOWN_ERROR"
 * and never reads past a table.
 */
#include "helper/renderer_errors.h"

#include <array>
#include <string_view>

namespace corvanta::helper {
namespace {

// Value i is at index i - 1.
constexpr std::array<std::string_view, 23> dx11_messages{
    "FAILED_TO_COMPILE_PIXEL_SHADER",
    "FAILED_TO_COMPILE_VERTEX_SHADER",
    "FAILED_TO_CREATE_BACKBUFFER_SRV",
    "FAILED_TO_CREATE_CHANGE_ON_RESIZE_CBUFFER",
    "FAILED_TO_CREATE_DEVICE_AND_DEVICE_CONTEXT",
    "FAILED_TO_CREATE_DXGI_FACTORY1",
    "FAILED_TO_CREATE_PIXEL_SHADER",
    "FAILED_TO_CREATE_RENDER_TARGET_VIEW",
    "FAILED_TO_CREATE_RTV_TEXTURE",
    "FAILED_TO_CREATE_SAMPLER_LINEAR",
    "FAILED_TO_CREATE_TEXTURE_2D",
    "FAILED_TO_CREATE_VERTEX_BUFFER",
    "FAILED_TO_CREATE_VERTEX_INPUT_LAYOUT",
    "FAILED_TO_CREATE_VERTEX_SHADER",
    "FAILED_TO_OPEN_SHARED_RESOURCE",
    "QUERY_INTERFACE_SHARED_TEXTURE_2D",
    "CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA",
    "VIDEO_FORMAT_NOT_SUPPORTED",
    "FRAMERATE_LESS_THAN_OR_EQUAL_ZERO",
    "KPS_LESS_THAN_OR_EQUAL_ZERO",
    "DURATION_LESS_THAN_OR_EQUAL_ZERO",
    "VIDEO_WIDTH_TOO_SMALL",
    "VIDEO_HEIGHT_TOO_SMALL",
};

// Entry i - 1 names dx12_renderer_error value i, so this table and the enum must change together.
constexpr std::array<std::string_view, 28> dx12_messages{
    "FAILED_TO_CLOSE_COMMAND_LIST",
    "FAILED_TO_CREATE_COMMAND_ALLOCATOR",
    "FAILED_TO_CREATE_COMMAND_LIST",
    "FAILED_TO_CREATE_COMMAND_QUEUE",
    "FAILED_TO_CREATE_D3D12_DEVICE",
    "FAILED_TO_CREATE_DXGI_FACTORY1",
    "FAILED_TO_CREATE_FENCE",
    "FAILED_TO_CREATE_PIPELINE_STATE",
    "FAILED_TO_CREATE_PIXEL_SHADER",
    "FAILED_TO_CREATE_ROOT_SIGNATURE",
    "FAILED_TO_CREATE_RTV_DESCRIPTOR_HEAP",
    "FAILED_TO_CREATE_SRV_DESCRIPTOR_HEAP",
    "FAILED_TO_CREATE_STAGING_RENDER_TARGET_TEXTURE_RESOURCE",
    "FAILED_TO_CREATE_TEXTURE_2D_RESOURCE",
    "FAILED_TO_CREATE_VERTEX_BUFFER",
    "FAILED_TO_MAPPING_VERTEX_BUFFER",
    "FAILED_TO_OPEN_NAMED_SHARED_HANDLE",
    "FAILED_TO_OPEN_SHARED_HANDLE",
    "FAILED_TO_RESET_COMMAND_ALLOCATOR",
    "FAILED_TO_RESET_COMMAND_LIST",
    "SERIALIZE_ROOT_SIGNATURE",
    "CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA",
    "VIDEO_FORMAT_NOT_SUPPORTED",
    "FRAMERATE_LESS_THAN_OR_EQUAL_ZERO",
    "KPS_LESS_THAN_OR_EQUAL_ZERO",
    "DURATION_LESS_THAN_OR_EQUAL_ZERO",
    "VIDEO_WIDTH_TOO_SMALL",
    "VIDEO_HEIGHT_TOO_SMALL",
};

// Maps a 1-based value to its name: value 1 reads index 0, and value N reads the last entry.
template <std::size_t N>
std::string lookup(const std::array<std::string_view, N>& messages, int value)
{
    // This catches zero (the value of a default error_code), negatives and anything above the
    // table size. The size_t cast below is reached only once the value is known to be at least 1.
    if (value < 1 || static_cast<std::size_t>(value) > N) {
        return "UNKNOWN_ERROR";
    }
    return std::string(messages[static_cast<std::size_t>(value) - 1]);
}

} // namespace

// Equal numbers from the two enums stay different codes because each enum has its own category
// object; this name is only text.
const char* dx11_renderer_category::name() const noexcept
{
    return "dx11_renderer";
}

std::string dx11_renderer_category::message(int value) const
{
    return lookup(dx11_messages, value);
}

const char* dx12_renderer_category::name() const noexcept
{
    return "dx12_renderer";
}

std::string dx12_renderer_category::message(int value) const
{
    return lookup(dx12_messages, value);
}

const std::error_category& dx11_renderer_category_instance()
{
    // A function-local static is built once, on first use, and is the same object on every call.
    // error_code comparison relies on this, since it compares categories by address.
    static const dx11_renderer_category instance;
    return instance;
}

const std::error_category& dx12_renderer_category_instance()
{
    static const dx12_renderer_category instance;
    return instance;
}

// Argument-dependent lookup finds this overload when a dx11_renderer_error is turned into a
// std::error_code. The is_error_code_enum specialisation in the header enables that conversion.
std::error_code make_error_code(dx11_renderer_error error)
{
    return {static_cast<int>(error), dx11_renderer_category_instance()};
}

std::error_code make_error_code(dx12_renderer_error error)
{
    return {static_cast<int>(error), dx12_renderer_category_instance()};
}

} // namespace corvanta::helper
