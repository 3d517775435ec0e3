// Grouping notes into beams: the meter's windows, the beat and manual groups, building a beam
// record from a group, automatic beaming of a voice and the re-layout of an existing beam.
#include "notation/Beaming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "framework/Globals.h"
#include "model/TieType.h"
#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/BeamingHooks.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/Note.h"
#include "notation/RawNote.h"

// The one shared working state: the hooks at the end of the file all run on it, so nested work
// overwrites what an outer call left here unless BeamContextSave puts it back.
BeamContext g_beamContext;
bool g_beamLayoutRunning = false;

namespace {
// Assigning a fresh context drops the bar and item pointers of the previous state together with
// the counts that make them reachable.
void ResetBeamContext() {
    g_beamContext = BeamContext{};
    g_beamLayoutRunning = false;
}
// The value itself is not read; initializing it registers the reset during static initialization.
[[maybe_unused]] const bool beamContextReset = fw::RegisterGlobalsReset(&ResetBeamContext);
}  // namespace

namespace {

// An end time at or above this value leaves AutoBeam's range without an upper limit.
constexpr int kOpenEnd = 32767;
constexpr int kBarFlags = 12;
// Meter display flags: breaks of the second and of the third beam level.
constexpr std::uint8_t kBeamSecondLevelBreaks = 0x20;
constexpr std::uint8_t kBeamThirdLevelBreaks = 0x40;
// Indexes into the meter's raw bytes. SetWindows turns them into ticks, dividing the first by 2
// and the second by 4 after multiplying by the unit.
constexpr int kSecondGrouping = 24, kThirdGrouping = 25;

CRawHead* RawHeadOf(CBarItem* item) { return static_cast<CRawHead*>(item); }
bool IsLiveNoteOrRest(CBarItem* item, int voice) {
    return !item->IsRemoved() && item->IsNoteOrRest() && item->VoiceField() == voice;
}
// Byte 7 of the record, read raw; Build copies it from the first note to the same byte of the
// beam.
int HeadScaleByte(CBarItem* item) { return rec::Get<std::uint8_t>(item, 7); }

// Record k of a run (end record excluded), or null.
CBarItem* RunItem(CTrkBar* trkBar, int k) {
    // The count starts at the head of the run on each call, so the cost grows with k; NextRunItem
    // is the cheap step while the records have not moved.
    int i = 0;
    for (CBarItem* it = trkBar ? trkBar->GetItems() : nullptr; it && it->TypeCode() != 255; it = it->NextItem(), ++i) {
        // A record shorter than the common head ends the search, because fields such as the time
        // and voice could not be read from it.
        if (it->RecordSizeField() < CBarItem::kHeadEnd) return nullptr;
        if (i == k) return it;
    }
    return nullptr;
}

// The record after `it` of a run, as RunItem(k + 1) finds it where `it` is record k: null at the end
// record or at a record too short to read.
CBarItem* NextRunItem(CBarItem* it) {
    CBarItem* next = it->NextItem();
    return next && next->TypeCode() != 255 && next->RecordSizeField() >= CBarItem::kHeadEnd ? next : nullptr;
}

// The rhythmic levels of an item outside any group: a stemless note or an unflagged value has none.
int OwnLevels(CBarItem* item, int strokes) {
    // A stroke count given by the caller overrides the note's own flags, even for a stemless note.
    if (strokes > 0) return strokes;
    if (item->IsNote() && static_cast<CRawNote*>(item)->IsStemless()) return 0;
    return RawHeadOf(item)->GetFlagCount();
}

}  // namespace

// --- saving around nested work -------------------------------------------------------------------

BeamContextSave::BeamContextSave()
    : bar_(g_beamContext.bar), trkBar_(g_beamContext.trkBar), line_(g_beamContext.line),
      beatMode_(g_beamContext.beatMode), track_(g_beamContext.track), strokes_(g_beamContext.tremoloStrokes) {}

// Restores the bar, line, mode, track and strokes only. The input and work lists, their counts,
// the windows and twoLevel stay as the nested work left them, so work that calls Init has to be
// finished before the lists are filled.
BeamContextSave::~BeamContextSave() {
    g_beamContext.bar = bar_;
    g_beamContext.trkBar = trkBar_;
    g_beamContext.line = line_;
    g_beamContext.beatMode = beatMode_;
    g_beamContext.track = track_;
    g_beamContext.tremoloStrokes = strokes_;
    // The current bar is global state outside the context, so it is switched back separately; with
    // no saved bar it stays where the nested work put it.
    if (trkBar_) trkBar_->SetCurrent();
}

// --- preparing ---------------------------------------------------------------------------------

void BeamContext::Init(CTrkBar* tb, int beat, int strokes) {
    // Empties both lists and rewinds the cursor, so notes are added after this call. A null bar is
    // accepted and leaves bar and line null. The windows are not touched; SetWindows computes
    // them.
    trkBar = tb;
    bar = tb ? tb->GetBar() : nullptr;
    line = bar ? bar->GetLine() : nullptr;
    beatMode = std::uint8_t(beat ? 1 : 0);
    tremoloStrokes = std::clamp(strokes, 0, 4);
    track = tb ? tb->GetTrackIndex() : 0;
    inputCount = 0;
    workCount = 0;
    inputCursor = 0;
    twoLevel = 0;
}

// Items beyond kMaxItems are dropped without a signal, so the list holds the first kMaxItems in
// the order they were added.
void BeamContext::AddNote(CBarItem* item, CTrkBar* tb) {
    if (inputCount >= kMaxItems) return;
    input[inputCount].item = item;
    input[inputCount].trkBar = tb;
    ++inputCount;
}

// The two arrays run in parallel: entry i of one belongs to entry i of the other, and whoever
// shifts one must shift both, as Build does.
void BeamContext::AddItem(CTrkBar* tb, CBarItem* item) {
    if (workCount >= kMaxItems) return;
    workBars[workCount] = tb;
    workItems[workCount] = item;
    ++workCount;
}

