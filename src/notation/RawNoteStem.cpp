// Stem direction and length, the side of ties and the shape a note gives them.
#include <cstdlib>

#include "framework/Arith.h"
#include "model/TieType.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/SystemStaff.h"
#include "notation/Beam.h"
#include "notation/NoteStandIns.h"
#include "notation/RawNote.h"

namespace {

// Counted in half staff positions, as GetStemLength adds 2 for each position the heads span; 14 is
// therefore seven positions.
constexpr int kDefaultStem = 14;
// Staff positions beyond which a stem reaches only the middle line.
constexpr int kStemClamp = 7;

bool TieIsAbove(const CBarItem* tie) { return static_cast<const CTie*>(tie)->Height() >= 0; }

}  // namespace

// A lone head at position 0 gets a stem up on a percussion staff and a stem down elsewhere.
bool CRawNote::AutoStemUp(bool percussionStaff) {
    if (percussionStaff) return Head(0)->Position() >= 0;
    const int n = HeadCountField();
    if (n <= 1) return Head(0)->Position() < 0;
    // The outer heads' positions read from the record, as the note's top and bottom head
    // positions give them (no class of note gives them otherwise); a slash note's both stand
    // where the current staff puts its slashes.
    if (IsSlash()) return std::abs(OuterHeadPos(false)) > std::abs(OuterHeadPos(true));
    const bool up = IsStemUp();
    // Heads are listed from the end away from the stem's tip, so head 0 is the lowest with the
    // stem up and the highest with it down. The stem goes up when the bottom head lies farther
    // from the middle: -5 and 2 give up, -3 and 3 give down.
    return std::abs(Head(up ? 0 : n - 1)->Position()) > std::abs(Head(up ? n - 1 : 0)->Position());
}

// Mode 1 is up, 2 is down, 3 takes the voice's setting on the track, and anything else lets
// AutoStemUp decide. With propagate, the note's ties are checked even if the direction stays; its
// beam and attached items are touched only when it changes.
void CRawNote::UpdateStem(int mode, bool propagate, bool laidOut) {
    if (IsSlash()) return;
    const int voice = VoiceField();
    const CTrack* track = g_model.currentTrack;
    if (mode == 3) {
        mode = track ? track->GetVoiceStem(voice) : 0;
        // With another voice in the bar, mode 3 leaves the note as it is, even where the track
        // sets a direction.
        if (const CTrkBar* trkBar = g_model.currentTrkBar; trkBar && trkBar->HasOtherVoice(voice)) return;
    }
    const bool oldUp = IsStemUp();
    if (mode == 1)
        SetStemUpBit(true);
    else if (mode == 2)
        SetStemUpBit(false);
    else
        SetStemUpBit(AutoStemUp(track && track->IsPercussionStaff()));
    // laidOut spares the layout only while the direction holds, since the outer heads are read
    // from the list by stem direction.
    if (!laidOut || IsStemUp() != oldUp) LayoutChord();
    if (!propagate) return;

    // A tie is judged missing only in the note's own bar of a track.
    CTrkBar* bar = g_model.currentTrkBar;
    CBarItem* ties[256];
    int tieCount = 0;
    // All ties are gathered before any is turned: IsTieAbove counts the heads with a tie start, so
    // marks without a tie must be cleared first.
    for (int k = 0; bar && k < HeadCountField(); ++k) {
        NoteHead* h = Head(k);
        if (!h->HasTieStart()) continue;
        CBarItem* tie = bar->FindTieFrom(this, k);
        if (!tie)
            h->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, false);
        else
            ties[tieCount++] = tie;
    }
    const int stem = track ? track->GetVoiceStem(voice) : 0;
    for (int t = 0; t < tieCount; ++t) {
        // A stem set for the voice decides for every tie of the note, 1 meaning above. Flip is
        // called only on a tie standing on the wrong side.
        const bool wanted = stem != 0 ? stem == 1 : IsTieAbove(CTieType::Of(ties[t])->StartY(), 0);
        if (wanted != TieIsAbove(ties[t])) ties[t]->Flip(0);
    }
    if (oldUp == IsStemUp()) return;
    if (IsBeamed()) {
        CTrkBar* trkBar = g_model.currentTrkBar;
        CBarItem* found = trkBar ? trkBar->FindBeamOfNote(this) : nullptr;
        if (found && found->IsBeam()) {
            auto* beam = static_cast<CBeam*>(found);
            const int column = PositionField();
            // Only a note at the beam's first or last column marks the beam for a new layout.
            if (beam->StartPositionField() == column || beam->EndPositionField() == column) {
                beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
                beam->SetBeamFlags(std::uint8_t(beam->BeamFlags() | CBeam::kRelayoutStems));
            }
        }
    }
    LentAttachedList lent;
    AttachedItemList& list = *lent;
    CollectAttached(g_model.currentTrkBar, &list, kAllHeads);
    for (int k = 0; k < list.count; ++k) {
        CBarItem* item = list.items[k];
        if (item->IsPedal()) continue;
        item->SetFlagsA(std::uint8_t(item->FlagsA() | CBarItem::kRelayoutBit));
        if (item->IsTuplet()) {
            const bool startsHere = item->PositionField() == PositionField();
            const bool flag = (static_cast<CTuplet*>(item)->Shape() & CTuplet::kKeptBit) != 0;
            item->Flip(startsHere && !flag ? 0 : -1);
        }
    }
}

