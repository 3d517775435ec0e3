// The clef and key in force at a place of a track's bar, and the accidentals of a bar worked
// out from them: an accidental holds on its staff step for the rest of the bar, across the
// voices and across the heads of neighbouring staves that cross into this one.
#include <array>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/Clef.h"
#include "model/KeySig.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "platform/Theory.h"

namespace {

// The head entries of notes and performance notes, as the model reads them.
enum : std::uint8_t { kHeadTieEnds = 0x04, kHeadAccShown = 0x04, kAccForced = 0x08 };

int HeadsInRecord(const CBarItem* note) {
    const int count = rec::Get<std::uint8_t>(note, entry::kHeadCount);
    const int size = note->RecordSizeField();
    const int room = size < entry::kHeads ? 0 : (size - entry::kHeads) / entry::kHeadSize;
    return count < room ? count : room;
}


bool IsAnyNote(const CBarItem* item) { return item->IsNote() || item->IsRawNote(); }

// A key signature whose flag byte marks it as shown only at its bar's end does not change the key.
bool CountsAsKey(CBarItem* item) { return item->IsKeySig() && !static_cast<CKeySig*>(item)->IsKeyFlagged(); }

int ClefOf(CBarItem* item) { return static_cast<CClef*>(item)->GetCode(); }
int KeyOf(CBarItem* item) { return static_cast<CKeySig*>(item)->GetKey(); }
// Takes a replaced key out of the run: only the removed bit (the key's own removal would also
// remove its neighbours and recalculate the bars this pass is working through).
void SetRemovedBit(CBarItem* item) { item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit)); }

template <typename Fn>
void ForEachLiveKeyItem(CTrkBar* trkBar, Fn&& fn) {
    CBarItem* item = nullptr;
    while (trkBar->NextItem(&item, -1))
        if (!fn(item)) return;
}

// The same for a walk that only reads the run: one pass over its records, without finding each
// record's place again from the one before.
template <typename Fn>
void ReadLiveKeyItems(CTrkBar* trkBar, Fn&& fn) {
    if (CBarItem* items = trkBar->GetItems())
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(items), trkBar->GetRunLength(),
                              [&](CBarItem* item) { return item->IsRemoved() || fn(item); });
}

// Whether a live note of track t's bar has a head drawn on track `staff`'s staff.
bool HasHeadOnTrack(CTrkBar* trkBar, int t, int staff) {
    bool found = false;
    ReadLiveKeyItems(trkBar, [&](CBarItem* item) {
        if (!IsAnyNote(item)) return true;
        const int heads = HeadsInRecord(item);
        for (int h = 0; h < heads && !found; ++h)
            found = t + entry::HeadCross(entry::HeadAt(item, h)) == staff;
        return !found;
    });
    return found;
}

// Whether a live note of the bar has a head drawn on another staff than its own (its cross
// byte's top three bits, the staff offset, not 0).
bool HeadOnAnotherStaff(CTrkBar* trkBar) {
    bool some = false;
    ReadLiveKeyItems(trkBar, [&](CBarItem* item) {
        if (!IsAnyNote(item)) return true;
        const std::uint8_t* at = entry::HeadAt(item, 0) + entry::kHeadCross;
        const std::uint8_t* const end = at + entry::kHeadSize * HeadsInRecord(item);
        for (; at != end; at += entry::kHeadSize)
            if (*at & 0xE0) {
                some = true;
                return false;
            }
        return true;
    });
    return some;
}

// The accidental a head shows, from its distance in semitones to its step's pitch under the
// key (d, -3..3), the key's accidental on the step and the head's own code.
int AccidentalFor(int d, int keyAcc, int own) {
    const int column = keyAcc == CTheory::kSharp ? 0 : keyAcc == CTheory::kFlat ? 1 : 2;
    const int ownOrNatural = own ? own : CTheory::kNatural;
    switch (d) {
    case 0: return keyAcc;
    case 1: return column == 0 ? 4 : column == 1 ? ownOrNatural : 1;
    case -1: return column == 0 ? ownOrNatural : column == 1 ? 5 : 2;
    case 2: return column == 1 ? 1 : 4;
    case -2: return column == 0 ? 2 : 5;
    case 3: return 4;
    default: return 5;
    }
}

