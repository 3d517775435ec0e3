// Bar spacing: how many ticks a bar holds, where its onsets lie (its beat chart), and the
// fixed widths before and after its content.
#include "model/BarSpacing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "framework/Arith.h"
#include "framework/Globals.h"
#include "libraries/SpacingTable.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/EngraverSettings.h"
#include "model/KeySig.h"
#include "model/LentVector.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarTimes.h"
#include "model/TieType.h"
#include "model/TrkBarWalk.h"
#include "model/ScoreDocument.h"
#include "platform/FontMap.h"
#include "platform/Theory.h"

namespace {

constexpr int kNoteType = 144;
constexpr int kRestType = 128;
constexpr int kRawNoteType = 112;
// Bytes of the note and rest records that spacing reads: the tuplet count, and the flag byte
// whose bit 1 marks a grace item.
constexpr int kGraceByte = 18;

bool IsGrace(const CBarItem* item) { return (rec::Get<std::uint8_t>(item, kGraceByte) & 0x02) != 0; }

// Walks the live records of a bar of a track.
using trkbar::ForEachLiveItem;

// Whether a staff shows courtesy key signatures and time signatures at a system's end (with
// the staff's own geometry); until then every staff does.
bool StaffShowsCourtesyKeys(CStaff* staff) { return true; }
bool StaffShowsCourtesyMeters(CStaff* staff) { return true; }


}  // namespace

// --- what the note family and the document answer ---------------------------------------------------

namespace {
const NoteRecordBehaviour* NoteBehaviourOf(const CBarItem& item) {
    const ItemClassInfo* info = item.ClassIn(ItemClasses());
    return info ? BehaviourAs<NoteRecordBehaviour, 0>(info) : nullptr;
}
}  // namespace

double NoteOnsetTime(const CBarItem& item) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b ? b->NoteOnset(item) : item.TimeField();
}

double NoteDuration(const CBarItem& item) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b ? b->NoteLength(item) : 0;
}

double NoteDurations::Of(const CBarItem& item) {
    const std::uint32_t classIndex = item.ClassIndex();
    if (!known_ || classIndex != classIndex_) {
        behaviour_ = NoteBehaviourOf(item);
        classIndex_ = classIndex;
        known_ = true;
    }
    return behaviour_ ? behaviour_->NoteLength(item) : 0;
}

double NoteEndTime(const CBarItem& item) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b ? b->NoteEnd(item) : item.TimeField();
}

void NoteUpdateStem(CBarItem& item, int mode, bool propagate) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NoteUpdateStem(item, mode, propagate);
}

void NoteSetLink(CBarItem& item, int link, bool on) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NoteSetLink(item, link, on);
}

bool LineIsAbove(const CBarItem& item) {
    const ItemClassInfo* info = item.ClassIn(ItemClasses());
    if (const auto* b = info ? BehaviourAs<LineRecordBehaviour, 3>(info) : nullptr) return b->LineIsAbove(item);
    return CTieType::Of(&item)->AboveBit();
}


void NoteSpellHead(CTrkBar* trkBar, CBarItem& item, int head) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NoteSpellHead(trkBar, item, head);
}

void NoteMoveHead(CBarItem& item, int head, int delta) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NoteMoveHead(item, head, delta);
}

void NoteHeadFromPosition(CBarItem& item, int head, int accidental, int clef, int key) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NoteHeadFromPosition(item, head, accidental, clef, key);
}

bool NoteStepHead(CBarItem& item, int head, int clef, int key, bool up, bool chromatic) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b && b->NoteStepHead(item, head, clef, key, up, chromatic);
}

void NoteApplyAccidental(CBarItem& item, int head, int accidental, bool parenthesized, int clef, int key) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NoteApplyAccidental(item, head, accidental, parenthesized, clef, key);
}

void NotePlaceTies(CBarItem& item, int track) {
    if (const NoteRecordBehaviour* b = NoteBehaviourOf(item)) b->NotePlaceTies(item, track);
}

bool NoteHasLink(CBarItem& item, int link) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b && b->NoteHasLink(item, link);
}

int NoteLinks(CBarItem& item) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b ? b->NoteLinks(item) : 0;
}

int NoteAttachY(CBarItem& item, bool above) {
    const NoteRecordBehaviour* b = NoteBehaviourOf(item);
    return b ? b->NoteAttachY(item, above) : 0;
}