// Unlike mode 3 of UpdateStem, a direction set on the track holds here even when voices share the
// bar. Returns true when the answer rested on the bar's voices, whether they were counted here or
// the caller vouched for them with voicesStand.
bool CRawNote::DecideStemAsEntered(bool propagate, bool voicesStand) {
    const int voice = VoiceField();
    const CTrack* track = g_model.currentTrack;
    CTrkBar* trkBar = g_model.currentTrkBar;
    int mode = track ? track->GetVoiceStem(voice) : 0;
    bool counted = false;
    if (mode != 1 && mode != 2) {
        mode = 0;
        if (trkBar && track && !track->IsPercussionStaff() && !track->IsTablatureStaff()) {
            // The bar's voices as they stand now, not as an earlier pass left its marks.
            if (!voicesStand) trkBar->GetVoiceStats(nullptr, false);
            counted = true;
            // Voices 0 and 2 get stems up, 1 and 3 stems down. Alone in the bar, the mode stays 0
            // and AutoStemUp decides.
            if (trkBar->HasOtherVoice(voice)) mode = voice % 2 == 0 ? 1 : 2;
        }
    }
    UpdateStem(mode, propagate);
    return counted;
}

std::int16_t CRawNote::GetStemLength() {
    int length = kDefaultStem;
    const bool grace = IsGrace();
    if (!IsSlash()) {
        const int n = HeadCountField();
        // Measures from the visible head nearest the stem's tip, falling back to head 0.
        int k = n - 1;
        while (k > 0 && Head(k)->IsInvisible()) --k;
        if (k < 0) k = 0;
        int p = Head(k)->Position();
        const int m = GetFirstHeadStaffPos();
        bool free = true;
        if (!IsStemUp()) {
            if (p > kStemClamp && !grace) {
                p = kStemClamp;
                free = false;
            }
            length = (p < 0 && !grace ? kDefaultStem - 1 : kDefaultStem) + 2 * (m - p);
        } else {
            // Example: one head at -9 with the stem up is clamped to -7, giving 14 + 2 * 2 = 18,
            // nine positions, which ends at the middle line.
            if (p < -kStemClamp && !grace) {
                p = -kStemClamp;
                free = false;
            }
            length = (p > 0 && !grace ? kDefaultStem - 1 : kDefaultStem) - 2 * (m - p);
        }
        const int code = NoteValue();
        // Values 6, 7 and 8 add 2, 4 and 6, but not to a clamped stem.
        if (free && code >= 6 && !grace) length += 2 * code - 10;
        if (n > 0 && Head(n - 1)->CrossStaffOffset() != Head(0)->CrossStaffOffset()) {
            // Only staves the system has count.
            const CStaff* a = StaffAtOffset(Head(0)->CrossStaffOffset());
            const CStaff* b = StaffAtOffset(Head(k)->CrossStaffOffset());
            const CStaff* current = g_model.currentStaff;
            const int spacing = current ? current->GetLineSpacing() : 0;
            // One line spacing is two positions, hence 4 units: staves ten spacings apart add 40.
            if (a && b && spacing > 0) length += 4 * std::abs((a->GetTopLine() - b->GetTopLine()) / spacing);
        }
    }
    const int scale = CBaseItem::Scale();
    // At scale 50 a normal stem of 14 loses a flat 4 and becomes 10, while a grace stem becomes 7.
    // StemAdjust is added afterwards, unscaled.
    if (scale != 0) {
        if (scale < 100 && !grace)
            length -= 4;
        else
            length = MulDiv(length, scale, 100);
    }
    return std::int16_t(length + StemAdjust());
}

