/*
 * Encodes one CPU frame as H.264 with the OpenH264 encoder. Each call builds a fresh encoder set
 * up for the frame's size and rate, unpacks the frame into I420 planes, frees the frame, encodes
 * it, and joins the NAL units of every output layer into one byte vector. Any failure, including
 * an exception, gives empty bytes and a warning naming the frame's index, so a bad frame costs
 * only itself.
 */
#include "helper/video_encoder.h"

#include <exception>
#include <limits>
#include <memory>

#include <wels/codec_api.h>

#include "helper/log.h"
#include "helper/yuv_unpack.h"

namespace corvanta::helper {

namespace {

// 40 Mbit/s, used both as the total target and as the single layer's target.
constexpr int target_bitrate = 40000000;

// Deleter for encoder_pointer: it uninitialises and destroys the encoder, so every return path in
// encode_into releases it.
struct encoder_release {
    void operator()(ISVCEncoder* encoder) const
    {
        encoder->Uninitialize();
        WelsDestroySVCEncoder(encoder);
    }
};

using encoder_pointer = std::unique_ptr<ISVCEncoder, encoder_release>;

// Everything one frame's encode owns: the encoder's output record, the encoder (none when it could not
// be created) and the picture it reads.
struct video_encoder_context {
    video_encoder_context(std::uint64_t width, std::uint64_t height, std::uint64_t fps)
        : picture(width, height)
    {
        ISVCEncoder* created = nullptr;
        // On failure the encoder pointer stays empty, and encode_into checks it before using the
        // context.
        if (WelsCreateSVCEncoder(&created) != 0 || created == nullptr) {
            return;
        }
        encoder.reset(created);

        SEncParamExt parameters{};
        encoder->GetDefaultParams(&parameters);
        parameters.iUsageType = CAMERA_VIDEO_REAL_TIME;
        parameters.iPicWidth = static_cast<int>(width);
        parameters.iPicHeight = static_cast<int>(height);
        parameters.iTargetBitrate = target_bitrate;
        parameters.fMaxFrameRate = static_cast<float>(fps);
        parameters.iSpatialLayerNum = 1;
        // With one layer the shift is 0, so the layer gets the full width and height; each extra
        // layer would halve the layers below it.
        for (int layer = 0; layer < parameters.iSpatialLayerNum; ++layer) {
            const int shift = parameters.iSpatialLayerNum - 1 - layer;
            SSpatialLayerConfig& config = parameters.sSpatialLayers[layer];
            config.iVideoWidth = static_cast<int>(width >> shift);
            config.iVideoHeight = static_cast<int>(height >> shift);
            config.fFrameRate = static_cast<float>(fps);
            config.iSpatialBitrate = target_bitrate;
            config.uiProfileIdc = PRO_BASELINE;
            config.uiLevelIdc = LEVEL_4_2;
            config.iDLayerQp = 42;
            config.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
            config.sSliceArgument.uiSliceNum = 1;
        }
        // Multiplying by one layer leaves the total at 40 Mbit/s.
        parameters.iTargetBitrate *= parameters.iSpatialLayerNum;
        parameters.bEnableFrameSkip = false;
        parameters.uiMaxNalSize = 1500;
        parameters.iLtrMarkPeriod = 20;
        // The encoder's own threading is off; encode_source gets parallelism by running one
        // encode_frame per worker thread.
        parameters.iMultipleThreadIdc = 0;
        parameters.bUseLoadBalancing = false;
        parameters.bEnableDenoise = false;
        parameters.bEnableBackgroundDetection = false;
        parameters.bEnableAdaptiveQuant = false;
        parameters.bEnableSceneChangeDetect = false;

        // A failed set-up is left to show as a failed encode.
        encoder->InitializeExt(&parameters);
        int format = videoFormatI420;
        encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    }

    SFrameBSInfo output{};
    encoder_pointer encoder;
    i420_picture picture;
};

// True when the frame holds a whole picture of a size the encoder's int fields can take; the unpacking
// reads width x height pixels, so a shorter frame must never reach it.
bool frame_fits(const cpu_frame& frame, std::uint64_t width, std::uint64_t height)
{
    // Width and height are cast to int for the encoder, so each must fit in an int. With both at
    // most INT_MAX, their product fits in 64 bits.
    constexpr auto int_max = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (width > int_max || height > int_max) {
        return false;
    }
    // Sizes are counted in pixels, so a 640x480 frame needs at least 307200 elements.
    return width * height <= frame.size();
}

encoded_frame encode_into(cpu_frame& frame, std::uint64_t width, std::uint64_t height, std::uint64_t fps,
                          std::size_t index)
{
    if (!frame_fits(frame, width, height)) {
        return {};
    }
    video_encoder_context context(width, height, fps);
    if (!context.encoder) {
        return {};
    }
    i420_picture& planes = context.picture;
    rgb_to_yv12(frame.data(), width, height, planes.y.data(), planes.u.data(), planes.v.data());
    cpu_frame().swap(frame); // unpacked: its memory is not held while the encoder runs

    SSourcePicture source{};
    source.iColorFormat = videoFormatI420;
    source.iStride[0] = static_cast<int>(width);
    // Both chroma planes use the picture's chroma width as their stride.
    source.iStride[1] = static_cast<int>(planes.chroma_width());
    source.iStride[2] = static_cast<int>(planes.chroma_width());
    source.pData[0] = planes.y.data();
    source.pData[1] = planes.u.data();
    source.pData[2] = planes.v.data();
    source.iPicWidth = static_cast<int>(width);
    source.iPicHeight = static_cast<int>(height);
    // Timestamps are milliseconds from the frame's 1-based position. At 30 fps, index 0 gets 33
    // and index 29 gets 1000.
    source.uiTimeStamp = static_cast<long long>((index + 1) * 1000 / fps);

    SFrameBSInfo& output = context.output;
    // A skipped frame carries no bitstream and is treated like a failed encode.
    if (context.encoder->EncodeFrame(&source, &output) != cmResultSuccess ||
        output.eFrameType == videoFrameTypeSkip) {
        return {};
    }

    encoded_frame bytes;
    // Each layer's NAL lengths are summed and that many bytes are copied from its buffer, so all
    // layers end up back to back in one vector.
    for (int layer = 0; layer < output.iLayerNum; ++layer) {
        const SLayerBSInfo& info = output.sLayerInfo[layer];
        std::size_t length = 0;
        for (int nal = 0; nal < info.iNalCount; ++nal) {
            length += static_cast<std::size_t>(info.pNalLengthInByte[nal]);
        }
        bytes.insert(bytes.end(), info.pBsBuf, info.pBsBuf + length);
    }
    return bytes;
}

} // namespace

encoded_frame encode_frame(cpu_frame frame, std::uint64_t width, std::uint64_t height, std::uint64_t fps,
                           std::size_t index)
{
    encoded_frame bytes;
    try {
        bytes = encode_into(frame, width, height, fps, index);
    } catch (const std::exception&) {
        // Out of memory for one frame's planes or output costs that frame, not the whole save.
        bytes.clear();
    }
    // Empty bytes mark every failure above, whether it came from a check, the encoder or an
    // exception.
    if (bytes.empty()) {
        log_warning("[Save Video] encode failed, skipping frame: {}", index);
    }
    return bytes;
}

} // namespace corvanta::helper
