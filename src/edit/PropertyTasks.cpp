/*
 * Runs the property dialogs of score items and carries their results into the score. Most tasks
 * copy the hit item's record into a scratch buffer in Prepare, let RunDialog edit the copy, and
 * put it back in Perform once the owning bar is saved, so a cancelled dialog leaves the item
 * alone. The like-items tasks also pass chosen fields on to matching items, and the expression
 * task replaces its item because the size can change. The capo and bar-number tasks change fields
 * of the score as well, and exchange them with kept values in SwapSnapshot.
 */
#include "edit/PropertyTasks.h"

#include <algorithm>
#include <cstring>

#include "dialogs/BarNumDlg.h"
#include "dialogs/EnclosureDlg.h"
#include "dialogs/BarreDlg.h"
#include "dialogs/CapoDlg.h"
#include "dialogs/CrescDlg.h"
#include "dialogs/DynaDlg.h"
#include "dialogs/EndingDlg.h"
#include "dialogs/GlissDlg.h"
#include "dialogs/GuitarFrameDlg.h"
#include "dialogs/HarpDlg.h"
#include "dialogs/ExprDlg.h"
#include "edit/Transcriber.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/BarNumber.h"
#include "model/ChordRecords.h"
#include "model/ItemArray.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Text.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"

namespace {

// Copies between equal offsets of two records. If either record ends before the range does,
// nothing is copied, so a short record is never partly written.
void CopyBytes(CBarItem* to, const std::vector<std::uint8_t>& from, int at, int n) {
    if (int(from.size()) < at + n || to->RecordSizeField() < at + n) return;
    std::memcpy(reinterpret_cast<std::uint8_t*>(to) + at, from.data() + at, std::size_t(n));
}

}  // namespace

// Compares addresses, not contents, and writes track and bar only when the item is found. Items
// that a bar itself owns are not in these lists; for them the callers fall back on OwnerBar.
bool LocateItem(CScore& score, const CBarItem* item, int* track, int* bar) {
    for (int b = 0; b < score.GetBarCount(); ++b)
        for (int t = 0; t < score.GetTrackCount(); ++t) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
                if (i == item) {
                    *track = t;
                    *bar = b;
                    return true;
                }
        }
    return false;
}

// The track is the insertion point's, which need not hold the edited item. Without a track the
// device is 0, and the voice definition below is an empty string.
int InsertionDevice(CScore& score, const CZelDoc& doc) {
    CTrack* track = score.GetTrack(doc.location.trackIndex);
    return track ? track->GetDevice() : 0;
}

const char* InsertionVoiceDefinition(CScore& score, const CZelDoc& doc) {
    CTrack* track = score.GetTrack(doc.location.trackIndex);
    return track ? track->GetVoiceDefName(doc.location.voice) : "";
}

// --- dynamics and hairpins -----------------------------------------------------------------------

bool CEditLikeItemsTask::Prepare() {
    if (!score || !document) return false;
    auto* item = static_cast<CBarItem*>(g_model.hitItem);
    if (!item || item->TypeCode() != ItemType() || !LocateItem(*score, item, &editedTrack, &editedBar)) return false;
    edited = item;
    // The scratch record is the item's own size.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(item);
    scratch.assign(bytes, bytes + item->RecordSizeField());
    // The dialog opens with the scope last accepted for this kind of item, and the choice is
    // stored back only on OK.
    scope = ScopeGlobal();
    if (!RunDialog()) return false;
    ScopeGlobal() = scope;
    return true;
}


