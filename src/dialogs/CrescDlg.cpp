/*
 * Edits a hairpin's seven playback values by three routes that share the points array: typed
 * fields, the marking pictures and strokes on a drawn curve. The fields are read into points
 * before a stroke or a marking changes them, and the result is shown back in the fields. A stroke
 * runs press, move, release; freehand and line strokes reach points only at release. The points go
 * to the record on OK, whereas markings, font, play kind and flags are written as they are chosen.
 */
#include "dialogs/CrescDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/PlaybackDlgUtil.h"
#include "framework/Window.h"
#include "model/BarItem.h"
#include "model/PlaybackMarks.h"
#include "model/Record.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"

namespace {
constexpr std::uint8_t kNoPlayBit = CBarItem::kFlag8Bit1;
constexpr int kTextBytes = 15;
constexpr int kAxisColor = 3;
constexpr UINT kMousePollMs = 20;
}  // namespace

CCrescDlg::CCrescDlg(CCresc* cresc, int* scope, int port, const char* instrument)
    : cresc(cresc), scope(scope), port(port), instrument(instrument ? instrument : "") {
    for (int i = 0; i < kPoints; ++i) points[i] = std::uint8_t(cresc->GetCurveValue(i));
}

CCrescDlg::~CCrescDlg() = default;

void CCrescDlg::TrackCurve() {
    // The press on the curve, then the pointer while the button stays down.
    POINT pt;
    GetPortMousePos(&pt);
    CurvePress(pt, g_platform.shiftDown != 0);
    while (fw::MouseLoopStep(kMousePollMs)) {
        GetPortMousePos(&pt);
        // strokeLast is clamped to the plot, so a pointer held outside it differs at each poll and
        // CurveMove runs again with the same clamped place.
        if (pt.x != strokeLast.x || pt.y != strokeLast.y) CurveMove(pt);
    }
    GetPortMousePos(&pt);
    CurveRelease(pt);
}

// With middle set, p[3] is an input that must be in place before the call. Divisions drop the
// remainder, so the last step takes up the difference. Start 20, p[3] 80 and end 50 give steps of
// 20 and -10: 20, 40, 60, 80, 70, 60, 50.
void CCrescDlg::Spread(std::uint8_t* p, int start, int end, int startMarking, bool middle) {
    const int remembered = start;
    // Start 90 with marking 11 is lowered to 30 for the steps: towards end 90 each step is 10, so
    // points 1 to 5 become 40 to 80.
    if (startMarking > 10) start = std::max(start / 3, 20);
    p[0] = std::uint8_t(start);
    p[6] = std::uint8_t(end);
    if (middle) {
        const int toMiddle = (p[3] - start) / 3, toEnd = (end - p[3]) / 3;
        p[1] = std::uint8_t(p[0] + toMiddle);
        p[2] = std::uint8_t(p[1] + toMiddle);
        p[4] = std::uint8_t(p[3] + toEnd);
        p[5] = std::uint8_t(p[4] + toEnd);
    } else {
        const int step = (end - start) / 6;
        for (int i = 1; i <= 5; ++i) p[i] = std::uint8_t(start + i * step);
    }
    // TakeMarking reads point 0 as the start when another marking is chosen; a lowered value left
    // here would be cut to a third again.
    if (startMarking > 10) p[0] = std::uint8_t(remembered);
}

// --- geometry ------------------------------------------------------------------------------------

RECT CCrescDlg::PlotRect() {
    RECT r;
    GetControlRect(kCurve, &r);
    // Right and bottom lie just outside the plot, which leaves 256 columns and 148 - 20 = 128
    // rows, one for each value.
    return RECT{r.left + kPlotLeft, r.bottom - kPlotTopAbove, r.left + kPlotLeft + kColumns, r.bottom - kPlotBottomAbove};
}

