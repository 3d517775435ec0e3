// The transcription engine: the performance notes of one voice of a track, over a range of
// bars, become notes, rests, chords, voices, ties, staccato and tenuto marks, tuplets and beams
// in those bars. Recording, MIDI import and the notate command set it up once (Setup) and run
// it once per track and voice (Run). Everything happens on the UI thread, in place, in the
// bars of the track; no pointer into a bar's run is kept across an insertion (the engine holds
// records by bar and byte offset, or copies of them).
//
// Times are ticks, 480 per quarter, from the start of the bar unless said otherwise. Rounding
// is truncating division everywhere, as the quantiser's rule gives it.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class CBarItem;
class CRawNote;
class CScore;
class CTrkBar;
class NoteHead;

namespace transcribe {

// What a bar gives the splitting of a duration: its meter length and beat, the meter's
// numerator and denominator, and whether it is the score's last bar (a note ends there).
struct BarTerms {
    int length = 1920;
    int beat = 480;
    int numerator = 4;
    int denominator = 4;
    bool last = false;
};

// One written piece of a played note: start and length in its bar, the bar, the ties that
// arrive and leave, and the articulation the played length earns.
struct DurationPiece {
    int start = 0;
    int length = 0;
    int bar = 0;
    bool tieIn = false;
    bool tieOut = false;
    bool staccato = false;
    bool tenuto = false;
};

// The settings the splitting reads: the grid and half grid (grid / 2 - 1), the articulation
// flags (bit 0 staccato, bit 1 tenuto) and their percentages.
struct SplitSettings {
    int grid = 120;
    int halfGrid = 59;
    int flags = 0;
    int staccatoValue = 50;
    int tenutoValue = 90;
};

// The grid point of a tick: u = t + halfGrid - 1, then u minus its remainder by the grid
// (truncating, so negative values move toward zero).
int Quantize(int t, int grid, int halfGrid);
// The same on a lattice of q ticks: (x + q/2 - 1) minus its remainder by q.
int Snap(int x, int q);

// The written pieces of a note played from playedStart to playedEnd, notated from p (ticks in
// bar `bar`) and free up to `limit` (ticks counted from that bar's start), with each bar's
// terms from `terms`. Pieces are appended to `out`; returns their number, or -1 when the note
// would need an unbounded number of pieces (damage in the terms).
int SplitDuration(const SplitSettings& settings, const std::function<BarTerms(int)>& terms, int bar, int p, int limit,
                  int playedStart, int playedEnd, std::vector<DurationPiece>* out);

}  // namespace transcribe

// The one transcription engine of the program (g_edit.transcriber).
class Transcriber {
public:
    enum : int { kDone = 0, kCancelled = 1, kOutOfMemory = 100 };

    // Stores the score, the grid (and half grid), the three flags, and last bar = -1. The
    // splitting's articulation settings and the tuplet switch come from the preferences.
    void Setup(CScore* score, int grid, bool allNotes, bool beam, bool voices);
    // Transcribes voice `voice` of a track from firstBar to lastBar (clamped to the score):
    // kDone, kCancelled (the progress dialog's Cancel, before the next bar) or kOutOfMemory
    // (the bars already finished stay transcribed).
    int Run(int track, int firstBar, int lastBar, int voice);
    // Places the ties of the notes of a track's bars (after the bars are respaced).
    void PlaceTies(int track, int firstBar, int lastBar);
    // The last bar the latest run wrote into (a note held past the range's last bar writes its
    // continuation into the bars after it); -1 before any run.
    int LastBarWritten() const { return lastBarWritten; }
    int Quantize(int t) const { return transcribe::Quantize(t, grid, halfGrid); }

    // Settings read by Setup from the preferences; tests may change them after Setup.
    bool tuplets = true;
    transcribe::SplitSettings split;

    // The grid and flags of the current setup.
    int grid = 120;
    int halfGrid = 59;
    bool allNotes = false;
    bool beam = false;
    bool voices = false;
    // In the voices mode, the voices besides its own that a run may give notes to, notate and
    // exchange (bit v for voice v): all of them unless the caller keeps some out, as MIDI import
    // keeps out the voices of a track's other channels. Setup gives all of them.
    std::uint8_t freeVoices = 0xFF;
    // A caller that runs several tracks over the same bars sets this after Setup: a run then
    // leaves the respacing of its bars and the placing of their ties to the caller, which
    // respaces each bar once after the last track's run and then places every track's ties
    // (PlaceTies). Every run then notates its track on the spacing the bars had before the
    // first run, so no track's notes, ties and beams depend on which tracks were run before it.
    bool respaceLater = false;

private:
    struct VoiceSlot {
        int start = 0;
        int end = 0;        // 0 free; kInUse in use in this bar (pass C)
        int staffPos = 0;   // average staff position of the note last placed
    };
    static constexpr int kInUse = 32767;

