// The note-size palette's duration helpers (see NoteSize.h).
#include "model/NoteSize.h"

#include <algorithm>
#include <cstdlib>

namespace notesize {

// Converts between note-value codes, typed keys and tick counts through one shared table, in whole
// ticks except where dots and tuplets need fractions. Codes are clamped to 0-7, so the table's
// last entry, 15 ticks, is not reached from here.
int GetValueTicks(int code) { return kValueTicks[std::clamp(code, 0, 7)]; }

int FindValueIndex(int ticks) {
    for (int code = 0; code < 7; ++code)
        if (kValueTicks[code] <= ticks) return code;
    return 7;
}

ValueAndDots SplitDuration(int ticks) {
    ValueAndDots r;
    r.code = FindValueIndex(ticks);
    const int t = kValueTicks[r.code];
    if (t == ticks) return r;
    const int dotted = t + t / 2;
    if (dotted <= ticks) {
        r.dots = 1;
        // For 1700 ticks the value is 960 and the dotted value 1440; the 260 left hold the second
        // dot's 240, so the answer is code 2 with two dots. The last 20 ticks are not reported.
        if (t / 4 <= ticks - dotted) r.dots = 2;
    }
    return r;
}

int KeyToValueCode(int ch) {
    switch (ch) {
    case '0': return 0;
    case '1': return 1;
    case '2': return 2;
    case '4': return 3;
    case '8': return 4;
    case '6': return 5;
    case '5': return 6;
    default: return -1;
    }
}

double GetDurationTicks(int code, int dots, int tupletCount, int tupletBase) {
    double t = GetValueTicks(code), add = t, sum = t;
    for (int d = 0; d < dots; ++d) {
        add /= 2;
        sum += add;
    }
    if (tupletCount != 0) sum = sum * tupletBase / tupletCount;
    return sum;
}

int GetNominalTicks(int index) {
    index = std::clamp(index, 0, kPaletteValues - 1);
    const int t = kValueTicks[index % 7 + 1];
    if (index < 7) return t;
    const int dotted = t + t / 2;
    return index < 14 ? dotted : dotted * 2 / 3;
}

int FindNearestValue(int ticks) {
    int best = 0, bestDistance = -1;
    for (int i = 0; i < kPaletteValues; ++i) {
        const int d = std::abs(GetNominalTicks(i) - ticks);
        // The strict comparison keeps the earlier index on a tie. Indices 14-20 have the same
        // ticks as 0-6, so they are never answered.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace notesize