// The lowest row, bottom - 1, gives 0 and the top row, bottom - 128, gives 127. The drawing code
// uses the inverse, bottom - value - 1.
int CCrescDlg::ValueAt(int y) { return std::clamp<int>(PlotRect().bottom - y - 1, 0, kMaxValue); }

int CCrescDlg::PointX(int point) { return PlotRect().left + kFirstColumn + kColumnStep * point; }

// Keeps x - plot.left within 0 to 255, the range of samples; the stroke code relies on this when
// it indexes the array.
POINT CCrescDlg::ClampToPlot(POINT pt) {
    const RECT p = PlotRect();
    return POINT{std::clamp<LONG>(pt.x, p.left, p.right - 1), std::clamp<LONG>(pt.y, p.top, p.bottom - 1)};
}

// --- fields --------------------------------------------------------------------------------------

void CCrescDlg::ShowPoints() {
    // While this is set, OnControl doesn't read the fields back, so a change notice raised during
    // the fill can't overwrite points from fields not yet filled.
    suspended = true;
    for (int i = 0; i < kPoints; ++i)
        SetupNumericField(kFirstValue + i, kFormatInteger, std::clamp<int>(points[i], kMinValue, kMaxValue), kMinValue,
                          kMaxValue, false);
    suspended = false;
}

bool CCrescDlg::ReadPoints(bool refuse) {
    for (int i = 0; i < kPoints; ++i) {
        int value = 0;
        if (refuse) {
            if (!playdlg::ReadTypedField(*this, kFirstValue + i, kMinValue, kMaxValue, &value)) {
                CStdDlg::OnControl(kFirstValue + i);
                return false;
            }
        } else {
            value = GetNumericField(kFirstValue + i);
        }
        points[i] = std::uint8_t(value);
    }
    return true;
}

void CCrescDlg::RedrawCurve() {
    if (CWnd* w = GetDlgItem(kCurve)) w->Invalidate();
}

void CCrescDlg::InitControls() {
    *scope = 0;
    ShowPoints();
    SetCheck(kPlays, !(cresc->FlagsA() & kNoPlayBit));
    playdlg::ShowScope(*this, kTrackScope, kScoreScope, *scope);
    SetCheck(kVelocityKind, cresc->GetPlayKind() == 0);
    SetCheck(kControllerKind, cresc->GetPlayKind() == 1);
    const int controller = cresc->GetController() > 127 ? 7 : cresc->GetController();
    FillControllerCombo(kController, port, instrument.c_str(), false);
    SelectControllerValue(kController, controller);
    SetCheck(kAllVoices, cresc->IsAllVoices());
    GotoControl(kFirstValue);
    SelectAllText(kFirstValue);
    AddDrawnControl(kStartMarking, 0);
    AddDrawnControl(kEndMarking, 0);
    if (cresc->IsDouble()) AddDrawnControl(kMiddleMarking, 0);
    else EnableControl(kMiddleMarking, false);
    AddDrawnControl(kCurve, 0);
    RECT r;
    GetControlRect(kCurve, &r);
    // PlotRect measures from the control's bottom, so the height is fixed here: with 160 pixels
    // the plot runs from 12 to 140 pixels below the control's top.
    MoveControl(kCurve, RECT{r.left, r.top, r.right, r.top + kCurveHeight});
    char text[kTextBytes + 1] = {};
    std::memcpy(text, cresc->Bytes() + CCresc::kText, kTextBytes);
    SetText(kText, text);
    if (!cresc->IsTextForm()) {
        HideControl(kTextLabel);
        HideControl(kText);
        HideControl(kFont);
    }
}

