// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "media/loudness/loudness_pass.h"
#include "media/output_sink.h"
#include "media/render_plan.h"
#include "output/framework/media_result.h"

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <vector>

namespace kestrine {

// The loudness of a join already written, whole and without gains, into an
// output that reads its frames back: each source's frames measured as
// measureLoudness measures them while it decodes, with the same figures,
// without decoding anything again. `framesMeasured` reaches the plan's
// total. result::kStopped when `stop` is requested first; the output's code
// when reading fails.
MediaResult measureWrittenLoudness(const RenderPlan& plan, OutputSink& output, LoudnessMeasurement& measurement,
                                   std::atomic<std::int64_t>& framesMeasured, std::stop_token stop, int workers = 0);

// Gives the frames of each source in `output` its gain in decibels (by the
// plan's sources), read back and written over in place, with the rounding
// and the clipping of GainSink: the file becomes the one a render through a
// GainSink writes. The output claims the gained frames from the start as
// they grow, every `options.claimInterval`; `scaled` ends as how many that
// is, and `framesScaled` counts the frames done, the plan's total at the end.
// result::kStopped when `stop` comes first; the output's code when reading
// or writing fails.
MediaResult applyGainsInPlace(const RenderPlan& plan, OutputSink& output, const std::vector<double>& gains,
                              std::atomic<std::int64_t>& framesScaled, std::int64_t& scaled, std::stop_token stop,
                              const RenderOptions& options);

} // namespace kestrine
