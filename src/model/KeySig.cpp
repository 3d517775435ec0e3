// The key change: counting its places, its stored form, placement, drawing and removal.
#include "model/KeySig.h"

#include <algorithm>
#include <utility>

#include "framework/Arith.h"
#include "model/Bar.h"
#include "model/BitOrder.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/Theory.h"

namespace {

const KeySigBehaviour kKeySig;
CKeySig& Key(CScoreItem& item) { return static_cast<CKeySig&>(item); }

// Places shown by a change between two keys.
int KeyChange(int from, int to) { return CTheory::CountKeyChangeAccidentals(to, from); }
// Code 0, no accidentals, counts with the flats: 0 and 3 are on one side, 0 and 9 are not.
bool SameSide(int a, int b) { return (a <= 7 && b <= 7) || (a >= 8 && b >= 8); }

// Turns a 16-bit word between memory order and the file's big-endian order, in place.
void SwapKeyWord(std::uint8_t* p) { std::swap(p[0], p[1]); }

}  // namespace

const KeySigBehaviour& KeySigBehaviour::Instance() { return kKeySig; }

// Clears everything from the key code to the end of the record, so a new change starts with no
// key, no flags and cancellation mode 0. Gives null when ConstructClass does.
CKeySig* CKeySig::Construct(void* buffer) {
    CBarItem::Construct(buffer);
    auto* key = static_cast<CKeySig*>(ConstructClass(kTypeCode, buffer));
    if (key) std::fill(key->Bytes() + kKey, key->Bytes() + kSize, std::uint8_t(0));
    return key;
}

// Mode 0 or an unchanged key counts as a change from no key. Mode 1 adds the old key's full count
// to the new one's, unless the new key only extends the old on the same side: codes 2 to 3 count
// the new key alone, while 3 to 1 or 2 to 9 count both. The other modes take the count of the
// direct change.
int CKeySig::CountPlaces() const {
    const int key = GetKey();
    const int mode = GetNaturalMode();
    const int old = (mode == 0 || GetPreviousKey() == key) ? 0 : GetPreviousKey();
    if (mode == 1) {
        const int a = KeyChange(0, old);
        const int b = KeyChange(0, key);
        return SameSide(old, key) && key >= old ? b : a + b;
    }
    return KeyChange(old, key);
}

int CKeySig::CountNaturals() const {
    const int key = GetKey();
    const int previous = GetPreviousKey();
    const int mode = GetNaturalMode();
    if (mode == 0 || previous == 0 || previous == key) return 0;
    // The count of the change covers naturals and new accidentals together, so taking off the new
    // key's own leaves the naturals.
    if (mode == 2) return KeyChange(previous, key) - KeyChange(0, key);
    if (mode == 1) return KeyChange(0, previous);
    return 0;
}

// Not a pure query: for a key at the bar's end it also clears the no-naturals bit, and both Draw
// and GetBounds come through here. Gives 0 without a current bar or staff.
int CKeySig::PlaceX() {
    CBar* bar = g_model.currentBar;
    CStaff* staff = g_model.currentStaff;
    if (!bar || !staff) return 0;
    if (IsKeyFlagged()) {
        SetFlag(kNoNaturalsBit, false);
        // Counts back from the bar's right edge in 1/120 of a space: three places take 360 and the
        // margin 120, four spaces in all, or six when a closing repeat needs 360.
        return bar->GetRight() - staff->ScaleOffset(CountPlaces() * 120) - staff->ScaleOffset(bar->HasRepeatEnd() ? 360 : 120);
    }
    return bar->GetLeft() + staff->ScaleOffset(GetXOffset()) + bar->GetLeadingGap();
}

void KeySigBehaviour::Draw(CScoreItem& item) const {
    auto& k = Key(item);
    CStaff* staff = g_model.currentStaff;
    if (!g_draw.artist || !g_model.currentBar || !staff) return;
    if (!(staff->GetDisplay() & CStaff::kKeyShownBit) || k.IsHiddenKey()) return;
    const int x = k.PlaceX();
    g_model.drawnPoint = POINT{x, staff->GetTopLine()};
    // The signature stands on clean lines: its bar's key area is cleared (unless a drag runs
    // and the key does not ask for it) and the staff's lines drawn again a space beyond it.
    const int width = MulDiv(g_model.currentBar->GetKeySigWidth(), staff->Space(), 120);
    if (k.GetKey() != 0 && width > 0 && ((k.GetFlags() & CKeySig::kPatchLinesBit) || !g_draw.dragInProgress)) {
        CArtist* a = g_draw.artist;
        const int s = staff->Space();
        // Reaches two spaces above the top line but stops at the bottom line.
        const RECT r{x, staff->GetTopLine() - 2 * s, x + width, staff->GetBottomLine()};
        if (g_draw.printingDC)
            a->EraseRect(r);
        else
            a->DrawClipped(r);
        a->PushColor();
        a->SetColor(0);
        staff->DrawLinesBetween(r.left - s, r.right + s);
        a->PopColor();
    }
    // Read only after PlaceX, which may have just cleared this bit; read earlier, a key at the
    // bar's end could lose its naturals.
    const bool noNaturals = (k.GetFlags() & CKeySig::kNoNaturalsBit) != 0;
    staff->DrawKeySignature(x, x, k.GetKey(), k.GetPreviousKey(), k.GetClef(), k.GetNaturalMode(), noNaturals ? 1 : 2,
                            noNaturals, k.GetColorIndex());
}

