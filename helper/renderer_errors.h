// The failures of the two Direct3D renderers, as std::error_code values of their own categories. A
// category's message is the only description of a renderer failure that reaches the log.
#pragma once

#include <string>
#include <system_error>

namespace corvanta::helper {

// Numbering starts at 1 so that no failure equals 0, which a std::error_code treats as success.
// The order must match dx11_messages in renderer_errors.cpp, because a message is found by
// position.
enum class dx11_renderer_error : int {
    FAILED_TO_COMPILE_PIXEL_SHADER = 1,
    FAILED_TO_COMPILE_VERTEX_SHADER,
    FAILED_TO_CREATE_BACKBUFFER_SRV,
    FAILED_TO_CREATE_CHANGE_ON_RESIZE_CBUFFER,
    FAILED_TO_CREATE_DEVICE_AND_DEVICE_CONTEXT,
    FAILED_TO_CREATE_DXGI_FACTORY1,
    FAILED_TO_CREATE_PIXEL_SHADER,
    FAILED_TO_CREATE_RENDER_TARGET_VIEW,
    FAILED_TO_CREATE_RTV_TEXTURE,
    FAILED_TO_CREATE_SAMPLER_LINEAR,
    FAILED_TO_CREATE_TEXTURE_2D,
    FAILED_TO_CREATE_VERTEX_BUFFER,
    FAILED_TO_CREATE_VERTEX_INPUT_LAYOUT,
    FAILED_TO_CREATE_VERTEX_SHADER,
    FAILED_TO_OPEN_SHARED_RESOURCE,
    QUERY_INTERFACE_SHARED_TEXTURE_2D,
    CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA,
    VIDEO_FORMAT_NOT_SUPPORTED,
    FRAMERATE_LESS_THAN_OR_EQUAL_ZERO,
    KPS_LESS_THAN_OR_EQUAL_ZERO,
    DURATION_LESS_THAN_OR_EQUAL_ZERO,
    VIDEO_WIDTH_TOO_SMALL,
    VIDEO_HEIGHT_TOO_SMALL,
};

// The same rule holds here: the values start at 1 and follow the order of dx12_messages.
enum class dx12_renderer_error : int {
    FAILED_TO_CLOSE_COMMAND_LIST = 1,
    FAILED_TO_CREATE_COMMAND_ALLOCATOR,
    FAILED_TO_CREATE_COMMAND_LIST,
    FAILED_TO_CREATE_COMMAND_QUEUE,
    FAILED_TO_CREATE_D3D12_DEVICE,
    FAILED_TO_CREATE_DXGI_FACTORY1,
    FAILED_TO_CREATE_FENCE,
    FAILED_TO_CREATE_PIPELINE_STATE,
    FAILED_TO_CREATE_PIXEL_SHADER,
    FAILED_TO_CREATE_ROOT_SIGNATURE,
    FAILED_TO_CREATE_RTV_DESCRIPTOR_HEAP,
    FAILED_TO_CREATE_SRV_DESCRIPTOR_HEAP,
    FAILED_TO_CREATE_STAGING_RENDER_TARGET_TEXTURE_RESOURCE,
    FAILED_TO_CREATE_TEXTURE_2D_RESOURCE,
    FAILED_TO_CREATE_VERTEX_BUFFER,
    FAILED_TO_MAPPING_VERTEX_BUFFER,
    FAILED_TO_OPEN_NAMED_SHARED_HANDLE,
    FAILED_TO_OPEN_SHARED_HANDLE,
    FAILED_TO_RESET_COMMAND_ALLOCATOR,
    FAILED_TO_RESET_COMMAND_LIST,
    SERIALIZE_ROOT_SIGNATURE,
    CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA,
    VIDEO_FORMAT_NOT_SUPPORTED,
    FRAMERATE_LESS_THAN_OR_EQUAL_ZERO,
    KPS_LESS_THAN_OR_EQUAL_ZERO,
    DURATION_LESS_THAN_OR_EQUAL_ZERO,
    VIDEO_WIDTH_TOO_SMALL,
    VIDEO_HEIGHT_TOO_SMALL,
};

// message() gives the enum name for values 1 to 23 and "UNKNOWN_ERROR" for any other value.
class dx11_renderer_category final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

// message() gives the enum name for values 1 to 28 and "UNKNOWN_ERROR" otherwise.
class dx12_renderer_category final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

// The one instance of each category.
const std::error_category& dx11_renderer_category_instance();
// Each function returns the same object on every call, and error codes compare by that object.
const std::error_category& dx12_renderer_category_instance();

// Each overload returns a code in its enum's own category, so a dx11 value and a dx12 value with
// the same number never compare equal.
std::error_code make_error_code(dx11_renderer_error error);
std::error_code make_error_code(dx12_renderer_error error);

} // namespace corvanta::helper

// These specialisations let a renderer error enum convert implicitly to std::error_code through
// make_error_code. For example, a function declared to return std::error_code can simply return an
// enum value.
template <>
struct std::is_error_code_enum<corvanta::helper::dx11_renderer_error> : std::true_type {};
template <>
struct std::is_error_code_enum<corvanta::helper::dx12_renderer_error> : std::true_type {};
