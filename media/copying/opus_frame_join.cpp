// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/opus_frame_join.h"

#include "media/source_file.h"

#include <opus.h>

#include <algorithm>
#include <filesystem>

namespace kestrine {

struct OpusFrameJoin::Source {
    SourceFile file;
    OggOpusPackets stream;
    std::vector<std::int64_t> starts; // each packet's first decoded sample, and the end
    std::int64_t start = 0;           // its first sample in the join
    std::int64_t length = 0;          // its samples
    std::int64_t offset = 0;          // the output's decoded sample its decoded sample 0 lands on
};

// Copied packets [first, end) of one source, or the output's decoded samples
// [first, end) encoded anew.
struct OpusFrameJoin::Piece {
    bool copied = false;
    std::size_t source = 0;
    std::int64_t first = 0;
    std::int64_t end = 0;
};

namespace {

constexpr std::int64_t kFrame = 960; // 20 ms, the frame the sources and the stretches use
// Packets lying one after another within this many bytes are read in one call.
constexpr std::uint64_t kCopyChunkBytes = 1 << 20;
// The samples of a source's end encoded anew before a join: the last
// copied packet ends at least this far before it, so that the stretch
// starts on the source's own sound.
constexpr std::int64_t kLeadOutSamples = kFrame;
// The samples past a source's pre-skip encoded anew after a join: the
// decoder's state, taken over from the stretch, nears the source's own
// within these frames, and the source's first frames past its pre-skip
// still carry its encoder's start.
constexpr std::int64_t kLeadInSamples = 3 * kFrame;
// Frames the encoder takes in before the first one kept, beyond its
// look-ahead: its energy prediction and analysis start from silence.
constexpr std::int64_t kEncoderWarmUpFrames = 4;
// A decoder settles within 80 ms of sound before the sample wanted.
constexpr std::int64_t kDecoderPreRollSamples = 3840;
// Files so short that more than this around their joins would be encoded
// anew are joined on the encode road: a stretch's sound is held in memory.
constexpr std::int64_t kLongestStretchSamples = 10 * kOpusRate;
// Opus's longest packet decodes to 120 ms.
constexpr int kLongestPacketSamples = 5760;
constexpr std::int32_t kLargestPacketBytes = 1275 * 3 + 7;
// A stretch is encoded at the neighbours' bit rate and half again: a
// second generation of the sound, kept as close to the first as it is.
constexpr std::int64_t kStretchRateNumerator = 3;
constexpr std::int64_t kStretchRateDenominator = 2;
constexpr std::int64_t kHighestStretchRatePerChannel = 256'000;

std::string nameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

struct DecoderDeleter {
    void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};
struct EncoderDeleter {
    void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};
using DecoderPtr = std::unique_ptr<OpusDecoder, DecoderDeleter>;
using EncoderPtr = std::unique_ptr<OpusEncoder, EncoderDeleter>;

} // namespace

// The join's decoded sound, interleaved, from the sources' packets as
// libopus decodes them: a packet is decoded after the 80 ms before it, so
// that it gives what a decode of the whole file gives, near enough for
// the few frames a stretch encodes anew.
class OpusFrameJoin::Sound {
public:
    Sound(std::vector<Source>& sources, int channels) : sources_(sources), channels_(channels) {}

