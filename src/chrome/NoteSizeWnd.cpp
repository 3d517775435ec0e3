// The duration palette (see NoteSizeWnd.h).
#include "chrome/NoteSizeWnd.h"

#include <algorithm>
#include <string>

#include "framework/StringTable.h"
#include "model/NoteSize.h"
#include "framework/DC.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/Popup.h"
#include "platform/PortLayer.h"
#include "platform/StdMenu.h"

// Mirrors the palette's percent for code outside the class; OnNumericChanged writes both together.
std::int16_t NoteLengthPercent = 90;

namespace {

constexpr UINT kNoteSizeTitle = 6090;
constexpr UINT kSizeLabel = 6091, kUnits = 6092, kTupletLabel = 6093, kInTheTimeOf = 6094;
constexpr UINT kDurationLabel = 6095, kPercentOfRange = 6096, kVelocityLabel = 6097;
constexpr int kHeight = 150, kStepHeight = 180;

std::string NoteSizeText(UINT id) {
    std::string s;
    fw::LoadStringResource(id, s);
    return s;
}

}  // namespace

// Keeps the button pressed while the command is sent, and does nothing in state 2.
void CNSMenuBtn::TrackClick(int, int) {
    if (state == 2) return;
    Press();
    SendCommand(commandId, false);
    Release();
}

void CNoteSizePane::Paint(const RECT& client) {
    CArtist* a = GetArtist();
    CDC* dc = GetCurrentPort();
    if (!a || !dc || !palette) return;
    RECT r = client;
    dc->FillSolidRect(&r, fw::GetSysColor(COLOR_BTNFACE));
    a->SetTextAndPenColor(RGB(0, 0, 0));
    // Every position is offset by top, the same offset CreateControls gives the controls, so
    // labels and fields move together.
    const int t = top;
    // Three rules 50 pixels apart head the size, duration and velocity sections.
    for (int y : {t, t + 50, t + 100}) {
        a->MoveTo(0, y);
        a->LineTo(CNoteSize::kWidth, y);
    }
    a->UseFontB();
    a->DrawText(10, t + 18, NoteSizeText(kSizeLabel).c_str());
    a->DrawText(10, t + 66, NoteSizeText(kDurationLabel).c_str());
    a->DrawText(10, t + 118, NoteSizeText(kVelocityLabel).c_str());
    a->UseFontA();
    a->DrawText(88, t + 43, NoteSizeText(kInTheTimeOf).c_str());
    // Makes a one-character string, as DrawText wants text ending in a zero.
    const char sign[2] = {palette->ComparisonSign(), 0};
    a->DrawText(78, t + 20, sign);
    a->DrawText(126, t + 20, NoteSizeText(kUnits).c_str());
    // The labels follow the fields SetDurationMode shows: percent mode has a percentage and a
    // computed result, the other modes one tick field after an equals sign.
    if (palette->durationMode == CNoteSize::kDurationPercent) {
        a->DrawText(54, t + 90, NoteSizeText(kPercentOfRange).c_str());
        a->DrawText(145, t + 90, NoteSizeText(kUnits).c_str());
    } else {
        a->DrawText(78, t + 90, "=");
        a->DrawText(126, t + 90, NoteSizeText(kUnits).c_str());
    }
}

CNoteSize::CNoteSize() = default;
CNoteSize::~CNoteSize() = default;

// The value is set before the duration mode, because the played duration is worked out from the
// ticks that SetValue produces. The mode given is not negative, so no menu opens here.
bool CNoteSize::CreateBar() {
    if (!SetupWindow() || !CreateControls()) return false;
    SetValue(valueIndex);
    SetDurationMode(kDurationPercent);
    return true;
}

bool CNoteSize::SetupWindow() {
    const int h = stepEntry ? kStepHeight : kHeight;
    // Made under its own title (the floating frame shows the title it is made with).
    if (!SetupDocking(kNoteSizeTitle, 0, RECT{60, 100, 60 + kWidth, 100 + h}, false)) return false;
    HideBar();
    return true;
}