    CScore* score = nullptr;
    int track = 0;
    int voice = 0;
    int lastBar = -1;
    std::int32_t barStart = 0;
    VoiceSlot slots[8];
    bool exchangeNext = false;
    int firstBar = 0;
    int lastBarWritten = -1;

    CTrkBar* TrkBar(int bar);
    transcribe::BarTerms Terms(int bar);
    bool Wanted(CBarItem* item, int v);
    int VoicesIn(int bar);
    // The voices the transcription used in the bar, kept by its track bar (0 without one).
    int TranscribedVoices(int bar);
    // Whether the run may use voice v: its own voice, or one of the free voices.
    bool Mine(int v) const { return v == voice || ((freeVoices >> (v & 7)) & 1) != 0; }

    bool QuantizeStarts(int bar);
    void OrderHeads(int bar);
    bool FormChords(int bar);
    bool MergeIntoChord(int bar, std::ptrdiff_t target, std::ptrdiff_t source);
    void AssignVoices(int bar);
    bool SpellVoice(int bar, int v, bool* used);
    bool BuildNotes(std::vector<std::uint8_t>& note, const std::vector<transcribe::DurationPiece>& pieces);
    void MakeNote(CBarItem* record, int bar, int time, int length);
    // A new note's stem: automatic while the bar uses fewer than two voices, else up in voices 0
    // and 4 and down in the others.
    void DecideStem(CBarItem* note, int bar);
    // The staff position a head takes at a column of its bar: the one it has, unless no
    // accidental reaches its pitch from there under the clef and key in force (a clef change
    // since the head was spelled), then the one its pitch gives, as the accidentals' pass would
    // write it. Heads drawn on another staff and heads of a staff that is not a standard one keep
    // theirs.
    int SpelledPosition(int bar, int time, const NoteHead* head);
    // The ties of the note's marked heads to its next piece, whose heads stand at `endY` (one
    // per head of the note, read for the marked ones).
    bool TieToNext(int bar, std::ptrdiff_t note, int endTime, int endPosition, const std::vector<int>& endY);
    // A note notated at its bar's start that a tie from the bar before arrives at (a played
    // note's continuation) takes those ties' ends to the column its bar's spacing gave it: the
    // finders match a tie's end by column, and a tie they miss loses its end note's mark.
    void MeetArrivingTies(int bar, std::ptrdiff_t note);
    void ExchangeVoices(int bar);

    // Tuplet detection (TranscriberTuplets.cpp).
    struct TupletSlot {
        int start = 0;
        int length = 0;
        std::ptrdiff_t item = -1;  // offset in the bar's run; -1 an empty slot
    };
    struct TupletCandidate {
        int count = 0;
        int windowStart = 0, windowEnd = 0, window = 0;
        int normal = 4;
        TupletSlot slot[9];
    };
    bool FindTuplets(int bar);
    bool MergeEqualStarts(int bar, int w);
    bool TestTuplet(int bar, TupletCandidate& c);
    bool WriteTuplet(int bar, TupletCandidate& c);
    bool ApplyTuplets(int bar, int v);
};