// An index out of range returns null and leaves barOut unwritten.
CBarItem* BeamContext::GetItem(int i, int* barOut) {
    if (i < 0 || i >= workCount) return nullptr;
    if (barOut) *barOut = workBars[i] ? workBars[i]->GetBarIndex() : 0;
    return workItems[i];
}

int BeamContext::WorkBarNumber(int i) const { return workBars[i] ? workBars[i]->GetBarIndex() : 0; }

// Puts items of different bars on one axis, with 1024 positions to a bar counted from the
// context's own bar: position 200 in the following bar becomes 1224.
int BeamContext::WorkPosition(int i) const {
    const int own = trkBar ? trkBar->GetBarIndex() : 0;
    return workItems[i]->PositionField() + 1024 * (WorkBarNumber(i) - own);
}

// --- windows -------------------------------------------------------------------------------------

void BeamContext::SetWindows(int time) {
    // Finds the group window around a time by stepping from the bar's start. With 1920 ticks, four
    // beats, denominator 4 and no grouping bytes, the unit is 240 and a group is 480 / 240 = 2
    // units. Time 1000 then moves the window from 0-480 through 480-960 to 960-1440.
    if (!bar) return;
    const Meter* meter = bar->GetMeter();
    const int perBar = meter->GetTicksPerBar();
    const int beats = meter->GetGroupCount();
    beatLength = beats > 0 ? perBar / beats : perBar;
    // Keeps the beat length positive, because later code divides by it and steps by it.
    if (beatLength <= 0) beatLength = 480;
    // The unit is the tick length of the meter's short note and unitLevels its flag count; each
    // halving of the unit adds a level. Denominators below 16 share the 240-tick unit with one
    // level.
    switch (meter->GetDenominator()) {
    case 16: unit = 120; unitLevels = 2; break;
    case 32: unit = 60; unitLevels = 3; break;
    case 64: unit = 30; unitLevels = 4; break;
    case 128: unit = 15; unitLevels = 5; break;
    default: unit = 240; unitLevels = 1; break;
    }
    groupIndex = 0;
    groupUnits = meter->GetBeamGroup(0);
    if (groupUnits <= 0) groupUnits = std::max(1, beatLength / unit);
    windowStart = 0;
    // firstGroupLength keeps the length of group 0 while the loop below moves windowEnd on.
    // AutoBeam relies on that to round a start time down to a group boundary.
    firstGroupLength = windowEnd = unit * groupUnits;
    while (windowEnd <= time) NextWindow();
    const std::uint8_t display = meter->GetDisplayFlags();
    // Finds the first sub-window end after the time, counted from windowStart. With windowStart
    // 960, interval 240 and time 1000, 40 / 240 + 1 = 1 step gives 1200. A zero interval falls
    // back to the window's own end, which also avoids the division by zero.
    const auto subWindow = [&](int interval, std::int32_t* outInterval, std::int32_t* outEnd) {
        *outInterval = interval;
        if (interval > 0) *outEnd = windowStart + ((std::max(time, int(windowStart)) - windowStart) / interval + 1) * interval;
        else *outEnd = windowEnd;
    };
    // Without the display flag the level has no breaks of its own and ends with the group window.
    if (display & kBeamSecondLevelBreaks) subWindow(unit * meter->bytes[kSecondGrouping] / 2, &level2Interval, &level2End);
    else level2Interval = firstGroupLength, level2End = windowEnd;
    if (display & kBeamThirdLevelBreaks) subWindow(unit * meter->bytes[kThirdGrouping] / 4, &level3Interval, &level3End);
    else level3Interval = firstGroupLength, level3End = windowEnd;
}

// Cycles through up to four group sizes and returns to the first at a zero entry: sizes 3, 3, 2, 0
// repeat as 3, 3, 2, 3, 3, 2.
void BeamContext::NextWindow() {
    const Meter* meter = bar ? bar->GetMeter() : nullptr;
    groupIndex = (groupIndex + 1) % 4;
    if (!meter || meter->GetBeamGroup(groupIndex) == 0) groupIndex = 0;
    groupUnits = meter ? meter->GetBeamGroup(groupIndex) : 0;
    // A meter without grouping bytes steps by its beat, so the walk always moves on.
    if (groupUnits <= 0) groupUnits = std::max(1, beatLength / std::max(1, int(unit)));
    // The new window begins exactly where the old one ended, so windows neither overlap nor leave
    // gaps.
    windowStart = windowEnd;
    windowEnd = windowEnd + unit * groupUnits;
}

// Moves the level ends past the item's time. They only move forward, so items must come in time
// order, and the interval checks keep a zero step from looping forever.
void BeamContext::AdvanceSubWindows(CBarItem* item) {
    if (!bar) return;
    const std::uint8_t display = bar->GetMeter()->GetDisplayFlags();
    const int time = item->TimeField();
    if ((display & kBeamSecondLevelBreaks) && level2Interval > 0)
        while (level2End <= time) level2End += level2Interval;
    if ((display & kBeamThirdLevelBreaks) && level3Interval > 0)
        while (level3End <= time) level3End += level3Interval;
}

// --- levels and sub-groups -------------------------------------------------------------------------

int BeamContext::LevelsOf(int i) {
    // Gives the number of beam levels work item i takes part in. A tremolo gives every item its
    // stroke count; in beat mode a rest has none and so takes part in no level.
    if (i < 0 || i >= workCount) return 0;
    if (tremoloStrokes > 0) return tremoloStrokes;
    CBarItem* item = workItems[i];
    if (item->IsRest() && beatMode) return 0;
    int levels = RawHeadOf(item)->GetFlagCount();
    if (RawHeadOf(item)->IsGrace()) {
        // Grace groups are limited by their size: one item gets at most 1 level, two or three get
        // 2, larger groups 3, or 2 when twoLevel is set. Three graces with three flags each are
        // thus beamed with two levels.
        const int cap = workCount == 1 ? 1 : workCount <= 3 ? 2 : (twoLevel ? 2 : 3);
        levels = std::min(levels, cap);
    }
    // In a manual group even an unflagged note or a rest carries the first level, so the main beam
    // is not interrupted there.
    if (!beatMode) levels = std::max(levels, 1);
    return levels;
}

