// Score > Time Code (33018): where the score shows its time codes, whether the total time
// closes the score and the first bar goes without one, the frame rate, the start time and the
// font, through the time code dialog. Undo and redo exchange the score's time code block with
// the one kept.
#pragma once
#include <cstdint>

#include "model/EditTask.h"
#include "platform/FontRef.h"
#include "platform/StdDlg.h"

class CScore;

// The score's time code block as one record: its flag bytes (0 where shown: 0 none, 1 above
// every bar, 2 above every system's first bar; 1 the total time at the end; 3 not on the first
// bar; the others carried unchanged), the frame-rate index (0 24, 1 25, 2 29.97 drop frame, 3
// 30), the start time in milliseconds and the font.
struct TimeCodeRecord {
    static constexpr int kFlagBytes = 16;
    enum : int { kWhere = 0, kTotal = 1, kNotFirst = 3 };
    std::uint8_t flags[kFlagBytes] = {};
    std::int16_t frameRate = 3;
    std::int32_t start = 0;
    FontRef font{};

    static TimeCodeRecord Of(const CScore& score);
    void StoreIn(CScore& score) const;
};

class CTimeCodeTask : public CCruise {
public:
    bool Prepare() override;
    bool Perform() override;
    // Undo and redo exchange the score's block with the kept one.
    void SwapSnapshot() override;

    TimeCodeRecord edited, kept;
};

// The time code dialog (template 416).
class CTimeCodeDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 416;
    enum : int {
        kFirstWhere = 3, kWhereCount = 3, kTotal = 6, kNotFirst = 7, kFirstRate = 8, kRateCount = 4, kHours = 12,
        kMinutes = 13, kSeconds = 14, kFrames = 15, kFont = 16,
    };
    // The most hours a start in signed 32-bit milliseconds can show.
    static constexpr int kMaxHours = 596;

    explicit CTimeCodeDlg(TimeCodeRecord* record) : record(record), shown(*record) {}
    // False on Cancel, which leaves the record.
    bool RunModal();

    // The frames per second of a frame-rate index (30 for both 29.97 drop frame and 30).
    static int FramesPerSecond(int rate);

    void InitControls() override;
    void OnControl(int id) override;

    TimeCodeRecord* record;
    TimeCodeRecord shown;

private:
    // The four start fields from the start time.
    void ShowStart();
    // The start time from the four fields; false (with the field to blame) when one is out of
    // range or the sum does not fit.
    bool ReadStart(std::int32_t* ms, int* bad);
};
