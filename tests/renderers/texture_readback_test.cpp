// Read-back of GPU textures into cpu_images through the Direct3D stand-in: the renderers' packed frames,
// padded GPU rows, mip chains and arrays, volumes, multisampled textures, refused arguments, and one
// reader taking frame after frame into one image, as a crash save does.
#include "helper/texture_readback.h"
#include "testing/d3d/d3d_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta::helper {
namespace {

using testing::make_pattern;

// Copies slice_pitch bytes from the image's start, so for a 2D image the comparison covers the
// whole image at the row pitch the image keeps, not just its visible texels.
std::vector<std::byte> bytes_of(const image_record& image)
{
    return {image.pixels, image.pixels + image.slice_pitch};
}

// The frame is 640 texels of 2 bytes, so a tight row is 640 * 2 = 1280 bytes; the test expects
// row_pitch to be exactly that and the whole pixel store to be 1280 * 480 bytes, with no row
// padding carried over from the GPU mapping.
TEST(read_back_d3d11, a_packed_frame_comes_back_row_for_row)
{
    auto d3d = testing::make_d3d11();
    // The pattern's third argument matches the format's bytes per texel, 2 for B5G6R5, so the
    // pattern is laid out exactly as the texture's tight rows.
    const auto texels = make_pattern(640, 480, 2, 7);
    auto frame = testing::make_d3d11_texture(d3d.device.get(), 640, 480, DXGI_FORMAT_B5G6R5_UNORM, texels);
    cpu_image image;
    ASSERT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), frame.get(), image), S_OK);
    ASSERT_EQ(image.image_count(), 1u);
    EXPECT_EQ(image.images()[0].row_pitch, 1280u);
    EXPECT_EQ(image.pixel_bytes(), 1280u * 480);
    EXPECT_EQ(bytes_of(image.images()[0]), texels);
}

TEST(read_back_d3d11, staging_textures_are_read_as_they_are)
{
    auto d3d = testing::make_d3d11();
    const auto texels = make_pattern(8, 4, 4, 3);
    // A staging texture with CPU read access and no bind flags can already be mapped; the test
    // checks only that its bytes come back unchanged, whatever path the reader takes for it.
    D3D11_TEXTURE2D_DESC desc{8, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0,
                              D3D11_CPU_ACCESS_READ, 0};
    // Row pitch 32 is 8 texels * 4 bytes; the slice pitch is ignored for a 2D texture.
    const D3D11_SUBRESOURCE_DATA data{texels.data(), 32, 0};
    com_ptr<ID3D11Texture2D> staging;
    ASSERT_EQ(d3d.device->CreateTexture2D(&desc, &data, staging.put()), S_OK);
    cpu_image image;
    ASSERT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), staging.get(), image), S_OK);
    EXPECT_EQ(bytes_of(image.images()[0]), texels);
}

