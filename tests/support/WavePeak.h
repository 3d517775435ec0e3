// The loudest sample of a 16- or 24-bit wave file, for the tests that render through the audio
// engine.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// The peak (0..1) of a wave file's samples, every channel; 0 when it has none or is no wave
// file. `bits` receives its sample size (0 for no wave file).
inline double WavePeak(const std::string& path, int* bits) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *bits = 0;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) return 0;
    *bits = b[34];
    const int bytes = *bits / 8;
    if (bytes < 2 || bytes > 3) return 0;
    double peak = 0;
    for (std::size_t at = 44; at + std::size_t(bytes) <= b.size(); at += std::size_t(bytes)) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
        const std::int32_t s = std::int32_t(v << (32 - *bits)) >> (32 - *bits);
        peak = std::max(peak, std::fabs(s / double(1 << (*bits - 1))));
    }
    return peak;
}

// The first channel of a 16- or 24-bit wave file of `channels` channels, each sample -1..1
// (empty for no such file).
inline std::vector<double> WaveFirstChannel(const std::string& path, int channels) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> samples;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || channels < 1) return samples;
    const int bits = b[34], bytes = bits / 8;
    if (bytes < 2 || bytes > 3) return samples;
    const std::size_t frame = std::size_t(bytes * channels);
    for (std::size_t at = 44; at + frame <= b.size(); at += frame) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
        samples.push_back((std::int32_t(v << (32 - bits)) >> (32 - bits)) / double(1 << (bits - 1)));
    }
    return samples;
}

}  // namespace testsupport
