// The wave file an audio thread hands over to a writer thread: every frame in order when the
// handing over may wait, the frames that did not fit counted (and none written out of order)
// when it may not, and no lock or allocation on the handing thread either way. A sample s/32768
// (16 bits) or s/8388608 (24 bits) is written as s for the values used here, the scale's
// 32767 or 8388607 taking off less than half a step.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/WaveFile.h"
#include "support/RealtimeGuard.h"
#include "support/TempHome.h"

namespace wavestreamtest {

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t Sample(const std::vector<unsigned char>& b, int bits, std::size_t frame, int channel) {
    const int bytes = bits / 8;
    const std::size_t at = 44 + frame * std::size_t(2 * bytes) + std::size_t(channel * bytes);
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
    return std::int32_t(v << (32 - bits)) >> (32 - bits);
}

TEST(WaveStream, BlocksThatMayWaitReachTheFileWholeAndInOrderThroughASmallRing) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/take.wav";
    fw::WaveStream stream(1024);
    ASSERT_TRUE(stream.Open(path, 48000, 16));
    constexpr int kBlock = 441, kBlocks = 40;  // 17,640 frames through 1,024 places
    int locks = 0, allocations = 0;
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            for (int i = 0; i < kBlock; ++i) {
                const int f = b * kBlock + i;
                left[std::size_t(i)] = float(f % 16384) / 32768.0f;
                right[std::size_t(i)] = -float(f % 1000) / 32768.0f;
            }
            testsupport::RealtimeGuard guard;
            stream.Write(left.data(), right.data(), kBlock, true);
            locks += guard.Locks();
            allocations += guard.Allocations();
        }
    });
    audio.join();
    EXPECT_EQ(stream.DataBytes(), std::uint64_t(kBlock * kBlocks * 4));
    stream.Close();
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(stream.DroppedFrames(), 0u);
    const std::vector<unsigned char> b = Bytes(path);
    ASSERT_EQ(b.size(), 44u + kBlock * kBlocks * 4);
    EXPECT_EQ(b[24] | (b[25] << 8) | (b[26] << 16), 48000) << "the rate in the header";
    EXPECT_EQ(b[40] | (b[41] << 8) | (b[42] << 16), kBlock * kBlocks * 4) << "the data size in the header";
    int wrong = 0;
    for (int f = 0; f < kBlock * kBlocks; ++f)
        wrong += Sample(b, 16, std::size_t(f), 0) != f % 16384 || Sample(b, 16, std::size_t(f), 1) != -(f % 1000) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

TEST(WaveStream, FramesThatDoNotFitARingThatMayNotWaitAreDroppedCountedAndNeverWrittenOutOfOrder) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/take.wav";
    fw::WaveStream stream(1024);
    ASSERT_TRUE(stream.Open(path, 44100, 24));
    constexpr int kFrames = 60000;
    std::vector<float> left(kFrames), right(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        left[std::size_t(f)] = float(f) / 8388608.0f;
        right[std::size_t(f)] = 0.5f;
    }
    {
        testsupport::RealtimeGuard guard;
        stream.Write(left.data(), right.data(), kFrames, false);
        EXPECT_EQ(guard.Locks(), 0);
        EXPECT_EQ(guard.Allocations(), 0);
    }
    const std::uint64_t handed = stream.DataBytes() / 6;
    stream.Close();
    EXPECT_EQ(handed + stream.DroppedFrames(), std::uint64_t(kFrames)) << "each frame written or counted";
    EXPECT_GE(handed, 1024u) << "a full ring first";
    const std::vector<unsigned char> b = Bytes(path);
    ASSERT_EQ(b.size(), 44 + handed * 6);
    int wrong = 0;
    for (std::size_t f = 0; f < handed; ++f)
        wrong += Sample(b, 24, f, 0) != std::int32_t(f) || Sample(b, 24, f, 1) != 4194304 ? 1 : 0;
    EXPECT_EQ(wrong, 0) << "what was written is the first frames, in order";
}

TEST(WaveStream, AFileThatCannotBeMadeLeavesNothingOpenAndTakesNothing) {
    fw::WaveStream stream;
    EXPECT_FALSE(stream.Open("/nonexistent/folder/take.wav", 44100, 16));
    EXPECT_FALSE(stream.IsOpen());
    const float one = 0.5f;
    stream.Write(&one, &one, 1, false);
    EXPECT_EQ(stream.DataBytes(), 0u);
    stream.Close();
}

}  // namespace wavestreamtest
