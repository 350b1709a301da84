// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "media/container_writer.h"
#include "media/ffmpeg.h"
#include "media/partial_file.h"
#include "media/render_plan.h"
#include "output/framework/media_result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrine {

// A copy road's output while it is written: a partial file beside the
// output, and the container writer the encoding join uses for the plan's
// format.
struct CopiedFile {
    PartialFile partial;
    std::unique_ptr<ContainerWriter> writer;
};

// Makes the file and writes the container's header for the stream `codec`
// describes; nothing is left behind when that fails.
MediaResult openCopiedFile(const RenderPlan& plan, const std::string& outputPath,
                           const AVCodecContext& codec, CopiedFile& file);

// Ends the file holding its first `complete` samples and puts it in the
// output's place; when that fails the file is removed.
MediaResult keepCopiedFile(CopiedFile& file, const AVCodecContext& codec, std::int64_t complete,
                           RenderProgress& progress);

// The compressed stream a copy road writes, as its container's header
// states it.
struct CopiedStreamFormat {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int sampleRate = 0;
    int channels = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE; // the decoder's
    std::int64_t bitRate = 0;
    int frameSize = 0;
    std::int64_t leadingSamples = 0; // decoded before the sound: priming, pre-skip
    std::int64_t totalSamples = 0;   // the sound's, after them
    std::vector<std::uint8_t> setup; // the codec's setup, for the header
};

// One packet of the stream, in order: its bytes, lent until the call
// returns, and the samples it decodes to.
using CopiedPacketHandler =
    std::function<MediaResult(const std::uint8_t* bytes, int size, int samples)>;
// The stream's samples complete from the start, as packets are written.
using CopiedSamplesHandler = std::function<void(std::int64_t samples)>;
// Makes the stream: hands every packet to `packets` in order. result::kStopped
// when stopped; result::kFalse when a source turns out not to be copyable.
using CopiedStreamRun = std::function<MediaResult(const CopiedPacketHandler& packets,
                                                  const CopiedSamplesHandler& progress)>;

// Writes the packets `run` makes into the file at `outputPath` through the
// container writer the encoding join uses for `plan`'s format: a partial
// file beside it that takes its place at the end, the same chapters, tags
// and cover, and timestamps that trim the leading samples and end the
// sound where the join ends. Stopped, the file keeps the samples complete
// from the start and says so; failed, stopped before any sample, or told
// that the join is to be encoded (result::kFalse), the partial file is
// removed and whatever stood at the output path stays as it was.
MediaResult writeCopiedStream(const RenderPlan& plan, const CopiedStreamFormat& format,
                              const std::string& outputPath, RenderProgress& progress,
                              const CopiedStreamRun& run);

} // namespace kestrine
