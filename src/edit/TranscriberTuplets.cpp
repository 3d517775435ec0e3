// Tuplet detection in transcription: groups of performance notes of the run's voice played as
// triplets (or 5, 7, 9 notes in a half or whole note's time; 4, 5, 7, 8, 9 in a dotted quarter
// with denominator 8) become tuplet notes before the rest of the bar is spelled, and the last
// note of a triplet held past its written end is extended with tied notes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "edit/Transcriber.h"
#include "model/Bar.h"
#include "model/NoteSize.h"
#include "model/Score.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "notation/Note.h"

namespace {

constexpr int kTupletPerfType = CRawNote::kType;
constexpr int kTupletNoteType = CNote::kType;
constexpr int kTupletRestType = 128;
constexpr std::uint8_t kTailMark = 0x08;  // bit 3 of +9: a triplet's last note

// Null counts as not live, so callers may pass any pointer; removed records stay in the run and
// have to be skipped by each scan.
bool IsLiveRecord(const CBarItem* item) { return item && !item->IsRemoved(); }
// A run ends at the record with type code 255 or at a null pointer. The null case lets a scan over
// a missing bar stop before its first step.
bool IsRunEnd(const CBarItem* item) { return !item || item->TypeCode() == 255; }
CRawNote* AsTupletNote(CBarItem* item) { return static_cast<CRawNote*>(item); }
// The stored head count is capped by the number of whole heads that fit in the record's own size,
// and never falls below zero. A count larger than the record can hold therefore cannot lead the
// head loops past its end.
int TupletHeadsOf(CBarItem* item) {
    const int room = (item->RecordSizeField() - CRawNote::kHeads) / NoteHead::kSize;
    return std::max(0, std::min<int>(AsTupletNote(item)->HeadCountField(), room));
}
// The mean start of the chord's heads in ticks of the bar, by integer division. A record without
// heads falls back to its own time, which also avoids dividing by zero.
int AverageStart(CBarItem* item) {
    const int n = TupletHeadsOf(item);
    if (!n) return item->TimeField();
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += item->TimeField() + AsTupletNote(item)->Head(k)->StartOffset();
    return sum / n;
}
int AverageDuration(CBarItem* item) {
    const int n = TupletHeadsOf(item);
    if (!n) return 0;
    int sum = 0;
    for (int k = 0; k < n; ++k) sum += AsTupletNote(item)->Head(k)->Duration();
    return sum / n;
}
// The latest end of a chord's heads: the spelling writes the chord until then.
int LatestHeadEnd(CBarItem* item) {
    int end = item->TimeField();
    for (int k = 0; k < TupletHeadsOf(item); ++k)
        end = std::max(end, item->TimeField() + AsTupletNote(item)->Head(k)->StartOffset() + AsTupletNote(item)->Head(k)->Duration());
    return end;
}
int AverageEnd(CBarItem* item) {
    const int n = TupletHeadsOf(item);
    if (!n) return item->TimeField();
    int sum = 0;
    for (int k = 0; k < n; ++k)
        sum += item->TimeField() + AsTupletNote(item)->Head(k)->StartOffset() + AsTupletNote(item)->Head(k)->Duration();
    return sum / n;
}
// Records are remembered as byte offsets from the start of the bar's items, because a pointer goes
// stale when the run moves. An offset survives such a move, but not an insertion or size change
// before it, so whoever inserts must correct the stored offsets, as WriteTuplet does for its
// rests.
std::ptrdiff_t TupletOffsetOf(CTrkBar* tb, const CBarItem* item) {
    return reinterpret_cast<const std::uint8_t*>(item) - reinterpret_cast<const std::uint8_t*>(tb->GetItems());
}
CBarItem* TupletRecordAt(CTrkBar* tb, std::ptrdiff_t at) {
    return reinterpret_cast<CBarItem*>(reinterpret_cast<std::uint8_t*>(tb->GetItems()) + at);
}
int WrittenEnd(CBarItem* note) { return int(NoteEndTime(*note)); }

}  // namespace

