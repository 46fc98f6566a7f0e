// A started recording service (the shared block and one recorder, as init_module makes them), a view
// of the block as the helper sees it, and a second process that opens the shared texture.
#pragma once

#include "capture/helper_shared_block.h"
#include "capture/recorder.h"
#include "capture/shared_mem_manager.h"
#include "core/config.h"
#include "core/singleton.h"
#include "platform/shared_memory.h"
#include "testing/d3d/child_process.h"
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace corvanta::testing {

inline constexpr std::uint32_t configured_device_id = 0x0100; // adapter 0 of the stand-in

// Whom the block names as the adapter to open the texture on, for a game on one of the stand-in's
// adapters (1 and 2 are two cards of one model) with a gpu_device_id setting or none.
struct adapter_case {
    UINT game_adapter;
    std::uint32_t configured;
    std::uint32_t device_id;
    std::uint64_t luid;
};
inline constexpr adapter_case adapter_cases[] = {
    {1, 0, 0x0200, 0x2000},
    {2, 0, 0x0200, 0x3000},
    {2, configured_device_id, configured_device_id, 0}, // the game's own setting wins
};

template <std::uint8_t Api>
class recording_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        config::set(config::store_crash_video, true);
        config::set(config::resolution_changed, false);
        config::set(config::gpu_device_id, configured_device_id);
        config::set(config::graphics_api_setting, Api);
        const auto shared_memory = singleton<shared_mem::windows_impl>::instance();
        ASSERT_EQ(crash_video::create_recorder(Api), error::code::ok);
        platform::shared_memory_status status{};
        mapping_ = platform::shared_memory_mapping::open_existing(shared_memory->name(), block_size, status);
        view_ = platform::shared_memory_view::map(mapping_, block_size, status);
        ASSERT_TRUE(view_);
    }

    void TearDown() override
    {
        crash_video::release_recorder(Api);
        singleton<shared_mem::windows_impl>::reset();
        config::set(config::store_crash_video, false);
        config::set(config::resolution_changed, false);
        config::set(config::graphics_api_setting, 0);
    }

    const shared_mem::helper_shared_block& block() const
    {
        return *static_cast<const shared_mem::helper_shared_block*>(view_.data());
    }

    std::string handle_text() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(block().texture_handle));
        return text;
    }

    std::string open_command() const
    {
        if (Api == 0) {
            return "open11 0 " + handle_text();
        }
        return "open12 0 " + std::string(block().texture_name);
    }

    static std::string texels_line(UINT width, UINT height, DXGI_FORMAT format, const std::vector<std::byte>& texels)
    {
        std::ostringstream line;
        line << "texels " << width << ' ' << height << ' ' << format << ' ' << std::hex << fingerprint(texels);
        return line.str();
    }

    static constexpr std::size_t block_size = sizeof(shared_mem::helper_shared_block);
    platform::shared_memory_mapping mapping_;
    platform::shared_memory_view view_;
    child_process reader_{{CORVANTA_TEXTURE_READER}};
};

} // namespace corvanta::testing
