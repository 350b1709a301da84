// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "media/ffmpeg.h"
#include "tests/media/mp3_sources.h"
#include "tests/support/run_tool.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// Ogg Opus sources as users have them, made by the ffmpeg program with
// libopus from the chirp of mp3_sources.h, never by Kestrine's writer.
namespace kestrine::testing {

struct OpusSourceSpec {
    int inputRate = 48000; // the rate of the sound encoded; libopus codes it at 48,000 Hz
    int channels = 2;
    int bitRateKbps = 128;
    // libopus's look-ahead, and so the file's pre-skip: 312 samples for
    // "audio", 120 for "lowdelay".
    const char* application = "audio";
};

// Samples [first, end) of the chirp at the spec's input rate, encoded on
// their own into `path`, whose extension chooses the container (.opus,
// .mka); `extra` goes to ffmpeg before the output. An empty message when
// ffmpeg made it.
inline std::string writeOpusChirp(const std::string& path, const OpusSourceSpec& spec, std::int64_t first,
                                   std::int64_t end, const QStringList& extra = {})
{
    const double seconds = static_cast<double>(end) / spec.inputRate + 1.0;
    QStringList arguments{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          chirpSource(spec.inputRate, spec.channels, seconds), "-af",
                          QString("atrim=start_sample=%1:end_sample=%2,asetpts=N/SR/TB").arg(first).arg(end),
                          "-c:a", "libopus", "-b:a", QString("%1k").arg(spec.bitRateKbps), "-application",
                          spec.application};
    arguments << extra << QString::fromStdString(path);
    const Tool tool = runTool("ffmpeg", arguments);
    if (tool.exitCode != 0)
        return "ffmpeg could not make " + path + ": " + tool.err.toStdString();
    return {};
}

// The Opus packets of a file's sound, each as its bytes, as FFmpeg's demuxer gives them.
inline std::vector<std::string> opusPacketsOf(const std::string& path)
{
    std::vector<std::string> packets;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return packets;
    InputFormatPtr input(raw);
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (input->streams[packet->stream_index]->codecpar->codec_id == AV_CODEC_ID_OPUS)
            packets.emplace_back(reinterpret_cast<const char*>(packet->data), static_cast<std::size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    return packets;
}

// What opusinfo finds wrong with a file: its warnings and errors, or why it failed.
inline std::string opusinfoComplaints(const std::string& path)
{
    const Tool tool = runTool("opusinfo", {QString::fromStdString(path)});
    std::string complaints;
    for (const QByteArray& line : (tool.out + tool.err).split('\n'))
        if (line.contains("WARNING") || line.contains("ERROR"))
            complaints += line.toStdString() + "\n";
    if (tool.exitCode != 0)
        complaints += "opusinfo exited with " + std::to_string(tool.exitCode);
    return complaints;
}

} // namespace kestrine::testing