// Derives the beam's nominal span and sub-group length from the durations. For 240, 120, 120 the
// shortest is 120 and the sum 480; 3 * 120 falls short of 480, so the base doubles to 240 and one
// further doubling reaches a span of 480.
void BeamContext::ChooseSubGroups(CBeam* beam) {
    if (workCount <= 0) return;
    double u = 0, sum = 0;
    for (int i = 0; i < workCount; ++i) {
        const double d = RawHeadOf(workItems[i])->GetDuration();
        if (i == 0 || d < u) u = d;
        sum += d;
    }
    if (u <= 0) return;
    if (workCount * u < sum) u *= 2;
    double length = u;
    CRawHead* first = RawHeadOf(workItems[0]);
    // A tuplet grows from its own count rather than from a single note, so the span stays a tuplet
    // count times a power of two.
    if (first->IsTupletMember() && first->TupletCount() > 0) length *= first->TupletCount();
    while (length < sum) length *= 2;
    spanLength = int(length);
    // A sub-group count already in the record is kept; only zero asks for one to be chosen.
    auto groups = rec::Get<std::uint8_t>(beam, CBeam::kGroups);
    if (groups == 0) {
        groups = 1;
        // Six equal units from a smaller tuplet may be two tuplets under one beam. Six notes of 80
        // ticks with tuplet count 3 span 480; the note at time 240 falls on the half and its
        // successor has the same value, so there are two sub-groups of 240.
        if (first->IsTupletMember() && first->TupletCount() < workCount && std::lround(length / u) == 6) {
            const int half = int(length / 2);
            for (int i = 1; i + 1 < workCount && half > 0; ++i) {
                if (workItems[i]->TimeField() % half == 0 &&
                    RawHeadOf(workItems[i])->NoteValue() == RawHeadOf(workItems[i + 1])->NoteValue()) {
                    groups = 2;
                    break;
                }
            }
        }
        rec::Put(beam, CBeam::kGroups, groups);
    }
    subGroupLength = int(sum) / std::max<int>(1, groups);
}

// --- grouping --------------------------------------------------------------------------------------

int BeamContext::TakeBeatGroup() {
    // Fills the work list with the next beat group from the input and returns how many grace notes
    // it passed over. The cursor ends at the first item that may still open another group, so
    // repeated calls walk through the whole input.
    workCount = 0;
    int graces = 0;
    // The place to fall back to: the cursor and item count after the last note accepted within the
    // first note's beat. Notes added across the beat are provisional and do not move it.
    int restart = inputCursor, restartCount = 0;
    bool mixed = false, firstOnBeat = false;
    int beatIndex = 0;
    CRawHead* first = nullptr;
    int thirdInput = -1;
    const Meter* meter = bar ? bar->GetMeter() : nullptr;
    const int denominator = meter ? meter->GetDenominator() : 4;
    const int perBeat = meter && meter->GetTicksPerBeat() > 0 ? meter->GetTicksPerBeat() : 480;
    while (inputCursor < inputCount) {
        CBarItem* item = input[inputCursor].item;
        CRawHead* head = RawHeadOf(item);
        // Grace notes do not break a beat group. They are only counted, which tells BeamNotes that
        // a second pass over the input is needed.
        if (head->IsGrace()) {
            ++graces;
            ++inputCursor;
            continue;
        }
        const int levels = item->IsRest() ? 0 : OwnLevels(item, 0);
        // A rest outside a tuplet, an unflagged note or another kind of record closes the group.
        // It is consumed, because it could not open the next one either.
        if ((item->IsRest() && !head->IsTupletMember()) || (item->IsNote() && levels < 1) ||
            (!item->IsRest() && !item->IsNote())) {
            ++inputCursor;
            break;
        }
        const int time = item->TimeField();
        const double duration = head->GetDuration();
        if (!first) {
            // The windows are found anew for each group from its first note, so gaps in the input
            // need no stepping here.
            SetWindows(time);
            firstOnBeat = time % perBeat == 0;
            // A tuplet starting on a beat gets a window of at least a full beat from its first
            // note, in place of the meter's group end.
            if (firstOnBeat && head->IsTupletMember())
                windowEnd = std::max(time + int(duration), time + int(beatLength));
            beatIndex = beatLength > 0 ? time / beatLength : 0;
            first = head;
            AddItem(input[inputCursor].trkBar, item);
            ++inputCursor;
            restart = inputCursor;
            restartCount = workCount;
            continue;
        }
        // The item is not consumed here: it opens the next group.
        if (time >= windowEnd || (tremoloStrokes > 0 && workCount >= 2)) break;
        bool add = false, cut = false;
        if (beatLength > 0 && time / beatLength == beatIndex) {
            AddItem(input[inputCursor].trkBar, item);
            if (workCount == 3) thirdInput = inputCursor;
            ++inputCursor;
            restart = inputCursor;
            restartCount = workCount;
            if (levels != unitLevels) mixed = true;
            continue;
        }
        // A tuplet note beyond the first beat joins unless it starts a new tuplet. With count 3
        // and duration 160 the tuplet spans 480, so a note at 640 joins and one at 480 is cut off.
        if (head->IsTupletMember()) {
            const int span = int(head->TupletCount() * duration);
            if (span > 0 && time % span == 0) cut = true;
            else add = true;
        } else if (levels < unitLevels) {
            cut = true;
        } else if (denominator >= 8) {
            // In meters of eighths or shorter the group runs on to its window end, whatever the
            // beat.
            add = true;
        } else if (firstOnBeat && std::fabs(duration - first->GetDuration()) < 1e-6 && head->NoteValue() == first->NoteValue() &&
                   !mixed && levels <= 1) {
            add = true;
        } else {
            cut = true;
        }
        // One unfit note takes back everything added across the beat. With eighths at 0, 240 and
        // 480 and a sixteenth at 720, the group shrinks to the first two and the cursor returns to
        // the note at 480, which can then be beamed with the sixteenth.
        if (cut) {
            workCount = restartCount;
            inputCursor = restart;
            break;
        }
        if (add) {
            AddItem(input[inputCursor].trkBar, item);
            if (workCount == 3) thirdInput = inputCursor;
            ++inputCursor;
        }
    }
    // A lone note makes no beam; the cursor stays behind it, so it is not offered again.
    if (workCount == 1) {
        workCount = 0;
    } else if (workCount == 3 && graces == 0 && groupUnits == 4 && thirdInput >= 0) {
        bool eighths = true;
        for (int i = 0; i < 3; ++i)
            if (RawHeadOf(workItems[i])->NoteValue() != 4 || RawHeadOf(workItems[i])->IsTupletMember()) eighths = false;
        if (eighths) {
            workCount = 2;
            inputCursor = thirdInput;
        }
    }
    return graces;
}

