// A stereo PCM wave file written as it goes: 16- or 24-bit samples, the header made whole
// whenever asked and when the file closes.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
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

// A wave file written by a thread of its own from what an audio thread hands over: the audio
// thread puts its samples into a lock-free ring (one writer, one reader, made at Open) and wakes
// the writer thread, which converts and writes them; the file is the WaveWriter's. Handing over
// neither locks nor allocates.
class WaveStream {
public:
    // Room for `ringFrames` frames waiting to be written (2^18: six seconds at 44.1 kHz).
    explicit WaveStream(int ringFrames = 1 << 18);
    ~WaveStream() { Close(); }
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    // The caller's thread: makes the file (as WaveWriter::Open) and starts the writer thread.
    bool Open(const std::string& path, int sampleRate, int bits);
    bool IsOpen() const { return open_; }
    // The audio thread: two channels of float samples. Where the ring has no room the frames
    // that do not fit are dropped (counted), unless `mayWait`, for an output that runs off the
    // clock rather than in time, which waits for the writer instead.
    void Write(const float* left, const float* right, int count, bool mayWait);
    // Bytes of samples the file holds once what was handed over is written.
    std::uint64_t DataBytes() const;
    // Frames dropped for want of room since Open.
    std::uint64_t DroppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
    // The caller's thread, once no audio thread writes any more: what is in the ring is
    // written, the header made whole, the file closed and the writer thread joined.
    void Close();

private:
    void Run();

    WaveWriter writer_;
    int bytesPerFrame_ = 4;
    bool open_ = false;
    std::vector<float> left_, right_;
    // Frames handed over and frames written, counted from Open; the ring's slot is the count
    // modulo its size.
    std::atomic<std::uint64_t> written_{0}, taken_{0};
    // What each side waits on: the writer on `posted_`, a waiting audio thread on `consumed_`.
    std::atomic<std::uint32_t> posted_{0}, consumed_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

}  // namespace fw