int GetAllotSpace(int durationClass, int dotted, int triplet) {
    if (const SpacingTable* table = DocSpacingTable(g_model.currentDoc))
        return table->GetSpace(durationClass, dotted, triplet);
    return CurrentSpacingTable().GetSpace(durationClass, dotted, triplet);
}

// --- contents ---------------------------------------------------------------------------------------

namespace {

// What one track's items give the bar's contents: its voices' end less its first onset, or
// nothing when no voice has length.
struct ContentShare {
    const CTrkBar* trackBar = nullptr;  // null: not worked out yet
    bool counts = false;
    int length = 0;
};

// The current bar and its length, as a whole-bar note's duration reads them.
std::pair<const CBar*, int> CurrentBarLength() {
    const CBar* bar = g_model.currentBar;
    return {bar, bar ? bar->GetLength() : 0};
}

// While a bar respaces, each track's share of its contents is kept from one measure to the
// next: the timing pass of a track changes only that track's items (and forgets its share), so
// the other tracks' shares stand and the measure walks only the track that changed. Neither a
// respacing nor a walk that keeps shares adds or removes a bar or track, so the bar's track bars
// are read once, at its first measure. A whole-bar note lasts as long as the current bar, so the
// kept shares hold only while the current bar and its length are those they were measured with.
// The longest length a kept share counts is kept too, with how many kept shares count it, so a
// measure reads no kept share but where the last of those longest is forgotten.
struct ContentShares {
    const CBar* bar = nullptr;
    ContentShare share[CScore::kMaxTracks];
    int tracks = -1;  // how many of the bar's track bars were read (none yet: -1)
    CTrkBar* trackBars[CScore::kMaxTracks];  // the first `tracks` read
    const CBar* currentBar = nullptr;
    int currentLength = 0;
    std::uint64_t known = 0;  // bit t: share[t] is kept
    int longest = INT_MIN;    // the longest a kept share counts (none counts: INT_MIN)
    int atLongest = 0;        // how many kept shares count it
    bool longestStale = false;