    // `count` samples from join sample `first`; silence outside the join.
    // result::kFalse when a packet does not decode.
    MediaResult read(std::int64_t first, std::int64_t count, std::vector<float>& samples)
    {
        samples.assign(static_cast<std::size_t>(count * channels_), 0.0f);
        int error = OPUS_OK;
        if (!decoder_)
            decoder_.reset(opus_decoder_create(kOpusRate, channels_, &error));
        if (!decoder_ || error != OPUS_OK)
            return result::kOutOfMemory;
        std::vector<float> pcm(static_cast<std::size_t>(kLongestPacketSamples * channels_));
        std::vector<std::uint8_t> bytes;
        for (Source& source : sources_) {
            const std::int64_t from = std::max(first, source.start);
            const std::int64_t to = std::min(first + count, source.start + source.length);
            if (from >= to)
                continue;
            if (const MediaResult opened = source.file.open(); failed(opened))
                return opened;
            // In the source's decoded samples, pre-skip included.
            const std::int64_t wantedFrom = from - source.start + source.stream.preSkip;
            const std::int64_t wantedTo = to - source.start + source.stream.preSkip;
            const auto packetOf = [&](std::int64_t sample) {
                const auto found = std::upper_bound(source.starts.begin(), source.starts.end(), sample);
                return static_cast<std::size_t>(std::max<std::ptrdiff_t>(found - source.starts.begin() - 1, 0));
            };
            opus_decoder_ctl(decoder_.get(), OPUS_RESET_STATE);
            for (std::size_t p = packetOf(std::max<std::int64_t>(wantedFrom - kDecoderPreRollSamples, 0));
                 p < source.stream.packets.size() && source.starts[p] < wantedTo; ++p) {
                if (const MediaResult read = readOpusPacket(source.file.fd(), source.stream, p, bytes); failed(read))
                    return read;
                const int got = opus_decode_float(decoder_.get(), bytes.data(), static_cast<opus_int32>(bytes.size()),
                                                  pcm.data(), kLongestPacketSamples, 0);
                if (got < 0 || got != static_cast<int>(source.stream.packets[p].samples))
                    return result::kFalse;
                for (std::int64_t d = std::max(wantedFrom, source.starts[p]);
                     d < std::min(wantedTo, source.starts[p] + got); ++d) {
                    const std::int64_t n = d - source.stream.preSkip + source.start - first;
                    std::copy_n(pcm.begin() + (d - source.starts[p]) * channels_, channels_,
                                samples.begin() + n * channels_);
                }
            }
            source.file.close();
        }
        return result::kOk;
    }

private:
    std::vector<Source>& sources_;
    int channels_;
    DecoderPtr decoder_;
};

OpusFrameJoin::OpusFrameJoin() = default;
OpusFrameJoin::~OpusFrameJoin() = default;

MediaResult OpusFrameJoin::plan(const RenderPlan& plan, std::unique_ptr<OpusFrameJoin>& join, std::string& reason,
                                std::stop_token stop)
{
    join.reset();
    reason.clear();
    if (plan.sources.empty()) {
        reason = "the join has no files";
        return result::kOk;
    }
    std::unique_ptr<OpusFrameJoin> made(new OpusFrameJoin);
    std::int64_t at = 0;
    for (std::size_t k = 0; k < plan.sources.size(); ++k) {
        const PlannedSource& planned = plan.sources[k];
        const std::string name = nameOf(planned.path);
        if (planned.mediaStart != 0 || planned.firstFrame != at) {
            reason = name + " is not joined whole, right after the file before it";
            return result::kOk;
        }
        if (k + 1 == plan.sources.size() && planned.endFrame != plan.totalFrames) {
            reason = "the join ends in silence after its last file";
            return result::kOk;
        }
        Source source;
        source.file = SourceFile(planned.path);
        source.start = at;
        source.length = planned.endFrame - planned.firstFrame;
        if (const MediaResult read = readOggOpusPackets(planned.path, source.length, source.stream, reason, stop);
            failed(read) || !reason.empty()) {
            if (!reason.empty())
                reason = name + " " + reason;
            return read;
        }
        const OggOpusPackets& stream = source.stream;
        if (plan.format.sampleRate != kOpusRate || stream.channels != plan.format.channels) {
            reason = name + " differs from the output in its channels";
            return result::kOk;
        }
        if (k == 0) {
            made->channels_ = stream.channels;
            made->head_ = stream.head;
            made->preSkip_ = stream.preSkip;
            made->bitRate_ = stream.bitRate;
        } else if (stream.outputGain != made->sources_.front().stream.outputGain) {
            reason = name + " has another output gain than the first file";
            return result::kOk;
        }
        source.offset = made->preSkip_ + at - stream.preSkip;
        source.starts.reserve(stream.packets.size() + 1);
        std::int64_t decoded = 0;
        for (const OpusPacket& packet : stream.packets) {
            source.starts.push_back(decoded);
            decoded += packet.samples;
        }
        source.starts.push_back(decoded);
        at = planned.endFrame;
        made->sources_.push_back(std::move(source));
    }
    made->totalSamples_ = at;

    // Which packets each source gives as they are: those of its own sound,
    // away from the joins, or its first's pre-skip and its last's end.
    std::int64_t planned = 0; // the output's decoded samples planned so far
    for (std::size_t k = 0; k < made->sources_.size(); ++k) {
        const Source& source = made->sources_[k];
        const bool first = k == 0;
        const bool last = k + 1 == made->sources_.size();
        const std::vector<std::int64_t>& starts = source.starts;
        const auto packets = static_cast<std::int64_t>(source.stream.packets.size());
        std::int64_t low = 0;
        if (!first)
            low = std::lower_bound(starts.begin(), starts.end() - 1, source.stream.preSkip + kLeadInSamples) -
                  starts.begin();
        std::int64_t high = packets;
        if (!last)
            high = std::upper_bound(starts.begin(), starts.end(),
                                    source.stream.preSkip + source.length - kLeadOutSamples) -
                   starts.begin() - 1;
        // Past a stretch before it only.
        while (low < high && source.offset + starts[static_cast<std::size_t>(low)] < planned)
            ++low;
        if (low >= high) {
            if (first || last) {
                reason = "the join's files are too short to copy";
                return result::kOk;
            }
            continue;
        }
        if (floorMod(source.offset, kOpusGrainSamples) != 0) {
            reason = nameOf(source.file.path()) + " does not start on the join's grid of 2.5 ms Opus frames";
            return result::kOk;
        }
        const std::int64_t from = source.offset + starts[static_cast<std::size_t>(low)];
        if (from > planned) {
            if (from - planned > kLongestStretchSamples) {
                reason = "the join's files are too short to copy";
                return result::kOk;
            }
            made->pieces_.push_back({false, 0, planned, from});
        }
        made->pieces_.push_back({true, k, low, high});
        planned = source.offset + starts[static_cast<std::size_t>(high)];
    }
    made->sound_ = std::make_unique<Sound>(made->sources_, made->channels_);
    join = std::move(made);
    return result::kOk;
}

std::int64_t OpusFrameJoin::copiedPackets() const
{
    std::int64_t copied = 0;
    for (const Piece& piece : pieces_)
        if (piece.copied)
            copied += piece.end - piece.first;
    return copied;
}

void OpusFrameJoin::report(std::int64_t decodedEnd, const ProgressHandler& progress) const
{
    if (progress)
        progress(std::clamp<std::int64_t>(decodedEnd - preSkip_, 0, totalSamples_));
}

MediaResult OpusFrameJoin::run(const PacketHandler& packets, std::stop_token stop, const ProgressHandler& progress)
{
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (stop.stop_requested())
            return result::kStopped;
        const MediaResult made = pieces_[i].copied ? copyPackets(pieces_[i], packets, stop, progress)
                                                   : encodeStretch(i, packets, stop, progress);
        if (failed(made) || made == result::kFalse)
            return made;
    }
    return result::kOk;
}

