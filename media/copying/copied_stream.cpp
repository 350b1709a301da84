// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/copied_stream.h"

#include "media/markers.h"
#include "media/writing/container_factory.h"

#include <algorithm>

namespace kestrine {
namespace {

// Copies an already compressed audio stream into the output without re-encoding. describeStream
// fills a codec context from the format, and openCopiedFile uses it to open a partial file and
// write the container header. The caller's run then feeds packets through takePacket, which stamps
// their timestamps. Finally the file is either committed with keepCopiedFile or discarded. Once
// the partial file exists, each early return discards it before returning.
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
    // The priming or pre-skip samples go in as initial padding, so the writer knows the decoder
    // drops them.
    codec->initial_padding = static_cast<int>(format.leadingSamples);
    // The setup buffer is zero-filled and AV_INPUT_BUFFER_PADDING_SIZE bytes longer than the
    // setup, since FFmpeg requires padded extradata; extradata_size counts only the setup bytes.
    codec->extradata =
        static_cast<std::uint8_t*>(av_mallocz(format.setup.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec->extradata)
        return result::kOutOfMemory;
    std::copy(format.setup.begin(), format.setup.end(), codec->extradata);
    codec->extradata_size = static_cast<int>(format.setup.size());
    return result::kOk;
}

} // namespace

MediaResult openCopiedFile(const RenderPlan& plan, const std::string& outputPath,
                           const AVCodecContext& codec, CopiedFile& file)
{
    if (const MediaResult created = createPartialFile(outputPath, file.partial); failed(created))
        return created;
    MediaResult outcome =
        makeContainerWriter(plan.format, file.partial.fd, file.partial.target, markersOf(plan),
                            plan.totalFrames, file.writer, plan.tags);
    // The header is written only when the writer was made.
    if (succeeded(outcome))
        outcome = file.writer->writeHeader(&codec);
    if (failed(outcome))
        discardPartialFile(file.partial);
    return outcome;
}

MediaResult keepCopiedFile(CopiedFile& file, const AVCodecContext& codec, std::int64_t complete,
                           RenderProgress& progress)
{
    // The trailer is finished before the commit, so the output path only ever receives a finished
    // file.
    MediaResult ended = file.writer->finish(&codec, complete);
    if (succeeded(ended))
        ended = commitPartialFile(file.partial);
    if (failed(ended)) {
        discardPartialFile(file.partial);
        return ended;
    }
    progress.framesComplete.store(complete, std::memory_order_release);
    return result::kOk;
}

MediaResult writeCopiedStream(const RenderPlan& plan, const CopiedStreamFormat& format,
                              const std::string& outputPath, RenderProgress& progress,
                              const CopiedStreamRun& run)
{
    CodecContextPtr codec;
    if (const MediaResult described = describeStream(format, codec); failed(described))
        return described;
    CopiedFile file;
    if (const MediaResult opened = openCopiedFile(plan, outputPath, *codec, file); failed(opened))
        return opened;
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        discardPartialFile(file.partial);
        return result::kOutOfMemory;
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
        // With 2112 leading and 100000 total samples, end is 102112, so a 1024-sample packet at
        // decoded 101376 gets a duration of 736.
        packet->duration = std::min<std::int64_t>(samples, end - decoded);
        const MediaResult written = file.writer->writePacket(*packet);
        if (failed(written)) {
            // The failure is kept aside so the file is discarded even if the run ignores the
            // result it gets back.
            writeFailure = written;
            return written;
        }
        // Only packets that were written advance the count, which is what complete is derived
        // from.
        decoded += samples;
        return result::kOk;
    };
    const MediaResult outcome = run(takePacket, [&progress](std::int64_t samples) {
        progress.framesComplete.store(samples, std::memory_order_release);
    });

    // A run that finished counts as whole; otherwise complete is the samples written past the
    // leading ones, clamped to between 0 and totalSamples.
    const std::int64_t complete =
        outcome == result::kOk
            ? format.totalSamples
            : std::clamp<std::int64_t>(decoded - format.leadingSamples, 0, format.totalSamples);
    // A source to be encoded after all, a disk that takes no more, or
    // nothing worth keeping: whatever stood at the output path stays as it was.
    if (outcome == result::kFalse || failed(writeFailure) ||
        (failed(outcome) && outcome != result::kStopped) || complete == 0) {
        discardPartialFile(file.partial);
        if (outcome == result::kFalse || failed(outcome))
            return outcome;
        // Reached when the run stopped or finished but nothing is worth keeping.
        return result::kStopped;
    }
    const MediaResult kept = keepCopiedFile(file, *codec, complete, progress);
    // A failure to keep the file overrides the run's outcome; otherwise the caller sees kOk or
    // kStopped.
    return failed(kept) ? kept : outcome;
}

} // namespace kestrine
