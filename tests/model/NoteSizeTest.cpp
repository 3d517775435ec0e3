// The note-size helpers: the value that fits a length and the dots that write it.
#include <gtest/gtest.h>

#include <utility>

#include "model/NoteSize.h"

// Checks the arithmetic between lengths in ticks and written note values, whose codes 0 to 7 halve
// from 3840 down to 30 ticks. SplitDuration takes the longest value that fits and adds a dot only
// when the whole dot fits in the rest. The palette uses a separate numbering, and the last test
// covers typed digits and tuplet ratios.
TEST(NoteSize, LengthsWrittenAsValueAndDots) {
    struct Row {
        int ticks, code, dots;
        const char* why;
    };
    // 1500 takes 960, then 480 for a dot, and the 60 left is below the 240 a second dot needs.
    // 1200 leaves only 240 after the half, too little for a first dot.
    const Row rows[] = {
        {1440, 2, 1, "a dotted half"},
        {1680, 2, 2, "a double-dotted half"},
        {1000, 2, 0, "a half and a bit: the dot does not fit"},
        {1200, 2, 0, "a half and a quarter's half: still no dot"},
        {1500, 2, 1, "a dotted half and a bit less than the second dot"},
        {480, 3, 0, "a quarter"},
        {3840, 0, 0, "a double whole"},
        {5760, 0, 1, "a dotted double whole"},
        {45, 7, 1, "a dotted 64th"},
        {20, 7, 0, "below a 64th: a 64th"},
        {0, 7, 0, "nothing at all"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const notesize::ValueAndDots v = notesize::SplitDuration(r.ticks);
        EXPECT_EQ(v.code, r.code) << r.ticks;
        EXPECT_EQ(v.dots, r.dots) << r.ticks;
    }
}

TEST(NoteSize, ValueIndexAndTicks) {
    EXPECT_EQ(notesize::FindValueIndex(4000), 0);
    // One tick short of the whole note's 1920, so the half is the longest value that fits.
    EXPECT_EQ(notesize::FindValueIndex(1919), 2);
    EXPECT_EQ(notesize::FindValueIndex(30), 7);
    EXPECT_EQ(notesize::FindValueIndex(29), 7);
    EXPECT_EQ(notesize::GetValueTicks(0), 3840);
    EXPECT_EQ(notesize::GetValueTicks(7), 30);
    EXPECT_EQ(notesize::GetValueTicks(8), 30) << "codes outside 0-7 are clamped";
}

// Palette index 0 is the whole note, while value code 0 is the double whole. Indexes 14-20 last as
// long as 0-6: 16 is a dotted quarter under 3:2, 720 * 2 / 3 = 480.
TEST(NoteSize, PaletteValueIndexes) {
    struct Row {
        int index, nominal;
    };
    // Plain, dotted and the dotted values under 3:2, which are as long as the plain ones.
    const Row nominal[] = {{0, 1920}, {2, 480}, {6, 30}, {7, 2880}, {13, 45}, {14, 1920}, {16, 480}, {20, 30}};
    for (const Row& r : nominal) EXPECT_EQ(notesize::GetNominalTicks(r.index), r.nominal) << r.index;
    struct Near {
        int ticks, index;
        const char* why;
    };
    const Near nearest[] = {
        {45, 13, "a dotted 64th"},          {40, 13, "45 lies 5 away, 30 lies 10"},
        {37, 6, "30 lies 7 away, 45 8"},    {1, 6, "below everything: the 64th"},
        {2880, 7, "a dotted whole"},        {1000, 1, "the half note"},
        {480, 2, "the plain quarter wins over its tuplet twin 16"}, {400, 10, "the dotted eighth, 360"},
    };
    for (const Near& n : nearest) EXPECT_EQ(notesize::FindNearestValue(n.ticks), n.index) << n.why;
    for (int t = 0; t < 4000; t += 7) EXPECT_LT(notesize::FindNearestValue(t), 14) << t;
}

TEST(NoteSize, TypedKeysAndDurations) {
    const std::pair<char, int> keys[] = {{'0', 0}, {'1', 1}, {'2', 2}, {'4', 3}, {'8', 4}, {'6', 5},
                                         {'5', 6}, {'3', -1}, {'7', -1}, {'a', -1}, {'9', -1}};
    for (const auto& [ch, code] : keys) EXPECT_EQ(notesize::KeyToValueCode(ch), code) << ch;
    // The ratio scales by its second number over its first, 240 * 2 / 3; the 0:0 used below leaves
    // the length unscaled.
    EXPECT_DOUBLE_EQ(notesize::GetDurationTicks(4, 0, 3, 2), 160.0) << "a triplet eighth";
    EXPECT_DOUBLE_EQ(notesize::GetDurationTicks(3, 2, 0, 0), 840.0) << "a double-dotted quarter";
    EXPECT_DOUBLE_EQ(notesize::GetDurationTicks(7, 1, 0, 0), 45.0);
    EXPECT_DOUBLE_EQ(notesize::GetDurationTicks(7, 2, 0, 0), 52.5) << "halved in floating point";
    EXPECT_DOUBLE_EQ(notesize::GetDurationTicks(1, 1, 99, 3), 2880.0 * 3 / 99);
}
