// An item's playback edit (4102 a bend, 4111 a symbol, 4116 a slur, 4117 a graphic): the
// playback dialog on the item's 32-byte playback setting, whether it plays and its start offset,
// for a slur also its end offset, its ghost-notes byte and its legato percentage, which (while
// the dialog's duration check is on) gives every note of the slur's voice under it a played
// length of that share of its written length. The dialog's scope
// passes the setting on to the like items of the insertion point's track (1) or of every
// track (2).
#pragma once

#include <cstdint>

#include "dialogs/ItemPlaybackDlg.h"
#include "model/EditTask.h"

class CBarItem;

class CEditPlaybackTask : public CCruise {
public:
    static constexpr int kBlockSize = ItemPlayback::kBlockSize;
    // What the playback dialog edits (dialogs/ItemPlaybackDlg.h).
    using Playback = ItemPlayback;
    // Where an item keeps its playback setting; -1 for an item without one.
    static int PlaybackOffset(const CBarItem* item);

    bool Prepare() override;
    bool Perform() override;

    CBarItem* edited = nullptr;
    int editedTrack = 0, editedBar = 0;
    Playback playback;

protected:
    // The playback dialog (414); false on Cancel.
    virtual bool RunDialog();

private:
    // The setting (and a slur's words, byte and percentage) into a like item.
    void CopyInto(CBarItem* item) const;
    // The legato lengths under a slur of track t that starts in bar b.
    void ApplyLegato(CBarItem* slur, int t, int b);
};