// Outside beat mode the main pass takes all non-grace items as one group. The grace pass collects
// one run of neighbouring graces per call, in either mode. The return value counts the graces met.
int BeamContext::TakeGroup(bool gracePass) {
    if (beatMode && !gracePass) return TakeBeatGroup();
    workCount = 0;
    int graces = 0;
    bool sawGrace = false;
    while (inputCursor < inputCount) {
        CBarItem* item = input[inputCursor].item;
        const bool grace = RawHeadOf(item)->IsGrace();
        if (grace) ++graces;
        if (grace == gracePass) {
            // A grace without flags ends the run and is consumed, so the next call starts behind
            // it.
            if (beatMode && OwnLevels(item, 0) < 1) {
                ++inputCursor;
                break;
            }
            // A tremolo pairs its notes: the third starts the next group.
            if (tremoloStrokes > 0 && workCount >= 2) break;
            AddItem(input[inputCursor].trkBar, item);
            sawGrace = sawGrace || grace;
            ++inputCursor;
        } else {
            // Items of the other kind are stepped over. In the main pass the group continues
            // behind them; in the grace pass a main note ends a run already begun.
            ++inputCursor;
            if (gracePass && sawGrace) break;
        }
    }
    return graces;
}

// --- beaming the input ------------------------------------------------------------------------------

bool BeamContext::BeamNotes(bool redraw) {
    // A tremolo on a single note is a mark on that note and needs no beam record. An item that is
    // not a note counts as done.
    if (inputCount == 1 && tremoloStrokes > 0) {
        CBarItem* item = input[0].item;
        if (!item->IsNote() && item->TypeCode() != CRawNote::kType) return true;
        if (input[0].trkBar) input[0].trkBar->SetCurrent();
        auto* note = RawHeadOf(item);
        // Counts down because removing a mark shifts those after it, and follows the returned
        // pointer because the note's record may have moved.
        for (int i = note->MarkCount() - 1; i >= 0; --i) {
            const int code = note->GetMark(i)->Code();
            if (code >= 31 && code <= 35) {
                if (CRawHead* moved = note->RemoveMark(i)) note = moved;
            }
        }
        std::uint8_t bytes[128] = {};
        auto* mark = reinterpret_cast<NoteMark*>(bytes);
        // Codes 31 to 34 stand for one to four strokes: three strokes give 33. The older marks in
        // the range 31 to 35 were removed above, so strokes do not pile up.
        const int code = 30 + tremoloStrokes;
        mark->Init(code);
        mark->SetCode(std::uint8_t(code));
        mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
        note->AddMark(*mark);
        return true;
    }
    struct Built {
        std::vector<std::uint8_t> record;
        CTrkBar* trkBar;
    };
    // Finished beams wait here until every group is built. Inserting a record makes room within
    // the run, which could move the notes that the input and work lists still point to.
    std::vector<Built> built;
    int gracesMet = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass beams the graces and is skipped when the first one met none.
        if (pass == 1 && gracesMet == 0) break;
        inputCursor = 0;
        while (inputCursor < inputCount) {
            if (CTrkBar* tb = input[inputCursor].trkBar) {
                // The context follows the bar of the group's first item, so input from several
                // bars is beamed in the bar where each group begins.
                trkBar = tb;
                bar = tb->GetBar();
                line = bar ? bar->GetLine() : nullptr;
                tb->SetCurrent();
            }
            const int before = inputCursor;
            const int graces = TakeGroup(pass == 1);
            if (pass == 0) gracesMet += graces;
            if (inputCursor == before) ++inputCursor;  // every step moves on
            // A tremolo joins two notes: a note left over makes no beam.
            if (workCount < (beatMode && pass == 0 ? 2 : 1) || (tremoloStrokes > 0 && workCount < 2)) continue;
            // What gets this far has at least two items for a beat group or a tremolo; a manual or
            // grace group may hold just one.
            std::vector<std::uint8_t> buffer;
            CTrkBar* owner = trkBar;
            if (Build(&buffer) > 0) {
                // Build works in a buffer of the largest size; the record's own size field says
                // how much of it is used.
                const int size = rec::Get<std::int16_t>(buffer.data(), 4);
                buffer.resize(std::size_t(size));
                try {
                    built.push_back({std::move(buffer), owner});
                } catch (const std::bad_alloc&) {
                    return false;
                }
            }
        }
    }
    for (Built& b : built) {
        auto* record = reinterpret_cast<CBarItem*>(b.record.data());
        b.trkBar->SetCurrent();
        CBarItem* at = b.trkBar->InsertSpace(record->TimeField(), int(b.record.size()));
        if (!at) return false;
        std::memcpy(at->Bytes(), b.record.data(), b.record.size());
        if (redraw) at->Invalidate();
    }
    // Each bar is recalculated once all its beams are in: done after the first, the recalculation
    // would take the notes of the beams still to come for unbeamed.
    for (std::size_t i = 0; i < built.size(); ++i) {
        // A bar that owns several beams is recalculated once, at its first entry in the list.
        bool seen = false;
        for (std::size_t k = 0; k < i && !seen; ++k) seen = built[k].trkBar == built[i].trkBar;
        if (!seen) built[i].trkBar->Recalc(0);
    }
    if (trkBar) trkBar->SetCurrent();
    return true;
}