// What the theory gives a staff under one clef and key: the pitch and the signature's
// accidental of a staff position, and the position a pitch is written at. The answers depend on
// the clef, the key and the position or pitch alone; they are kept for the clef and key last
// asked, which bar after bar of a staff are the same, and each is worked out the first time it
// is asked for.
class StaffSpelling {
public:
    void Use(int clef, int key) {
        if (clef == clef_ && key == key_) return;
        clef_ = clef;
        key_ = key;
        // Only the answers worked out since the last change are cleared: a walk that changes
        // staff bar by bar clears what one bar asked.
        for (int i = 0; i < atCount_; ++i) at_[atSet_[i]] = 0;
        for (int i = 0; i < positionCount_; ++i) position_[positionSet_[i]] = 0;
        atCount_ = positionCount_ = 0;
    }
    // A position of -128..127.
    void PitchAcc(int position, int& pitch, int& keyAcc) {
        const unsigned i = unsigned(position + 128);
        std::uint32_t known = at_[i];
        if (!known) {
            int p = 0, a = 0;
            CTheory::StaffPosToPitchAcc(position, clef_, key_, p, a);
            known = kKnown | std::uint32_t(std::uint8_t(a)) << 8 | std::uint8_t(p);
            at_[i] = known;
            atSet_[atCount_++] = std::uint8_t(i);
        }
        pitch = int(known & 0xFF);
        keyAcc = int((known >> 8) & 0xFF);
    }
    // A pitch of 0..255.
    int Position(int pitch) {
        const unsigned i = unsigned(pitch);
        std::uint32_t known = position_[i];
        if (!known) {
            known = kKnown | std::uint16_t(CTheory::PitchToStaffPos(pitch, clef_, key_));
            position_[i] = known;
            positionSet_[positionCount_++] = std::uint8_t(i);
        }
        return std::int16_t(std::uint16_t(known));
    }

private:
    // Each answer is kept in an entry's low 16 bits beside this bit; an entry of 0 is not known.
    static constexpr std::uint32_t kKnown = 0x10000;

    int clef_ = -1, key_ = -1;
    std::uint32_t at_[256] = {}, position_[256] = {};
    // The entries set since the clef or key last changed (each at most once).
    std::uint8_t atSet_[256] = {}, positionSet_[256] = {};
    int atCount_ = 0, positionCount_ = 0;
};

thread_local StaffSpelling t_spelling;

}  // namespace

namespace {
thread_local CTrkBar::ClefKeyStarts* t_clefKeyStarts = nullptr;
}  // namespace

void CTrkBar::GetClefAndKeyAt(int position, int* clef, int* key) {
    int c = 0, k = 0;
    GetClefAndKeyAtStart(&c, &k);
    // A walk that keeps this bar's start notes once whether the bar holds a clef or key: one
    // holding none gives its start at every position (a note a head, asked by a transposition).
    if (ClefKeyStarts* known = t_clefKeyStarts) {
        const int track = GetTrackIndex();
        if (std::size_t(track) < known->starts.size()) {
            const ClefKeyStarts::Start& kept = known->starts[std::size_t(track)];
            if (kept.score == g_model.currentScore && kept.bar == GetBarIndex()) {
                const ClefKeyStarts::Holds* holds = known->HoldsOf(track, kept.score, kept.bar);
                if (!holds) {
                    // HoldsNoClefOrKey's walk, written here so that each of the two stays in place.
                    bool none = true;
                    ReadLiveKeyItems(this, [&](CBarItem* item) {
                        none = !item->IsClef() && !CountsAsKey(item);
                        return none;
                    });
                    holds = &known->NoteHolds(track, kept.score, kept.bar, none);
                }
                if (holds->none) {
                    *clef = c;
                    *key = k;
                    return;
                }
            }
        }
    }
    GetClefAndKeyAtFrom(position, c, k, clef, key);
}

CTrkBar::ClefKeyStarts::ClefKeyStarts() : outer(t_clefKeyStarts) { t_clefKeyStarts = this; }
CTrkBar::ClefKeyStarts::~ClefKeyStarts() { t_clefKeyStarts = outer; }

const CTrkBar::ClefKeyStarts::Holds* CTrkBar::ClefKeyStarts::HoldsOf(int track, const void* score, int bar) const {
    if (track < 0 || std::size_t(track) >= holds.size()) return nullptr;
    const Holds& h = holds[std::size_t(track)];
    return h.score == score && h.bar == bar && bar >= 0 ? &h : nullptr;
}

const CTrkBar::ClefKeyStarts::Holds& CTrkBar::ClefKeyStarts::NoteHolds(int track, const void* score, int bar, bool none) {
    if (holds.size() <= std::size_t(track)) holds.resize(std::size_t(track) + 1);
    Holds& h = holds[std::size_t(track)];
    h = {score, bar, none};
    return h;
}

namespace {
thread_local CTrkBar::CrossStaffHeadsKnown* t_crossStaffHeads = nullptr;
}  // namespace

