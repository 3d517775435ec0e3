/*
 * Runs the dialog that sets up a sign standing for a run of bars: a thick bar with end strokes, a
 * number and an optional bar range, shown in a live preview. The look is kept in the record's
 * flags, fill byte and distance; InitControls loads them into the controls, and ReadControls
 * writes them back whenever a control changes or OK is accepted. Dragging in the preview writes
 * the record directly. HitHandle repeats the geometry of DrawPreview and NumberBaseline, so
 * positions changed in one must be changed in the others.
 */
#include "edit/MultiBarDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Window.h"
#include "model/Record.h"
#include "platform/Artist.h"
#include "platform/Port.h"

namespace {
// The preview's staff: five lines (bits 6-10 of the line mask) 7 apart, reaching 26 past the
// area on each side.
constexpr int kLineMask = 1984, kMultiBarLineGap = 7, kStaffOverhang = 26;
constexpr int kThinPen = 20, kThickPen = 80;
constexpr int kEndStroke = 7, kJazzRise = 7;

// Works on its own copy of the font, so the stored font keeps its size; the division drops the
// fraction, so 24 becomes 28 and 10 becomes 11.
FontRef ScaledSevenSixths(FontRef f) {
    f.size = std::uint16_t(f.size * 7 / 6);
    return f;
}
}  // namespace

// The distance is a signed 16-bit value in the record, and the preview shows 20 of its units as
// one pixel.
int CMultiBarDlg::Distance() const { return rec::Get<std::int16_t>(record, kNumberDistance); }
void CMultiBarDlg::SetDistance(int v) { rec::Put<std::int16_t>(record, kNumberDistance, std::int16_t(v)); }

void CMultiBarDlg::InitControls() {
    // Only the field gets the clamped value; count itself changes when ReadControls runs.
    SetupNumericField(kCount, kFormatInteger, std::clamp(count, 1, kMaxCount), 1, kMaxCount, false);
    if (editing) HideControl(kCount);
    const std::uint8_t f = Flags();
    SetCheck(kNormal, !(f & kJazzBit));
    SetCheck(kJazz, (f & kJazzBit) != 0);
    SetCheck(kShowRange, (f & kRangeBit) != 0);
    SetCheck(kBelow, (f & kBelowBit) != 0);
    const int ends = (f >> kEndsShift) & 3;
    SetCheck(kThin, ends == 0);
    // End style 3 is shown as thick, like 1, and ReadControls then stores it as 1.
    SetCheck(kThick, ends == 1 || ends == 3);
    SetCheck(kNoEnds, ends == 2);
    SetCheck(kShowCount, !(f & kHideCountBit));
    // A fill outside 10-100 is replaced by 80 in the record itself, so the preview's margins are
    // computed from a usable value from the first drawing on.
    if (record[kFillByte] < 10 || record[kFillByte] > 100) record[kFillByte] = 80;
    SetupNumericField(kFill, kFormatInteger, record[kFillByte], 10, 100, false);
    AddDrawnControl(kPreview, 1);
}

void CMultiBarDlg::ReadControls() {
    // Only the bits this dialog owns are cleared, so other flag bits pass through unchanged. With
    // neither thick nor no-ends checked, the end style stays 0, which is thin.
    std::uint8_t f = Flags() & std::uint8_t(~(kJazzBit | kRangeBit | kBelowBit | (3 << kEndsShift) | kHideCountBit));
    if (GetCheck(kJazz)) f |= kJazzBit;
    if (GetCheck(kShowRange)) f |= kRangeBit;
    if (GetCheck(kBelow)) f |= kBelowBit;
    if (GetCheck(kThick)) f |= std::uint8_t(1 << kEndsShift);
    else if (GetCheck(kNoEnds)) f |= std::uint8_t(2 << kEndsShift);
    if (!GetCheck(kShowCount)) f |= kHideCountBit;
    SetFlags(f);
    // Clamped before the cast, since a typed 300 would otherwise wrap to 44 in the byte.
    record[kFillByte] = std::uint8_t(std::clamp<int>(GetNumericField(kFill), 10, 100));
    if (!editing) count = GetNumericField(kCount);
}

void CMultiBarDlg::RedrawPreview() {
    if (CWnd* c = GetDlgItem(kPreview)) {
        c->Invalidate();
        c->UpdateWindow();
    }
}

