// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/aac_join_copier.h"

#include "media/copying/copied_stream.h"

namespace kestrine {

std::string AacJoinCopier::whyNotCopied(const RenderPlan& plan, std::stop_token stop)
{
    // Plans the join into join_ and returns why it cannot be copied, or an empty string when it
    // can. A failed plan still yields text, its own reason or a general one, so the caller always
    // has words for choosing the encoder.
    std::string reason;
    if (const MediaResult planned = AacFrameJoin::plan(plan, join_, reason, stop); failed(planned))
        return reason.empty() ? std::string("a file cannot be read unit by unit") : reason;
    // A plan that succeeds yet leaves neither a join nor a reason must still not read as copyable.
    if (!join_ && reason.empty())
        reason = "the join cannot be planned unit by unit";
    return reason;
}

MediaResult AacJoinCopier::write(const RenderPlan& plan, const std::string& path, RenderProgress& progress,
                                 std::stop_token stop)
{
    // Without a planned join, kFalse sends the caller to the encoding road.
    if (!join_)
        return result::kFalse;
    return writeAacFrameJoin(plan, *join_, path, progress, stop);
}

MediaResult writeAacFrameJoin(const RenderPlan& plan, AacFrameJoin& join, const std::string& outputPath,
                              RenderProgress& progress, std::stop_token stop,
                              const AacFrameJoin::ProgressHandler& told)
{
    // Describes the copied stream to the writer: 1,024-sample LC units, the first source's setup,
    // and the priming that the edit list trims.
    CopiedStreamFormat format;
    format.codec = AV_CODEC_ID_AAC;
    format.profile = FF_PROFILE_AAC_LOW;
    format.sampleRate = join.sampleRate();
    format.channels = join.channels();
    format.sampleFormat = AV_SAMPLE_FMT_FLTP;
    format.bitRate = join.bitRate();
    format.frameSize = kAacUnitSamples;
    format.leadingSamples = join.priming();
    format.totalSamples = join.totalSamples();
    format.setup = join.setup();
    return writeCopiedStream(plan, format, outputPath, progress,
                             [&](const CopiedPacketHandler& packets, const CopiedSamplesHandler& complete) {
                                 // Each unit goes to the writer as one packet of 1,024 samples,
                                 // and each progress report reaches both the writer's completed
                                 // count and `told`.
                                 return join.run(
                                     [&](const std::uint8_t* bytes, int size) {
                                         return packets(bytes, size, kAacUnitSamples);
                                     },
                                     stop,
                                     [&](std::int64_t samples) {
                                         complete(samples);
                                         if (told)
                                             told(samples);
                                     });
                             });
}

} // namespace kestrine