CTrkBar::CrossStaffHeadsKnown::CrossStaffHeadsKnown() : outer(t_crossStaffHeads) { t_crossStaffHeads = this; }
CTrkBar::CrossStaffHeadsKnown::~CrossStaffHeadsKnown() { t_crossStaffHeads = outer; }
void CTrkBar::CrossStaffHeadsKnown::ForgetFrom(int track, int bar) {
    if (track < 0 || track >= tracks || bar >= bars) return;
    const auto row = state.begin() + std::ptrdiff_t(track) * bars;
    std::fill(row + std::max(bar, 0), row + bars, std::uint8_t(0));
}

bool CTrkBar::CrossStaffHeadsKnown::NeighboursKeepTheirHeads(CTrkBar* tb) {
    CScore* current = g_model.currentScore;
    if (t_crossStaffHeads != this || !current || score != current || tracks != current->GetTrackCount() ||
        bars != current->GetBarCount())
        return false;
    const int own = tb->GetTrackIndex(), bar = tb->GetBarIndex();
    if (own < 0 || own >= tracks || bar < 0 || bar >= bars) return false;
    // The bounds and the bar's column of notes are taken once: a note written through the
    // column may alias any member for the compiler, which would read them again at each track.
    const int first = std::max(own - 2, 0), last = std::min(own + 2, tracks - 1);
    const std::size_t row = std::size_t(bars);
    std::uint8_t* const column = state.data() + std::size_t(bar);
    for (int t = first; t <= last; ++t) {
        if (t == own) continue;
        std::uint8_t& known = column[std::size_t(t) * row];
        if (known == 0) {
            CTrkBar* other = current->GetTrkBar(t, bar);
            if (!other) continue;
            known = HeadOnAnotherStaff(other) ? 2 : 1;
        }
        if (known != 1) return false;
    }
    return true;
}

void CTrkBar::GetClefAndKeyAtStart(int* clef, int* key) {
    CScore* score = g_model.currentScore;
    const int track = GetTrackIndex();
    const int barIndex = GetBarIndex();
    // A walk's kept start of this track: this bar's again, or an earlier bar's of the same system
    // carried through the bars from it to this one (the same system's first bar and staff: the
    // same fold up to it).
    ClefKeyStarts* known = t_clefKeyStarts;
    ClefKeyStarts::Start* kept = nullptr;
    if (known && track >= 0 && track < CScore::kMaxTracks) {
        if (known->starts.size() <= std::size_t(track)) known->starts.resize(std::size_t(track) + 1);
        kept = &known->starts[std::size_t(track)];
        // The bar a walk asked last of this track, asked again (an operation's notes, then the
        // bar's accidentals): the walk changes no staff or system while it lives, so its system's
        // first bar and staff are those its start was worked out from.
        if (kept->score == score && kept->bar == barIndex && barIndex >= 0) {
            *clef = kept->clef;
            *key = kept->key;
            return;
        }
    }
    int c = 0, k = 0;
    int first = barIndex;
    // A later bar of the kept bar's system: the walk changes no system or staff while it lives,
    // so the system's first bar and the staff's clef and key are those the kept start noted.
    const bool sameSystem = kept && kept->bar < barIndex && barIndex <= kept->last && kept->score == score;
    int last = -1;
    if (sameSystem) {
        first = kept->first;
        c = kept->staffClef;
        k = kept->staffKey;
        last = kept->last;
    } else {
        if (CTrack* t = GetTrack()) {
            c = t->GetShownClef();
            k = t->GetKey();
        }
        if (CLine* line = GetLine()) {
            first = line->GetFirstBarIndex();
            if (CStaff* staff = line->GetStaff(track)) {
                c = staff->GetClef();
                k = staff->GetKey();
                last = line->GetLastBar();
            }
        }
        if (first < 0 || first > barIndex) first = barIndex, last = -1;
    }
    if (kept) {
        const bool sameStart = kept->score == score && kept->first == first && kept->staffClef == c && kept->staffKey == k;
        if (sameStart && kept->bar == barIndex) {
            *clef = kept->clef;
            *key = kept->key;
            return;
        }
        const bool carried = sameStart && kept->bar >= first && kept->bar < barIndex;
        const int carriedBar = kept->bar, carriedClef = kept->clef, carriedKey = kept->key;
        *kept = {score, -1, first, c, k, last, 0, 0};
        if (carried) {
            c = carriedClef;
            k = carriedKey;
            first = carriedBar;
            // The bar before, noted as holding no clef or key (its accidentals' walk or a look-up
            // at a place in it read its run), ends as it began: its run is not read again.
            if (carriedBar == barIndex - 1)
                if (const ClefKeyStarts::Holds* before = known->HoldsOf(track, score, carriedBar); before && before->none)
                    first = barIndex;
        }
    }
    for (int b = first; b < barIndex; ++b) {
        CTrkBar* trkBar = score ? score->GetTrkBar(track, b) : nullptr;
        if (!trkBar) continue;
        ReadLiveKeyItems(trkBar, [&](CBarItem* item) {
            if (item->IsClef()) c = ClefOf(item);
            else if (CountsAsKey(item)) k = KeyOf(item);
            return true;
        });
    }
    if (kept) {
        kept->bar = barIndex;
        kept->clef = c;
        kept->key = k;
    }
    *clef = c;
    *key = k;
}

