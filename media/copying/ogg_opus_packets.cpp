// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/ogg_opus_packets.h"

#include "media/ffmpeg.h"
#include "media/source_file.h"

#include <opus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrine {
namespace {

constexpr std::size_t kPageHeaderBytes = 27;
// A page holds at most 255 segments of at most 255 bytes each, so the largest page is 27 + 255 +
// 65,025 = 65,307 bytes. The reader's buffer adds this to a chunk so that a page straddling a
// chunk boundary still fits whole.
constexpr std::size_t kLargestPageBytes = kPageHeaderBytes + 255 + 255 * 255;
constexpr std::size_t kReadChunkBytes = 1 << 20;
constexpr std::uint8_t kContinuedPage = 0x01;
constexpr std::uint8_t kFirstPage = 0x02;
constexpr std::uint8_t kLastPage = 0x04;
// A granule position of all ones is what a page on which no packet ends states.
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};
// The fixed part of OpusHead as the code reads it: version at byte 8, channels at 9, pre-skip at
// 10-11, gain at 16-17 and mapping family at 18.
constexpr std::size_t kOpusHeadBytes = 19;

// Ogg's CRC-32 (polynomial 0x04C11DB7, not reflected, from 0) is FFmpeg's
// AV_CRC_32_IEEE, whose value compares with the stored one read big-endian,
// as FFmpeg's Ogg demuxer reads it; the checksum's own field counts as zeros.
bool checksumHolds(const std::uint8_t* page, std::size_t size)
{
    static const AVCRC* const table = av_crc_get_table(AV_CRC_32_IEEE);
    constexpr std::uint8_t kZeros[4] = {};
    // The CRC runs over bytes 0-21, then four zero bytes in place of the checksum field at 22-25,
    // then the rest of the page from byte 26 on.
    std::uint32_t crc = av_crc(table, 0, page, 22);
    crc = av_crc(table, crc, kZeros, 4);
    return av_crc(table, crc, page + 26, size - 26) == AV_RB32(page + 22);
}

std::uint32_t le32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

std::uint64_t le64(const std::uint8_t* at)
{
    return std::uint64_t(le32(at)) | std::uint64_t(le32(at + 4)) << 32;
}

// The file read forward a chunk at a time, so that a page is always whole in memory.
class PageReader {
public:
    // The buffer holds one chunk plus one largest page. After fill slides an unread page tail to
    // the front, there is still room to read up to a full chunk.
    explicit PageReader(int fd) : fd_(fd), buffer_(kReadChunkBytes + kLargestPageBytes) {}

    // The next page at `page`, `size` bytes from file offset `offset`; kFalse at the end of the file,
    // kUnexpected when what follows is no whole page.
    MediaResult next(const std::uint8_t*& page, std::size_t& size, std::uint64_t& offset)
    {
        // Only the fixed header is needed first, to learn the segment count. At end of file fill
        // may hold fewer bytes, which the held() checks below catch.
        if (const MediaResult filled = fill(kPageHeaderBytes); failed(filled))
            return filled;
        if (held() == 0)
            return result::kFalse;
        // The capture pattern and stream structure version 0 are required. Anything else is
        // reported as kUnexpected rather than searched past for the next page.
        if (held() < kPageHeaderBytes || std::memcmp(at(), "OggS", 4) != 0 || at()[4] != 0)
            return result::kUnexpected;
        const std::size_t segments = at()[26];
        if (const MediaResult filled = fill(kPageHeaderBytes + segments); failed(filled))
            return filled;
        if (held() < kPageHeaderBytes + segments)
            return result::kUnexpected;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += at()[kPageHeaderBytes + i];
        // For example, a segment table of 255, 255 and 10 makes a page of 27 + 3 + 520 = 550
        // bytes.
        size = kPageHeaderBytes + segments + body;
        if (const MediaResult filled = fill(size); failed(filled))
            return filled;
        if (held() < size)
            return result::kUnexpected;
        page = at();
        // The returned pointer stays valid only until the next call, since fill may move the
        // buffer's contents.
        offset = fileOffset_ + start_;
        start_ += size;
        return result::kOk;
    }

private:
    std::size_t held() const { return end_ - start_; }
    const std::uint8_t* at() const { return buffer_.data() + start_; }