void CNoteSize::InitSizes() {
    // Equal minimum and maximum keep the window from being resized.
    minTrackWidth = maxTrackWidth = kWidth;
    minTrackHeight = maxTrackHeight = stepEntry ? kStepHeight : kHeight;
}

bool CNoteSize::CreateControls() {
    const int T = top;
    // Set before the pane's window is made, because Paint draws nothing without its palette and
    // places everything by top.
    background.palette = this;
    background.top = std::int16_t(T);
    if (!background.Create(this, 0, RECT{0, 0, 200, 180}, 0, 0)) return false;
    // The pane covers the whole palette only as a backdrop; disabled, it takes no clicks.
    background.SetEnabled(false);
    if (!valueButton.Create(this, RECT{46, T + 4, 70, T + 28}, kValueButton, kValueStrip, 16, 16)) return false;
    if (!ticksField.Create(this, RECT{90, T + 8, 120, T + 24}, ticks, 1, 2880, kTicksField)) return false;
    if (!tupletSwitch.Create(this, RECT{10, T + 31, 60, T + 45}, kTupletSwitch)) return false;
    tupletSwitch.SetText(NoteSizeText(kTupletLabel).c_str());
    // The lower limit of 3 also keeps the count, which Recalc divides by, away from zero.
    if (!tupletCountField.Create(this, RECT{64, T + 31, 84, T + 47}, tupletCount, 3, 99, kTupletCountField)) return false;
    if (!tupletBaseField.Create(this, RECT{158, T + 31, 178, T + 47}, tupletBase, 2, 99, kTupletBaseField)) return false;
    if (!durationValueButton.Create(this, RECT{46, T + 72, 70, T + 96}, kDurationValueButton, kValueStrip, 16, 16))
        return false;
    if (!durationModeButton.Create(this, RECT{72, T + 56, 152, T + 74}, kDurationModeButton, true)) return false;
    if (!durationTicksField.Create(this, RECT{90, T + 78, 120, T + 94}, 1, 1, 2880, kDurationTicksField)) return false;
    // This field and the computed text share their place with the duration value button and tick
    // field; SetDurationMode shows one pair and hides the other.
    if (!percentField.Create(this, RECT{20, T + 78, 50, T + 94}, percent, 1, 100, kPercentField)) return false;
    if (!computedTicks.Create(this, RECT{112, T + 78, 142, T + 94})) return false;
    computedTicks.SetFrame(true, true);
    if (!velocityModeButton.Create(this, RECT{72, T + 106, 152, T + 124}, kVelocityModeButton, true)) return false;
    if (!velocityField.Create(this, RECT{90, T + 126, 120, T + 142}, velocity, 1, 127, kVelocityField)) return false;
    for (CPaneBtn* b : {&valueButton, &durationValueButton}) {
        b->SetFlag(1);
        b->SetTracking(false);
    }
    durationModeButton.SetMenu(kDurationMenu, false);
    velocityModeButton.SetMenu(kVelocityMenu, false);
    SetVelocityMode(velocityMode);
    return true;
}

void CNoteSize::Toggle() {
    if (IsVisible()) Hide();
    else Show();
}

// Returns true only for a key it used, so with the palette hidden every key is left to the caller.
bool CNoteSize::OnChar(int ch) {
    if (!IsVisible()) return false;
    // Any key typed while the palette shows clears this, even one that is not used; only '0' sets
    // it again.
    wholeBar = 0;
    switch (ch) {
    // The digits are not indexes: '4' selects index 2 and '8' index 3.
    case '1': SetValue(0); return true;
    case '2': SetValue(1); return true;
    case '4': SetValue(2); return true;
    case '8': SetValue(3); return true;
    case '6': SetValue(4); return true;
    case '5': SetValue(5); return true;
    case '0':
        wholeBar = 1;
        SetValue(0);
        return true;
    case '3':
    case 't':
        SetTuplet(!tupletOn);
        return true;
    // Switches between a value and its partner 7 places on: index 2 becomes 9, and 9 goes back to
    // 9 % 7 = 2.
    case '.': SetValue(valueIndex < 7 ? valueIndex + 7 : valueIndex % 7); return true;
    default: return false;
    }
}

