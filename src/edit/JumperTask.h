// Measure > Repeat Jump (34008) and a jump's Edit (4107): a segno, a coda, a "To Coda", a D.S.
// or D.C. jump or a Fine among the current bar's own items, through the repeat jump dialog.
// The add makes a new segno; the edit works on a copy of the jump. On OK the bar is saved, the
// jump goes in (or is written back) and the score links its jumps again.
#pragma once
#include <cstdint>

#include "model/EditTask.h"
#include "platform/StdDlg.h"

class CBarItem;

class CJumperTask : public CCruise {
public:
    static constexpr int kAddCommand = 34008, kEditCommand = 4107;
    static constexpr int kBufferSize = 256;

    bool Prepare() override;
    bool Perform() override;

    alignas(8) std::uint8_t buffer[kBufferSize] = {};
    CBarItem* edited = nullptr;
    int bar = 0;
};

// The repeat jump dialog (template 264): the bar (3), the kind (radios 4-11: segno, coda, to
// coda, D.S. al Coda, D.S. al Fine, D.C. al Coda, D.C. al Fine, Fine), the text (12, which a
// kind's choice sets to its default text) and its font (13), and the signs (14-18: a press on
// 14 chooses the segno, on 15 or 16 the coda, on 17 the to-coda). OK is enabled only while the
// text is not empty. It edits the text jumper it is given.
class CJumperDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 264;
    enum : int { kBar = 3, kFirstKind = 4, kKinds = 8, kText = 12, kFont = 13, kFirstSign = 14, kLastSign = 18 };

    // record: a text jumper (at least its class's size); barIndex: its bar, from 0.
    CJumperDlg(std::uint8_t* record, int barIndex) : record(record), barIndex(barIndex) {}
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;

    int kind = 0;

private:
    void ChooseKind(int chosen);
    void EnableOk();

    std::uint8_t* record;
    int barIndex;
    int startKind = 0;
};
