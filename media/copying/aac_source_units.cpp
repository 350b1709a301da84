// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/aac_source_units.h"

#include "media/copying/mp4_track_timing.h"
#include "media/ffmpeg.h"
#include "media/media_input.h"

#include <cstdlib>
#include <cstring>

namespace kestrine {
namespace {

// Audio object type 2 is AAC-LC in an AudioSpecificConfig.
constexpr int kObjectTypeLc = 2;
constexpr int kRateIndices = 13;
// The sampling frequency indices, in order; index 15 instead spells the rate out in 24 bits.
constexpr int kRates[kRateIndices] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};
// Scale factor bands of a long and of a short window, by rate index.
constexpr int kLongBands[kRateIndices] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40, 40};
// These are the upper bounds for max_sfb, by window kind, checked in readIcsInfo.
constexpr int kShortBands[kRateIndices] = {12, 12, 12, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15};
// This is an edit's media rate of 1.0 in 16.16 fixed point, the only rate that plays samples as
// stored.
constexpr int kFixedPoint16_16One = 0x10000;
// AAC allows 6,144 bits a channel in a unit; an MP4 file's unit larger than
// the MP4 writer takes is a damaged table, whatever the file says.
constexpr int kLargestUnitBytes = 65535;

// These are the 3-bit syntactic element ids that inspectAacUnit tells apart.
enum Element { kSingleChannel = 0, kChannelPair = 1, kDataStream = 4, kFill = 6 };

// Reads bits most significant first. It never reads past `bits_`, but skipBytes may move the
// position beyond it, after which every read returns -1.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
    // -1 past the end.
    int read(int count)
    {
        if (at_ + static_cast<std::size_t>(count) > bits_)
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i, ++at_)
            value = value << 1 | ((data_[at_ / 8] >> (7 - at_ % 8)) & 1);
        return value;
    }
    // Rounds up to the next byte: from bit 13 to bit 16; a position already on a byte stays.
    void alignToByte() { at_ = (at_ + 7) / 8 * 8; }
    bool skipBytes(int count)
    {
        at_ += static_cast<std::size_t>(count) * 8;
        return at_ <= bits_;
    }

private:
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t at_ = 0;
};

// ics_info, up to where AAC-LC's syntax allows no choice.
bool readIcsInfo(BitReader& bits, int rateIndex, AacChannelWindow& window)
{
    // window_sequence takes 2 bits and window_shape 1 bit. A read past the end gives -1 and fails
    // the check below, so a truncated unit is never taken as some window.
    if (bits.read(1) != 0) // reserved
        return false;
    const int sequence = bits.read(2);
    const int shape = bits.read(1);
    if (sequence < 0 || shape < 0)
        return false;
    window = {true, static_cast<AacWindow>(sequence), shape};
    if (window.sequence == AacWindow::EightShort) {
        // A short window carries a 4-bit max_sfb and the 7-bit scale_factor_grouping; a long one
        // carries a 6-bit max_sfb and the predictor flag.
        const int bands = bits.read(4);
        return bands >= 0 && bands <= kShortBands[rateIndex] && bits.read(7) >= 0;
    }
    const int bands = bits.read(6);
    // Prediction belongs to AAC Main, never to LC.
    return bands >= 0 && bands <= kLongBands[rateIndex] && bits.read(1) == 0;
}

struct AudioSpecificConfig {
    int objectType = 0;
    int rateIndex = -1;
    int channelConfiguration = 0;
    int frameLengthFlag = 0;
};

bool parseAudioSpecificConfig(const std::uint8_t* data, int size, AudioSpecificConfig& config)
{
    if (!data || size < 2)
        return false;
    BitReader bits(data, static_cast<std::size_t>(size));
    config.objectType = bits.read(5);
    // Object type 31 escapes to 32 plus 6 more bits.
    if (config.objectType == 31)
        config.objectType = 32 + bits.read(6);
    config.rateIndex = bits.read(4);
    // Index 15 gives an explicit 24-bit rate, mapped back to its table index: 44,100 becomes index
    // 4. A rate outside the table leaves -1, which is rejected below.
    if (config.rateIndex == 15) {
        // A rate of its own: it must still be one of the table's.
        const int rate = bits.read(24);
        config.rateIndex = -1;
        for (int i = 0; i < kRateIndices; ++i)
            if (kRates[i] == rate)
                config.rateIndex = i;
    }
    config.channelConfiguration = bits.read(4);
    config.frameLengthFlag = bits.read(1);
    // Any field read past the end comes back as -1, so too short a config fails one of these
    // checks.
    return config.objectType > 0 && config.rateIndex >= 0 && config.rateIndex < kRateIndices &&
           config.channelConfiguration >= 0 && config.frameLengthFlag >= 0;
}

