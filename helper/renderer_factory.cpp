/*
 * Chooses the renderer from the rendering word. An exact match of "dx11" or "dx12" builds that
 * Direct3D renderer at the preset's width and height; any other word, including an empty or
 * differently cased one, gives the null renderer.
 */
#include "helper/renderer_factory.h"

#include "helper/dx11_offscreen_renderer_context.h"
#include "helper/renderer_context_dx12.h"
#include "helper/renderer_context_null.h"

namespace corvanta::helper {

bool is_direct3d_renderer_word(const std::string& rendering_api)
{
    return rendering_api == "dx11" || rendering_api == "dx12";
}

std::unique_ptr<renderer_context> make_renderer(const std::string& rendering_api, resolution_preset preset)
{
    if (rendering_api == "dx11") {
        return std::make_unique<dx11_offscreen_renderer_context>(resolution_width(preset), resolution_height(preset));
    }
    if (rendering_api == "dx12") {
        return std::make_unique<renderer_context_dx12>(resolution_width(preset), resolution_height(preset));
    }
    return std::make_unique<renderer_context_null>();
}

} // namespace corvanta::helper