// Joins each wanted note with another note of the voice whose average start snaps to the same
// multiple of w, so that a chord played slightly spread fills one tuplet slot instead of several.
// With voices set, the average durations must snap alike too. Returns false only when a merge
// fails.
bool Transcriber::MergeEqualStarts(int b, int w) {
    CTrkBar* tb = TrkBar(b);
    // After a merge the run has moved: the scan starts again from the first record.
    for (bool again = true; again;) {
        again = false;
        std::ptrdiff_t target = -1, source = -1;
        for (CBarItem* p = tb->GetItems(); !IsRunEnd(p) && target < 0; p = p->NextItem()) {
            if (!Wanted(p, voice)) continue;
            for (CBarItem* q = tb->GetItems(); !IsRunEnd(q); q = q->NextItem()) {
                if (q == p || !IsLiveRecord(q) || q->VoiceField() != voice) continue;
                if (q->TypeCode() != kTupletPerfType && q->TypeCode() != kTupletNoteType) continue;
                // Unless all notes are being transcribed, an unselected performance note is no
                // merge target. Notes already written qualify whether selected or not.
                if (!allNotes && !q->IsSelectedBit() && q->TypeCode() == kTupletPerfType) continue;
                if (transcribe::Snap(AverageStart(p), w) != transcribe::Snap(AverageStart(q), w)) continue;
                if (voices && transcribe::Snap(AverageDuration(p), w) != transcribe::Snap(AverageDuration(q), w)) continue;
                p->SetFlagsB(std::uint8_t(p->FlagsB() & ~CBarItem::kSelectedBit));
                // The wanted note p is the source and goes into q. Both are kept as offsets for
                // the merge, and a target of zero or more is also what ends the outer scan.
                target = TupletOffsetOf(tb, q);
                source = TupletOffsetOf(tb, p);
                break;
            }
        }
        if (target >= 0) {
            if (!MergeIntoChord(b, target, source)) return false;
            again = true;
        }
    }
    return true;
}