    void ForgetAll() {
        known = 0;
        longest = INT_MIN;
        atLongest = 0;
        longestStale = false;
    }
    void Forget(int t) {
        if (!(known >> t & 1)) return;
        known &= ~(std::uint64_t(1) << t);
        const ContentShare gone = share[t];
        share[t] = ContentShare{};
        if (gone.counts && gone.length == longest && --atLongest == 0) longestStale = true;
    }
    void Keep(int t, const ContentShare& s) {
        share[t] = s;
        known |= std::uint64_t(1) << t;
        Count(s);
    }
    void Count(const ContentShare& s) {
        if (!s.counts) return;
        if (s.length > longest) longest = s.length, atLongest = 1;
        else if (s.length == longest) ++atLongest;
    }
    // The longest counted again over the kept shares, when its last holder was forgotten.
    void Recount() {
        if (!longestStale) return;
        longest = INT_MIN;
        atLongest = 0;
        longestStale = false;
        for (std::uint64_t left = known; left; left &= left - 1) Count(share[std::countr_zero(left)]);
    }
};
thread_local ContentShares* t_contentShares = nullptr;
// The shares a walk keeps (ContentShareWalk), by bar index.
thread_local std::vector<std::unique_ptr<ContentShares>>* t_walkShares = nullptr;

// What each voice of a track bar holds: its first note or rest's time and the written lengths of
// its notes and rests added up (tuplets scaled; grace notes hold none; a rest of a whole bar or
// more counts the meter length), and the earliest time of a note or rest of any voice.
struct VoiceTotals {
    double total[8] = {};
    int first[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int start = 0;
};

VoiceTotals MeasureVoices(CTrkBar* tb, int meterLength) {
    VoiceTotals r;
    r.start = meterLength;
    {
        double (&total)[8] = r.total;
        int (&first)[8] = r.first;
        int& start = r.start;
        // Each voice runs from its first note or rest on: a pickup's contents stand at its end.
        CBarItem* open[8][4] = {};
        int depth[8] = {};
        // Closes the open tuplets of a voice that end at or before a position.
        const auto closeEnded = [&](int v, int position) {
            int kept = 0;
            for (int k = 0; k < depth[v]; ++k)
                if (open[v][k]->GetEndPosition() > position) open[v][kept++] = open[v][k];
            depth[v] = kept;
        };
        NoteDurations durations;
        ForEachLiveItem(tb, [&](CBarItem* item) {
            const int v = item->VoiceField();
            const int type = item->TypeCode();
            const bool rhythmic = (type == kNoteType || type == kRestType) && !IsGrace(item);
            if (rhythmic) {
                double d = durations.Of(*item);
                if (rec::Get<std::uint8_t>(item, entry::kTupletCount) != 0) {
                    if (depth[v] >= 2) {
                        const auto* outer = static_cast<const CTuplet*>(open[v][depth[v] - 2]);
                        const int normal = outer->SecondNumber();
                        const int actual = outer->Number();
                        if (normal && actual) d = d * normal / actual;
                    }
                    d += 0.0001;
                }
                if (depth[v] > 0 && open[v][depth[v] - 1]->GetEndPosition() <= item->PositionField()) --depth[v];
                if (type == kRestType && d >= meterLength)
                    total[v] += meterLength;
                else
                    total[v] += d;
                if (first[v] < 0) first[v] = std::max(0, int(item->TimeField()));
                start = std::min<int>(start, item->TimeField());
            } else if (type == CTuplet::kType) {
                if (depth[v] < 4) open[v][depth[v]++] = item;
            } else if (!item->IsData() && type != kRawNoteType && !(item->IsTempo() && (item->FlagsB() & 0x10))) {
                closeEnded(v, item->PositionField());
            }
        });
    }
    return r;
}

// One track's share of the bar's contents.
ContentShare MeasureTrackContents(CTrkBar* tb, int meterLength) {
    ContentShare r;
    r.trackBar = tb;
    const VoiceTotals voices = MeasureVoices(tb, meterLength);
    int end = 0;
    for (int v = 0; v < 8; ++v)
        if (int(voices.total[v]) > 0) end = std::max(end, voices.first[v] + int(voices.total[v]));
    r.counts = end != 0;
    r.length = end - voices.start;
    return r;
}

}  // namespace

void CBar::ForgetContentShare(const CTrkBar* trackBar) {
    // A share is kept only under its track bar's own track number (MeasureContents), so only
    // that entry can name the track bar: no walk over every track's entry.
    if (!trackBar) return;
    const int track = trackBar->GetTrackIndex();
    if (track >= CScore::kMaxTracks) return;
    if (t_walkShares && trackBar->GetBarIndex() < t_walkShares->size())
        if (ContentShares* kept = (*t_walkShares)[trackBar->GetBarIndex()].get())
            if (kept->share[track].trackBar == trackBar) kept->Forget(track);
    if (t_contentShares && t_contentShares->share[track].trackBar == trackBar) t_contentShares->Forget(track);
}

bool CBar::HoldsClefOrGraceNote() {
    CScore* score = GetScore();
    const int index = GetIndex();
    if (!score || index < 0) return false;
    for (int t = 0; t < score->GetTrackCount(); ++t) {
        CTrkBar* tb = score->GetTrkBar(t, index);
        for (CBarItem* i = tb ? tb->GetItems() : nullptr; i && i->TypeCode() != 255; i = i->NextItem())
            if (!i->IsRemoved() && (i->IsClef() || (i->IsNote() && entry::IsGrace(i)))) return true;
    }
    return false;
}

ContentShareWalk::ContentShareWalk() {
    if (t_walkShares) return;
    t_walkShares = new std::vector<std::unique_ptr<ContentShares>>;
    owns = true;
}

ContentShareWalk::~ContentShareWalk() {
    if (!owns) return;
    delete t_walkShares;
    t_walkShares = nullptr;
}

std::int16_t CBar::MeasureContents() { return MeasureContents(TrackShare{nullptr, false, 0}); }

std::int16_t CBar::MeasureContents(const TrackShare& told) {
    CScore* score = GetScore();
    const int meterLength = GetMeterLength();
    int content = 0;
    const int tracks = score ? std::min<int>(score->GetTrackCount(), CScore::kMaxTracks) : 0;
    ContentShares* kept = t_contentShares && t_contentShares->bar == this ? t_contentShares : nullptr;
    if (!kept && t_walkShares && GetIndex() >= 0) {
        const auto at = std::size_t(GetIndex());
        if (t_walkShares->size() <= at) t_walkShares->resize(at + 1);
        std::unique_ptr<ContentShares>& slot = (*t_walkShares)[at];
        if (!slot || slot->bar != this) {
            slot = std::make_unique<ContentShares>();
            slot->bar = this;
        }
        kept = slot.get();
    }
    // A whole-bar value lasts as long as the current bar, and the bar is as long as its contents
    // when they overfill the meter: measured so, a whole-bar note followed by more notes would
    // lengthen the bar at every measure. While the bar's own contents are measured it counts its
    // meter length, so the measure never feeds on its own result.
    const std::int16_t stored = GetContentLength();
    rec::Put(this, kContentLength, std::int16_t(meterLength));
    // Nothing below changes the current bar or its length: it is read once.
    const std::pair<const CBar*, int> current = CurrentBarLength();
    CTrkBar* readTrackBars[CScore::kMaxTracks];
    CTrkBar** trackBars = readTrackBars;
    std::uint64_t measure = tracks >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << tracks) - 1;
    if (kept) {
        if (kept->tracks != tracks) {
            if (score) score->GetTrkBarsOfBar(GetIndex(), tracks, kept->trackBars);
            kept->tracks = tracks;
            kept->ForgetAll();
        }
        if (kept->currentBar != current.first || kept->currentLength != current.second) {
            kept->currentBar = current.first;
            kept->currentLength = current.second;
            kept->ForgetAll();
        }
        trackBars = kept->trackBars;
        kept->Recount();
        content = std::max(content, kept->longest);
        measure &= ~kept->known;
    } else if (score) {
        score->GetTrkBarsOfBar(GetIndex(), tracks, trackBars);
    }
    for (; measure; measure &= measure - 1) {
        const int t = std::countr_zero(measure);
        CTrkBar* tb = trackBars[t];
        if (!tb) continue;
        const ContentShare share = tb == told.trackBar ? ContentShare{tb, told.counts, told.length}
                                                       : MeasureTrackContents(tb, meterLength);
        // Kept under the track bar's own track number only, where forgetting it looks.
        if (kept && tb->GetTrackIndex() == t) kept->Keep(t, share);
        if (share.counts) content = std::max(content, share.length);
    }
    rec::Put(this, kContentLength, stored);
    // The length is stored in 16 signed bits: contents that run longer (a note at the most
    // negative time, many long notes in one voice) measure the most it holds.
    content = std::min(content, int(INT16_MAX));
    // Measured to another length, the bar starts every later bar elsewhere in ticks.
    const std::int16_t measured = std::int16_t(content ? content : meterLength);
    if (measured != stored)
        if (CScore* owner = GetScore()) owner->ForgetTimingAfter(GetIndex());
    rec::Put(this, kContentLength, measured);
    return GetContentLength();
}