// Clearing the start or end mark leaves start and end at -1 and the points as they are. Clearing
// the middle mark spreads them again, now straight from point 0 to point 6.
void CCrescDlg::TakeMarking(int picture, int marking) {
    const int at = picture == kStartMarking ? CCresc::kStartMark : picture == kMiddleMarking ? CCresc::kMiddleMark : CCresc::kEndMark;
    marking = std::clamp(marking, 0, playdlg::kMarkings);
    // Stored before the spread, because the start and middle marks are read back from the record
    // for it.
    cresc->PutByte(at, std::uint8_t(marking));
    ReadPoints(false);
    const int velocity = marking > 0 ? playdlg::MarkingVelocity(marking - 1) : 0;
    int start = -1, end = -1;
    if (picture == kStartMarking && marking > 0) {
        start = velocity;
        end = points[6];
    } else if (picture == kEndMarking && marking > 0) {
        start = points[0];
        end = velocity;
    } else if (picture == kMiddleMarking) {
        start = points[0];
        end = points[6];
        // Spread takes the middle value from point 3, so it has to be in place first.
        if (marking > 0) points[3] = std::uint8_t(velocity);
    }
    if (start >= 0 && end >= 0) {
        const bool middle = cresc->IsDouble() && cresc->Byte(CCresc::kMiddleMark) != 0;
        Spread(points, start, end, cresc->Byte(CCresc::kStartMark), middle);
    }
    ShowPoints();
    if (CWnd* w = GetDlgItem(picture)) w->Invalidate();
    RedrawCurve();
}

void CCrescDlg::OnControl(int id) {
    if (id >= kFirstValue && id < kFirstValue + kPoints) {
        if (!suspended) {
            ReadPoints(false);
            RedrawCurve();
        }
        CStdDlg::OnControl(id);
        return;
    }
    switch (id) {
    case IDOK: {
        // A value out of range returns before the base class sees OK and before this case writes
        // to the record.
        if (!ReadPoints(true)) return;
        for (int i = 0; i < kPoints; ++i) cresc->SetCurveValue(i, points[i]);
        cresc->SetController(GetControllerComboValue(kController));
        char text[kTextChars + 1] = {};
        GetText(kText, text);
        std::uint8_t* field = cresc->Bytes() + CCresc::kText;
        // At most 14 characters go into the zeroed 15 bytes, so at least one zero follows the
        // text.
        std::memset(field, 0, kTextBytes);
        std::memcpy(field, text, std::strlen(text));
        break;
    }
    case kVelocityKind: cresc->SetPlayKind(0); break;
    case kControllerKind:
    case kController: cresc->SetPlayKind(1); break;
    case kPlays: cresc->SetFlagsA(std::uint8_t(cresc->FlagsA() ^ kNoPlayBit)); break;
    case kAllVoices: cresc->SetAllVoices(!cresc->IsAllVoices()); break;
    case kTrackScope: *scope = playdlg::ToggleScope(*scope, 1); break;
    case kScoreScope: *scope = playdlg::ToggleScope(*scope, 2); break;
    case kFont: {
        FontRef font = rec::Get<FontRef>(cresc, CCresc::kFont);
        if (ChooseFontRef(&font)) rec::Put<FontRef>(cresc, CCresc::kFont, font);
        break;
    }
    case kCurve: TrackCurve(); break;
    case kStartMarking:
    case kMiddleMarking:
    case kEndMarking: {
        if (id == kMiddleMarking && !cresc->IsDouble()) break;
        const int at = id == kStartMarking ? CCresc::kStartMark : id == kMiddleMarking ? CCresc::kMiddleMark : CCresc::kEndMark;
        // The picker counts markings from 0 and the record from 1, with 0 for none: a stored 5 is
        // passed as 4, a picked 7 is stored as 8, and a returned -1 is stored as 0.
        const int chosen = playdlg::ChooseMarkingUnder(*this, id, playdlg::kMarkings, kMarkingsPerColumn, true,
                                                       cresc->Byte(at) - 1);
        TakeMarking(id, chosen + 1);
        break;
    }
    default: break;
    }
    if (id != IDOK && id != IDCANCEL) {
        SetCheck(kPlays, !(cresc->FlagsA() & kNoPlayBit));
        SetCheck(kVelocityKind, cresc->GetPlayKind() == 0);
        SetCheck(kControllerKind, cresc->GetPlayKind() == 1);
        SetCheck(kAllVoices, cresc->IsAllVoices());
        playdlg::ShowScope(*this, kTrackScope, kScoreScope, *scope);
    }
    CStdDlg::OnControl(id);
}

