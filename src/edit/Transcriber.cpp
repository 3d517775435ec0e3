/*
 * Turns recorded performance notes of one track into written notation over a range of bars. Run
 * drives it after Setup: pass A moves starts to the grid and merges chords over the whole range,
 * pass B hands out voices, and pass C notates bar by bar. For each voice SpellVoice lifts the
 * performance notes out, SplitDuration cuts their lengths into tied pieces, and BuildNotes writes
 * the pieces back. The passes share barStart, the voice slots, lastBar, which grows when a note
 * rings on, and the scratch bit, which marks what the current bar's pass has made.
 */
#include "edit/Transcriber.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/Exceptions.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/NoteSize.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/Beaming.h"
#include "notation/Note.h"
#include "notation/NoteBase.h"
#include "notation/Rest.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"
#include "platform/StdDlg.h"
#include "platform/Theory.h"

EditGlobals g_edit;

void ResetEditGlobals() { g_edit = EditGlobals{}; }

namespace {
// Initialising this constant is what registers the reset, during static initialisation; its value
// is not read.
[[maybe_unused]] const bool editGlobalsResetRegistered = fw::RegisterGlobalsReset(&ResetEditGlobals);
}

// --- the quantiser and the splitting -------------------------------------------------------------

namespace transcribe {

// Rounds t to a multiple of grid, with the turning point set by halfGrid. With grid 120 and
// halfGrid 59, t = 61 gives u = 119 and returns 0, while t = 62 gives u = 120 and returns 120. The
// remainder of a negative u is negative, so values below zero round toward zero; callers that need
// a time clamp the result. A grid of 0 or less returns t as it is.
int Quantize(int t, int grid, int halfGrid) {
    if (grid <= 0) return t;
    const int u = t + halfGrid - 1;
    return u - u % grid;
}

// Like Quantize, but the half step comes from q itself, so the turning point lies elsewhere: with
// q = 120, 60 returns 0 and 61 returns 120.
int Snap(int x, int q) {
    if (q <= 0) return x;
    const int u = x + q / 2 - 1;
    return u - u % q;
}

// Cuts a note that starts at tick p of a bar into written pieces and appends them to out,
// returning how many it added or -1 when it gives up. limit is the tick the note may not pass,
// usually the next start in the voice; limit and end count from the start of the current bar and
// are rebased at each bar line. Example with grid 120, bar 1920, beat 480 in 4/4: a note from 120
// to 1080 becomes 120-480, 480-960 and 960-1080, so that the beats stay visible.
int SplitDuration(const SplitSettings& s, const std::function<BarTerms(int)>& termsOf, int bar, int p, int limit,
                  int playedStart, int playedEnd, std::vector<DurationPiece>* out) {
    const int grid = s.grid > 0 ? s.grid : 1;
    const int half = s.halfGrid;
    BarTerms terms = termsOf(bar);
    bool odd = false, compound = false;
    int barLength = 0, beat = 0, halfBeat = 0, group = 0;
    // Loads the metre of the current bar, and runs again at each bar line because the metre may
    // change. 8/8 is grouped in doubled beats. Otherwise, from denominator 8 up, a numerator
    // divisible by 3 is compound and grouped in three beats: 6/8 with a beat of 240 gives a group
    // of 720. The lower bounds of 1 keep the divisions below from dividing by zero.
    auto take = [&] {
        barLength = std::max(terms.length, 1);
        beat = std::max(terms.beat, 1);
        if (terms.numerator == 8 && terms.denominator == 8) {
            beat *= 2;
        } else if (terms.denominator >= 8) {
            if (terms.numerator % 2) odd = true;
            if (terms.numerator % 3 == 0) compound = true;
        }
        halfBeat = std::max(beat / 2, 1);
        group = compound ? 3 * beat : beat;
    };
    take();

    const int playedLength = playedEnd - playedStart;
    int end = std::min(limit, Quantize(playedEnd, grid, half));
    // A note that rounds to nothing still gets one grid step.
    if (end == p) end = p + grid;
    // The overhang is what was played past the rounded end. It is measured before the end is moved
    // below and keeps that value, so the first piece can still be lengthened after the move.
    const int overhang = std::max(0, playedEnd - end);
    // When the end was rounded down and there is room, an end on an odd grid step moves on to the
    // next even one, which avoids a short tied remainder. With grid 120, a note played 0 to 170
    // rounds to 120, m is 1, and the end becomes 240. Long notes, of eight grid steps or more, may
    // move two steps instead.
    if (end + grid <= limit && playedEnd > end && !(compound && playedLength < grid * 2 / 3)) {
        const int m = (end % (4 * grid)) / grid;
        if (m == 1 || m == 3)
            end += grid;
        else if (overhang > 0 && end + 2 * grid <= limit && playedLength >= 8 * grid)
            end += 2 * grid;
    }

    const int before = int(out->size());
    // The length for the staccato and tenuto test is rounded once for the whole note, not for each
    // piece.
    const int played = Quantize(playedLength, grid, half);
    bool first = true;
    bool tieIn = false;
    for (int guard = 0;; ++guard) {
        // The cap guards against a split that makes no headway; SpellVoice passes the -1 on as a
        // failure of the run.
        if (guard > 4096) return -1;
        const int k = p / group;
        const int nextGroup = (k + 1) * group;
        int len = std::min(end, barLength) - p;
        bool shorten = true;
        // Only the first piece is lengthened, and only when the note ends in this bar with an
        // overhang and free room after it. The note played 0 to 170 above has end 240; its length
        // of 240 is below the group of 480, so it doubles to 480. It is then written as one plain
        // value, which the staccato test can mark as short.
        if (first && overhang > 0 && p + len < limit && end <= barLength) {
            if (p % group != 0) {
                if (p % (2 * grid) == 0 && p + grid <= limit) len += grid;
            } else if (len < group || overhang < half) {
                if (p + 2 * len <= limit)
                    len *= 2;
                else if (p + grid <= limit)
                    len += grid;
            } else {
                // A note of at least one group with a clear overhang runs on to the next group
                // boundary, but not past the bar line or the limit. Here end itself moves, so the
                // cuts below work with the longer note.
                int boundary = (end / group + 1) * group;
                boundary = std::min({boundary, barLength, limit});
                if (boundary > p) end = boundary;
                len = end - p;
            }
            // A piece never crosses its bar line.
            len = std::min(len, barLength - p);
        }
        // The note reaches the next group boundary, so the piece is cut where the beat has to
        // show. This also takes back a doubling that went too far: with p = 0, end = 480 and group
        // 480, a length doubled to 960 is cut to 480 again.
        if (end >= nextGroup) {
            int cut = nextGroup;
            const bool onGroup = p % group == 0;
            if (compound && onGroup) {
                shorten = false;
                cut = end - end % group;
            } else if (!compound && onGroup) {
                // A piece that starts on a beat may cover several. It runs to the end if that is a
                // beat, else to the last beat boundary when it spans two or more. From an
                // even-numbered beat it may also take one and a half: with group 480, 0 to 720
                // stays one piece, but 480 to 1200 is cut at 960.
                shorten = false;
                if (end % group == 0)
                    cut = end;
                else if (end >= nextGroup + group)
                    cut = end - end % group;
                else if (k % 2 == 0 && end >= nextGroup + group / 2)
                    cut = nextGroup + group / 2;
            } else if (!compound) {
                // A plain syncopation stays whole: starting on the half beat of an even-numbered
                // beat, 240 to 720 with group 480 is written as one piece of 480 and not as two
                // tied ones of 240.
                if (p % halfBeat == 0 && k % 2 == 0 && end >= nextGroup + group / 2) cut = nextGroup + group;
            }
            len = std::min(len, cut - p);
        } else if (odd && p % beat == 0) {
            shorten = false;
        }
        if (shorten && len > 0) {
            // Finds the largest doubling of the grid on which both ends of the piece lie, then
            // keeps the piece inside a block of four such steps. For 120 to 480 with grid 120 the
            // step stays 120 and the block ends at 480, so the piece fits.
            int step = grid;
            while (step < (1 << 20) && p % (2 * step) == 0 && (p + len) % (2 * step) == 0) step *= 2;
            const int blockEnd = compound ? p + 4 * step : (p / (4 * step) + 1) * (4 * step);
            len = std::min(len, blockEnd - p);
        } else if (!shorten && odd && terms.denominator == 8) {
            len = std::min(len, 2 * nextGroup - p);
        }
        // The longest pieces are fixed at 2880 and 1920. A length of 2400 is written as 1920, and
        // the remaining 480 follows as a tied piece.
        if (len > 2880)
            len = 2880;
        else if (len > 1920)
            len = 1920;
        if (len <= 0) {
            // Nothing left to write in this bar (a limit at the bar's start): the note ends.
            if (int(out->size()) > before) out->back().tieOut = false;
            break;
        }

        DurationPiece piece;
        piece.start = p;
        piece.length = len;
        piece.bar = bar;
        piece.tieIn = tieIn;
        // The values are percentages of the written length, rounded. For a piece of 480 and a
        // staccato value of 50 the bound is (24000 + 50) / 100 = 240, so a played length of 120
        // counts as staccato. The piece must also start on a multiple of half its length.
        if (len > 120 && len <= 480 && p % std::max(len / 2, 1) == 0) {
            if ((s.flags & 1) && played <= (len * s.staccatoValue + 50) / 100) piece.staccato = true;
            if ((s.flags & 2) && played >= (len * s.tenutoValue + 50) / 100) piece.tenuto = true;
        }
        p += len;
        bool done = p >= end;
        // At the bar line the position starts again at 0, and end and limit lose the length of the
        // bar just left, which is why this comes before take() loads the next metre. With a bar of
        // 1920, an end of 2400 becomes 480. In the last bar the note is cut off instead, with no
        // tie out.
        if (!done && p >= barLength) {
            if (!terms.last) {
                p = 0;
                end -= barLength;
                limit -= barLength;
                ++bar;
                terms = termsOf(bar);
                take();
            } else {
                done = true;
            }
        }
        piece.tieOut = !done;
        tieIn = !done;
        out->push_back(piece);
        first = false;
        if (done) break;
    }
    // out may already hold pieces of the caller, so only those added here are counted.
    return int(out->size()) - before;
}

}  // namespace transcribe