void CMultiBarDlg::OnControl(int id) {
    if (id == IDOK) {
        // The count field is hidden while editing, so the range check applies only to a new sign.
        // A count out of range returns before the base class sees the OK, and puts the user back
        // in the field.
        const int typed = editing ? count : GetNumericField(kCount);
        if (!editing && (typed < 1 || typed > kMaxCount)) {
            GotoControl(kCount);
            return;
        }
        ReadControls();
    } else if (id == kPreview) {
        // A press in the preview (the dialog sends it while the button is down).
        POINT p;
        GetPortMousePos(&p);
        TrackPreviewMouse(p);
        return;
    } else if (id == kFont) {
        ChooseFontRef(&numberFont);
        RedrawPreview();
    } else if (id != IDCANCEL) {
        // Any other control has its new state read into the record first, because the preview
        // draws the flags and fill from there.
        ReadControls();
        RedrawPreview();
    }
    CStdDlg::OnControl(id);
}

void CMultiBarDlg::DrawControl(int id) {
    if (id == kPreview) DrawPreview(false);
    else CStdDlg::DrawControl(id);
}

// The area has a fixed width centred in the control, so a fill percentage covers the same number
// of pixels however wide the control is.
RECT CMultiBarDlg::PreviewArea() {
    RECT r;
    GetControlRect(kPreview, &r);
    const int cx = (r.left + r.right) / 2;
    return RECT{cx - kHalfArea, r.top, cx + kHalfArea, r.bottom};
}

// Above the staff the baseline is simply raised: a distance of 100 gives cy - 24. Below it, ascent
// less descent is added as well, so that the digits hang under the staff instead of rising into
// it.
int CMultiBarDlg::NumberBaseline(int cy) {
    CArtist* a = GetArtist();
    FontMetrics16 fm;
    if (a) {
        a->PushFont();
        a->SetFontRef(ScaledSevenSixths(numberFont));
        a->GetFontMetrics(&fm);
        a->PopFont();
    }
    if (Flags() & kBelowBit) return cy + Distance() / 20 + 21 + fm.ascent - fm.descent;
    return cy - (Distance() / 20 + 19);
}

void CMultiBarDlg::DrawPreview(bool dragging) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT control;
    GetControlRect(kPreview, &control);
    const RECT area = PreviewArea();
    const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    const int width = area.right - area.left;
    a->PushFont();
    a->EraseRect(control);
    const std::uint8_t f = Flags();
    // The unfilled part is split between both sides: a width of 200 and a fill of 80 leave a
    // margin of 20 at each end.
    const int margin = width * (100 - record[kFillByte]) / 200;
    const int lx = area.left + margin, rx = area.right - margin;
    // Screen y grows downward, so the jazz form slopes up from left to right, its ends 14 pixels
    // apart in height.
    const int ly = (f & kJazzBit) ? cy + kJazzRise : cy;
    const int ry = (f & kJazzBit) ? cy - kJazzRise : cy;
    // Six lines one pixel apart make up the thickness of the bar.
    for (int o = -3; o <= 2; ++o) a->Line(lx, ly + o, rx, ry + o);
    // While the sign is edited, the count field is hidden and the number comes from the member;
    // otherwise it comes from the field as it stands.
    const int n = (dragging || editing) ? count : GetNumericField(kCount);
    if (!(f & kHideCountBit)) {
        a->SetFontRef(ScaledSevenSixths(numberFont));
        a->DrawNumberCentered(cx, NumberBaseline(cy), n);
    }
    if (f & kRangeBit) {
        a->SetFontRef(ScaledSevenSixths(rangeFont));
        FontMetrics16 fm;
        a->GetFontMetrics(&fm);
        char text[64];
        // firstNumber counts the bars before the range: with 4 and a count of 3 the text is "5 -
        // 7".
        std::snprintf(text, sizeof text, "%d - %d", firstNumber + 1, firstNumber + n);
        // The range takes the side of the staff opposite the number, at the same distance, so the
        // two do not collide.
        const int y = (f & kBelowBit) ? cy - (Distance() / 20 + 19) : cy + Distance() / 20 + 21 + fm.ascent - fm.descent;
        a->DrawTextCentered(cx, y, text);
    }
    const int ends = (f >> kEndsShift) & 3;
    if (ends != 2) {
        const int pen = ends == 0 ? kThinPen : kThickPen;
        a->LineWidth(lx, ly - kEndStroke, lx, ly + kEndStroke, pen);
        a->LineWidth(rx, ry - kEndStroke, rx, ry + kEndStroke, pen);
    }
    a->SetPenWidth(kThinPen);
    for (int line = 0; line < 16; ++line) {
        if (!(kLineMask & (1 << line))) continue;
        // Bit 8 is the middle line at cy, so the five lines run from cy - 14 to cy + 14, the same
        // span as the bar lines drawn below.
        const int y = cy + (line - 8) * kMultiBarLineGap;
        a->Line(area.left - kStaffOverhang, y, area.right + kStaffOverhang, y);
    }
    a->Line(area.left, cy - 2 * kMultiBarLineGap, area.left, cy + 2 * kMultiBarLineGap);
    a->Line(area.right, cy - 2 * kMultiBarLineGap, area.right, cy + 2 * kMultiBarLineGap);
    a->PopFont();
}

