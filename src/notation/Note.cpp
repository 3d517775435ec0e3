#include "notation/Note.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/ItemFactory.h"
#include "notation/NotationGlobals.h"

namespace {

const NoteBehaviour kNote;

constexpr int kColumnWidth = 24;     // one accidental column, in 1/24 staff space
constexpr int kAllColumnsTaken = 192;
constexpr int kStaffDistance = 32;   // staff positions between neighbouring staves in the table
constexpr int kMaxHeads = 256;

CNote& NoteOf(CScoreItem& item) { return static_cast<CNote&>(item); }

bool IsFret(int shape) { return CNote::IsFretShape(shape); }

// Head order: visible heads first; between staves the stem's far staff first; on one staff
// from the stem's base to its end.
bool Before(const NoteHead& a, const NoteHead& b, bool up) {
    if (a.IsInvisible() != b.IsInvisible()) return !a.IsInvisible();
    if (a.IsInvisible()) return false;
    const int oa = a.CrossStaffOffset(), ob = b.CrossStaffOffset();
    if (oa != ob) return up ? oa > ob : oa < ob;
    return up ? a.Position() < b.Position() : a.Position() > b.Position();
}

bool OnLine(int position) { return position % 2 == 0; }

std::uint8_t AloneOffset(const NoteHead* h, int offset) { return CNote::AloneAccidentalOffset(*h, offset); }

void AddOffset(NoteHead* h, int delta) { h->SetAccidentalOffset(std::uint8_t(std::max(0, h->AccidentalOffset() + delta))); }

// The accidental columns of a chord with two or more shown accidentals. v: the visible heads
// top to bottom, a: those of them with a shown accidental, as indexes into v.
void StackAccidentals(CRawNote& note, const int* v, int vn, const int* a, int m) {
    // What an accidental or a head displaced to the left takes of a column: its extent in staff
    // positions and its centre.
    struct Taken {
        std::int16_t top, bottom, centre;
    };
    // Each column lists what it holds, nothing more: a column holds at most the chord's visible
    // heads (the first its heads displaced to the left, and each column the accidentals placed
    // in it), and a head count is one byte, so the table holds any chord without allocating.
    // An accidental looks through what its column holds alone, and no column is cleared first:
    // most chords use the first one or two (the table is 12 KB).
    Taken table[CNote::kAccidentalColumns][kMaxHeads];
    int held[CNote::kAccidentalColumns] = {};
    auto pos = [&](int vi) {
        const NoteHead* h = note.Head(v[vi]);
        return h->Position() - kStaffDistance * h->CrossStaffOffset();
    };
    for (int s = 0; s < vn; ++s) {
        if (note.Head(v[s])->Column() >= 0) continue;
        const int p = pos(s);
        table[0][held[0]++] = Taken{std::int16_t(p + 1), std::int16_t(p - 1), std::int16_t(p)};
    }
    for (int k = 0; k < m; ++k) {
        // Top, bottom, middle for three; otherwise top to bottom.
        const int at = m == 3 && k > 0 ? a[3 - k] : a[k];
        NoteHead* h = note.Head(v[at]);
        const int p = pos(at);
        const int top = p + 3, bottom = h->Accidental() == 2 ? p - 1 : p - 3;
        bool placed = false;
        for (int c = 0; c < CNote::kAccidentalColumns && !placed; ++c) {
            bool taken = false;
            for (int s = 0; s < held[c] && !taken; ++s) {
                const Taken& t = table[c][s];
                taken = top >= t.bottom && bottom <= t.top && std::abs(t.centre - p) < 6;
            }
            if (taken) continue;
            table[c][held[c]++] = Taken{std::int16_t(top), std::int16_t(bottom), std::int16_t(p)};
            h->SetAccidentalOffset(std::uint8_t(c * kColumnWidth));
            placed = true;
        }
        if (!placed) h->SetAccidentalOffset(kAllColumnsTaken);
    }

    auto head = [&](int k) { return note.Head(v[a[k]]); };
    auto sameStaff = [&](int i, int j) { return head(i)->CrossStaffOffset() == head(j)->CrossStaffOffset(); };
    if (m == 2 || m == 3) {
        const int lower = m - 1;
        NoteHead* up = head(0);
        NoteHead* lo = head(lower);
        if (up->Accidental() == 3 && sameStaff(0, lower)) {
            const int gap = up->Position() - lo->Position();
            int back = 0;
            if (gap == 5)
                back = kColumnWidth;
            else if (gap == 4 && (lo->Accidental() == 3 || lo->Accidental() == 2))
                back = kColumnWidth / 2;
            if (back) {
                AddOffset(lo, -back);
                if (m == 3) AddOffset(head(1), -back);
            }
        }
    } else if (m >= 5) {
        NoteHead* lowest = head(m - 1);
        NoteHead* b = head(m - 2);
        NoteHead* c = head(m - 3);
        if (c->AccidentalOffset() < b->AccidentalOffset()) {
            const std::uint8_t bo = b->AccidentalOffset();
            NoteHead* other = lowest->AccidentalOffset() < bo ? c : lowest;
            b->SetAccidentalOffset(other->AccidentalOffset());
            other->SetAccidentalOffset(bo);
        }
    }
    for (int k = 0; k < m; ++k) {
        NoteHead* h = head(k);
        if (!(h->Byte(NoteHead::kAccByte) & NoteHead::kAccParens)) continue;
        AddOffset(h, 3);
        const int extra = h->Accidental() == 5 ? 54 : 24;
        for (int j = 0; j < m; ++j) {
            NoteHead* g = head(j);
            if (j == k || g->AccidentalOffset() <= h->AccidentalOffset()) continue;
            if (std::abs(g->Position() - h->Position()) < 6) AddOffset(g, extra);
        }
    }
}

}  // namespace