void KeySigBehaviour::OpenProperties(CScoreItem&, int, int) const {
    if (CZelDoc* doc = g_model.currentDoc) DocCommand(doc, CKeySig::kEditCommand);
}

// Needs the current bar and staff, and gives an empty rectangle without them. A key inside the bar
// starts one space right of PlaceX: with x 100, a space of 10 and width 3 it spans 110 to 140.
RECT* KeySigBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    auto& k = Key(item);
    *rect = RECT{};
    CStaff* staff = g_model.currentStaff;
    if (!g_model.currentBar || !staff) return rect;
    const int s = staff->Space();
    rect->left = k.IsKeyFlagged() ? k.PlaceX() : k.PlaceX() + s;
    rect->right = rect->left + k.GetWidth() * s;
    rect->top = staff->GetTopLine();
    rect->bottom = staff->GetBottomLine();
    return rect;
}

// Writes the fields one by one in the stored order and leaves the item as it was, unlike
// ToFileOrder, which converts the record itself. A record too short for a key goes to the base
// class.
void KeySigBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    auto& k = Key(item);
    if (k.RecordSizeField() < CKeySig::kSize) return BarItemBehaviour::WriteBody(item, stream);
    stream.WriteByte(k.GetKey());
    stream.WriteByte(k.GetPreviousKey());
    stream.WriteByte(k.GetPlaybackKey());
    stream.WriteByte(ReverseBits(k.GetFlags()));
    stream.WriteByte(k.GetClef());
    stream.WriteByte(k.GetWidth());
    stream.WriteCoord(k.GetXOffset());
    stream.WriteCoord(k.GetSecondOffset());
}

void KeySigBehaviour::ToFileOrder(CScoreItem& item) const {
    BarItemBehaviour::ToFileOrder(item);
    auto& k = Key(item);
    if (k.RecordSizeField() < CKeySig::kSize) return;
    k.SetFlags(ReverseBits(k.GetFlags()));
    for (int at : {int(CKeySig::kXOffset), int(CKeySig::kSecondOffset)}) {
        std::uint8_t* p = k.Bytes() + at;
        // The division must come before the swap, while the word is still in memory order. It
        // drops the remainder: 243 is stored as 48 and comes back as 240.
        rec::Put(p, 0, std::int16_t(rec::Get<std::int16_t>(p, 0) / 5));
        SwapKeyWord(p);
    }
}

// Undoes the key's part of ToFileOrder in reverse order, swapping first and multiplying by 5
// after. Reversing the flag bits is its own inverse.
void KeySigBehaviour::FromFileOrder(CScoreItem& item) const {
    auto& k = Key(item);
    if (k.RecordSizeField() < CKeySig::kSize) return;
    k.SetFlags(ReverseBits(k.GetFlags()));
    for (int at : {int(CKeySig::kXOffset), int(CKeySig::kSecondOffset)}) {
        std::uint8_t* p = k.Bytes() + at;
        SwapKeyWord(p);
        rec::Put(p, 0, std::int16_t(rec::Get<std::int16_t>(p, 0) * 5));
    }
}

// Removes every live key at the same position in the current track bar along with the item, then
// has the score's bars and this track bar's times and accidentals worked out again.
void KeySigBehaviour::MarkRemoved(CBarItem& item) const {
    CTrkBar* tb = g_model.currentTrkBar;
    const int position = item.PositionField();
    if (tb) {
        trkbar::ForEachLiveItem(tb, [&](CBarItem* r) {
            // Calls the base method by name, so that the walk does not start again for each key it
            // finds.
            if (r->IsKeySig() && r->PositionField() == position) BarItemBehaviour::MarkRemoved(*r);
        });
    }
    // Marks the item itself too, for when there is no current track bar or the walk did not meet
    // it.
    BarItemBehaviour::MarkRemoved(item);
    if (!tb) return;
    if (CScore* score = g_model.currentScore) score->RecalcBars(false);
    tb->SetCurrent();
    tb->RecalcTimes(nullptr, nullptr);
    tb->RecalcAccidentals();
}

// Runs from the key's bar to the bar of the next item of its kind: bars 4 and 9 give 5. With no
// next one, the range is the key's own bar and the result 0. Either output may be null.
int KeySigBehaviour::GetBarRange(CBarItem& item, int* first, int* last, CTrkBar* trkBar) const {
    const int bar = trkBar ? trkBar->GetBarIndex() : 0;
    int found = bar;
    const int end = trkBar && trkBar->FindNextItemOfKind(&item, &found) ? found : bar;
    if (first) *first = bar;
    if (last) *last = end;
    return end - bar;
}

int KeySigBehaviour::GetValue(CBarItem& item) const { return Key(item).GetKey(); }
// Ignores the voice asked for, since a key change stays in voice 0.
void KeySigBehaviour::SetVoice(CBarItem& item, int) const { BarItemBehaviour::SetVoice(item, 0); }
void KeySigBehaviour::SetValue(CBarItem& item, int value) const { Key(item).SetKey(value); }