TEST(read_back_d3d11, arrays_mips_volumes_and_lines_keep_their_image_order)
{
    auto d3d = testing::make_d3d11();
    // A 2-slice array of 4x4 R8G8B8A8 with 3 levels: 4x4, 2x2, 1x1.
    std::vector<std::vector<std::byte>> levels;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    // Direct3D 11 orders the initial data of an array slice by slice, all mip levels of slice 0
    // before slice 1, so levels[slice * 3 + mip] is also the order the test expects the images
    // back in.
    for (UINT slice = 0; slice < 2; ++slice) {
        for (UINT mip = 0; mip < 3; ++mip) {
            // Halving per level gives sides 4, 2 and 1.
            const UINT side = 4u >> mip;
            levels.push_back(make_pattern(side, side, 4, slice * 10 + mip));
        }
    }
    for (UINT i = 0; i < levels.size(); ++i) {
        // i % 3 recovers the mip from the flat index; slice 1, mip 1 (i = 4) gets a pitch of (4 >>
        // 1) * 4 = 8 bytes.
        data.push_back({levels[i].data(), (4u >> (i % 3)) * 4, 0});
    }
    // Width 4, height 4, three mip levels and an array size of 2.
    D3D11_TEXTURE2D_DESC desc{4, 4, 3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    com_ptr<ID3D11Texture2D> array;
    ASSERT_EQ(d3d.device->CreateTexture2D(&desc, data.data(), array.put()), S_OK);
    cpu_image image;
    ASSERT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), array.get(), image), S_OK);
    // Two slices times three levels give six images, in the same slice-major order as the data.
    ASSERT_EQ(image.image_count(), 6u);
    for (UINT i = 0; i < 6; ++i) {
        EXPECT_EQ(bytes_of(image.images()[i]), levels[i]) << i;
    }

    // A 4x4x4 volume with 2 levels: four depth slices, then two.
    const auto level0 = make_pattern(4, 16, 4, 40);
    const auto level1 = make_pattern(2, 4, 4, 41);
    // Level 0 has 16-byte rows and 64-byte depth slices (4 rows); level 1 is 2x2x2, so 8-byte rows
    // and 16-byte slices.
    const D3D11_SUBRESOURCE_DATA volume_data[] = {{level0.data(), 16, 64}, {level1.data(), 8, 16}};
    const D3D11_TEXTURE3D_DESC volume_desc{4, 4, 4, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE, 0, 0};
    com_ptr<ID3D11Texture3D> volume;
    ASSERT_EQ(d3d.device->CreateTexture3D(&volume_desc, volume_data, volume.put()), S_OK);
    // The volume gives six images as well: four depth slices of level 0, then two of level 1.
    ASSERT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), volume.get(), image), S_OK);
    ASSERT_EQ(image.image_count(), 6u);
    for (UINT z = 0; z < 4; ++z) {
        // find_image is called with the level first and the depth slice last; slice z of level 0
        // starts z * 64 bytes into its pattern.
        EXPECT_EQ(0, std::memcmp(image.find_image(0, 0, z)->pixels, level0.data() + z * 64, 64)) << z;
    }
    // Level 1's second depth slice starts 16 bytes into its pattern: 2 rows of 8 bytes.
    EXPECT_EQ(0, std::memcmp(image.find_image(1, 0, 1)->pixels, level1.data() + 16, 16));

    // A 1D array of two 16-texel lines.
    const auto lines = make_pattern(16, 2, 2, 50);
    // The two array items are the two 32-byte halves of one pattern, 16 texels of 2 bytes each.
    const D3D11_SUBRESOURCE_DATA line_data[] = {{lines.data(), 32, 0}, {lines.data() + 32, 32, 0}};
    const D3D11_TEXTURE1D_DESC line_desc{16, 1, 2, DXGI_FORMAT_B5G6R5_UNORM, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_SHADER_RESOURCE, 0, 0};
    com_ptr<ID3D11Texture1D> line;
    ASSERT_EQ(d3d.device->CreateTexture1D(&line_desc, line_data, line.put()), S_OK);
    ASSERT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), line.get(), image), S_OK);
    // The whole pixel store is compared with the pattern, so the two lines are expected back to
    // back, with no gap between the items.
    EXPECT_EQ(std::vector<std::byte>(image.pixels().begin(), image.pixels().end()), lines);
}

TEST(read_back_d3d11, a_multisampled_target_is_resolved_first)
{
    auto d3d = testing::make_d3d11();
    // A typeless four-sample render target; the reader has to resolve it, and for that choose a
    // typed format, before it can read anything.
    D3D11_TEXTURE2D_DESC desc{6, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_TYPELESS, {4, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET, 0, 0};
    com_ptr<ID3D11Texture2D> target;
    ASSERT_EQ(d3d.device->CreateTexture2D(&desc, nullptr, target.put()), S_OK);
    // A typeless texture cannot be a render target view of its own: fill it from a typed twin.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    com_ptr<ID3D11Texture2D> typed;
    ASSERT_EQ(d3d.device->CreateTexture2D(&desc, nullptr, typed.put()), S_OK);
    com_ptr<ID3D11RenderTargetView> view;
    ASSERT_EQ(d3d.device->CreateRenderTargetView(typed.get(), nullptr, view.put()), S_OK);
    const float colour[4] = {1.0f, 0.0f, 0.2f, 1.0f};
    d3d.context->ClearRenderTargetView(view.get(), colour);
    d3d.context->CopyResource(target.get(), typed.get());

    cpu_image image;
    ASSERT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), target.get(), image), S_OK);
    ASSERT_EQ(image.image_count(), 1u);
    // Texel (3, 2) in a 6-texel row of 4-byte texels lies (2 * 6 + 3) * 4 = 60 bytes in; all four
    // samples hold the clear colour, so the resolve keeps it.
    const auto* pixel = image.images()[0].pixels + (2 * 6 + 3) * 4;
    EXPECT_EQ(std::to_integer<int>(pixel[0]), 255);
    EXPECT_EQ(std::to_integer<int>(pixel[1]), 0);
    // 0.2 as an 8-bit unorm is 0.2 * 255 = 51.
    EXPECT_EQ(std::to_integer<int>(pixel[2]), 51);
}

