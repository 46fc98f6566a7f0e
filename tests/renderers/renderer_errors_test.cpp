// The renderer error categories: names, every message, unknown values and how codes compare.
#include "helper/renderer_errors.h"

#include <gtest/gtest.h>

namespace corvanta::helper {
namespace {

TEST(renderer_errors, categories_are_named_and_unique)
{
    // A code of each enum must convert to std::error_code implicitly, and both codes must carry
    // the distinct category names.
    const std::error_code dx11 = dx11_renderer_error::VIDEO_FORMAT_NOT_SUPPORTED;
    const std::error_code dx12 = dx12_renderer_error::FAILED_TO_CLOSE_COMMAND_LIST;
    EXPECT_STREQ(dx11.category().name(), "dx11_renderer");
    EXPECT_STREQ(dx12.category().name(), "dx12_renderer");
    // Each category is a single object: codes from implicit conversion and from make_error_code
    // point to the same instance, so category comparison by address holds.
    EXPECT_EQ(&dx11.category(), &dx11_renderer_category_instance());
    EXPECT_EQ(&make_error_code(dx11_renderer_error::VIDEO_HEIGHT_TOO_SMALL).category(), &dx11.category());
}

TEST(renderer_errors, every_value_has_its_text)
{
    // The expected text of each value in order, indexed by value - 1 because the enums start at 1,
    // leaving 0 free for success.
    const char* dx11_texts[] = {
        "FAILED_TO_COMPILE_PIXEL_SHADER", "FAILED_TO_COMPILE_VERTEX_SHADER", "FAILED_TO_CREATE_BACKBUFFER_SRV",
        "FAILED_TO_CREATE_CHANGE_ON_RESIZE_CBUFFER", "FAILED_TO_CREATE_DEVICE_AND_DEVICE_CONTEXT",
        "FAILED_TO_CREATE_DXGI_FACTORY1", "FAILED_TO_CREATE_PIXEL_SHADER", "FAILED_TO_CREATE_RENDER_TARGET_VIEW",
        "FAILED_TO_CREATE_RTV_TEXTURE", "FAILED_TO_CREATE_SAMPLER_LINEAR", "FAILED_TO_CREATE_TEXTURE_2D",
        "FAILED_TO_CREATE_VERTEX_BUFFER", "FAILED_TO_CREATE_VERTEX_INPUT_LAYOUT", "FAILED_TO_CREATE_VERTEX_SHADER",
        "FAILED_TO_OPEN_SHARED_RESOURCE", "QUERY_INTERFACE_SHARED_TEXTURE_2D",
        "CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA", "VIDEO_FORMAT_NOT_SUPPORTED",
        "FRAMERATE_LESS_THAN_OR_EQUAL_ZERO", "KPS_LESS_THAN_OR_EQUAL_ZERO", "DURATION_LESS_THAN_OR_EQUAL_ZERO",
        "VIDEO_WIDTH_TOO_SMALL", "VIDEO_HEIGHT_TOO_SMALL"};
    const char* dx12_texts[] = {
        "FAILED_TO_CLOSE_COMMAND_LIST", "FAILED_TO_CREATE_COMMAND_ALLOCATOR", "FAILED_TO_CREATE_COMMAND_LIST",
        "FAILED_TO_CREATE_COMMAND_QUEUE", "FAILED_TO_CREATE_D3D12_DEVICE", "FAILED_TO_CREATE_DXGI_FACTORY1",
        "FAILED_TO_CREATE_FENCE", "FAILED_TO_CREATE_PIPELINE_STATE", "FAILED_TO_CREATE_PIXEL_SHADER",
        "FAILED_TO_CREATE_ROOT_SIGNATURE", "FAILED_TO_CREATE_RTV_DESCRIPTOR_HEAP",
        "FAILED_TO_CREATE_SRV_DESCRIPTOR_HEAP", "FAILED_TO_CREATE_STAGING_RENDER_TARGET_TEXTURE_RESOURCE",
        "FAILED_TO_CREATE_TEXTURE_2D_RESOURCE", "FAILED_TO_CREATE_VERTEX_BUFFER", "FAILED_TO_MAPPING_VERTEX_BUFFER",
        "FAILED_TO_OPEN_NAMED_SHARED_HANDLE", "FAILED_TO_OPEN_SHARED_HANDLE", "FAILED_TO_RESET_COMMAND_ALLOCATOR",
        "FAILED_TO_RESET_COMMAND_LIST", "SERIALIZE_ROOT_SIGNATURE", "CANNOT_CONVERT_FRAMES_TEXTURES_TO_BYTES_DATA",
        "VIDEO_FORMAT_NOT_SUPPORTED", "FRAMERATE_LESS_THAN_OR_EQUAL_ZERO", "KPS_LESS_THAN_OR_EQUAL_ZERO",
        "DURATION_LESS_THAN_OR_EQUAL_ZERO", "VIDEO_WIDTH_TOO_SMALL", "VIDEO_HEIGHT_TOO_SMALL"};
    // The ranges 1..23 and 1..28 are the full tables: the last value of each enum,
    // VIDEO_HEIGHT_TOO_SMALL, is checked to be 23 and 28 below.
    for (int value = 1; value <= 23; ++value) {
        EXPECT_EQ(dx11_renderer_category_instance().message(value), dx11_texts[value - 1]) << value;
    }
    for (int value = 1; value <= 28; ++value) {
        EXPECT_EQ(dx12_renderer_category_instance().message(value), dx12_texts[value - 1]) << value;
    }
    EXPECT_EQ(make_error_code(dx11_renderer_error::VIDEO_HEIGHT_TOO_SMALL).value(), 23);
    EXPECT_EQ(make_error_code(dx12_renderer_error::VIDEO_HEIGHT_TOO_SMALL).value(), 28);
}

TEST(renderer_errors, values_outside_the_table_are_unknown)
{
    // 0, one past the last value and a negative value all fall outside the table and get the same
    // fallback text rather than failing.
    for (const int value : {0, 24, -1}) {
        EXPECT_EQ(dx11_renderer_category_instance().message(value), "UNKNOWN_ERROR") << value;
    }
    for (const int value : {0, 29}) {
        EXPECT_EQ(dx12_renderer_category_instance().message(value), "UNKNOWN_ERROR") << value;
    }
}

TEST(renderer_errors, the_category_decides_what_a_value_means)
{
    // The same number 18 reads as a different error in each category, so two codes are equal only
    // when value and category both match.
    const std::error_code dx11{18, dx11_renderer_category_instance()};
    const std::error_code dx12{18, dx12_renderer_category_instance()};
    EXPECT_EQ(dx11.message(), "VIDEO_FORMAT_NOT_SUPPORTED");
    EXPECT_EQ(dx12.message(), "FAILED_TO_OPEN_SHARED_HANDLE");
    EXPECT_NE(dx11, dx12);
    EXPECT_EQ(dx11, make_error_code(dx11_renderer_error::VIDEO_FORMAT_NOT_SUPPORTED));
    // Comparison with a bare dx12 enum value works because it converts to an error_code of its own
    // category.
    EXPECT_EQ(dx12, dx12_renderer_error::FAILED_TO_OPEN_SHARED_HANDLE);
    EXPECT_FALSE(std::error_code{}); // success is the default code, never a value of these categories
}

} // namespace
} // namespace corvanta::helper