// --- helpers ------------------------------------------------------------------------------------

namespace {

using transcribe::BarTerms;
using transcribe::DurationPiece;

constexpr int kPerf = CRawNote::kType;  // 112
constexpr int kNote = CNote::kType;     // 144
constexpr int kRest = 128;

bool Live(const CBarItem* item) { return item && !item->IsRemoved(); }
// A record of type 255 closes the run of items, so each walk over a bar stops at it or at null.
bool IsEnd(const CBarItem* item) { return !item || item->TypeCode() == 255; }

CBarItem* First(CTrkBar* tb) { return tb ? tb->GetItems() : nullptr; }
CBarItem* Next(CBarItem* item) { return item->NextItem(); }

// The items of a bar lie one after another in one block that can move when a record is inserted or
// resized. Code that changes a bar therefore keeps byte offsets instead of pointers. An offset
// finds its record again only while nothing before it has changed size.
std::ptrdiff_t OffsetOf(CTrkBar* tb, const CBarItem* item) {
    return reinterpret_cast<const std::uint8_t*>(item) - reinterpret_cast<const std::uint8_t*>(tb->GetItems());
}
CBarItem* RecordAtOffset(CTrkBar* tb, std::ptrdiff_t at) {
    return reinterpret_cast<CBarItem*>(reinterpret_cast<std::uint8_t*>(tb->GetItems()) + at);
}

CRawNote* AsTranscribedNote(CBarItem* item) { return static_cast<CRawNote*>(item); }
// The head count is capped by the room in the record, so a count field that is too large does not
// lead the loops over the heads past the record's end.
int HeadsOf(CBarItem* item) {
    const int room = (item->RecordSizeField() - CRawNote::kHeads) / NoteHead::kSize;
    return std::max(0, std::min<int>(AsTranscribedNote(item)->HeadCountField(), room));
}
int Head0Offset(CBarItem* item) { return HeadsOf(item) ? AsTranscribedNote(item)->Head(0)->StartOffset() : 0; }
int Head0Duration(CBarItem* item) { return HeadsOf(item) ? AsTranscribedNote(item)->Head(0)->Duration() : 0; }
// Average play start and end over the heads (time included), integer division.
int AveragePlayStart(CBarItem* item) {
    const int n = HeadsOf(item);
    // Without heads both averages return the item's own time, which makes the played length 0.
    if (!n) return item->TimeField();
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += item->TimeField() + AsTranscribedNote(item)->Head(k)->StartOffset();
    return sum / n;
}
int AveragePlayEnd(CBarItem* item) {
    const int n = HeadsOf(item);
    if (!n) return item->TimeField();
    int sum = 0;
    for (int k = 0; k < n; ++k) {
        const NoteHead* h = AsTranscribedNote(item)->Head(k);
        sum += item->TimeField() + h->StartOffset() + h->Duration();
    }
    return sum / n;
}
int AverageStaffPos(CBarItem* item) {
    const int n = HeadsOf(item);
    if (!n) return 0;
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += AsTranscribedNote(item)->Head(k)->Position();
    return sum / n;
}
// Callers use this with the opposite of a change to the item's time, so that the heads go on
// sounding when they were played: an item moved from 130 to 120 has its start offsets raised by
// 10.
void ShiftStarts(CBarItem* item, int by) {
    for (int k = 0; k < HeadsOf(item); ++k) {
        NoteHead* h = AsTranscribedNote(item)->Head(k);
        h->SetStartOffset(std::int16_t(h->StartOffset() + by));
    }
}
// Removal is only a flag here. The record keeps its place and size, so a walk in progress and the
// stored offsets stay valid.
void SetRemoved(CBarItem* item, bool on) {
    item->SetFlagsB(on ? std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit)
                       : std::uint8_t(item->FlagsB() & ~CBarItem::kRemovedBit));
}
void SetSelectedBit(CBarItem* item, bool on) {
    item->SetFlagsB(on ? std::uint8_t(item->FlagsB() | CBarItem::kSelectedBit)
                       : std::uint8_t(item->FlagsB() & ~CBarItem::kSelectedBit));
}
std::vector<std::uint8_t> CopyOf(const CBarItem* item) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(item);
    return std::vector<std::uint8_t>(b, b + item->RecordSizeField());
}
// The view points into the vector, so it holds only until the vector is resized or destroyed.
CBarItem* View(std::vector<std::uint8_t>& bytes) { return reinterpret_cast<CBarItem*>(bytes.data()); }

// Owns a buffer of records for the length of a call.
struct OwnBuffer {
    HandleBuffer buffer;
    ~OwnBuffer() { buffer.Free(); }
};

// A failure to get memory inside the engine ends the run with 100.
struct OutOfMemory {};

// Head k of a note to its next enharmonic spelling under the clef and key where the note
// stands: the head alone carries the head mark that the note's respelling reads; the mark is
// cleared afterwards and the other heads keep theirs.
void RespellMarkedHead(CTrkBar* tb, CBarItem* note, int k) {
    const int count = HeadsOf(note);
    std::vector<bool> hadMark(static_cast<std::size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        NoteHead* h = AsTranscribedNote(note)->Head(i);
        hadMark[std::size_t(i)] = h->IsSelected();
        h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, i == k);
    }
    tb->SetCurrent();
    note->RespellSelected();
    for (int i = 0; i < count; ++i)
        AsTranscribedNote(note)->Head(i)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, i != k && hadMark[std::size_t(i)]);
}