    // Makes at least `wanted` bytes available from start_ unless the file ends first. It slides
    // the unread bytes to the buffer's front and advances fileOffset_ so it still names
    // buffer_[0]'s file position. It then reads with pread at explicit offsets, retrying on EINTR.
    // A zero read sets atEnd_, after which fill reads nothing more.
    MediaResult fill(std::size_t wanted)
    {
        if (held() >= wanted || atEnd_)
            return result::kOk;
        std::memmove(buffer_.data(), at(), held());
        fileOffset_ += start_;
        end_ = held();
        start_ = 0;
        while (end_ < wanted && !atEnd_) {
            const ssize_t got = ::pread(fd_, buffer_.data() + end_, std::min(kReadChunkBytes, buffer_.size() - end_),
                                        static_cast<off_t>(fileOffset_ + end_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return AVERROR(errno);
            if (got == 0)
                atEnd_ = true;
            end_ += static_cast<std::size_t>(got);
        }
        return result::kOk;
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t fileOffset_ = 0; // of buffer_[0]
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

// Concatenates a packet's spans into `bytes`, which the caller must already have sized to their
// total.
MediaResult readOpusPacketSpans(int fd, const std::vector<OggSpan>& spans, std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 0;
    for (const OggSpan& span : spans) {
        if (const MediaResult read = readSourceAt(fd, bytes.data() + at, span.size, span.offset); failed(read))
            return read;
        at += span.size;
    }
    return result::kOk;
}

// Closes the descriptor on every return path of readOggOpusPackets.
class SourceFd {
public:
    ~SourceFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

} // namespace

// Walks the pages once. It checks each page's checksum, serial number, sequence number and
// continued flag, splits the lacing into packets, and tests the granule positions against the
// summed packet durations. A set reason returned with kOk means the file is not copyable; a failed
// result comes only from opening, reading or a stop.
MediaResult readOggOpusPackets(const std::string& path, std::int64_t frames, OggOpusPackets& source,
                               std::string& reason, std::stop_token stop)
{
    source = OggOpusPackets{};
    reason.clear();
    SourceFd file;
    if (const MediaResult opened = openSourceFile(path, file.fd); failed(opened))
        return opened;
    PageReader pages(file.fd);

    // Head expects OpusHead and Tags the OpusTags packet. Audio holds the sound packets. Ended is
    // reached only at an accepted last page, and any page after that is refused.
    enum class Stage { Head, Tags, Audio, Ended };
    Stage stage = Stage::Head;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    std::vector<OggSpan> pending; // the packet that continues onto the next page
    std::uint32_t pendingSize = 0;
    std::vector<std::uint8_t> packetBytes;
    std::int64_t decoded = 0; // samples of the audio packets complete so far
    std::int64_t audioBytes = 0;
    bool firstAudioPage = true;

    for (std::uint64_t pageIndex = 0;; ++pageIndex) {
        if (stop.stop_requested())
            return result::kStopped;
        const std::uint8_t* page = nullptr;
        std::size_t size = 0;
        std::uint64_t offset = 0;
        const MediaResult read = pages.next(page, size, offset);
        if (read == result::kFalse)
            break;
        if (read == result::kUnexpected) {
            reason = stage == Stage::Head && pageIndex == 0 ? "is not an Ogg file" : "has a damaged Ogg page";
            return result::kOk;
        }
        if (failed(read))
            return read;
        if (!checksumHolds(page, size)) {
            reason = "has an Ogg page that fails its checksum";
            return result::kOk;
        }
        if (stage == Stage::Ended) {
            reason = "holds more after its end of stream (a chained or second stream)";
            return result::kOk;
        }
        const std::uint8_t flags = page[5];
        const std::uint64_t granule = le64(page + 6);
        if (pageIndex == 0) {
            if (!(flags & kFirstPage)) {
                reason = "is not an Ogg file";
                return result::kOk;
            }
            serial = le32(page + 14);
        } else if (le32(page + 14) != serial || (flags & kFirstPage)) {
            reason = "holds more than one Ogg stream";
            return result::kOk;
        } else if (le32(page + 18) != sequence + 1) {
            reason = "misses an Ogg page";
            return result::kOk;
        }
        sequence = le32(page + 18);
        // The continued flag must match whether the previous page left a packet open.
        if (((flags & kContinuedPage) != 0) != !pending.empty()) {
            reason = "has a damaged Ogg page";
            return result::kOk;
        }

        const std::size_t segments = page[26];
        std::uint64_t at = offset + kPageHeaderBytes + segments;
        std::size_t body = kPageHeaderBytes + segments;
        int completed = 0;
        const std::int64_t decodedBefore = decoded;
        // For example, lacing values of 255, 255 and 10 form one 520-byte part that ends its
        // packet. A run of 255s reaching the table's end leaves the packet open.
        for (std::size_t s = 0; s < segments;) {
            // A packet's part on this page: its lacing values up to one below 255.
            std::uint32_t partSize = 0;
            bool ends = false;
            while (s < segments) {
                const std::uint8_t lacing = page[kPageHeaderBytes + s++];
                partSize += lacing;
                if (lacing < 255) {
                    ends = true;
                    break;
                }
            }
            pending.push_back({at, partSize});
            pendingSize += partSize;
            const std::uint8_t* partBytes = page + body;
            at += partSize;
            body += partSize;
            // A part that runs off the page stays in pending, and the next page must then carry
            // the continued flag.
            if (!ends)
                break;
            ++completed;
            if (stage == Stage::Head || stage == Stage::Tags) {
                if (stage == Stage::Head) {
                    // OpusHead must end on the page it starts on and be at least 19 bytes long.
                    if (pending.size() != 1 || partSize < kOpusHeadBytes || std::memcmp(partBytes, "OpusHead", 8) != 0) {
                        reason = "holds no Opus";
                        return result::kOk;
                    }
                    source.head.assign(partBytes, partBytes + partSize);
                } else if (pending.size() == 1 && (partSize < 8 || std::memcmp(partBytes, "OpusTags", 8) != 0)) {
                    reason = "has no OpusTags header";
                    return result::kOk;
                }
                stage = stage == Stage::Head ? Stage::Tags : Stage::Audio;
            } else {
                OpusPacket packet;
                packet.first = pending.front();
                packet.size = pendingSize;
                const std::uint8_t* bytes = partBytes;
                // A packet split over pages is read back from the file to count its samples, and
                // its spans are kept so readOpusPacket can gather it again. `continued` records
                // spans.size() after the push, so 0 still means a one-page packet.
                if (pending.size() > 1) {
                    packetBytes.resize(pendingSize);
                    if (const MediaResult got = readOpusPacketSpans(file.fd, pending, packetBytes); failed(got))
                        return got;
                    bytes = packetBytes.data();
                    source.spans.push_back(pending);
                    packet.continued = static_cast<std::uint32_t>(source.spans.size());
                }
                // An empty packet counts as invalid. Otherwise libopus derives the duration at 48
                // kHz from the packet's leading bytes, for example 960 samples for 20 ms.
                const int samples = pendingSize == 0 ? OPUS_INVALID_PACKET
                                                     : opus_packet_get_nb_samples(bytes, static_cast<opus_int32>(pendingSize), kOpusRate);
                if (samples <= 0) {
                    reason = "has a damaged Opus packet";
                    return result::kOk;
                }
                packet.samples = static_cast<std::uint32_t>(samples);
                decoded += samples;
                audioBytes += pendingSize;
                source.packets.push_back(packet);
            }
            pending.clear();
            pendingSize = 0;
        }

        // Stage is Tags right after the first page, which must hold exactly the whole OpusHead and
        // state granule 0.
        if (stage == Stage::Tags && pageIndex == 0) {
            // The identification header stands alone on the first page.
            if (completed != 1 || !pending.empty() || granule != 0) {
                reason = "has a damaged Opus header";
                return result::kOk;
            }
            const std::vector<std::uint8_t>& head = source.head;
            source.channels = head[9];
            // Pre-skip is little-endian at bytes 10-11, and the output gain is a signed 16-bit
            // value at bytes 16-17.
            source.preSkip = head[10] | head[11] << 8;
            source.outputGain = static_cast<std::int16_t>(head[16] | head[17] << 8);
            source.mappingFamily = head[18];
            if ((head[8] & 0xF0) != 0 || source.channels == 0) {
                reason = "has an Opus header of another version";
                return result::kOk;
            }
            if (source.channels > 2) {
                reason = "holds Opus of more than two channels";
                return result::kOk;
            }
            if (source.mappingFamily != 0) {
                reason = "holds Opus of another channel mapping than mono and stereo's";
                return result::kOk;
            }
            continue;
        }
        // Pages on which the first audio packet has not yet completed carry no position that is
        // checked.
        const bool audioPage = stage == Stage::Audio && !source.packets.empty();
        if (!audioPage || completed == 0) {
            // A page that completes no packet states no position.
            if (completed == 0 && granule != kNoGranule && audioPage) {
                reason = "has an Ogg page whose granule position contradicts its packets";
                return result::kOk;
            }
            if (flags & kLastPage) {
                reason = "ends before its sound";
                return result::kOk;
            }
            continue;
        }
        const auto position = static_cast<std::int64_t>(granule);
        // For example, with 9,600 samples complete before this page and 10,560 after it, an end of
        // 10,000 is accepted and one of 10,600 is not.
        if (flags & kLastPage) {
            // The end may cut the last packets short, never more than they hold.
            if (granule == kNoGranule || !pending.empty() || position > decoded || position < source.preSkip ||
                position < decodedBefore) {
                reason = "states an end its packets do not reach";
                return result::kOk;
            }
            // granuleEnd keeps the pre-skip; length() subtracts it.
            source.granuleEnd = position;
            stage = Stage::Ended;
            continue;
        }
        if (position != decoded) {
            // Before the last page, a position is the samples of the packets
            // complete; a first position below that trims the start, which a
            // join could only guess at.
            reason = firstAudioPage ? "starts with its sound trimmed (its first granule position)"
                                    : "has an Ogg page whose granule position contradicts its packets";
            return result::kOk;
        }
        // Only the first audio page that states a position can be reported as a trimmed start. Any
        // later mismatch counts as a contradiction.
        firstAudioPage = false;
    }
    // Running out of pages without a last-page flag means the stream never ended.
    if (stage != Stage::Ended) {
        reason = stage == Stage::Audio ? "has no end of stream (the file may be cut short)" : "holds no Opus";
        return result::kOk;
    }
    // The caller's expected length must equal granuleEnd - preSkip exactly.
    if (source.length() != frames) {
        reason = "plays another length than its last granule position states";
        return result::kOk;
    }
    if (source.length() > 0)
        source.bitRate = audioBytes * 8 * kOpusRate / std::max<std::int64_t>(decoded, 1);
    return result::kOk;
}

// A one-page packet takes a single read at its first span. Otherwise the recorded spans are
// gathered. `index` must be below packets.size(), and `fd` must belong to the file the packets
// were read from.
MediaResult readOpusPacket(int fd, const OggOpusPackets& source, std::size_t index, std::vector<std::uint8_t>& bytes)
{
    const OpusPacket& packet = source.packets[index];
    bytes.resize(packet.size);
    if (packet.continued == 0)
        return readSourceAt(fd, bytes.data(), packet.size, packet.first.offset);
    return readOpusPacketSpans(fd, source.spans[packet.continued - 1], bytes);
}

} // namespace kestrine
