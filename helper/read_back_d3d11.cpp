/*
 * Reads a Direct3D 11 texture back into a cpu_image. staging_copy finds the texture's dimension,
 * fills the image metadata, and either uses the texture itself when the CPU can already map it or
 * copies it into a staging texture, resolving a multisampled 2D texture to single samples first.
 * copy_to_image then maps each subresource in turn and copies its rows into the image's matching
 * entry. texture_reader_d3d11 keeps the staging texture in staging_, so repeated reads of
 * same-shaped textures through one reader create it only once. read sizes the image from the
 * metadata before any copy and releases the image when a copy fails.
 */
#include "helper/texture_readback.h"

#include "helper/dxgi_format_info.h"
#include "platform/com_ptr.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace corvanta::helper {
namespace {

// Only a staging texture with CPU read access can be mapped for reading, so this decides whether a
// copy is needed at all.
template <class Desc>
bool is_cpu_readable(const Desc& desc)
{
    return desc.Usage == D3D11_USAGE_STAGING && (desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
}

// Turns a description into one for a CPU-readable copy; a staging texture may not be bound to the
// pipeline, hence zero bind flags.
template <class Desc>
void make_staging(Desc& desc)
{
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
}

// A format that is_typeless accepts (with its second argument true) goes through typeless_to_unorm
// and then typeless_to_float, because the resolve needs a typed format; typed formats pass
// unchanged.
std::uint32_t resolve_format(std::uint32_t format)
{
    if (dxgi_format_info::is_typeless(format, true)) {
        format = dxgi_format_info::typeless_to_float(dxgi_format_info::typeless_to_unorm(format));
    }
    return format;
}

// These three overloads let staging_of reach the right creation call from the description type
// alone.
HRESULT create_texture(ID3D11Device* device, const D3D11_TEXTURE1D_DESC& desc, ID3D11Texture1D** made)
{
    return device->CreateTexture1D(&desc, nullptr, made);
}

HRESULT create_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** made)
{
    return device->CreateTexture2D(&desc, nullptr, made);
}

HRESULT create_texture(ID3D11Device* device, const D3D11_TEXTURE3D_DESC& desc, ID3D11Texture3D** made)
{
    return device->CreateTexture3D(&desc, nullptr, made);
}

// `kept` when it is a staging texture of exactly `desc`, else a new one made for it in its place; the
// old one is let go first, so that two are never held at once.
template <class Texture, class Desc>
HRESULT staging_of(ID3D11Device* device, const Desc& desc, com_ptr<ID3D11Resource>& kept)
{
    // The memcmp below compares the whole description; with no padding bytes, equal fields always
    // mean equal bytes, so a match is never missed.
    static_assert(std::has_unique_object_representations_v<Desc>, "descriptions are compared bytewise");
    com_ptr<Texture> current;
    // kept may hold a texture of another dimension from an earlier read; the query then fails and
    // a new texture is made.
    if (kept && SUCCEEDED(kept->QueryInterface(IID_PPV_ARGS(current.put())))) {
        Desc held{};
        current->GetDesc(&held);
        if (std::memcmp(&held, &desc, sizeof desc) == 0) {
            return S_OK;
        }
    }
    current.reset();
    kept.reset();
    com_ptr<Texture> made;
    // On failure kept stays empty, so the next read tries to create the texture again rather than
    // reuse a stale one.
    if (const HRESULT result = create_texture(device, desc, made.put()); FAILED(result)) {
        return result;
    }
    kept = com_ptr<ID3D11Resource>(made.get());
    return S_OK;
}

// Copies `source` into the staging texture of `desc` held in `kept`; `readable` is then that copy.
template <class Texture, class Desc>
HRESULT copy_to_staging(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Resource* source, const Desc& desc,
                        com_ptr<ID3D11Resource>& kept, com_ptr<ID3D11Resource>& readable)
{
    if (const HRESULT result = staging_of<Texture>(device, desc, kept); FAILED(result)) {
        return result;
    }
    // CopyResource needs matching type, size and format; the staging description differs from the
    // source only in usage, bind, CPU access and misc flags.
    context->CopyResource(kept.get(), source);
    readable = kept;
    return S_OK;
}

// The texture itself when the CPU can read it, else a copy of it in the staging texture held in `kept`;
// `metadata` describes it.
HRESULT staging_copy(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Resource* texture,
                     com_ptr<ID3D11Resource>& kept, com_ptr<ID3D11Resource>& readable, texture_metadata& metadata)
{
    // The type picks one of three branches; anything else, such as a buffer, ends in E_FAIL.
    D3D11_RESOURCE_DIMENSION type = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    texture->GetType(&type);
    switch (type) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D: {
        com_ptr<ID3D11Texture1D> texture_1d;
        if (const HRESULT result = texture->QueryInterface(IID_PPV_ARGS(texture_1d.put())); FAILED(result)) {
            return result;
        }
        D3D11_TEXTURE1D_DESC desc{};
        texture_1d->GetDesc(&desc);
        // A 1D texture is recorded with height and depth 1 and no cube flag.
        metadata = {desc.Width, 1, 1, desc.ArraySize, desc.MipLevels, 0, 0, static_cast<std::uint32_t>(desc.Format),
                    texture_dimension::texture_1d};
        if (is_cpu_readable(desc)) {
            readable = com_ptr<ID3D11Resource>(texture);
            return S_OK;
        }
        make_staging(desc);
        // The staging texture is made with none of the source's misc flags.
        desc.MiscFlags = 0;
        return copy_to_staging<ID3D11Texture1D>(device, context, texture, desc, kept, readable);
    }
    case D3D11_RESOURCE_DIMENSION_TEXTURE2D: {
        com_ptr<ID3D11Texture2D> texture_2d;
        if (const HRESULT result = texture->QueryInterface(IID_PPV_ARGS(texture_2d.put())); FAILED(result)) {
            return result;
        }
        D3D11_TEXTURE2D_DESC desc{};
        texture_2d->GetDesc(&desc);
        // A cube texture's flag is carried into the metadata as texture_misc_cube_map; the other
        // misc flags are not recorded.
        metadata = {desc.Width,
                    desc.Height,
                    1,
                    desc.ArraySize,
                    desc.MipLevels,
                    (desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0 ? texture_misc_cube_map : 0u,
                    0,
                    static_cast<std::uint32_t>(desc.Format),
                    texture_dimension::texture_2d};
        com_ptr<ID3D11Texture2D> source = texture_2d;
        // A multisampled texture cannot be copied to staging directly: each subresource is first
        // resolved into a single-sampled texture of otherwise the same description, which is then
        // staged instead.
        if (desc.SampleDesc.Count > 1) {
            desc.SampleDesc = {1, 0};
            com_ptr<ID3D11Texture2D> resolved;
            if (const HRESULT result = device->CreateTexture2D(&desc, nullptr, resolved.put()); FAILED(result)) {
                return result;
            }
            const auto format = static_cast<DXGI_FORMAT>(resolve_format(desc.Format));
            UINT support = 0;
            // Formats that cannot be resolved give E_FAIL before any resolve is recorded.
            if (FAILED(device->CheckFormatSupport(format, &support)) ||
                (support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE) == 0) {
                return E_FAIL;
            }
            for (UINT item = 0; item < desc.ArraySize; ++item) {
                for (UINT level = 0; level < desc.MipLevels; ++level) {
                    // The subresource index puts each array item's mips together: with 3 mips,
                    // item 2 level 1 is 1 + 2 × 3 = 7.
                    const UINT index = level + item * desc.MipLevels;
                    context->ResolveSubresource(resolved.get(), index, texture, index, format);
                }
            }
            source = resolved;
        } else if (is_cpu_readable(desc)) {
            readable = com_ptr<ID3D11Resource>(texture);
            return S_OK;
        }
        make_staging(desc);
        // Keeps the cube bit alone, so a cube map is staged as a cube map and every other misc
        // flag is cleared.
        desc.MiscFlags &= D3D11_RESOURCE_MISC_TEXTURECUBE;
        return copy_to_staging<ID3D11Texture2D>(device, context, source.get(), desc, kept, readable);
    }
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D: {
        com_ptr<ID3D11Texture3D> texture_3d;
        if (const HRESULT result = texture->QueryInterface(IID_PPV_ARGS(texture_3d.put())); FAILED(result)) {
            return result;
        }
        D3D11_TEXTURE3D_DESC desc{};
        texture_3d->GetDesc(&desc);
        metadata = {desc.Width, desc.Height, desc.Depth, 1, desc.MipLevels, 0, 0,
                    static_cast<std::uint32_t>(desc.Format), texture_dimension::texture_3d};
        if (is_cpu_readable(desc)) {
            readable = com_ptr<ID3D11Resource>(texture);
            return S_OK;
        }
        make_staging(desc);
        desc.MiscFlags = 0;
        return copy_to_staging<ID3D11Texture3D>(device, context, texture, desc, kept, readable);
    }
    default:
        return E_FAIL;
    }
}

// Copies `rows` rows of the mapped subresource into `image`; each row as much as both pitches hold.
void copy_rows(const std::byte* source, std::uint64_t source_pitch, const image_record& image, std::uint64_t rows)
{
    // Copies as many bytes per row as the shorter pitch holds: a mapped pitch of 4096 and an image
    // pitch of 4000 copy 4000 bytes per row. Rows are capped at what the image slice stores, e.g.
    // 4,000,000 / 4000 = 1000; a zero image pitch copies nothing.
    const auto row_bytes = static_cast<std::size_t>(std::min(source_pitch, image.row_pitch));
    const auto stored_rows = image.row_pitch == 0 ? 0 : image.slice_pitch / image.row_pitch;
    rows = std::min(rows, stored_rows);
    for (std::uint64_t row = 0; row < rows; ++row) {
        std::memcpy(image.pixels + row * image.row_pitch, source + row * source_pitch, row_bytes);
    }
}

// Maps one subresource, works out how many rows its mip level has and copies each of its `depth`
// slices into the image entry for (mip, slice, z).
HRESULT copy_subresource(ID3D11DeviceContext* context, ID3D11Resource* staging, UINT subresource,
                         const cpu_image& image, std::uint64_t mip, std::uint64_t slice, std::uint64_t depth)
{
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (const HRESULT result = context->Map(staging, subresource, D3D11_MAP_READ, 0, &mapped); FAILED(result)) {
        return result;
    }
    HRESULT result = S_OK;
    const auto& metadata = image.metadata();
    // The level height halves per mip but never drops below one row: a height of 100 gives 12 at
    // mip 3 and 1 at mip 7.
    const std::uint64_t level_height = std::max<std::uint64_t>(1, metadata.height >> mip);
    // The row count comes from count_scan_lines for the format; zero rows ends the read with
    // E_UNEXPECTED.
    const std::uint64_t rows = dxgi_format_info::count_scan_lines(metadata.format, level_height);
    if (!mapped.pData) {
        result = E_POINTER;
    } else if (rows == 0) {
        result = E_UNEXPECTED;
    } else {
        // Each depth slice starts DepthPitch bytes after the previous one in the mapped memory.
        for (std::uint64_t z = 0; z < depth && SUCCEEDED(result); ++z) {
            const auto* found = image.find_image(mip, slice, z);
            if (!found) {
                result = E_FAIL;
                break;
            }
            copy_rows(static_cast<const std::byte*>(mapped.pData) + z * mapped.DepthPitch, mapped.RowPitch, *found,
                      rows);
        }
    }
    // The subresource is unmapped once Map has succeeded, whether or not the copy succeeded.
    context->Unmap(staging, subresource);
    return result;
}

HRESULT copy_to_image(ID3D11DeviceContext* context, ID3D11Resource* staging, cpu_image& image)
{
    // An image with no pixel block has nowhere to copy to.
    if (!staging || !image.pixel_block()) {
        return E_POINTER;
    }
    const auto& metadata = image.metadata();
    // A 3D texture has one subresource per mip, and its depth halves with each level: a depth of 8
    // gives 8, 4, 2 and 1 slices over four mips.
    if (metadata.dimension == texture_dimension::texture_3d) {
        for (std::uint64_t mip = 0; mip < metadata.mip_levels; ++mip) {
            const auto depth = std::max<std::uint64_t>(1, metadata.depth >> mip);
            if (const HRESULT result =
                    copy_subresource(context, staging, static_cast<UINT>(mip), image, mip, 0, depth);
                FAILED(result)) {
                return result;
            }
        }
        return S_OK;
    }
    // Items in the outer loop and mips in the inner one produce the same subresource numbers
    // staging_copy resolved with.
    for (std::uint64_t item = 0; item < metadata.array_size; ++item) {
        for (std::uint64_t mip = 0; mip < metadata.mip_levels; ++mip) {
            const auto subresource = static_cast<UINT>(mip + item * metadata.mip_levels);
            if (const HRESULT result = copy_subresource(context, staging, subresource, image, mip, item, 1);
                FAILED(result)) {
                return result;
            }
        }
    }
    return S_OK;
}

} // namespace