const NoteBehaviour& NoteBehaviour::Instance() { return kNote; }

void CNote::SortHeads() {
    const int n = HeadCountField();
    const bool up = IsStemUp();
    std::uint8_t moving[NoteHead::kSize];
    for (int i = 1; i < n; ++i) {
        // A head already after the one before it stays (most chords are in order).
        if (!Before(*Head(i), *Head(i - 1), up)) continue;
        int j = i;
        std::memcpy(moving, Head(i)->Bytes(), NoteHead::kSize);
        const auto* m = reinterpret_cast<const NoteHead*>(moving);
        while (j > 0 && Before(*m, *Head(j - 1), up)) {
            std::memcpy(Head(j)->Bytes(), Head(j - 1)->Bytes(), NoteHead::kSize);
            --j;
        }
        if (j != i) std::memcpy(Head(j)->Bytes(), moving, NoteHead::kSize);
    }
}

CNote* CNote::Construct(void* record) {
    CBarItem::Construct(record);
    return static_cast<CNote*>(ConstructClass(kType, record));
}

void NoteBehaviour::SetScale(CScoreItem& item, int percent) const {
    auto& note = NoteOf(item);
    const int n = note.HeadCountField();
    int selected = 0;
    for (int k = 0; k < n; ++k) {
        NoteHead* h = note.Head(k);
        if (!h->IsSelected()) continue;
        h->SetByte(NoteHead::kScale, std::uint8_t(percent));
        ++selected;
    }
    note.CBaseItem::SetScale(selected == n ? std::uint8_t(percent == 100 ? 0 : percent) : std::uint8_t(0));
}

int NoteBehaviour::GetBarSpan(CBarItem& item) const {
    auto& note = NoteOf(item);
    // Only a mark spans bars, and most notes carry none: the recalculation asks every note.
    if (note.MarkCount() == 0) return 0;
    // The whole marks as WholeMarks walks them, each looked at as the walk reaches it: mark i is
    // the first stepped over the i marks before it by their sizes. Counted first and then asked
    // one by one (the note's behaviour looked up for each), they were 39 M of the 72 M
    // instructions of the redo of the arpeggio on every note of 64 x 1,000, whose recalculation
    // asks every note.
    // The first mark as the note's behaviour places it: the behaviour asked is this one, the
    // note's class's (the class table's one behaviour answers both), without looking it up again.
    const int size = note.RecordSizeField();
    const NoteMark* m = GetMark(note, 0);
    int at = int(m->Bytes() - note.Bytes());
    for (int n = note.MarkCount(); n > 0; --n) {
        if (at < CRawHead::kOwnBytes || at + 2 > size) break;
        const int ms = m->Size();
        if (ms < NoteMark::kPlayback || ms > size - at) break;
        if (m->IsCode0Or1() && ms >= 46) return m->GetWord(44);
        at += ms;
        m = m->Next();
    }
    return 0;
}

void NoteBehaviour::CycleDots(CRawHead& item) const {
    RawNoteBehaviour::CycleDots(item);
    auto& note = static_cast<CNote&>(item);
    const auto duration = std::uint16_t(int(note.GetDuration()));
    for (int k = 0; k < note.HeadCountField(); ++k) note.Head(k)->SetDuration(duration);
    note.LayoutChord();
}