// --- the curve's mouse ---------------------------------------------------------------------------

void CCrescDlg::ShowValueAt(int y) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", ValueAt(y));
    SetText(kValueShown, text);
}

void CCrescDlg::CurvePress(POINT pt, bool shift) {
    ReadPoints(false);
    pt = ClampToPlot(pt);
    // A height of 0 marks a column the stroke hasn't filled; samples hold client y positions, not
    // values.
    samples.fill(0);
    strokeStart = strokeLast = pt;
    handle = -1;
    const RECT plot = PlotRect();
    for (int i = 0; i < kPoints; ++i) {
        const int x = PointX(i), y = plot.bottom - points[i] - 1;
        // 5 / 2 is 2, so the hit area is the 5 by 5 square that DrawCurve frames. Points lie 36
        // columns apart, so at most one handle matches.
        if (std::abs(pt.x - x) <= kHandle / 2 && std::abs(pt.y - y) <= kHandle / 2) handle = i;
    }
    if (handle >= 0) {
        stroke = Stroke::kHandle;
        // stroke and handle must be set first, since CurveMove acts on them; the point takes the
        // height of the press at once.
        CurveMove(pt);
        return;
    }
    stroke = shift ? Stroke::kLine : Stroke::kFreehand;
    if (stroke == Stroke::kFreehand) samples[std::size_t(pt.x - plot.left)] = pt.y;
    ShowValueAt(pt.y);
    RedrawCurve();
}

void CCrescDlg::CurveMove(POINT pt) {
    if (stroke == Stroke::kNone) return;
    pt = ClampToPlot(pt);
    const RECT plot = PlotRect();
    if (stroke == Stroke::kHandle) {
        const int value = ValueAt(pt.y);
        if (value != points[handle]) {
            points[handle] = std::uint8_t(value);
            suspended = true;
            SetInt(kFirstValue + handle, value);
            suspended = false;
        }
    } else if (stroke == Stroke::kFreehand && pt.x != strokeLast.x) {
        // The columns from the last place towards this one (not this one) take the last height.
        const int step = pt.x > strokeLast.x ? 1 : -1;
        // Movement within one column only updates strokeLast, so the column gets its latest height
        // when the pointer leaves it. Going from column 28 to 33 fills 28 to 32 and so covers
        // column 30, where point 0 is read.
        for (int x = strokeLast.x; x != pt.x; x += step) samples[std::size_t(x - plot.left)] = strokeLast.y;
    }
    strokeLast = pt;
    ShowValueAt(pt.y);
    RedrawCurve();
}

void CCrescDlg::TakeSamples() {
    const RECT plot = PlotRect();
    for (int i = 0; i < kPoints; ++i) {
        // Each point reads a single column: 30, 66, 102 and so on up to 246. A point whose column
        // wasn't drawn keeps its value, so a short stroke changes part of the curve.
        const int y = samples[std::size_t(kFirstColumn + kColumnStep * i)];
        if (y != 0) points[i] = std::uint8_t(std::clamp<int>(plot.bottom - y - 1, 0, kMaxValue));
    }
}

