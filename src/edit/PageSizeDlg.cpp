/*
 * Keeps three holders of the page size in step: the edit fields, the dialog's paper, margins and
 * stored size, and the document. A change to any of these values goes through Apply, which reads
 * the fields back with ReadFields, writes the document and recalculates the score. Code that sets
 * the paper or margins itself must therefore call ShowFields before Apply, or the old field
 * numbers win. Drawing feeds the state too: the ruler records the tick positions that clicks are
 * measured against, and the preview brings the shown page back into range.
 */
#include "edit/PageSizeDlg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "edit/Transcriber.h"
#include "framework/Arith.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "framework/Messages.h"
#include "framework/Window.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {

// The order is shared by every six-value array here: width, height, left, top, right, bottom.
// ReadFields also relies on it to tell horizontal margins (2, 4) from vertical ones (3, 5).
constexpr int kPageFields[] = {CPageSizeDlg::kWidth, CPageSizeDlg::kHeight, CPageSizeDlg::kLeft,
                           CPageSizeDlg::kTop,   CPageSizeDlg::kRight,  CPageSizeDlg::kBottom};
constexpr int kPageWhite = 7;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CPageSizeDlg::CPageSizeDlg(CZelDoc& doc) : doc(doc) {}

// Each interval is half open, so a click on a tick belongs to the interval after it. Until the
// ruler has been drawn every tick is 0, no interval holds x and the result is -1.
int CPageSizeDlg::StoredSizeAt(int x, const int (&ticks)[kTicks]) {
    for (int t = 1; t < kTicks; ++t) {
        const int from = ticks[t - 1], to = ticks[t];
        if (x < from || x >= to || to <= from) continue;
        const int quarter = (x - from) * 4 / (to - from);  // 0 the first quarter before the tick
        // With ticks at 0 and 40, x = 10 lies in quarter 1 of the first interval and gives 0 + 5 +
        // 10 = 15. The last two quarters of the ruler would give 140 and 145, so they are held at
        // 135.
        return std::clamp((t - 1) * kTickStep + kMinStored + (quarter + 1) * 5, kMinStored, kMaxStored);
    }
    return -1;
}

int CPageSizeDlg::PageCount() const {
    const CScore* score = doc.GetScore();
    return score ? score->GetPageCount() : 0;
}

void CPageSizeDlg::InitControls() {
    AddDrawnControl(kPreview, 0);
    AddDrawnControl(kRuler, 0);
    stored = std::clamp(doc.GetScoreSize(), kMinStored, kMaxStored);
    orientation = doc.landscape ? 1 : 0;
    tile = doc.GetScore() ? doc.GetScore()->tilePages : 0;
    // The paper as it comes out of the printer: the page setup at the score size.
    const RECT scaled = doc.GetScaledPageRect();
    // The scaled rectangle is in points; 20 twentieths make one point.
    paper = {0, 0, (scaled.right - scaled.left) * 20, (scaled.bottom - scaled.top) * 20};
    const RECT m = doc.GetMargins();
    const int size = doc.GetScoreSize();
    // The margins are brought to the score size like the paper: 1440 at size 80 becomes 1152.
    margins = {MulDiv(m.left, size, 100), MulDiv(m.top, size, 100), MulDiv(m.right, size, 100),
               MulDiv(m.bottom, size, 100)};
    for (int id : {kSmall, kMedium, kStandard}) HideControl(id);
    SetupSlider(kSlider, kMinStored, kMaxStored, kSliderPage);
    SendDlgItemMessage(kSlider, TBM_SETPAGESIZE, 0, LPARAM(kSliderPage));
    SetSliderPos(kSlider, stored);
    ShowPercent(stored);
    SetCheck(kTile, tile != 0);
    SetCheck(kPortrait, orientation == 0);
    SetCheck(kLandscape, orientation == 1);
    SetCheck(kRelayout, g_edit.relayoutOnPageSize != 0);
    ShowFields();
    ShowUnits();
    EnablePaging();
    GotoControl(kWidth);
}