// Builds one beam record from the work list and returns its segment count; zero or less means
// there is no beam to insert. On the way it clears the items' beamed flags and retires the beams
// they belonged to, so it changes the score even before the record is inserted.
int BeamContext::Build(std::vector<std::uint8_t>* buffer) {
    buffer->assign(std::size_t(CBeam::kSegments + BeamSegment::kSize * (kMaxSegments + 1)), 0);
    CBeam* beam = CBeam::Construct(buffer->data());
    beam->SetBeamFlags(std::uint8_t(beam->BeamFlags() & ~CBeam::kGraceBeam));
    // Bit 0x10 starts set and survives only if every item carries it: the loop below clears it at
    // the first item without it.
    beam->SetFlagsB(std::uint8_t(beam->FlagsB() | 0x10));
    // A beam its segment count cannot hold is refused with its items as they were.
    std::vector<std::vector<std::uint8_t>> saved(static_cast<std::size_t>(workCount));
    for (int i = 0; i < workCount; ++i)
        saved[std::size_t(i)].assign(workItems[i]->Bytes(), workItems[i]->Bytes() + workItems[i]->RecordSizeField());
    // The item pointers are kept apart from the work list, which may be trimmed and shifted below;
    // the saved bytes must go back to the records they came from.
    CBarItem* savedItems[kMaxItems];
    const int savedCount = workCount;
    std::copy(workItems, workItems + workCount, savedItems);
    CRawNote* first = nullptr;
    CRawNote* last = nullptr;
    bool firstWasBeamed = false, lastWasBeamed = false;
    for (int i = 0; i < workCount; ++i) {
        CBarItem* item = workItems[i];
        CRawHead* head = RawHeadOf(item);
        const bool wasBeamed = head->IsBeamed();
        if (wasBeamed) {
            CTrkBar* tb = workBars[i];
            CBarItem* old = tb ? tb->FindBeamOfNote(item) : nullptr;
            // The search also reports the bar in which it found the beam through this global, so
            // it is read at once, before another search can replace it.
            CTrkBar* oldBar = g_model.finderBar;
            head->SetBeamed(0);
            // A tremolo beam found in a different bar is left in place; any other old beam is
            // removed with its own bar made current.
            if (old && !(static_cast<CBeam*>(old)->IsTremolo() && oldBar != tb)) {
                BeamContextSave save;
                if (oldBar) oldBar->SetCurrent();
                old->MarkRemoved();
            }
        }
        // Only notes count as the ends of the beam; rests stay in the work list without setting
        // either end.
        if (item->IsNote()) {
            if (!first) {
                first = static_cast<CRawNote*>(item);
                firstWasBeamed = wasBeamed;
            }
            last = static_cast<CRawNote*>(item);
            lastWasBeamed = wasBeamed;
        }
        if (head->IsGrace()) beam->SetBeamFlags(std::uint8_t(beam->BeamFlags() | CBeam::kGraceBeam));
        if (!(item->FlagsB() & 0x10)) beam->SetFlagsB(std::uint8_t(beam->FlagsB() & ~0x10));
    }
    if (tremoloStrokes == 0) ChooseSubGroups(beam);
    else rec::Put(beam, CBeam::kGroups, std::uint8_t(0));
    if (first && last && HeadScaleByte(first) && HeadScaleByte(last)) rec::Put(beam, 7, std::uint8_t(HeadScaleByte(first)));
    // A group without notes is refused, and so is a beat group with a single one. A manual group
    // may have one note among rests.
    if (!first || (beatMode && first == last)) {
        beam->SetSize(0);
        return 0;
    }
    // A beat beam runs from its first note to its last: rests before or after them stay out of it,
    // so that no beamed rest lies outside the span that names its beam.
    if (beatMode) {
        // For rest, note, note, rest this gives from = 1 and to = 2, and the two notes move to the
        // front. Copying upward is sound because the source index is never below the target.
        int from = 0, to = workCount - 1;
        while (from < to && workItems[from] != first) ++from;
        while (to > from && workItems[to] != last) --to;
        if (from > 0 || to < workCount - 1) {
            for (int i = 0; i <= to - from; ++i) {
                workItems[i] = workItems[from + i];
                workBars[i] = workBars[from + i];
            }
            workCount = to - from + 1;
        }
    }
    // The span, before the heights: the slope reads the end positions.
    const int own = trkBar ? trkBar->GetBarIndex() : 0;
    // A manual beam spans from its first item to its last, rests included, and may end in a later
    // bar; the number of bars crossed is held to what a byte can store.
    if (!beatMode) {
        beam->SetTimeField(workItems[0]->TimeField());
        rec::Put(beam, CBeam::kStartPosition, workItems[0]->PositionField());
        rec::Put(beam, CBeam::kEndPosition, workItems[workCount - 1]->PositionField());
        rec::Put(beam, CBeam::kBarSpan, std::uint8_t(std::clamp(WorkBarNumber(workCount - 1) - WorkBarNumber(0), 0, 255)));
        (void)own;
    } else {
        // A beat beam spans note to note within one bar, so its bar span is zero.
        beam->SetTimeField(first->TimeField());
        rec::Put(beam, CBeam::kStartPosition, first->PositionField());
        rec::Put(beam, CBeam::kEndPosition, last->PositionField());
        rec::Put(beam, CBeam::kBarSpan, std::uint8_t(0));
    }
    beam->SetPositionField(beam->StartPositionField());
    if (beam->IsGraceBeam()) rec::Put(beam, 7, std::uint8_t(HeadScaleByte(first)));
    beam->SetVoice(first->VoiceField());
    // The low five flag bits, including the 0x10 settled above, are kept, and the voice is written
    // over the rest.
    beam->SetFlagsB(std::uint8_t((beam->FlagsB() & 0x1F) | (first->VoiceField() << CBarItem::kVoiceShift)));
    if (tremoloStrokes > 0) beam->SetBeamFlags(std::uint8_t(beam->BeamFlags() | CBeam::kTremolo));
    // The last argument is true only if neither end note was beamed before. It has to use the
    // states noted in the loop, because the flags themselves are cleared by now.
    SetStemsAndSlope(beam, first, last, !firstWasBeamed && !lastWasBeamed);
    if (first->NoteValue() < 2) beam->SetBeamFlags(std::uint8_t(beam->BeamFlags() | CBeam::kLongTremolo));
    beam->SetTwoLevelFlag(twoLevel != 0);
    const int n = Layout(beam);
    // Only this result puts the items back byte for byte, going through the saved pointers and the
    // count from before any trimming.
    if (n == kTooManySegments)
        for (int i = 0; i < savedCount; ++i)
            std::memcpy(savedItems[i]->Bytes(), saved[std::size_t(i)].data(), saved[std::size_t(i)].size());
    if (n <= 0) {
        beam->SetSize(0);
        return n;
    }
    if (tremoloStrokes > 0) {
        const int s = tremoloStrokes;
        // The stroke count is stored only when both notes have the same number of heads.
        if (first->HeadCountField() == last->HeadCountField()) {
            rec::Put(beam, CBeam::kTremoloStrokes, std::uint8_t(s));
            last->SetFlag8Bit1(true);
        }
        const int code = first->NoteValue();
        // With a note value of 2, or of 4 and above, the first segments stay full beams joining
        // the stems, and only the later ones are drawn as inset strokes.
        const bool fullFirst = !(code < 2 || code == 3);
        if (fullFirst) beam->SetOffsetsByte(std::uint8_t(beam->OffsetsByte() | CBeam::kFullFirstSegments));
        // The number of full segments follows the value: value 4 keeps one and value 5 keeps two
        // before the strokes begin.
        const int firstStroke = std::max(1, code - 3);
        int firstK = -1;
        for (int k = 0; k < n; ++k) {
            if (fullFirst && k < firstStroke) continue;
            if (firstK < 0) firstK = k;
            BeamSegment seg = beam->Segment(k);
            // Strokes end 120 short of each side. For values below 2 the gap is 240, plus 120 at a
            // first note with its stem down and at a last note with its stem up: with both, the
            // insets are 360 and -360.
            int startInset = 120, endInset = -120;
            if (code < 2) {
                startInset += 120;
                endInset -= 120;
                if (!first->IsStemUp()) startInset += 120;
                if (last->IsStemUp()) endInset -= 120;
            }
            seg.SetWord(BeamSegment::kStartInset, std::int16_t(startInset));
            seg.SetWord(BeamSegment::kEndInset, std::int16_t(endInset));
        }
        rec::Put(beam, CBeam::kGroups, std::uint8_t(std::max(firstK, 0)));
    }
    return n;
}