bool isMp4(const MediaInput& input)
{
    // Matches on the demuxer's name, which for FFmpeg's MP4 family lists several formats, one of
    // them mp4.
    return std::strstr(input.format->iformat->name, "mp4") != nullptr;
}

} // namespace

// Two units end alike when they have the same channel count and every channel's window is known,
// ends long or short alike as endsLong judges, and has the same shape.
bool AacUnitWindows::endsAs(const AacUnitWindows& other) const
{
    if (count != other.count || count < 1)
        return false;
    for (int c = 0; c < count; ++c) {
        const AacChannelWindow& mine = channels[static_cast<std::size_t>(c)];
        const AacChannelWindow& theirs = other.channels[static_cast<std::size_t>(c)];
        if (!mine.known || !theirs.known || endsLong(mine.sequence) != endsLong(theirs.sequence) ||
            mine.shape != theirs.shape)
            return false;
    }
    return true;
}

bool inspectAacUnit(const std::uint8_t* data, std::size_t size, int channels, int rateIndex,
                    AacUnitWindows& windows)
{
    // The reset comes first, so a unit that fails to parse leaves no window from an earlier call.
    windows = {};
    if (rateIndex < 0 || rateIndex >= kRateIndices)
        return false;
    BitReader bits(data, size);
    int element = bits.read(3);
    // Data and fill may come first; the sound's element follows.
    while (element == kDataStream || element == kFill) {
        int count = 0;
        if (element == kDataStream) {
            const bool aligned = bits.read(4) >= 0 && bits.read(1) == 1;
            count = bits.read(8);
            if (count == 255)
                count += bits.read(8);
            if (aligned)
                bits.alignToByte();
        } else {
            count = bits.read(4);
            if (count == 15)
                count += bits.read(8) - 1;
        }
        if (count < 0 || !bits.skipBytes(count))
            return false;
        element = bits.read(3);
    }
    // The count is set before the element is checked, so a failed unit still reports its channels.
    windows.count = channels;
    if (channels == 1) {
        // A single channel element has a 4-bit tag and an 8-bit global gain before its ics_info.
        return element == kSingleChannel && bits.read(4) >= 0 && bits.read(8) >= 0 && // tag, global gain
               readIcsInfo(bits, rateIndex, windows.channels[0]);
    }
    // A channel pair with common_window 1 shares one ics_info, copied to the second channel. With
    // common_window 0, only the first channel's global gain and ics_info are read, and the second
    // channel stays as the reset left it.
    if (channels != 2 || element != kChannelPair || bits.read(4) < 0)
        return false;
    const int commonWindow = bits.read(1);
    if (commonWindow == 1) {
        if (!readIcsInfo(bits, rateIndex, windows.channels[0]) || bits.read(2) == 3) // ms_mask_present 3 is reserved
            return false;
        windows.channels[1] = windows.channels[0];
        return true;
    }
    return commonWindow == 0 && bits.read(8) >= 0 && readIcsInfo(bits, rateIndex, windows.channels[0]);
}

