// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "output/framework/media_result.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrine {

// Opus always decodes at 48,000 Hz; its frames are multiples of 2.5 ms.
inline constexpr int kOpusRate = 48000;
inline constexpr std::int64_t kOpusGrainSamples = 120;

// Where a packet's bytes lie in its file: one stretch, or several when the
// packet continues over pages.
struct OggSpan {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// One Opus packet of an Ogg file.
struct OpusPacket {
    OggSpan first;              // its bytes on the page it starts on
    std::uint32_t size = 0;     // all of its bytes
    std::uint32_t samples = 0;  // what it decodes to, at 48,000 Hz
    std::uint32_t continued = 0; // 0, or 1 + its entry in OggOpusPackets::spans
};

// The Opus stream of an Ogg file as its pages state it: the OpusHead, each
// audio packet, and the end its last granule position gives.
struct OggOpusPackets {
    std::vector<std::uint8_t> head; // the OpusHead packet, as it stands
    int channels = 0;
    int mappingFamily = 0;
    std::int64_t preSkip = 0;
    int outputGain = 0; // Q7.8 dB, as stored
    std::vector<OpusPacket> packets;
    std::vector<std::vector<OggSpan>> spans; // of the packets that continue over pages
    std::int64_t granuleEnd = 0; // decoded samples up to the stream's end, pre-skip included
    std::int64_t bitRate = 0;    // the packets' average

    // The samples the file plays: after its pre-skip, up to its end.
    std::int64_t length() const { return granuleEnd - preSkip; }
};

// Reads the pages of the Ogg Opus file at `path`, which is to play `frames`
// samples at 48,000 Hz. When something stands in the way of copying its
// packets exactly, `reason` says what, as words after the file's name: not
// Ogg, not Opus, a page that fails its checksum, a granule position that
// contradicts the packets, a stream that starts trimmed, has no end of
// stream, is chained or shares the file with another, more than two
// channels or another channel mapping, a length other than the file states.
// A failure only when the file cannot be opened or read.
MediaResult readOggOpusPackets(const std::string& path, std::int64_t frames, OggOpusPackets& source,
                               std::string& reason, std::stop_token stop = {});

// The bytes of packet `index` of `source`, read from `fd`, the file's.
MediaResult readOpusPacket(int fd, const OggOpusPackets& source, std::size_t index, std::vector<std::uint8_t>& bytes);

} // namespace kestrine