// Returns 0 for the left end, 1 for the right end, 2 for the number, or -1 for none. Each handle
// is a square reaching kHandle to either side of its point, and the lowest index wins where they
// overlap.
int CMultiBarDlg::HitHandle(POINT at) {
    const RECT area = PreviewArea();
    const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    const int width = area.right - area.left;
    const int margin = width * (100 - record[kFillByte]) / 200;
    const bool jazz = (Flags() & kJazzBit) != 0;
    int numberY = cy - (Distance() / 20 + 21);
    if (Flags() & kBelowBit) {
        FontMetrics16 fm;
        if (CArtist* a = GetArtist()) {
            a->PushFont();
            a->SetFontRef(ScaledSevenSixths(numberFont));
            a->GetFontMetrics(&fm);
            a->PopFont();
        }
        numberY = cy + Distance() / 20 + 21 + fm.ascent;
    }
    const POINT handles[3] = {{area.left + margin, jazz ? cy + kJazzRise : cy},
                              {area.right - margin, jazz ? cy - kJazzRise : cy},
                              {cx, numberY}};
    for (int h = 0; h < 3; ++h)
        if (std::abs(at.x - handles[h].x) <= kHandle && std::abs(at.y - handles[h].y) <= kHandle) return h;
    return -1;
}

// Holds control in its own mouse loop until MouseLoopStep ends it. A press that hits no handle
// changes nothing.
void CMultiBarDlg::TrackPreviewMouse(POINT at) {
    const int handle = HitHandle(at);
    if (handle < 0) return;
    if (!editing) count = GetNumericField(kCount);
    const RECT area = PreviewArea();
    const int cx = (area.left + area.right) / 2;
    const int width = area.right - area.left;
    int lastY = at.y;
    SetCapture();
    while (fw::MouseLoopStep()) {
        POINT p;
        fw::GetCursorPos(&p);
        ScreenToClient(&p);
        int x = std::clamp<int>(p.x, area.left, area.right);
        // Each end stops kEndGap short of the centre, so the two cannot cross.
        if (handle == 0) x = std::min(x, cx - kEndGap);
        if (handle == 1) x = std::max(x, cx + kEndGap);
        if (handle == 2) {
            // Away from the bar grows the distance: upward above the staff, downward below.
            const int away = (Flags() & kBelowBit) ? p.y - lastY : lastY - p.y;
            // One pixel of movement adds 20 units, matching the division by 20 in the drawing, so
            // the number follows the mouse. Moving lastY along makes each step count only the
            // movement since the previous one.
            SetDistance(Distance() + 20 * away);
            lastY = p.y;
        } else {
            const int margin = handle == 0 ? x - area.left : area.right - x;
            // The inverse of the margin formula in DrawPreview: a margin of 20 in a width of 200
            // gives a fill of 80. Both ends share the one value, so dragging either moves the
            // other symmetrically.
            const int fill = std::clamp(100 - margin * 200 / width, 10, 100);
            record[kFillByte] = std::uint8_t(fill);
            // The field must follow the drag, since the next ReadControls copies it back over the
            // record's fill. It is set up again only when the value differs.
            if (fill != GetNumericField(kFill)) SetupNumericField(kFill, kFormatInteger, fill, 10, 100, false);
        }
        RedrawPreview();
    }
    // The capture is released only if this dialog still holds it, as another window may have taken
    // it during the loop.
    if (CWnd::GetCapture() == this) ReleaseCapture();
    RedrawPreview();
}
