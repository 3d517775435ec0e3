// A print of bytes: what the layout passes keep of records in place of the records themselves,
// to tell whether anything changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

class CLine;

namespace layout {

class Print;
// Adds a system's record and its staves' records, with what no layout reads left out: the bars
// the system wants, the staves' drawn-or-picked flag, the last-on-page mark unless `pageEnd`,
// and the record's links to other records and memory from its first bar's on when `links` is
// false.
void AddSystemRecords(Print& print, CLine& line, bool pageEnd, bool links);

// Taken 16 bytes at a time into two independent lanes, alternately, each step one 64 x 64-bit
// product of the lane with the first word and of the second word, folded to 64 bits, so that the
// walk over a score's item runs goes about as fast as reading them (a print of every system of a
// filled 64 x 1,000 score is 28 MB of records and runs). Each piece added is taken whole from
// where it lies: its last bytes (fewer than 16) are a step of their own that holds their count,
// so the print follows the pieces as well as their bytes (a given list of records is always
// added in the same pieces).
class Print {
public:
    void Add(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        total_ += n;
        // The lanes are walked in locals and written back once: the bytes may lie anywhere, so
        // lanes kept in the print were stored again after every step. The steps are those of
        // 32 bytes at a time, taken two such at once.
        std::uint64_t a = a_, b = b_;
        for (; n >= 64; n -= 64, p += 64) {
            Step(a, Load(p), Load(p + 8));
            Step(b, Load(p + 16), Load(p + 24));
            Step(a, Load(p + 32), Load(p + 40));
            Step(b, Load(p + 48), Load(p + 56));
        }
        if (n >= 32) {
            Step(a, Load(p), Load(p + 8));
            Step(b, Load(p + 16), Load(p + 24));
            n -= 32;
            p += 32;
        }
        if (n >= 16) {
            Step(a, Load(p), Load(p + 8));
            std::swap(a, b);
            n -= 16;
            p += 16;
        }
        if (n != 0) {
            // The last bytes, read in words that may overlap (each byte is in one of them), with
            // their count in a word of its own.
            std::uint64_t x = 0, y = 0;
            if (n >= 8) {
                x = Load(p);
                y = Load(p + n - 8);
            } else if (n >= 4) {
                x = std::uint64_t(Load32(p)) | std::uint64_t(Load32(p + n - 4)) << 32;
            } else {
                x = std::uint64_t(p[0]) | std::uint64_t(p[n / 2]) << 8 | std::uint64_t(p[n - 1]) << 16;
            }
            Step(a, x, y);
            Step(a, std::uint64_t(n), kTail);
            std::swap(a, b);
        }
        a_ = a;
        b_ = b;
    }
    void Add(std::uint64_t v) { Add(&v, sizeof v); }
    std::uint64_t Value() const { return Mix(Mix(Mix(a_ ^ total_) ^ b_) ^ kTail); }

private:
    static constexpr std::uint64_t kFirst = 0x9E3779B97F4A7C15ull, kSecond = 0xC2B2AE3D27D4EB4Full,
                                   kTail = 0x165667B19E3779F9ull;
    static std::uint64_t Load(const std::uint8_t* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static std::uint32_t Load32(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Step(std::uint64_t& lane, std::uint64_t x, std::uint64_t y) {
        const unsigned __int128 m = static_cast<unsigned __int128>(lane ^ x ^ kFirst) * (y ^ kSecond);
        lane = std::uint64_t(m) ^ std::uint64_t(m >> 64);
    }
    static std::uint64_t Mix(std::uint64_t x) {
        x *= kFirst;
        return x ^ (x >> 29);
    }
    std::uint64_t a_ = 1, b_ = 2;
    std::uint64_t total_ = 0;
};

}  // namespace layout