// Returns kOk with `reason` set when the file cannot be copied. A failure is returned only when
// opening the file or reading its track timing fails.
MediaResult readAacSourceUnits(const std::string& path, std::int64_t frames, AacSourceUnits& source,
                               std::string& reason, std::stop_token stop)
{
    source = {};
    reason.clear();
    MediaInput input;
    // Every unit as the file stores it, from the first: the edit list is
    // read below, as the file states it.
    if (const MediaResult opened = openMediaInput(path, input, false, stop, {{"ignore_editlist", "1"}});
        failed(opened))
        return opened;
    AVStream* stream = input.stream();
    const AVCodecParameters& codec = *stream->codecpar;
    if (codec.codec_id != AV_CODEC_ID_AAC) {
        reason = "holds no AAC";
        return result::kOk;
    }
    if (!isMp4(input)) {
        reason = "holds AAC outside an MP4 file, which states no encoder priming";
        return result::kOk;
    }
    AudioSpecificConfig config;
    if (!parseAudioSpecificConfig(codec.extradata, codec.extradata_size, config) ||
        config.objectType != kObjectTypeLc || codec.profile != FF_PROFILE_AAC_LOW) {
        reason = "holds AAC of another profile than LC";
        return result::kOk;
    }
    // A frame length flag of 0 means 1,024-sample units. The setup's channel configuration must
    // equal the stream's channel count, so a configuration of 0 is rejected.
    if (config.frameLengthFlag != 0 || (codec.frame_size != 0 && codec.frame_size != kAacUnitSamples) ||
        kRates[config.rateIndex] != codec.sample_rate || config.channelConfiguration != codec.ch_layout.nb_channels) {
        reason = "holds AAC whose setup is not plain AAC-LC";
        return result::kOk;
    }
    source.sampleRate = codec.sample_rate;
    source.channels = codec.ch_layout.nb_channels;
    source.rateIndex = config.rateIndex;
    source.setup.assign(codec.extradata, codec.extradata + codec.extradata_size);
    source.trackId = static_cast<std::uint32_t>(stream->id);

    Mp4TrackTiming timing;
    if (const MediaResult read = readMp4TrackTiming(path, source.trackId, timing); failed(read))
        return read;
    else if (read == result::kFalse || !timing.hasEditList) {
        reason = "states no encoder priming (it has no edit list)";
        return result::kOk;
    }
    // Only one edit is accepted: a non-empty one at rate 1.0 whose media time scale is the sample
    // rate. That makes its media time the priming in samples.
    if (timing.edits.size() != 1 || timing.edits[0].mediaTime < 0 || timing.edits[0].rate != kFixedPoint16_16One ||
        timing.mediaTimeScale != static_cast<std::uint32_t>(source.sampleRate)) {
        reason = "has an edit list that does more than trim its priming and padding";
        return result::kOk;
    }
    const Mp4Edit& edit = timing.edits[0];
    source.priming = edit.mediaTime;
    // The length in the movie's time scale, maybe rounded: what FFmpeg
    // plays, and what the join measured, lies within one of its ticks.
    const std::int64_t stated = static_cast<std::int64_t>(edit.duration);
    // The played length and the stated one must lie within half a movie tick. At 44,100 Hz and a
    // movie scale of 1,000 with 10,000 ticks stated, 441,022 frames pass (22,000 × 2 ≤ 44,100) and
    // 441,023 fail.
    if (stated <= 0 || std::llabs(frames * timing.movieTimeScale - stated * source.sampleRate) * 2 >
                           static_cast<std::int64_t>(source.sampleRate)) {
        reason = "plays another length than its edit list states";
        return result::kOk;
    }

    // Every unit plays 1,024 samples. A muxer's timestamps may stray from
    // that by one where it rounded them, which the sound never notices;
    // where the edit list starts and ends, they say what is trimmed and
    // must hold exactly.
    const int count = avformat_index_get_entries_count(stream);
    const std::int64_t fileBytes = avio_size(input.format->pb);
    // These are the units holding the first played sample and the one just past the last. Priming
    // 2,112 with 441,000 frames gives units 2 and 432.
    const std::int64_t edgeUnits[] = {source.priming / kAacUnitSamples, (source.priming + frames) / kAacUnitSamples};
    std::int64_t bytes = 0;
    std::int64_t firstTimestamp = 0;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (i == 0 && entry)
            firstTimestamp = entry->timestamp;
        // This is each unit's timestamp against where a steady 1,024 per unit would put it,
        // counted from the first unit.
        const std::int64_t stray = entry ? entry->timestamp - firstTimestamp - std::int64_t{i} * kAacUnitSamples : 0;
        const bool edge = i == edgeUnits[0] || i == edgeUnits[1];
        if (!entry || entry->size <= 0 || entry->size > kLargestUnitBytes || entry->pos < 0) {
            reason = "has a damaged access unit";
            return result::kOk;
        }
        // avio_size is negative when the size is unknown, and then this check is skipped.
        if (fileBytes >= 0 && entry->pos + entry->size > fileBytes) {
            reason = "is cut short of the units its table lists";
            return result::kOk;
        }
        // A stray of one tick is tolerated, except at an edge unit, where it would shift what the
        // edit list trims.
        if (std::llabs(stray) > 1 || (edge && stray != 0)) {
            reason = "has access units of other lengths than 1,024 samples";
            return result::kOk;
        }
        // Units are recorded by file position and size, in index order, which the loop takes as
        // play order.
        source.units.push_back({static_cast<std::uint64_t>(entry->pos), static_cast<std::uint32_t>(entry->size)});
        bytes += entry->size;
    }
    // The file's units, as samplesAfterPriming counts them after the priming, must cover the whole
    // played length.
    if (frames <= 0 || source.samplesAfterPriming() < frames) {
        reason = "holds fewer samples than its edit list states";
        return result::kOk;
    }
    // This is the average bit rate over all units: 1,000,000 bytes in 430 units at 44,100 Hz gives
    // 8,000,000 × 44,100 ÷ 440,320 = 801,235 after truncation.
    source.bitRate = bytes * 8 * source.sampleRate / (static_cast<std::int64_t>(count) * kAacUnitSamples);
    return result::kOk;
}

} // namespace kestrine