// The edit subsystem's globals: the one transcription engine, the paste options (six bytes used
// of sixteen, zero at start, kept while the program runs) and what other dialogs keep between
// runs.
struct EditGlobals {
    Transcriber transcriber;
    std::uint8_t pasteOptions[16] = {};
    // The multi-bar rest dialog's last "show the range" choice (bit 0), which a new rest takes.
    std::uint8_t multiRestOption = 0;
    // The dynamic and hairpin dialogs' scope choices (0 the item, 1 its track, 2 every track).
    int dynamicScope = 0;
    int hairpinScope = 0;
    // The item playback dialog's "set note duration" check: whether a slur's edit gives the notes
    // under it the slur's duration percentage.
    std::uint8_t slurDurationOn = 0;
    // Carry-through: an accidental set while a mouse button is held also goes on the voice's
    // later notes of the bar at the same staff position (off unless set).
    std::uint8_t carryAccidentals = 0;
    // The enclosure dialog's apply-to-all choice.
    int enclosureApplyToAll = 0;
    // Grace timing: 0, a note made wholly grace plays before its time; otherwise on its time,
    // the voice's later notes and rests played that much later (off unless set).
    std::uint8_t graceTiming = 0;
    // The key signature dialog's choices, kept between runs: how the old key is cancelled (0
    // none, 1 all, 2 only the changed accidentals), every staff or the current one, transposing
    // the notes and in which direction (1 up), a courtesy key at a system break, the key before
    // (1) or after the barline; the key last chosen and the direction the operation moved the
    // notes (+1, -1, 0).
    struct KeySigChoices {
        std::int16_t naturals = 2;
        std::uint8_t allStaves = 1;
        std::uint8_t up = 1;
        std::uint8_t courtesy = 1;
        std::uint8_t transpose = 0;
        std::uint8_t beforeBarline = 0;
        std::int16_t chosenKey = 0;
        std::int16_t direction = 0;
    } keySig;
    // The page layout dialog's choices, kept between runs: systems per page and bars per system
    // (0 systems: not asked yet, the document's values come first), whether each applies, and
    // whether the pages after the shown one take them too.
    struct PageLayoutChoices {
        std::uint8_t applySystems = 0;
        std::int16_t systems = 0;
        std::uint8_t applyBars = 0;
        std::int16_t bars = 0;
        std::uint8_t toRemainingPages = 0;
    } pageLayout;
    // The staff respacing dialog's choices: the spacing between staves, staff groups and groups
    // (twentieths of a point; 0 group spacing: not asked yet), and whether the staves avoid
    // collisions, the systems stretch to the page bottom and the pages after the current one
    // take the spacings too.
    struct RespaceChoices {
        std::int16_t staff = 0, staffGroup = 0, group = 0;
        std::uint8_t toPageBottom = 0, avoidCollisions = 0, allRemainingPages = 0;
    } respace;
    // The page size dialog's choice: the score reflows when the page changes (on at start).
    std::uint8_t relayoutOnPageSize = 1;
    // The repeat dialog's choices: a winged repeat barline, and how many times an end repeat
    // plays (1-99).
    std::uint8_t repeatWinged = 0;
    std::int32_t repeatCount = 1;
    // The transpose dialog's choices: the direction (1 up), scale steps (1) or a named interval
    // (0), the step count 0-7 and the interval's place 0-17 in the interval list.
    struct TransposeChoices {
        std::uint8_t up = 1;
        std::uint8_t diatonic = 1;
        std::int16_t diatonicIndex = 7;
        std::int16_t chromaticIndex = 7;
    } transpose;
    // The quantise dialog's choices: the grid (960 >> resolution ticks, two thirds of it for
    // triplets), what moves, and the strength, swing, capture window (percent) and offset (ticks).
    struct QuantizeChoices {
        std::int16_t resolution = 3;
        std::int16_t triplet = 0;
        std::int16_t changeStart = 1;
        std::int16_t changeDuration = 1;
        std::int16_t strength = 90;
        std::int16_t swing = 50;
        std::int16_t window = 100;
        std::int16_t offset = 0;
    } quantize;
    // The humanise dialog's ranges (0: that variation off): start and length in ticks, velocity
    // steps, tempo in hundredths of a beat per minute.
    struct HumanizeChoices {
        std::int32_t start = 10;
        std::int32_t end = 10;
        std::int32_t velocity = 10;
        std::int32_t tempo = 4;
    } humanize;
    // The stem length the stem dialog sets, in quarter staff spaces (14 the default).
    std::int16_t stemLength = 14;
    // What the playback time and tablature dialogs keep while the program runs (nothing stores
    // them). Each value applies only when its box is ticked; the play box always applies (unticked
    // mutes). The duration is in ticks, the velocity 0 until the dialog first opens (it shows 80).
    struct PlaybackTimeChoices {
        std::uint8_t applyOffset = 0;
        std::int16_t offset = 0;
        std::uint8_t play = 0;
        std::uint8_t applyDuration = 0;
        std::int16_t duration = 720;
        std::uint8_t applyRoll = 0;
        std::int16_t rollStart = 0, rollEnd = 0;
        std::uint8_t applyVelocity = 0;
        std::int16_t velocity = 0;
    } playbackTime;
    // The frets one hand position covers, whether tablature notes show stems and flags, and
    // whether ties, glissandi and slurs are copied with them.
    struct TablatureChoices {
        std::int16_t fingerSpan = 4;
        std::int16_t showStems = 1;
        std::int16_t copyLines = 0;
    } tablature;
    // The modify dialog's choices, kept while the program runs: the operation (0 set, 1 scale,
    // 2 add, 3 the smaller, 4 the larger, 5 legato) and the target (0 duration, 1 key velocity,
    // 2 release velocity) last chosen; per target and operation the value shown (for durations
    // other than scale and legato the beats) and the "-" sign; per operation the ticks of a
    // duration. All zero until the dialog first opens, which puts in the first-use values.
    struct ModifyChoices {
        static constexpr int kTargets = 3, kOperations = 6;
        std::int16_t operation = 0;
        std::int16_t target = 0;
        std::int16_t value[kTargets][kOperations] = {};
        std::int16_t ticks[kOperations] = {};
        std::uint8_t negative[kTargets][kOperations] = {};
    } modify;
    // The modify controllers dialog's choices, kept while the program runs: renumber from one
    // controller to another, and change the value by setting it or scaling it (percent).
    struct ModifyCtrlChoices {
        std::uint8_t renumber = 0;
        std::int16_t from = 0, to = 0;
        std::uint8_t changeValue = 1;
        std::int16_t mode = 1;
        std::int16_t setValue = 0;
        std::int16_t percent = 100;
    } modifyCtrl;
};
extern EditGlobals g_edit;
void ResetEditGlobals();