void CBar::MeasureVoiceEnds(int track, int ends[8]) {
    for (int v = 0; v < 8; ++v) ends[v] = 0;
    CScore* score = GetScore();
    CTrkBar* tb = score ? score->GetTrkBar(track, GetIndex()) : nullptr;
    if (!tb) return;
    MakeCurrent();
    const VoiceTotals voices = MeasureVoices(tb, GetMeterLength());
    for (int v = 0; v < 8; ++v)
        if (voices.first[v] >= 0) ends[v] = voices.first[v] + int(voices.total[v]);
}

// --- respacing --------------------------------------------------------------------------------------

bool CBar::Respace(bool timed) {
    return RespaceWith([timed](int) { return timed; });
}

// One bit of the timed tracks for each track a bar can hold.
static_assert(CScore::kMaxTracks <= 64);

bool CBar::RespaceTimed(std::uint64_t timedTracks) {
    return RespaceWith([timedTracks](int t) { return (timedTracks >> t & 1) != 0; });
}

namespace {

// Whether a track bar of the bar being respaced stands as its timing would leave it, asked where
// the timing would run, so that the times are looked at as it would find them: such a track bar
// is left as the timing leaves it (its kept share of the contents forgotten), and the lengths of
// its notes and rests the walk found are told to its measure.
bool TimesStandForRespace(CTrkBar* tb, std::vector<double>& lengths) {
    if (!trkbar::TimesStand(tb, lengths)) return false;
    CBar::ForgetContentShare(tb);
    return true;
}

}  // namespace

bool CBar::RespaceUnlessStanding() {
    return RespaceWith<true>(
        [](CTrkBar* tb, std::vector<double>& lengths) { return TimesStandForRespace(tb, lengths); });
}