// Writes the paper and margins into the fields, replacing whatever was typed there. The earlier
// value of initialising is put back rather than cleared, so a caller that had set it keeps it set.
void CPageSizeDlg::ShowFields() {
    const std::int32_t values[] = {paper.right, paper.bottom, margins.left, margins.top, margins.right, margins.bottom};
    const std::uint8_t was = initialising;
    initialising = 1;
    // The fields take any number; what is out of range is refused when it is read.
    for (int k = 0; k < 6; ++k)
        SetupNumericField(kPageFields[k], kFormatHundredths, TwipsToDisplayUnits(values[k]), -32768, 32767, false);
    initialising = was;
}

void CPageSizeDlg::ShowUnits() {
    const char* name = GetUnitsName();
    for (int id = kFirstUnitLabel; id <= kLastUnitLabel; ++id) SetText(id, name);
    SetCheck(kInches, !MetricUnits());
    SetCheck(kCentimetres, MetricUnits());
}

void CPageSizeDlg::ShowPercent(int value) {
    char text[16];
    // A stored size of 85 reads as 100%.
    std::snprintf(text, sizeof text, "%d%%", value + kShownOffset);
    SetText(kPercent, text);
}

// With no score the page count is 0 and both buttons are off.
void CPageSizeDlg::EnablePaging() {
    EnableControl(kPrevPage, previewPage > 0);
    EnableControl(kNextPage, previewPage + 1 < PageCount());
}

// Paper and margins are assigned only after every check has passed, so a failed read leaves the
// last good values. An unfinished entry during typing returns false with refused at 0, without a
// beep or a move of the focus.
bool CPageSizeDlg::ReadFields(bool forOk) {
    std::int32_t v[6];
    for (int k = 0; k < 6; ++k) v[k] = GetMeasureField(kPageFields[k]);
    // A side past the paper's limit is refused at once; the rest (a side below one unit, a
    // margin below 0 or past half the paper, as while a number is being typed) only on OK:
    // until then nothing is applied.
    int bad = v[0] > kMaxWidth ? kWidth : v[1] > kMaxHeight ? kHeight : 0;
    bool incomplete = false;
    if (!bad) {
        int wrong = v[0] < DisplayUnitsToTwips(1) ? kWidth : v[1] < DisplayUnitsToTwips(1) ? kHeight : 0;
        for (int k = 2; k < 6 && !wrong; ++k) {
            // Left and right are held to half the width, top and bottom to half the height: on
            // paper 12240 wide a side margin may reach 6120.
            const std::int32_t half = (k == 2 || k == 4 ? v[0] : v[1]) / 2;
            if (v[k] < 0 || v[k] > half) wrong = kPageFields[k];
        }
        if (forOk) bad = wrong;
        else incomplete = wrong != 0;
    }
    refused = bad;
    if (bad) {
        WarningBeep();
        GotoControl(bad);
        return false;
    }
    if (incomplete) return false;
    paper = {0, 0, v[0], v[1]};
    margins = {v[2], v[3], v[4], v[5]};
    return true;
}

// The document's page setup is written before the test for unchanged values, so only the score's
// recalculation is skipped. OK passes live as false and recalculates even when nothing differs.
bool CPageSizeDlg::Apply(bool live) {
    if (!ReadFields(!live)) return false;
    CScore* score = doc.GetScore();
    doc.landscape = std::uint8_t(orientation);
    // The paper and margins kept at score size 100, then the page setup at the score size.
    doc.unscaledPageSetup.SetPaperSizeTwips(paper.right, paper.bottom);
    doc.unscaledPageSetup.SetMarginsTwips(margins.left, margins.top, margins.right, margins.bottom);
    doc.SetScoreSize(stored);
    if (live && stored == appliedStored && SameRect(paper, appliedPaper) && SameRect(margins, appliedMargins))
        return true;
    if (score) {
        if (g_preferences.Byte(Preferences::kWrap) == 0) score->FitPagesToHeight(false);
        doc.RecalcPageGeometry(true, true);
        if (g_edit.relayoutOnPageSize) score->RecalcLayout(0);
        doc.InvalidatePanes();
    }
    appliedStored = stored;
    appliedPaper = paper;
    appliedMargins = margins;
    if (live) RedrawPreview();
    return true;
}