bool CEditLikeItemsTask::Perform() {
    if (!score || !document || !edited) return true;
    if (!SaveTrackBar(editedTrack, editedBar)) ThrowOutOfMemory();
    // The smaller of the two sizes bounds the copy, so it neither reads past scratch nor writes
    // past the item's record.
    std::memcpy(edited, scratch.data(), std::min<std::size_t>(scratch.size(), std::size_t(edited->RecordSizeField())));
    // A reach of 0 or less stops at the item itself, 2 takes every track, and another positive
    // value takes the item's own track, not the insertion point's.
    const int reach = Reach();
    if (reach > 0) {
        const int firstTrack = reach == 2 ? 0 : editedTrack;
        const int lastTrack = reach == 2 ? score->GetTrackCount() - 1 : editedTrack;
        for (int t = firstTrack; t <= lastTrack; ++t)
            for (int b = 0; b < score->GetBarCount(); ++b) {
                CTrkBar* tb = score->GetTrkBar(t, b);
                for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
                    // IsLike compares with the scratch record as the dialog left it, not with the
                    // item as it was before the edit.
                    if (i->IsRemoved() || i == edited || i->TypeCode() != ItemType() || !IsLike(i)) continue;
                    if (!SaveTrackBar(t, b)) ThrowOutOfMemory();
                    CopyProperties(i);
                    AddItemRect(i);
                }
            }
    }
    AddItemRect(edited);
    return true;
}

bool CEditDynamicTask::RunDialog() {
    // The dialog treats the scratch bytes as a complete record of its type, so a shorter one is
    // refused before the cast. The other RunDialog methods test their sizes for the same reason.
    if (scratch.size() < std::size_t(CDynamic::kSize)) return false;
    CDynaDlg dlg(reinterpret_cast<CDynamic*>(scratch.data()), &scope, InsertionDevice(*score, *document),
                 InsertionVoiceDefinition(*score, *document));
    return dlg.RunModal();
}

int& CEditDynamicTask::ScopeGlobal() const { return g_edit.dynamicScope; }
int CEditDynamicTask::ItemType() const { return CDynamic::kType; }
bool CEditDynamicTask::IsLike(CBarItem* item) const {
    // Only the upper four bits count: 0x53 and 0x5A both give 5 and match, while 0x63 gives 6 and
    // does not.
    return (CDynamic::Of(item)->Flags() >> 4) == (scratch[CDynamic::kFlags] >> 4);
}
void CEditDynamicTask::CopyProperties(CBarItem* to) const {
    // The mark, its playback kind and voices, the velocity, controller and voice: not its place.
    CopyBytes(to, scratch, CDynamic::kFlags, 2);
    CopyBytes(to, scratch, CDynamic::kController, 2);
}

bool CEditCrescTask::RunDialog() {
    if (scratch.size() < std::size_t(CCresc::kSize)) return false;
    CCrescDlg dlg(reinterpret_cast<CCresc*>(scratch.data()), &scope, InsertionDevice(*score, *document),
                  InsertionVoiceDefinition(*score, *document));
    return dlg.RunModal();
}

int& CEditCrescTask::ScopeGlobal() const { return g_edit.hairpinScope; }
int CEditCrescTask::ItemType() const { return CCresc::kType; }
bool CEditCrescTask::IsLike(CBarItem* item) const {
    // The shape is the low two bits of the flag byte, so a scratch value of 0x07 is compared as 3.
    return CCresc::Of(item)->GetShape() == (scratch[CCresc::kFlags] & 3);
}
void CEditCrescTask::CopyProperties(CBarItem* to) const {
    // The flags, controller and vertical places, the seven curve values, the text with its font
    // and the end marks: not its start or end.
    CopyBytes(to, scratch, CCresc::kFlags, CCresc::kEndBar - CCresc::kFlags);
    CopyBytes(to, scratch, CCresc::kCurve, CCresc::kCurvePoints);
    CopyBytes(to, scratch, CCresc::kFont, CCresc::kReserved - CCresc::kFont);
}

// --- copy-back edits ----------------------------------------------------------------------------

int OwnerBar(CScore& score, const CBarItem* item) {
    // Searches the bars' own item arrays, which LocateItem does not walk. A bar without an array
    // is passed over, and -1 means that no bar owns the item.
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CItemArray* own = score.GetBar(b)->GetItemArray();
        for (int k = 0; own && k < own->GetCount(); ++k)
            if (own->GetAt(k) == item) return b;
    }
    return -1;
}

