/*
 * Turns a draw call into pixels. Each vertex is read from the stream, run through the vertex
 * shader twin and snapped to 1/256-pixel screen coordinates. Every triangle is then scan-converted
 * with integer edge functions inside the viewport and scissor rectangle, and each covered pixel
 * runs the pixel shader and is encoded into every sample of the target. The texture decoder and
 * the target encoder are chosen once per draw by with_sampler and with_encoder, so the common byte
 * formats are inlined. for_each_band hands out row ranges, and each range redraws all triangles
 * clipped to those rows. clear and resolve use the same texel addressing.
 */
#include "rasterizer.h"

#include "row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvanta_d3d {
namespace {

// Screen positions are snapped to 1/256 of a pixel, as a GPU's fixed-point rasteriser does, so the
// coverage tests are exact and the shared edge of two triangles covers each pixel once.
constexpr std::int64_t subpixels = 256;

// x and y are in subpixels. The varyings are already divided by w, so they can be interpolated
// linearly on screen and then divided by the interpolated inverse_w.
struct screen_vertex {
    std::int64_t x;
    std::int64_t y;
    double depth;         // z / w, the depth-clip test and the depth value
    double inverse_w;
    float4 varying_over_w;
};

// Gives twice the signed area of a, b and p. For a(0,0), b(256,0), p(0,256) it is 256*256 - 0*0 =
// 65536, which is positive on the inside.
std::int64_t edge(const screen_vertex& a, const screen_vertex& b, std::int64_t px, std::int64_t py)
{
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// For a triangle whose inside is where all edges are positive (y down): a left edge goes up, a top
// edge is horizontal and goes right.
bool is_top_left(const screen_vertex& a, const screen_vertex& b)
{
    // A pixel centre that lies exactly on an edge shared by two triangles goes only to the
    // triangle for which that edge is top or left.
    return b.y < a.y || (b.y == a.y && b.x > a.x);
}

// outside is set only in border mode. Mode 3 and any unknown number clamp.
std::int64_t wrap_index(std::int64_t index, std::int64_t size, std::uint32_t mode, bool& outside)
{
    outside = false;
    switch (mode) {
    case 1: // wrap
        // The double modulo keeps negative indices in range: -1 with size 4 gives (-1 + 4) % 4 =
        // 3.
        return ((index % size) + size) % size;
    case 2: { // mirror
        const std::int64_t period = 2 * size;
        const std::int64_t folded = ((index % period) + period) % period;
        // With size 4 the period is 8: index 5 folds to 8 - 1 - 5 = 2, and index -1 folds to 7 and
        // then to 0.
        return folded < size ? folded : period - 1 - folded;
    }
    case 4: // border
        outside = index < 0 || index >= size;
        // The index is still clamped so that the returned value stays in range, even though the
        // caller returns the border colour instead.
        return std::clamp<std::int64_t>(index, 0, size - 1);
    default: // clamp
        return std::clamp<std::int64_t>(index, 0, size - 1);
    }
}

// std::floor as a texel index, without a library call for the coordinates a draw gives.
std::int64_t floor_index(double value)
{
    // Values of magnitude 2^62 or more, and those that fail the comparison, skip the integer cast
    // below.
    if (!(std::fabs(value) < 0x1p62)) {
        return static_cast<std::int64_t>(std::floor(value));
    }
    const auto truncated = static_cast<std::int64_t>(value);
    // The cast truncates toward zero, so negative non-integers step down one: -0.5 truncates to 0,
    // and 0 > -0.5 gives -1.
    return static_cast<double>(truncated) > value ? truncated - 1 : truncated;
}

// How a sampler or a target reaches its texels: through the format's codec, or, for the formats the
// helper uses every frame, through the conversion itself so that it is inlined.
struct codec_decode {
    decltype(texel_codec::decode) decode;
    // Holds the codec's decode member and calls it for each texel.
    float4 operator()(const std::byte* texel) const { return decode(texel); }
};

template <bool bgra>
struct byte_decode {
    // bgra is true for B8G8R8A8 and false for R8G8B8A8, as chosen in with_sampler.
    float4 operator()(const std::byte* texel) const { return decode_bytes<bgra, false>(texel); }
};

struct codec_encode {
    decltype(texel_codec::encode) encode;
    void operator()(const float4& value, std::byte* texel) const { encode(value, texel); }
};

struct b5g6r5_encode {
    void operator()(const float4& value, std::byte* texel) const { encode_b5g6r5(value, texel); }
};

template <class Decode>
class surface_sampler final : public texture_sampler {
public:
    surface_sampler(const sampled_texture& texture, const sampler_settings& settings, Decode decode)
        : texture_(texture), settings_(settings), decode_(decode)
    {
    }

    float4 sample(float u, float v) const override
    {
        const auto width = static_cast<double>(texture_.view.width);
        const auto height = static_cast<double>(texture_.view.height);
        if (settings_.filter == filter_kind::point) {
            // Point sampling takes the texel that contains the coordinate: u = 0.5 on a width of 4
            // reads texel 2.
            return fetch(floor_index(double{u} * width), floor_index(double{v} * height));
        }
        // Texel centres lie at half-integers, so u = 0.5 on a width of 4 gives x = 1.5, x0 = 1 and
        // fx = 0.5, which blends texels 1 and 2 equally.
        const double x = double{u} * width - 0.5;
        const double y = double{v} * height - 0.5;
        const auto x0 = floor_index(x);
        const auto y0 = floor_index(y);
        const auto fx = static_cast<float>(x - static_cast<double>(x0));
        const auto fy = static_cast<float>(y - static_cast<double>(y0));
        float4 a, b, c, d;
        // When all four texels are inside, the neighbours are reached by pitch offsets from one
        // address and no address mode is applied.
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < texture_.view.width && y0 + 1 < texture_.view.height) {
            const auto* texel = texel_at(x0, y0);
            a = decode_(texel);
            b = decode_(texel + texture_.view.texel_bytes);
            c = decode_(texel + texture_.view.row_pitch);
            d = decode_(texel + texture_.view.row_pitch + texture_.view.texel_bytes);
        } else {
            // At the edges each texel goes through its own address mode: x0 = -1 under clamp reads
            // texel 0 for both a and b.
            a = fetch(x0, y0);
            b = fetch(x0 + 1, y0);
            c = fetch(x0, y0 + 1);
            d = fetch(x0 + 1, y0 + 1);
        }
        float4 out{};
        for (int i = 0; i < 4; ++i) {
            // Interpolates horizontally along the top and bottom rows, then vertically between
            // them.
            const float top = a[i] + (b[i] - a[i]) * fx;
            const float bottom = c[i] + (d[i] - c[i]) * fx;
            out[i] = top + (bottom - top) * fy;
        }
        return out;
    }

private:
    float4 fetch(std::int64_t x, std::int64_t y) const
    {
        const std::int64_t width = texture_.view.width;
        const std::int64_t height = texture_.view.height;
        // Inside the texture every address mode reads the texel itself.
        if (x >= 0 && x < width && y >= 0 && y < height) {
            return decode_(texel_at(x, y));
        }
        return fetch_addressed(x, y);
    }

    float4 fetch_addressed(std::int64_t x, std::int64_t y) const
    {
        bool outside_x = false;
        bool outside_y = false;
        const auto tx = wrap_index(x, texture_.view.width, settings_.address_u, outside_x);
        const auto ty = wrap_index(y, texture_.view.height, settings_.address_v, outside_y);
        // If either axis falls outside in border mode, the whole sample is the border colour.
        if (outside_x || outside_y) {
            return settings_.border;
        }
        return decode_(texel_at(tx, ty));
    }

    const std::byte* texel_at(std::int64_t x, std::int64_t y) const
    {
        // The coordinates must already be non-negative and in range, since they are cast to size_t
        // without a check.
        return texture_.view.base + static_cast<std::size_t>(y) * texture_.view.row_pitch +
               static_cast<std::size_t>(x) * texture_.view.texel_bytes;
    }

    // Held by reference, so a sampler must not outlive the draw call it was built from. In draw it
    // lives only for the call made inside with_sampler.
    const sampled_texture& texture_;
    const sampler_settings& settings_;
    Decode decode_;
};

// A texture unit with nothing bound reads zero.
class empty_sampler final : public texture_sampler {
public:
    float4 sample(float, float) const override { return {0.0f, 0.0f, 0.0f, 0.0f}; }
};

// R32G32B32A32_FLOAT reads four floats, and any other format reads two, leaving z = 0 and w = 1. A
// read past size only sets ok to false, so the caller must start it as true.
float4 read_element(const vertex_stream& stream, std::uint32_t vertex, bool& ok)
{
    float4 value{0.0f, 0.0f, 0.0f, 1.0f};
    const auto components = stream.element_format == DXGI_FORMAT_R32G32B32A32_FLOAT ? 4u : 2u;
    // For example, vertex 2 with stride 16 and element offset 8 starts at byte 40.
    const std::size_t at = std::size_t{vertex} * stream.stride + stream.element_offset;
    if (at + components * sizeof(float) > stream.size) {
        ok = false;
        return value;
    }
    std::memcpy(value.data(), stream.data + at, components * sizeof(float));
    return value;
}

std::byte* texel_at(const target_surface& target, std::int64_t x, std::int64_t y)
{
    return target.view.base + static_cast<std::size_t>(y) * target.view.row_pitch +
           static_cast<std::size_t>(x) * target.view.texel_bytes;
}

template <class Encode>
void write_pixel(const target_surface& target, Encode encode, std::int64_t x, std::int64_t y, const float4& colour)
{
    // Encodes the colour once into sample 0, then copies its bytes to each further sample plane
    // sample_pitch apart, so every sample gets the same value.
    auto* texel = texel_at(target, x, y);
    encode(colour, texel);
    for (std::uint32_t sample = 1; sample < target.samples; ++sample) {
        std::memcpy(texel + sample * target.sample_pitch, texel, target.view.texel_bytes);
    }
}

pixel_rect clip_rect(const draw_call& call)
{
    // Pixel centres sit at +0.5, so ceil(edge - 0.5) is the first pixel whose centre is inside. A
    // viewport at x = 10.3 with width 20 gives pixels 10 to 29, whose centres 10.5 to 29.5 lie
    // within [10.3, 30.3).
    pixel_rect rect{static_cast<std::int64_t>(std::ceil(call.viewport.x - 0.5f)),
                    static_cast<std::int64_t>(std::ceil(call.viewport.y - 0.5f)),
                    static_cast<std::int64_t>(std::ceil(call.viewport.x + call.viewport.width - 0.5f)),
                    static_cast<std::int64_t>(std::ceil(call.viewport.y + call.viewport.height - 0.5f))};
    rect.left = std::max<std::int64_t>(rect.left, 0);
    rect.top = std::max<std::int64_t>(rect.top, 0);
    rect.right = std::min<std::int64_t>(rect.right, call.target.view.width);
    rect.bottom = std::min<std::int64_t>(rect.bottom, call.target.view.height);
    // The result may be empty after the scissor is applied. The caller checks for that.
    if (call.scissor) {
        rect.left = std::max(rect.left, call.scissor->left);
        rect.top = std::max(rect.top, call.scissor->top);
        rect.right = std::min(rect.right, call.scissor->right);
        rect.bottom = std::min(rect.bottom, call.scissor->bottom);
    }
    return rect;
}

template <class Encode>
void draw_triangle(const draw_call& call, Encode encode, const pixel_rect& bounds, const texture_sampler& sampler,
                   screen_vertex v0, screen_vertex v1, screen_vertex v2)
{
    std::int64_t area = edge(v0, v1, v2.x, v2.y);
    // A zero area means a degenerate triangle, which covers nothing.
    if (area == 0) {
        return;
    }
    // Positive area: clockwise on screen.
    const bool front = (area > 0) != call.raster.front_counter_clockwise;
    // Cull mode 3 drops back faces, 2 drops front faces, and any other value keeps both.
    if ((call.raster.cull == 3 && !front) || (call.raster.cull == 2 && front)) {
        return;
    }
    // Culling uses the original order. Only afterwards is the winding made positive, so that
    // inside means all three edges are non-negative.
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    const auto floor_pixel = [](std::int64_t value) {
        // Floors toward negative infinity: -1 gives -1, 255 gives 0 and 256 gives 1.
        return value >= 0 ? value / subpixels : -((-value + subpixels - 1) / subpixels);
    };
    const std::int64_t left = std::max(bounds.left, floor_pixel(std::min({v0.x, v1.x, v2.x})));
    // The box is exclusive on the right and bottom, hence the +1. Clipping to bounds also limits
    // it to the current band.
    const std::int64_t right = std::min(bounds.right, floor_pixel(std::max({v0.x, v1.x, v2.x})) + 1);
    const std::int64_t top = std::max(bounds.top, floor_pixel(std::min({v0.y, v1.y, v2.y})));
    const std::int64_t bottom = std::min(bounds.bottom, floor_pixel(std::max({v0.y, v1.y, v2.y})) + 1);
    // A bias of -1 turns e == 0 into a miss, so pixel centres lying exactly on a non-top-left edge
    // are left to the neighbouring triangle.
    const std::int64_t bias0 = is_top_left(v1, v2) ? 0 : -1;
    const std::int64_t bias1 = is_top_left(v2, v0) ? 0 : -1;
    const std::int64_t bias2 = is_top_left(v0, v1) ? 0 : -1;
    const double inverse_area = 1.0 / static_cast<double>(area);
    // Each edge function changes by a fixed step from one pixel to the next in a row.
    const std::int64_t step0 = (v1.y - v2.y) * subpixels;
    const std::int64_t step1 = (v2.y - v0.y) * subpixels;
    const std::int64_t step2 = (v0.y - v1.y) * subpixels;
    // The centre of the first pixel, in subpixels: left * 256 + 128.
    const std::int64_t first_px = left * subpixels + subpixels / 2;

    for (std::int64_t y = top; y < bottom; ++y) {
        const std::int64_t py = y * subpixels + subpixels / 2;
        // Each row starts from an exact evaluation and then steps across the row in integers.
        std::int64_t e0 = edge(v1, v2, first_px, py);
        std::int64_t e1 = edge(v2, v0, first_px, py);
        std::int64_t e2 = edge(v0, v1, first_px, py);
        for (std::int64_t x = left; x < right; ++x, e0 += step0, e1 += step1, e2 += step2) {
            if (e0 + bias0 < 0 || e1 + bias1 < 0 || e2 + bias2 < 0) {
                continue;
            }
            // e0 is the edge opposite v0, so e0 / area is v0's barycentric weight. The three
            // weights sum to 1 inside the triangle.
            const double b0 = static_cast<double>(e0) * inverse_area;
            const double b1 = static_cast<double>(e1) * inverse_area;
            const double b2 = static_cast<double>(e2) * inverse_area;
            // Relative to the first vertex, so a triangle of one depth (a quad on the far plane) keeps
            // exactly that depth: summed weights may round above 1 and clip pixels that lie inside.
            const double depth = v0.depth + b1 * (v1.depth - v0.depth) + b2 * (v2.depth - v0.depth);
            // Depth is used only for this test. With depth_clip off, pixels at any depth are
            // drawn.
            if (call.raster.depth_clip && (depth < 0.0 || depth > 1.0)) {
                continue;
            }
            // The interpolated 1/w divides the interpolated varying/w for perspective correction.
            // When every w is 1 this reduces to plain linear interpolation.
            const double inverse_w = b0 * v0.inverse_w + b1 * v1.inverse_w + b2 * v2.inverse_w;
            float4 varying{};
            for (int i = 0; i < 4; ++i) {
                varying[i] = static_cast<float>((b0 * v0.varying_over_w[i] + b1 * v1.varying_over_w[i] +
                                                 b2 * v2.varying_over_w[i]) /
                                                inverse_w);
            }
            // There is no depth test or blending here, so a later triangle overwrites an earlier
            // one at the same pixel.
            write_pixel(call.target, encode, x, y, call.pixel_shader->run_pixel(varying, sampler));
        }
    }
}

// Runs `work` with the sampler of the draw's texture.
template <class Work>
void with_sampler(const draw_call& call, Work&& work)
{
    // Samples read zero when no texture is bound, when its memory is missing, or when its format
    // has no codec.
    const auto* codec = call.texture && call.texture->view.base ? codec_of(call.texture->format) : nullptr;
    if (!codec) {
        work(empty_sampler{});
        return;
    }
    const auto& texture = *call.texture;
    // The two 8-bit RGBA orders get inlined byte decoders, and every other format decodes through
    // the codec.
    switch (texture.format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        work(surface_sampler(texture, call.sampler, byte_decode<false>{}));
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        work(surface_sampler(texture, call.sampler, byte_decode<true>{}));
        break;
    default:
        work(surface_sampler(texture, call.sampler, codec_decode{codec->decode}));
        break;
    }
}

// Runs `work` with the encoder of the draw's target.
template <class Work>
void with_encoder(const target_surface& target, const texel_codec& codec, Work&& work)
{
    // Only B5G6R5 gets an inlined encoder. Every other format uses the codec's encode.
    if (target.format == DXGI_FORMAT_B5G6R5_UNORM) {
        work(b5g6r5_encode{});
    } else {
        work(codec_encode{codec.encode});
    }
}

} // namespace