bool CBar::RespacePlacingOnly(std::uint64_t placed, bool& reached) {
    reached = false;
    // Each track bar timed again where its times do not stand (grace notes put in at the times
    // the timing gives them leave them standing); the tracks to place and the answer ride with
    // the form.
    struct Form {
        std::uint64_t placed;
        bool* reached;
        bool operator()(CTrkBar* tb, std::vector<double>& lengths) const { return TimesStandForRespace(tb, lengths); }
    };
    return RespaceWith<true, true>(Form{placed, &reached});
}

template <bool kTold, bool kSomePlaced, class Timed>
bool CBar::RespaceWith(const Timed& timed) {
    if (HasBarFlag(kSpacingLockedBit)) return true;
    MakeCurrent();
    const Meter* meter = GetMeter();
    const int meterLength = GetMeterLength();
    const int groups = meter->GetGroupCount();
    // A meter without groups or length steps once over the bar, never by zero.
    int group = groups ? meterLength / groups : meterLength;
    if (group <= 0) group = meterLength > 0 ? meterLength : 1920;

    CScore* score = GetScore();
    // The tracks' shares of the contents are kept over the timing passes below (not with the
    // whole passes, which measure every track each time).
    ContentShares shares;
    shares.bar = this;
    ContentShares* const outer = t_contentShares;
    struct Restore {
        ContentShares* outer;
        ~Restore() { t_contentShares = outer; }
    } restore{outer};
    if (!(score && score->wholeScorePasses)) t_contentShares = &shares;
    if (GetContentLength() != meterLength) MeasureContents();

    const int tracks = score ? std::min<int>(score->GetTrackCount(), CScore::kMaxTracks) : 0;
    std::vector<SpacingColumn> table;
    table.reserve(64);
    bool tooMany = false;
    const auto insertTime = [&](int time, int space) -> bool {
        auto it = std::find_if(table.begin(), table.end(), [&](const SpacingColumn& c) { return c.time >= time; });
        if (it != table.end() && it->time == time) return true;
        if (int(table.size()) >= kMaxSpacingColumns) {
            tooMany = true;
            return false;
        }
        SpacingColumn c;
        c.time = std::int16_t(time);
        c.space = std::int16_t(space);
        table.insert(it, c);
        return true;
    };
    int first = 0;
    bool haveFirst = false;
    // The lengths of the notes and rests of each track bar whose times stand, as the look at its
    // times found them (in run order from from[t]; -1: none told), and the current bar's
    // length they were found with (a whole-bar note lasts as long as the current bar): its
    // measure below takes them while that length stands instead of asking each again.
    struct Told {
        LentVector<double> list;
        int from[CScore::kMaxTracks];
        std::pair<const CBar*, int> with[CScore::kMaxTracks];
    };
    std::conditional_t<kTold, Told, std::monostate> told;
    // The bar's track bars, looked up once for the timing, the measure and the placing: none of
    // them adds or removes a bar or track.
    CTrkBar* trkBars[CScore::kMaxTracks];
    if (tracks > 0) score->GetTrkBarsOfBar(GetIndex(), tracks, trkBars);
    for (int t = 0; t < tracks; ++t) {
        if constexpr (kTold) told.from[t] = -1;
        CTrkBar* tb = trkBars[t];
        if (!tb) continue;
        if constexpr (kTold) {
            const std::size_t before = told.list->size();
            if (!timed(tb, *told.list)) tb->RecalcTimes(nullptr, nullptr);
            if (told.list->size() != before) {
                told.from[t] = int(before);
                told.with[t] = CurrentBarLength();
            }
        } else if (!timed(t)) {
            tb->RecalcTimes(nullptr, nullptr);
        }
        ForEachLiveItem(tb, [&](CBarItem* item) {
            if (!item->IsNoteOrRest() || IsGrace(item)) return;
            if (!haveFirst) {
                first = item->TimeField();
                haveFirst = true;
            }
            insertTime(item->TimeField(), 0);
        });
    }
    t_contentShares = outer;
    // The onset table holds at most 1,024 times: a bar with more cannot be spaced.
    if (tooMany) return false;
    const int beat = GetBeatLength();
    if (GetContentLength() < meterLength) {
        const int halfSpace = GetAllotSpace(beat > 0 ? 480 / beat + 2 : 3, 0, 0) / 2;
        std::size_t j = 0;
        for (int t = 0; t < meterLength; t += group) {
            while (j < table.size() && table[j].time < t) ++j;
            if (j < table.size() && table[j].time == t) continue;
            if (int(table.size()) >= kMaxSpacingColumns) return false;
            SpacingColumn c;
            c.time = std::int16_t(t);
            c.space = std::int16_t(j < table.size() ? 120 : halfSpace);
            table.insert(table.begin() + std::ptrdiff_t(j), c);
            ++j;
        }
    } else if (table.empty()) {
        for (int t = 0; t < meterLength && int(table.size()) < kMaxSpacingColumns; t += group) {
            SpacingColumn c;
            c.time = std::int16_t(t);
            c.space = std::int16_t(GetAllotSpace(3, 0, 0));
            table.push_back(c);
        }
    }
    if (table.empty()) {
        SpacingColumn c;
        c.space = std::int16_t(GetAllotSpace(3, 0, 0));
        table.push_back(c);
    }
    const int n = int(table.size());
    for (int i = 0; i < n; ++i) table[std::size_t(i)].index = std::int16_t(i);
    if (!RenewBeatChart(n, false)) return false;

    // Each track bar's measure and placing makes it current. The bar is made current whole once
    // for all of them: a track bar of it then needs only its own part (its track and staff), and
    // is held so (see HeldCurrentTrkBar) while the bar's making current stands. Work that moved a
    // pointer the bar's making current set has the bar made current whole again.
    // The track and staff a track bar's making current for its measure found are those its
    // placing finds again (the bar made current whole, as for the measure): its placing takes
    // them (a track bar not measured has its own looked up).
    HeldCurrentPointers madeCurrent;
    struct MadeAs {
        CTrack* track = nullptr;
        CStaff* staff = nullptr;
        bool measured = false;
    };
    std::array<MadeAs, CScore::kMaxTracks> madeAs;
    const auto makeTrackBarCurrent = [&](CTrkBar* tb, MadeAs& as) {
        if (!madeCurrent.BarStands()) {
            MakeCurrent();
            madeCurrent = HeldCurrentPointers::Now(nullptr);
        }
        if (as.measured) {
            tb->SetCurrentInCurrentBar(as.track, as.staff);
            return;
        }
        tb->SetCurrentInCurrentBar();
        as = {g_model.currentTrack, g_model.currentStaff, true};
    };
    CLine* line = GetLine();
    for (int t = 0; t < tracks; ++t) {
        CStaff* staff = line ? line->GetStaff(t) : nullptr;
        if (!staff || !staff->IsShown() || staff->GetClef() == CStaff::kTablatureClef) continue;
        if (CTrkBar* tb = trkBars[t]) {
            makeTrackBarCurrent(tb, madeAs[std::size_t(t)]);
            const HeldCurrentTrkBar held(tb, true);
            if constexpr (kTold) {
                const bool stands = told.from[t] >= 0 && told.with[t] == CurrentBarLength();
                tb->MeasureColumns(table.data(), n, stands ? told.list->data() + told.from[t] : nullptr);
            } else {
                tb->MeasureColumns(table.data(), n);
            }
        }
    }
    const EngraverSettings& e = CurrentEngraverSettings();
    table.back().space = std::int16_t(table.back().space - std::max<int>(e.GetWord(EngraverSettings::kFinalBarMargin), 0));
    const bool shortBar = HasBarFlag(kShortBarBit);
    int total = 0;
    for (SpacingColumn& c : table) {
        if (shortBar && first != 0 && c.time == first) c.preSpace = std::int16_t(std::max(c.preSpace - 30, 0));
        if (shortBar && haveFirst && c.time < first)
            c.space = 1;
        else if (c.space == 0)
            c.space = std::int16_t(GetAllotSpace(3, 0, 0));
        total += c.preSpace + c.space;
    }
    total += table[0].endSpace;
    SetNaturalSpace(total);
    rec::Put<std::int32_t>(this, kNaturalSpace32, total);
    rec::Put<std::int32_t>(this, kSpaceSize, 6);
    rec::Put<std::int32_t>(this, kScaledNaturalSpace, MulDiv(total, 6, 120));
    SetLeadInSpace(table[0].preSpace);

    CBarItem* chart = GetBeatChart();
    if (!chart) return false;
    int acc = 0;
    for (int i = 0; i < n; ++i) {
        const SpacingColumn& c = table[std::size_t(i)];
        // A total that is not positive cannot place the columns: they are spread evenly.
        const int position = total > 0 ? (acc + c.preSpace) * 1024 / total : i * (1024 / n);
        beatchart::SetField(chart, i, beatchart::kPosition, position);
        beatchart::SetField(chart, i, beatchart::kSpace, c.space);
        beatchart::SetField(chart, i, beatchart::kTime, c.time);
        acc += c.space + c.preSpace;
        if (i > 0) {
            beatchart::SetField(chart, i - 1, beatchart::kSpace,
                                beatchart::Field(chart, i - 1, beatchart::kSpace) + c.preSpace);
            beatchart::SetField(chart, i - 1, beatchart::kSpan,
                                position - beatchart::Field(chart, i - 1, beatchart::kPosition));
        }
    }
    int lastSpan = 1024 - beatchart::Field(chart, n - 1, beatchart::kPosition);
    if (table[0].endSpace != 0 && n >= 2)
        lastSpan = std::min(lastSpan, beatchart::Field(chart, n - 2, beatchart::kSpan));
    beatchart::SetField(chart, n - 1, beatchart::kSpan, lastSpan);

    MakeCurrent();
    madeCurrent = HeldCurrentPointers::Now(nullptr);
    // Placing the bars of the tracks changes none of the bar's own items: each places its items
    // by the chart just written, as its own look-up would find it.
    if constexpr (kSomePlaced) {
        *timed.reached = true;
        // Only the tracks asked for, in order.
        for (std::uint64_t left = timed.placed; left; left &= left - 1)
            if (const int t = std::countr_zero(left); t < tracks)
                if (CTrkBar* tb = trkBars[t]) {
                    makeTrackBarCurrent(tb, madeAs[std::size_t(t)]);
                    const HeldCurrentTrkBar held(tb, true);
                    tb->RecalcPositions(-1, chart);
                }
        return true;
    }
    for (int t = 0; t < tracks; ++t)
        if (CTrkBar* tb = trkBars[t]) {
            makeTrackBarCurrent(tb, madeAs[std::size_t(t)]);
            const HeldCurrentTrkBar held(tb, true);
            tb->RecalcPositions(-1, chart);
        }
    return true;
}