void CTrkBar::GetClefAndKeyAtFrom(int position, int startClef, int startKey, int* clef, int* key) {
    int c = startClef, k = startKey;
    ReadLiveKeyItems(this, [&](CBarItem* item) {
        const bool isClef = item->IsClef(), isKey = CountsAsKey(item);
        if (!isClef && !isKey) return true;
        if (item->PositionField() > position) return false;
        if (isClef) c = ClefOf(item);
        else k = KeyOf(item);
        return true;
    });
    *clef = c;
    *key = k;
}

bool CTrkBar::HoldsNoClefOrKey() {
    bool none = true;
    ReadLiveKeyItems(this, [&](CBarItem* item) {
        none = !item->IsClef() && !CountsAsKey(item);
        return none;
    });
    return none;
}

namespace {

// The records a bar's accidentals are worked out from, in the order they are worked: by time,
// and at one time the clefs and key signatures first (the one listed last first), then the
// notes in the order listed. Listing keeps that order: an entry goes in after the last one
// that stays before it, found from the end (a run in time order appends). Held in place up to
// a bar's usual size, so that working a bar out allocates nothing.
class AccidentalEntries {
public:
    struct Entry {
        CBarItem* item;
        int time;
        int staff;  // 0-4: the track own - 2 + staff
    };

    AccidentalEntries() = default;
    AccidentalEntries(const AccidentalEntries&) = delete;
    AccidentalEntries& operator=(const AccidentalEntries&) = delete;

    void Add(CBarItem* item, int staff, bool marker) {
        const int time = item->TimeField();
        if (size_ == capacity_) Grow();
        std::size_t at = size_;
        while (at > 0 && (marker ? data_[at - 1].time >= time : data_[at - 1].time > time)) {
            data_[at] = data_[at - 1];
            --at;
        }
        data_[at] = Entry{item, time, staff};
        ++size_;
    }
    const Entry* begin() const { return data_; }
    const Entry* end() const { return data_ + size_; }

private:
    void Grow() {
        auto grown = std::make_unique<Entry[]>(capacity_ * 2);
        std::copy(data_, data_ + size_, grown.get());
        capacity_ *= 2;
        heap_ = std::move(grown);
        data_ = heap_.get();
    }

    static constexpr std::size_t kInPlace = 64;
    Entry inPlace_[kInPlace];
    std::unique_ptr<Entry[]> heap_;
    Entry* data_ = inPlace_;
    std::size_t size_ = 0, capacity_ = kInPlace;
};

}  // namespace

