// The graphic's, the harp pedal marking's and the picture's record operations: the graphic's
// fields between memory and file order, its playback setting, the harp's pitch classes.
#include "model/Graphic.h"

#include <cstring>

#include "model/Articulation.h"
#include "model/BitOrder.h"

namespace {

// Goes through unsigned so that the right shift brings in no sign bits: 0x0148 becomes 0x4801, and
// a second call undoes the first.
std::int16_t Swapped(std::int16_t v) {
    const auto u = std::uint16_t(v);
    return std::int16_t(std::uint16_t(u << 8 | u >> 8));
}

}  // namespace

// A record too short to hold the setting yields 32 zero bytes, so the caller's buffer is filled
// either way.
int CGraphic::GetPlayback(std::uint8_t out[kPlaybackSize]) const {
    if (Holds(kPlayback, kPlaybackSize)) std::memcpy(out, Bytes() + kPlayback, kPlaybackSize);
    else std::memset(out, 0, kPlaybackSize);
    return 2;
}

void CGraphic::SetPlayback(const std::uint8_t in[kPlaybackSize]) {
    if (Holds(kPlayback, kPlaybackSize)) std::memcpy(Bytes() + kPlayback, in, kPlaybackSize);
}

int CGraphic::GetPlaybackController(int i) const {
    MarkPlayback setting;
    GetPlayback(setting.bytes);
    return setting.Controller(i);
}

int CGraphic::GetPlaybackValue() const {
    MarkPlayback setting;
    GetPlayback(setting.bytes);
    return setting.SetVelocity();
}

// Scaling needs the numbers in memory order, so it comes before the swaps. Integer division drops
// remainders: an offset of 1234 is stored as 246 and comes back as 1230, a width of 7 is stored as
// 1 and comes back as 5.
void CGraphic::FieldsToFileOrder() {
    const int type = TypeCode();
    const int kind = Kind();
    if (Holds(kFlags, 1)) MirrorFieldsToFile(Bytes() + kFlags, kLayout_1_1_1_1_1_3);
    PutWord(kLineWidth, WidthToFile(LineWidth()));
    for (int at : {kStartDx, kStartDy, kEndDx, kEndDy}) PutWord(at, Word(at) / 5);
    for (int at : {kLineStyle, kLineWidth, kStartDx, kStartDy, kEndBars, kEndPosition, kEndDx, kEndDy, kEndStaff})
        PutWord(at, Swapped(Word(at)));
    for (int w = 0; w < 4; ++w) PutWord(kPlaybackWords + 2 * w, Swapped(Word(kPlaybackWords + 2 * w)));
    // The bytes from 72 hold a radius or control points depending on the shape, which a type-64
    // record tells only by its kind byte.
    if (type == kRoundRectType || (type == kBaseType && kind == kRoundRect)) PutWord(kRadius, Swapped(Word(kRadius)));
    if (type == kCurveType || (type == kBaseType && kind == kCurve)) {
        for (int i = 0; i < 2; ++i) {
            PutWord(kControlX + 2 * i, Swapped(Word(kControlX + 2 * i)));
            PutWord(kControlY + 2 * i, Swapped(std::int16_t(Word(kControlY + 2 * i) / 5)));
        }
    }
}

void CGraphic::FieldsFromFileOrder() {
    if (Holds(kFlags, 1)) MirrorFieldsFromFile(Bytes() + kFlags, kLayout_1_1_1_1_1_3);
    for (int at : {kLineStyle, kLineWidth, kStartDx, kStartDy, kEndBars, kEndPosition, kEndDx, kEndDy, kEndStaff})
        PutWord(at, Swapped(Word(at)));
    // The swap has to come first here: scaling a word still in file order would give a wrong
    // number.
    PutWord(kLineWidth, WidthFromFile(LineWidth()));
    for (int at : {kStartDx, kStartDy, kEndDx, kEndDy}) PutWord(at, Word(at) * 5);
    for (int w = 0; w < 4; ++w) PutWord(kPlaybackWords + 2 * w, Swapped(Word(kPlaybackWords + 2 * w)));
    const int type = TypeCode(), kind = Kind();
    if (type == kRoundRectType || (type == kBaseType && kind == kRoundRect)) PutWord(kRadius, Swapped(Word(kRadius)));
    if (type == kCurveType || (type == kBaseType && kind == kCurve)) {
        for (int i = 0; i < 2; ++i) {
            PutWord(kControlX + 2 * i, Swapped(Word(kControlX + 2 * i)));
            PutWord(kControlY + 2 * i, Swapped(Word(kControlY + 2 * i)) * 5);
        }
    }
}

// Adding 12 keeps the sum from going negative: C flat gives (0 + 12 - 1) % 12 = 11, B sharp (11 +
// 12 + 1) % 12 = 0. An index outside 0-6 also gives 0, the same as C natural.
int CHarpPed::GetPitchClass(int i) const {
    if (i < 0 || i >= kPedalCount) return 0;
    return (kNaturalClasses[i] + 12 + Pedal(i)) % 12;
}