bool CCopyBackTask::Prepare() {
    if (!score || !document) return false;
    auto* item = static_cast<CBarItem*>(g_model.hitItem);
    if (!item || item->TypeCode() != ItemType()) return false;
    if (!LocateItem(*score, item, &editedTrack, &editedBar)) {
        // A track of -1 marks an item owned by the bar itself; SaveItem and the expression task's
        // Perform choose what to save by this sign.
        editedTrack = -1;
        editedBar = OwnerBar(*score, item);
        if (editedBar < 0) return false;
    }
    edited = item;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(item);
    // The dialog works on this copy, so nothing in the score has changed if it is cancelled.
    scratch.assign(bytes, bytes + item->RecordSizeField());
    return RunDialog();
}

bool CCopyBackTask::SaveItem() {
    return editedTrack >= 0 ? SaveTrackBar(editedTrack, editedBar) : SaveBar(editedBar);
}

bool CCopyBackTask::Perform() {
    if (!score || !document || !edited) return true;
    if (!SaveItem()) ThrowOutOfMemory();
    // The record is overwritten where it stands, which suits edits that keep its size.
    // Expressions, whose text can grow, go through their own Perform.
    std::memcpy(edited, scratch.data(), std::min<std::size_t>(scratch.size(), std::size_t(edited->RecordSizeField())));
    AddItemRect(edited);
    return true;
}

// An ending saves the bar and also that bar in every track. Both saves must succeed, otherwise
// Perform throws before the record is written.
bool CEndingTask::SaveItem() {
    return SaveBar(editedBar) && SaveTrackBarRange(0, editedBar, score->GetTrackCount() - 1, editedBar);
}

bool CEditGlissTask::RunDialog() {
    if (scratch.size() < std::size_t(CGlissando::kSize)) return false;
    CGlissDlg dlg(reinterpret_cast<CGlissando*>(scratch.data()));
    return dlg.RunModal();
}

bool CAddBarreTask::RunDialog() {
    if (scratch.size() < std::size_t(CBarre::kSize)) return false;
    CBarreDlg dlg(reinterpret_cast<CBarre*>(scratch.data()));
    return dlg.RunModal();
}

bool CHarpTask::RunDialog() {
    if (scratch.size() < std::size_t(CHarpPed::kSize)) return false;
    CHarpDlg dlg(reinterpret_cast<CHarpPed*>(scratch.data()));
    return dlg.RunModal();
}

bool CHarpTask::Perform() {
    // The base Perform returns true in every case and reports a failed save by throwing, so its
    // result can be ignored.
    CCopyBackTask::Perform();
    SetLayoutChanged(true);
    return true;
}

bool CEndingTask::RunDialog() {
    if (scratch.size() < std::size_t(CEnding::kSize)) return false;
    CEndingDlg dlg(scratch.data());
    return dlg.RunModal();
}

bool CEndingTask::Perform() {
    CCopyBackTask::Perform();
    // The base call returns quietly when one of these is null, so they are tested again before the
    // bar is used.
    if (score && document && edited) document->SetCurrentBar(editedBar, false);
    SetLayoutChanged(true);
    return true;
}

bool CEditGuitarFrameTask::RunDialog() {
    // The record has to reach only as far as its capo byte, the same limit that CCapoTask::DoItem
    // applies.
    if (scratch.size() < std::size_t(CGuitarFrame::kCapoFlags + 1)) return false;
    return CGuitarFrameDlg::EditFrame(reinterpret_cast<CGuitarFrame*>(scratch.data()));
}

bool CEditGuitarFrameTask::Prepare() {
    // On Cancel this returns before anything is saved or written.
    if (!CCopyBackTask::Prepare()) return false;
    // The frame's bar is saved before the dialog's frame is written, so that undo gives it back.
    if (!SaveItem()) ThrowOutOfMemory();
    std::memcpy(edited, scratch.data(), std::min<std::size_t>(scratch.size(), std::size_t(edited->RecordSizeField())));
    AddItemRect(edited);
    return true;
}