// The spelling of a chord's merged heads: of two heads on one staff position the one with an
// accidental is respelled (the first when both have one); a chord with sharps and flats
// respells one kind (the sharps in a flat key, else the flats) and the heads that share a staff
// position with them. The note is recalculated when anything changed.
void RespellMergedHeads(CTrkBar* tb, CBarItem* note) {
    const int count = HeadsOf(note);
    if (count < 2) return;
    CRawNote* n = AsTranscribedNote(note);
    bool changed = false;
    std::vector<bool> respelled(std::size_t(count), false);
    // Each head is respelled at most once, so two clashing heads never swap back and forth.
    auto clash = [&]() -> int {
        // Looks for a pair on one staff position and returns the head to respell, passing over
        // heads already done. Each round of the loop below marks one more head, so it ends after
        // at most as many rounds as there are heads.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                if (n->Head(i)->Position() != n->Head(j)->Position()) continue;
                if (n->Head(i)->Accidental() && !respelled[std::size_t(i)]) return i;
                if (n->Head(j)->Accidental() && !respelled[std::size_t(j)]) return j;
            }
        return -1;
    };
    for (int k = clash(); k >= 0; k = clash()) {
        RespellMarkedHead(tb, note, k);
        respelled[std::size_t(k)] = true;
        changed = true;
    }
    // The accidentals are read only now, because respelling the clashing heads may have changed
    // them.
    bool sharps = false, flats = false;
    for (int i = 0; i < count; ++i) {
        sharps = sharps || n->Head(i)->Accidental() == CTheory::kSharp;
        flats = flats || n->Head(i)->Accidental() == CTheory::kFlat;
    }
    if (sharps && flats) {
        int clef = 0, key = 0;
        tb->GetClefAndKeyAt(note->PositionField(), &clef, &key);
        // Keys 1 to 7 count as flat keys. In key 3 a chord with both kinds has its sharps
        // respelled; in key 0 it has its flats respelled.
        const bool flatKey = key >= 1 && key <= 7;
        const int kind = flatKey ? CTheory::kSharp : CTheory::kFlat;
        // The heads are all chosen before the first is respelled, since respelling changes the
        // accidentals and positions that the choice is read from.
        std::vector<bool> take(std::size_t(count), false);
        for (int i = 0; i < count; ++i) {
            if (n->Head(i)->Accidental() != kind) continue;
            take[std::size_t(i)] = true;
            for (int j = 0; j < count; ++j)
                if (j != i && n->Head(j)->Position() == n->Head(i)->Position()) take[std::size_t(j)] = true;
        }
        for (int i = 0; i < count; ++i)
            if (take[std::size_t(i)]) RespellMarkedHead(tb, note, i);
        changed = true;
    }
    if (changed) note->LayoutChord();
}

}  // namespace

// --- set-up and the run ---------------------------------------------------------------------------

void Transcriber::Setup(CScore* s, int g, bool all, bool b, bool v) {
    // Must run before Run. It also puts freeVoices and respaceLater back to their defaults, so
    // values set for these before the call are lost. With grid 120 halfGrid becomes 59, the
    // tolerance that the passes use for starts and ends.
    score = s;
    grid = g > 0 ? g : 1;
    halfGrid = grid / 2 - 1;
    allNotes = all;
    beam = b;
    voices = v;
    freeVoices = 0xFF;
    respaceLater = false;
    lastBar = -1;
    lastBarWritten = -1;
    tuplets = g_preferences.Byte(Preferences::kTuplets) != 0;
    split.grid = grid;
    split.halfGrid = halfGrid;
    split.flags = g_preferences.Byte(Preferences::kRecordFlags);
    split.staccatoValue = g_preferences.Byte(Preferences::kStaccatoValue);
    split.tenutoValue = g_preferences.Byte(Preferences::kTenutoValue);
}

// Returns null for a bar outside the score. Code that inserts into a bar fetches the bar again
// here or goes through offsets, and does not hold on to item pointers.
CTrkBar* Transcriber::TrkBar(int bar) {
    if (!score || bar < 0 || bar >= score->GetBarCount()) return nullptr;
    return score->GetTrkBar(track, bar);
}

transcribe::BarTerms Transcriber::Terms(int bar) {
    BarTerms t;
    CBar* b = score && bar >= 0 && bar < score->GetBarCount() ? score->GetBar(bar) : nullptr;
    if (!b) {
        // Past the score: the note ends at the last bar, which says so.
        t.last = true;
        return t;
    }
    t.length = b->GetMeterLength();
    t.beat = b->GetBeatLength();
    t.numerator = b->GetMeter()->GetNumerator();
    t.denominator = b->GetMeter()->GetDenominator();
    // The last bar by index counts as last even without its own mark, so no split asks for a bar
    // behind it.
    t.last = b->IsLast() || bar + 1 >= score->GetBarCount();
    return t;
}

// Picks the notes a run may touch. Unless all notes are taken only selected ones count, which is
// why copies moved or carried into another bar are given the selected bit.
bool Transcriber::Wanted(CBarItem* item, int v) {
    return Live(item) && item->TypeCode() == kPerf && item->VoiceField() == v && (allNotes || item->IsSelectedBit());
}

int Transcriber::VoicesIn(int bar) {
    CTrkBar* tb = TrkBar(bar);
    if (!tb) return 0;
    bool used[8] = {};
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
        if (!Live(i)) continue;
        const int c = i->TypeCode();
        if (c == kPerf || c == kNote || c == kRest) used[i->VoiceField() & 7] = true;
    }
    return int(std::count(used, used + 8, true));
}

int Transcriber::TranscribedVoices(int bar) {
    CTrkBar* tb = TrkBar(bar);
    return tb ? tb->GetTranscribedVoices() : 0;
}