void CBar::RecalcTrackBars(int flag) {
    CScore* score = GetScore();
    const int tracks = score ? std::min<int>(score->GetTrackCount(), CScore::kMaxTracks) : 0;
    for (int t = 0; t < tracks; ++t)
        if (CTrkBar* tb = score->GetTrkBar(t, GetIndex())) tb->Recalc(flag);
}

// --- leading and trailing widths -----------------------------------------------------------------

std::int32_t CBar::CalcLeadingWidths() {
    const EngraverSettings& e = CurrentEngraverSettings();
    const int noteMargin = e.GetWord(EngraverSettings::kNoteMargin);
    const int opening = GetOpeningKind();
    const bool repeatStart = opening == 7 || opening == 2 || opening == 9;
    const bool showsMeter = HasBarFlag(kShowsMeterBit);
    const int keyWidth = GetKeySigWidth();
    const int k = keyWidth == 0 ? 0
                                : keyWidth + ((showsMeter || repeatStart) ? e.GetWord(EngraverSettings::kKeySigToOther)
                                                                          : noteMargin);
    const int m = showsMeter ? GetMeterWidth() + e.GetWord(EngraverSettings::kTimeSigToOther) : 0;
    int b = opening == 1 ? 75 : opening == 7 ? 120 : (opening == 2 || opening == 9) ? 210 : 15;
    CScore* score = GetScore();
    if (!IsFirstInLine() && GetIndex() > 0 && score) {
        if (CBar* previous = score->GetBar(GetIndex() - 1)) {
            const int closing = previous->GetClosingKind();
            if (closing == 1) b += 52;
            else if (closing != 0) b += 22;
        }
    }
    int gap = 0, leading;
    if (m == 0 && keyWidth == 0) {
        leading = b + noteMargin;
    } else {
        gap = noteMargin;
        leading = gap + k + m + b + (repeatStart ? noteMargin : 0);
    }
    int trailing = e.GetWord(EngraverSettings::kFinalBarMargin);
    const int closing = GetClosingKind();
    if (IsLast() && closing == 0 && !(score && score->noAutomaticFinalBarline))
        trailing += 60;
    else if (closing == 4)
        trailing += 120;
    else if (closing == 3 || closing == 10)
        trailing += 240;
    if (HasBarFlag(kCourtesyBit)) trailing += GetTrailingExtra();
    const int space = SystemSpace();
    rec::Put<std::int16_t>(this, kLeadingGap, std::int16_t(MulDiv(gap, space, 120)));
    rec::Put<std::int16_t>(this, kKeySigPart, std::int16_t(MulDiv(k, space, 120)));
    rec::Put<std::int16_t>(this, kMeterPart, std::int16_t(MulDiv(m, space, 120)));
    SetLeadingWidth(MulDiv(leading, space, 120));
    SetTrailingWidth(MulDiv(trailing, space, 120));
    SetContentWidth(GetWidth() - GetLeadingWidth() - GetTrailingWidth());
    CBarItem* chart = GetBeatChart();
    const bool atZero = !chart || beatchart::UsableCount(chart) == 0 || beatchart::Field(chart, 0, beatchart::kPosition) == 0;
    SetLeadInWidth(atZero ? 0 : MulDiv(GetLeadInSpace(), space, 120));
    return leading;
}

