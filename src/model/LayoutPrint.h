// A print of bytes: what the layout passes keep of records in place of the records themselves,
// to tell whether anything changed since.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace layout {

// Taken 32 bytes at a time into four independent lanes of 64-bit words, so that the walk over a
// score's item runs goes about as fast as reading them.
class Print {
public:
    void Add(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        total_ += n;
        if (held_ > 0) {
            const std::size_t take = std::min(n, sizeof block_ - held_);
            std::memcpy(block_ + held_, p, take);
            held_ += take;
            p += take;
            n -= take;
            if (held_ < sizeof block_) return;
            Take(block_);
            held_ = 0;
        }
        for (; n >= sizeof block_; n -= sizeof block_, p += sizeof block_) Take(p);
        std::memcpy(block_, p, n);
        held_ = n;
    }
    void Add(std::uint64_t v) { Add(&v, sizeof v); }
    std::uint64_t Value() const {
        std::uint64_t last[4] = {};
        std::memcpy(last, block_, held_);
        std::uint64_t v = total_;
        for (int i = 0; i < 4; ++i) v = Mix(v ^ Mix(lane_[i] ^ last[i]));
        return v;
    }

private:
    void Take(const std::uint8_t* p) {
        std::uint64_t w[4];
        std::memcpy(w, p, sizeof w);
        for (int i = 0; i < 4; ++i) lane_[i] = Mix(lane_[i] ^ w[i]);
    }
    static std::uint64_t Mix(std::uint64_t x) {
        x *= 0x9E3779B97F4A7C15ull;
        return x ^ (x >> 29);
    }
    std::uint64_t lane_[4] = {1, 2, 3, 4};
    std::uint8_t block_[32] = {};
    std::size_t held_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace layout
