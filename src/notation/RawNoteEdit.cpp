// The edits a user makes on a note's heads: the next enharmonic spelling of the selected heads,
// their moves by an interval, by steps of the key or by semitones, the heads written again for
// a key change, and the arrow-key nudges.
#include <cstdint>
#include <cstring>

#include "model/Bar.h"
#include "model/EditTask.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/Beam.h"
#include "notation/Note.h"
#include "notation/NoteBase.h"
#include "notation/NoteStandIns.h"
#include "notation/RawNote.h"
#include "platform/Theory.h"

namespace {

CRawNote& RawNoteOf(CScoreItem& item) { return static_cast<CRawNote&>(item); }

// The next spelling of a step class and an accidental: the step moves by `move` and takes the
// accidental; a move of 0 leaves the head as it is. A double accidental goes to the plain
// neighbour, never round the cycle of single accidentals.
struct Respelling {
    std::int8_t move;
    std::int8_t accidental;
};
constexpr Respelling kKept{0, 0};
constexpr int kSharp = CTheory::kSharp, kFlat = CTheory::kFlat, kNone = CTheory::kNone;
// Rows: C and F; D, G and A; E and B. Columns: sharp, flat, none or natural, double sharp,
// double flat.
constexpr Respelling kRespellings[3][5] = {
    {{1, kFlat}, {-1, kNone}, {-1, kSharp}, {1, kNone}, kKept},
    {{1, kFlat}, {-1, kSharp}, kKept, {1, kNone}, {-1, kNone}},
    {{1, kNone}, {-1, kSharp}, {1, kFlat}, kKept, {-1, kNone}},
};

Respelling RespellingOf(int step, int accidental) {
    constexpr int kRowOfStep[7] = {0, 1, 2, 0, 1, 1, 2};
    int column;
    switch (accidental) {
        case CTheory::kSharp: column = 0; break;
        case CTheory::kFlat: column = 1; break;
        case CTheory::kNone:
        case CTheory::kNatural: column = 2; break;
        case CTheory::kDoubleSharp: column = 3; break;
        case CTheory::kDoubleFlat: column = 4; break;
        default: return kKept;
    }
    return kRespellings[kRowOfStep[((step % 7) + 7) % 7]][column];
}

// The head's spelling under the clef and key: its step (C 0 ... B 6) and its accidental, its
// own code or else the key's on that step.
SpelledNote SpellingOf(const NoteHead& head, int clef, int key) {
    SpelledNote s;
    s.step = CTheory::StaffPosToStep(head.Position(), clef);
    s.accidental = head.Accidental() ? head.Accidental() : CTheory::GetStepAccidental(s.step, key);
    return s;
}

bool IsMidiPitch(int pitch) { return pitch >= 0 && pitch <= 127; }

// The next staff position from `position` (down for amount below 1, up otherwise) at which the
// track's drum map has a key; 0 and false when none lies within -127..127.
bool NextDrumPosition(const CTrack& track, int voice, int amount, int* position, int* key) {
    const int d = amount < 1 ? -1 : 1;
    for (int p = *position + d; p >= -127 && p <= 127; p += d) {
        if (const int k = track.GetDrumKeyAtPosition(p, voice)) {
            *position = p;
            *key = k;
            return true;
        }
    }
    return false;
}

// The pitch and staff move of one selected head on a pitched staff; false when it stays.
struct HeadMove {
    int pitch = 0;
    int accidental = 0;
    int delta = 0;
    bool shown = false;
};

bool MoveByInterval(const NoteHead& head, int interval, int clef, int key, HeadMove* out) {
    const SpelledNote from = SpellingOf(head, clef, key);
    int step = from.step, accidental = from.accidental;
    const int change = CTheory::TransposeStep(step, accidental, interval);
    if (change == 0 && step == from.step) return false;
    const int keyAccidental = CTheory::GetStepAccidental(((step % 7) + 7) % 7, key);
    if (accidental != kNone && keyAccidental != kNone) {
        if (accidental == keyAccidental)
            accidental = kNone;
        else if ((accidental == kSharp && keyAccidental == kFlat) || (accidental == kFlat && keyAccidental == kSharp))
            accidental = CTheory::kNatural;
    }
    out->pitch = head.Pitch() + change;
    out->accidental = accidental;
    out->delta = step - from.step;
    out->shown = true;
    return true;
}

bool MoveByKeySteps(const NoteHead& head, int steps, int clef, int key, HeadMove* out) {
    if (steps == 0) return false;
    const SpelledNote from = SpellingOf(head, clef, key);
    int step = from.step, accidental = from.accidental;
    CTheory::ShiftStepInKey(step, accidental, steps, key);
    int change = CTheory::StepToSemitone(step, accidental) - CTheory::StepToSemitone(from.step, from.accidental);
    // The spellings lie in one octave: the move goes the way the steps go, then by whole octaves.
    if (steps > 0 && change < 0) change += 12;
    else if (steps < 0 && change > 0) change -= 12;
    change += 12 * (steps / 7);
    out->pitch = head.Pitch() + change;
    out->accidental = accidental;
    out->delta = steps;
    out->shown = head.IsAccidentalShown();
    return true;
}

// What a move by an interval (mode 0) or by steps of the key (mode 1) gives a head depends on
// the mode, the amount, the clef, the key and the head's staff position and accidental code
// alone: the pitch moves by a change of its own, to an accidental and a staff move of their own.
// The answers are kept for the move last asked (a walk moves every selected head alike under
// the clef and key of staff after staff), each worked out the first time a head of its position
// and code asks for it; whether a move by steps shows the accidental stays the head's own.
class HeadMoves {
public:
    bool Move(const NoteHead& head, int mode, int amount, int clef, int key, HeadMove* out) {
        if (mode != mode_ || amount != amount_ || clef != clef_ || key != key_) {
            mode_ = mode;
            amount_ = amount;
            clef_ = clef;
            key_ = key;
            std::memset(known_, 0, sizeof known_);
        }
        const unsigned i = unsigned(head.Position() + 128) * 8 + unsigned(head.Accidental());
        Kept& k = kept_[i];
        if (!((known_[i >> 6] >> (i & 63)) & 1)) {
            HeadMove move;
            k.moved = mode == 0 ? MoveByInterval(head, amount, clef, key, &move) : MoveByKeySteps(head, amount, clef, key, &move);
            k.change = move.pitch - head.Pitch();
            k.delta = move.delta;
            k.accidental = move.accidental;
            known_[i >> 6] |= std::uint64_t(1) << (i & 63);
        }
        if (!k.moved) return false;
        out->pitch = head.Pitch() + k.change;
        out->accidental = k.accidental;
        out->delta = k.delta;
        out->shown = mode == 0 || head.IsAccidentalShown();
        return true;
    }

private:
    struct Kept {
        int change, delta;
        std::int8_t accidental;
        bool moved;
    };
    // By staff position (-128..127) and accidental code (0..7).
    static constexpr unsigned kCount = 256 * 8;
    int mode_ = -1, amount_ = 0, clef_ = -1, key_ = -1;
    std::uint64_t known_[kCount / 64] = {};
    Kept kept_[kCount] = {};
};

thread_local HeadMoves t_headMoves;

bool MoveBySemitones(const NoteHead& head, int semitones, int clef, int key, HeadMove* out) {
    if (semitones == 0 || !IsMidiPitch(head.Pitch() + semitones)) return false;
    std::uint8_t bytes[NoteHead::kSize];
    std::memcpy(bytes, head.Bytes(), sizeof bytes);
    auto* spelled = reinterpret_cast<NoteHead*>(bytes);
    spelled->SetPitch(head.Pitch() + semitones);
    CRawNote::SpellHead(*spelled, clef, key);
    out->pitch = head.Pitch() + semitones;
    out->accidental = spelled->Accidental();
    out->delta = spelled->Position() - head.Position();
    out->shown = out->accidental != kNone;
    return true;
}

}  // namespace