// Gives the index picked, or -1 when the pop-up cannot be made or is closed without a choice.
int CNoteSize::PickValue(POINT screen, int current) {
    CPopup popup;
    if (!popup.Init(2, 14, 20, 20, kValueStrip, 16)) return -1;
    popup.SetRowOrder(true);
    popup.selection = std::int16_t(current);
    int chosen = -1;
    return popup.Track(screen.x, screen.y, &chosen, false) ? chosen : -1;
}

// A negative index asks the user with the pop-up, and a cancelled pop-up changes nothing. Each
// value set this way also decides the tuplet afresh: an index up to 13 turns it off, a higher one
// turns it on as 3 in the time of 2.
void CNoteSize::SetValue(int index) {
    if (index < 0) {
        POINT corner{0, 24};
        valueButton.ClientToScreen(&corner);
        index = PickValue(corner, valueIndex % 14);
        if (index < 0) return;
    }
    valueIndex = std::int16_t(std::clamp(index, 0, notesize::kPaletteValues - 1));
    if (valueIndex > 13) {
        tupletCount = 3;
        tupletBase = 2;
        valueIndex = std::int16_t(valueIndex - 7);
    }
    // Tests the index as given, because valueIndex may already have been moved below 14.
    tupletOn = index > 13 ? 1 : 0;
    tupletSwitch.checked = tupletOn;
    if (tupletSwitch.IsWindow()) tupletSwitch.Invalidate();
    Recalc(-1);
}

void CNoteSize::SetTuplet(bool on) {
    tupletOn = on ? 1 : 0;
    Recalc(-1);
}

// Works out the ticks from a typed count, or from the value index when given is negative, then
// brings the button, fields and played duration into line. Callers set the tuplet fields and
// valueIndex first, as they are read here.
void CNoteSize::Recalc(int given) {
    nominalTicks = std::int16_t(given >= 0 ? given : notesize::GetNominalTicks(valueIndex));
    ticks = nominalTicks;
    // The tuplet scales the nominal length: 480 ticks at 3 in the time of 2 become 480 * 2 / 3 =
    // 320. The product is formed in 64 bits, and the division drops any remainder.
    if (tupletOn && tupletCount > 0)
        ticks = std::int32_t(std::int64_t(nominalTicks) * tupletBase / tupletCount);
    valueIndex = std::int16_t(notesize::FindNearestValue(nominalTicks));
    // Tells how the note shown relates to a typed count: if 500 is typed and the nearest value has
    // 480 ticks, the result is -1. A value picked by index leaves 0.
    comparison = 0;
    if (given >= 0) {
        const int shown = notesize::GetNominalTicks(valueIndex);
        if (shown < given) comparison = -1;
        else if (shown > given) comparison = 1;
    }
    if (valueButton.IsWindow()) {
        valueButton.SetState(0);
        valueButton.LoadImages(valueIndex);
        valueButton.Invalidate();
    }
    tupletSwitch.checked = tupletOn;
    ShowFields();
    // Comes last, because the played duration depends on the new ticks.
    RecalcDuration();
}

void CNoteSize::SetDurationValue(int index) {
    if (index < 0) {
        POINT corner{24, 0};
        durationValueButton.ClientToScreen(&corner);
        index = PickValue(corner, durationMode == kDurationFixed ? fixedIndex : intervalIndex);
        if (index < 0) return;
    }
    // Each mode keeps its own index and ticks, so changing the mode and back brings the earlier
    // choice up again. In percent mode nothing is stored.
    if (durationMode == kDurationFixed) {
        fixedIndex = std::int16_t(index);
        fixedTicks = std::int16_t(notesize::GetNominalTicks(index));
    } else if (durationMode == kDurationInterval) {
        intervalIndex = std::int16_t(index);
        intervalTicks = std::int16_t(notesize::GetNominalTicks(index));
    }
    RecalcDuration();
}