void CPageSizeDlg::RedrawPreview() {
    if (CWnd* w = GetDlgItem(kPreview)) w->Invalidate();
}

void CPageSizeDlg::OnControl(int id) {
    switch (id) {
    case IDOK:
        if (!Apply(false)) {
            // The dialog stays, the focus on the refused field.
            CStdDlg::OnControl(refused);
            return;
        }
        // The tile flag stays in the dialog until OK; ticking its box changes nothing in the
        // score.
        if (CScore* score = doc.GetScore()) score->tilePages = tile;
        break;
    case kWidth: case kHeight: case kLeft: case kTop: case kRight: case kBottom:
        Apply(true);
        break;
    case kTile:
        tile = tile ? 0 : 1;
        SetCheck(kTile, tile != 0);
        break;
    case kRuler: {
        POINT pt;
        GetPortMousePos(&pt);
        const int at = StoredSizeAt(pt.x, tickX);
        if (at >= 0) {
            stored = at;
            SetSliderPos(kSlider, stored);
            ShowPercent(stored);
            Apply(true);
        }
        break;
    }
    case kSlider:
        ShowPercent(GetSliderPos(kSlider));
        // Letting go of the slider where it stood applies nothing.
        if (GetSliderPos(kSlider) != stored) {
            stored = GetSliderPos(kSlider);
            Apply(true);
        }
        break;
    case kPortrait:
    case kLandscape: {
        const int now = id == kLandscape ? 1 : 0;
        // The fields are read first so that numbers just typed are turned as well. If they cannot
        // be taken, the orientation stays and the radios below are set back to it.
        if (now != orientation && ReadFields(false)) {
            orientation = now;
            // Turning swaps the sides, 12240 x 15840 becoming 15840 x 12240, and the margins trade
            // left with top and right with bottom.
            paper = {0, 0, paper.bottom, paper.right};
            margins = {margins.top, margins.left, margins.bottom, margins.right};
            ShowFields();
            Apply(true);
        }
        SetCheck(kPortrait, orientation == 0);
        SetCheck(kLandscape, orientation == 1);
        break;
    }
    case kPrevPage:
    case kNextPage:
        // The inner max keeps the upper bound at 0 when there are no pages, since clamp needs its
        // bounds in order.
        previewPage = std::clamp(previewPage + (id == kNextPage ? 1 : -1), 0, std::max(0, PageCount() - 1));
        RedrawPreview();
        break;
    case kRelayout:
        g_edit.relayoutOnPageSize = g_edit.relayoutOnPageSize ? 0 : 1;
        SetCheck(kRelayout, g_edit.relayoutOnPageSize != 0);
        break;
    case kPrinterPaper:
        doc.InitPageSetup(true);
        doc.SetScoreSize(stored);
        {
            const RECT scaled = doc.GetScaledPageRect();
            paper = {0, 0, (scaled.right - scaled.left) * 20, (scaled.bottom - scaled.top) * 20};
            const RECT m = doc.unscaledPageSetup.GetMarginsTwips();
            margins = m;
        }
        ShowFields();
        Apply(true);
        // Apply leaves the preview alone when the values equal those last applied, so it is
        // redrawn here in any case.
        RedrawPreview();
        break;
    case kInches:
    case kCentimetres: {
        const bool metric = id == kCentimetres;
        if (metric != MetricUnits()) {
            std::int32_t v[6];
            // The fields must be read before the unit changes: 8.50 inches is 12240, shown
            // afterwards as 21.59 centimetres. Read later, the 8.50 would count as centimetres.
            // The values are not checked, so an unfinished entry survives the switch.
            for (int k = 0; k < 6; ++k) v[k] = GetMeasureField(kPageFields[k]);
            g_preferences.SetByte(Preferences::kMetric, metric ? 1 : 0);
            const std::uint8_t was = initialising;
            initialising = 1;
            for (int k = 0; k < 6; ++k)
                SetupNumericField(kPageFields[k], kFormatHundredths, TwipsToDisplayUnits(v[k]), -32768, 32767, false);
            initialising = was;
        }
        ShowUnits();
        break;
    }
    default: break;
    }
    // Applying a change can alter the number of pages, so the paging buttons are set again after
    // every control.
    EnablePaging();
    CStdDlg::OnControl(id);
}