bool CTrkBar::RecalcAccidentals() {
    CScore* score = g_model.currentScore;
    if (!score) return false;
    const int own = GetTrackIndex();
    const int barIndex = GetBarIndex();
    // The staves two either side of this one: their notes take part only through the heads they
    // draw on this staff, which the walk writes as this staff's own. What such a staff's clefs,
    // keys and other heads would give its own steps is read by nothing here, so its clef and key
    // are not looked up and its clefs, keys and notes without such a head are not listed.
    constexpr int kStaves = 5, kOwn = 2;
    // Without this staff's bar in the score nothing is drawn on it.
    const int tracks = score->GetTrackCount();
    CTrkBar* ownBar = own >= 0 && own < tracks ? score->GetTrkBar(own, barIndex) : nullptr;
    AccidentalEntries list;
    bool othersRead = false, anyNote = false, ownClefOrKey = false;
    // The clef and key the bar's own records set at its first column, before the first one
    // standing later: they stand over those in force at the bar's start.
    int firstColumnClef = 0, firstColumnKey = 0;
    bool clefAtFirstColumn = false, keyAtFirstColumn = false;
    const auto drawsHere = [](CBarItem* item, int s) {
        const int heads = HeadsInRecord(item);
        for (int h = 0; h < heads; ++h)
            if (s + entry::HeadCross(entry::HeadAt(item, h)) == kOwn) return true;
        return false;
    };
    // A walk's note of which neighbouring bars draw a head on another staff.
    std::uint8_t* crossKnown = nullptr;
    std::size_t crossRow = 0;
    if (CrossStaffHeadsKnown* known = t_crossStaffHeads; known && ownBar) {
        const int bars = score->GetBarCount();
        if (known->score != score || known->tracks != tracks || known->bars != bars) {
            known->score = score;
            known->tracks = tracks;
            known->bars = bars;
            known->state.assign(std::size_t(tracks) * std::size_t(bars), 0);
        }
        if (barIndex >= 0 && barIndex < bars) crossKnown = known->state.data() + barIndex;
        crossRow = std::size_t(bars);
    }
    for (int s = 0; ownBar && s < kStaves; ++s) {
        const int t = own - kOwn + s;
        if (t < 0 || t >= tracks) continue;
        std::uint8_t* cross = crossKnown && s != kOwn ? crossKnown + std::size_t(t) * crossRow : nullptr;
        if (cross && *cross == 1) continue;
        CTrkBar* trkBar = s == kOwn ? ownBar : score->GetTrkBar(t, barIndex);
        if (!trkBar) continue;
        if (cross && *cross == 0) {
            bool some = false;
            ReadLiveKeyItems(trkBar, [&](CBarItem* item) {
                if (!IsAnyNote(item)) return true;
                // A head's staff offset, its cross byte's top three bits, is not 0.
                const std::uint8_t* at = entry::HeadAt(item, 0) + entry::kHeadCross;
                const std::uint8_t* const end = at + entry::kHeadSize * HeadsInRecord(item);
                for (; at != end; at += entry::kHeadSize)
                    if (*at & 0xE0) {
                        some = true;
                        return false;
                    }
                return true;
            });
            *cross = some ? 2 : 1;
            if (!some) continue;
        }
        if (s != kOwn) {
            ReadLiveKeyItems(trkBar, [&](CBarItem* item) {
                if (IsAnyNote(item) && drawsHere(item, s)) {
                    list.Add(item, s, false);
                    othersRead = anyNote = true;
                }
                return true;
            });
            continue;
        }
        bool started = false;
        ReadLiveKeyItems(trkBar, [&](CBarItem* item) {
            const bool isClef = item->IsClef();
            if (isClef || item->IsKeySig()) {
                const bool isKey = !isClef && CountsAsKey(item);
                ownClefOrKey = ownClefOrKey || isClef || isKey;
                if (!started) {
                    if ((isClef || isKey) && item->PositionField() > 0) started = true;
                    else if (isClef) firstColumnClef = ClefOf(item), clefAtFirstColumn = true;
                    else if (isKey) firstColumnKey = KeyOf(item), keyAtFirstColumn = true;
                }
                list.Add(item, s, true);
            } else if (IsAnyNote(item) && drawsHere(item, s)) {
                list.Add(item, s, false);
                anyNote = true;
            }
            return true;
        });
    }

    // The clef and key at the bar's first column: those at its start, then the bar's own. A bar
    // with no head on this staff has no accidental to work out: its clef and key are looked up
    // only for a walk that carries them on to the next bar.
    int clef = 0, key = 0;
    if (ownBar && (anyNote || t_clefKeyStarts)) GetClefAndKeyAtStart(&clef, &key);
    // A walk that keeps the starts keeps what this walk of the run found too: the next bar's
    // start goes on from this one's without reading it again where it holds no clef or key.
    if (ClefKeyStarts* known = t_clefKeyStarts; known && ownBar && own < CScore::kMaxTracks)
        known->NoteHolds(own, score, barIndex, !ownClefOrKey);
    if (!anyNote) {
        SetCurrent();
        return othersRead;
    }
    if (clefAtFirstColumn) clef = firstColumnClef;
    if (keyAtFirstColumn) key = firstColumnKey;

    // Each staff step's accidental so far in the bar, once a head on it has set one.
    std::uint64_t seen[4] = {};
    std::uint8_t stepAccidental[256];
    SetCurrent();
    CTrack* ownTrack = GetTrack();
    const bool standard = !ownTrack || ownTrack->IsStandardStaff();
    int clefShift = CTheory::ClefShift(clef, 0);
    StaffSpelling& spelling = t_spelling;
    spelling.Use(clef, key);

    for (const AccidentalEntries::Entry& e : list) {
        CBarItem* item = e.item;
        if (item->IsClef()) {
            clef = ClefOf(item);
            clefShift = CTheory::ClefShift(clef, 0);
            spelling.Use(clef, key);
            continue;
        }
        if (item->IsKeySig()) {
            if (CountsAsKey(item)) key = KeyOf(item);
            spelling.Use(clef, key);
            continue;
        }
        bool relayout = false;
        const int heads = HeadsInRecord(item);
        for (int h = 0; h < heads; ++h) {
            std::uint8_t* head = entry::HeadAt(item, h);
            if (e.staff + entry::HeadCross(head) != kOwn) continue;
            int position = std::int8_t(head[entry::kHeadPos]);
            const int step = position - clefShift + 128;
            // A staff position from a file may lie outside the state: such a head is passed over.
            if (step < 0 || step >= 256) continue;
            const int code = head[entry::kHeadAcc] >> 5;
            int pitch = 0, keyAcc = 0;
            spelling.PitchAcc(position, pitch, keyAcc);
            int d = head[entry::kHeadPitch] - pitch;
            int at = step;
            if ((d > 3 || d < -3) && !standard) {
                // Percussion and tablature heads stand where the track's map puts them.
                continue;
            }
            if (d > 3 || d < -3) {
                // No accidental reaches this pitch from the written step: the head is written
                // again from its pitch, so what shows is what sounds.
                const int respelled = spelling.Position(head[entry::kHeadPitch]);
                const int newStep = respelled - clefShift + 128;
                if (respelled < -128 || respelled > 127 || newStep < 0 || newStep >= 256) continue;
                position = respelled;
                head[entry::kHeadPos] = std::uint8_t(std::int8_t(position));
                spelling.PitchAcc(position, pitch, keyAcc);
                d = head[entry::kHeadPitch] - pitch;
                at = newStep;
                relayout = true;
            }
            std::uint64_t& seenWord = seen[at >> 6];
            const std::uint64_t seenBit = std::uint64_t(1) << (at & 63);
            if (!(seenWord & seenBit)) stepAccidental[at] = std::uint8_t(keyAcc);
            const int before = stepAccidental[at];
            int a = AccidentalFor(d, keyAcc, code);
            const bool tieEnd = (head[entry::kHeadLinks] & kHeadTieEnds) != 0;
            bool shown;
            if (head[entry::kHeadAcc] & kAccForced) {
                shown = standard;
                if (a == 0) a = CTheory::kNatural;
            } else {
                shown = false;
                if (a != before) {
                    shown = standard && !tieEnd;
                    if (a == 0 && before != CTheory::kNatural) a = CTheory::kNatural;
                }
            }
            const bool wasShown = (head[entry::kHeadAcc] & kHeadAccShown) != 0;
            if (a != code || shown != wasShown) relayout = true;
            head[entry::kHeadAcc] = std::uint8_t((head[entry::kHeadAcc] & 0x1B) | (a << 5) | (shown ? kHeadAccShown : 0));
            if (!(tieEnd && item->TimeField() == 0)) seenWord |= seenBit;
            stepAccidental[at] = std::uint8_t(a);
        }
        if (relayout) {
            item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kRelayoutBit));
            item->LayoutChord();
        }
    }
    return othersRead;
}

