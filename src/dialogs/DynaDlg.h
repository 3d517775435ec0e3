// The dynamic's dialog (template 227, "编辑力度"): which marking it is (picture 3, chosen from a
// pop-up of 15 markings, which also sets the value to the preferences' velocity of the marking),
// the value it plays (8, 1-127), whether it plays as a velocity (radio 4) or a controller (5,
// combo 6 of the track's device), the voice (combo 7), all voices (10), the solid background
// (13), whether it plays (9, the inverse of the item's do-not-play bit) and the scope (11 the
// like dynamics of the track, 12 of the score; 0 each time it opens). It edits the record it is
// given (the operation's copy); a value out of range is refused with the focus on the field.
#pragma once
#include <string>

#include "platform/StdDlg.h"

class CDynamic;

class CDynaDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 227;
    enum : int {
        kMarking = 3, kVelocityKind = 4, kControllerKind = 5, kController = 6, kVoice = 7, kValue = 8,
        kPlays = 9, kAllVoices = 10, kTrackScope = 11, kScoreScope = 12, kSolid = 13
    };
    // The marking pop-up: 15 markings, 7 to a column.
    static constexpr int kPopupMarkings = 15, kPopupPerColumn = 7;
    // The picture: the music font at size 20, the baseline this far above the bottom.
    static constexpr int kGlyphSize = 20, kBaselineAbove = 9;
    static constexpr int kMinValue = 1, kMaxValue = 127;

    // The dynamic's controllers are those of the device on `port` for the voice definition
    // `instrument`.
    CDynaDlg(CDynamic* dynamic, int* scope, int port, const char* instrument)
        : dynamic(dynamic), scope(scope), port(port), instrument(instrument ? instrument : "") {}
    // False on Cancel.
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    // A marking chosen in the pop-up: stored, the value becomes its velocity, shown selected.
    void TakeMarking(int marking);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

private:
    void ShowChoices();

    CDynamic* dynamic;
    int* scope;
    int port;
    std::string instrument;
};