// Tries windows of falling size over the bar, collects the performance notes starting in each, and
// hands plausible groups to TestTuplet and then WriteTuplet. Wide windows come first, so a long
// tuplet claims its notes before a shorter one can. Returns false only when a merge or a write
// fails; an unsupported denominator or a bar without tuplets gives true.
bool Transcriber::FindTuplets(int b) {
    CTrkBar* tb = TrkBar(b);
    CBar* bar = score->GetBar(b);
    if (!tb || !bar) return true;
    const int den = bar->GetMeter()->GetDenominator();
    const int meterLength = bar->GetMeterLength();
    int window;
    if (den == 2 || den == 4) {
        // 1920 ticks is a whole note, halved until it fits the meter: in 3/4, with 1440 ticks, the
        // first window is 960. The further test against 1 keeps the halving from reaching zero.
        window = 1920;
        while (window > meterLength && window > 1) window /= 2;
    } else if (den == 8) {
        window = 720;
    } else {
        return true;
    }
    if (!MergeEqualStarts(b, grid / 2)) return false;
    // The tolerance for a start's distance from a third of the window, used by the rough checks
    // here. TestTuplet applies its own, finer limits afterwards.
    const int t = halfGrid / 2;
    // The collected list: offsets of the live notes and wanted performance notes. Only a
    // tuplet's writing changes the run, so the list is gathered again only after one.
    std::vector<std::ptrdiff_t> list;
    bool gathered = false;
    while (window > grid) {
        const int q = window / 4;
        // Windows lie side by side from the bar's start, and one that would pass the end of the
        // meter is not tried. In 3/4 a 960 window is tried at 0 only, while 480 windows are tried
        // at 0, 480 and 960.
        for (int ws = 0; ws == 0 || ws + window <= meterLength; ws += window) {
            const int we = ws + window;
            tb = TrkBar(b);
            if (!gathered) {
                list.clear();
                for (CBarItem* i = tb->GetItems(); !IsRunEnd(i); i = i->NextItem()) {
                    if (!IsLiveRecord(i) || i->VoiceField() != voice) continue;
                    if (i->TypeCode() == kTupletNoteType || Wanted(i, voice)) list.push_back(TupletOffsetOf(tb, i));
                }
                gathered = true;
            }
            TupletCandidate c;
            c.windowStart = ws;
            c.windowEnd = we;
            c.window = window;
            int count = 0;
            int lastIndex = -1;
            CBarItem* prev = nullptr;
            bool closed = false;
            for (std::size_t n = 0; n < list.size() && !closed; ++n) {
                CBarItem* r = TupletRecordAt(tb, list[n]);
                // Written notes are never collected. They serve only as the preceding note, whose
                // end decides whether the window is still free, and this is how a tuplet written
                // in a wider window blocks the narrower ones inside it.
                if (r->TypeCode() == kTupletNoteType) {
                    prev = r;
                    continue;
                }
                if (count == 0 && prev) {
                    // A note sounding into the window (any head of a chord, as the spelling
                    // writes it on the grid) leaves no room for a tuplet that starts there.
                    if (prev->TypeCode() == kTupletNoteType ? WrittenEnd(prev) > ws : Quantize(LatestHeadEnd(prev)) > ws) {
                        closed = true;
                        count = 0;
                        break;
                    }
                }
                // Set before the filters below, so a note that is passed over, for being too long
                // or for starting before the window, can still close the window for the notes
                // after it.
                prev = r;
                const int s = AverageStart(r);
                const int d = AverageDuration(r);
                // Membership goes by the start snapped to a quarter of the window, not by the raw
                // start, so a note played slightly off a window's edge is counted where its
                // snapped start falls. The slot keeps the raw averages for the finer tests.
                const int snapped = transcribe::Snap(s, q);
                if (snapped < ws || snapped >= we) continue;
                if (voices && transcribe::Snap(d, q) > window / 2) continue;
                // Nine is the largest group handled, so collecting stops there and no slot beyond
                // index 8 is filled.
                if (count == 9) break;
                c.slot[count] = TupletSlot{s, d, list[n]};
                ++count;
                lastIndex = int(n);
            }
            if (closed || count == 0) continue;

            bool candidate = false;
            if (den == 8) {
                // Here the window is a dotted quarter of 720 ticks. Three and six notes divide it
                // evenly and need no tuplet, so those counts are left to the ordinary spelling.
                candidate = window == 720 && (count == 4 || count == 5 || count == 7 || count == 8 || count == 9);
            } else {
                const int b0 = ws, b1 = b0 + window / 3, b2 = b1 + window / 3;
                const int thirds[3] = {b0, b1, b2};
                // Gives the signed distance to the third a start belongs to: the last one whose
                // time less halfGrid lies before the start. In a 480 window at 0 the thirds are 0,
                // 160 and 320; with a halfGrid of 30, a start of 150 lies past 130, so its base is
                // 160 and the result is -10.
                auto offsetOf = [&](int s) {
                    int base = b0;
                    for (int k = 0; k < 3; ++k)
                        if (thirds[k] - halfGrid < s) base = thirds[k];
                    return s - base;
                };
                // One or two notes are weak evidence for a triplet. They are considered only in
                // windows of 480 or more, and only if the next listed item starts at or after the
                // window's end. Without a later item in the bar the group is not taken.
                const bool followed = window >= 480 && lastIndex + 1 < int(list.size()) &&
                                      TupletRecordAt(tb, list[std::size_t(lastIndex) + 1])->TimeField() >= we;
                const int unit = window / 3;
                if (count == 1 && followed) {
                    const TupletSlot one = c.slot[0];
                    const int e = offsetOf(one.start);
                    // A single note must also sound for about one third, within halfGrid either
                    // way, which is around 160 ticks in a 480 window.
                    if (std::abs(e) < t && one.length >= unit - halfGrid && one.length < unit + halfGrid) {
                        int at = -1;
                        if (one.start < b0 + halfGrid) at = 0;
                        else if (one.start < b1 + halfGrid) at = 1;
                        else if (one.start < b2 + halfGrid) at = 2;
                        if (at >= 0) {
                            // All three slots are first filled with ideal starts and lengths and
                            // an item of -1, which marks them as empty; the played note then
                            // replaces the one at its place. TestTuplet and WriteTuplet recognise
                            // empty slots by that negative item.
                            for (int k = 0; k < 3; ++k) c.slot[k] = TupletSlot{b0 + k * unit, unit, -1};
                            c.slot[at] = one;
                            count = 3;
                            candidate = true;
                        }
                    }
                } else if (count == 2 && followed) {
                    const TupletSlot a = c.slot[0], z = c.slot[1];
                    if (std::abs(offsetOf(a.start)) < t && std::abs(offsetOf(z.start)) < t) {
                        int sa, sz;
                        // Two notes take slots 0 and 1, 0 and 2, or 1 and 2. The order of the
                        // tests matters: the second case is reached only when the second note lies
                        // too late for the middle third.
                        if (a.start < b0 + halfGrid && z.start < b1 + halfGrid) sa = 0, sz = 1;
                        else if (a.start < b0 + halfGrid) sa = 0, sz = 2;
                        else sa = 1, sz = 2;
                        for (int k = 0; k < 3; ++k) c.slot[k] = TupletSlot{b0 + k * unit, unit, -1};
                        c.slot[sa] = a;
                        c.slot[sz] = z;
                        count = 3;
                        candidate = true;
                    }
                } else if (count == 3) {
                    candidate = true;
                    // The remainder ignores whole thirds, so a start exactly one third away from
                    // its slot passes here. TestTuplet measures the distance to the slot itself
                    // and refuses it.
                    for (int k = 0; k < 3; ++k)
                        if (std::abs((c.slot[k].start - thirds[k]) % unit) >= t) candidate = false;
                } else if (count == 5 || count == 7 || count == 9) {
                    candidate = window == 480 || window == 960;
                }
            }
            if (!candidate) continue;
            c.count = count;
            // The number of ordinary notes whose time the tuplet fills; window / normal is then
            // the written length. Three in a 480 window are written as 240 each, five in the same
            // window as 120 each, and with denominator 8 the length is 720 / 6 = 120.
            c.normal = count == 3 ? 2 : (den == 8 ? 6 : 4);
            if (TestTuplet(b, c)) {
                // Writing turns records into notes and may insert rests, which makes the stored
                // offsets useless, so the list is rebuilt for the next window.
                gathered = false;
                if (!WriteTuplet(b, c)) return false;
            }
        }
        if (den == 8) return true;
        window /= 2;
    }
    return true;
}