// Runs the passes for one track, with bars clipped to the score; an empty range counts as done. A
// cancel or a failure leaves the bars changed so far as they are, skips the respacing and tie
// placing, and leaves lastBarWritten at -1.
int Transcriber::Run(int trackIndex, int first, int last, int runVoice) {
    lastBarWritten = -1;
    if (!score) return kDone;
    track = trackIndex;
    voice = runVoice & 7;
    firstBar = std::max(first, 0);
    last = std::min<int>(last, score->GetBarCount() - 1);
    if (track < 0 || track >= score->GetTrackCount() || firstBar > last) return kDone;
    for (VoiceSlot& s : slots) s = VoiceSlot{};
    if (!voices) slots[voice].end = kInUse;
    exchangeNext = false;
    try {
        // Pass A: starts to the grid, heads ordered, chords formed.
        barStart = 0;
        // Pass A has to go forward through the bars, because QuantizeStarts may move a note that
        // rounds up to the bar line into the next bar. That bar is then quantised, ordered and
        // merged with the newcomer in it.
        for (int b = firstBar; b <= last; ++b) {
            if (!TrkBar(b)) break;
            TrkBar(b)->SetCurrent();
            if (!QuantizeStarts(b)) return kOutOfMemory;
            OrderHeads(b);
            if (!FormChords(b)) return kOutOfMemory;
            barStart += Terms(b).length;
        }
        // Pass B: voices.
        if (voices) {
            barStart = 0;
            // barStart counts ticks from the first bar of the range, so the voice slots can
            // compare notes across bar lines.
            for (int b = firstBar; b <= last; ++b) {
                AssignVoices(b);
                barStart += Terms(b).length;
            }
        }
        // Pass C: notation, bar by bar.
        barStart = 0;
        lastBar = last;
        // The loop reads lastBar afresh on each turn, as BuildNotes raises it when a note rings
        // past the range; the bars the note reaches are then notated too.
        for (int b = firstBar; b <= lastBar && b < score->GetBarCount(); ++b) {
            if (!CProgressDlg::StepCurrent()) return kCancelled;
            CTrkBar* tb = TrkBar(b);
            tb->SetCurrent();
            // Out of memory in tuplet detection ends the run (the bars finished stay).
            if (tuplets && !FindTuplets(b)) return kOutOfMemory;
            for (VoiceSlot& s : slots) s = VoiceSlot{};
            // SpellVoice adds the voices it meets in the bar to used, so higher voices become due
            // while this loop is running. Voices below the run's voice are never reached, since
            // the loop only counts up.
            bool used[8] = {};
            used[voice] = true;
            bool processed[8] = {};
            for (int v = voice; v < 8; ++v) {
                if (!used[v]) continue;
                if (!voices && v != voice) break;
                // (A voice the run may not use holds another part's notes, notated by its own run.)
                if (!Mine(v)) continue;
                processed[v] = true;
                if (!SpellVoice(b, v, used)) return kOutOfMemory;
                if (tuplets && !ApplyTuplets(b, v)) return kOutOfMemory;
                tb = TrkBar(b);
                tb->SetCurrent();
                // The voice's own rests went when it was spelled (tuplet rests excepted).
                // (A voice left empty is rested from scratch.)
                bool holds = false, barHolds = false;
                // The walk stops at the first note or rest of the voice, so barHolds may be
                // incomplete by then. It is read only when holds is false, and in that case the
                // walk has seen the whole bar.
                for (CBarItem* i = First(tb); !IsEnd(i) && !holds; i = Next(i)) {
                    if (!Live(i)) continue;
                    const int code = i->TypeCode();
                    holds = i->VoiceField() == v && (code == kNote || code == kRest);
                    barHolds = barHolds || code == kNote || code == kRest || code == kPerf;
                }
                // In the several-voices mode a voice that holds nothing in the bar gets no
                // rests; a bar that holds nothing at all is rested in the run's voice.
                if (voices && !holds && (v != voice || barHolds)) continue;
                if (!tb->FillGaps(v, !holds, false, true)) return kOutOfMemory;
            }
            // The exchange comes before the beaming, so that beams are made for the final voices
            // with their final stems.
            if (voices) ExchangeVoices(b);
            tb = TrkBar(b);
            tb->SetCurrent();
            if (beam) {
                for (int v = 0; v < 8; ++v) {
                    if (!processed[v]) continue;
                    g_beamContext.Init(tb, 1, 0);
                    g_beamContext.AutoBeam(track, v, 0, 32767);
                    tb = TrkBar(b);
                    tb->SetCurrent();
                }
            }
            AnimateWaitCursor();
            barStart += Terms(b).length;
            tb->Compact();
            // The marks of this pass go (the new notes' scratch bits, the tuplet rests' marks).
            for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i))
                if (i->TypeCode() == kNote || i->TypeCode() == kRest)
                    i->SetFlagsB(std::uint8_t(i->FlagsB() & ~CBarItem::kScratchBit));
            int t = 0, v = 0;
            tb->RecalcTimes(&t, &v);
            tb->RecalcAccidentals();
            if (voices) tb->PlaceNote(false);
        }
    } catch (const OutOfMemory&) {
        return kOutOfMemory;
    } catch (const CMemoryException&) {
        return kOutOfMemory;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // The bars respaced, then the ties of the range placed.
    const int end = std::min<int>(lastBar, score->GetBarCount() - 1);
    // With respaceLater set, the run leaves out both the respacing and the tie placing, and
    // lastBarWritten tells how far it wrote, which can be past the range asked for.
    lastBarWritten = end;
    if (respaceLater) return kDone;
    for (int b = firstBar; b <= end; ++b)
        if (CBar* bar = score->GetBar(b)) bar->Respace();
    // Ties can reach into the next bar, so they are placed only after all bars of the range have
    // their new spacing.
    PlaceTies(track, firstBar, end);
    return kDone;
}

// Can be called without Run, but sets track to the given track. A note is placed when at least one
// of its heads has a tie starting or ending.
void Transcriber::PlaceTies(int trackIndex, int first, int last) {
    if (!score) return;
    track = trackIndex;
    for (int b = std::max(first, 0); b <= last && b < score->GetBarCount(); ++b) {
        CTrkBar* tb = TrkBar(b);
        if (!tb) continue;
        tb->SetCurrent();
        for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
            if (!Live(i) || i->TypeCode() != kNote) continue;
            bool tied = false;
            for (int k = 0; k < HeadsOf(i); ++k)
                tied = tied || AsTranscribedNote(i)->Head(k)->HasTieStart() || AsTranscribedNote(i)->Head(k)->HasTieEnd();
            if (tied) AsTranscribedNote(i)->PlaceTies(track);
        }
    }
}

// --- pass A ---------------------------------------------------------------------------------------

bool Transcriber::QuantizeStarts(int b) {
    CTrkBar* tb = TrkBar(b);
    const BarTerms terms = Terms(b);
    bool used[8] = {};
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
        if (!Live(i)) continue;
        const int code = i->TypeCode();
        if (code == kPerf || code == kNote || code == kRest) used[i->VoiceField() & 7] = true;
        // Marked ties of the voice go to the grid as well, so that they keep up with the notes
        // quantised here.
        if (code == CTie::kType && i->VoiceField() == voice && (i->FlagsB() & CBarItem::kScratchBit)) {
            const int q = std::max(0, Quantize(i->TimeField()));
            i->SetTimeField(std::int16_t(q));
            i->SetPositionField(tb->TickToFraction(q));
            continue;
        }
        if (!Wanted(i, voice)) continue;
        const int old = i->TimeField();
        // The start is rounded from where the first head sounds, not from the stored time, and the
        // heads are shifted back by the same amount. At time 100 with offset 30 and grid 120, q is
        // 120 and the offset becomes 10, so the head still sounds at 130.
        const int q = std::max(0, Quantize(old + Head0Offset(i)));
        ShiftStarts(i, old - q);
        if (q < terms.length || terms.last) {
            i->SetTimeField(std::int16_t(q));
            i->SetPositionField(tb->TickToFraction(q));
            continue;
        }
        // The note belongs to the next bar.
        CTrkBar* next = TrkBar(b + 1);
        // With no bar to move into, the note keeps its time past the bar line.
        if (!next) {
            i->SetTimeField(std::int16_t(q));
            continue;
        }
        // A tie from the first head would start in a bar the note is leaving, so it goes together
        // with the head's tie mark.
        if (HeadsOf(i) && AsTranscribedNote(i)->Head(0)->HasTieStart()) {
            if (CBarItem* tie = tb->FindTieFrom(i, 0)) SetRemoved(tie, true);
            NoteHead* h = AsTranscribedNote(i)->Head(0);
            h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
        }
        std::vector<std::uint8_t> copy = CopyOf(i);
        const std::ptrdiff_t at = OffsetOf(tb, i);
        // The time is carried into the next bar's count. With a bar of 1920 and no pickup, a note
        // at 1900 rounds to 1920 and arrives at 0 with offset -20. Quantising that bar rounds -20
        // to 0 again, so the second visit does not move it.
        const int time = q - terms.length + next->GetPickupOffset();
        View(copy)->SetTimeField(std::int16_t(time));
        View(copy)->SetPositionField(next->TickToFraction(time));
        SetSelectedBit(View(copy), true);
        if (!next->InsertCopy(View(copy))) return false;
        // The original is removed only after the copy is in, so a failed insertion does not lose
        // the note.
        i = RecordAtOffset(tb, at);
        SetRemoved(i, true);
        SetSelectedBit(i, false);
    }
    // The count is taken before voices are assigned; AssignVoices may raise it later but does not
    // lower it.
    tb->SetTranscribedVoices(int(std::count(used, used + 8, true)));
    tb->SortItems();
    return true;
}

