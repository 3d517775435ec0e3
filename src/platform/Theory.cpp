/*
 * Answers questions about pitch, key, clef and spelling by arithmetic on two constant tables, one
 * row per key and one per clef. A pitch is first measured from the key's tonic: the distance
 * modulo 12 picks a scale step and an accidental, and whole octaves become seven staff steps each.
 * The clef row then adds a fixed offset, and the way back from staff to pitch subtracts it before
 * using the scale. Transposition either chains the two paths or carries a note's departure from
 * one signature to another. Note names also depend on string resources and on settings in
 * g_platform.
 */
#include "platform/Theory.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/StringTable.h"
#include "platform/PlatformGlobals.h"

const CTheory g_theory;

namespace {

// One key: 46 signed bytes.
struct KeyRow {
    signed char tonic;          // tonic pitch in octave 4
    signed char count;          // accidentals in the signature
    // Together with tonic this fixes the written octave. C flat major pairs pitch 59 with step 0,
    // so 59 is placed where C is written and not on the B below it.
    signed char tonicStep;      // step of the tonic
    signed char signature[7];   // accidental of each scale degree counted from the tonic
    // Where two keys sound alike the row settles which one is reached: one semitone above C major
    // is key 5 (five flats), while six semitones above G major is key 14 (seven sharps).
    signed char degreeRow[12];  // by semitone distance: the key reached
    signed char secondRow[12];  // a second row by pitch class
    // A 0 means the signature already yields the pitch. In F major six semitones up is B natural,
    // stored as 3 because the signature flattens B. The matching letter comes from
    // kPitchClassStep, so the two tables have to be changed together.
    signed char spelling[12];   // accidental written for each semitone above the tonic
};
static_assert(sizeof(KeyRow) == 46);

const KeyRow kKeys[CTheory::kKeyCount] = {
    {60, 0, 0, {0, 0, 0, 0, 0, 0, 0}, {0, 5, 9, 3, 11, 1, 6, 8, 4, 10, 2, 7},
     {0, 5, 9, 3, 11, 1, 6, 8, 4, 10, 2, 7}, {0, 1, 0, 2, 0, 0, 1, 0, 1, 0, 2, 0}},
    {65, 1, 3, {0, 0, 0, 2, 0, 0, 0}, {1, 6, 8, 4, 10, 2, 7, 0, 5, 9, 3, 11},
     {1, 6, 8, 4, 10, 2, 7, 0, 5, 9, 3, 11}, {0, 1, 0, 2, 0, 0, 3, 0, 1, 0, 2, 0}},
    {70, 2, 6, {2, 0, 0, 2, 0, 0, 0}, {2, 7, 0, 5, 9, 3, 11, 1, 6, 8, 4, 10},
     {2, 7, 0, 5, 9, 3, 11, 1, 6, 8, 4, 10}, {0, 3, 0, 2, 0, 0, 3, 0, 1, 0, 2, 0}},
    {63, 3, 2, {2, 0, 0, 2, 2, 0, 0}, {3, 11, 1, 6, 8, 4, 10, 2, 7, 0, 5, 9},
     {3, 11, 1, 6, 8, 4, 10, 2, 7, 0, 5, 9}, {0, 3, 0, 2, 0, 0, 3, 0, 3, 0, 2, 0}},
    {68, 4, 5, {2, 2, 0, 2, 2, 0, 0}, {4, 10, 2, 7, 0, 5, 9, 3, 11, 1, 6, 8},
     {4, 10, 2, 7, 0, 5, 9, 3, 11, 1, 6, 8}, {0, 3, 0, 2, 0, 0, 3, 0, 3, 0, 2, 0}},
    {61, 5, 1, {2, 2, 0, 2, 2, 2, 0}, {5, 9, 3, 11, 1, 6, 8, 4, 10, 2, 7, 0},
     {5, 9, 3, 11, 1, 6, 8, 4, 10, 2, 7, 0}, {0, 3, 0, 2, 0, 0, 3, 0, 3, 0, 2, 0}},
    {66, 6, 4, {2, 2, 2, 2, 2, 2, 0}, {6, 8, 4, 10, 2, 7, 0, 5, 9, 3, 11, 1},
     {6, 8, 11, 10, 2, 7, 0, 5, 9, 3, 11, 1}, {0, 3, 0, 5, 0, 0, 3, 0, 3, 0, 2, 0}},
    {59, 7, 0, {2, 2, 2, 2, 2, 2, 2}, {7, 0, 5, 9, 3, 11, 1, 6, 8, 4, 10, 2},
     {7, 0, 5, 9, 3, 11, 1, 6, 8, 4, 10, 2}, {0, 3, 0, 5, 0, 0, 3, 0, 3, 0, 5, 0}},
    {67, 1, 4, {0, 0, 0, 0, 0, 0, 1}, {8, 4, 10, 2, 12, 0, 14, 9, 3, 11, 1, 13},
     {8, 4, 10, 2, 12, 0, 14, 9, 3, 11, 1, 13}, {0, 1, 0, 2, 0, 0, 1, 0, 1, 0, 3, 0}},
    {62, 2, 1, {0, 0, 1, 0, 0, 0, 1}, {9, 3, 11, 1, 13, 8, 4, 10, 2, 12, 0, 14},
     {9, 3, 11, 1, 13, 8, 4, 10, 2, 12, 0, 14}, {0, 1, 0, 3, 0, 0, 1, 0, 1, 0, 3, 0}},
    {69, 3, 5, {0, 0, 1, 0, 0, 1, 1}, {10, 2, 12, 0, 14, 9, 3, 11, 1, 13, 8, 4},
     {10, 2, 12, 0, 14, 9, 3, 11, 1, 13, 8, 4}, {0, 1, 0, 3, 0, 0, 1, 0, 1, 0, 3, 0}},
    {64, 4, 2, {0, 1, 1, 0, 0, 1, 1}, {11, 1, 13, 8, 4, 10, 2, 12, 0, 14, 9, 3},
     {11, 1, 13, 8, 4, 10, 2, 12, 0, 14, 9, 3}, {0, 1, 0, 3, 0, 0, 1, 0, 1, 0, 3, 0}},
    {71, 5, 6, {0, 1, 1, 0, 1, 1, 1}, {12, 0, 14, 9, 3, 11, 1, 13, 8, 4, 10, 2},
     {12, 0, 14, 9, 3, 11, 1, 13, 8, 4, 10, 2}, {0, 1, 0, 3, 0, 0, 1, 0, 4, 0, 3, 0}},
    {66, 6, 3, {1, 1, 1, 0, 1, 1, 1}, {13, 8, 4, 10, 2, 12, 0, 14, 9, 3, 11, 1},
     {13, 8, 4, 10, 2, 12, 0, 14, 9, 3, 11, 1}, {0, 4, 0, 3, 0, 0, 1, 0, 4, 0, 3, 0}},
    {61, 7, 0, {1, 1, 1, 1, 1, 1, 1}, {14, 9, 3, 11, 1, 13, 8, 4, 10, 2, 12, 0},
     {14, 9, 3, 11, 1, 13, 8, 4, 10, 2, 12, 0}, {0, 4, 0, 3, 0, 0, 4, 0, 4, 0, 3, 0}},
};

// One clef: 20 bytes. Every flat and sharp of a key signature lies on its own letter for the
// clef's offset: soprano and mezzo-soprano clefs keep the zig-zag of the baritone clef moved to
// their letters, the octave bass clefs place the G sharp on G, and the percussion clefs, which
// place notes as the treble clef does, carry the treble clef's places.
struct ClefRow {
    std::uint16_t glyph;    // music-font character
    signed char symbolPos;  // staff position the symbol is drawn at
    // This is also the staff position of middle C: -6 under treble, 6 under bass. A position minus
    // the offset, modulo 7, is the letter there: the first treble flat at 0 gives 6, which is B.
    signed char offset;     // added to absolute step counts
    signed char flats[8];   // B E A D G C F, then 0
    signed char sharps[8];  // F C G D A E B, then 0
};

const ClefRow kClefs[CTheory::kClefCount] = {
    {128, -2, -6, {0, 3, -1, 2, -2, 1, -3, 0}, {4, 1, 5, 2, -1, 3, 0, 0}},
    {129, 2, 6, {-2, 1, -3, 0, -4, -1, -5, 0}, {2, -1, 3, 0, -3, 1, -2, 0}},
    {130, 0, 0, {-1, 2, -2, 1, -3, 0, -4, 0}, {3, 0, 4, 1, -2, 2, -1, 0}},
    {130, 2, 2, {1, 4, 0, 3, -1, 2, -2, 0}, {-2, 2, -1, 3, 0, 4, 1, 0}},
    {130, -4, -4, {2, -2, 1, -3, 0, -4, -1, 0}, {-1, -4, 0, -3, 1, -2, 2, 0}},
    {130, -2, -2, {4, 0, 3, -1, 2, -2, 1, 0}, {1, -2, 2, -1, 3, 0, 4, 0}},
    {130, 4, 4, {3, -1, 2, -2, 1, -3, 0, 0}, {0, -3, 1, -2, 2, -1, 3, 0}},
    {133, -2, -13, {0, 3, -1, 2, -2, 1, -3, 0}, {4, 1, 5, 2, -1, 3, 0, 0}},
    {135, 2, -1, {-2, 1, -3, 0, -4, -1, -5, 0}, {2, -1, 3, 0, -3, 1, -2, 0}},
    {134, -2, 1, {0, 3, -1, 2, -2, 1, -3, 0}, {4, 1, 5, 2, -1, 3, 0, 0}},
    {136, 2, 13, {-2, 1, -3, 0, -4, -1, -5, 0}, {2, -1, 3, 0, -3, 1, -2, 0}},
    {131, 0, -6, {0, 3, -1, 2, -2, 1, -3, 0}, {4, 1, 5, 2, -1, 3, 0, 0}},
    {132, 0, -6, {0, 3, -1, 2, -2, 1, -3, 0}, {4, 1, 5, 2, -1, 3, 0, 0}},
    {137, 0, -6, {0, 3, -1, 2, -2, 1, -3, 0}, {4, 1, 5, 2, -1, 3, 0, 0}},
};

// Semitones of each step of the major scale.
const int kMajorSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Semitones an accidental code moves a note (also its deviation from no accidental).
const int kAccidentalSemitones[6] = {0, 1, -1, 0, 2, -2};
// Step above the tonic of each pitch class above the tonic.
const int kPitchClassStep[12] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};