TEST(read_back_d3d11, refuses_missing_objects_and_buffers)
{
    auto d3d = testing::make_d3d11();
    auto frame = testing::make_d3d11_texture(d3d.device.get(), 4, 4, DXGI_FORMAT_B5G6R5_UNORM, make_pattern(4, 4, 2, 1));
    cpu_image image;
    // A null device, context or texture is each refused with E_INVALIDARG before anything is read.
    EXPECT_EQ(read_back_texture_d3d11(nullptr, d3d.context.get(), frame.get(), image), E_INVALIDARG);
    EXPECT_EQ(read_back_texture_d3d11(d3d.device.get(), nullptr, frame.get(), image), E_INVALIDARG);
    EXPECT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), nullptr, image), E_INVALIDARG);
    const D3D11_BUFFER_DESC buffer_desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    com_ptr<ID3D11Buffer> buffer;
    ASSERT_EQ(d3d.device->CreateBuffer(&buffer_desc, nullptr, buffer.put()), S_OK);
    // A buffer is a resource but not a texture, and reading it fails with E_FAIL instead.
    EXPECT_EQ(read_back_texture_d3d11(d3d.device.get(), d3d.context.get(), buffer.get(), image), E_FAIL);
    // None of the refused calls added an image to the fresh cpu_image.
    EXPECT_EQ(image.image_count(), 0u);
}

TEST(read_back_d3d11, one_reader_reads_frame_after_frame_into_one_image)
{
    auto d3d = testing::make_d3d11();
    // The reader keeps the device and context for every read it makes.
    texture_reader_d3d11 reader(d3d.device.get(), d3d.context.get());
    cpu_image image;
    const auto first = make_pattern(640, 480, 2, 1);
    const auto second = make_pattern(640, 480, 2, 2);
    const auto smaller = make_pattern(320, 200, 2, 3);
    auto frame = [&](UINT width, UINT height, const std::vector<std::byte>& texels) {
        return testing::make_d3d11_texture(d3d.device.get(), width, height, DXGI_FORMAT_B5G6R5_UNORM, texels);
    };

    ASSERT_EQ(reader.read(frame(640, 480, first).get(), image), S_OK);
    EXPECT_EQ(bytes_of(image.images()[0]), first);
    // The address of the image's pixel storage is kept to check that the next read of the same
    // layout reuses it.
    const std::byte* block = image.pixel_block();
    ASSERT_EQ(reader.read(frame(640, 480, second).get(), image), S_OK);
    EXPECT_EQ(bytes_of(image.images()[0]), second);
    EXPECT_EQ(image.pixel_block(), block) << "a frame of the same layout goes into the same pixel block";

    // Another size, a refused read, then the first size again: each read stands on its own.
    ASSERT_EQ(reader.read(frame(320, 200, smaller).get(), image), S_OK);
    EXPECT_EQ(bytes_of(image.images()[0]), smaller);
    const D3D11_BUFFER_DESC buffer_desc{16, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    com_ptr<ID3D11Buffer> buffer;
    ASSERT_EQ(d3d.device->CreateBuffer(&buffer_desc, nullptr, buffer.put()), S_OK);
    // A refused buffer between two good reads must not spoil the next one.
    EXPECT_EQ(reader.read(buffer.get(), image), E_FAIL);
    // After a smaller frame and a failed read, the original size reads correctly again.
    ASSERT_EQ(reader.read(frame(640, 480, first).get(), image), S_OK);
    EXPECT_EQ(bytes_of(image.images()[0]), first);
}

TEST(read_back_d3d12, padded_footprint_rows_come_back_tight)
{
    testing::d3d12_setup d3d;
    // 100 texels of 2 bytes: 200-byte rows, which the copy footprint pads to 256.
    const auto texels = make_pattern(100, 30, 2, 9);
    auto frame = d3d.make_texture(100, 30, DXGI_FORMAT_B5G6R5_UNORM, texels);
    cpu_image image;
    // The texture is in the common state, and both state arguments name it.
    ASSERT_EQ(read_back_texture_d3d12(d3d.queue(), frame.get(), false, image, D3D12_RESOURCE_STATE_COMMON,
                                      D3D12_RESOURCE_STATE_COMMON),
              S_OK);
    ASSERT_EQ(image.image_count(), 1u);
    EXPECT_EQ(image.images()[0].row_pitch, 200u);
    EXPECT_EQ(bytes_of(image.images()[0]), texels);

    // A null queue or a null texture is refused with E_INVALIDARG.
    EXPECT_EQ(read_back_texture_d3d12(nullptr, frame.get(), false, image, D3D12_RESOURCE_STATE_COMMON,
                                      D3D12_RESOURCE_STATE_COMMON),
              E_INVALIDARG);
    EXPECT_EQ(read_back_texture_d3d12(d3d.queue(), nullptr, false, image, D3D12_RESOURCE_STATE_COMMON,
                                      D3D12_RESOURCE_STATE_COMMON),
              E_INVALIDARG);
}

TEST(read_back_d3d12, one_reader_reads_frame_after_frame_into_one_image)
{
    // Each read resets the reader's allocator and list: the stand-in refuses that while an earlier
    // read's copy could still run.
    testing::d3d12_setup d3d;
    // One reader on one queue keeps its allocator, list and readback buffer across reads.
    texture_reader_d3d12 reader(d3d.queue());
    cpu_image image;
    const std::byte* block = nullptr;
    // Four frames of the same 100x30 layout; the pixel block taken after the first read must stay
    // the same for all of them.
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
        const auto texels = make_pattern(100, 30, 2, seed);
        auto frame = d3d.make_texture(100, 30, DXGI_FORMAT_B5G6R5_UNORM, texels);
        ASSERT_EQ(reader.read(frame.get(), false, image, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COMMON),
                  S_OK)
            << seed;
        EXPECT_EQ(bytes_of(image.images()[0]), texels) << seed;
        if (seed == 0) {
            block = image.pixel_block();
        }
        EXPECT_EQ(image.pixel_block(), block) << seed;
    }
    // A larger frame needs a larger readback buffer; a smaller one after it reads from the same.
    for (const UINT side : {200u, 40u}) {
        // A 200-texel row of 4 bytes is 800 bytes, larger than every earlier read; a 40-texel row
        // is 160 bytes, which the footprint pads to 256.
        const auto texels = make_pattern(side, side, 4, side);
        auto frame = d3d.make_texture(side, side, DXGI_FORMAT_R8G8B8A8_UNORM, texels);
        ASSERT_EQ(reader.read(frame.get(), false, image, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COMMON),
                  S_OK)
            << side;
        EXPECT_EQ(bytes_of(image.images()[0]), texels) << side;
    }
}