// --- re-laying out a beam ------------------------------------------------------------------------------

int BeamContext::CollectBeamItems(CBeam* beam) {
    // Rebuilds the work list from the score for an existing beam, walking its own bar and the bars
    // it spans, up to the score's last. Covered items that cannot stay in the beam lose their
    // beamed flag here.
    workCount = 0;
    CScore* score = g_model.currentScore;
    if (!trkBar) return 0;
    const int own = trkBar->GetBarIndex();
    const int bars = score ? score->GetBarCount() : own + 1;
    // Remembered before the walk, because an accepted rest clears beatMode while the tests below
    // still need the beam's original kind.
    const bool beatBeam = beatMode != 0;
    bool ended = false;
    for (int k = 0; k <= beam->BarSpanField() && own + k < bars; ++k) {
        CTrkBar* tb = k == 0 ? trkBar : (score ? score->GetTrkBar(trkBar->GetTrackIndex(), own + k) : nullptr);
        if (!tb) break;
        for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
            if (it->RecordSizeField() < CBarItem::kHeadEnd) break;
            if (!beam->Covers(it, k)) continue;
            CRawHead* head = RawHeadOf(it);
            // Once a beat beam has been cut short, all covered items behind the cut are released,
            // in later bars too.
            if (ended) {
                head->SetBeamed(0);
                continue;
            }
            if (it->IsRest()) {
                if (!beatBeam || head->IsTupletMember()) {
                    // A beam that keeps a rest is treated as manual from here on, so LevelsOf
                    // gives the rest at least one level and the beam passes over it.
                    beatMode = 0;
                    AddItem(tb, it);
                } else {
                    head->SetBeamed(0);
                }
                continue;
            }
            if (static_cast<CRawNote*>(it)->IsStemless()) {
                head->SetBeamed(0);
                continue;
            }
            // A value below 4 has no flag to beam, so it ends a beat beam; a manual beam keeps
            // such a note.
            if (beatBeam && head->NoteValue() < 4) {
                head->SetBeamed(0);
                ended = true;
                continue;
            }
            // Checked before AddItem, which would drop the item silently and leave it flagged as
            // beamed without being in the list.
            if (workCount >= kMaxItems) {
                head->SetBeamed(0);
                continue;
            }
            AddItem(tb, it);
        }
    }
    return workCount;
}