// Returns an index into the full menu even when the first item has been removed. With it removed,
// a current item 1 is checked at position 0, and picking position 1 returns 2; -1 means no choice.
int CNoteSize::PickMenu(CMenuBtn& button, int menuId, int checked, bool dropFirst) {
    CStdMenu menu;
    if (!menu.Load(UINT(menuId))) return -1;
    const int first = dropFirst ? 1 : 0;
    if (dropFirst) menu.DeleteItem(0);
    if (checked - first >= 0) menu.SetCheck(checked - first, true);
    POINT corner{0, button.height};
    button.ClientToScreen(&corner);
    const int position = menu.TrackSelect(corner.x, corner.y, -1);
    return position < 0 ? -1 : position + first;
}

void CNoteSize::SetDurationMode(int mode) {
    if (mode < 0) {
        // Outside step entry the menu's first item is dropped, so mode 0 cannot be picked there.
        mode = PickMenu(durationModeButton, kDurationMenu, durationMode, !stepEntry);
        if (mode < 0) return;
    }
    durationMode = std::uint8_t(std::clamp(mode, 0, 2));
    if (durationModeButton.IsWindow()) {
        char item[CMenuBtn::kTextSize] = {};
        // The text is looked up by mode in the button's full menu, which is why PickMenu adds the
        // dropped item back to its result.
        durationModeButton.GetItemText(durationMode, item, sizeof item);
        durationModeButton.SetText(item);
        const bool percentMode = durationMode == kDurationPercent;
        durationValueButton.ShowWindow(percentMode ? SW_HIDE : SW_SHOW);
        durationTicksField.ShowWindow(percentMode ? SW_HIDE : SW_SHOW);
        percentField.ShowWindow(percentMode ? SW_SHOW : SW_HIDE);
        computedTicks.ShowWindow(percentMode ? SW_SHOW : SW_HIDE);
        velocityModeButton.Enable(stepEntry != 0);
        background.Invalidate();
    }
    RecalcDuration();
}

void CNoteSize::RecalcDuration() {
    switch (durationMode) {
    case kDurationFixed: playedDuration = fixedTicks; break;
    case kDurationInterval:
        // The interval is a silence taken off the end, and only when shorter than half the note.
        // For 480 ticks, an interval of 60 gives 420, while one of 300 leaves the full 480.
        playedDuration = intervalTicks < ticks / 2 ? ticks - intervalTicks : ticks;
        break;
    // At 90 percent, 480 ticks play for 432; fractions are dropped.
    default: playedDuration = std::int32_t(std::int64_t(ticks) * percent / 100); break;
    }
    // The duration itself is already worked out, so the palette can calculate before its controls
    // exist.
    if (!percentField.IsWindow()) return;
    const bool was = showing_;
    // Setting a field can come back as a change notification; while this flag is up OnCommandId
    // ignores those. The earlier value is restored afterwards, so a nested call does not lower the
    // flag too soon.
    showing_ = true;
    percentField.field.SetValue(percent);
    computedTicks.SetText(std::to_string(playedDuration).c_str());
    if (durationMode == kDurationFixed) {
        durationValueButton.LoadImages(fixedIndex);
        durationTicksField.field.SetValue(fixedTicks);
    } else if (durationMode == kDurationInterval) {
        durationValueButton.LoadImages(intervalIndex);
        durationTicksField.field.SetValue(intervalTicks);
    } else {
        durationTicksField.field.SetValue(playedDuration);
    }
    showing_ = was;
    durationValueButton.Invalidate();
}