namespace {

// The records RecalcAccidentals reads of its own staff's run.
bool ReadForAccidentals(const CBarItem* item) { return item->IsClef() || item->IsKeySig() || IsAnyNote(item); }

// The next record of a run from `at` on that RecalcAccidentals reads, `at` moved past it; null
// at the run's end.
const CBarItem* NextRead(const std::uint8_t* run, std::uint32_t length, std::uint32_t& at) {
    for (;;) {
        const int size = trkbar::RecordSizeAt(run, at, length);
        if (!size || trkbar::IsEndRecord(run + at)) return nullptr;
        const CBarItem* item = trkbar::ItemAt(const_cast<std::uint8_t*>(run), at);
        at += std::uint32_t(size);
        if (ReadForAccidentals(item)) return item;
    }
}

enum : int { kBarCodeByte = 13 };

}  // namespace

bool CTrkBar::ReadsAccidentalsAs(const std::uint8_t* run, std::uint32_t length) {
    const std::uint8_t* own = Block()->Address();
    const std::uint32_t ownLength = own ? GetRunLength() : 0;
    if (ownLength == length && (length == 0 || std::memcmp(own, run, length) == 0)) return true;
    std::uint32_t at = 0, ownAt = 0;
    for (;;) {
        const CBarItem* was = NextRead(run, length, at);
        const CBarItem* is = NextRead(own, ownLength, ownAt);
        if (!was || !is) return was == is;
        const int size = is->RecordSizeField();
        if (was->RecordSizeField() != size || std::memcmp(was, is, std::size_t(size)) != 0) return false;
    }
}