void Transcriber::OrderHeads(int b) {
    CTrkBar* tb = TrkBar(b);
    // Sorts neighbouring single-head notes of equal time from high to low by repeated swaps, until
    // a walk changes nothing: pitches 60, 64, 67 end as 67, 64, 60. The records are swapped byte
    // for byte, which is possible only because their sizes are equal. FormChords then meets the
    // highest head first.
    for (bool changed = true; changed;) {
        changed = false;
        CBarItem* prev = nullptr;
        for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
            if (i->TypeCode() != kPerf) {
                prev = nullptr;
                continue;
            }
            if (prev && Live(prev) && Live(i) && HeadsOf(prev) == 1 && HeadsOf(i) == 1 &&
                prev->RecordSizeField() == i->RecordSizeField() && prev->TimeField() == i->TimeField() &&
                AsTranscribedNote(prev)->Head(0)->Pitch() < AsTranscribedNote(i)->Head(0)->Pitch()) {
                const int n = i->RecordSizeField();
                std::vector<std::uint8_t> tmp = CopyOf(prev);
                std::memcpy(reinterpret_cast<std::uint8_t*>(prev), reinterpret_cast<std::uint8_t*>(i), std::size_t(n));
                std::memcpy(reinterpret_cast<std::uint8_t*>(i), tmp.data(), std::size_t(n));
                changed = true;
            }
            prev = i;
        }
    }
}

bool Transcriber::MergeIntoChord(int b, std::ptrdiff_t target, std::ptrdiff_t source) {
    CTrkBar* tb = TrkBar(b);
    CBarItem* src = RecordAtOffset(tb, source);
    CBarItem* dst = RecordAtOffset(tb, target);
    const int n = HeadsOf(src);
    if (HeadsOf(dst) + n > 255) return true;  // a chord holds at most 255 heads: the rest stays apart
    std::vector<std::uint8_t> heads(std::size_t(n) * NoteHead::kSize);
    // The heads take over the target's time, so their start offsets absorb the difference and
    // their sounding times do not change.
    const int shift = src->TimeField() - dst->TimeField();
    for (int k = 0; k < n; ++k) {
        NoteHead* h = reinterpret_cast<NoteHead*>(heads.data() + k * NoteHead::kSize);
        std::memcpy(h, AsTranscribedNote(src)->Head(k), NoteHead::kSize);
        h->SetStartOffset(std::int16_t(h->StartOffset() + shift));
    }
    // The source is marked before the target grows. It lies behind the target, so its offset no
    // longer points at it once the resize has succeeded.
    SetRemoved(src, true);
    if (!tb->ResizeNote(RecordAtOffset(tb, target), heads.data(), n)) {
        // The source stays as it was.
        SetRemoved(RecordAtOffset(tb, source), false);
        return false;
    }
    RespellMergedHeads(tb, RecordAtOffset(tb, target));
    return true;
}

bool Transcriber::FormChords(int b) {
    CTrkBar* tb = TrkBar(b);
    // With a single voice, equal starts are enough for a chord, whatever the lengths. Starts are
    // already on the grid: with grid 120 and halfGrid 59 two of them differ by 0 or by at least
    // 120, so only those that coincide pass the test.
    if (!voices) {
        std::ptrdiff_t prev = -1;
        for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
            if (!Wanted(i, voice)) continue;
            if (prev >= 0) {
                CBarItem* p = RecordAtOffset(tb, prev);
                const int d = i->TimeField() - p->TimeField();
                if (d > -halfGrid && d < halfGrid) {
                    const int shift = p->TimeField() - i->TimeField();
                    ShiftStarts(p, shift);
                    p->SetTimeField(i->TimeField());
                    p->SetPositionField(i->PositionField());
                    const std::ptrdiff_t here = OffsetOf(tb, i);
                    if (!MergeIntoChord(b, prev, here + (here > prev ? 0 : 0))) return false;
                    // The target grew: the source lies further on, marked removed.
                    i = RecordAtOffset(tb, prev);
                    continue;
                }
            }
            prev = OffsetOf(tb, i);
        }
        return true;
    }
    // After a merge the run has moved: the scan starts again from the first record.
    for (bool again = true; again;) {
        again = false;
        std::ptrdiff_t target = -1, source = -1;
        for (CBarItem* a = First(tb); !IsEnd(a) && target < 0; a = Next(a)) {
            if (!Wanted(a, voice)) continue;
            for (CBarItem* c = Next(a); !IsEnd(c); c = Next(c)) {
                if (!Wanted(c, voice) || c->TimeField() != a->TimeField()) continue;
                // With several voices, notes with one start join only if they also end alike:
                // their first heads round to the same length, or their average ends lie less than
                // halfGrid apart. Other notes stay separate, so AssignVoices can give them
                // different voices.
                const bool equal = Quantize(Head0Duration(a)) == Quantize(Head0Duration(c));
                const int d = AveragePlayEnd(c) - AveragePlayEnd(a);
                if (equal || (d > -halfGrid && d < halfGrid)) {
                    target = OffsetOf(tb, a);
                    source = OffsetOf(tb, c);
                    break;
                }
            }
        }
        if (target >= 0) {
            if (!MergeIntoChord(b, target, source)) return false;
            again = true;
        }
    }
    return true;
}

// --- pass B ---------------------------------------------------------------------------------------

void Transcriber::AssignVoices(int b) {
    CTrkBar* tb = TrkBar(b);
    if (!tb) return;
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
        if (!Live(i) || i->TypeCode() != kPerf || (!allNotes && !i->IsSelectedBit())) continue;
        if (i->VoiceField() != voice) continue;
        const int s = barStart + i->TimeField();
        const int e = barStart + Quantize(i->TimeField() + Head0Offset(i) + Head0Duration(i));
        const int pos = AverageStaffPos(i);
        int chosen = -1;
        for (int v = voice; v < 8 && chosen < 0; ++v) {
            if (!Mine(v)) continue;
            VoiceSlot& slot = slots[v];
            // A voice that already took a note with this start is passed over, unless that note
            // rounded to an end of 0.
            if (slot.start == s && slot.end != 0) continue;
            if (slot.start == s && slot.end == 0) {
                chosen = v;
                break;
            }
            if (slot.end > s) continue;
            if (slot.end <= 0) {
                chosen = v;
                break;
            }
            // The voice was used before and is free again. Among the voices that ended exactly at
            // this start, the one nearest in staff position continues the line. If voices 0 and 1
            // ended at 480 at positions 10 and 30, a note at 480 on position 28 goes to voice 1.
            // The search stops at the first usable voice that has not been used yet.
            chosen = v;
            int best = std::abs(slot.staffPos - pos);
            for (int w = v + 1; w < 8; ++w) {
                if (!Mine(w)) continue;
                if (slots[w].end <= 0) break;
                if (slots[w].end == s && std::abs(slots[w].staffPos - pos) < best) {
                    best = std::abs(slots[w].staffPos - pos);
                    chosen = w;
                }
            }
        }
        // Every voice busy: the last the run may use takes the note.
        for (int v = 7; chosen < 0; --v)
            if (Mine(v)) chosen = v;
        slots[chosen] = VoiceSlot{s, e, pos};
        // The voice sits in the top three bits of the flag byte; the mask keeps the five below.
        i->SetFlagsB(std::uint8_t((i->FlagsB() & 0x1F) | (chosen << CBarItem::kVoiceShift)));
    }
    int count = 0;
    // Voices that end after the bar's start count for it, including those held over from an
    // earlier bar.
    for (int v = voice; v < 8; ++v)
        if (slots[v].end > barStart) ++count;
    TrkBar(b)->SetTranscribedVoices(std::max(TrkBar(b)->GetTranscribedVoices(), count));
}

// --- pass C ---------------------------------------------------------------------------------------