// --- expressions ---------------------------------------------------------------------------------

ExpressionDef CEditExprTask::ToDefinition(const CExpression& e) {
    ExpressionDef def{};
    def.kind = std::uint8_t(e.GetKind());
    def.flags = e.Byte(CExpression::kFlags2);
    def.keySwitchOn = e.HasPlayback() ? 1 : 0;
    def.keySwitchValue = std::uint8_t(e.GetKeySwitchPitch());
    // A negative end bar is shown as no span at all.
    def.gradualBars = std::max<std::int16_t>(0, e.GetEndBar());
    def.shows = e.ErasesBackground() ? 1 : 0;
    def.font = e.GetFont();
    const std::string_view text = e.GetText();
    // The definition starts zeroed and at most kTextBytes - 1 bytes are copied, so the text stays
    // terminated; a longer text is cut.
    if (!text.empty()) std::memcpy(def.text, text.data(), std::min<std::size_t>(text.size(), ExpressionDef::kTextBytes - 1));
    const std::uint32_t value = e.GetPlayValue();
    // The value crosses as raw bytes and FromDefinition reads it back the same way, so it survives
    // the round trip whatever the byte order.
    std::memcpy(def.playback, &value, sizeof value);
    return def;
}

void CEditExprTask::FromDefinition(const ExpressionDef& def, std::vector<std::uint8_t>& record) {
    const std::size_t textLength = strnlen(def.text, ExpressionDef::kTextBytes - 1);
    int size = CExpression::kFixedSize;
    // The text is stored with its terminating zero and rounded up to an even size: 3 characters
    // add (3 + 2) / 2 * 2 = 4 bytes, and 4 characters add 6.
    if (textLength > 0) size += int(textLength + 1 + 1) / 2 * 2;
    // Resizing can move the vector's storage, so the record pointer is taken only afterwards. The
    // second resize asks for the same length, since size never falls below kFixedSize, and leaves
    // the pointer valid.
    record.resize(std::size_t(std::max(size, CExpression::kFixedSize)), 0);
    auto* e = reinterpret_cast<CExpression*>(record.data());
    e->CBaseItem::SetSize(std::uint16_t(size));
    record.resize(std::size_t(size));
    e->SetKind(def.kind);
    e->PutByte(CExpression::kFlags2, def.flags);
    // The span's flag: set when the expression reaches over bars.
    if (def.gradualBars > 0) e->PutByte(CExpression::kFlags1, std::uint8_t(e->Byte(CExpression::kFlags1) | 0x04));
    // The definition carries only a number of bars, so the end position is read from the record
    // and put back unchanged.
    e->SetEnd(def.gradualBars, rec::Get<std::int16_t>(record.data(), CExpression::kEndPosition));
    e->SetEraseBackground(def.shows != 0);
    e->SetFont(def.font);
    e->SetOwnTextBit(textLength > 0);
    if (textLength > 0) {
        // Clearing the area first removes the old text and leaves the terminator and any padding
        // byte zero.
        std::memset(record.data() + CExpression::kText, 0, std::size_t(size - CExpression::kText));
        std::memcpy(record.data() + CExpression::kText, def.text, textLength);
    }
    std::uint32_t value = 0;
    std::memcpy(&value, def.playback, sizeof value);
    e->SetPlayValue(value);
    e->SetPlayMode(def.keySwitchOn ? 1 : 0);
    // With the key switch off, the pitch is stored as 255 whatever value the definition still
    // holds.
    e->SetKeySwitchPitch(def.keySwitchOn ? def.keySwitchValue : 255);
}

