/*
 * Edits a time signature and, in a second dialog, the style of the large signature. CMeterDlg
 * works on a copy: flags change in it as checks are clicked, while the typed numbers stay in the
 * fields until OK, where they are checked, put into a second copy and accepted together. Choosing
 * a preset cell rewrites the copy and then refills the fields from it. A Filling object keeps
 * those programmatic writes from acting as user input. CHollywoodDlg works directly on the style
 * it is given: track switches take effect while dragging, its five numbers on OK.
 */
#include "dialogs/MeterDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/ColorDlg.h"
#include "framework/Window.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/Track.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {
// The music font's common and cut time.
constexpr int kCommonGlyph = 138, kCutGlyph = 139, kMeterGlyphSize = 20;

// Denominators a signature may have; 0 also for an additive group (none).
bool IsDenominator(int d, bool additive) {
    if (additive && d == 0) return true;
    // A denominator of 1 is accepted for the main signature but not for an additive group, where 0
    // stands for none.
    for (int v : {1, 2, 4, 8, 16, 32, 64})
        if (d == v && !(additive && v == 1)) return true;
    return false;
}

// While the fields are written, their changes do not act.
struct Filling {
    // The earlier value is kept and put back, so these objects can nest, and leaving the block by
    // a return restores it too.
    explicit Filling(CStdDlg* d) : dlg(d), was(d->initialising) { d->initialising = 1; }
    ~Filling() { dlg->initialising = was; }
    CStdDlg* dlg;
    std::uint8_t was;
};

// The large signature's five values in its words, from the second word on.
constexpr int kFirstValueWord = 2;
// The five fields of the large signature's dialog and their limits, in the words' order.
const struct {
    // The position in this table gives the place in the style: entry i is read and written at
    // offset 2 + 2 * i, so Thickness is at 2 and Spacing2 at 10. Reordering the rows would swap
    // stored values.
    int id, minimum, maximum;
} kStyleFields[] = {{CHollywoodDlg::kThickness, 1, 32}, {CHollywoodDlg::kOffsetX, -36, 36}, {CHollywoodDlg::kOffsetY, 0, 72},
                    {CHollywoodDlg::kSpacing1, -36, 36}, {CHollywoodDlg::kSpacing2, -36, 36}};
std::int16_t StyleValue(const HollywoodStyle& s, int i) { return rec::Get<std::int16_t>(s.words, kFirstValueWord + 2 * i); }
}  // namespace

// meter has to be set before the call. It is written once, after OK, so a Cancel leaves the
// signature as it was.
bool CMeterDlg::RunModal() {
    working = *meter;
    const bool ok = CStdDlg::RunModal(kTemplateId);
    if (ok) *meter = working;
    return ok;
}

// Cells 2 to 6 are 2/4 to 6/4, and cells 7 to 10 are 3/8, 6/8, 9/8 and 12/8: for 9/8, 6 + 9 / 3
// gives 9. Common and cut time are tested first, or a common-time 4/4 would be taken for cell 4.
// Other signatures such as 5/8 give -1, no cell.
int CMeterDlg::PresetCell(const Meter& m) {
    if (m.IsCommonTime()) return 0;
    if (m.IsCutTime()) return 1;
    const int n = m.GetNumerator(), d = m.GetDenominator();
    if (d == 4 && n >= 2 && n <= 6) return n;
    if (d == 8 && n % 3 == 0 && n >= 3 && n <= 12) return 6 + n / 3;
    return -1;
}

void CMeterDlg::SetField(int id, int value, int minimum, int maximum, bool minAsEmpty) {
    // std::clamp needs its lower bound not to exceed the upper one, so the upper bound is raised
    // to at least minimum.
    SetupNumericField(id, kFormatInteger, std::clamp(value, minimum, std::max(minimum, maximum)), minimum, maximum,
                      minAsEmpty);
}

// An empty field counts as the given minimum. A number that was typed is returned unchecked, so
// the caller has to test its range.
int CMeterDlg::Typed(int id, int minimum) {
    char text[32] = {};
    GetText(id, text);
    return text[0] ? GetInt(id) : minimum;
}