void RawNoteBehaviour::RespellSelected(CBarItem& item) const {
    auto& note = RawNoteOf(item);
    if (note.HasFretNumbers()) return;
    for (int i = 0; i < note.HeadCountField(); ++i) {
        NoteHead* h = note.Head(i);
        int clef = 0, key = 0;
        if (!h->IsSelected() || !note.GetClefAndKeyOfHead(i, &clef, &key)) continue;
        const SpelledNote from = SpellingOf(*h, clef, key);
        const Respelling to = RespellingOf(from.step, from.accidental);
        if (to.move == 0) continue;
        h->SetAccidental(to.accidental);
        note.MoveHead(i, to.move);
    }
    note.SetFlagsA(std::uint8_t(note.FlagsA() | CBarItem::kRelayoutBit));
}

void RawNoteBehaviour::TransposeSelected(CBarItem& item, int amount, int mode) const {
    auto& note = RawNoteOf(item);
    if (note.HasFretNumbers()) return;
    CTrkBar* trkBar = g_model.currentTrkBar;
    CTrack* track = g_model.currentTrack;
    const bool percussion = track && track->IsPercussionStaff();
    const int voice = note.VoiceField();
    for (int i = 0; i < note.HeadCountField(); ++i) {
        NoteHead* h = note.Head(i);
        int clef = 0, key = 0;
        if (!h->IsSelected() || !note.GetClefAndKeyOfHead(i, &clef, &key)) continue;
        // The tie from the head goes with it; a tie that is not there any more loses its flag.
        CBarItem* tie = nullptr;
        if (h->HasTieStart()) {
            tie = trkBar ? trkBar->FindTieFrom(&note, i) : nullptr;
            if (!tie) h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
        }
        const int oldPitch = h->Pitch();
        if (percussion) {
            int position = h->Position(), drumKey = 0;
            if (!NextDrumPosition(*track, voice, amount, &position, &drumKey)) continue;
            h->SetPitch(drumKey);
            note.SetHeadShape(i, track->GetNoteHeadForKey(drumKey, voice, 0));
            h = note.Head(i);
            h->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, false);
            const int placed = track->PlayedToWrittenPitch(drumKey, voice, clef, key);
            note.MoveHead(i, placed - h->Position(), oldPitch);
        } else {
            HeadMove move;
            bool moved = false;
            if (mode == 0 || mode == 1) moved = t_headMoves.Move(*h, mode, amount, clef, key, &move);
            else if (mode == 2) moved = MoveBySemitones(*h, amount, clef, key, &move);
            // A pitch never leaves the MIDI range: such a head stays as it is.
            if (!moved || !IsMidiPitch(move.pitch)) continue;
            h->SetPitch(move.pitch);
            h->SetAccidental(move.accidental);
            h->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, move.shown);
            note.MoveHead(i, move.delta, oldPitch);
        }
        if (tie) CTieType::Of(tie)->SetPitch(note.Head(i)->Pitch());
    }
    // The stem's update from the voice's setting lays the chord out, but where the bar's other
    // voices keep the stem (it then returns at once) and on a slash note, whose stem it leaves
    // alone: what is done after it changes nothing the layout reads.
    // The bar's other voices are asked once: where none is there, the stem takes the voice's
    // setting as the update from it would read it.
    const CTrkBar* voicesOf = g_model.currentTrkBar;
    const bool laidOut = !note.IsSlash() && !(voicesOf && voicesOf->HasOtherVoice(voice));
    if (laidOut) note.UpdateStem(track ? track->GetVoiceStem(voice) : 0, true);
    if (note.IsBeamed()) {
        CTrkBar* trkBar = g_model.currentTrkBar;
        CBarItem* found = trkBar ? trkBar->FindBeamOfNote(&note) : nullptr;
        if (found && found->IsBeam()) {
            auto* beam = static_cast<CBeam*>(found);
            beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
            beam->SetBeamFlags(std::uint8_t(beam->BeamFlags() | CBeam::kRelayoutStems));
        }
    }
    if (!laidOut) note.LayoutChord();
    // A note whose collection would find nothing has nothing attached to lay out again: the
    // collection would only make its bar current.
    if (note.IsNote() && static_cast<CNote&>(note).CollectsNothingIn(trkBar)) {
        CCruise::MakeCurrentForNote(trkBar);
        return;
    }
    LentAttachedList lent;
    AttachedItemList& list = *lent;
    note.CollectAttached(trkBar, &list, CRawNote::kAllHeads);
    for (int k = 0; k < list.count; ++k)
        if (list.items[k] && !list.items[k]->IsPedal())
            list.items[k]->SetFlagsA(std::uint8_t(list.items[k]->FlagsA() | CBarItem::kRelayoutBit));
}