bool CEditExprTask::RunDialog() {
    if (scratch.size() < std::size_t(CExpression::kFixedSize)) return false;
    ExpressionDef def = ToDefinition(*CExpression::Of(reinterpret_cast<const CBarItem*>(scratch.data())));
    CTrack* track = score->GetTrack(document->location.trackIndex);
    const int voice = document->location.voice;
    const std::uint32_t patch = track ? std::uint32_t(track->GetVoicePatch(voice)) : 0;
    // The definition is a separate copy, so after a Cancel scratch is still the item's record; on
    // OK it is rebuilt and may have another length.
    if (!RunExpressionDialog(&def, InsertionDevice(*score, *document), voice, patch, true, track)) return false;
    FromDefinition(def, scratch);
    return true;
}

bool CEditExprTask::Prepare() {
    if (!CCopyBackTask::Prepare()) return false;
    // The span is held so that the expression ends at the score's last bar at the latest.
    const int span = rec::Get<std::int16_t>(scratch.data(), CExpression::kEndBar);
    // In a score of 10 bars, an expression in bar 7 with a span of 5 would end at 12, past the
    // last index 9, so the span becomes 10 - 7 - 1 = 2.
    if (editedBar + span > score->GetBarCount() - 1)
        rec::Put<std::int16_t>(scratch.data(), CExpression::kEndBar, std::int16_t(score->GetBarCount() - editedBar - 1));
    return true;
}

// The new record can differ in size, so the old item is marked removed and a new one is inserted.
// IsKind1 decides whether the new one goes among the bar's own items or into a track bar, so an
// edit can move an expression from one to the other.
bool CEditExprTask::Perform() {
    if (!score || !document || !edited) return true;
    CBar* bar = score->GetBar(editedBar);
    // The bar is saved even for a track's expression, because the edited kind may put the new item
    // among the bar's own.
    if (!SaveBar(editedBar) || (editedTrack >= 0 && !SaveTrackBar(editedTrack, editedBar))) ThrowOutOfMemory();
    const bool wasMeasureLevel = CExpression::Of(edited)->IsKind1();
    AddItemRect(edited);
    edited->MarkRemoved();
    auto* record = reinterpret_cast<CBarItem*>(scratch.data());
    const bool measureLevel = CExpression::Of(record)->IsKind1();
    CBarItem* placed = nullptr;
    if (measureLevel) {
        placed = bar->InsertItemSorted(record);
    } else {
        // An expression that belonged to the bar has no track of its own, so on becoming a track
        // item it goes to the insertion point's track.
        CTrkBar* tb = score->GetTrkBar(editedTrack >= 0 ? editedTrack : std::max(0, int(document->location.trackIndex)), editedBar);
        // The save at the top covered a track bar only if the item came from one, so this one
        // still has to be saved before the insertion.
        if (editedTrack < 0 && !SaveTrackBar(tb->GetTrackIndex(), editedBar)) ThrowOutOfMemory();
        tb->SetCurrent();
        placed = tb->InsertCopy(record);
    }
    if (!placed) ThrowOutOfMemory();
    // The old item is now marked removed. With the pointer cleared, a further Perform returns at
    // its first test.
    edited = nullptr;
    // The old level counts as well as the new one, since a bar that loses one of its own items
    // needs the new layout just as one that gains it.
    if (wasMeasureLevel || measureLevel) {
        SetLayoutChanged(true);
        score->RecalcBars(false);
    } else {
        AddItemRect(placed);
    }
    return true;
}

// --- the capo ------------------------------------------------------------------------------------

bool CCapoTask::RunDialog() {
    CCapoDlg dlg(&fret, &mode);
    return dlg.RunModal();
}

bool CCapoTask::Prepare() {
    if (!score || !document) return false;
    fret = score->capoFret;
    mode = score->capoMode;
    if (!RunDialog()) return false;
    // These limits also keep both values within the single bytes that Perform stores in the score.
    fret = std::clamp(fret, 0, 24);
    mode = std::clamp(mode, 0, 2);
    return true;
}