texture_reader_d3d11::texture_reader_d3d11(ID3D11Device* device, ID3D11DeviceContext* context)
    : device_(device), context_(context)
{
}

// Fails with E_INVALIDARG before any work when the device, context or texture is missing.
HRESULT texture_reader_d3d11::read(ID3D11Resource* texture, cpu_image& image)
{
    if (!device_ || !context_ || !texture) {
        return E_INVALIDARG;
    }
    com_ptr<ID3D11Resource> readable;
    texture_metadata metadata;
    if (const HRESULT result = staging_copy(device_.get(), context_.get(), texture, staging_, readable, metadata);
        FAILED(result)) {
        return result;
    }
    // The image is laid out from the texture's metadata before anything is copied into it.
    if (const HRESULT result = image.reuse_or_initialize(metadata, 0); FAILED(result)) {
        return result;
    }
    const HRESULT result = copy_to_image(context_.get(), readable.get(), image);
    // A failed copy releases the image so it is not left half filled.
    if (FAILED(result)) {
        image.release();
        return result;
    }
    return S_OK;
}

// A one-shot read: the temporary reader's staging texture is dropped when the call returns.
HRESULT read_back_texture_d3d11(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Resource* texture,
                                cpu_image& image)
{
    return texture_reader_d3d11(device, context).read(texture, image);
}

} // namespace corvanta::helper