// While the slider is dragged only the percentage follows; the score is recalculated when
// OnControl gets the final position.
void CPageSizeDlg::OnControlTrack(int id) {
    if (id == kSlider) ShowPercent(GetSliderPos(kSlider));
}

void CPageSizeDlg::DrawControl(int id) {
    if (id == kRuler) DrawRuler();
    else if (id == kPreview) DrawPreview();
    else CStdDlg::DrawControl(id);
}

void CPageSizeDlg::DrawRuler() {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(kRuler, &r);
    a->EraseRect(r);
    // One less than the width puts the last tick on the last pixel inside the control. Multiplying
    // before dividing keeps rounding from adding up from tick to tick.
    const int width = int(r.right - r.left) - 1;
    for (int t = 0; t < kTicks; ++t) {
        const int x = int(r.left) + t * width / (kTicks - 1);
        tickX[t] = x;
        a->Line(x, int(r.top), x, int(r.top) + 4);
        char text[8];
        std::snprintf(text, sizeof text, "%d", t * kTickStep);
        a->DrawTextCentered(x, int(r.bottom) - 1, text);
    }
}

void CPageSizeDlg::DrawPreview() {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT frame;
    GetControlRect(kPreview, &frame);
    a->EraseRect(frame);
    a->FrameRect(frame);
    // The paper in points, at the largest percentage up to 100 at which it fits the frame.
    const int w = std::max<int>(1, paper.right / 20), h = std::max<int>(1, paper.bottom / 20);
    const int roomX = int(frame.right - frame.left) - kPreviewInset, roomY = int(frame.bottom - frame.top) - kPreviewInset;
    int pct = 100;
    while (pct > 1 && (MulDiv(w, pct, 100) > roomX || MulDiv(h, pct, 100) > roomY)) --pct;
    // Paper of 612 x 792 points with room for 200 x 260 ends at 32 percent, 196 x 253, because 33
    // percent would be 202 wide. The minimum of 1 keeps very narrow paper visible.
    const int pw = std::max(1, MulDiv(w, pct, 100)), ph = std::max(1, MulDiv(h, pct, 100));
    const int x = int(frame.left + frame.right - pw) / 2, y = int(frame.top + frame.bottom - ph) / 2;
    const RECT page{x, y, x + pw, y + ph};
    a->FillRectColor(page, kPageWhite);
    CScore* score = doc.GetScore();
    // A recalculation may have left fewer pages than the one shown.
    previewPage = std::clamp(previewPage, 0, std::max(0, PageCount() - 1));
    // Without a page, a port or a picture, the preview stays a blank sheet of the right
    // proportions.
    if (CPage* shown = score ? score->GetPage(previewPage) : nullptr; shown && g_draw.currentPort) {
        CBitmap picture;
        if (DrawPageToPicture(shown, picture)) {
            const RECT source = shown->GetPaperRect();
            // Declared after the bitmap and so destroyed before it, since GDI does not delete a
            // bitmap that is still selected into a DC.
            CDC memory;
            memory.CreateCompatibleDC(g_draw.currentPort);
            memory.SelectObject(&picture);
            g_draw.currentPort->SetStretchBltMode(HALFTONE);
            g_draw.currentPort->StretchBlt(x, y, pw, ph, &memory, 0, 0, int(source.right - source.left),
                                           int(source.bottom - source.top), SRCCOPY);
        }
    }
    // Drawn after the picture, which would otherwise cover the outline.
    a->FrameRect(page);
    previewRect = page;
    previewPercent = pct;
    // What has been drawn counts as applied, so a later live Apply with the same values does not
    // recalculate the score.
    appliedStored = stored;
    appliedPaper = paper;
    appliedMargins = margins;
}