void CMeterDlg::InitControls() {
    AddDrawnControl(kColor, 0);
    AddDrawnControl(kPresets, 0);
    SetCheck(kShortBar, shortBar && *shortBar != 0);
    RECT strip;
    GetControlRect(kPresets, &strip);
    // The strip is set to the size that the cells are drawn and hit-tested with, whatever size the
    // template gave it.
    MoveControl(kPresets, RECT{strip.left, strip.top, strip.left + kStripWidth, strip.top + kCell});
    selected = std::int16_t(PresetCell(working));
    // The byte at kPreset carries the colour here; OK writes it back to the same place.
    color = working.bytes[Meter::kPreset];
    FillFields();
    // At least one bar is assumed, so the limits stay valid for a barCount of 0. Without a range
    // the fields offer 1 to the last bar.
    const int bars = std::max(1, barCount);
    SetField(kFrom, range ? range[0] : 1, 1, bars, false);
    SetField(kTo, range ? range[1] : bars, 1, bars, false);
    SetButtonIcon(kToLast, kLastBarIcon);
    GotoControl(kNumerator);
    SelectAllText(kNumerator);
}

// Everything shown comes from working, so a number typed but not yet accepted is replaced. That is
// what a preset choice needs.
void CMeterDlg::FillFields() {
    Filling filling(this);
    const Meter& m = working;
    const std::uint8_t shown = m.GetDisplayFlags();
    SetCheck(kShowMain, shown & Meter::kShown);
    SetCheck(kParenMain, shown & Meter::kWiden);
    SetCheck(kShowAdditive, shown & Meter::kAdditiveShown);
    SetCheck(kParenAdditive, shown & Meter::kWidenAdditive);
    SetCheck(kSixteenthOn, shown & kSixteenthBit);
    SetCheck(kThirtySecondOn, shown & kThirtySecondBit);
    SetCheck(kBeforeBreak, shown & kBeforeBreakBit);
    SetCheck(kLarge, shown & kLargeBit);
    SetCheck(kAltFont, m.GetKindFlags() & Meter::kKindDisplay);
    const int n = std::max<int>(1, m.GetNumerator());
    SetField(kNumerator, n, 1, 99, false);
    SetField(kDenominator, m.GetDenominator(), 1, 64, false);
    // A group count of 0 is shown as the numerator, one group per unit. The numerator is also the
    // field's upper limit.
    SetField(kBeats, m.GetGroupCount() ? m.GetGroupCount() : n, 1, n, false);
    for (int i = 0; i < 3; ++i) {
        SetField(kTopGroup + i, m.GetTopGroup(i), 0, 99, true);
        SetField(kBottomGroup + i, m.GetBottomGroup(i), 0, 64, true);
    }
    // The first beam group has a minimum of 1; the other three may be 0, which their fields treat
    // as empty.
    SetField(kBeamGroup, m.GetBeamGroup(0), 1, 32, false);
    for (int i = 1; i < 4; ++i) SetField(kBeamGroup + i, m.GetBeamGroup(i), 0, 32, true);
    SetField(kSixteenth, std::max<int>(1, m.bytes[Meter::kBeamUnit]), 1, 64, false);
    SetField(kThirtySecond, std::max<int>(1, m.bytes[Meter::kSpare]), 1, 64, false);
}

RECT CMeterDlg::CellRect(int cell) {
    RECT r;
    GetControlRect(kPresets, &r);
    r.left += cell * kCell;
    r.right = r.left + kCell;
    r.bottom = r.top + kCell;
    return r;
}

// A cell outside the strip is ignored. The large flag is passed on to SetPreset, so a choice made
// while it is on asks for the preset in that form.
void CMeterDlg::ChooseCell(int cell) {
    if (cell < 0 || cell >= Meter::kPresetCount) return;
    selected = std::int16_t(cell);
    working.SetPreset(cell, (working.GetDisplayFlags() & kLargeBit) != 0);
    FillFields();
    if (CWnd* w = GetDlgItem(kPresets)) w->Invalidate();
}

// The base gets the field's id instead of IDOK, so the dialog stays open with the offending text
// selected.
void CMeterDlg::Refuse(int id) {
    WarningBeep();
    GotoControl(id);
    SelectAllText(id);
    CStdDlg::OnControl(id);
}

bool CMeterDlg::OnKey(UINT key, UINT flags) {
    if (key == 29 || key == 28) {
        // Key 29 moves one cell on and 28 one back, stopping at the ends without wrapping. With
        // nothing selected (-1) both give cell 0. The keys are consumed even when the selection
        // cannot move.
        const int next = key == 29 ? (selected < 0 ? 0 : std::min(selected + 1, Meter::kPresetCount - 1))
                                   : std::max(selected - 1, 0);
        if (next != selected) ChooseCell(next);
        return true;
    }
    return CStdDlg::OnKey(key, flags);
}