bool CRawNote::IsTieAbove(int position, int voiceStem) {
    VoiceStats stats;
    CTrkBar* trkBar = g_model.currentTrkBar;
    if (trkBar && trkBar->GetVoiceStats(&stats, false) > 1) {
        // Two voices: the higher one's ties go above.
        const int voice = VoiceField(), first = stats.voice[0].average, second = stats.voice[1].average;
        // Equal averages put the ties of both voices below. Voices from 2 up fall through to the
        // rules for heads.
        if (voice == 0) return first > second;
        if (voice == 1) return second > first;
    }
    const int n = HeadCountField();
    const bool up = IsStemUp();
    // voiceStem counts only for a single head; without it the tie goes opposite the stem.
    if (n <= 1) {
        if (voiceStem == 1) return true;
        if (voiceStem == 2) return false;
        return !up;
    }
    const int top = up ? n - 1 : 0;
    const int bottom = up ? 0 : n - 1;
    int ties = 0;
    for (int i = 0; i < n; ++i)
        if (Head(i)->HasTieStart()) ++ties;
    int k = 0;
    while (k < n && Head(k)->Position() != position) ++k;
    // A position that none of the heads holds: the upper outer head's answer.
    if (k == n) return true;
    bool above = position > 0 || (position == 0 && !up);
    if (k == top) return true;
    if (k == bottom) return false;
    // In a four-head chord with every head tied, the upper two ties go above and the lower two
    // below, whichever way the stem points. With five, the middle head's tie goes opposite the
    // stem.
    if (ties == 4) {
        if (k == 1) above = !up;
        if (k == 2) above = up;
    } else if (ties == 5) {
        above = k <= 2 ? !up : up;
    }
    const bool hasNext = k < n - 1;
    const int next = hasNext ? Head(k + 1)->Position() : 0;
    const int column = Head(k)->Column();
    if (above && column < 0) {
        if (hasNext && (next < 0 || next > position + 3)) return false;
    } else if (column > 0 && !above) {
        // With three or more ties, a head right of the stem turns its tie above if the next head
        // is at least two positions higher: -3 followed by -1 does, -3 followed by -2 stays below.
        if (ties < 3 || k == n - 1 || (hasNext && next <= position + 1)) return false;
        return true;
    }
    return above;
}

// Works out the offsets without touching the tie; one head column counts 120 units.
TieShape ShapeTie(CRawNote& note, int i, bool above, CRawNote* endNote, int endHead) {
    TieShape s;
    s.above = above;
    s.height = above ? 105 : -105;
    s.startY = s.endY = above ? -30 : 15;
    s.startX = 15;
    s.endX = -15;
    const int n = note.HeadCountField();
    const NoteHead* h = note.Head(i);
    const int p = h->Position();
    const int d = h->Column();
    const bool hasNext = i < n - 1;
    const NoteHead* next = hasNext ? note.Head(i + 1) : nullptr;
    const int code = note.NoteValue();
    const bool longValue = code <= 1;
    const int dots = note.DotCount();
    int x = s.startX;
    if (dots == 0) {
        if (d < 0 && !above && ((hasNext && next->Position() <= p) || p == note.GetBottomHeadPos())) {
            x += 120 * d;
            // The 60 taken here cancels the one added to long values further down, leaving just
            // the column shift.
            if (longValue) x -= 60;
        }
        if (d > 0) {
            x += 120 * d;
            x += longValue ? 60 : 7;
        }
        if (above && note.IsStemUp() && hasNext && next->Position() == p + 1) {
            x += 120 * next->Column();
            if (longValue) x += 60;
        }
    } else {
        // One dot starts the tie at 15 + 120 = 135, two dots at 15 + 180 + 15 = 210, before the
        // additions below.
        x += 60 + 60 * dots;
        if (dots >= 2) x += 15;
        if (note.HasHeadRightOfStem() ||
            (code >= 4 && !note.IsBeamed() && !note.IsStemless() && note.IsStemUp() && note.StemAdjust() < 0))
            x += 120;
    }
    if (longValue) x += 60;
    s.startX = std::int16_t(x);

    // Without a valid end head, endX keeps its -15.
    if (endNote && endHead >= 0 && endHead < endNote->HeadCountField()) {
        const NoteHead* e = endNote->Head(endHead);
        const int ed = e->Column();
        int ex = s.endX;
        if (ed < 0) {
            ex += 120 * ed;
            ex -= endNote->NoteValue() <= 1 ? 60 : 7;
        } else if (ed > 0) {
            const bool endHasNext = endHead < endNote->HeadCountField() - 1;
            const bool nextHigher = endHasNext && endNote->Head(endHead + 1)->Position() > e->Position() + 1;
            if (e->Position() == endNote->GetTopHeadPos() || (above && nextHigher)) {
                ex += 120 * ed;
                if (longValue) ex += 60;
            }
        }
        s.endX = std::int16_t(ex);
    }
    return s;
}

void CRawNote::PlaceTies(int track) {
    CScore* score = g_model.currentScore;
    const CTrack* owner = score ? score->GetTrack(track) : nullptr;
    const int stem = owner ? owner->GetVoiceStem(VoiceField()) : 0;
    for (int i = 0; i < HeadCountField(); ++i) {
        if (!Head(i)->HasTieStart()) continue;
        CTrkBar* bar = g_model.currentTrkBar;
        auto* tie = static_cast<CTie*>(bar ? bar->FindTieFrom(this, i) : nullptr);
        if (!tie) continue;
        const bool above = IsTieAbove(Head(i)->Position(), stem);
        tie->SetAbove(above);
        // Passed in as the starting head's index and handed to FindTiedNote by address; ShapeTie
        // checks its range before use.
        int endHead = i;
        auto* endNote = static_cast<CRawNote*>(bar->FindTiedNote(this, &endHead));
        const TieShape s = ShapeTie(*this, i, above, endNote, endHead);
        tie->SetHeight(s.height);
        tie->SetStartDy(s.startY);
        tie->SetEndDy(s.endY);
        tie->SetStartDx(s.startX);
        tie->SetEndDx(s.endX);
    }
}
