/*
 * Turns float or 16-bit stereo samples into a PCM wave file, either straight from the caller or
 * through a thread of its own. The writer puts down a header first, appends sample bytes while
 * counting them, and rewrites the header from that count on closing. The stream adds a ring in
 * front: Write copies samples in and raises taken_, Run drains them into the writer and raises
 * written_, and the difference of the two counts is what the ring holds. Open comes before
 * writing, and Close ends the thread before it closes the file.
 */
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
    // One piece of conversion: 4096 frames at 24 bits take 4096 * 2 * 3 = 24576 bytes.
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
                // Full scale is symmetric: at 16 bits 1.0 gives 32767 and -1.0 gives -32767, while
                // 0.5 gives 16383.5, rounded away from zero to 16384 and stored as the bytes 00
                // 40.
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
    // Both sizes are 32-bit fields; the cap leaves 36 for the RIFF size, which counts the header
    // after its first 8 bytes, so that sum cannot wrap.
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
    // Back to the end, or the next samples would overwrite the first ones.
    std::fseek(file_, 0, SEEK_END);
}

void WaveWriter::Close() {
    if (!file_) return;
    WriteHeader();
    std::fclose(file_);
    file_ = nullptr;
}

WaveStream::WaveStream(int ringFrames) : left_(std::size_t(std::max(ringFrames, 1024))), right_(left_.size()) {}

bool WaveStream::Open(const std::string& path, int sampleRate, int bits) {
    Close();
    if (!writer_.Open(path, sampleRate, bits, 4096)) return false;
    bytesPerFrame_ = 2 * bits / 8;
    taken_ = written_ = 0;
    dropped_ = 0;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    open_ = true;
    return true;
}

void WaveStream::Write(const float* left, const float* right, int count, bool mayWait) {
    if (!open_ || count <= 0) return;
    const std::uint64_t size = left_.size();
    std::uint64_t at = taken_.load(std::memory_order_relaxed);
    for (int done = 0; done < count;) {
        // Read before the room is worked out: when the writer frees frames in between, the count
        // no longer equals `seen` and the wait below returns at once.
        const std::uint32_t seen = consumed_.load(std::memory_order_acquire);
        const std::uint64_t room = size - (at - written_.load(std::memory_order_acquire));
        if (room == 0) {
            if (!mayWait) {
                dropped_.fetch_add(std::uint64_t(count - done), std::memory_order_relaxed);
                break;
            }
            consumed_.wait(seen, std::memory_order_acquire);
            continue;
        }
        const int n = int(std::min<std::uint64_t>(room, std::uint64_t(count - done)));
        for (int i = 0; i < n; ++i) {
            const std::size_t slot = std::size_t((at + std::uint64_t(i)) % size);
            left_[slot] = left[done + i];
            right_[slot] = right[done + i];
        }
        at += std::uint64_t(n);
        done += n;
        // The samples are there before the count shows them to the writer.
        taken_.store(at, std::memory_order_release);
    }
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
}

std::uint64_t WaveStream::DataBytes() const { return taken_.load(std::memory_order_relaxed) * std::uint64_t(bytesPerFrame_); }

void WaveStream::Run() {
    const std::uint64_t size = left_.size();
    for (;;) {
        // Taken before looking at the counts, so a hand-over made after the look changes it and
        // the wait cannot sleep through it.
        const std::uint32_t seen = posted_.load(std::memory_order_acquire);
        // Read before taken_: once the stop is seen, the pass below still writes everything handed
        // over before it.
        const bool last = stop_.load(std::memory_order_acquire);
        std::uint64_t from = written_.load(std::memory_order_relaxed);
        const std::uint64_t upTo = taken_.load(std::memory_order_acquire);
        while (from < upTo) {
            // The ring's frames from `from` as far as its end or what was handed over.
            const std::size_t slot = std::size_t(from % size);
            // With 1024 slots, from 1000 and upTo 1100, the first piece is 24 frames to the ring's
            // end and the second 76 from slot 0.
            const auto n = std::size_t(std::min<std::uint64_t>(upTo - from, size - slot));
            writer_.WriteFloat(left_.data() + slot, right_.data() + slot, int(n));
            from += n;
            written_.store(from, std::memory_order_release);
            consumed_.fetch_add(1, std::memory_order_release);
            consumed_.notify_one();
        }
        if (last) return;
        posted_.wait(seen, std::memory_order_acquire);
    }
}

void WaveStream::Close() {
    if (!open_) return;
    stop_.store(true, std::memory_order_release);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    thread_.join();
    writer_.Close();
    open_ = false;
}

}  // namespace fw
