// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#include "media/copying/mp3_source_frames.h"

#include "media/ffmpeg.h"
#include "media/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrine {
namespace {

constexpr std::uint32_t kXingFrames = 1;
constexpr std::uint32_t kXingBytes = 2;
constexpr std::uint32_t kXingToc = 4;
constexpr std::uint32_t kXingQuality = 8;
constexpr int kXingTocBytes = 100;
constexpr int kLameTagBytes = 36;
constexpr std::size_t kId3v1Bytes = 128;
constexpr std::size_t kApeFooterBytes = 32;
// MPEG-2 Layer III at 8 kbit/s and 24 kHz.
constexpr std::uint64_t kSmallestFrameBytes = 24;

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

std::uint32_t littleEndian32(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) |
           bytes[0];
}

// The bytes of a source as the scan walks them: a file is read through a
// window that moves on with the scan, so that a long one is never held whole.
class ScanWindow {
public:
    ScanWindow(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    ScanWindow(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    std::uint64_t size() const { return size_; }
    MediaResult error() const { return error_; }

    // The `length` bytes at `offset`, valid until the next call; nullptr
    // when they pass the end or cannot be read (then `error` says why).
    const std::uint8_t* at(std::uint64_t offset, std::size_t length)
    {
        if (offset > size_ || length > size_ - offset)
            return nullptr;
        if (bytes_)
            return bytes_ + offset;
        if (offset < windowStart_ || offset + length > windowStart_ + window_.size()) {
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(length, kWindowBytes), size_ - offset));
            window_.resize(wanted);
            windowStart_ = offset;
            if (const MediaResult read = readSourceAt(fd_, window_.data(), wanted, offset); failed(read)) {
                error_ = read;
                window_.clear();
                return nullptr;
            }
        }
        return window_.data() + (offset - windowStart_);
    }

private:
    static constexpr std::size_t kWindowBytes = 256 * 1024;
    const std::uint8_t* bytes_ = nullptr;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;
    MediaResult error_ = result::kOk;
};

// Past the ID3v2 tags that open the file.
std::uint64_t skipId3v2(ScanWindow& bytes)
{
    std::uint64_t at = 0;
    while (const std::uint8_t* header = bytes.at(at, 10)) {
        if (std::memcmp(header, "ID3", 3) != 0)
            break;
        const std::uint8_t* length = header + 6;
        if ((length[0] | length[1] | length[2] | length[3]) & 0x80)
            break;
        const std::uint64_t body = (std::uint64_t{length[0]} << 21) | (std::uint64_t{length[1]} << 14) |
                                   (std::uint64_t{length[2]} << 7) | length[3];
        const std::uint64_t footer = (header[5] & 0x10) ? 10 : 0;
        if (body + footer + 10 > bytes.size() - at)
            return bytes.size();
        at += 10 + body + footer;
    }
    return at;
}

// Where the frames end: before an ID3v1 tag and an APE tag.
std::uint64_t endOfFrames(ScanWindow& bytes, std::uint64_t start)
{
    std::uint64_t end = bytes.size();
    if (end - start >= kId3v1Bytes) {
        const std::uint8_t* tag = bytes.at(end - kId3v1Bytes, 3);
        if (tag && std::memcmp(tag, "TAG", 3) == 0)
            end -= kId3v1Bytes;
    }
    if (end - start >= kApeFooterBytes) {
        const std::uint8_t* footer = bytes.at(end - kApeFooterBytes, kApeFooterBytes);
        if (footer && std::memcmp(footer, "APETAGEX", 8) == 0) {
            std::uint64_t tag = littleEndian32(footer + 12);
            if (littleEndian32(footer + 20) & 0x80000000u)
                tag += kApeFooterBytes; // its header
            if (tag <= end - start)
                end -= tag;
        }
    }
    return end;
}

bool sameStream(const Mp3FrameHeader& a, const Mp3FrameHeader& b)
{
    return a.version == b.version && a.sampleRate == b.sampleRate && a.channels == b.channels;
}

// Reads the Xing/Info frame and its LAME tag. False when the frame is no such
// tag; `gapless` when the tag gives a delay and padding that FFmpeg's reader
// honours as well.
bool readInfoFrame(const std::uint8_t* frame, const Mp3FrameHeader& header, Mp3SourceFrames& source,
                   std::uint32_t& frameCount, bool& gapless)
{
    // Where every reader looks: after the side information, whatever the checksum.
    const std::uint8_t* at = frame + 4 + header.sideInfoBytes;
    const std::uint8_t* end = frame + header.frameBytes;
    if (end - at < 8 || (std::memcmp(at, "Xing", 4) != 0 && std::memcmp(at, "Info", 4) != 0))
        return false;
    const std::uint32_t flags = bigEndian32(at + 4);
    at += 8;
    const int fields = ((flags & kXingFrames) ? 4 : 0) + ((flags & kXingBytes) ? 4 : 0) +
                       ((flags & kXingToc) ? kXingTocBytes : 0) + ((flags & kXingQuality) ? 4 : 0);
    gapless = false;
    if (end - at < fields || !(flags & kXingFrames))
        return true;
    frameCount = bigEndian32(at);
    at += fields;
    if (end - at < kLameTagBytes)
        return true;
    std::memcpy(source.encoder, at, 9);
    source.encoder[9] = '\0';
    const bool named = std::memcmp(at, "LAME", 4) == 0 || std::memcmp(at, "Lavf", 4) == 0 ||
                       std::memcmp(at, "Lavc", 4) == 0;
    if (!named)
        return true;
    const std::uint8_t* delays = at + 21;
    source.encoderDelay = (delays[0] << 4) | (delays[1] >> 4);
    source.padding = ((delays[1] & 0x0f) << 8) | delays[2];
    gapless = true;
    return true;
}

} // namespace