TEST(read_back_d3d12, a_volume_comes_back_slice_by_slice)
{
    testing::d3d12_setup d3d;
    auto* device = d3d.device();
    const D3D12_HEAP_PROPERTIES default_heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                             D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    // A 4x4x4 volume with two levels; the zeroed layout lets the driver choose the texture's
    // arrangement.
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    desc.Width = 4;
    desc.Height = 4;
    desc.DepthOrArraySize = 4;
    desc.MipLevels = 2;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    com_ptr<ID3D12Resource> volume;
    ASSERT_EQ(device->CreateCommittedResource(&default_heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                              nullptr, IID_PPV_ARGS(volume.put())),
              S_OK);

    // Upload both levels through one buffer laid out as the copy footprints say.
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprints[2]{};
    UINT rows[2]{};
    UINT64 row_sizes[2]{};
    UINT64 total = 0;
    // Fills the placed footprints, row counts, unpadded row sizes and total size for subresources
    // 0 and 1, starting at offset 0 in the buffer.
    device->GetCopyableFootprints(&desc, 0, 2, 0, footprints, rows, row_sizes, &total);
    // Level 1 of a 4-deep volume is 2 slices deep.
    ASSERT_EQ(footprints[1].Footprint.Depth, 2u);
    const D3D12_HEAP_PROPERTIES upload_heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                            D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC buffer_desc{};
    buffer_desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // The upload buffer is exactly as large as the footprints say both levels need together.
    buffer_desc.Width = total;
    buffer_desc.Height = 1;
    buffer_desc.DepthOrArraySize = 1;
    buffer_desc.MipLevels = 1;
    buffer_desc.SampleDesc = {1, 0};
    buffer_desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    com_ptr<ID3D12Resource> upload;
    ASSERT_EQ(device->CreateCommittedResource(&upload_heap, D3D12_HEAP_FLAG_NONE, &buffer_desc,
                                              D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_PPV_ARGS(upload.put())),
              S_OK);
    const std::vector<std::byte> levels[] = {make_pattern(4, 16, 4, 60), make_pattern(2, 4, 4, 61)};
    void* mapped = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    for (int level = 0; level < 2; ++level) {
        const auto& footprint = footprints[level];
        // Each depth slice's rows follow the previous slice's at RowPitch steps, so level 0 copies
        // 4 rows * 4 slices = 16 rows of 16 bytes, each written to footprint offset + row *
        // RowPitch.
        for (UINT row = 0; row < rows[level] * footprint.Footprint.Depth; ++row) {
            std::memcpy(static_cast<std::byte*>(mapped) + footprint.Offset + row * footprint.Footprint.RowPitch,
                        levels[level].data() + row * row_sizes[level], row_sizes[level]);
        }
    }
    upload->Unmap(0, nullptr);

    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12GraphicsCommandList> list;
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put())), S_OK);
    ASSERT_EQ(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                        IID_PPV_ARGS(list.put())),
              S_OK);
    // Each level goes from its placed footprint in the upload buffer into the subresource of the
    // same index.
    for (UINT level = 0; level < 2; ++level) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = volume.get();
        to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        to.SubresourceIndex = level;
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = upload.get();
        from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        from.PlacedFootprint = footprints[level];
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list.get()};
    d3d.queue()->ExecuteCommandLists(1, lists);

    // The read-back runs on the same queue, after the upload.
    cpu_image image;
    // The volume stays in the copy-destination state the upload left it in, and both state
    // arguments name that state.
    ASSERT_EQ(read_back_texture_d3d12(d3d.queue(), volume.get(), false, image, D3D12_RESOURCE_STATE_COPY_DEST,
                                      D3D12_RESOURCE_STATE_COPY_DEST),
              S_OK);
    ASSERT_EQ(image.image_count(), 6u);
    // Level 0 is 4 * 4 * 4 texels of 4 bytes, 256 bytes, and is expected first and tight at the
    // start of the pixel store.
    EXPECT_EQ(std::vector<std::byte>(image.pixels().begin(), image.pixels().begin() + 256), levels[0]);
    // Level 1's second depth slice starts 16 bytes into its pattern, as in the Direct3D 11 volume.
    EXPECT_EQ(0, std::memcmp(image.find_image(1, 0, 1)->pixels, levels[1].data() + 16, 16));
}