// Lays out an existing beam again and returns its record, which may have a new address after a
// resize; callers go on with the returned pointer. An item that is not a beam, or is too short to
// be one, comes back unchanged.
CBarItem* BeamContext::MakeBeam(CBarItem* item, int mode) {
    if (!item || !item->IsBeam() || item->RecordSizeField() < CBeam::kSize) return item;
    auto* beam = static_cast<CBeam*>(item);
    if (trkBar) trkBar->SetCurrent();
    // Mode, levels and strokes come from the record itself and replace what Init set. twoLevel is
    // put back to 0 on every way out below, so it does not leak into the next beam.
    beatMode = std::uint8_t(beam->BeamFlags() & CBeam::kBeatBeam);
    twoLevel = beam->GetTwoLevelFlag() ? 1 : 0;
    tremoloStrokes = beam->IsTremolo() ? std::clamp<int>(beam->GetTremoloStrokes(), 0, 4) : 0;
    CollectBeamItems(beam);
    for (int i = 0; i < workCount; ++i) {
        CRawHead* head = RawHeadOf(workItems[i]);
        if (workItems[i]->IsNote() && head->TupletCount() > 0 && head->TupletSpace() > 0)
            head->SetFlagBit(CRawHead::kTupletBit, true);
    }
    CRawNote* first = nullptr;
    CRawNote* last = nullptr;
    for (int i = 0; i < workCount; ++i) {
        if (!workItems[i]->IsNote()) continue;
        if (!first) first = static_cast<CRawNote*>(workItems[i]);
        last = static_cast<CRawNote*>(workItems[i]);
    }
    // True for a single item as well, since first and last are then the same. A beam whose ends
    // coincide has no length and is removed below.
    const bool sameSpot = workCount > 0 && WorkBarNumber(0) == WorkBarNumber(workCount - 1) &&
                          workItems[0]->PositionField() == workItems[workCount - 1]->PositionField();
    if (workCount == 0 || (beatMode && workCount < 2) || sameSpot || !first) {
        // The remaining items are released together with the beam, so no flag points to a removed
        // record.
        for (int i = 0; i < workCount; ++i) RawHeadOf(workItems[i])->SetBeamed(0);
        beam->MarkRemoved();
        twoLevel = 0;
        return beam;
    }
    // Cleared in the record before it is copied, so the scratch copy carries the cleared bit too.
    beam->SetFlagsA(std::uint8_t(beam->FlagsA() & ~CBarItem::kRelayoutBit));
    // The record is laid out in a scratch copy with room for every segment its count can hold
    // (on the stack: from the heap, a block this large had the allocator gather its free small
    // blocks first, for every beam a key signature over half of a large score laid out again).
    std::array<std::uint8_t, std::size_t(CBeam::kSegments + BeamSegment::kSize * (kMaxSegments + 1))> scratch{};
    const int oldSize = beam->RecordSizeField();
    std::memcpy(scratch.data(), beam->Bytes(), std::size_t(std::min<int>(oldSize, int(scratch.size()))));
    auto* copy = reinterpret_cast<CBeam*>(scratch.data());
    // Start and end are taken from the collected items, since the old first or last one may have
    // dropped out. They must be set before SetStemsAndSlope, which reads the end positions.
    copy->SetTimeField(workItems[0]->TimeField());
    rec::Put(copy, CBeam::kStartPosition, workItems[0]->PositionField());
    copy->SetPositionField(workItems[0]->PositionField());
    rec::Put(copy, int(CBeam::kSegments) + int(BeamSegment::kStartBar), std::uint8_t(0));
    // The staff offset is taken at one end of the chord: the last head for a stem up, head 0 for a
    // stem down. Rests have no offset.
    const auto stemSideOffset = [](CBarItem* it) {
        if (!it->IsNote()) return 0;
        auto* note = static_cast<CRawNote*>(it);
        const int n = std::max(1, note->HeadCountField());
        return note->GetCrossStaffOffset(note->IsStemUp() ? n - 1 : 0);
    };
    copy->SetStartStaffOffset(stemSideOffset(workItems[0]));
    rec::Put(copy, CBeam::kEndPosition, workItems[workCount - 1]->PositionField());
    const int span = std::clamp(WorkBarNumber(workCount - 1) - WorkBarNumber(0), 0, 255);
    rec::Put(copy, CBeam::kBarSpan, std::uint8_t(span));
    copy->SetEndStaffOffset(stemSideOffset(workItems[workCount - 1]));
    // Marks the last item as belonging to a beam from an earlier bar; AutoBeam of that later bar
    // tests for this before it beams the item anew.
    if (span > 0) RawHeadOf(workItems[workCount - 1])->SetFlagBit(CRawHead::kContinuesBeamBit, true);
    // Bit 0 of the mode asks for new stems and slope; without it the values copied from the old
    // record stand.
    if ((mode & 1) != 0) SetStemsAndSlope(copy, first, last, true);
    const int n = Layout(copy);
    // The scratch copy is given up and the record keeps its former layout.
    if (n == kTooManySegments) {
        twoLevel = 0;
        return beam;
    }
    const int newSize = copy->RecordSizeField();
    CBarItem* target = beam;
    // Only a changed segment count needs a resize. The result may lie at another address, so the
    // copy below goes to target; if no room is had, the old layout stays.
    if (newSize != oldSize) {
        CTrkBar* owner = trkBar;
        if (owner) owner->SetCurrent();
        target = owner ? owner->ResizeItem(beam, newSize - oldSize) : nullptr;
        if (!target) {
            twoLevel = 0;
            return beam;
        }
    }
    std::memcpy(target->Bytes(), scratch.data(), std::size_t(newSize));
    twoLevel = 0;
    return target;
}

// --- automatic beaming -----------------------------------------------------------------------------

