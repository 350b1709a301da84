// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Kestrine developers
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <iterator>

namespace kestrine::testing {

// While it lives, the process may open only `room` files more than it has
// open now: a join of more files than that must let go of the ones it is
// done with. The limit is restored when it goes.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t room)
    {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        const auto openNow =
            static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                              std::filesystem::directory_iterator{}));
        rlimit lowered = before_;
        lowered.rlim_cur = openNow + room;
        lowered_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

    bool lowered() const { return lowered_; }

private:
    rlimit before_{};
    bool lowered_ = false;
};

} // namespace kestrine::testing
