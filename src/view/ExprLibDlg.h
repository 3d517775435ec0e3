// The expression library's dialog (template 219, "表情记号库") and its playback dialog (template
// 221, "表情回放"). The library dialog lists one row per expression: whether it reaches all
// tracks, its text typed over the row, its font, size and style from choosers, and what it plays,
// which the playback dialog edits. Rows are inserted, deleted and dragged to new places as in the
// instrument library's dialog; the library cannot be cleared here.
#pragma once
#include <cstdint>

#include "libraries/ExprLib.h"
#include "dialogs/InstLibDlg.h"

class CExpLibDlg : public CInstLibDlg {
public:
    static constexpr UINT kTemplateId = 219;
    enum Column : int { kHandle = 0, kAllTracks, kText, kFace, kSize, kStyle, kPlayback, kColumns };
    static constexpr int kTextKept = 31;
    static constexpr int kMinSize = 6, kMaxSize = 127, kNewSize = 12;
    // The style menu's items: plain, then bold, italic and underline switched.
    static constexpr UINT kStyleMenu = 134;

    // The base's set-up; the clear button is hidden.
    void InitControls() override;
    // The grid, then the value field being typed.
    void DrawControl(int id) override;
    // The size typed in column 4.
    void OnNumericValue(int value) override;
    void OnCellClick(int row, int column) override;
    void DrawCell(int row, int column) override;
    void SetupGrid() override;
    // The typed text, cut to 31 bytes, becomes the entry's text.
    void StoreEditText() override;
    // Deletes the entry at the index, or inserts an empty one there in the default expression
    // font at 12 points.
    void InsertOrDelete(int index, bool insert) override;

    // The entry of a row, null outside the entries.
    ExpressionDef* Entry(int row);
    // A choice of the style menu (0 plain, 1-3 bold, italic, underline switched) for a row.
    void ApplyStyle(int row, int item);
};

// What an expression plays: nothing (3), a tempo (4, field 7), a patch (5, button 8), a
// controller (6, button 9) and its value (field 10), or the playback voice (11, list 12); and a
// key switch (check box 13, list 14) sent with it. Names are those of no port: General MIDI's
// and the default note names.
class CPlayDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 221;
    enum : int {
        kNone = 3, kTempo = 4, kPatch = 5, kController = 6, kTempoField = 7, kPatchButton = 8,
        kControllerButton = 9, kValueField = 10, kVoice = 11, kVoiceList = 12, kKeySwitchOn = 13, kKeySwitchList = 14
    };
    static constexpr int kMinTempo = 1000, kMaxTempo = 30000, kDefaultTempo = 12000;
    // The key-switch list: "Unison On" and "Unison Off", then the keys 2-125 at their own
    // places (126 and 127 would read back as the unison values).
    static constexpr int kUnisonOn = 126, kUnisonOff = 127, kFirstKey = 2, kLastKey = 125;

    // Edits a copy of the entry; on OK the copy goes back and the answer is true.
    bool RunOnEntry(ExpressionDef& entry);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    ExpressionDef working{};
    int port = -1;
    int kind = 0;
    int controller = 0;
    std::int32_t patchWord = 0;

private:
    // The radio of the kind checked, the fields enabled for it.
    void ShowKind();
    // The playback bytes and the key switch from the controls; false (the dialog stays open)
    // when a typed number is out of range.
    bool Store();
    // The screen point below a button's lower-left corner, where its chooser pops up; the
    // button's rectangle in the dialog.
    POINT BelowButton(int id, RECT* rect);
    bool wasPatch_ = false;
};

// Puts the library dialog in for the expression library's Edit.
void RegisterExpressionLibraryDialog();
