/*
 * Lets the user edit the score's time code settings as one record and puts them into the score as
 * an undoable step. The task copies the score's block twice: one copy goes to the dialog, the
 * other is kept for undo. The dialog works on a further copy and writes it back only on OK, so a
 * cancelled dialog changes nothing. The start time is held in milliseconds throughout; hours,
 * minutes, seconds and frames exist only in the dialog's fields and are converted with the chosen
 * frame rate.
 */
#include "edit/TimeCodeTask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/Arith.h"
#include "model/Score.h"
#include "platform/PortLayer.h"

namespace {
// The units are 64-bit so that a sum of fields can pass the 32-bit limit and be caught, instead of
// overflowing.
constexpr std::int64_t kHour = 3600000, kMinute = 60000, kSecond = 1000;
constexpr int kFrameRates[4] = {24, 25, 30, 30};
}  // namespace

TimeCodeRecord TimeCodeRecord::Of(const CScore& score) {
    TimeCodeRecord r;
    std::memcpy(r.flags, score.timecode, sizeof r.flags);
    r.frameRate = score.timecodeFrameStyle;
    r.start = std::int32_t(score.timecodeOffset);
    r.font = score.timecodeFont;
    return r;
}

void TimeCodeRecord::StoreIn(CScore& score) const {
    std::memcpy(score.timecode, flags, sizeof flags);
    score.timecodeFrameStyle = frameRate;
    score.timecodeOffset = std::uint32_t(start);
    score.timecodeFont = font;
}

// --- the operation --------------------------------------------------------------------------------

bool CTimeCodeTask::Prepare() {
    if (!score || !document) return false;
    kept = edited = TimeCodeRecord::Of(*score);
    CTimeCodeDlg dlg(&edited);
    return dlg.RunModal();
}

bool CTimeCodeTask::Perform() {
    if (!score) return true;
    edited.StoreIn(*score);
    SetLayoutChanged(true);
    return true;
}

// The present block is read before the kept one overwrites it. Each call is therefore its own
// reverse, and the same code serves undo and redo.
void CTimeCodeTask::SwapSnapshot() {
    if (score) {
        const TimeCodeRecord now = TimeCodeRecord::Of(*score);
        kept.StoreIn(*score);
        kept = now;
    }
    CCruise::SwapSnapshot();
}

// --- the dialog -----------------------------------------------------------------------------------

int CTimeCodeDlg::FramesPerSecond(int rate) { return kFrameRates[std::clamp(rate, 0, 3)]; }

bool CTimeCodeDlg::RunModal() {
    const bool ok = CStdDlg::RunModal(kTemplateId);
    if (ok) *record = shown;
    return ok;
}

void CTimeCodeDlg::InitControls() {
    // An out-of-range value is clamped only to pick a button; the record keeps it until a button
    // is pressed.
    const int where = std::clamp<int>(shown.flags[TimeCodeRecord::kWhere], 0, kWhereCount - 1);
    for (int i = 0; i < kWhereCount; ++i) SetCheck(kFirstWhere + i, i == where);
    SetCheck(kTotal, shown.flags[TimeCodeRecord::kTotal] != 0);
    SetCheck(kNotFirst, shown.flags[TimeCodeRecord::kNotFirst] != 0);
    const int rate = std::clamp<int>(shown.frameRate, 0, kRateCount - 1);
    for (int i = 0; i < kRateCount; ++i) SetCheck(kFirstRate + i, i == rate);
    ShowStart();
}

// Splits the start from the largest unit down: 3,723,500 ms at 30 frames gives 1 h, 2 min, 3 s and
// 500 ms, which is frame 15. A negative start shows as zero.
void CTimeCodeDlg::ShowStart() {
    const std::uint8_t was = initialising;
    initialising = 1;
    std::int64_t rest = std::max<std::int32_t>(0, shown.start);
    const int hours = int(rest / kHour);
    rest %= kHour;
    const int minutes = int(rest / kMinute);
    rest %= kMinute;
    const int seconds = int(rest / kSecond);
    rest %= kSecond;
    const int frames = MulDiv(std::int32_t(rest), FramesPerSecond(shown.frameRate), 1000);
    SetupNumericField(kHours, kFormatInteger, hours, 0, kMaxHours, false);
    SetupNumericField(kMinutes, kFormatInteger, minutes, 0, 59, false);
    SetupNumericField(kSeconds, kFormatInteger, seconds, 0, 59, false);
    SetupNumericField(kFrames, kFormatInteger, frames, 0, 29, false);
    initialising = was;
}

bool CTimeCodeDlg::ReadStart(std::int32_t* ms, int* bad) {
    const struct {
        int id, maximum;
        std::int64_t unit;
    } fields[] = {{kHours, kMaxHours, kHour}, {kMinutes, 59, kMinute}, {kSeconds, 59, kSecond}, {kFrames, 29, 0}};
    std::int64_t total = 0;
    for (const auto& f : fields) {
        char text[16] = {};
        GetText(f.id, text);
        const int v = GetInt(f.id);
        // An empty field is refused by its text, not read as a number. On failure the caller's
        // start time stays untouched.
        if (!text[0] || v < 0 || v > f.maximum) {
            *bad = f.id;
            return false;
        }
        // The unit 0 marks the frames field, whose length depends on the rate: 12 frames at 24 per
        // second are 500 ms.
        total += f.unit ? v * f.unit : MulDiv(v, 1000, FramesPerSecond(shown.frameRate));
    }
    // Fields that are each in range can still be too much together: 596 h 59 min 59 s is
    // 2,149,199,000 ms, above the limit of 2,147,483,647.
    if (total > INT32_MAX) {
        *bad = kHours;
        return false;
    }
    *ms = std::int32_t(total);
    return true;
}

void CTimeCodeDlg::OnControl(int id) {
    if (id >= kFirstWhere && id < kFirstWhere + kWhereCount) {
        shown.flags[TimeCodeRecord::kWhere] = std::uint8_t(id - kFirstWhere);
        for (int i = 0; i < kWhereCount; ++i) SetCheck(kFirstWhere + i, kFirstWhere + i == id);
    } else if (id == kTotal) {
        shown.flags[TimeCodeRecord::kTotal] = GetCheck(id) ? 1 : 0;
    } else if (id == kNotFirst) {
        shown.flags[TimeCodeRecord::kNotFirst] = GetCheck(id) ? 1 : 0;
    } else if (id >= kFirstRate && id < kFirstRate + kRateCount) {
        shown.frameRate = std::int16_t(id - kFirstRate);
        for (int i = 0; i < kRateCount; ++i) SetCheck(kFirstRate + i, kFirstRate + i == id);
        // The start in milliseconds stays and only its frames are shown anew: 500 ms is frame 12
        // at 24 per second and 15 at 30.
        ShowStart();
    } else if (id >= kHours && id <= kFrames) {
        std::int32_t ms = 0;
        int bad = 0;
        // A half-typed or emptied field is no error yet; the last valid start stays until the
        // fields read properly again.
        if (ReadStart(&ms, &bad)) shown.start = ms;
    } else if (id == kFont) {
        ChooseFontRef(&shown.font);
    } else if (id == IDOK) {
        std::int32_t ms = 0;
        int bad = 0;
        // With a bad field the base class gets that field's id in place of IDOK, and the cursor
        // goes to the field to be corrected.
        if (!ReadStart(&ms, &bad)) {
            WarningBeep();
            GotoControl(bad);
            SelectAllText(bad);
            CStdDlg::OnControl(bad);
            return;
        }
        shown.start = ms;
    }
    CStdDlg::OnControl(id);
}