namespace {

// A free-format frame has the sync and layer but bit rate index 0.
bool freeFormatAt(const std::uint8_t* bytes)
{
    return bytes && bytes[0] == 0xff && (bytes[1] & 0xe6) == 0xe2 && (bytes[2] >> 4) == 0;
}

void scanFrames(ScanWindow& bytes, Mp3SourceFrames& source)
{
    source = Mp3SourceFrames{};
    std::uint64_t at = skipId3v2(bytes);
    const std::uint64_t end = endOfFrames(bytes, at);
    Mp3FrameHeader first;
    const std::uint8_t* firstBytes = end - at >= 4 ? bytes.at(at, 4) : nullptr;
    if (!firstBytes || !parseMp3FrameHeader(firstBytes, first)) {
        source.obstacle = freeFormatAt(firstBytes) ? Mp3CopyObstacle::FreeFormat : Mp3CopyObstacle::NotLayer3;
        return;
    }
    source.sampleRate = first.sampleRate;
    source.channels = first.channels;
    source.samplesPerFrame = first.samplesPerFrame;
    auto damaged = [&source](std::uint64_t where) {
        source.obstacle = Mp3CopyObstacle::Damaged;
        source.obstacleOffset = where;
    };
    if (static_cast<std::uint64_t>(first.frameBytes) > end - at)
        return damaged(at);

    std::uint32_t taggedFrames = 0;
    bool gapless = false;
    const std::uint8_t* firstFrame = bytes.at(at, static_cast<std::size_t>(first.frameBytes));
    if (!firstFrame)
        return damaged(at);
    const bool tagged = readInfoFrame(firstFrame, first, source, taggedFrames, gapless);
    if (tagged)
        at += static_cast<std::uint64_t>(first.frameBytes);
    // The list is made the size the tag gives at once: grown by doubling, a
    // long file's list would for a moment take three times its room. A tag
    // that claims more frames than the file can hold is not believed.
    source.frames.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(taggedFrames, (end - at) / kSmallestFrameBytes)));

    // Main data as one stream of the frames' slots: where the next frame's
    // slot starts, and where the last frame's main data ended.
    std::int64_t slotsBefore = 0;
    std::int64_t mainDataEnd = 0;
    while (at < end) {
        Mp3Frame frame;
        frame.offset = at;
        const std::uint8_t* header = end - at >= 4 ? bytes.at(at, 4) : nullptr;
        if (!header || !parseMp3FrameHeader(header, frame.header)) {
            if (header && header[0] == 0xff && (header[2] >> 4) == 0) {
                source.obstacle = Mp3CopyObstacle::FreeFormat;
                return;
            }
            return damaged(at);
        }
        if (!sameStream(frame.header, first)) {
            source.obstacle = Mp3CopyObstacle::Mixed;
            source.obstacleOffset = at;
            return;
        }
        if (static_cast<std::uint64_t>(frame.header.frameBytes) > end - at)
            return damaged(at);
        const std::uint8_t* whole = bytes.at(at, static_cast<std::size_t>(frame.header.frameBytes));
        if (!whole)
            return damaged(at);
        if (frame.header.protectedByCrc && mp3FrameCrc(frame.header, whole) != ((whole[4] << 8) | whole[5]))
            return damaged(at);
        frame.mainData = mp3MainDataOf(frame.header, whole);
        const std::int64_t mainDataStart = slotsBefore - frame.mainData.begin;
        const std::int64_t slotEnd = slotsBefore + frame.header.slotBytes();
        if (mainDataStart < mainDataEnd || mainDataStart + frame.mainData.bytes > slotEnd)
            return damaged(at);
        mainDataEnd = mainDataStart + frame.mainData.bytes;
        slotsBefore = slotEnd;
        source.frames.push_back(frame);
        at += static_cast<std::uint64_t>(frame.header.frameBytes);
    }
    if (!tagged || !gapless) {
        source.obstacle = Mp3CopyObstacle::NoGaplessTag;
        return;
    }
    if (taggedFrames != source.frames.size() || source.samples() < 0)
        return damaged(end);
    source.obstacle = Mp3CopyObstacle::None;
}

} // namespace

void scanMp3Frames(const std::uint8_t* bytes, std::size_t size, Mp3SourceFrames& source)
{
    ScanWindow window(bytes, size);
    scanFrames(window, source);
}

MediaResult readMp3SourceFrames(const std::string& path, Mp3SourceFrames& source)
{
    int fd = -1;
    if (const MediaResult opened = openSourceFile(path, fd); failed(opened))
        return opened;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return AVERROR(error);
    }
    ScanWindow window(fd, static_cast<std::uint64_t>(status.st_size));
    scanFrames(window, source);
    ::close(fd);
    // A read that failed is the system's error, not a damaged frame.
    return window.error();
}

const char* mp3CopyObstacleText(Mp3CopyObstacle obstacle)
{
    switch (obstacle) {
    case Mp3CopyObstacle::None:
        return "can be copied";
    case Mp3CopyObstacle::NotLayer3:
        return "holds no MP3 frames where its sound starts";
    case Mp3CopyObstacle::FreeFormat:
        return "is a free-format MP3";
    case Mp3CopyObstacle::NoGaplessTag:
        return "has no LAME tag giving its encoder delay and padding";
    case Mp3CopyObstacle::Mixed:
        return "changes its sample rate or channels midway";
    case Mp3CopyObstacle::Damaged:
        return "has a damaged frame";
    }
    return "cannot be copied";
}

} // namespace kestrine