// Decides whether the collected notes really fit the slots. Triplets are checked head by head and
// may have empty slots; larger groups are checked by average start and must be full. An accepted
// triplet leaves the tail mark on its last played note, which ApplyTuplets looks for later.
bool Transcriber::TestTuplet(int b, TupletCandidate& c) {
    CTrkBar* tb = TrkBar(b);
    // The division is done in whole ticks before the conversion, so seven in 480 gives 68, not
    // 68.57. WriteTuplet computes its slot times the same way, and the two must stay in step.
    const double u = double(c.window / c.count);
    if (c.count == 3) {
        int filled = 0, only = -1;
        for (int i = 0; i < 3; ++i) {
            const double ti = c.windowStart + i * u;
            if (c.slot[i].item < 0) {
                // An empty slot may be covered by the note before it, but that note must not sound
                // past the slot's end. With slots of 160, a first note ending on average at 330
                // runs beyond 320 and rules the triplet out.
                if (i > 0 && c.slot[i - 1].item >= 0 && AverageEnd(TupletRecordAt(tb, c.slot[i - 1].item)) > ti + u) return false;
                continue;
            }
            ++filled;
            only = i;
            CBarItem* item = TupletRecordAt(tb, c.slot[i].item);
            item->SetFlagsB(std::uint8_t(item->FlagsB() & ~kTailMark));
            for (int k = 0; k < TupletHeadsOf(item); ++k) {
                const int x = item->TimeField() + AsTupletNote(item)->Head(k)->StartOffset();
                const int d = int(std::fabs(x - ti));
                // Each head must lie within a quarter slot of its place and no farther from it
                // than from its quantized time. For a slot at 160, a head at 125 is 35 away,
                // inside the limit of 40, but if it quantizes to 120 it is only 5 from there, so
                // the straight reading wins.
                if (d > u / 4 || d > std::abs(x - Quantize(x))) return false;
            }
        }
        // One note on the first third would look the same in plain rhythm, so it proves no
        // triplet. This also ensures that slot 1 is filled whenever slot 2 is empty below.
        if (filled == 1 && only == 0) return false;
        const int tail = c.slot[2].item >= 0 ? 2 : 1;
        if (c.slot[tail].item >= 0) {
            CBarItem* item = TupletRecordAt(tb, c.slot[tail].item);
            item->SetFlagsB(std::uint8_t(item->FlagsB() | kTailMark));
        }
        return true;
    }
    const int tol = (c.window / c.count) / 4;
    // Each start but the last must lie within a quarter slot of its place, and the last is held by
    // its gap alone. Gaps run from one slot to a quarter of the window: for five in 480, from 96
    // to 120 ticks.
    for (int i = 0; i + 1 < c.count; ++i) {
        const double ti = c.windowStart + i * u;
        if (c.slot[i].start < ti - tol || c.slot[i].start > ti + tol) return false;
        const int gap = c.slot[i + 1].start - c.slot[i].start;
        if (gap > c.window / 4 || gap < c.window / c.count) return false;
    }
    return true;
}