bool Transcriber::SpellVoice(int b, int v, bool* used) {
    CTrkBar* tb = TrkBar(b);
    tb->SetCurrent();
    const BarTerms terms = Terms(b);
    struct Collected {
        std::vector<std::uint8_t> bytes;
        int limit = 0;
    };
    std::vector<Collected> notes;
    std::vector<int> fixedStarts;  // notated notes of the voice
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
        const bool scratch = (i->FlagsB() & CBarItem::kScratchBit) != 0;
        // The bit is cleared on every item, so that afterwards it marks only the notes BuildNotes
        // makes for this voice, which the stem pass at the end relies on.
        i->SetFlagsB(std::uint8_t(i->FlagsB() & ~CBarItem::kScratchBit));
        if (!Live(i)) continue;
        const int code = i->TypeCode();
        // The voice's rests go, to be filled again after the voice is notated; the rests that
        // tuplet detection wrote into this bar's tuplets (marked) stay.
        if (code == kRest && i->VoiceField() == v && !scratch) {
            SetRemoved(i, true);
            continue;
        }
        if (code == kPerf || code == kNote) used[i->VoiceField() & 7] = true;
        if (i->VoiceField() != v) continue;
        if (code == kNote) {
            // Notes already written are not rebuilt, but their starts still bound the new notes.
            fixedStarts.push_back(i->TimeField());
            continue;
        }
        if (code != kPerf) continue;
        if (!allNotes && !i->IsSelectedBit()) continue;
        Collected c;
        c.bytes = CopyOf(i);
        CBarItem* copy = View(c.bytes);
        for (int k = 0; k < HeadsOf(copy); ++k) {
            NoteHead* h = AsTranscribedNote(copy)->Head(k);
            // A duration of 32767 or more is replaced by one tick less than the bar: 1919 in a bar
            // of 1920.
            if (h->Duration() >= 32767) h->SetDuration(std::uint16_t(std::max(terms.length - 1, 1)));
        }
        notes.push_back(std::move(c));
        SetRemoved(i, true);
    }
    if (notes.empty()) return true;

    // Limits: the next item of the voice.
    for (std::size_t n = 0; n < notes.size(); ++n) {
        CBarItem* note = View(notes[n].bytes);
        const int time = note->TimeField();
        int limit = 32767;
        if (n + 1 < notes.size()) limit = Quantize(View(notes[n + 1].bytes)->TimeField() + Head0Offset(View(notes[n + 1].bytes)));
        for (int f : fixedStarts)
            if (f > time) limit = std::min(limit, f);
        // Nothing follows in this bar, so the note may last to the bar line. Only if a head sounds
        // more than halfGrid past it are later bars searched. In bars of 1920 with a head ending
        // at 2500, a first item of the voice at 240 in the next bar gives a limit of 2160; if that
        // bar is empty, the limit is 3840.
        if (limit == 32767) {
            limit = terms.length;
            int latest = time;
            for (int k = 0; k < HeadsOf(note); ++k) {
                const NoteHead* h = AsTranscribedNote(note)->Head(k);
                latest = std::max(latest, time + h->StartOffset() + h->Duration());
            }
            if (latest > terms.length + halfGrid && !terms.last) {
                // Search the following bars for the next item of the voice.
                int passed = terms.length;
                bool found = false;
                for (int nb = b + 1; nb < score->GetBarCount() && !found; ++nb) {
                    CTrkBar* next = TrkBar(nb);
                    const int len = Terms(nb).length;
                    for (CBarItem* i = First(next); !IsEnd(i); i = Next(i)) {
                        if (!Live(i) || i->VoiceField() != v) continue;
                        const int code = i->TypeCode();
                        if (code != kPerf && code != kNote && code != kRest) continue;
                        const int start = code == kPerf ? Quantize(i->TimeField() + Head0Offset(i)) : i->TimeField();
                        limit = passed + start;
                        found = true;
                        break;
                    }
                    passed += len;
                    if (!found) limit = passed;
                    if (passed >= latest) break;
                }
            }
        }
        notes[n].limit = limit;
    }

    for (Collected& c : notes) {
        CBarItem* note = View(c.bytes);
        const int lead = tb->GetPickupOffset();
        int time = note->TimeField();
        // A note that landed one grid step into the bar but sounds far earlier goes back to the
        // bar's start, if it is long enough and off the beat. With grid 120 and no pickup, time
        // 120 with offset -70 becomes time 0 with offset 50, still sounding at 50.
        if (time == lead + grid && HeadsOf(note) && Head0Offset(note) < -(grid / 2) &&
            AveragePlayEnd(note) - AveragePlayStart(note) >= 2 * grid && terms.beat > 0 && time % terms.beat != 0) {
            ShiftStarts(note, time - lead);
            time = lead;
            note->SetTimeField(std::int16_t(time));
        }
        const int playedStart = AveragePlayStart(note);
        int playedEnd = AveragePlayEnd(note);
        int latest = time;
        for (int k = 0; k < HeadsOf(note); ++k) {
            const NoteHead* h = AsTranscribedNote(note)->Head(k);
            latest = std::max(latest, time + h->StartOffset() + h->Duration());
        }
        // The longest head decides the written length of a chord if it ends within the limit;
        // otherwise the average end stays, and the split cuts it at the limit.
        if (latest <= c.limit) playedEnd = latest;
        std::vector<DurationPiece> pieces;
        const int got = transcribe::SplitDuration(split, [this](int bar) { return Terms(bar); }, b, time, c.limit,
                                                  playedStart, playedEnd, &pieces);
        if (got < 0) return false;
        if (got == 0) continue;
        if (!BuildNotes(c.bytes, pieces)) return false;
    }
    tb = TrkBar(b);
    tb->SetCurrent();
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i))
        if (Live(i) && i->TypeCode() == kNote && i->VoiceField() == v && i->RecordSizeField() > CRawNote::kLinks)
            AsTranscribedNote(i)->SetLinks(std::uint8_t(AsTranscribedNote(i)->Links() & 0x0F));
    tb->RecalcAccidentals();
    // The accidentals' pass writes a head whose staff position does not reach its pitch again
    // from the pitch: the new notes' stems follow where their heads now stand (their ties keep
    // the side their heads gave them; the beams come later).
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i))
        if (Live(i) && i->TypeCode() == kNote && i->VoiceField() == v && (i->FlagsB() & CBarItem::kScratchBit)) {
            DecideStem(i, b);
            tb->SetCurrent();
        }
    return true;
}

void Transcriber::DecideStem(CBarItem* note, int bar) {
    // Both counts are needed. While a voice is being written its performance notes are already
    // marked removed, so counting the live items alone can give too few voices.
    const int used = std::max(TranscribedVoices(bar), VoicesIn(bar));
    if (used < 2) {
        AsTranscribedNote(note)->UpdateStem(3, false);
    } else {
        const int v = note->VoiceField();
        // With two or more voices the stems go by voice: up in voices 0 and 4, down in the others.
        const bool up = v == 0 || v == 4;
        if (AsTranscribedNote(note)->IsStemUp() != up) AsTranscribedNote(note)->UpdateStem(up ? 1 : 2, false);
    }
}

// Turns an inserted performance record into a written note in place, keeping its heads, and takes
// value and dots from the rounded length. It clears the heads' selected bits, so BuildNotes has to
// mark the heads that tie on after this call.
void Transcriber::MakeNote(CBarItem* record, int bar, int time, int length) {
    ConstructItem(kNote, record);
    auto* note = static_cast<CNote*>(record);
    const notesize::ValueAndDots vd = notesize::SplitDuration(length);
    note->SetNoteValue(vd.code);
    note->SetDotCount(vd.dots);
    note->SetTimeField(std::int16_t(time));
    if (CTrkBar* tb = TrkBar(bar)) note->SetPositionField(tb->TickToFraction(time));
    note->SetFlagsA(std::uint8_t(note->FlagsA() | 0x01));
    note->SetFlagsB(std::uint8_t(note->FlagsB() & ~(CBarItem::kRemovedBit | CBarItem::kSelectedBit)));
    note->SetFlagBit(CRawHead::kSlashBit, false);
    note->SetStemLength(0);
    for (int k = 0; k < HeadsOf(note); ++k) note->Head(k)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
}

