// Joining a note with the tied note or the rest after it into one written value.
#include "notation/JoinNote.h"

#include <algorithm>
#include <cmath>

#include "model/NoteSize.h"
#include "model/TrkBar.h"
#include "notation/Note.h"
#include "notation/RawNote.h"

namespace {

// The values a note joined with what follows may take without a dot.
constexpr int kPlainTotals[] = {1920, 960, 480, 240, 120, 60};

CRawNote* AsNote(CBarItem* item) { return static_cast<CRawNote*>(item); }

// The written duration in ticks (tuplets counted).
int Written(CBarItem* item) { return int(std::lround(static_cast<CRawHead*>(item)->GetDuration())); }

void SetValue(CRawHead* item, int ticks) {
    const notesize::ValueAndDots vd = notesize::SplitDuration(ticks);
    item->SetNoteValue(vd.code);
    item->SetDotCount(vd.dots);
}

// The second note (or rest) goes: the ties from the first into it go with it, and a tie that
// leaves one of its heads leaves the first's head of the same pitch and staff position instead.
void RemoveJoined(CTrkBar* tb, CBarItem* first, CBarItem* second) {
    if (second->IsNote() && first->IsNote()) {
        auto* note = static_cast<CNote*>(second);
        CRawNote* f = AsNote(first);
        for (int h = 0; h < note->HeadCountField(); ++h) {
            tb->SetCurrent();
            const bool onward = note->Head(h)->HasTieStart();
            note->RemoveTieInto(h);
            tb->SetCurrent();
            CBarItem* tie = onward ? tb->FindTieFrom(note, h) : nullptr;
            if (tie) {
                tie->SetTimeField(first->TimeField());
                tie->SetPositionField(first->PositionField());
            }
            for (int k = 0; k < f->HeadCountField(); ++k)
                if (f->Head(k)->Pitch() == note->Head(h)->Pitch() && f->Head(k)->Position() == note->Head(h)->Position())
                    f->Head(k)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, tie != nullptr);
        }
        tb->SetCurrent();
    }
    second->MarkRemoved();
}

}  // namespace

int JoinNoteWithNext(CTrkBar* tb, CBarItem* first, CBarItem* second) {
    if (!tb || !first || !second || !first->IsNote() || !second->IsNoteOrRest()) return 0;
    tb->SetCurrent();
    if (static_cast<CRawHead*>(first)->IsGrace() || static_cast<CRawHead*>(second)->IsGrace()) return 0;
    CRawNote* f = AsNote(first);
    const bool twoNotes = second->IsNote();
    if (twoNotes) {
        if (f->TupletCount() != 0 || f->TupletSpace() != 0) return 0;
        for (int h = 0; h < f->HeadCountField(); ++h)
            if (!f->Head(h)->HasTieStart()) return 0;
    }
    auto* s = static_cast<CRawHead*>(second);
    const int firstLength = Written(first), secondLength = Written(second);
    if (firstLength <= 0 || secondLength <= 0) return 0;
    // The longer of the two (the first on a tie) gives the plain value.
    CRawHead* longer = secondLength > firstLength ? s : f;
    const int plain = notesize::GetValueTicks(longer->NoteValue());
    const int dotted = plain * 3 / 2;
    const int total = firstLength + secondLength;
    // A bar without a meter counts quarter beats.
    const int beat = tb->GetBeatLength() > 0 ? tb->GetBeatLength() : 480;
    const int time = first->TimeField();
    const bool tripletPair = f->TupletCount() == 3 && s->TupletCount() == 3;
    bool accept = false;
    if (total == dotted) {
        const int end = time + dotted;
        accept = (total > 0 && time % total == 0) || time % beat == 0 ||
                 (end % 480 == 0 && (total <= 480 || end % 960 == 0));
    } else if (total >= 2 && time % (total / 2) == 0) {
        accept = std::find(std::begin(kPlainTotals), std::end(kPlainTotals), total) != std::end(kPlainTotals);
    }
    if (!accept) return 0;

    if (tripletPair) {
        f->SetNoteValue(std::max(f->NoteValue() - 1, 0));
        f->SetDotCount(0);
    } else {
        SetValue(f, total);
    }
    if (f->NoteValue() == 3) f->SetFlagBit(CRawHead::kBeamedBit, false);
    // The joined note sounds on through the second's heads.
    if (twoNotes) {
        CRawNote* sn = AsNote(second);
        for (int h = 0; h < f->HeadCountField(); ++h)
            for (int k = 0; k < sn->HeadCountField(); ++k)
                if (sn->Head(k)->Pitch() == f->Head(h)->Pitch() && sn->Head(k)->Position() == f->Head(h)->Position()) {
                    const int d = f->Head(h)->Duration() + sn->Head(k)->Duration();
                    f->Head(h)->SetDuration(std::uint16_t(std::min(d, 65535)));
                    break;
                }
    }
    RemoveJoined(tb, first, second);

    // A note tied into the first that makes one plain value with it takes the first in.
    if (twoNotes) {
        int head = 0;
        CTrkBar* found = nullptr;
        CBarItem* before = tb->FindTiedFromNote(first, &head, &found);
        if (before && before->IsNote() && (!found || found == tb) && !before->IsRemoved()) {
            CRawNote* b = AsNote(before);
            const int bPlain = notesize::GetValueTicks(b->NoteValue());
            if (bPlain * 2 == Written(before) + Written(first)) {
                SetValue(b, bPlain * 2);
                for (int h = 0; h < b->HeadCountField(); ++h)
                    for (int k = 0; k < f->HeadCountField(); ++k)
                        if (b->Head(h)->HasTieStart() && f->Head(k)->Pitch() == b->Head(h)->Pitch() &&
                            f->Head(k)->Position() == b->Head(h)->Position()) {
                            const int d = b->Head(h)->Duration() + f->Head(k)->Duration();
                            b->Head(h)->SetDuration(std::uint16_t(std::min(d, 65535)));
                            break;
                        }
                RemoveJoined(tb, before, first);
            }
        }
    }
    tb->SetCurrent();
    return 1;
}
