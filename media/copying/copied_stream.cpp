// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/copied_stream.h"

#include "media/markers.h"
#include "media/partial_file.h"
#include "media/writing/container_factory.h"

#include <algorithm>

namespace kestrine {
namespace {

MediaResult describeStream(const CopiedStreamFormat& format, CodecContextPtr& codec)
{
    codec.reset(avcodec_alloc_context3(nullptr));
    if (!codec)
        return result::kOutOfMemory;
    codec->codec_type = AVMEDIA_TYPE_AUDIO;
    codec->codec_id = format.codec;
    codec->profile = format.profile;
    codec->sample_rate = format.sampleRate;
    av_channel_layout_default(&codec->ch_layout, format.channels);
    codec->sample_fmt = format.sampleFormat;
    codec->bit_rate = format.bitRate;
    codec->frame_size = format.frameSize;
    codec->time_base = AVRational{1, format.sampleRate};
    codec->initial_padding = static_cast<int>(format.leadingSamples);
    codec->extradata = static_cast<std::uint8_t*>(av_mallocz(format.setup.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec->extradata)
        return result::kOutOfMemory;
    std::copy(format.setup.begin(), format.setup.end(), codec->extradata);
    codec->extradata_size = static_cast<int>(format.setup.size());
    return result::kOk;
}

} // namespace

MediaResult writeCopiedStream(const RenderPlan& plan, const CopiedStreamFormat& format,
                              const std::string& outputPath, RenderProgress& progress, const CopiedStreamRun& run)
{
    CodecContextPtr codec;
    if (const MediaResult described = describeStream(format, codec); failed(described))
        return described;
    PartialFile partial;
    if (const MediaResult created = createPartialFile(outputPath, partial); failed(created))
        return created;
    std::unique_ptr<ContainerWriter> writer;
    MediaResult outcome = makeContainerWriter(plan.format, partial.fd, partial.target, markersOf(plan),
                                              plan.totalFrames, writer, plan.tags);
    if (succeeded(outcome))
        outcome = writer->writeHeader(codec.get());
    PacketPtr packet(av_packet_alloc());
    if (succeeded(outcome) && !packet)
        outcome = result::kOutOfMemory;
    if (failed(outcome)) {
        discardPartialFile(partial);
        return outcome;
    }

    // In the stream's decoded samples, the leading ones included.
    std::int64_t decoded = 0;
    const std::int64_t end = format.leadingSamples + format.totalSamples;
    MediaResult writeFailure = result::kOk;
    const auto takePacket = [&](const std::uint8_t* bytes, int size, int samples) -> MediaResult {
        // The writers copy the bytes: the packet only lends them.
        av_packet_unref(packet.get());
        packet->data = const_cast<std::uint8_t*>(bytes);
        packet->size = size;
        // The last packet's duration ends the sound where the join does.
        packet->pts = packet->dts = decoded - format.leadingSamples;
        packet->duration = std::min<std::int64_t>(samples, end - decoded);
        const MediaResult written = writer->writePacket(*packet);
        if (failed(written)) {
            writeFailure = written;
            return written;
        }
        decoded += samples;
        return result::kOk;
    };
    outcome = run(takePacket, [&progress](std::int64_t samples) {
        progress.framesComplete.store(samples, std::memory_order_release);
    });

    const std::int64_t complete =
        outcome == result::kOk ? format.totalSamples
                               : std::clamp<std::int64_t>(decoded - format.leadingSamples, 0, format.totalSamples);
    // A source to be encoded after all, a disk that takes no more, or
    // nothing worth keeping: whatever stood at the output path stays as it was.
    if (outcome == result::kFalse || failed(writeFailure) || (failed(outcome) && outcome != result::kStopped) ||
        complete == 0) {
        discardPartialFile(partial);
        if (outcome == result::kFalse || failed(outcome))
            return outcome;
        return result::kStopped;
    }
    MediaResult ended = writer->finish(codec.get(), complete);
    if (succeeded(ended))
        ended = commitPartialFile(partial);
    if (failed(ended)) {
        discardPartialFile(partial);
        return ended;
    }
    progress.framesComplete.store(complete, std::memory_order_release);
    return outcome;
}

} // namespace kestrine