std::int32_t CBar::GetMeterWidth() const {
    const Meter* meter = GetMeter();
    const std::uint8_t display = meter->GetDisplayFlags();
    if (!(display & (Meter::kShown | Meter::kAdditiveShown))) return 0;
    int width = meter->GetDigitWidth() * 60;
    if (meter->GetKindFlags() & Meter::kKindDisplay) {
        int n = 0;
        if (CScore* score = GetScore()) {
            const FontRef& font = score->staffLabelFont;
            n = IsMusicFont(font.face) ? (font.size - 24) / 6 : (font.size - 16) / 6;
            if (n < 0) n = 0;
        }
        width += (20 * n) / 2;
    }
    if (display & (Meter::kWiden | Meter::kWidenAdditive)) width += 2;
    return width;
}

std::int32_t CBar::GetCourtesyWidth() {
    fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar);
    fw::ScopedGlobal<CLine*> keepLine(g_model.currentLine);
    fw::ScopedGlobal<CPage*> keepPage(g_model.currentPage);
    fw::ScopedGlobal<CScore*> keepScore(g_model.currentScore);
    fw::ScopedGlobal<CZelDoc*> keepDoc(g_model.currentDoc);
    MakeCurrent();
    CScore* score = GetScore();
    const int tracks = score ? std::min<int>(score->GetTrackCount(), CScore::kMaxTracks) : 0;
    int n = 0;
    // A bar the running recalculation found without key signatures has nothing to walk.
    const bool keyless = score && std::size_t(GetIndex()) < score->keylessBars.size() && score->keylessBars[std::size_t(GetIndex())];
    // Nor has a run whose note of this round says it holds no key signature record (what a
    // bar edit's walk passes over for the same reason).
    CTrkBar* runs[CScore::kMaxTracks];
    bool noted[CScore::kMaxTracks];
    if (!keyless && tracks > 0) score->GetNotedRunsOfBar(GetIndex(), tracks, runs, noted);
    for (int t = 0; t < tracks && !keyless; ++t) {
        if (noted[t]) continue;
        // The staff is looked up only for a cautionary key signature (most bars have none).
        ForEachLiveItem(runs[t], [&](CBarItem* item) {
            if (item->TypeCode() != CKeySig::kTypeCode) return;
            auto* key = static_cast<CKeySig*>(item);
            if (key->IsKeyFlagged() || !(key->GetFlags() & CKeySig::kCautionaryBit) || !StaffShowsCourtesyKeys(GetStaff(t))) return;
            n = std::max(n, CTheory::GetKeyAccidentalCount(key->GetKey()) + 1);
        });
    }
    n *= 2;
    const Meter* meter = GetMeter();
    bool meterShown = false;
    if (CLine* line = GetLine())
        for (int k = 0; k < line->GetStaffCount() && !meterShown; ++k) meterShown = StaffShowsCourtesyMeters(line->GetStaff(k));
    if ((meter->GetDisplayFlags() & 0x10) && meterShown) {
        if (n) n += 1;
        n += meter->GetDigitWidth() + 2;
    }
    if (n) n += 2;
    return n * 60;
}