void CNoteSize::SetVelocityMode(int mode) {
    if (mode < 0) {
        mode = PickMenu(velocityModeButton, kVelocityMenu, velocityMode, false);
        if (mode < 0) return;
    }
    velocityMode = std::uint8_t(std::clamp(mode, 0, 1));
    if (!velocityModeButton.IsWindow()) return;
    char item[CMenuBtn::kTextSize] = {};
    velocityModeButton.GetItemText(velocityMode, item, sizeof item);
    velocityModeButton.SetText(item);
    // The typed velocity counts only in mode 0, so its field is hidden in mode 1.
    velocityField.ShowWindow(velocityMode == 0 ? SW_SHOW : SW_HIDE);
}

void CNoteSize::OnNumericChanged(int fieldId, int value) {
    switch (fieldId) {
    case kTicksField:
        // A typed tick count is the final length; with the tuplet left on, Recalc would scale it
        // again.
        tupletOn = 0;
        Recalc(value);
        break;
    case kTupletCountField:
        tupletCount = std::int16_t(value);
        Recalc(-1);
        break;
    case kTupletBaseField:
        tupletBase = std::int16_t(value);
        Recalc(-1);
        break;
    case kDurationTicksField: RecalcDuration(); break;
    case kPercentField:
        percent = std::int16_t(value);
        NoteLengthPercent = percent;
        RecalcDuration();
        break;
    case kVelocityField:
        velocity = std::int16_t(value);
        showing_ = true;
        velocityField.field.SetValue(velocity);
        showing_ = false;
        break;
    default: break;
    }
}

void CNoteSize::ShowFields() {
    // Recalc can run before the controls are made, and then there is nothing to show.
    if (!ticksField.IsWindow()) return;
    const bool was = showing_;
    showing_ = true;
    ticksField.field.SetValue(ticks);
    tupletCountField.field.SetValue(tupletCount);
    tupletBaseField.field.SetValue(tupletBase);
    showing_ = was;
    tupletSwitch.Invalidate();
    background.Invalidate();
}

// Which field changed: the one whose value differs from the state.
void CNoteSize::ReadFields() {
    const struct {
        CNumericPane* pane;
        int id;
        int current;
    } fields[] = {{&ticksField, kTicksField, ticks},
                  {&tupletCountField, kTupletCountField, tupletCount},
                  {&tupletBaseField, kTupletBaseField, tupletBase},
                  {&percentField, kPercentField, percent},
                  {&velocityField, kVelocityField, velocity}};
    // Compares clamped values, so 200 typed into the percent field counts as its limit of 100.
    for (const auto& f : fields) {
        const int v = f.pane->GetClampedValue();
        if (v != f.current) {
            OnNumericChanged(f.id, v);
            // Stops at the first difference, because handling it changes the state the table was
            // copied from: a new tuplet count alters the ticks, and going on would compare against
            // the old ones.
            return;
        }
    }
}

void CNoteSize::OnCommandId(int id) {
    switch (id) {
    // The -1 passed in these cases makes the setter ask the user.
    case kValueButton: SetValue(-1); break;
    case kTupletSwitch: SetTuplet(!tupletOn); break;
    case kDurationModeButton: SetDurationMode(-1); break;
    case kDurationValueButton: SetDurationValue(-1); break;
    case kVelocityModeButton: SetVelocityMode(-1); break;
    case kNumericEntryEnded:
    case kNumericValueChanged:
        // Skips the notifications caused by the palette filling its own fields.
        if (!showing_) ReadFields();
        break;
    default: break;
    }
}

BOOL CNoteSize::OnCommand(WPARAM wParam, LPARAM) {
    OnCommandId(int(wParam & 0xFFFF));
    return TRUE;
}

// Notifications that arrive this way carry the same ids as commands, so both routes share one
// handler.
void CNoteSize::OnNotify(UINT code) { OnCommandId(int(code)); }