// Turns the slots' performance notes into tuplet notes in place, fills uncovered empty slots with
// tuplet rests, and adds a tuplet object where the note values call for one. Expects a candidate
// that TestTuplet has accepted. Returns false if a rest or the tuplet object cannot be created.
bool Transcriber::WriteTuplet(int b, TupletCandidate& c) {
    CTrkBar* tb = TrkBar(b);
    const double u = double(c.window / c.count);
    int pending = 0;
    std::vector<std::ptrdiff_t> written;
    for (int i = 0; i < c.count; ++i) {
        if (c.slot[i].item < 0) {
            pending = 1;
            continue;
        }
        CBarItem* n = TupletRecordAt(tb, c.slot[i].item);
        const int ti = int(c.windowStart + i * u);
        // Shift and average duration are read before MakeNote, which rewrites this same record for
        // the slot's time.
        const int shift = ti - n->TimeField();
        const int averageDuration = AverageDuration(n);
        MakeNote(n, b, ti, c.window / c.normal);
        auto* note = static_cast<CNote*>(n);
        note->SetTupletCount(std::uint8_t(c.count));
        note->SetTupletSpace(std::uint8_t(c.normal));
        note->SetFlagBit(CRawHead::kTupletBit, note->NoteValue() <= 3);
        // The upper four bits record whether an empty slot came just before this note; the lower
        // four are kept.
        note->SetLinks(std::uint8_t((note->Links() & 0x0F) | (pending << 4)));
        // A note sounding more than one and a half slots before an empty one is written twice as
        // long, one value code lower, and covers that slot. With slots of 160, a duration of 250
        // exceeds 240 and is doubled.
        if (i + 1 < c.count && c.slot[i + 1].item < 0 && averageDuration > 1.5 * u && note->NoteValue() > 0)
            note->SetNoteValue(note->NoteValue() - 1);
        for (int k = 0; k < TupletHeadsOf(n); ++k) {
            NoteHead* h = note->Head(k);
            // The note now stands on its slot, so the offsets take up the difference and the
            // played start is kept. A record at 150 moved to 160 has a shift of 10; an offset of 0
            // becomes -10, and 160 - 10 is 150 again. ApplyTuplets needs these played times.
            h->SetStartOffset(std::int16_t(h->StartOffset() - shift));
        }
        note->UpdateStem(3, false);
        n->LayoutChord();
        // A continuation of a note played over the bar line: its ties arrive at its column.
        if (ti == 0) MeetArrivingTies(b, c.slot[i].item);
        written.push_back(c.slot[i].item);
        pending = 0;
    }
    // The empty slots become rests of the tuplet (a slot that a doubled note covers excepted),
    // so that the gaps are not filled with plain rests of other lengths.
    std::vector<int> restTimes;
    // The rest times are all settled before the first rest is inserted, because insertion moves
    // records and the offsets in c.slot are not corrected for it.
    for (int i = 0; i < c.count; ++i) {
        if (c.slot[i].item >= 0) continue;
        if (i > 0 && c.slot[i - 1].item >= 0) {
            CBarItem* before = TupletRecordAt(tb, c.slot[i - 1].item);
            if (NoteDuration(*before) > u * 1.5) continue;
        }
        restTimes.push_back(int(c.windowStart + i * u));
    }
    for (int at : restTimes) {
        CBarItem* rest = tb->NewItem(kTupletRestType, at);
        if (!rest) return false;
        const std::ptrdiff_t restAt = TupletOffsetOf(tb, rest);
        // Offsets after the new rest moved by its size.
        for (std::ptrdiff_t& w : written)
            if (w >= restAt) w += rest->RecordSizeField();
        auto* r = static_cast<CRawHead*>(rest);
        r->SetVoice(voice);
        const notesize::ValueAndDots vd = notesize::SplitDuration(c.window / c.normal);
        r->SetNoteValue(vd.code);
        r->SetDotCount(vd.dots);
        r->SetTupletCount(std::uint8_t(c.count));
        r->SetTupletSpace(std::uint8_t(c.normal));
        r->SetPositionField(tb->TickToFraction(at));
        tb->PlaceRestVertically(rest);
        // Marked, so that the spelling of the voice keeps it.
        rest->SetFlagsB(std::uint8_t(rest->FlagsB() | CBarItem::kScratchBit));
    }
    tb = TrkBar(b);
    auto valueOf = [&](std::size_t k) { return AsTupletNote(TupletRecordAt(tb, written[k]))->NoteValue(); };
    // A tuplet object is added when either of the first two notes has a value code of 3 or less,
    // or when only one note was written. Otherwise the tuplet is carried by the counts stored in
    // the notes.
    if (written.size() < 2 || valueOf(0) <= 3 || valueOf(1) <= 3) {
        std::vector<CBarItem*> members;
        for (std::ptrdiff_t at : written) members.push_back(TupletRecordAt(tb, at));
        TupletMake make;
        make.number = c.count;
        make.secondNumber = c.normal;
        CTuplet::FitToNotes(members.data(), int(members.size()), make);
        alignas(8) std::uint8_t bytes[CTuplet::kSize];
        // The right end is placed at the start of the last slot, not at the window's end: 480 -
        // 160 = 320 for a triplet at 0.
        const int lastUnit = c.windowEnd - int(u);
        CTuplet* tuplet = CTuplet::Init(bytes, 0, 0, 3, c.count, c.normal, voice, c.windowStart,
                                        tb->TickToFraction(c.windowStart), make.startY, make.startStaffOffset,
                                        tb->TickToFraction(lastUnit), make.endY, make.endStaffOffset);
        if (!tb->AddTuplet(*tuplet, c.windowStart)) return false;
    }
    return true;
}