namespace {
// NoteBehaviour::LayoutChord of a lone head (GetEntryStaffPos's call made only for a slash note).
[[gnu::always_inline]] inline void LayoutLoneHead(CNote& note) {
    const NoteHead* h = note.Head(0);
    note.LayoutLoneHeadAt(note.IsSlash() ? note.GetEntryStaffPos(*h) : h->Position(), g_notation.keepAccidentalOffsets);
}

// A slash note's lone head, out of line: its staff position is asked of the current staff.
[[gnu::noinline]] void LayoutLoneSlashHead(CNote& note) { LayoutLoneHead(note); }

// NoteBehaviour::LayoutChord of a note of two heads or more (or none): out of line, so that a
// lone head's layout, which most notes take, does not set up this part's registers and room (the
// accidentals' table, 14 KB) on every call (a sixth of each lone head's layout).
[[gnu::noinline]] void LayoutHeads(CNote& note) {
    note.SetFlagsA(std::uint8_t(note.FlagsA() & ~CBarItem::kRelayoutBit));
    note.SetFlagBit(CRawHead::kRightOfStemBit, false);
    const int n = note.HeadCountField();
    if (n == 0) return;
    const bool keep = g_notation.keepAccidentalOffsets;
    auto setFret = [&](bool on) {
        note.SetNoteFlags(on ? std::uint8_t(note.NoteFlags() | CRawNote::kFretNumbers)
                             : std::uint8_t(note.NoteFlags() & ~CRawNote::kFretNumbers));
    };

    note.SortHeads();
    const bool up = note.IsStemUp();
    const bool evenVoice = (note.VoiceField() & 1) != 0;
    int v[kMaxHeads], a[kMaxHeads];
    int vn = 0, an = 0;
    bool fret = false;
    for (int w = 0; w < n; ++w) {
        const int k = up ? n - 1 - w : w;
        NoteHead* h = note.Head(k);
        fret = fret || IsFret(h->Shape());
        h->SetColumn(0);
        if (!keep) h->SetAccidentalOffset(0);
        h->SetDotOffset(OnLine(h->Position()) ? (evenVoice ? -1 : 1) : 0);
        if (h->IsInvisible()) continue;
        v[vn++] = k;
        if (h->Accidental() != 0 && h->IsAccidentalShown()) a[an++] = vn - 1;
    }
    setFret(fret);

    // Seconds: adjacent steps alternate sides, the head at the stem's base on the normal side.
    if (!up) {
        for (int i = 1; i < vn; ++i) {
            NoteHead* cur = note.Head(v[i]);
            const NoteHead* prev = note.Head(v[i - 1]);
            if (cur->CrossStaffOffset() != prev->CrossStaffOffset() || prev->Column() != 0) continue;
            if (cur->Position() != prev->Position() && cur->Position() != prev->Position() - 1) continue;
            cur->SetColumn(-1);
            if (OnLine(cur->Position())) cur->SetDotOffset(-1);
        }
    } else {
        for (int i = vn - 2; i >= 0; --i) {
            NoteHead* cur = note.Head(v[i]);
            NoteHead* prev = note.Head(v[i + 1]);
            if (cur->CrossStaffOffset() != prev->CrossStaffOffset() || prev->Column() != 0) continue;
            if (cur->Position() != prev->Position() && cur->Position() != prev->Position() + 1) continue;
            cur->SetColumn(1);
            note.SetFlagBit(CRawHead::kRightOfStemBit, true);
            if (OnLine(prev->Position())) prev->SetDotOffset(-1);
        }
    }

    if (!keep) {
        if (an == 1) {
            NoteHead* h = note.Head(v[a[0]]);
            int offset = 0;
            if (h->Column() < 0) {
                offset = kColumnWidth;
            } else if (!up) {
                const int below = h->Accidental() == 1 ? 3 : 2;
                for (int i = 0; i < vn && offset == 0; ++i) {
                    const NoteHead* g = note.Head(v[i]);
                    if (g == h || g->Column() != -1) continue;
                    if (g->Position() >= h->Position() - below && g->Position() <= h->Position() + 3) offset = kColumnWidth;
                }
            }
            h->SetAccidentalOffset(AloneOffset(h, offset));
        } else if (an >= 2) {
            StackAccidentals(note, v, vn, a, an);
        }
    }

    const bool beamed = note.IsBeamed();
    for (int k = 0; k < n; ++k) {
        NoteHead* h = note.Head(k);
        if (!beamed)
            h->SetBits(NoteHead::kLinkByte, NoteHead::kBeyondBeam, false);
        else if (h->Byte(NoteHead::kLinkByte) & NoteHead::kBeyondBeam)
            h->SetColumn(h->Column() + (up ? 1 : -1));
    }
}
}  // namespace

void NoteBehaviour::LayoutChord(CBarItem& item) const {
    auto& note = static_cast<CNote&>(item);
    if (note.HeadCountField() != 1) return LayoutHeads(note);
    if (note.IsSlash()) return LayoutLoneSlashHead(note);
    LayoutLoneHead(note);
}
