// The duration palette: a small floating window in which the user chooses a note value (with a
// dot and a tuplet), sees or types its length in ticks, and sets how long entered notes sound
// (fixed, shortened by an interval, or a percentage) and how loud (a fixed velocity or as
// played). The step-time entry window is a palette with a row of its own controls above.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/FloatWnd.h"
#include "platform/NumericPane.h"
#include "chrome/PaneBtn.h"

class CNoteSize;

// The background pane: the section labels, the comparison sign and the separator lines.
class CNoteSizePane : public CPane {
public:
    CNoteSize* palette = nullptr;
    std::int16_t top = 0;

protected:
    void Paint(const RECT& client) override;
};

// A menu field of the palette: a click sends its own command to the palette, which drops the
// menu itself.
class CNSMenuBtn : public CMenuBtn {
public:
    void TrackClick(int x, int y) override;
};

class CNoteSize : public CFloatWnd {
public:
    // Commands and field ids.
    enum : int {
        kValueButton = 21107, kTupletSwitch = 21109, kDurationModeButton = 21113, kDurationValueButton = 21114,
        kVelocityModeButton = 21126, kTicksField = 8, kTupletCountField = 10, kTupletBaseField = 11,
        kDurationTicksField = 16, kPercentField = 18, kVelocityField = 27,
    };
    enum : int { kDurationFixed = 0, kDurationInterval = 1, kDurationPercent = 2 };
    static constexpr int kValueStrip = 118;
    static constexpr int kDurationMenu = 137, kVelocityMenu = 138;
    static constexpr int kWidth = 200;

    CNoteSize();
    ~CNoteSize() override;

    // Makes the window (hidden) with its controls, the current value chosen and percentage
    // mode on.
    virtual bool CreateBar();
    virtual bool SetupWindow();
    virtual bool CreateControls();
    // A typed key while the window shows: value digits, "0" whole bar, "3"/"t" tuplet, "."
    // dot. False for a key it does not take.
    virtual bool OnChar(int ch);
    // index < 0: asks with the value popup.
    virtual void SetValue(int index);
    virtual void SetTuplet(bool on);
    // ticks < 0: from the value.
    virtual void Recalc(int ticks);
    virtual void SetDurationValue(int index);
    virtual void SetDurationMode(int mode);
    virtual void RecalcDuration();
    virtual void SetVelocityMode(int mode);
    virtual void OnNumericChanged(int field, int value);
    virtual void OnCommandId(int id);

    bool IsVisible() const { return CControlBar::IsVisible(); }
    void Show() { ShowBar(); }
    void Hide() { HideBar(); }
    void Toggle();

    void InitSizes() override;
    void OnNotify(UINT code) override;

    // The sign between the value image and the ticks: "<", "=" or ">".
    char ComparisonSign() const { return comparison < 0 ? '<' : comparison > 0 ? '>' : '='; }
    // The duration menu's items as this palette offers them (the stand-alone one has no Fixed).
    int DurationMenuFirstMode() const { return stepEntry ? 0 : 1; }

    // --- state ---
    std::uint8_t tupletOn = 0;
    std::uint8_t wholeBar = 0;
    std::uint8_t stepEntry = 0;
    std::int16_t top = 0;
    std::int16_t valueIndex = 2;
    std::int16_t nominalTicks = 480;
    // After the tuplet: 32-bit, since 2880 x 99 / 3 does not fit 16 bits.
    std::int32_t ticks = 480;
    std::int16_t tupletCount = 3;
    std::int16_t tupletBase = 2;
    std::int16_t intervalIndex = 4;
    std::int16_t intervalTicks = 120;
    std::int16_t fixedIndex = 2;
    std::int16_t fixedTicks = 480;
    std::int32_t playedDuration = 432;
    std::int16_t velocity = 80;
    std::int16_t percent = 90;
    std::int16_t comparison = 0;
    std::uint8_t durationMode = kDurationPercent;
    std::uint8_t velocityMode = 0;

    // --- controls ---
    CPaneBtn valueButton, durationValueButton;
    CNumericPane ticksField, durationTicksField, percentField, velocityField, tupletCountField, tupletBaseField;
    CNSMenuBtn durationModeButton, velocityModeButton;
    CSwitchBtn tupletSwitch;
    CNoteSizePane background;
    CTextPane computedTicks;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Drops the value popup at a screen point; -1 when dismissed.
    int PickValue(POINT screen, int current);
    // Drops a menu under a button with a check at `checked`; the chosen position or -1.
    int PickMenu(CMenuBtn& button, int menuId, int checked, bool dropFirst);
    // Shows the fields' values again.
    void ShowFields();
    void ReadFields();
    // Set while the palette writes its fields, whose change notices are then its own.
    bool showing_ = false;
};

// The played length of the notes the note tool places, in percent of their value (90 at
// start-up); the palette's percent field writes it.
extern std::int16_t NoteLengthPercent;