MediaResult OpusFrameJoin::copyPackets(const Piece& piece, const PacketHandler& packets, std::stop_token stop,
                                       const ProgressHandler& progress)
{
    Source& source = sources_[piece.source];
    if (const MediaResult opened = source.file.open(); failed(opened))
        return opened;
    const std::vector<OpusPacket>& all = source.stream.packets;
    // Not zeroed first: every byte used is read into it.
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kCopyChunkBytes]);
    std::vector<std::uint8_t> continued;
    const auto emit = [&](std::size_t p, const std::uint8_t* bytes) -> MediaResult {
        if (stop.stop_requested())
            return result::kStopped;
        const OpusPacket& packet = all[p];
        // The file changed since its pages were read: what is there now is not what was planned.
        if (opus_packet_get_nb_samples(bytes, static_cast<opus_int32>(packet.size), kOpusRate) !=
            static_cast<int>(packet.samples))
            return result::kFalse;
        if (const MediaResult written = packets(bytes, static_cast<int>(packet.size), static_cast<int>(packet.samples));
            failed(written))
            return written;
        report(source.offset + source.starts[p + 1], progress);
        return result::kOk;
    };
    auto p = static_cast<std::size_t>(piece.first);
    const auto end = static_cast<std::size_t>(piece.end);
    while (p < end) {
        // The packets that lie whole on their pages within a chunk, read in
        // one call (the pages' headers between them are read and left).
        const std::uint64_t base = all[p].first.offset;
        std::size_t q = p;
        while (q < end && all[q].continued == 0 && all[q].first.offset + all[q].size - base <= kCopyChunkBytes)
            ++q;
        if (q == p) {
            // A packet that continues over pages, read on its own.
            if (const MediaResult read = readOpusPacket(source.file.fd(), source.stream, p, continued); failed(read))
                return read;
            if (const MediaResult emitted = emit(p, continued.data()); emitted != result::kOk)
                return emitted;
            ++p;
            continue;
        }
        const std::uint64_t bytes = all[q - 1].first.offset + all[q - 1].size - base;
        if (const MediaResult read = readSourceAt(source.file.fd(), chunk.get(), bytes, base); failed(read))
            return read;
        for (; p < q; ++p)
            if (const MediaResult emitted = emit(p, chunk.get() + (all[p].first.offset - base));
                emitted != result::kOk)
                return emitted;
    }
    source.file.close();
    return result::kOk;
}

