// The item playback dialog (template 414, "编辑回放"; for a slur its caption is static 27's,
// "编辑连音线"): how a symbol, bend, barre, pedal line, group, slur or graphic sounds. It edits
// the item's 32-byte playback entry (one message set, or a start and an end set for slurs and
// graphics): the voice (18), key switch (10), program (23), controller (11) and value (12) of the
// set shown, the hold (6; 7 in tenths of a second), the velocity change (13; 14 by kind 15-17:
// add -127..127, set 1..127, percent 10..100); besides, whether the item plays (3), its start
// offset (4, -127..127; a slur's end set shows the end offset, -240..240) and the scope (19 the
// like items of the track, 20 of the score; 0 each time it opens). A slur also has its ghost
// notes (21, only with the start set) and its note durations in percent (26, 50..200), applied
// while check 25 is on (kept for the program's run). Editing any playback field switches the
// play check on; a value typed out of range keeps the dialog open on that field. It works on a
// copy of what it is given and hands it back on OK only.
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CScore;
class CZelDoc;

// What the playback dialog edits: an item's playback setting and its edit's choices.
struct ItemPlayback {
    static constexpr int kBlockSize = 32;
    std::uint8_t block[kBlockSize] = {};
    int sets = 1;                 // 1 one message set, 2 a start and an end set (slurs, graphics)
    bool slur = false;
    bool plays = true;            // the inverse of the item's do-not-play bit
    int startOffset = 0;          // the item's playback time offset, -127..127
    int scope = 0;                // 0 the item, 1 its like items in the insertion point's track, 2 in every track
    // A slur's: the note duration percentage, whether the notes under it take it, its two
    // playback words (the end offset, then a spare word) and its ghost-notes byte.
    int legato = 0;
    bool applyLegato = false;
    std::int16_t slurWords[2] = {};
    std::uint8_t slurByte = 0;
};

class CPlaybackDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 414;
    enum : int {
        kPlays = 3, kOffset = 4, kHold = 6, kHoldTime = 7, kStartSet = 8, kEndSet = 9, kKeySwitch = 10,
        kController = 11, kValue = 12, kVelocity = 13, kVelocityValue = 14, kFirstVelocityKind = 15, kVoice = 18,
        kTrackScope = 19, kScoreScope = 20, kGhostNotes = 21, kProgram = 23, kHoldLabel = 24, kApplyDuration = 25,
        kDuration = 26, kSlurCaption = 27, kPercentLabel = 28
    };
    // The entry's bytes and words the dialog edits (a set's byte follows the start set's).
    enum : int {
        kOptions = 0, kVoiceByte = 1, kKeySwitchByte = 2, kControllerByte = 4, kValueByte = 6, kHoldByte = 8,
        kVelocityKindByte = 9, kProgramByte = 13, kVelocityWord = 30
    };
    enum : std::uint8_t { kVelocityBit = 4, kHoldBit = 32 };
    static constexpr int kStartOffsetLimit = 127, kEndOffsetLimit = 240, kMinDuration = 50, kMaxDuration = 200;

    using Playback = ItemPlayback;
    // The lists are those of the insertion point's track's device and voice.
    CPlaybackDlg(const Playback& playback, CScore& score, const CZelDoc& doc);

    // The velocity field's range for a kind: add -127..127, set 1..127, percent 10..100.
    static void VelocityRange(int kind, int* low, int* high);

    // False on Cancel; on OK `working` holds the result.
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;

    // Stores the shown set (unless `store` is false) and shows set `set` (0 start, 1 end); false,
    // with the set kept and the focus on the field, when a typed value is out of range.
    bool SelectSet(int set, bool store);

    Playback working;
    int shownSet = 0;

private:
    void ShowVelocityKind();
    void FillSendCombos();
    void ShowChecks();
    // The typed numbers; false (focus on the field) when one is out of range.
    bool CheckTyped();
    void Option(std::uint8_t bit, bool on);

    CScore& score;
    const CZelDoc& doc;
    int port = 0;
    bool loading = false;
};