bool CTrkBar::InsertKeySig(int position, int lastBar, int key, int respellMode, bool flag2, int flags34, bool flag1,
                           int keep, int option, std::vector<std::uint8_t>* ownHeadsOnly, int stopBefore,
                           KeyRespelling* rest) {
    CTrack* track = GetTrack();
    if (track && !track->IsStandardStaff()) return true;
    SetCurrent();
    int clef = 0, oldKey = 0;
    GetClefAndKeyAt(position, &clef, &oldKey);
    CBar* bar = GetBar();
    const int time = bar ? bar->FractionToTick(position) : 0;
    ForEachLiveKeyItem(this, [&](CBarItem* item) {
        if (item->IsKeySig() && item->TimeField() == time) {
            SetRemovedBit(item);
            if (!keep) oldKey = KeyOf(item);
        }
        return true;
    });
    CBarItem* made = NewItem(CKeySig::kTypeCode, time);
    if (!made) return false;
    made->InitNew(0, time, position);
    auto* sig = static_cast<CKeySig*>(made);
    rec::Put<std::uint8_t>(sig, 18, std::uint8_t(key));
    std::uint8_t flags = 0;
    if (flag1) flags |= 0x02;
    if (flag2) flags |= 0x04;
    flags |= std::uint8_t((flags34 & 3) << 3);
    flags |= std::uint8_t((keep & 3) << 6);
    rec::Put<std::uint8_t>(sig, CKeySig::kFlags, flags);
    sig->SetColorIndex(option);
    int shown = key;
    if (track && track->IsTransposedDisplay()) shown = CTheory::GetKeyDegreeStep(key, track->GetTransposition());
    rec::Put<std::uint8_t>(sig, CKeySig::kKey, std::uint8_t(shown));
    sig->SetClef(clef);
    if (!keep) {
        RespellForKey(position, lastBar, key, oldKey, respellMode, ownHeadsOnly, stopBefore, rest);
        if (GetBarIndex() == 0 && time == 0 && track) track->SetKey(key);
    }
    return true;
}

void CTrkBar::RespellForKey(int position, int lastBar, int key, int oldKey, int respellMode,
                             std::vector<std::uint8_t>* ownHeadsOnly, int stopBefore, KeyRespelling* rest) {
    CScore* score = g_model.currentScore;
    CTrack* track = GetTrack();
    if (!score || (track && track->IsPercussionStaff())) return;
    KeyRespelling r;
    r.track = GetTrackIndex();
    r.next = GetBarIndex();
    r.last = lastBar < 0 || lastBar >= score->GetBarCount() ? score->GetBarCount() - 1 : lastBar;
    r.from = position;
    GetClefAndKeyAt(position, &r.clef, &r.inForce);
    r.oldKey = oldKey;
    r.key = key;
    r.mode = respellMode;
    while (r.next <= r.last && r.next < stopBefore) {
        if (!score->GetTrkBar(r.track, r.next)) {
            r.next = r.last + 1;
            break;
        }
        RespellNextBar(score, r, ownHeadsOnly);
    }
    SetCurrent();
    if (rest) *rest = r;
}

void CTrkBar::RespellNextBar(CScore* score, KeyRespelling& r, std::vector<std::uint8_t>* ownHeadsOnly) {
    const int b = r.next++;
    CTrkBar* trkBar = score->GetTrkBar(r.track, b);
    if (!trkBar) {
        r.next = r.last + 1;
        return;
    }
    CBar* bar = score->GetBar(b);
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (line && line->GetFirstBarIndex() == b)
        if (CStaff* staff = line->GetStaff(r.track)) staff->SetKey(std::uint8_t(r.inForce));
    trkBar->SetCurrent();
    VoiceStats stats;
    const bool singleVoice = trkBar->GetVoiceStats(&stats, false) <= 1;
    ForEachLiveKeyItem(trkBar, [&](CBarItem* item) {
        if (item->IsData()) return true;
        if (CountsAsKey(item) && r.from == -32767) {
            if (bar && ((rec::Get<std::uint8_t>(bar, kBarCodeByte) >> 4) == 1))
                rec::Put<std::uint8_t>(bar, kBarCodeByte, std::uint8_t(rec::Get<std::uint8_t>(bar, kBarCodeByte) & 0x0F));
            SetRemovedBit(item);
            r.oldKey = KeyOf(item);
        } else if (item->IsClef()) {
            r.clef = ClefOf(item);
        } else if (item->PositionField() >= r.from) {
            if (item->TypeCode() == 16) item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kRelayoutBit));
            else item->TransposeAll(r.oldKey, r.key, r.clef, r.mode);
        }
        return true;
    });
    ForEachLiveKeyItem(trkBar, [&](CBarItem* item) {
        if (!IsAnyNote(item)) return true;
        if (singleVoice) NoteUpdateStem(*item, 3);
        const int heads = HeadsInRecord(item);
        for (int h = 0; h < heads; ++h) entry::HeadAt(item, h)[entry::kHeadAcc] &= std::uint8_t(~kAccForced);
        return true;
    });
    const bool othersRead = trkBar->RecalcAccidentals();
    if (ownHeadsOnly) ownHeadsOnly->push_back(othersRead ? 0 : 1);
    trkBar->Recalc(3);
    r.from = -32767;
}

