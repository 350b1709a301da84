// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "media/copying/ogg_opus_packets.h"
#include "media/render_plan.h"
#include "output/framework/media_result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrine {

// A join of Ogg Opus files into one Opus stream that copies the sources'
// packets and stays exact: every sample of every source lands at its place.
//
// The output's pre-skip is the first source's, and its last granule
// position ends the sound where the join ends. Inside the stream nothing
// can be trimmed, and every packet decodes to a whole number of 2.5 ms, so
// a source's packets are copied only where they play its samples at their
// place: when its start in the join, plus the output's pre-skip, minus its
// own pre-skip is a whole number of 120 samples. Around each join, from a
// frame before the end of the one source to a few frames past the pre-skip
// of the next, the sound is decoded and encoded anew with libopus, starting
// some frames early so that the first frame kept finds the encoder's state
// built on the sound before it; Opus frames lean on those before them, so
// the first copied frames after such a stretch decode close to, not exactly
// to, the samples of their source.
class OpusFrameJoin {
public:
    // One whole packet of the output, in order, and what it decodes to.
    using PacketHandler = std::function<MediaResult(const std::uint8_t* bytes, int size, int samples)>;
    // The join's samples complete from the start, after each packet.
    using ProgressHandler = std::function<void(std::int64_t samples)>;

    // Plans the join of `plan`, whose output is Opus. With every source
    // copyable: `join` is set. When a source stands in the way: `join`
    // stays empty and `reason` says why: that join is encoded. A failure
    // only when a source cannot be read.
    static MediaResult plan(const RenderPlan& plan, std::unique_ptr<OpusFrameJoin>& join, std::string& reason,
                            std::stop_token stop = {});

    int channels() const { return channels_; }
    // The first source's OpusHead: channels, pre-skip, output gain, mapping.
    const std::vector<std::uint8_t>& head() const { return head_; }
    std::int64_t preSkip() const { return preSkip_; }
    std::int64_t bitRate() const { return bitRate_; }
    std::int64_t totalSamples() const { return totalSamples_; }
    // The output's packets that are copied from the sources, as planned.
    std::int64_t copiedPackets() const;

    // Writes the output's packets in order. result::kStopped between
    // packets once `stop` is requested; result::kFalse when a source turns
    // out damaged: the join is to be encoded.
    MediaResult run(const PacketHandler& packets, std::stop_token stop, const ProgressHandler& progress = {});

    ~OpusFrameJoin();
    OpusFrameJoin(const OpusFrameJoin&) = delete;
    OpusFrameJoin& operator=(const OpusFrameJoin&) = delete;

    struct Source;
    struct Piece;
    class Sound;

private:
    OpusFrameJoin();
    MediaResult copyPackets(const Piece& piece, const PacketHandler& packets, std::stop_token stop,
                            const ProgressHandler& progress);
    MediaResult encodeStretch(std::size_t piece, const PacketHandler& packets, std::stop_token stop,
                              const ProgressHandler& progress);
    void report(std::int64_t decodedEnd, const ProgressHandler& progress) const;

    std::vector<Source> sources_;
    std::vector<Piece> pieces_;
    std::unique_ptr<Sound> sound_;
    int channels_ = 0;
    std::vector<std::uint8_t> head_;
    std::int64_t preSkip_ = 0;
    std::int64_t bitRate_ = 0;
    std::int64_t totalSamples_ = 0;
};

} // namespace kestrine