bool CCapoTask::Perform() {
    // The score takes the capo here rather than when the dialog closes, so that undo gives the
    // score's own bytes back.
    if (score) {
        keptFret = score->capoFret;
        keptMode = score->capoMode;
        score->capoFret = std::uint8_t(fret);
        score->capoMode = std::uint8_t(mode);
    }
    SetDeselect(true);
    Walk();
    return true;
}

// Swapping rather than assigning lets one method serve both directions: after the first call the
// kept fields hold the new capo, and the next call puts it back.
void CCapoTask::SwapSnapshot() {
    if (score) {
        std::swap(score->capoFret, keptFret);
        std::swap(score->capoMode, keptMode);
    }
    CCruise::SwapSnapshot();
}

// Guitar frames carry their own copy of the capo fret and mode, so each one reached is brought in
// line with the score. Other items, and frames whose record ends before the capo byte, are left
// alone.
void CCapoTask::DoItem() {
    CBarItem* item = curItem;
    if (!item || item->TypeCode() != CGuitarFrame::kType || item->RecordSizeField() < CGuitarFrame::kCapoFlags + 1) return;
    auto* frame = static_cast<CGuitarFrame*>(item);
    frame->SetCapo(fret);
    frame->SetTabMode(mode);
    AddItemRect(item);
    changed = 1;
}

// --- enclosures ----------------------------------------------------------------------------------

bool CEditEnclosureTask::HasEnclosure(CBarItem* item) {
    // CanHaveFrame alone is not enough: GetEnclosure and SetEnclosure can handle only bar numbers
    // and the two text types, and the record must be long enough for the fields they use.
    if (!item || !item->CanHaveFrame()) return false;
    const int type = item->TypeCode();
    if (type == CBarNumber::kTypeCode) return item->RecordSizeField() >= CBarNumber::kSize;
    return (type == CText::kTypeCode || type == CText::kPageTypeCode) && item->RecordSizeField() >= CText::kFixedSize;
}

CEditEnclosureTask::Enclosure CEditEnclosureTask::GetEnclosure(CBarItem* item) {
    Enclosure e;
    if (!HasEnclosure(item)) return e;
    if (item->TypeCode() == CBarNumber::kTypeCode) {
        // A bar number keeps its frame as plain bytes and its on/off state as a flag bit, whereas
        // a text gives both through GetFrame.
        std::memcpy(e.frame, item->Bytes() + CBarNumber::kEnclosure, sizeof e.frame);
        e.enclosed = (item->Bytes()[CBarNumber::kFlags] & CBarNumber::kEnclosedBit) ? 1 : 0;
    } else {
        e.enclosed = static_cast<CText*>(item)->GetFrame(e.frame) ? 1 : 0;
    }
    return e;
}

void CEditEnclosureTask::SetEnclosure(CBarItem* item, const Enclosure& e) {
    if (!HasEnclosure(item)) return;
    if (item->TypeCode() == CBarNumber::kTypeCode) {
        std::memcpy(item->Bytes() + CBarNumber::kEnclosure, e.frame, sizeof e.frame);
        std::uint8_t& flags = item->Bytes()[CBarNumber::kFlags];
        flags = std::uint8_t(e.enclosed ? (flags | CBarNumber::kEnclosedBit) : (flags & ~CBarNumber::kEnclosedBit));
    } else {
        static_cast<CText*>(item)->SetFrame(e.frame, e.enclosed != 0);
    }
    item->Invalidate();
}

// Only the type code is compared, so a like item takes the enclosure whatever frame it had before.
// The edited pointer must be set, which Perform checks first.
bool CEditEnclosureTask::IsLike(CBarItem* item) const {
    return item && item != edited && !item->IsRemoved() && item->TypeCode() == edited->TypeCode();
}