// Looks for notes with the tail mark, and where the playing outlasts the written end, adds tied
// plain notes up to the next item of the voice. It relies on the marks from TestTuplet and the
// offsets kept by WriteTuplet, so it has to run after FindTuplets. Returns false when splitting,
// tying or building fails.
bool Transcriber::ApplyTuplets(int b, int v) {
    if (v != voice) return true;
    CTrkBar* tb = TrkBar(b);
    for (bool again = true; again;) {
        again = false;
        for (CBarItem* i = tb->GetItems(); !IsRunEnd(i); i = i->NextItem()) {
            if (!IsLiveRecord(i) || i->TypeCode() != kTupletNoteType || i->VoiceField() != voice || !(i->FlagsB() & kTailMark)) continue;
            // The mark is cleared before anything else is decided, so each note is handled once
            // and the repeated scan comes to an end.
            i->SetFlagsB(std::uint8_t(i->FlagsB() & ~kTailMark));
            int e = WrittenEnd(i);
            const int ps = AverageStart(i);
            int pe = AverageEnd(i);
            // An overhang of no more than one grid step is ignored as too short to write.
            if (pe <= e + grid) continue;
            int pieceBar = b;
            const int meterLength = Terms(b).length;
            // The written note ends at the bar line, so its continuation belongs to the next bar
            // and both ends are restated in that bar's ticks. After the last bar of the range
            // there is nowhere to continue.
            if (e >= meterLength) {
                if (Terms(b).last) return true;
                e -= meterLength;
                pe -= meterLength;
                pieceBar = b + 1;
            }
            // The limit: the next item of the voice after the note.
            int limit = -1;
            int passed = 0;
            const std::ptrdiff_t at = TupletOffsetOf(tb, i);
            // The search runs over the following bars, and the limit is counted from the start of
            // pieceBar. If that bar is 1920 long and the next item stands at 480 in the bar after
            // it, the limit is 2400. It stops once the bars passed reach the played end.
            for (int nb = pieceBar; nb < score->GetBarCount() && limit < 0; ++nb) {
                CTrkBar* search = TrkBar(nb);
                for (CBarItem* r = search->GetItems(); !IsRunEnd(r); r = r->NextItem()) {
                    if (!IsLiveRecord(r) || r->VoiceField() != voice) continue;
                    const int code = r->TypeCode();
                    if (code != kTupletNoteType && code != kTupletRestType && code != kTupletPerfType) continue;
                    if (nb == b && TupletOffsetOf(search, r) <= at) continue;
                    if (nb == pieceBar && r->TimeField() < e) continue;
                    limit = passed + r->TimeField();
                    break;
                }
                if (limit >= 0) break;
                passed += Terms(nb).length;
                if (passed >= pe || Terms(nb).last) break;
            }
            // With no item found, the limit is the end of the last bar searched.
            if (limit < 0) limit = passed > 0 ? passed : Terms(pieceBar).length;
            // No room after the note: the next item of the voice (a rest of a tuplet after it,
            // say) starts where the note ends.
            if (limit <= e) continue;
            std::vector<transcribe::DurationPiece> pieces;
            const int got = transcribe::SplitDuration(split, [this](int bar) { return Terms(bar); }, pieceBar, e, limit,
                                                      ps, pe, &pieces);
            if (got < 0) return false;
            if (got == 0) continue;
            // Nothing when a piece would overlap a note, rest or performance note of the voice.
            bool blocked = false;
            for (const auto& piece : pieces) {
                CTrkBar* pb = TrkBar(piece.bar);
                for (CBarItem* r = pb ? pb->GetItems() : nullptr; !IsRunEnd(r); r = r->NextItem()) {
                    const int code = r->TypeCode();
                    if (IsLiveRecord(r) && r->VoiceField() == voice &&
                        (code == kTupletNoteType || code == kTupletRestType || code == kTupletPerfType) &&
                        r->TimeField() >= piece.start && r->TimeField() < piece.start + std::max(piece.length, 1))
                        blocked = true;
                }
            }
            if (blocked) continue;
            i = TupletRecordAt(tb, at);
            // The copy lies outside the run, so it stays valid as the pattern for BuildNotes while
            // tying and building move the records. It is taken before the tie start is set on the
            // held note.
            std::vector<std::uint8_t> copy(reinterpret_cast<std::uint8_t*>(i),
                                           reinterpret_cast<std::uint8_t*>(i) + i->RecordSizeField());
            auto* cn = reinterpret_cast<CRawNote*>(copy.data());
            cn->SetTupletCount(0);
            cn->SetTupletSpace(0);
            cn->SetFlagBit(CRawHead::kTupletBit, false);
            // The copy's heads sound what is left after the written note.
            for (int k = 0; k < TupletHeadsOf(cn); ++k) {
                NoteHead* h = cn->Head(k);
                // Subtracts the written length from the played end, both counted from the note's
                // time. A duration of 400 with offset 10 and a written length of 160 leaves 250.
                // At least one tick remains for a head that ended earlier, and the offset must be
                // read before it is reset below.
                const int left = std::max(1, int(h->Duration()) + h->StartOffset() - (WrittenEnd(i) - i->TimeField()));
                h->SetDuration(std::uint16_t(left));
                h->SetStartOffset(0);
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
            }
            const transcribe::DurationPiece& firstPiece = pieces.front();
            // The held note's heads and the tied note's are spelled where each stands before
            // the ties are built on them (a clef change may lie between them).
            std::vector<int> endY;
            // Each head gets its tie start and spelled position, and endY collects the matching
            // position at the tie's other end, in head order, for TieToNext.
            for (int k = 0; k < TupletHeadsOf(i); ++k) {
                NoteHead* h = AsTupletNote(i)->Head(k);
                h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
                h->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true);
                h->SetPosition(SpelledPosition(b, i->TimeField(), h));
                endY.push_back(k < TupletHeadsOf(cn) ? SpelledPosition(firstPiece.bar, firstPiece.start, cn->Head(k))
                                                     : h->Position());
            }
            i->LayoutChord();
            const bool otherBar = firstPiece.bar != b;
            CTrkBar* nb = TrkBar(firstPiece.bar);
            const int endPosition = nb ? nb->TickToFraction(firstPiece.start) : 0;
            // When the first piece lies in another bar, its time and position mean nothing in this
            // one, so zeros are passed instead.
            if (!TieToNext(b, at, otherBar ? 0 : firstPiece.start, otherBar ? 0 : endPosition, endY)) return false;
            for (auto& piece : pieces) (void)piece;
            std::vector<transcribe::DurationPiece> rest = pieces;
            // The first piece is marked as tied from the held note; the pieces list itself stays
            // unchanged.
            rest.front().tieIn = true;
            if (!BuildNotes(copy, rest)) return false;
            tb = TrkBar(b);
            // New notes may have moved the run and made i stale, so the scan leaves the loop and
            // starts again from the bar's first record.
            again = true;
            break;
        }
    }
    return true;
}
