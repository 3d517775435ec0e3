/*
 * Fills the tablature dialog from two records, the values of this run and the lasting settings,
 * and writes both back on OK. InitControls also hides the rows of strings the track does not have
 * and closes up the space they leave. Until OK the records stay unchanged, so cancelling needs no
 * undoing.
 */
#include "edit/TabDlg.h"

#include <algorithm>

void CTabDlg::InitControls() {
    auto& v = *values;
    const int count = std::clamp<int>(v.stringCount, 1, kMostStrings);
    for (int i = 0; i < kMostStrings; ++i) {
        if (i < count) {
            SetupNumericField(kFirstTuning + i, kFormatNoteName, v.tuning[i], 0, 127, false);
            continue;
        }
        HideControl(kFirstTuning + i);
        HideControl(kFirstNumber + i);
    }
    if (count < kMostStrings) {
        // The hidden rows' height, as the first two rows lie apart.
        RECT first, second;
        GetControlRect(kFirstTuning, &first);
        GetControlRect(kFirstTuning + 1, &second);
        RECT group, stems, client;
        GetControlRect(kTuningGroup, &group);
        GetControlRect(kShowStems, &stems);
        GetClientRect(&client);
        // Never so short that the controls beside the tuning are cut off.
        const int margin = client.bottom - group.bottom;
        // With rows 20 apart and 6 strings, the two hidden rows give 40, unless less room than
        // that is free below the stems box. The outer maximum with 0 keeps the dialog from
        // growing.
        const int shorter = std::max(
            0, std::min((second.top - first.top) * (kMostStrings - count), int(client.bottom - stems.bottom - margin)));
        group.bottom -= shorter;
        MoveControl(kTuningGroup, group);
        RECT w;
        GetWindowRect(&w);
        MoveWindow(w.left, w.top, w.right - w.left, w.bottom - w.top - shorter);
    }
    // The dialog opens as floating whatever v.floating holds, so the fret field stays disabled
    // until the fixed choice is clicked.
    SetCheck(kFloating, true);
    SetCheck(kFixed, false);
    // The field counts from 1 and the record from 0: position 4 is shown as 5, and OK subtracts
    // the 1 again.
    SetupNumericField(kPosition, kFormatInteger, std::clamp<int>(v.position + 1, 1, v.maxPosition + 1), 1,
                      v.maxPosition + 1, false);
    EnableControl(kPosition, false);
    SetupNumericField(kSpan, kFormatInteger, std::clamp<int>(settings->fingerSpan, kLeastSpan, kMostSpan), kLeastSpan,
                      kMostSpan, false);
    SetupNumericField(kCapo, kFormatInteger, std::clamp<int>(v.capo, 0, kMostCapo), 0, kMostCapo, false);
    SetCheck(kCopyLines, settings->copyLines != 0);
    SetCheck(kShowStems, settings->showStems != 0);
}

void CTabDlg::OnControl(int id) {
    if (id == kFloating || id == kFixed) {
        SetCheck(kFloating, id == kFloating);
        SetCheck(kFixed, id == kFixed);
        EnableControl(kPosition, id == kFixed);
        if (id == kFixed) GotoControl(kPosition);
    } else if (id == IDOK) {
        auto& v = *values;
        v.position = std::int16_t(GetNumericField(kPosition) - 1);
        v.floating = GetCheck(kFloating) ? 1 : 0;
        settings->fingerSpan = std::int16_t(GetNumericField(kSpan));
        v.capo = std::int16_t(GetNumericField(kCapo));
        settings->copyLines = GetCheck(kCopyLines) ? 1 : 0;
        settings->showStems = GetCheck(kShowStems) ? 1 : 0;
        // Only the visible rows are read. The fields of hidden strings were never set up, and
        // their tuning entries keep their values.
        for (int i = 0; i < std::clamp<int>(v.stringCount, 1, kMostStrings); ++i)
            v.tuning[i] = std::uint8_t(std::clamp(GetNumericField(kFirstTuning + i), 0, 127));
    }
    CStdDlg::OnControl(id);
}
