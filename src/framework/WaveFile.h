// A stereo PCM wave file written as it goes: 16- or 24-bit samples, the header made whole
// whenever asked and when the file closes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fw {

class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter() { Close(); }
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // False, and nothing open, when the file cannot be made or the depth is neither 16 nor 24.
    // Room for `maxFrames` frames of conversion is taken now, so writing allocates nothing.
    bool Open(const std::string& path, int sampleRate, int bits, int maxFrames = 4096);
    bool IsOpen() const { return file_ != nullptr; }
    // Interleaved 16-bit frames as they are.
    void WriteS16(const std::int16_t* frames, int count);
    // Two channels of float samples (clipped to -1..1), in pieces of at most maxFrames.
    void WriteFloat(const float* left, const float* right, int count);
    // Bytes of samples written so far.
    std::uint64_t DataBytes() const { return dataBytes_; }
    // The header made whole and the file closed.
    void Close();

private:
    void WriteHeader();

    std::FILE* file_ = nullptr;
    int rate_ = 44100, bits_ = 16, maxFrames_ = 0;
    std::uint64_t dataBytes_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace fw
