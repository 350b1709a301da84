// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/opus_join_copier.h"

#include "media/ffmpeg.h"
#include "media/markers.h"
#include "media/partial_file.h"
#include "media/writing/container_factory.h"

#include <algorithm>

namespace kestrine {
namespace {

MediaResult describeOpusStream(const OpusFrameJoin& join, CodecContextPtr& codec)
{
    codec.reset(avcodec_alloc_context3(nullptr));
    if (!codec)
        return result::kOutOfMemory;
    codec->codec_type = AVMEDIA_TYPE_AUDIO;
    codec->codec_id = AV_CODEC_ID_OPUS;
    codec->sample_rate = kOpusRate;
    av_channel_layout_default(&codec->ch_layout, join.channels());
    codec->sample_fmt = AV_SAMPLE_FMT_FLT;
    codec->bit_rate = join.bitRate();
    codec->frame_size = 960;
    codec->time_base = AVRational{1, kOpusRate};
    codec->initial_padding = static_cast<int>(join.preSkip());
    const std::vector<std::uint8_t>& head = join.head();
    codec->extradata = static_cast<std::uint8_t*>(av_mallocz(head.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec->extradata)
        return result::kOutOfMemory;
    std::copy(head.begin(), head.end(), codec->extradata);
    codec->extradata_size = static_cast<int>(head.size());
    return result::kOk;
}

} // namespace

std::string OpusJoinCopier::whyNotCopied(const RenderPlan& plan, std::stop_token stop)
{
    std::string reason;
    if (const MediaResult planned = OpusFrameJoin::plan(plan, join_, reason, stop); failed(planned))
        return reason.empty() ? std::string("a file cannot be read packet by packet") : reason;
    if (!join_ && reason.empty())
        reason = "the join cannot be planned packet by packet";
    return reason;
}

MediaResult OpusJoinCopier::write(const RenderPlan& plan, const std::string& path, RenderProgress& progress,
                                  std::stop_token stop)
{
    if (!join_)
        return result::kFalse;
    return writeOpusFrameJoin(plan, *join_, path, progress, stop);
}

MediaResult writeOpusFrameJoin(const RenderPlan& plan, OpusFrameJoin& join, const std::string& outputPath,
                               RenderProgress& progress, std::stop_token stop)
{
    CodecContextPtr codec;
    if (const MediaResult described = describeOpusStream(join, codec); failed(described))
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

    // In the output's decoded samples, pre-skip included.
    std::int64_t decoded = 0;
    const std::int64_t end = join.preSkip() + join.totalSamples();
    MediaResult writeFailure = result::kOk;
    const auto takePacket = [&](const std::uint8_t* bytes, int size, int samples) -> MediaResult {
        // The muxer copies the bytes into its page: the packet only lends them.
        av_packet_unref(packet.get());
        packet->data = const_cast<std::uint8_t*>(bytes);
        packet->size = size;
        // The muxer's granule position is a packet's end: the last one's
        // ends the sound where the join does.
        packet->pts = packet->dts = decoded - join.preSkip();
        packet->duration = std::min<std::int64_t>(samples, end - decoded);
        const MediaResult written = writer->writePacket(*packet);
        if (failed(written)) {
            writeFailure = written;
            return written;
        }
        decoded += samples;
        return result::kOk;
    };
    outcome = join.run(takePacket, stop, [&progress](std::int64_t samples) {
        progress.framesComplete.store(samples, std::memory_order_release);
    });

    const std::int64_t complete =
        outcome == result::kOk ? join.totalSamples()
                               : std::clamp<std::int64_t>(decoded - join.preSkip(), 0, join.totalSamples());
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