// Keeps the head's staff position as long as an accidental can bridge the gap to its pitch. If the
// position reads as 62 under the clef and key, a pitch of 60 is 2 away and stays; if it reads as
// 65, the gap of 5 calls for a new position. Heads set across staves, and heads on other than
// standard staves, are left alone.
int Transcriber::SpelledPosition(int bar, int time, const NoteHead* head) {
    const int position = head->Position();
    CTrkBar* tb = TrkBar(bar);
    const CTrack* trackRecord = score ? score->GetTrack(track) : nullptr;
    if (!tb || head->CrossStaffOffset() != 0 || (trackRecord && !trackRecord->IsStandardStaff())) return position;
    int clef = 0, key = 0;
    tb->GetClefAndKeyAt(tb->TickToFraction(time), &clef, &key);
    int pitch = 0, keyAcc = 0;
    g_theory.StaffPosToPitchAcc(position, clef, key, pitch, keyAcc);
    const int d = head->Pitch() - pitch;
    if (d <= 3 && d >= -3) return position;
    const int respelled = g_theory.PitchToStaffPos(head->Pitch(), clef, key);
    const int step = respelled - CTheory::ClefShift(clef, 0) + 128;
    // A new position outside the range it can be stored and looked up in is refused, and the old
    // one stays.
    if (respelled < -128 || respelled > 127 || step < 0 || step >= 256) return position;
    return respelled;
}

// Builds the ties from one piece to the next in a buffer of its own, corrects their end heights
// and only then inserts them. The heads that tie on must carry the selected bit when this is
// called. endY is indexed by head, while ends holds only the marked, visible heads, so it can be
// matched to the ties one by one.
bool Transcriber::TieToNext(int bar, std::ptrdiff_t at, int endTime, int endPosition, const std::vector<int>& endY) {
    CTrkBar* tb = TrkBar(bar);
    CBarItem* note = RecordAtOffset(tb, at);
    // The heads the ties are built for, in the order of their ties: marked, not hidden.
    std::vector<int> ends;
    for (int k = 0; k < HeadsOf(note); ++k) {
        const NoteHead* h = AsTranscribedNote(note)->Head(k);
        if (h->IsSelected() && !(h->Byte(NoteHead::kShapeByte) & NoteHead::kInvisible) && std::size_t(k) < endY.size())
            ends.push_back(endY[std::size_t(k)]);
    }
    OwnBuffer ties;
    if (!CTie::BuildForNote(note, endTime, endPosition, std::max(TranscribedVoices(bar), VoicesIn(bar)),
                            &ties.buffer, true))
        return false;
    if (ties.buffer.GetSize() == 0) return true;
    // Each tie ends where its head stands in the next piece (another clef may hold it there).
    auto* bytes = static_cast<std::uint8_t*>(ties.buffer.GetData());
    std::size_t n = 0;
    for (std::uint32_t off = 0; off < ties.buffer.GetSize() && n < ends.size(); ++n) {
        auto* record = reinterpret_cast<CBarItem*>(bytes + off);
        const int size = record->RecordSizeField();
        // A record without a size would keep the walk on the same spot.
        if (size <= 0) break;
        if (record->TypeCode() == CTie::kType) CTieType::Of(record)->SetEndY(ends[n]);
        off += std::uint32_t(size);
    }
    if (!tb->InsertBuffer(note->TimeField(), ties.buffer)) return false;
    return true;
}

// A tie written in the bar before was given end position 0, as this note did not exist yet. It is
// found by voice, staff position and pitch, where a tie pitch of 0 matches any, and its end is set
// to where the note now stands.
void Transcriber::MeetArrivingTies(int bar, std::ptrdiff_t at) {
    CTrkBar* tb = TrkBar(bar);
    CTrkBar* before = bar > 0 ? TrkBar(bar - 1) : nullptr;
    if (!tb || !before) return;
    CBarItem* note = RecordAtOffset(tb, at);
    const int voiceOfNote = note->VoiceField();
    const int position = note->PositionField();
    for (int k = 0; k < HeadsOf(note); ++k) {
        const NoteHead* h = AsTranscribedNote(note)->Head(k);
        if (!h->HasTieEnd()) continue;
        for (CBarItem* i = First(before); !IsEnd(i); i = Next(i)) {
            if (!Live(i) || i->TypeCode() != CTie::kType || i->VoiceField() != voiceOfNote) continue;
            CTieType* tie = CTieType::Of(i);
            if (!tie->HoldsEnds() || tie->EndBarOffset() != 1 || tie->EndY() != h->Position()) continue;
            if (tie->Pitch() != 0 && tie->Pitch() != h->Pitch()) continue;
            tie->SetEndPositionField(position);
        }
    }
}

