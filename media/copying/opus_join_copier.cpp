// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/opus_join_copier.h"

#include "media/copying/copied_stream.h"

namespace kestrine {

// Returns an empty string only when `join_` was planned, so the copy can go ahead; otherwise a
// non-empty reason. Planning again replaces any earlier join.
std::string OpusJoinCopier::whyNotCopied(const RenderPlan& plan, std::stop_token stop)
{
    std::string reason;
    // A failed plan that gave no reason still yields a non-empty one, so a failure is never read
    // as copyable.
    if (const MediaResult planned = OpusFrameJoin::plan(plan, join_, reason, stop); failed(planned))
        return reason.empty() ? std::string("a file cannot be read packet by packet") : reason;
    if (!join_ && reason.empty())
        reason = "the join cannot be planned packet by packet";
    return reason;
}

// Needs the join planned by `whyNotCopied` for this plan. Without one it returns result::kFalse,
// so the join is encoded.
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
    CopiedStreamFormat format;
    format.codec = AV_CODEC_ID_OPUS;
    format.sampleRate = kOpusRate;
    format.channels = join.channels();
    format.sampleFormat = AV_SAMPLE_FMT_FLT;
    format.bitRate = join.bitRate();
    // The same 960-sample frame the join's stretches encode in.
    format.frameSize = 960;
    // The output's pre-skip is the first source's.
    format.leadingSamples = join.preSkip();
    format.totalSamples = join.totalSamples();
    format.setup = join.head();
    return writeCopiedStream(plan, format, outputPath, progress,
                             [&](const CopiedPacketHandler& packets, const CopiedSamplesHandler& complete) {
                                 // `complete` receives the samples finished from the start, which
                                 // run reports after each packet.
                                 return join.run(packets, stop, complete);
                             });
}

} // namespace kestrine