void BeamContext::AutoBeam(int trackNumber, int voice, int from, int to) {
    // Beams one voice of the bar again between two times: it settles the start, dissolves or
    // shortens the beams in the range, then feeds the notes to BeamNotes. Init must have set a
    // bar; without one nothing happens.
    track = trackNumber;
    if (!trkBar || !bar) return;
    if (rec::Get<std::uint8_t>(bar, kBarFlags) & CBar::kShortBarBit) from = 0;
    // The first call serves only to learn the length of group 0. The second starts at the multiple
    // of it at or below from: with a length of 480, from 1000 becomes 960.
    SetWindows(from);
    const int fgl = firstGroupLength > 0 ? firstGroupLength : 1;
    SetWindows(from - from % fgl);
    int start = windowStart;
    trkBar->SetCurrent();
    const bool open = to >= kOpenEnd;
    // Captures start and to by reference, so the later moves of either bound apply to every
    // following test.
    const auto inRange = [&](int time) { return time >= start && (open || time <= to); };

    // Where the walk starts: a run of notes whose levels are not the unit's moves on by beats.
    {
        CRawHead* first = nullptr;
        for (CBarItem* it = trkBar->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
            if (it->RecordSizeField() < CBarItem::kHeadEnd) break;
            if (!IsLiveNoteOrRest(it, voice)) continue;
            const int time = it->TimeField();
            if (!first) {
                if (!inRange(time)) continue;
                first = RawHeadOf(it);
            }
            if (time >= windowEnd) break;
            if (!it->IsNote()) continue;
            CRawHead* head = RawHeadOf(it);
            const int d = int(head->GetDuration());
            const bool opensTuplet = head->IsTupletMember() && head->TupletCount() * d > 0 && time % (head->TupletCount() * d) == 0;
            // A tuplet opening exactly at from sets the start there, so notes before it are not
            // drawn in.
            if (time == from && opensTuplet) {
                start = from;
                continue;
            }
            const bool sameTuplet = first->IsTupletMember() && head->IsTupletMember() &&
                                    head->TupletCount() == first->TupletCount() &&
                                    time - first->TimeField() < int(first->TupletCount() * first->GetDuration());
            // Moves the start up by a beat while it stays at or before from. With start 960, beat
            // 480 and from 1500, a sixteenth in a meter of eighths moves it to 1440; the next step
            // would reach 1920 and is refused. Further notes of the first tuplet do not count.
            if (OwnLevels(it, 0) != unitLevels && start + beatLength <= from && !sameTuplet) start += beatLength;
        }
    }

    // Beams in the range are dissolved; beams reaching into it are re-laid out without its notes.
    bool sawUnbeamed = false;
    // The walk steps from each record to the next; a beam laid out again may move the run's
    // records, and the walk then finds its place again by its count from the run's start.
    CBarItem* it = nullptr;
    for (int k = 0;; ++k) {
        it = it ? NextRunItem(it) : RunItem(trkBar, k);
        if (!it) break;
        if (it->IsRemoved() || it->VoiceField() != voice || !inRange(it->TimeField())) continue;
        if (it->IsBeam()) {
            auto* beam = static_cast<CBeam*>(it);
            if (!open) {
                // A dissolved beam may reach beyond the range, so the end is extended to the first
                // note at or behind the beam's end; 1024 stands for the end of the bar.
                const int end = beam->BarSpanField() > 0 ? 1024 : beam->EndPositionField();
                for (CBarItem* n = trkBar->GetItems(); n && n->TypeCode() != 255; n = n->NextItem()) {
                    if (n->RecordSizeField() < CBarItem::kHeadEnd) break;
                    if (IsLiveNoteOrRest(n, voice) && n->PositionField() >= end) {
                        to = std::max<int>(to, n->TimeField());
                        break;
                    }
                }
            }
            it->MarkRemoved();
            trkBar->SetCurrent();
            continue;
        }
        if (!it->IsNoteOrRest()) continue;
        CRawHead* head = RawHeadOf(it);
        // The note hangs on a beam from an earlier bar. That beam is left alone as long as no
        // unbeamed note has come before it in the range.
        if (head->ContinuesBeam()) {
            if (!sawUnbeamed) continue;
            CBarItem* beam = trkBar->FindBeamOfNote(it);
            CTrkBar* beamBar = g_model.finderBar;
            head->SetFlagBit(CRawHead::kContinuesBeamBit, false);
            if (beam && beamBar) {
                BeamContextSave save;
                // Cuts the earlier beam back to its own bar: no bars crossed, and an end position
                // at the bar's end. MakeBeam then replaces that end with the last item it still
                // finds.
                rec::Put(beam, CBeam::kBarSpan, std::uint8_t(0));
                rec::Put(beam, CBeam::kEndPosition, std::int16_t(1024));
                Init(beamBar, beatMode, 0);
                MakeBeam(beam, 0);
                // The layout may have moved records, so the pointer is dropped and the next round
                // looks the place up by count.
                it = nullptr;
            }
            continue;
        }
        if (head->IsBeamed()) {
            CBarItem* beam = trkBar->FindBeamOfNote(it);
            CTrkBar* beamBar = g_model.finderBar;
            if (beam) {
                // The beam itself starts outside the range and survives, so the note is released
                // before the beam is laid out again with new stems and slope.
                head->SetBeamed(0);
                BeamContextSave save;
                Init(beamBar ? beamBar : trkBar, beatMode, 0);
                MakeBeam(beam, 3);
                it = nullptr;
            }
            continue;
        }
        sawUnbeamed = true;
    }

    // Everything of the voice in the range is beamed afresh.
    trkBar->SetCurrent();
    // Collected only now, because the nested work above could move records and its Init calls
    // empty the input list.
    inputCount = 0;
    inputCursor = 0;
    bool tupletMarked = false;
    for (CBarItem* it = trkBar->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
        if (it->RecordSizeField() < CBarItem::kHeadEnd) break;
        if (IsLiveNoteOrRest(it, voice) && inRange(it->TimeField())) AddNote(it, trkBar);
    }
    for (int i = 0; i < inputCount; ++i) {
        CRawHead* head = RawHeadOf(input[i].item);
        if (head->IsTupletMember() && head->NoteValue() > 3) {
            // The search runs on through the bar and keeps the last tuplet record of the voice at
            // or before the note, so the nearest one is marked for a new layout.
            CBarItem* tuplet = nullptr;
            for (CBarItem* t = trkBar->GetItems(); t && t->TypeCode() != 255; t = t->NextItem()) {
                if (t->RecordSizeField() < CBarItem::kHeadEnd) break;
                if (!t->IsRemoved() && t->TypeCode() == CTieType::kTupletType && t->VoiceField() == voice &&
                    t->TimeField() <= head->TimeField())
                    tuplet = t;
            }
            if (tuplet) {
                tuplet->SetFlagsA(std::uint8_t(tuplet->FlagsA() | CBarItem::kRelayoutBit));
                tupletMarked = true;
            }
        }
        // With the flags cleared here, Build finds no note still beamed, searches for no old beams
        // and passes true to SetStemsAndSlope.
        head->SetBeamed(0);
    }
    if (inputCount > 1) BeamNotes(false);
    // Runs after the new beams are in, and also when too few notes were found for a beam, since
    // the marked tuplets still wait for their layout.
    if (tupletMarked) trkBar->Recalc(0);
}

// --- the model's hooks ----------------------------------------------------------------------------------

void RegisterBeaming() {
    // The hooks share one context: autoBeam and makeBeam work on the bar that the last init
    // selected, so init comes first.
    g_beamingHooks.init = [](CTrkBar* tb, int beat, int strokes) { g_beamContext.Init(tb, beat, strokes); };
    g_beamingHooks.autoBeam = [](int t, int voice, int from, int to) { g_beamContext.AutoBeam(t, voice, from, to); };
    g_beamingHooks.makeBeam = [](CBarItem* beam, int mode) { return g_beamContext.MakeBeam(beam, mode); };
}