// Intervals by number - 1: (steps, semitones), augmented unison to perfect octave.
struct Interval {
    int steps;
    int semitones;
};
// The steps column decides the letter when the sound is equal: number 1 takes C to C sharp and
// number 2 takes C to D flat, both one semitone.
const Interval kIntervals[CTheory::kIntervalCount] = {
    {0, 1}, {1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {3, 5}, {3, 6},
    {4, 6}, {4, 7}, {4, 8}, {5, 8}, {5, 9}, {6, 10}, {6, 11}, {7, 11}, {7, 12},
};

// In C++ the remainder takes the sign of the dividend, so -1 % 7 is -1; adding m turns it into 6,
// which can index a table. m must be positive.
int Mod(int v, int m) {
    int r = v % m;
    return r < 0 ? r + m : r;
}
// Rounds toward minus infinity: for -1 and 7 it computes (-1 - 6) / 7 = -1. Plain division would
// give 0 and put the note below the tonic in the wrong octave.
int FloorDiv(int v, int m) { return (v - Mod(v, m)) / m; }

const KeyRow& Key(int key) { return kKeys[key >= 0 && key < CTheory::kKeyCount ? key : 0]; }
const ClefRow& Clef(int clef) { return kClefs[clef >= 0 && clef < CTheory::kClefCount ? clef : 0]; }
int AccSemis(int accidental) { return accidental >= 0 && accidental <= 5 ? kAccidentalSemitones[accidental] : 0; }

// The accidental code for a deviation of -2..2 semitones from the plain step (0 gives natural).
int AccidentalForDeviation(int d) {
    switch (d) {
    case -2: return CTheory::kDoubleFlat;
    case -1: return CTheory::kFlat;
    case 1: return CTheory::kSharp;
    case 2: return CTheory::kDoubleSharp;
    default: return CTheory::kNatural;
    }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// German style loads the plain letters as well, since its H is handled by the callers. The step is
// taken modulo 7, so the unwrapped result of TransposeStep can be passed as it is.
std::string LetterText(int step, int style) {
    std::string text;
    unsigned base = style == CTheory::kSolfege ? CTheory::kSolfegeStringBase : CTheory::kLetterStringBase;
    fw::LoadStringResource(base + unsigned(Mod(step, 7)), text);
    return text;
}

void UpperAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

const char* AccidentalText(int accidental) {
    switch (accidental) {
    case CTheory::kSharp: return "#";
    case CTheory::kFlat: return "b";
    case CTheory::kDoubleSharp: return "x";
    case CTheory::kDoubleFlat: return "bb";
    default: return "";
    }
}

}  // namespace

// --- keys ------------------------------------------------------------------------------------

int CTheory::CountKeyChangeAccidentals(int newKey, int oldKey) {
    // Keys 8-14 are brought down to 1-7 sharps; C major and codes out of range count as 0.
    auto count = [](int key) { return key >= 1 && key < kKeyCount ? (key > 7 ? key - 7 : key) : 0; };
    int n = count(newKey), o = count(oldKey);
    if (o == 0) return n;
    bool newFlat = newKey >= 1 && newKey <= 7, newSharp = newKey >= 8 && newKey < kKeyCount;
    bool oldFlat = oldKey >= 1 && oldKey <= 7, oldSharp = oldKey >= 8 && oldKey < kKeyCount;
    // On the same side the larger signature covers the smaller: two flats to three flats shows 3.
    // Otherwise the old accidentals are cancelled and the new ones added: two sharps to one flat
    // shows 2 + 1 = 3. Going to C major n is 0, which leaves the cancelled ones.
    if ((newFlat && oldFlat) || (newSharp && oldSharp)) return n > o ? n : o;
    return n + o;
}

int CTheory::GetKeyAccidentalCount(int key) { return Key(key).count; }

// A negative n folds into the octave above: from C major, n = -2 reads entry 10 and gives key 2,
// two flats.
int CTheory::GetKeyDegreeStep(int key, int n) { return Key(key).degreeRow[Mod(n, 12)]; }

void CTheory::GetKeyTonic(int key, int& tonic, int& relativeMinor) {
    tonic = Key(key).tonic;
    relativeMinor = tonic - 3;
}

int CTheory::GetStepAccidental(int step, int key) {
    const KeyRow& k = Key(key);
    // The signature is indexed by degree, so the letter is first counted from the tonic: B (6) in
    // F major (tonic step 3) is degree 3, which holds the flat.
    return k.signature[Mod(step - k.tonicStep, 7)];
}

// --- pitches and spelling ----------------------------------------------------------------------

int CTheory::GetPitchAccidental(int pitch, int key) {
    const KeyRow& k = Key(key);
    return k.spelling[Mod(pitch - k.tonic, 12)];
}

int CTheory::GetPitchStep(int pitch, int key) {
    const KeyRow& k = Key(key);
    // Pitch 71 in F major lies 6 above the tonic 65; the table gives 3, and 3 + 3 = 6 names B.
    // GetPitchAccidental reads the same distance and adds the natural.
    return Mod(k.tonicStep + kPitchClassStep[Mod(pitch - k.tonic, 12)], 7);
}

void CTheory::SpellPitch(int pitch, int key, SpelledNote& note) {
    note.step = GetPitchStep(pitch, key);
    note.accidental = GetPitchAccidental(pitch, key);
    // A name shown without a signature needs its accidental. Pitch 70 in F major has spelling 0,
    // and the signature's flat on B makes it B flat.
    if (note.accidental == kNone) note.accidental = GetStepAccidental(note.step, key);
}

int CTheory::StepToSemitone(int step, int accidental) {
    // A step outside 0-6 keeps its octave: step -1 gives -12 + 11 = -1, the B just below C.
    return 12 * FloorDiv(step, 7) + kMajorSemitones[Mod(step, 7)] + AccSemis(accidental);
}

int CTheory::AccidentalSign(int accidental) {
    // Double accidentals count as 0 here, unlike in AccSemis, so TransposeSpelling treats them
    // like a plain letter.
    return accidental == kSharp ? 1 : accidental == kFlat ? -1 : 0;
}

// --- staff positions ---------------------------------------------------------------------------

int CTheory::PitchToStaffPos(int pitch, int clef, int key) {
    const KeyRow& k = Key(key);
    int d = pitch - k.tonic;
    // Under the bass clef in C major pitch 50 has d = -10, which is one octave down plus 2
    // semitones: 6 - 7 + 0 + 1 = 0, the middle line. Rounding down is what keeps pitches below the
    // tonic in the right octave.
    return Clef(clef).offset + 7 * FloorDiv(d, 12) + k.tonicStep + kPitchClassStep[Mod(d, 12)];
}

int CTheory::StepToStaffPos(int degree, int clef, int key) {
    // The degree is counted from the tonic stored in the key row and is not wrapped, so 7 lands
    // one octave above 0.
    return degree + Key(key).tonicStep + Clef(clef).offset;
}

void CTheory::StaffPosToPitchAcc(int pos, int clef, int key, int& pitch, int& accidental) {
    const KeyRow& k = Key(key);
    // The 56 is eight octaves of seven steps. It leaves the degree unchanged, and the - 8 in the
    // pitch computation takes it off again.
    int v = pos - Clef(clef).offset - k.tonicStep + 56;
    int degree = Mod(v, 7);
    // A major scale built on the tonic already contains the signature, so no accidental is added.
    // Position 0 under the treble clef in F major gives v = 59, degree 3 and 65 + 5 = 70, B flat.
    int p = k.tonic + (FloorDiv(v, 7) - 8) * 12 + kMajorSemitones[degree];
    while (p < 0) p += 12;
    while (p > 127) p -= 12;
    pitch = p;
    accidental = k.signature[degree];
}

int CTheory::StaffPosToPitch(int pos, int clef, int key) {
    int pitch, accidental;
    StaffPosToPitchAcc(pos, clef, key, pitch, accidental);
    return pitch;
}

int CTheory::StaffPosToDegree(int pos, int clef, int key) {
    // For key 0 the tonic step is 0 and the degree equals the letter, which StaffPosToStep relies
    // on.
    return Mod(pos - Clef(clef).offset - Key(key).tonicStep + 56, 7);
}

// --- clefs -------------------------------------------------------------------------------------

int CTheory::ClefShift(int a, int b) { return Clef(a).offset - Clef(b).offset; }
int CTheory::GetClefGlyph(int clef) { return Clef(clef).glyph; }
int CTheory::GetClefSymbolPos(int clef) { return Clef(clef).symbolPos; }
int CTheory::GetClefFlatPos(int clef, int i) { return i >= 0 && i < 8 ? Clef(clef).flats[i] : 0; }
int CTheory::GetClefSharpPos(int clef, int i) { return i >= 0 && i < 8 ? Clef(clef).sharps[i] : 0; }

// --- moving spelled notes ----------------------------------------------------------------------

void CTheory::CycleEnharmonic(int& step, int& accidental) {
    int s = Mod(step, 7);
    int a = accidental;
    // C and F have a white-key neighbour a semitone below, E and B one a semitone above, so their
    // plain forms can be respelled: C becomes B sharp, and the next call brings B sharp back to C.
    // Plain D, G and A have no such neighbour and stay unchanged.
    switch (s) {
    case 0:
    case 3:  // C, F
        if (a == kSharp) s += 1, a = kFlat;
        else if (a == kFlat) s -= 1, a = kNone;
        else s -= 1, a = kSharp;
        break;
    case 2:
    case 6:  // E, B
        if (a == kSharp) s += 1, a = kNone;
        else if (a == kFlat) s -= 1, a = kSharp;
        else s += 1, a = kFlat;
        break;
    default:  // D, G, A
        if (a == kSharp) s += 1, a = kFlat;
        else if (a == kFlat) s -= 1, a = kSharp;
        break;
    }
    step = Mod(s, 7);
    accidental = a;
}

void CTheory::ShiftStepInKey(int& step, int& accidental, int n, int key, bool simplify) {
    // The note's accidental as a deviation from the signature.
    int d = accidental;
    // The accidental passed in is explicit, as SpellPitch writes it: in G major the key's own note
    // arrives as F sharp, and a plain F counts as lowered. After this block d holds the departure
    // from the signature, none for a note of the key.
    int k = GetStepAccidental(step, key);
    if (d == kNone) {
        if (k == kFlat) d = kSharp;
        else if (k == kSharp) d = kFlat;
    } else if (d == k) {
        d = kNone;
    }
    int s = Mod(step + n, 7);
    int k2 = GetStepAccidental(s, key);
    int a = k2;
    // Applies the departure at the new step. Plain F in G major moved up one step has d flat and
    // reaches G, which the signature leaves plain, so it becomes G flat. F sharp has no departure
    // and becomes plain G. A sharp or flat that the new signature already has there is not
    // doubled.
    if (d != kNone) {
        if (d == kNatural && k == kSharp) a = k2 == kSharp ? kNatural : k2 == kNone ? kFlat : kNone;
        else if (d == kNatural && k == kFlat) a = k2 == kFlat ? kNatural : k2 == kNone ? kSharp : kNone;
        else if (d != kNatural && k2 == kNone) a = d;
        else if (d == kFlat && k2 == kSharp) a = kNone;
        else if (d == kSharp && k2 == kFlat) a = kNone;
        else a = k2;
    }
    // These two respellings are the whole simplification; C flat and B sharp are left as they
    // stand.
    if (simplify) {
        if (s == 3 && a == kFlat) s = 2, a = kNone;         // F flat -> E
        else if (s == 2 && a == kSharp) s = 3, a = kNone;   // E sharp -> F
    }
    step = s;
    accidental = a;
}

int CTheory::TransposeNote(int& pos, int& accidental, int clef, int oldKey, int newKey, int mode) {
    // The note is turned into a sounding pitch under the old key and placed afresh under the new
    // one. Position 0, treble, F major with a natural gives 70 + 1 + 0 = 71, which in C major is
    // position 0 with no accidental.
    if (mode == 0) {
        int pitch, keyAcc;
        StaffPosToPitchAcc(pos, clef, oldKey, pitch, keyAcc);
        // The note's own accidental replaces the signature's.
        if (accidental != kNone) pitch = Clamp(pitch - AccSemis(keyAcc) + AccSemis(accidental), 0, 127);
        pos = PitchToStaffPos(pitch, clef, newKey);
        accidental = GetPitchAccidental(pitch, newKey);
        return 0;
    }
    const KeyRow& from = Key(oldKey);
    const KeyRow& to = Key(newKey);
    int degree = StaffPosToDegree(pos, clef, oldKey);
    int oldSig = from.signature[degree], newSig = to.signature[degree];
    if (accidental != kNone) {
        // Keep the deviation from the signature.
        int deviation = AccSemis(accidental) - AccSemis(oldSig);
        accidental = deviation == 0 ? kNone : AccidentalForDeviation(Clamp(AccSemis(newSig) + deviation, -2, 2));
    }
    pos += to.tonicStep - from.tonicStep;
    // When the tonics lie against the wanted direction, note and shift both move an octave. F to G
    // major gives 2; with mode -1 the position drops by 7 and the shift becomes -10. Equal tonics
    // keep a shift of 0 in both modes.
    int shift = to.tonic - from.tonic;
    if (mode < 0 && shift > 0) pos -= 7, shift -= 12;
    else if (mode > 0 && shift < 0) pos += 7, shift += 12;
    return shift;
}

void CTheory::TransposeSpelling(int& step, int& accidental, int fromKey, int toKey) {
    const KeyRow& from = Key(fromKey);
    const KeyRow& to = Key(toKey);
    int degree = Mod(step - from.tonicStep, 7);
    int s = Mod(to.tonicStep + degree, 7);
    // Swaps the old signature's share of the accidental for the new one. B flat from F to G major:
    // -1 + 1 + 0 = 0 on degree 3, which is plain C.
    int sum = AccidentalSign(accidental) - AccidentalSign(from.signature[degree]) + AccidentalSign(to.signature[degree]);
    // A sum of 2 or -2 is written on the neighbouring letter without a sign: F sharp from C major
    // to C sharp major gives 1 - 0 + 1 = 2, so F moves on to G.
    int a = kNone;
    if (sum == 1) a = kSharp;
    else if (sum == -1) a = kFlat;
    else if (sum == 2) s = Mod(s + 1, 7);
    else if (sum == -2) s = Mod(s - 1, 7);
    step = s;
    accidental = a;
}

int CTheory::TransposeStep(int& step, int& accidental, int interval) {
    int n = interval < 0 ? -interval : interval;
    if (n < 1 || n > kIntervalCount) return 0;
    const Interval& iv = kIntervals[n - 1];
    bool up = interval > 0;
    int s = step;
    // The target sound is fixed before the letter may be changed below, so the change affects the
    // spelling alone. E double sharp up by number 3 aims at 6 + 2 = 8; read from F, the new letter
    // is G at 7, and the result is G sharp.
    int target = StepToSemitone(s, accidental) + (up ? iv.semitones : -iv.semitones);
    // A double sharp on E or B (double flat on C or F) is read from the next (previous)
    // letter first, so the result needs no triple accidental; the sound stays.
    int letter = Mod(s, 7);
    if (up && accidental == kDoubleSharp && (letter == 2 || letter == 6)) s += 1;
    else if (!up && accidental == kDoubleFlat && (letter == 0 || letter == 3)) s -= 1;
    int ns = s + (up ? iv.steps : -iv.steps);
    // What the plain new letter lacks becomes the accidental. C down by number 2 aims at -1 and
    // lands on step -1, which also sounds -1, so the result is a written natural on the B below.
    int d = target - StepToSemitone(ns, kNone);
    if (d > 11) d -= 12;
    else if (d < -11) d += 12;
    step = ns;
    accidental = AccidentalForDeviation(d);
    return up ? iv.semitones : -iv.semitones;
}

// --- names -------------------------------------------------------------------------------------

char CTheory::GetNoteLetter(int step) {
    std::string text = LetterText(step, kLetters);
    return text.empty() ? '?' : text[0];
}

void CTheory::FormatNoteName(int step, int accidental, int style, std::string& out,
                             std::string* accidentalOut) {
    std::string name = LetterText(step, style);
    const char* sign = AccidentalText(accidental);
    if (style == kGerman && Mod(step, 7) == 6) {
        // German names: B flat is "B" and carries no sign; every other B is "H".
        if (accidental == kFlat) sign = "";
        else name = "H";
    }
    if (accidentalOut) {
        *accidentalOut = sign;
    } else {
        name += sign;
    }
    out = name;
}

void CTheory::FormatSpelledPitch(int pitch, int key, int style, std::string& out) {
    SpelledNote note;
    SpellPitch(pitch, key, note);
    FormatNoteName(note.step, note.accidental, style, out);
}

void CTheory::FormatPitchName(int pitch, std::string& out, std::string* accidentalOut) {
    SpelledNote note;
    SpellPitch(pitch, 0, note);
    FormatNoteName(note.step, note.accidental, g_platform.noteNameStyle, out, accidentalOut);
}

void CTheory::AppendOctave(int pitch, int key, int style, std::string& out) {
    std::string name;
    FormatSpelledPitch(pitch, key, style, name);
    out += name;
    // With an offset setting of 0, pitch 60 gets the number 3. ParseNoteName undoes this formula,
    // so the two must be changed together.
    out += std::to_string(pitch / 12 - 2 + g_platform.octaveNumberOffset);
}

int CTheory::ParseNoteName(const char* text, int style) {
    if (!text) return 0;
    const bool foldCase = !g_platform.noteNamesCaseSensitive;
    std::string s(text);
    // Once folded, a flat sign typed as "b" has become "B", which is why isFlatSign accepts the
    // capital in both modes.
    if (foldCase) UpperAscii(s);

    int step = -1;
    std::size_t used = 0;
    bool germanB = false;  // the letter B in German names
    for (int i = 0; i < 7 && step < 0; ++i) {
        std::string letter = LetterText(i, style);
        if (foldCase) UpperAscii(letter);
        // An empty resource string would match at the start of whatever was typed, so it is passed
        // over.
        if (!letter.empty() && s.compare(0, letter.size(), letter) == 0) {
            step = i;
            used = letter.size();
            germanB = style == kGerman && i == 6;
        }
    }
    if (step < 0 && style == kGerman && !s.empty() && s[0] == 'H') step = 6, used = 1;
    // Text that starts with no note name is read as a number: "64" gives 64, and text without a
    // leading number gives 0.
    if (step < 0) return Clamp(std::atoi(text), 0, 127);

    const char* rest = s.c_str() + used;
    auto isFlatSign = [&](char c) { return c == 'B' || (!foldCase && c == 'b'); };
    int pitch = kMajorSemitones[step];
    // German: a B not followed by another flat sign or a sharp is B flat.
    if (germanB && !isFlatSign(*rest) && *rest != '#') pitch -= 1;
    if (*rest == '#') {
        pitch += 1;
        ++rest;
    } else if (isFlatSign(*rest)) {
        pitch -= 1;
        ++rest;
    }
    bool negative = rest[0] == '-' && std::isdigit(static_cast<unsigned char>(rest[1]));
    if (negative || std::isdigit(static_cast<unsigned char>(*rest))) {
        long octave = std::strtol(rest, nullptr, 10);
        // Limiting the octave keeps the multiplication by 12 inside int; the final Clamp then
        // brings the pitch into 0-127.
        if (octave > 100) octave = 100;
        if (octave < -100) octave = -100;
        // With an offset setting of 0, "C3" gives (3 + 2) * 12 = 60. A name without an octave
        // number skips this and stays in the lowest octave.
        pitch += (int(octave) + 2 - g_platform.octaveNumberOffset) * 12;
    }
    return Clamp(pitch, 0, 127);
}