MediaResult OpusFrameJoin::encodeStretch(std::size_t index, const PacketHandler& packets, std::stop_token stop,
                                         const ProgressHandler& progress)
{
    const Piece& piece = pieces_[index];
    std::int64_t bitRate = 0;
    for (const Piece* neighbour : {index > 0 ? &pieces_[index - 1] : nullptr,
                                   index + 1 < pieces_.size() ? &pieces_[index + 1] : nullptr})
        if (neighbour && neighbour->copied)
            bitRate = std::max(bitRate, sources_[neighbour->source].stream.bitRate);
    if (bitRate == 0)
        bitRate = bitRate_;
    bitRate = std::clamp<std::int64_t>(bitRate * kStretchRateNumerator / kStretchRateDenominator, 6000,
                                       kHighestStretchRatePerChannel * channels_);

    int error = OPUS_OK;
    const EncoderPtr encoder(opus_encoder_create(kOpusRate, channels_, OPUS_APPLICATION_AUDIO, &error));
    if (!encoder || error != OPUS_OK)
        return error == OPUS_ALLOC_FAIL ? result::kOutOfMemory : result::kNoEncoder;
    opus_int32 lookAhead = 0;
    if (opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(static_cast<opus_int32>(bitRate))) != OPUS_OK ||
        opus_encoder_ctl(encoder.get(), OPUS_SET_VBR(0)) != OPUS_OK ||
        opus_encoder_ctl(encoder.get(), OPUS_GET_LOOKAHEAD(&lookAhead)) != OPUS_OK)
        return result::kNoEncoder;

    // A packet decodes to the sound its encoder took in a look-ahead
    // earlier: the sound goes in that much later than it is to play.
    const std::int64_t warmUp = kEncoderWarmUpFrames * kFrame;
    const std::int64_t length = piece.end - piece.first;
    const std::int64_t fromJoin = piece.first - preSkip_ - warmUp + lookAhead;
    std::vector<float> sound;
    if (const MediaResult read = sound_->read(fromJoin, warmUp + length, sound); failed(read) || read == result::kFalse)
        return read;

    // 20 ms frames, and the rest of a length that is no whole number of
    // them in frames of 2.5 ms after the first. libopus (1.3) in its
    // variable bit rate gives a frame shorter than 10 ms after a longer one
    // far too few bits: at a constant rate, such frames code their sound
    // as well as the rest (35 dB and more on a chirp, against 3 to 15 dB).
    std::vector<std::int64_t> frames(static_cast<std::size_t>(kEncoderWarmUpFrames), kFrame);
    const std::size_t firstKept = frames.size();
    std::int64_t whole = length / kFrame;
    if (whole > 0) {
        frames.push_back(kFrame);
        --whole;
    }
    frames.resize(frames.size() + static_cast<std::size_t>(length % kFrame / kOpusGrainSamples), kOpusGrainSamples);
    frames.resize(frames.size() + static_cast<std::size_t>(whole), kFrame);

    std::vector<std::uint8_t> packet(static_cast<std::size_t>(kLargestPacketBytes));
    std::int64_t at = 0;
    std::int64_t decodedEnd = piece.first;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (stop.stop_requested())
            return result::kStopped;
        const int size = opus_encode_float(encoder.get(), sound.data() + at * channels_, static_cast<int>(frames[f]),
                                           packet.data(), kLargestPacketBytes);
        if (size < 0)
            return result::kUnexpected;
        at += frames[f];
        if (f < firstKept)
            continue;
        if (const MediaResult written = packets(packet.data(), size, static_cast<int>(frames[f])); failed(written))
            return written;
        decodedEnd += frames[f];
        report(decodedEnd, progress);
    }
    return result::kOk;
}

} // namespace kestrine
