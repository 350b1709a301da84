// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "media/copying/copy_road.h"
#include "media/copying/opus_frame_join.h"

namespace kestrine {

// Opus's copy road, to Ogg Opus: OpusFrameJoin plans which packets are
// copied and which encoded anew around the joins, and writeOpusFrameJoin
// writes them through the Ogg Opus writer.
class OpusJoinCopier final : public JoinCopier {
public:
    std::string whyNotCopied(const RenderPlan& plan, std::stop_token stop) override;
    MediaResult write(const RenderPlan& plan, const std::string& path, RenderProgress& progress,
                      std::stop_token stop) override;

private:
    std::unique_ptr<OpusFrameJoin> join_;
};

// Writes `join`, planned from `plan`, into the Ogg Opus file at
// `outputPath` through the writer the encoding join uses: a partial file
// beside it that takes its place at the end, the same tags, cover and
// chapter comments, the first source's OpusHead, and a last granule
// position that ends the sound where the join ends. Stopped, the file
// keeps the samples complete from the start; failed, stopped before any
// sample, or told by the join that it is to be encoded (result::kFalse),
// the partial file is removed.
MediaResult writeOpusFrameJoin(const RenderPlan& plan, OpusFrameJoin& join, const std::string& outputPath,
                               RenderProgress& progress, std::stop_token stop);

} // namespace kestrine
