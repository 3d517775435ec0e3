/*
 * Reads the playback block of the hit item, lets a dialog change it and writes the result to that
 * item and, by scope, to others like it. Prepare fills the playback member from the record, runs
 * the dialog and clamps what comes back, without touching the score. Perform then saves each track
 * bar before writing into it, the edited item first and the scope's tracks after it. It relies on
 * the item, track and bar that Prepare found, and does nothing while the edited pointer is null.
 */
#include "edit/PlaybackTask.h"

#include <algorithm>
#include <cstring>

#include "dialogs/ItemPlaybackDlg.h"
#include "edit/PropertyTasks.h"
#include "edit/Transcriber.h"
#include "model/Bar.h"
#include "model/Graphic.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Handles.h"

namespace {
// A slur's playback words (the end time adjustment and the word after the percentage) and its
// playback byte.
constexpr int kSlurWords[2] = {CSlur::kEndTimeAdjust, CSlur::kReserved};
constexpr int kSlurByte = CSlur::kReserved + 2;
// The item's flag byte with its do-not-play bit, and its playback time offset.
constexpr int kFlagsA = CBarItem::kFlagsA, kPlayTimeOffset = CBarItem::kTimeOffset;
constexpr std::uint8_t kTaskNoPlayBit = CBarItem::kFlag8Bit1;

bool IsSlur(const CBarItem* item) { return item->TypeCode() == CSlur::kType; }
// Slurs and graphics send at their start and their end; the other items once.
int SetsOf(const CBarItem* item) { return IsSlur(item) || item->IsGraphic() ? 2 : 1; }
}  // namespace

// The -1 also serves as the test for an editable item: Prepare refuses such an item and CopyInto
// leaves it alone, so the block copy does not run past the end of a short record.
int CEditPlaybackTask::PlaybackOffset(const CBarItem* item) {
    if (!item) return -1;
    int at = -1;
    const int type = item->TypeCode();
    if (type == CSlur::kType) at = CSlur::kPlayback;
    else if (type == CBend::kType) at = CBend::kPlayback;
    else if (type == CSymbol::kTypeCode) at = CSymbol::kPlayback;
    else if (item->IsGraphic()) at = CGraphic::kPlayback;
    // A record of an older file may end before the setting.
    return at >= 0 && item->RecordSizeField() >= at + kBlockSize ? at : -1;
}

bool CEditPlaybackTask::Prepare() {
    if (!score || !document) return false;
    auto* item = static_cast<CBarItem*>(g_model.hitItem);
    const int at = PlaybackOffset(item);
    if (at < 0) return false;
    // Only the items of track bars are searched. Perform needs the track and bar found here to
    // save the right bar before it writes.
    if (!LocateItem(*score, item, &editedTrack, &editedBar)) return false;
    edited = item;
    playback = Playback{};
    std::memcpy(playback.block, item->Bytes() + at, kBlockSize);
    playback.sets = SetsOf(item);
    playback.slur = IsSlur(item);
    playback.plays = !(item->Bytes()[kFlagsA] & kTaskNoPlayBit);
    // The offset is one signed byte, so 0xF6 reads as -10. The clamp to -127..127 further down
    // lets the edited value go back into a single byte.
    playback.startOffset = std::int8_t(item->Bytes()[kPlayTimeOffset]);
    playback.applyLegato = g_edit.slurDurationOn != 0;
    if (IsSlur(item)) {
        playback.legato = rec::Get<std::int16_t>(item, CSlur::kPercent);
        for (int w = 0; w < 2; ++w) playback.slurWords[w] = rec::Get<std::int16_t>(item, std::size_t(kSlurWords[w]));
        playback.slurByte = item->Bytes()[kSlurByte];
    }
    const bool ok = RunDialog();
    // The duration check keeps its last state, Cancel or not.
    g_edit.slurDurationOn = playback.applyLegato ? 1 : 0;
    if (!ok) return false;
    playback.scope = std::clamp(playback.scope, 0, 2);
    playback.startOffset = std::clamp(playback.startOffset, -127, 127);
    // For a slur a percentage of 0 switches the legato step off, since ApplyLegato returns at once
    // on it.
    playback.legato = IsSlur(item) ? std::clamp(playback.legato, 0, 1000) : 0;
    return true;
}

bool CEditPlaybackTask::RunDialog() {
    CPlaybackDlg dlg(playback, *score, *document);
    const bool ok = dlg.RunModal();
    // Taken over before ok is tested, because Prepare stores this one field after a Cancel too;
    // the rest of the dialog's working copy is then dropped.
    playback.applyLegato = dlg.working.applyLegato;
    if (ok) playback = dlg.working;
    return ok;
}