bool CEditEnclosureTask::Prepare() {
    if (!score || !document) return false;
    auto* item = static_cast<CBarItem*>(g_model.hitItem);
    if (!HasEnclosure(item)) return false;
    pageText = false;
    CPageTextArray* texts = score->GetPageTextArray();
    // A page text belongs to the score rather than to a bar or track. The edited track and bar are
    // not set for it, which is why Perform tests pageText before using them.
    for (int i = 0; texts && i < texts->GetCount() && !pageText; ++i) pageText = score->GetPageText(i) == item;
    if (!pageText && !LocateItem(*score, item, &editedTrack, &editedBar)) {
        editedTrack = -1;
        editedBar = OwnerBar(*score, item);
        if (editedBar < 0) return false;
    }
    edited = item;
    enclosure = GetEnclosure(item);
    applyToAll = g_edit.enclosureApplyToAll;
    if (!RunDialog()) return false;
    // The apply-to-all choice is remembered only when the dialog is accepted.
    g_edit.enclosureApplyToAll = applyToAll;
    return true;
}

bool CEditEnclosureTask::RunDialog() {
    CEnclosureDlg dlg(enclosure.frame, &enclosure.enclosed, &applyToAll);
    return dlg.RunModal();
}

bool CEditEnclosureTask::Perform() {
    if (!score || !document || !edited) return true;
    if (!pageText) document->SetCurrentBar(editedBar, false);
    edited->Deselect();
    // The item's old rectangle is listed for the repaint once it is saved: a text not measured
    // yet stores its size when it is measured, and the undo gives it back as it was.
    if (pageText) {
        // This one save covers the page texts together, so the loop below needs no further saves.
        if (!SavePageTexts()) ThrowOutOfMemory();
        edited->Invalidate();
        SetEnclosure(edited, enclosure);
        CPageTextArray* texts = score->GetPageTextArray();
        for (int i = 0; applyToAll && texts && i < texts->GetCount(); ++i)
            if (CBarItem* t = score->GetPageText(i); IsLike(t)) SetEnclosure(t, enclosure);
    } else if (editedTrack < 0) {
        // One of a bar's own items: a bar number (which every later bar without its own shows)
        // or a system text. Each bar whose items change is saved.
        if (!SaveBar(editedBar)) ThrowOutOfMemory();
        edited->Invalidate();
        SetEnclosure(edited, enclosure);
        for (int b = 0; applyToAll && b < score->GetBarCount(); ++b) {
            CItemArray* own = score->GetBar(b)->GetItemArray();
            for (int k = 0; own && k < own->GetCount(); ++k) {
                auto* i = static_cast<CBarItem*>(own->GetAt(k));
                if (!IsLike(i)) continue;
                // A bar is saved only once a like item turns up in it, so bars without one are not
                // saved for nothing.
                if (!SaveBar(b)) ThrowOutOfMemory();
                SetEnclosure(i, enclosure);
            }
        }
    } else {
        if (!SaveTrackBar(editedTrack, editedBar)) ThrowOutOfMemory();
        edited->Invalidate();
        SetEnclosure(edited, enclosure);
        // Applying to all takes in every track here; unlike the dynamics and hairpins there is no
        // choice of a single track.
        for (int t = 0; applyToAll && t < score->GetTrackCount(); ++t)
            for (int b = 0; b < score->GetBarCount(); ++b) {
                CTrkBar* tb = score->GetTrkBar(t, b);
                for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
                    if (!IsLike(i)) continue;
                    if (!SaveTrackBar(t, b)) ThrowOutOfMemory();
                    SetEnclosure(i, enclosure);
                }
            }
    }
    SetLayoutChanged(true);
    return true;
}

// --- bar numbers ---------------------------------------------------------------------------------

namespace {
// The fields of two bar-number records that decide whether a bar shows another style: flag
// bits 1-4, the show mode and first letter, the offsets and interval, the font.
bool SameStyle(const std::uint8_t* a, const std::uint8_t* b) {
    // The mask 0x1E drops bit 0 and bits 5 to 7: flags 0x03 and 0x02 count as equal, 0x06 and 0x02
    // do not.
    if ((a[CBarNumber::kFlags] & 0x1E) != (b[CBarNumber::kFlags] & 0x1E)) return false;
    if (std::memcmp(a + CBarNumber::kShowMode, b + CBarNumber::kShowMode, 2) != 0) return false;
    for (int at : {int(CBarNumber::kXOffset), int(CBarNumber::kYOffset), int(CBarNumber::kNumberOffset), int(CBarNumber::kInterval)})
        if (std::memcmp(a + at, b + at, 2) != 0) return false;
    return std::memcmp(a + CBarNumber::kFont, b + CBarNumber::kFont, 6) == 0;
}
}  // namespace