filter_kind filter_of(std::uint32_t filter)
{
    // Bit 0x10 of a filter number asks for linear minification, 0x4 for linear magnification, 0x40 for
    // anisotropic filtering; the stand-in filters both directions alike.
    return (filter & 0x54u) != 0 ? filter_kind::linear : filter_kind::point;
}

bool is_vertex_element_format(DXGI_FORMAT format)
{
    // These are the two widths that read_element reads: two floats, or four.
    return format == DXGI_FORMAT_R32G32_FLOAT || format == DXGI_FORMAT_R32G32B32A32_FLOAT;
}

void draw(const draw_call& call)
{
    const auto* codec = codec_of(call.target.format);
    // Nothing is drawn without both shaders, target memory, a codec for the target, and at least
    // three vertices.
    if (!call.vertex_shader || !call.pixel_shader || !call.target.view.base || !codec || call.vertex_count < 3) {
        return;
    }
    const bool strip = call.topology == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    // Topologies other than triangle lists and strips are ignored.
    if (!strip && call.topology != D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST) {
        return;
    }

    std::vector<screen_vertex> vertices;
    vertices.reserve(call.vertex_count);
    std::vector<bool> usable;
    usable.reserve(call.vertex_count);
    const auto& box = call.viewport;
    for (std::uint32_t i = 0; i < call.vertex_count; ++i) {
        bool ok = true;
        const auto input = read_element(call.vertices, call.start_vertex + i, ok);
        const auto out = call.vertex_shader->run_vertex(input, call.constants);
        const double w = out.position[3];
        // The stand-in does not clip against the near plane; its shaders keep w at 1.
        ok = ok && w > 0.0;
        const double inverse_w = ok ? 1.0 / w : 0.0;
        screen_vertex vertex{};
        // Maps normalised x from [-1, 1] onto the viewport in subpixels. x = 0 with width 100 at
        // box.x = 0 gives 50 * 256 = 12800.
        vertex.x = std::llround(((out.position[0] * inverse_w + 1.0) * 0.5 * box.width + box.x) * subpixels);
        // y is flipped, so +1 lands at the viewport's top edge box.y.
        vertex.y = std::llround(((1.0 - out.position[1] * inverse_w) * 0.5 * box.height + box.y) * subpixels);
        vertex.depth = out.position[2] * inverse_w;
        vertex.inverse_w = inverse_w;
        for (int c = 0; c < 4; ++c) {
            vertex.varying_over_w[c] = static_cast<float>(out.varying[c] * inverse_w);
        }
        vertices.push_back(vertex);
        usable.push_back(ok);
    }

    const auto bounds = clip_rect(call);
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
        return;
    }
    // A strip of 5 vertices gives 3 triangles. A list of 7 vertices gives 2, and the leftover
    // vertex is ignored.
    const std::uint32_t triangles = strip ? call.vertex_count - 2 : call.vertex_count / 3;
    const auto draw_band = [&](auto encode, const texture_sampler& sampler, std::int64_t top, std::int64_t bottom) {
        pixel_rect band = bounds;
        band.top = top;
        band.bottom = bottom;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            std::uint32_t a = strip ? t : 3 * t;
            std::uint32_t b = a + 1;
            const std::uint32_t c = a + 2;
            if (strip && t % 2 == 1) {
                // For example, strip triangle 1 uses vertices 1, 2, 3 and is drawn as 2, 1, 3.
                std::swap(a, b); // every other strip triangle is flipped to keep one winding
            }
            if (usable[a] && usable[b] && usable[c]) {
                draw_triangle(call, encode, band, sampler, vertices[a], vertices[b], vertices[c]);
            }
        }
    };
    with_sampler(call, [&](const texture_sampler& sampler) {
        // The sampler and encoder types are fixed here once per draw. The generic encode parameter
        // instantiates draw_triangle for each encoder type.
        with_encoder(call.target, *codec, [&](auto encode) {
            for_each_band(bounds.top, bounds.bottom, bounds.right - bounds.left,
                          [&](std::int64_t top, std::int64_t bottom) { draw_band(encode, sampler, top, bottom); });
        });
    });
}