TEST(read_back_d3d12, a_multisampled_target_is_resolved_first)
{
    testing::d3d12_setup d3d;
    auto* device = d3d.device();
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    // A 5x3 BGRA target with four samples.
    desc.Width = 5;
    desc.Height = 3;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {4, 0};
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    com_ptr<ID3D12Resource> target;
    ASSERT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                              nullptr, IID_PPV_ARGS(target.put())),
              S_OK);
    const D3D12_DESCRIPTOR_HEAP_DESC heap_desc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    com_ptr<ID3D12DescriptorHeap> views;
    ASSERT_EQ(device->CreateDescriptorHeap(&heap_desc, IID_PPV_ARGS(views.put())), S_OK);
    // A null view description makes the view use the resource's own format.
    device->CreateRenderTargetView(target.get(), nullptr, views->GetCPUDescriptorHandleForHeapStart());

    com_ptr<ID3D12CommandAllocator> allocator;
    com_ptr<ID3D12GraphicsCommandList> list;
    com_ptr<ID3D12Fence> fence;
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.put())), S_OK);
    ASSERT_EQ(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.get(), nullptr,
                                        IID_PPV_ARGS(list.put())),
              S_OK);
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.put())), S_OK);
    const float colour[4] = {0.0f, 1.0f, 0.6f, 1.0f};
    // The clear is only recorded here; it runs on the queue once the list has been executed.
    list->ClearRenderTargetView(views->GetCPUDescriptorHandleForHeapStart(), colour, 0, nullptr);
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list.get()};
    d3d.queue()->ExecuteCommandLists(1, lists);
    d3d.queue()->Signal(fence.get(), 1);

    cpu_image image;
    // The target stays in the render-target state, which both state arguments name.
    ASSERT_EQ(read_back_texture_d3d12(d3d.queue(), target.get(), false, image, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                      D3D12_RESOURCE_STATE_RENDER_TARGET),
              S_OK);
    ASSERT_EQ(image.image_count(), 1u);
    // Texel (4, 1) is the last of the second 5-texel row: (1 * 5 + 4) * 4 = 36 bytes in.
    const auto* pixel = image.images()[0].pixels + (1 * 5 + 4) * 4; // B, G, R, A
    // Blue comes first in BGRA: 0.6 * 255 = 153.
    EXPECT_EQ(std::to_integer<int>(pixel[0]), 153);
    EXPECT_EQ(std::to_integer<int>(pixel[1]), 255);
    EXPECT_EQ(std::to_integer<int>(pixel[2]), 0);
}

} // namespace
} // namespace corvanta::helper
