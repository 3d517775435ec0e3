// The note-size palette's duration helpers, which keep no state: the ticks of each note-value
// code, the largest value that fits a number of ticks, and the value and dots that write a
// length. The model writes a note cut at a bar line with them; the palette and the notes answer
// their durations from the same table.
#pragma once

namespace notesize {

// Ticks of the note-value codes 0-8: double whole, whole, half, ... 128th.
inline constexpr int kValueTicks[9] = {3840, 1920, 960, 480, 240, 120, 60, 30, 15};

// CNoteSize::GetValueTicks: the ticks of a value code 0-7 (a code outside is clamped).
int GetValueTicks(int code);

// CNoteSize::FindValueIndex: the first value code 0-7 whose ticks are not above the ticks; 7
// when none is (below a 64th).
int FindValueIndex(int ticks);

// CNoteSize::SplitDuration: the value code (FindValueIndex) and the dots (0, 1 or 2) that write
// a length: no dot when the value is the length; one when the dotted value still fits, two when
// the second dot fits in what is left over.
struct ValueAndDots {
    int code = 0;
    int dots = 0;
};
ValueAndDots SplitDuration(int ticks);

// The value code of a typed note-value key: "0" double whole, "1" whole, "2" half, "4"
// quarter, "8" eighth, "6" sixteenth, "5" 32nd; -1 for every other character ("3", "7" too).
int KeyToValueCode(int ch);

// The length of a value code with dots (each adds half of what the one before added) under a
// tuplet (count notes in the time of base; count 0: none), in ticks as a fraction.
double GetDurationTicks(int code, int dots, int tupletCount, int tupletBase);

// The palette's value index 0-20: 0-6 whole to 64th, 7-13 the same dotted, 14-20 the dotted
// values under a 3:2 tuplet (as long as the plain ones). The value code of an index is
// index mod 7 + 1.
inline constexpr int kPaletteValues = 21;
int GetNominalTicks(int index);
// The index 0-20 whose nominal ticks lie nearest; the lower index on equal distance.
int FindNearestValue(int ticks);

}  // namespace notesize