void CTrkBar::RepositionForClef(int position, int clef, const std::function<void(int, int)>& beforeWriting) {
    CScore* score = g_model.currentScore;
    CTrack* ownTrack = GetTrack();
    if (!score || (ownTrack && ownTrack->IsPercussionStaff())) return;
    // The clef in force just before the column: the new clef may already stand at it.
    int oldClef = 0, key = 0;
    GetClefAndKeyAt(position - 1, &oldClef, &key);
    const int shift = CTheory::ClefShift(clef, oldClef);
    const int own = GetTrackIndex();
    // Where this staff's next clef takes over: its bar and column (none: after the last bar).
    int endBar = score->GetBarCount(), endColumn = 0;
    std::vector<CTrkBar*> walked;
    const auto walk = [&](int t) {
        int from = position;
        bool handled[256] = {};
        for (int b = GetBarIndex(); b < score->GetBarCount() && b <= endBar; ++b) {
            CTrkBar* trkBar = score->GetTrkBar(t, b);
            if (!trkBar) break;
            // Another staff's bar is worked out again only when one of its heads is drawn on
            // this staff: the clef changes nothing of the others (on a large score, four
            // tracks' bars to the end of the score worked out for nothing), nor writes there.
            const bool writes = t == own || HasHeadOnTrack(trkBar, t, own);
            // Nor is its run walked then: the walk below moves only heads drawn on this staff.
            if (!writes) {
                from = -32767;
                continue;
            }
            if (beforeWriting) beforeWriting(t, b);
            trkBar->SetCurrent();
            walked.push_back(trkBar);
            bool ended = false;
            bool first = true;
            ForEachLiveKeyItem(trkBar, [&](CBarItem* item) {
                if (t == own && item->IsClef()) {
                    if (item->PositionField() > from) {
                        ended = true;
                        endBar = b;
                        endColumn = item->PositionField();
                        return false;
                    }
                    return true;
                }
                if (t == own && item->IsKeySig()) {
                    static_cast<CKeySig*>(item)->SetClef(clef);
                    return true;
                }
                // Heads another staff draws here from the next clef's column on are that clef's.
                if (t != own && b == endBar && item->PositionField() >= endColumn) return false;
                const bool isFirst = first;
                first = false;
                if (!IsAnyNote(item) || item->PositionField() < from) return true;
                const int heads = HeadsInRecord(item);
                bool move = true, any = false;
                for (int h = 0; h < heads; ++h) {
                    std::uint8_t* head = entry::HeadAt(item, h);
                    if (t + (std::int8_t(head[entry::kHeadCross]) >> 5) != own) continue;
                    any = true;
                    const int slot = std::uint8_t(head[entry::kHeadPos]);
                    if (handled[slot]) continue;
                    if (head[entry::kHeadLinks] & kHeadTieEnds) move = false;
                    else handled[slot] = true;
                }
                if (!any || !move || shift == 0) return true;
                for (int h = 0; h < heads; ++h) {
                    std::uint8_t* head = entry::HeadAt(item, h);
                    if (t + (std::int8_t(head[entry::kHeadCross]) >> 5) == own) NoteMoveHead(*item, h, shift);
                }
                if (isFirst) NoteUpdateStem(*item, 3);
                return true;
            });
            if (ended) break;
            from = -32767;
            CBar* next = score->GetBar(b + 1);
            CLine* line = next ? next->GetLine() : nullptr;
            if (t == own && line && line->GetFirstBarIndex() == b + 1)
                if (CStaff* staff = line->GetStaff(own)) staff->SetClef(std::uint8_t(clef));
        }
    };
    // This staff first, which finds the next clef; then the tracks two before to two after, whose
    // heads crossing into this staff move too (those of the track two below as well).
    walk(own);
    for (int t = own - 2; t <= own + 2; ++t)
        if (t != own && t >= 0 && t < score->GetTrackCount()) walk(t);
    // Only once every head drawn on this staff stands where the new clef puts it are the bars
    // worked out again: a staff's accidentals take in the heads that cross into it, and would
    // otherwise write a head again that its own track's walk then moves a second time. Nothing
    // here changes a staff, a clef or a key: each bar's clef and key at its start are carried on
    // from the bar before of its track and system (the staff's bars to its end looked each one
    // up from its system's first bar).
    CTrkBar::ClefKeyStarts carried;
    for (CTrkBar* trkBar : walked) {
        trkBar->SetCurrent();
        trkBar->Recalc(0);
        trkBar->RecalcAccidentals();
    }
    SetCurrent();
}

void CTrkBar::RecalcAfterKeyChange() {
    if (CScore* score = g_model.currentScore) score->RecalcBars(false);
    RecalcTimes(nullptr, nullptr);
    RecalcAccidentals();
}
