#pragma once

#include <memory>
#include <string>

#include "helper/renderer_context.h"
#include "helper/resolution_preset.h"

namespace corvanta::helper {

// True for the words that select a Direct3D renderer ("dx11", "dx12"), which read the block while they
// initialise.
bool is_direct3d_renderer_word(const std::string& rendering_api);

// The renderer for `rendering_api`: "dx11" and "dx12" the Direct3D renderers, any other word the null
// renderer.
std::unique_ptr<renderer_context> make_renderer(const std::string& rendering_api, resolution_preset preset);

} // namespace corvanta::helper