// The colour is encoded once, each rectangle is clamped to the target, and an empty list fills the
// whole target.
void clear(const target_surface& target, const float4& colour, std::span<const pixel_rect> rects)
{
    const auto* codec = codec_of(target.format);
    if (!target.view.base || !codec) {
        return;
    }
    std::array<std::byte, 16> texel{}; // the widest format's texel
    codec->encode(colour, texel.data());
    const std::size_t bytes = target.view.texel_bytes;
    const auto fill = [&](const pixel_rect& rect) {
        const auto left = std::max<std::int64_t>(rect.left, 0);
        const auto top = std::max<std::int64_t>(rect.top, 0);
        const auto right = std::min<std::int64_t>(rect.right, target.view.width);
        const auto bottom = std::min<std::int64_t>(rect.bottom, target.view.height);
        // Rectangles that end up empty after clamping are skipped.
        if (left >= right || top >= bottom) {
            return;
        }
        // One row of the rectangle is encoded texel by texel; every other row and sample is a copy of it.
        auto* first = texel_at(target, left, top);
        for (std::int64_t x = 0; x < right - left; ++x) {
            std::memcpy(first + static_cast<std::size_t>(x) * bytes, texel.data(), bytes);
        }
        const std::size_t span = static_cast<std::size_t>(right - left) * bytes;
        for (std::int64_t y = top; y < bottom; ++y) {
            for (std::uint32_t sample = 0; sample < target.samples; ++sample) {
                auto* row = texel_at(target, left, y) + sample * target.sample_pitch;
                // The first row's sample 0 is the copy source, so it is not copied onto itself.
                if (row != first) {
                    std::memcpy(row, first, span);
                }
            }
        }
    };
    if (rects.empty()) {
        fill({0, 0, target.view.width, target.view.height});
    }
    for (const auto& rect : rects) {
        fill(rect);
    }
}

void resolve(const target_surface& destination, const target_surface& source, DXGI_FORMAT format)
{
    const auto* codec = codec_of(format);
    // Nothing is written if the sizes or the texel widths differ.
    if (!codec || destination.view.width != source.view.width || destination.view.height != source.view.height ||
        destination.view.texel_bytes != source.view.texel_bytes) {
        return;
    }
    // Each pixel is the float average of its samples, decoded and re-encoded with the same codec.
    // For example, samples of 1, 1, 0 and 0 average to 0.5.
    for_each_band(0, source.view.height, source.view.width, [&](std::int64_t top, std::int64_t bottom) {
        for (auto y = static_cast<std::uint32_t>(top); y < bottom; ++y) {
            for (std::uint32_t x = 0; x < source.view.width; ++x) {
                const auto* texel = texel_at(source, x, y);
                float4 sum{};
                for (std::uint32_t sample = 0; sample < source.samples; ++sample) {
                    const auto value = codec->decode(texel + sample * source.sample_pitch);
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += value[c];
                    }
                }
                for (auto& channel : sum) {
                    channel /= static_cast<float>(source.samples);
                }
                codec->encode(sum, texel_at(destination, x, y));
            }
        }
    });
}

} // namespace corvanta_d3d