void CMeterDlg::OnControl(int id) {
    auto toggle = [this](int control, std::uint8_t bit) {
        // The bit is set from the control's check, not flipped, so the two cannot drift apart.
        const std::uint8_t shown = working.GetDisplayFlags();
        working.SetDisplayFlags(GetCheck(control) ? std::uint8_t(shown | bit) : std::uint8_t(shown & ~bit));
    };
    switch (id) {
    case kPresets: {
        POINT pt;
        GetPortMousePos(&pt);
        RECT strip;
        GetControlRect(kPresets, &strip);
        const int cell = (pt.x - strip.left) / kCell;
        // The test against strip.left is needed because integer division rounds towards zero: a
        // point 5 left of the strip would otherwise count as cell 0.
        if (pt.x >= strip.left && cell < Meter::kPresetCount && cell != selected) {
            ChooseCell(cell);
            // A clicked signature that matches the previous one has its shown flag cleared, and
            // the check follows.
            if (previous && working.Matches(*previous)) {
                working.SetDisplayFlags(std::uint8_t(working.GetDisplayFlags() & ~Meter::kShown));
                SetCheck(kShowMain, false);
            }
        }
        break;
    }
    case kShowMain: toggle(id, Meter::kShown); break;
    case kParenMain: toggle(id, Meter::kWiden); break;
    case kShowAdditive: toggle(id, Meter::kAdditiveShown); break;
    case kParenAdditive: toggle(id, Meter::kWidenAdditive); break;
    case kSixteenthOn: toggle(id, kSixteenthBit); break;
    case kThirtySecondOn: toggle(id, kThirtySecondBit); break;
    case kBeforeBreak: toggle(id, kBeforeBreakBit); break;
    case kLarge: toggle(id, kLargeBit); break;
    case kAltFont:
        working.SetKindFlags(GetCheck(id) ? std::uint8_t(working.GetKindFlags() | Meter::kKindDisplay)
                                          : std::uint8_t(working.GetKindFlags() & ~Meter::kKindDisplay));
        break;
    case kNumerator: {
        // A new numerator resets the beats to the same number: typing 7 gives 7 beats with a limit
        // of 7. Filling ends with this block, before the shared code below runs.
        const int n = std::max(1, Typed(kNumerator, 1));
        Filling filling(this);
        SetField(kBeats, n, 1, std::min(n, 99), false);
    }
        [[fallthrough]];
    case kDenominator:
        // Typed numbers replace the common or cut time sign, so both flags go and the signature is
        // switched to shown.
        working.SetKindFlags(std::uint8_t(working.GetKindFlags() & ~(Meter::kCommonTime | Meter::kCutTime)));
        working.SetDisplayFlags(std::uint8_t(working.GetDisplayFlags() | Meter::kShown));
        SetCheck(kShowMain, true);
        break;
    case kSixteenth:
    case kThirtySecond: {
        char text[32] = {};
        GetText(id, text);
        // An empty field is left alone so that a new number can be typed; 0 or less turns into 1
        // at once.
        if (text[0] && GetInt(id) < 1) {
            Filling filling(this);
            SetText(id, "1");
        }
        break;
    }
    case kShortBar:
        // Written through the pointer as the check changes, not at OK.
        if (shortBar) *shortBar = GetCheck(kShortBar) ? 1 : 0;
        break;
    case kColor: {
        // The colour dialog edits color itself; working takes it over at OK.
        CColorDlg colors(&color);
        if (colors.RunModal())
            if (CWnd* w = GetDlgItem(kColor)) w->Invalidate();
        break;
    }
    case kToLast: {
        Filling filling(this);
        SetField(kTo, barCount, 1, std::max(1, barCount), false);
        break;
    }
    case kLargeStyle:
        if (style) {
            CHollywoodDlg large(style);
            large.RunModal();
        }
        break;
    case kFont:
        if (style && ChooseFontRef(&style->font)) {
            // Picking a font also switches its use on, so the choice has an effect without a
            // second click.
            working.SetKindFlags(std::uint8_t(working.GetKindFlags() | Meter::kKindDisplay));
            SetCheck(kAltFont, true);
        }
        break;
    case IDOK: {
        // The values go into m, and working is replaced after the last check, so a refusal halfway
        // leaves working as it was. Each refusal returns before the base can see IDOK.
        Meter m = working;
        const int n = Typed(kNumerator, 1), d = Typed(kDenominator, 1);
        if (n < 1 || n > 99) return Refuse(kNumerator);
        if (!IsDenominator(d, false)) return Refuse(kDenominator);
        m.SetNumerator(std::uint8_t(n));
        m.SetDenominator(std::uint8_t(d));
        for (int i = 0; i < 3; ++i) {
            const int top = Typed(kTopGroup + i, 0), bottom = Typed(kBottomGroup + i, 0);
            if (top < 0 || top > 99) return Refuse(kTopGroup + i);
            m.SetTopGroup(i, std::uint8_t(top));
            if (!IsDenominator(bottom, true)) return Refuse(kBottomGroup + i);
            m.SetBottomGroup(i, std::uint8_t(bottom));
        }
        const int beats = Typed(kBeats, 1);
        // The beats must divide the numerator evenly: 6 takes 1, 2, 3 or 6, while 4 leaves a
        // remainder of 2 and is refused. Testing beats < 1 first also keeps the remainder from
        // dividing by zero.
        if (beats < 1 || beats > n || n % beats != 0) return Refuse(kBeats);
        m.SetGroupCount(std::uint8_t(beats));
        for (int i = 0; i < 4; ++i) {
            const int group = Typed(kBeamGroup + i, i == 0 ? 1 : 0);
            if (group < 0 || group > 32) return Refuse(kBeamGroup + i);
            m.SetBeamGroup(i, std::uint8_t(group));
        }
        const int sixteenth = Typed(kSixteenth, 1), thirtySecond = Typed(kThirtySecond, 1);
        if (sixteenth < 1 || sixteenth > 64) return Refuse(kSixteenth);
        m.bytes[Meter::kBeamUnit] = std::uint8_t(sixteenth);
        if (thirtySecond < 1 || thirtySecond > 64) return Refuse(kThirtySecond);
        m.bytes[Meter::kSpare] = std::uint8_t(thirtySecond);
        // Called once the numbers of the signature are in place, and before m is handed to
        // working.
        m.Update();
        for (int field : {int(kFrom), int(kTo)})
            if (const int typed = Typed(field, 1); typed < 1 || typed > barCount) return Refuse(field);
        const int from = Typed(kFrom, 1), to = Typed(kTo, 1);
        // The last bar is raised to the first and the OK is still refused, so the user sees the
        // change: 8 to 5 becomes 8 to 8, which a second OK accepts.
        if (to < from) {
            {
                Filling filling(this);
                SetField(kTo, from, 1, std::max(1, barCount), false);
            }
            return Refuse(kTo);
        }
        if (range) {
            range[0] = std::int16_t(from);
            range[1] = std::int16_t(to);
        }
        // The colour byte is the palette index plus one, as the dialog keeps it.
        m.bytes[Meter::kPreset] = color;
        working = m;
        break;
    }
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CMeterDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    if (id == kPresets) {
        DrawStrip();
    } else if (id == kColor) {
        RECT r;
        GetControlRect(id, &r);
        a->EraseRect(r);
        const RECT inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        // A colour of 0 leaves just the frame; 5 fills with palette entry 4.
        if (color > 0) a->FillRectColor(inner, color - 1);
        a->FrameRect(inner);
    } else {
        CStdDlg::DrawControl(id);
    }
}

// DrawControl has already checked that there is an artist, so it is used here without a test.
void CMeterDlg::DrawStrip() {
    CArtist* a = GetArtist();
    a->PushFont();
    const FontRef& ui = g_draw.standardFontRefs[0];
    for (int cell = 0; cell < Meter::kPresetCount; ++cell) {
        const RECT r = CellRect(cell);
        a->EraseRect(r);
        a->FrameRect(r);
        const int mid = (r.left + r.right) / 2;
        if (cell < 2) {
            a->SetMusicFont(kMeterGlyphSize);
            a->DrawChar(r.left + 6, r.top + 16, cell == 0 ? kCommonGlyph : kCutGlyph);
        } else {
            // The numbers come from SetPreset on a blank signature, so a cell shows what choosing
            // it will give.
            Meter m{};
            m.SetPreset(cell, false);
            a->SetFont(ui.face, 7, 1);
            a->DrawTextCentered(mid, r.top + 10, std::to_string(m.GetNumerator()).c_str());
            a->DrawTextCentered(mid, r.top + 19, std::to_string(m.GetDenominator()).c_str());
        }
    }
    // Inverted last, since drawing the cell again would wipe the mark; -1 marks none.
    if (selected >= 0 && selected < Meter::kPresetCount) {
        RECT r = CellRect(selected);
        a->InvertRect(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
    }
    a->PopFont();
}

// ---- the large signature ----------------------------------------------------------------------

int CHollywoodDlg::TrackCount() const {
    // The stored count is held to the size of the trackShown array, and it is 0 without a style,
    // so loops and row tests based on it stay inside the array.
    return style ? std::clamp<int>(style->trackCount, 0, HollywoodStyle::kTracks) : 0;
}

void CHollywoodDlg::InitControls() {
    grid.Init(this, kGrid, kScroll, 3, TrackCount(), 50, kRowHeight, 1, kHeaderHeight);
    const std::int16_t widths[3] = {20, 156, 50};
    grid.SetColumnWidths(widths);
    grid.SetColumn(1, -1, kTrackTitle, 0);
    grid.SetColumn(2, 0, kShowTitle, 0);
    AttachGrid(&grid, kHeaderHeight);
    for (int i = 0; i < 5; ++i) {
        const auto& f = kStyleFields[i];
        const int v = style ? StyleValue(*style, i) : f.minimum;
        SetupNumericField(f.id, kFormatInteger, std::clamp(v, f.minimum, f.maximum), f.minimum, f.maximum, false);
    }
}

void CHollywoodDlg::SetScrollPos(int id, int pos) {
    CStdDlg::SetScrollPos(id, pos);
    // The grid is not scrolled until the dialog is ready, though the base still gets the position.
    if (id == kScroll && ready) grid.ScrollTo(pos);
}

void CHollywoodDlg::DrawControl(int id) {
    if (id == kGrid) grid.Draw(1);
    else CStdDlg::DrawControl(id);
}

void CHollywoodDlg::DrawGridCell(int row, int column) {
    CArtist* a = GetArtist();
    if (!a || !style || row < 0 || row >= TrackCount()) return;
    // A negative column stands for the whole row, which is drawn by calling this once per column.
    if (column < 0) {
        for (int c = 0; c < 3; ++c) DrawGridCell(row, c);
        return;
    }
    RECT cell;
    const int mid = grid.GetCellRect(row, column, &cell);
    a->EraseRect(cell);
    const int baseline = cell.bottom - 4;
    if (column == 0) {
        a->DrawTextRight(cell.right - 3, baseline, std::to_string(row + 1).c_str());
    } else if (column == 1) {
        CTrack* track = style->score ? style->score->GetTrack(row) : nullptr;
        char name[CTrack::kNameLength + 16] = {};
        if (track) a->DrawText(cell.left + 3, baseline, track->GetName(name, false));
    } else if (style->trackShown[row]) {
        // A check mark.
        const int y = (cell.top + cell.bottom) / 2;
        a->Line(mid - 5, y, mid - 2, y + 4);
        a->Line(mid - 2, y + 4, mid + 5, y - 4);
    }
}

// The first row pressed decides the state for the whole drag: starting on a shown track hides each
// row the mouse reaches, starting on a hidden one shows them. Only the press has to be in column
// 2. The loop runs at least once, so a short click works too.
void CHollywoodDlg::TrackSwitches() {
    int row = -1, column = -1;
    grid.CellUnderPointer(&row, &column, nullptr);
    if (column != 2 || row < 0 || row >= TrackCount()) return;
    const std::uint8_t state = style->trackShown[row] ? 0 : 1;
    bool beeped = false;
    int last = -1;
    do {
        grid.CellUnderPointer(&row, &column, nullptr);
        // Rows scrolled out of view and the row just handled are skipped, so resting the mouse on
        // a row does not redraw it over and over.
        if (row < 0 || row >= TrackCount() || row < grid.topRow || row >= grid.topRow + grid.visibleRows ||
            row == last)
            continue;
        last = row;
        style->trackShown[row] = state;
        // At least one track has to stay shown. The row that would clear the last switch is turned
        // on again, with one beep per drag.
        if (std::none_of(style->trackShown, style->trackShown + TrackCount(), [](std::uint8_t s) { return s != 0; })) {
            style->trackShown[row] = 1;
            if (!beeped) WarningBeep();
            beeped = true;
        }
        DrawGridCell(row, 2);
    } while (fw::MouseLoopStep(50));
}

void CHollywoodDlg::OnControl(int id) {
    if (id == kGrid && style) {
        TrackSwitches();
    } else if (id == IDOK && style) {
        // The numbers are collected first and written in a second loop, so one that is out of
        // range leaves the five stored values untouched.
        std::int16_t values[5];
        for (int i = 0; i < 5; ++i) {
            const auto& f = kStyleFields[i];
            char text[32] = {};
            GetText(f.id, text);
            const int v = text[0] ? GetInt(f.id) : f.minimum;
            if (v < f.minimum || v > f.maximum) {
                WarningBeep();
                GotoControl(f.id);
                SelectAllText(f.id);
                // The base hears of the field instead of IDOK, which keeps the dialog open.
                CStdDlg::OnControl(f.id);
                return;
            }
            values[i] = std::int16_t(v);
        }
        for (int i = 0; i < 5; ++i) rec::Put<std::int16_t>(style->words, kFirstValueWord + 2 * i, values[i]);
    }
    CStdDlg::OnControl(id);
}
