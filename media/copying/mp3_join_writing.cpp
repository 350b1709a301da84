// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/mp3_join_writing.h"

#include "media/copying/copied_stream.h"
#include "media/ffmpeg.h"

#include <algorithm>
#include <vector>

namespace kestrine {

// Fills a bare codec context with no codec attached; it only describes the stream the copied
// frames form, and nothing here encodes. `codec` is reset before allocation, so on kOutOfMemory it
// holds null.
MediaResult describeMp3Stream(int sampleRate, int channels, int samplesPerFrame, int bitRate, int encoderDelay,
                              CodecContextPtr& codec)
{
    codec.reset(avcodec_alloc_context3(nullptr));
    if (!codec)
        return result::kOutOfMemory;
    codec->codec_type = AVMEDIA_TYPE_AUDIO;
    codec->codec_id = AV_CODEC_ID_MP3;
    codec->sample_rate = sampleRate;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->bit_rate = bitRate;
    codec->frame_size = samplesPerFrame;
    // A time base of one sample makes packet timestamps and durations count samples: at 44,100 Hz
    // a 1,152-sample frame lasts 1,152 ticks.
    codec->time_base = AVRational{1, sampleRate};
    // The priming a player drops is the encoder's delay plus the decoder's own delay. The first
    // packet's start skip below uses the same sum.
    codec->initial_padding = encoderDelay + kMp3DecoderDelay;
    return result::kOk;
}

// Sets the start and end counts of the packet's skip-samples side data, creating the 10-byte block
// zeroed when it is absent. A negative argument leaves that field as it was, so the start and the
// end can be set in separate calls. Returns false only when the side data cannot be allocated.
bool markMp3Skip(AVPacket& packet, std::int64_t start, std::int64_t end)
{
    std::uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr);
    if (!skip) {
        skip = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
        if (!skip)
            return false;
        std::fill(skip, skip + 10, std::uint8_t{0});
    }
    // Per FFmpeg's AV_PKT_DATA_SKIP_SAMPLES layout, bytes 0-3 hold the samples to skip at the
    // start and bytes 4-7 those to drop at the end, both little-endian.
    if (start >= 0)
        AV_WL32(skip, static_cast<std::uint32_t>(start));
    if (end >= 0)
        AV_WL32(skip + 4, static_cast<std::uint32_t>(end));
    return true;
}

MediaResult writeMp3FrameJoin(const RenderPlan& plan, Mp3FrameJoin& join, const std::string& outputPath,
                              RenderProgress& progress, std::stop_token stop)
{
    CodecContextPtr codec;
    if (const MediaResult described = describeMp3Stream(join.sampleRate(), join.channels(), join.samplesPerFrame(),
                                                        join.bitRate(), join.encoderDelay(), codec);
        failed(described))
        return described;
    CopiedFile file;
    if (const MediaResult opened = openCopiedFile(plan, outputPath, *codec, file); failed(opened))
        return opened;

    // Each frame is written once the next one comes, so that the last one
    // can carry the padding that ends the sound where the join ends.
    PacketPtr pending(av_packet_alloc());
    std::int64_t framesWritten = 0; // pending included
    auto writePending = [&]() -> MediaResult {
        if (pending->size == 0)
            return result::kOk;
        // framesWritten already counts the pending frame, so its index is framesWritten - 1: the
        // third frame of 1,152 samples gets pts 2,304.
        pending->pts = pending->dts = (framesWritten - 1) * join.samplesPerFrame();
        pending->duration = join.samplesPerFrame();
        const MediaResult written = file.writer->writePacket(*pending);
        av_packet_unref(pending.get());
        return written;
    };
    auto takeFrame = [&](const std::uint8_t* bytes, int size) -> MediaResult {
        if (const MediaResult written = writePending(); failed(written))
            return written;
        if (av_new_packet(pending.get(), size) < 0)
            return result::kOutOfMemory;
        std::copy(bytes, bytes + size, pending->data);
        ++framesWritten;
        // Only the first frame carries a start skip. Its end field stays zero until the last frame
        // is known.
        if (framesWritten == 1 && !markMp3Skip(*pending, join.encoderDelay() + kMp3DecoderDelay, -1))
            return result::kOutOfMemory;
        return result::kOk;
    };
    // If the pending packet could not be allocated, the join never runs and the outcome stays
    // kOutOfMemory.
    MediaResult outcome = result::kOutOfMemory;
    if (pending)
        outcome = join.run(takeFrame, stop, [&progress](std::int64_t samples) {
            progress.framesComplete.store(samples, std::memory_order_release);
        });

    // These are the samples the written frames play once the priming is dropped: frames ×
    // samplesPerFrame - encoderDelay - kMp3DecoderDelay.
    const std::int64_t played = framesWritten * join.samplesPerFrame() - join.encoderDelay() - kMp3DecoderDelay;
    // A run that succeeded is credited in full. A stopped or failed run is credited only with what
    // its written frames play, clamped into 0..totalSamples.
    const std::int64_t complete = succeeded(outcome) ? join.totalSamples()
                                                     : std::clamp<std::int64_t>(played, 0, join.totalSamples());
    // The partial file is dropped on kFalse, on any failure other than a stop, when nothing plays,
    // or when no packet exists. A stopped run that has some sound falls through and is kept as a
    // shorter file.
    if ((failed(outcome) && outcome != result::kStopped) || outcome == result::kFalse || complete == 0 || !pending) {
        discardPartialFile(file.partial);
        // The join to be encoded after all is no stop: the caller encodes it.
        if (outcome == result::kFalse || failed(outcome))
            return outcome;
        return result::kStopped;
    }
    // Padding trims the playable samples down to `complete`. For a stopped run whose `complete`
    // equals its played samples, the padding is 0.
    const std::int64_t padding =
        framesWritten * join.samplesPerFrame() - join.encoderDelay() - complete - kMp3DecoderDelay;
    if (!markMp3Skip(*pending, -1, padding)) {
        discardPartialFile(file.partial);
        return result::kOutOfMemory;
    }
    if (const MediaResult written = writePending(); failed(written)) {
        discardPartialFile(file.partial);
        return written;
    }
    // The kept file's result wins if it fails; otherwise the run's own outcome is returned,
    // kStopped included.
    const MediaResult kept = keepCopiedFile(file, *codec, complete, progress);
    return failed(kept) ? kept : outcome;
}

} // namespace kestrine