void RawNoteBehaviour::TransposeAll(CBarItem& item, int fromKey, int toKey, int clef, int semitones) const {
    auto& note = RawNoteOf(item);
    const int n = note.HeadCountField();
    const int octaves = semitones / 12;
    const int mode = semitones > 0 ? 1 : semitones < 0 ? -1 : 0;
    // The head farthest in the direction of the move goes first, so no head passes another.
    const bool fromLast = semitones != 0 && (semitones > 0) == note.IsStemUp();
    for (int k = 0; k < n; ++k) {
        const int i = fromLast ? n - 1 - k : k;
        NoteHead* h = note.Head(i);
        int position = h->Position(), accidental = h->Accidental();
        const int shift = CTheory::TransposeNote(position, accidental, clef, fromKey, toKey, mode);
        const int pitch = h->Pitch() + shift + 12 * octaves;
        const int delta = position - h->Position() + 7 * octaves;
        const int target = h->Position() + delta;
        // A head the change would take out of the MIDI range or off the staff positions stays.
        if (!IsMidiPitch(pitch) || target < -128 || target > 127) continue;
        const int oldPitch = h->Pitch();
        h->SetPitch(pitch);
        h->SetAccidental(accidental & 7);
        note.MoveHead(i, delta, oldPitch);
    }
    note.LayoutChord();
}

void RawNoteBehaviour::Nudge(CScoreItem& item, int dx, int dy) const {
    auto& note = RawNoteOf(item);
    const bool chromatic = g_preferences.Byte(Preferences::kDragChromatic) != 0;
    if (dy != 0) {
        if (note.HasFretNumbers()) {
            int clef = 0, key = 0;
            for (int i = 0; i < note.HeadCountField(); ++i)
                if (note.Head(i)->IsSelected() && note.GetClefAndKeyOfHead(i, &clef, &key))
                    note.StepHeadPitch(i, clef, key, dy > 0, true);
        } else {
            note.TransposeSelected(dy, chromatic ? 2 : 1);
        }
    }
    if (dx == 0) return;
    if (note.IsBeamed()) {
        CTrkBar* trkBar = g_model.currentTrkBar;
        if (CBarItem* beam = trkBar ? trkBar->FindBeamOfNote(&note) : nullptr)
            beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
    }
    CBar* bar = g_model.currentBar;
    if (!bar) return;
    const int position = bar->StepX(note.GetPosition(), dx);
    // The column stays inside its bar.
    if (position < 0 || position > 1024) return;
    note.MoveToPosition(position);
}
