#include "framework/WaveFile.h"

#include <algorithm>
#include <cmath>

namespace fw {
namespace {

void PutLe(std::FILE* f, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

}  // namespace

bool WaveWriter::Open(const std::string& path, int sampleRate, int bits, int maxFrames) {
    Close();
    if (bits != 16 && bits != 24) return false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    rate_ = sampleRate;
    bits_ = bits;
    maxFrames_ = std::max(maxFrames, 1);
    dataBytes_ = 0;
    buffer_.assign(std::size_t(maxFrames_) * 2 * std::size_t(bits / 8), 0);
    WriteHeader();
    return true;
}

void WaveWriter::WriteS16(const std::int16_t* frames, int count) {
    if (!file_ || count <= 0) return;
    const std::size_t n = std::fwrite(frames, sizeof(std::int16_t) * 2, std::size_t(count), file_);
    dataBytes_ += n * 4;
}

void WaveWriter::WriteFloat(const float* left, const float* right, int count) {
    if (!file_) return;
    const int bytes = bits_ / 8;
    const double scale = bits_ == 16 ? 32767.0 : 8388607.0;
    for (int done = 0; done < count;) {
        const int frames = std::min(count - done, maxFrames_);
        std::uint8_t* out = buffer_.data();
        for (int i = 0; i < frames; ++i)
            for (const float* channel : {left, right}) {
                const double v = std::clamp(double(channel[done + i]), -1.0, 1.0);
                const auto s = std::int32_t(std::lround(v * scale));
                for (int b = 0; b < bytes; ++b) *out++ = std::uint8_t((std::uint32_t(s) >> (8 * b)) & 0xFF);
            }
        const std::size_t size = std::size_t(out - buffer_.data());
        dataBytes_ += std::fwrite(buffer_.data(), 1, size, file_);
        done += frames;
    }
}

void WaveWriter::WriteHeader() {
    const auto data = std::uint32_t(std::min<std::uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
    const int block = 2 * bits_ / 8;
    std::fseek(file_, 0, SEEK_SET);
    std::fputs("RIFF", file_);
    PutLe(file_, 36 + data, 4);
    std::fputs("WAVEfmt ", file_);
    PutLe(file_, 16, 4);
    PutLe(file_, 1, 2);  // PCM
    PutLe(file_, 2, 2);  // stereo
    PutLe(file_, std::uint32_t(rate_), 4);
    PutLe(file_, std::uint32_t(rate_ * block), 4);
    PutLe(file_, std::uint32_t(block), 2);
    PutLe(file_, std::uint32_t(bits_), 2);
    std::fputs("data", file_);
    PutLe(file_, data, 4);
    std::fseek(file_, 0, SEEK_END);
}

void WaveWriter::Close() {
    if (!file_) return;
    WriteHeader();
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace fw