bool CBarNumTask::Prepare() {
    if (!score || !document || score->GetBarCount() <= 0) return false;
    CBar* bar = nullptr;
    // An edit starts from the bar that was hit; otherwise, or when no bar was hit, the insertion
    // point's bar is used, held within the score.
    if (name == kEdit && g_model.hitBar) bar = g_model.hitBar;
    if (!bar) bar = score->GetBar(std::clamp<int>(document->location.barIndex, 0, score->GetBarCount() - 1));
    barIndex = std::int16_t(bar->GetIndex());
    // The governing item: the bar's own, or the one its link names (a link outside the score
    // is none).
    CBarItem* governing = bar->GetBarNumberItem(false);
    // An edit needs a bar number that already governs the bar, while the other command may start
    // from a new record.
    if (name == kEdit && !governing) return false;
    std::memset(record, 0, sizeof record);
    if (governing) {
        // A governing record shorter than the buffer leaves the remaining bytes at the zeros set
        // above, and a longer one is cut to kRecordSize.
        std::memcpy(record, governing, std::min<int>(kRecordSize, governing->RecordSizeField()));
    } else {
        rec::Put<std::int16_t>(record, rec::kSize, std::int16_t(kRecordSize));
        if (!CBarNumber::Construct(record)) return false;
        // A new bar number takes the score's bar-number font.
        std::memcpy(record + CBarNumber::kFont, &score->textFont1, sizeof(FontRef));
    }
    // The selected bit is cleared in the copy, otherwise the number inserted by Perform would come
    // up selected.
    reinterpret_cast<CBarItem*>(record)->SetFlagsB(std::uint8_t(reinterpret_cast<CBarItem*>(record)->FlagsB() & ~CBarItem::kSelectedBit));
    CBarNumDlg dlg(record, barIndex, document->location.trackIndex);
    return dlg.RunModal(CBarNumDlg::kTemplateId);
}

bool CBarNumTask::Perform() {
    if (!score || !document) return true;
    CBar* bar = score->GetBar(barIndex);
    if (!bar) return true;
    if (!SaveBar(barIndex)) ThrowOutOfMemory();
    // The bar's own number has to go, and the score be reindexed, before the lookup below; only
    // then does that lookup give the number the bar would inherit.
    bar->RemoveBarNumberItem();
    score->Reindex();
    bar = score->GetBar(barIndex);
    // The first bar has nothing before it to inherit from, so its number is always inserted.
    CBarItem* inherited = barIndex > 0 ? bar->GetBarNumberItem(false) : nullptr;
    const bool same = inherited && SameStyle(reinterpret_cast<const std::uint8_t*>(inherited), record);
    // When the inherited number has the same style the bar gets none of its own and goes on
    // showing the inherited one. A null result counts as a failure only if an insertion was tried.
    if (!same && !bar->InsertItemSorted(reinterpret_cast<CBarItem*>(record))) ThrowOutOfMemory();
    score->Reindex();
    // The score's bar-number font becomes the record's (undo gives the old one back).
    keptFont = score->textFont1;
    std::memcpy(&score->textFont1, record + CBarNumber::kFont, sizeof(FontRef));
    fontTaken = true;
    SetLayoutChanged(true);
    return true;
}

void CBarNumTask::SwapSnapshot() {
    // Until Perform has set fontTaken, keptFont holds no font of the score, and a swap would put a
    // meaningless one in its place.
    if (score && fontTaken) std::swap(score->textFont1, keptFont);
    CCruise::SwapSnapshot();
}
