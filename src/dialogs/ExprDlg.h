// The expression dialog (template 220, "表情"): an expression's text (7, at most 30 characters),
// font (3), size (combo 4 or field 5, 4-72) and style (6), the line after it (11) and its end
// (12), hidden with their labels and the print check when the item draws no line; whether it
// reaches all tracks (8), is printed (9) and shows (10); and its playback: none (15), a tempo
// change from 17 to 18 (10.00-300.00 beats a minute) over 19 bars (16), a patch change of bank
// 24, program 27, controller 25 and its value 26 (20), or a switch to the playback voice 29
// (28); and a key switch (31, sent while 30 is checked). It edits a copy of a 128-byte
// expression definition and hands it back on OK only; a typed number out of range keeps the
// dialog open on that field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "libraries/ExprLib.h"
#include "platform/StdDlg.h"

class CTrack;

class CExprDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 220;
    enum : int {
        kFace = 3, kSizeCombo = 4, kSize = 5, kStyle = 6, kText = 7, kAllTracks = 8, kPrinted = 9, kShows = 10,
        kLineType = 11, kLineEnd = 12, kLineTypeLabel = 13, kLineEndLabel = 14, kModeNone = 15, kModeTempo = 16,
        kStartTempo = 17, kEndTempo = 18, kBars = 19, kModePatch = 20, kBank = 24, kController = 25,
        kControllerValue = 26, kProgram = 27, kModeVoice = 28, kVoice = 29, kSendKeySwitch = 30, kKeySwitch = 31
    };
    // The action bytes of a patch change (from the definition's byte 48) and the voice's.
    enum : int { kProgramByte = 0, kBankByte = 1, kValueByte = 2, kControllerByte = 3, kVoiceByte = 2 };
    // The flag byte: all tracks, printed, the line type (bits 2-4) and its end (bits 5-7).
    enum : std::uint8_t { kAllTracksBit = 1, kPrintedBit = 2 };
    static constexpr int kMaxText = 30, kMinSize = 4, kMaxSize = 72, kDefaultSize = 12;
    static constexpr int kMinTempo = 1000, kMaxTempo = 30000, kDefaultTempo = 12000, kMaxBars = 999;

    // The lists are the port's; the voice's patch word gives the programs when no bank is
    // chosen; without a line the line controls hide; without a track (a library record) the
    // voices show without their definitions' names.
    CExprDlg(const ExpressionDef& def, int port, int voice, std::uint32_t patchWord, bool hasLine, CTrack* track);

    void InitControls() override;
    void OnControl(int id) override;

    ExpressionDef working;

private:
    void FillBanks();
    void FillPrograms();
    void FillKeySwitches();
    void ShowMode();
    // The typed numbers and the text into the definition; false (focus on the field) when one
    // is out of range.
    bool StoreTyped();

    int port, voice;
    std::uint32_t patchWord;
    bool hasLine;
    CTrack* track;
    // The instrument definition of the insertion point's voice, for the controllers.
    std::string definition;
    // Each bank item's entry in the port's bank list (-1 for none).
    std::vector<int> bankEntries;
    int bankChoice = 0, programChoice = 0, controller = 0;
    bool loading = false;
};

// The dialog on a definition: true on OK, which copies the dialog's definition back.
bool RunExpressionDialog(ExpressionDef* def, int port, int voice, std::uint32_t patchWord, bool hasLine, CTrack* track);