// The play bit and the start offset are left to Perform, which gives the offset only to like slurs
// and not to other like items.
void CEditPlaybackTask::CopyInto(CBarItem* item) const {
    const int at = PlaybackOffset(item);
    if (at < 0) return;
    std::memcpy(item->Bytes() + at, playback.block, kBlockSize);
    if (!IsSlur(item)) return;
    rec::Put<std::int16_t>(item, CSlur::kPercent, std::int16_t(playback.legato));
    for (int w = 0; w < 2; ++w) rec::Put<std::int16_t>(item, std::size_t(kSlurWords[w]), playback.slurWords[w]);
    item->Bytes()[kSlurByte] = playback.slurByte;
}

void CEditPlaybackTask::ApplyLegato(CBarItem* slur, int t, int firstBar) {
    if (!playback.applyLegato || playback.legato <= 0) return;
    const int voice = slur->GetVoice();
    const int startPosition = slur->PositionField();
    // A negative end offset counts as 0 and the reach stops at the score's last bar: from bar 6
    // with an offset of 3 in a score of 8 bars, the last bar is 7.
    const int lastBar = std::min<int>(score->GetBarCount() - 1, firstBar + std::max<int>(0, CTieType::Of(slur)->EndBarOffset()));
    const int endPosition = CTieType::Of(slur)->EndPositionField();
    for (int b = firstBar; b <= lastBar; ++b) {
        if (!SaveTrackBar(t, b)) ThrowOutOfMemory();
        CTrkBar* tb = score->GetTrkBar(t, b);
        // The list ends at the record of type 255. Removed items stay in the list until then, so
        // each walk has to skip them by their flag.
        for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
            if (i->IsRemoved() || !i->IsNote() || i->GetVoice() != voice) continue;
            // Both limits are inclusive: a note exactly at the slur's start or end position is
            // changed. For a slur within one bar both tests apply to the same notes.
            if (b == firstBar && i->PositionField() < startPosition) continue;
            if (b == lastBar && i->PositionField() > endPosition) continue;
            auto* note = static_cast<CRawNote*>(static_cast<CRawHead*>(i));
            const int written = int(note->GetDuration());
            // The heads of a chord all get the same length, worked out from the note's one
            // duration: 480 at 50 percent gives 480 * 50 / 100 = 240.
            for (int h = 0; h < note->HeadCountField(); ++h)
                note->Head(h)->SetDuration(std::uint16_t(std::int64_t(written) * playback.legato / 100));
        }
    }
}

bool CEditPlaybackTask::Perform() {
    if (!score || !document || !edited) return true;
    if (!SaveTrackBar(editedTrack, editedBar)) ThrowOutOfMemory();
    // The item takes the setting, its play bit and its start offset.
    CopyInto(edited);
    std::uint8_t& flags = edited->Bytes()[kFlagsA];
    flags = std::uint8_t(playback.plays ? (flags & ~kTaskNoPlayBit) : (flags | kTaskNoPlayBit));
    edited->Bytes()[kPlayTimeOffset] = std::uint8_t(std::int8_t(playback.startOffset));
    if (IsSlur(edited)) ApplyLegato(edited, editedTrack, editedBar);
    if (playback.scope == 0) return true;
    // Scope 1 means the insertion point's track, which need not be the track that holds the edited
    // item.
    const int own = std::clamp<int>(document->location.trackIndex, 0, score->GetTrackCount() - 1);
    const int firstTrack = playback.scope == 2 ? 0 : own, lastTrack = playback.scope == 2 ? score->GetTrackCount() - 1 : own;
    for (int t = firstTrack; t <= lastTrack; ++t)
        for (int b = 0; b < score->GetBarCount(); ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) {
                // The edited item is passed over because it has its values already; the others
                // must match it in type code and also in IsSameKind.
                if (i->IsRemoved() || i == edited || i->TypeCode() != edited->TypeCode() || !edited->IsSameKind(*i)) continue;
                if (!SaveTrackBar(t, b)) ThrowOutOfMemory();
                // The like item takes the do-not-play bit and the setting; a slur also its
                // time offset, words, byte and percentage, and the legato lengths under it.
                i->Bytes()[kFlagsA] = std::uint8_t((i->Bytes()[kFlagsA] & ~kTaskNoPlayBit) | (edited->Bytes()[kFlagsA] & kTaskNoPlayBit));
                CopyInto(i);
                if (IsSlur(i)) {
                    i->Bytes()[kPlayTimeOffset] = edited->Bytes()[kPlayTimeOffset];
                    // A like slur may reach past bar b, so ApplyLegato saves the bars it changes
                    // itself.
                    ApplyLegato(i, t, b);
                }
                AddItemRect(i);
            }
        }
    return true;
}