void CCrescDlg::CurveRelease(POINT pt) {
    if (stroke == Stroke::kNone) return;
    CurveMove(pt);
    pt = ClampToPlot(pt);
    const RECT plot = PlotRect();
    if (stroke == Stroke::kLine) {
        POINT a = strokeStart, b = pt;
        // The loop needs the ends ordered left to right, and a line within one column has no width
        // to interpolate over, so it takes the start height. A line from column 40 to 150 crosses
        // 66, 102 and 138 and sets points 1 to 3.
        if (a.x > b.x) std::swap(a, b);
        for (int x = a.x; x <= b.x; ++x)
            samples[std::size_t(x - plot.left)] = a.x == b.x ? a.y : Interpolate(a.x, a.y, b.x, b.y, x);
    }
    if (stroke != Stroke::kHandle) TakeSamples();
    // Ended before the redraw, so DrawCurve shows the points without the stroke's columns or line.
    stroke = Stroke::kNone;
    handle = -1;
    ShowPoints();
    RedrawCurve();
}

bool CCrescDlg::OnSetCursorAt(int x, int y) {
    const RECT plot = PlotRect();
    if (x < plot.left || x >= plot.right || y < plot.top || y >= plot.bottom || !GetDlgItem(kCurve)) return false;
    ShowValueAt(y);
    SetCursorById(202);
    return true;
}

// --- drawing -------------------------------------------------------------------------------------

void CCrescDlg::DrawControl(int id) {
    if (id == kCurve) DrawCurve();
    else if (id == kStartMarking || id == kMiddleMarking || id == kEndMarking) DrawPicture(id);
    else CStdDlg::DrawControl(id);
}

void CCrescDlg::DrawPicture(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    a->EraseRect(r);
    a->FrameRect(r);
    const int at = id == kStartMarking ? CCresc::kStartMark : id == kMiddleMarking ? CCresc::kMiddleMark : CCresc::kEndMark;
    const int marking = cresc->Byte(at);
    if (marking <= 0 || marking > playdlg::kMarkings) return;
    a->SetMusicFont(kPictureGlyphSize);
    const int glyph = playdlg::MarkingGlyph(marking - 1);
    a->DrawGlyph((r.left + r.right - a->GlyphWidth(glyph)) / 2, r.bottom - kPictureBaselineAbove, glyph);
}

void CCrescDlg::DrawCurve() {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(kCurve, &r);
    a->DrawButtonEdge(r, false);
    const RECT plot = PlotRect();
    a->PushColor();
    a->SetPaletteColor(kAxisColor);
    a->Line(plot.left, plot.bottom, plot.left, plot.bottom - kRows);
    a->Line(plot.left, plot.bottom, r.left + kAxisRight, plot.bottom);
    a->SetFont(0, 8, 0);
    // Each label's line uses the same conversion as the points, so a point of 64 lies on the line
    // marked 64.
    for (int v : {0, 32, 64, 96, 127}) {
        const int y = plot.bottom - v - 1;
        a->Line(plot.left, y, r.left + kAxisRight, y);
        char label[8];
        std::snprintf(label, sizeof label, "%d", v);
        a->DrawTextRight(plot.left - 2, y + 4, label);
    }
    // A freehand stroke's columns so far, and a Shift line from its start to the pointer.
    if (stroke == Stroke::kFreehand)
        for (int c = 0; c < kColumns; ++c)
            if (samples[std::size_t(c)] != 0) a->Line(plot.left + c, samples[std::size_t(c)], plot.left + c, plot.bottom);
    if (stroke == Stroke::kLine) a->Line(strokeStart.x, strokeStart.y, strokeLast.x, strokeLast.y);
    a->PopColor();
    for (int i = 0; i < kPoints; ++i) {
        const int x = PointX(i), y = plot.bottom - points[i] - 1;
        a->Line(x, y, x, plot.bottom);
        // Segments are drawn before the squares that cover their ends: the erase below blanks the
        // lines inside this point's square, and the next round does so for the following point.
        if (i + 1 < kPoints) a->Line(x, y, PointX(i + 1), plot.bottom - points[i + 1] - 1);
        const RECT h{x - kHandle / 2, y - kHandle / 2, x + kHandle / 2 + 1, y + kHandle / 2 + 1};
        a->EraseRect(h);
        a->FrameRect(h);
    }
}
