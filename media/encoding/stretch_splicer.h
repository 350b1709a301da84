// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include "media/audio_encoder.h"
#include "media/ffmpeg.h"
#include "output/framework/media_result.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrine {

// An allocator whose resize leaves new elements unset: sound is always
// written before it is read, and setting it first costs a pass over it.
template <typename T, typename Base = std::allocator<T>>
class UnsetAllocator : public Base {
    using Traits = std::allocator_traits<Base>;

public:
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U, typename Traits::template rebind_alloc<U>>;
    };
    using Base::Base;

    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        Traits::construct(static_cast<Base&>(*this), at, std::forward<Args>(args)...);
    }
};

// The render's frames, interleaved, as bytes.
using SoundBytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

// One stretch of the join, encoded by an encoder of its own.
struct EncodedStretch {
    std::int64_t first = 0; // the join's frames it stands for: [first, end)
    std::int64_t end = 0;
    std::int64_t encodedFrom = 0; // the first frame its encoder was given
    bool last = false;            // it ends the join
    int frameSize = 0;            // the encoder's: every frame's but the join's last
    SoundBytes sound;                // the render's frames from encodedFrom on
    std::vector<PacketPtr> packets;  // its encoder's, in order, timestamps from encodedFrom
};

// How one encoder's work is cut into stretches that encoders on other
// threads make apart, and how their packets become the one stream that a
// single encoder would have made: one per codec whose stretches join
// without a seam.
class StretchSplicer {
public:
    virtual ~StretchSplicer() = default;

    // Before the first stretch: the encoder that wrote the file's header.
    virtual void start(const AVCodecContext& /*codec*/) {}
    // The join's frames per stretch, a whole number of the encoder's
    // `frameSize`, so that at most `held` stretches of `bytesPerFrame`
    // frames stay within `bytes`.
    std::int64_t stretchFrames(int frameSize, int bytesPerFrame, int held, std::int64_t bytes) const;
    // Whether one encoder may go on from one stretch to any other, unflushed:
    // a codec without delay whose frames stand alone.
    virtual bool reusesEncoders() const { return false; }
    // Frames encoded before a stretch and after it, where the join has
    // them, whose packets are dropped again.
    virtual std::int64_t leadIn(int /*frameSize*/) const { return 0; }
    virtual std::int64_t leadOut(int /*frameSize*/) const { return 0; }
    // The longest stretch worth its encoder's opening.
    virtual std::int64_t longestStretch() const = 0;
    // About the memory one open encoder takes.
    virtual std::int64_t encoderBytes() const = 0;

    // The join's sound, in order, as stretches are cut from it.
    virtual void takeSound(const std::uint8_t* /*frames*/, std::int64_t /*count*/) {}
    // Hands the packets that the stretch stands for to `write`, in order.
    virtual MediaResult splice(EncodedStretch& stretch, const AudioEncoder::PacketHandler& write) = 0;
    // After the last stretch: the packets still held.
    virtual MediaResult finish(const AudioEncoder::PacketHandler& write) = 0;
};

} // namespace kestrine