// Writes one split note, piece by piece, and counts down what each head has left, as the heads of
// a chord may differ in length. With two pieces of 480 and heads of 960 and 400, the first piece
// holds both but ties only the longer one; the second holds that head alone, with 480 left.
bool Transcriber::BuildNotes(std::vector<std::uint8_t>& source, const std::vector<DurationPiece>& pieces) {
    CBarItem* src = View(source);
    const int heads = HeadsOf(src);
    std::vector<int> remaining(static_cast<std::size_t>(heads));
    std::vector<bool> tiedIn(static_cast<std::size_t>(heads));
    for (int k = 0; k < heads; ++k) {
        const NoteHead* h = AsTranscribedNote(src)->Head(k);
        remaining[std::size_t(k)] = h->Duration();
        tiedIn[std::size_t(k)] = h->HasTieEnd();
    }
    CTrack* trackRecord = score->GetTrack(track);
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        const DurationPiece& piece = pieces[n];
        CTrkBar* tb = TrkBar(piece.bar);
        if (!tb) break;
        tb->SetCurrent();
        const bool lastPiece = n + 1 == pieces.size();
        // The record of this piece: the heads with sounding time left.
        std::vector<std::uint8_t> bytes(std::size_t(CRawNote::kHeads), 0);
        // Only the fixed part before the heads is copied; the heads are added one at a time, and
        // whatever followed them in the source is left behind.
        std::memcpy(bytes.data(), source.data(), std::size_t(CRawNote::kHeads));
        int kept = 0;
        std::vector<bool> tiesOn;
        // Each kept head's sounding time from this piece's start on.
        std::vector<int> leftHere;
        // Where each kept head stands in the next piece, which its tie reaches.
        std::vector<int> nextY;
        // A note written in tied pieces has each piece's heads spelled where the piece stands
        // (a clef change may lie between them) before its ties are built on them.
        const bool spell = pieces.size() > 1 || pieces.front().tieIn;
        for (int k = 0; k < heads; ++k) {
            if (remaining[std::size_t(k)] <= 0) continue;
            leftHere.push_back(remaining[std::size_t(k)]);
            NoteHead head;
            std::uint8_t raw[NoteHead::kSize];
            const NoteHead* played = AsTranscribedNote(src)->Head(k);
            std::memcpy(raw, played, NoteHead::kSize);
            auto* h = reinterpret_cast<NoteHead*>(raw);
            (void)head;
            if (spell) {
                h->SetPosition(SpelledPosition(piece.bar, piece.start, played));
                nextY.push_back(lastPiece ? h->Position()
                                          : SpelledPosition(pieces[n + 1].bar, pieces[n + 1].start, played));
            } else {
                nextY.push_back(h->Position());
            }
            h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
            const bool continues = piece.tieOut && remaining[std::size_t(k)] > piece.length;
            // The first piece keeps a tie end that the played head brought along. That is how a
            // note carried over from the bar before is still joined to it.
            h->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, piece.tieIn ? true : tiedIn[std::size_t(k)]);
            h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, continues);
            // Only the first piece keeps the played offset; a continuation starts exactly on its
            // written time.
            if (n > 0) h->SetStartOffset(0);
            if (!lastPiece && piece.tieOut) {
                if (continues) {
                    h->SetDuration(std::uint16_t(piece.length));
                    remaining[std::size_t(k)] = std::max(1, remaining[std::size_t(k)] - piece.length);
                } else {
                    remaining[std::size_t(k)] = 0;
                }
            } else {
                h->SetDuration(std::uint16_t(std::max(1, std::min(remaining[std::size_t(k)], 65535))));
                remaining[std::size_t(k)] = 0;
            }
            // Heads that tie on are marked for the tie building (the head's selected bit).
            h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, continues);
            bytes.insert(bytes.end(), raw, raw + NoteHead::kSize);
            tiesOn.push_back(continues);
            ++kept;
        }
        // No head sounds any longer, so the remaining pieces are not written. The piece before
        // gave no head a tie start, so no tie is left open.
        if (kept == 0) return true;
        CBarItem* rec = View(bytes);
        rec->SetSize(std::int16_t(bytes.size()));
        AsTranscribedNote(rec)->SetHeadCountField(kept);
        AsTranscribedNote(rec)->SetValueByte(std::uint8_t(AsTranscribedNote(rec)->ValueByte() & 0xF0));  // no marks carried
        rec->SetTimeField(std::int16_t(piece.start));
        rec->SetPositionField(tb->TickToFraction(piece.start));

        // The note leaves this call here. The carried record gets the whole remaining length, the
        // selected bit so that the run picks it up, and tie ends on all its heads. When its bar
        // comes, SpellVoice splits it again against the items of that bar, and MeetArrivingTies
        // connects it.
        if (n > 0 && piece.start == 0 && piece.bar > pieces[0].bar) {
            // A continuation at the start of a later bar stays a performance note, notated when
            // its bar comes.
            SetSelectedBit(rec, true);
            SetRemoved(rec, false);
            for (int k = 0; k < kept; ++k) {
                NoteHead* h = AsTranscribedNote(rec)->Head(k);
                h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
                // What is left of the head sounds from here: this piece and every one after it,
                // split again when its bar is notated.
                h->SetDuration(std::uint16_t(std::max(1, std::min(leftHere[std::size_t(k)], 65535))));
            }
            ConstructItem(kPerf, rec);
            lastBar = std::max(lastBar, piece.bar);
            if (!tb->InsertCopy(rec)) return false;
            return true;
        }

        lastBar = std::max(lastBar, piece.bar);
        CBarItem* placed = tb->InsertCopy(rec);
        if (!placed) return false;
        const std::ptrdiff_t at = OffsetOf(tb, placed);
        MakeNote(placed, piece.bar, piece.start, Quantize(piece.length));
        for (int k = 0; k < kept; ++k) {
            NoteHead* h = AsTranscribedNote(placed)->Head(k);
            // The marks tell TieToNext which heads to tie; MakeNote has just cleared them, so they
            // are set here and not earlier.
            if (tiesOn[std::size_t(k)]) h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
            // A drum's head shape comes from the track's drum map.
            if (trackRecord && trackRecord->IsPercussionStaff())
                AsTranscribedNote(placed)->SetHeadShape(k, trackRecord->GetNoteHeadForKey(h->Pitch(), placed->VoiceField(), 0));
        }
        placed->SetFlagsB(std::uint8_t(placed->FlagsB() | CBarItem::kScratchBit));
        // Only a first piece at the start of a bar can be the end of a tie from the bar before.
        if (n == 0 && piece.start == 0) MeetArrivingTies(piece.bar, at);
        placed = RecordAtOffset(tb, at);
        DecideStem(placed, piece.bar);
        placed->LayoutChord();
        const bool percussion = trackRecord && trackRecord->IsPercussionStaff();
        // The mark goes on the piece that ends the note, not on those that tie on. If both tests
        // passed, staccato wins.
        if (!piece.tieOut && (piece.staccato || piece.tenuto) && !percussion) {
            std::uint8_t markBytes[64] = {};
            auto* mark = reinterpret_cast<NoteMark*>(markBytes);
            const int code = piece.staccato ? 24 : 25;
            // The mark's side follows the note, not a key held while the notes are written.
            const HeldMarkKeys noKeys(false, false);
            AsTranscribedNote(placed)->InitMark(mark, code, 0, false);
            mark->SetCode(std::uint8_t(code));
            mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
            if (!AsTranscribedNote(placed)->AddMark(*mark)) return false;
        }
        if (piece.tieOut && !lastPiece) {
            const DurationPiece& next = pieces[n + 1];
            // For a tie over the bar line the end time and position are given as 0; the position
            // is filled in once the next bar's note is written.
            const bool otherBar = next.bar != piece.bar;
            CTrkBar* nextBar = TrkBar(next.bar);
            const int endPosition = nextBar ? nextBar->TickToFraction(next.start) : 0;
            if (!TieToNext(piece.bar, at, otherBar ? 0 : next.start, otherBar ? 0 : endPosition, nextY)) return false;
        }
        // The tie marks on the heads go again.
        tb = TrkBar(piece.bar);
        for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
            if (!Live(i) || i->TypeCode() != kNote || !(i->FlagsB() & CBarItem::kScratchBit)) continue;
            for (int k = 0; k < HeadsOf(i); ++k) AsTranscribedNote(i)->Head(k)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
        }
    }
    return true;
}

// Swaps voices 0 and 1 of a bar when they are the only two in use and voice 0 has the lower
// average. A swapped tie that ends in a later bar sets exchangeNext, and the next bar is then
// swapped without looking at the averages, so that both ends of the tie stay in one voice.
void Transcriber::ExchangeVoices(int b) {
    CTrkBar* tb = TrkBar(b);
    VoiceStats stats;
    tb->GetVoiceStats(&stats, true);
    int inUse = 0;
    for (int v = 0; v < 8; ++v)
        if (stats.voice[v].count) ++inUse;
    const bool ask = exchangeNext;
    // The request is used up here even if the return below follows, so it does not reach a later
    // bar.
    exchangeNext = false;
    // Voices 0 and 1 change places only when both are the run's to use.
    if (!Mine(0) || !Mine(1)) return;
    if (!ask) {
        if (!(inUse == 2 && stats.voice[0].count && stats.voice[1].count && stats.voice[0].average < stats.voice[1].average))
            return;
        // A tie that arrives in voice 0 or 1 from the bar before, which kept its voices, keeps
        // this bar's voices too, or the tie would join two voices.
        for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
            if (!Live(i) || i->TypeCode() != kNote || i->VoiceField() > 1) continue;
            for (int k = 0; k < HeadsOf(i); ++k)
                if (AsTranscribedNote(i)->Head(k)->HasTieEnd() && i->TimeField() == 0) return;
        }
    }
    for (CBarItem* i = First(tb); !IsEnd(i); i = Next(i)) {
        if (!Live(i)) continue;
        const int v = i->VoiceField();
        if (v != 0 && v != 1) continue;
        // 1 - v turns 0 into 1 and 1 into 0, and the other flag bits stay as they are.
        i->SetFlagsB(std::uint8_t((i->FlagsB() & 0x1F) | ((1 - v) << CBarItem::kVoiceShift)));
        if (i->TypeCode() == kRest) tb->PlaceRestVertically(i);
        if (i->TypeCode() == CTie::kType) {
            // The tie's own flip (the bar item's slot): height negated, ends moved to its side.
            i->Flip(0);
            if (CTieType::Of(i)->EndBarOffset() != 0) exchangeNext = true;
        }
        // The stem follows the new voice: a note that moved from voice 1 to voice 0 points up, the
        // other way round down.
        if (i->TypeCode() == kNote) AsTranscribedNote(i)->SetStemUpBit(1 - v == 0);
    }
}
