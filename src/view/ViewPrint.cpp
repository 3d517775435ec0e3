// The score view's print run: the zoom at 100 % while it prints, one page per sheet side with
// tiles and odd or even pages, two pages per side, the folded booklet, and the prompt to turn
// the paper over for the back sides.
#include <algorithm>
#include <cstdio>

#include "framework/Arith.h"
#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/FileDialog.h"
#include "framework/StringTable.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PageSetup.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "platform/PrArtist.h"
#include "view/ViewGlobals.h"
#include "view/ViewPrintDialog.h"
#include "view/ViewPreview.h"
#include "view/ZelView.h"

namespace {
constexpr int kTwoUpOverlap = 36;  // points two-up tiles overlap
constexpr const char* kLaserJet = "HP LaserJet";  // printers whose drawing needs the quirk
enum : UINT { kPdfFilterString = 6062, kCannotWriteString = 6063, kCannotOpenPrinterString = 6064,
              kNoPrinterString = 6066, kTurnOverString = 6067 };

// A message with the path or name in place of "%s".
void Tell(UINT id, const std::string& name) {
    std::string text;
    fw::LoadStringResource(id, text);
    // Just the first placeholder is replaced; a text without one is shown as it stands.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// The page count once every page is laid out: the pages an edit left for idle turns may come to
// more or fewer than stand now.
int Pages(CScore* score) {
    if (!score) return 0;
    score->FinishPendingLayout();
    return int(score->GetPageCount());
}
}  // namespace

// Gives the page indexes for the left (first) and right (second) half of a booklet side, counted
// from 0; -1 leaves a half blank. The count is rounded up to whole sheets of four pages, and the
// two halves add up to rounded - 1. Five pages round to 8: side 0 holds -1 and 0, side 1 holds 1
// and -1, side 2 holds -1 and 2, side 3 holds 3 and 4.
void BookletPages(int pageCount, bool blankFirst, int side, int& first, int& second) {
    const int n = pageCount + (blankFirst ? 1 : 0);
    const int rounded = (n + 3) / 4 * 4;
    if (side % 2 == 0) {
        first = rounded - 1 - side;
        second = side;
    } else {
        first = side;
        second = rounded - 1 - side;
    }
    // The blank took place 0, so each page sits one place later. With 7 pages, side 0 starts as 7
    // and 0 and becomes 6 and -1: the last page beside the blank.
    if (blankFirst) {
        --first;
        --second;
    }
    if (first < 0 || first >= pageCount) first = -1;
    if (second < 0 || second >= pageCount) second = -1;
}

// Two sides for each started group of four pages: 5 pages make (5 + 3) / 4 * 2 = 4 sides.
int BookletSides(int pageCount, bool blankFirst) { return (pageCount + (blankFirst ? 1 : 0) + 3) / 4 * 2; }
int TwoUpSides(int pageCount) { return (pageCount + 1) / 2; }

void TwoUpPages(int pageCount, int side, bool oddOnly, bool evenOnly, int& first, int& second) {
    // Both parities chosen leave out nothing.
    if (oddOnly && evenOnly) oddOnly = evenOnly = false;
    // Sides count from 0 and pair neighbouring pages before the parity filter, so a filtered page
    // leaves its half empty and nothing moves up. Side 1 of 5 pages is 2 and 3; with odd pages
    // only it becomes 2 and -1.
    first = 2 * side;
    second = 2 * side + 1;
    // Page numbers count from 1: index 0 is page 1, an odd page.
    auto keep = [&](int index) {
        if (index >= pageCount) return -1;
        if (oddOnly && index % 2 != 0) return -1;
        if (evenOnly && index % 2 == 0) return -1;
        return index;
    };
    first = keep(first);
    second = keep(second);
}

POINT PrintWindowOrigin(const RECT& paper, POINT tileOffset, POINT sheetOffset, POINT printableCorner, int resolution) {
    // The printer's origin lies at the corner of what it can print, its hardware margins inside
    // the sheet: the page's corner goes that far up and left of it.
    const int ox = MulDiv(sheetOffset.x - printableCorner.x, 72, resolution);
    const int oy = MulDiv(sheetOffset.y - printableCorner.y, 72, resolution);
    return POINT{paper.left + tileOffset.x - ox, paper.top + tileOffset.y - oy};
}

// --- the run --------------------------------------------------------------------------------------

bool CZelView::OnPreparePrinting(CPrintInfo& info) {
    tileCounter = 0;
    tilesPerPage = 1;
    g_view.duplexPrompt = 0;
    if (!document) return false;
    // The score's own printer becomes the current one.
    PrinterSettings* own = document->printer;
    const std::string scorePrinter = own ? own->GetDevNamesDevice() : std::string();
    if (!scorePrinter.empty() && scorePrinter != g_view.currentPrinter) g_view.currentPrinter = scorePrinter;
    info.device = g_view.currentPrinter;
    const int n = Pages(score);
    // An empty score ends here, before the paper is turned, so the caller has nothing to restore.
    if (n <= 0) return false;
    info.minPage = 1;
    info.maxPage = n;
    if (info.showDialog) {
        CMyPrintDialog dialog(g_view.print);
        dialog.device = info.device;
        dialog.landscape = own && own->GetPrintOrientation() == 1;
        dialog.minPage = 1;
        dialog.maxPage = n;
        dialog.fromPage = 1;
        dialog.toPage = n;
        dialog.toPdf = g_view.printToPdf != 0;
        dialog.offerPdf = !info.intoFile;
        if (dialog.DoModal() != IDOK) return false;
        g_view.printToPdf = dialog.toPdf ? 1 : 0;
        // The PDF choice leaves before the layout options are applied: PrintToPrinter hands over
        // to PrintPdfFile, which makes no use of this info and needs no paper orientation
        // restored.
        if (dialog.toPdf) {
            info.toPdf = true;
            return true;
        }
        info.copies = dialog.copies;
        if (!dialog.allPages) {
            info.fromPage = dialog.fromPage;
            info.toPage = dialog.toPage;
        }
        // The printer chosen goes back to the score.
        if (!dialog.device.empty()) {
            info.device = g_view.currentPrinter = dialog.device;
            if (own && dialog.device != scorePrinter) own->SelectDevice(dialog.device);
        }
    }
    if (document->GetZoom() != 100) InvalidatePanes();
    const PrintOptions& o = g_view.print;
    if (o.booklet || o.twoUp) {
        // Two pages on a sheet: the printer's paper lies sideways while the run goes.
        g_view.savedPaperSetting = own ? own->GetPrintOrientation() : -1;
        g_view.paperTurned = 1;
        if (own) own->SetPrintOrientation(1);
        info.landscape = true;
        // From here on maxPage counts sheet sides, not score pages: 5 pages two-up give 3 sides.
        info.maxPage = o.twoUp ? TwoUpSides(n) : BookletSides(n, o.blankFirst);
    }
    return true;
}

void CZelView::RestorePaperSetting() {
    // The flag makes this safe to call from failed starts and again from OnEndPrinting: without a
    // turned paper, or a second time, it does nothing.
    if (!g_view.paperTurned) return;
    g_view.paperTurned = 0;
    if (document && document->printer && g_view.savedPaperSetting >= 0)
        document->printer->SetPrintOrientation(g_view.savedPaperSetting);
}

// Needs a document and a successful OnPreparePrinting before it. What it saves here, the zoom and
// the rulers' state, is read back by OnEndPrinting, so each call must be paired with that one.
void CZelView::OnBeginPrinting(CDC*, CPrintInfo& info) {
    g_model.printing = 1;
    g_view.stopRequested = 0;
    printZoomSaved = document->GetZoom();
    document->savedZoom = std::uint16_t(printZoomSaved);
    document->SetZoom(100, false);
    rulersShownBeforePreview = rulersShown;
    if (info.preview) {
        g_view.printPreview = 1;
        ShowRulers(false);
    }
    tileCounter = 0;
    const int across = std::max<int>(1, document->pagesAcross), down = std::max<int>(1, document->pagesDown);
    // A page larger than the sheet is spread over across * down sheets, 4 for 2 by 2; the preview
    // shows a side as a single tile.
    tilesPerPage = info.preview ? 1 : across * down;
}

void CZelView::OnPrepareDC(CDC* dc, void* printInfo) {
    g_draw.printingDC = dc && dc->IsPrinting();
    CScrollView32::OnPrepareDC(dc, nullptr);
    auto* info = static_cast<CPrintInfo*>(printInfo);
    // Without print info there is no run to steer, and the device setup above is all that is
    // wanted.
    if (!info) return;
    if (g_view.stopRequested) info->continuePrinting = false;
    // One page per side with odd or even pages only: a side of the other parity is passed over
    // before its sheet starts, so no blank sheet comes out. Both parities chosen leave out nothing.
    const PrintOptions& o = g_view.print;
    const bool oddOnly = o.oddOnly && !o.evenOnly, evenOnly = o.evenOnly && !o.oddOnly;
    // The tile counter is 0 only when a new page starts. One step is enough, since the next page
    // has the other parity. With odd pages only and a range of 1 to 4, the loop reaches 4 after
    // page 3, steps to 5 and stops the run.
    if (!o.booklet && !o.twoUp && tileCounter == 0 &&
        ((oddOnly && info->curPage % 2 == 0) || (evenOnly && info->curPage % 2 != 0))) {
        ++info->curPage;
        if (info->curPage > (info->toPage > 0 ? info->toPage : info->maxPage)) info->continuePrinting = false;
    }
    // OnPrint sets duplexPrompt, so the first side of a run never asks. The prompt waits for an
    // even side, the back, and names the front just printed: before side 2 it says 1.
    if (g_view.print.manualDuplex && g_view.duplexPrompt && !info->preview && info->curPage % 2 == 0) {
        std::string text;
        fw::LoadStringResource(kTurnOverString, text);
        if (const std::size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(info->curPage - 1));
        if (AfxMessageBox(text.c_str(), MB_OKCANCEL) == IDCANCEL) {
            info->continuePrinting = false;
            // Remembered as well, so that a later OnPrepareDC of this run stops too.
            g_view.stopRequested = 1;
        }
    }
    g_view.duplexPrompt = 0;
}

void CZelView::OnPrint(CDC* dc, CPrintInfo& info) {
    if (g_view.print.booklet)
        PrintBooklet(dc, info);
    else if (g_view.print.twoUp)
        PrintTwoUp(dc, info);
    else
        PrintPage(dc, info);
    g_view.duplexPrompt = 1;
    g_draw.printingDC = false;
    // PrintPage and PrintTwoUp step curPage back while tiles are left, so on the last page this
    // test holds only once its last tile is drawn.
    if (!info.preview && info.curPage >= info.maxPage) info.continuePrinting = false;
}

void CZelView::OnEndPrinting(CDC*, CPrintInfo& info) {
    g_model.printing = 0;
    // With the document gone there is no zoom, geometry or paper orientation to put back, just the
    // global flags.
    if (!document) {
        g_view.printPreview = 0;
        g_draw.printingDC = false;
        return;
    }
    if (printZoomSaved && printZoomSaved != 100) document->SetZoom(printZoomSaved, false);
    document->RecalcPageGeometry(true, true);
    if (info.preview && rulersShownBeforePreview) ShowRulers(true);
    RestorePaperSetting();
    g_view.printPreview = 0;
    g_draw.printingDC = false;
}

// --- layouts --------------------------------------------------------------------------------------

void CZelView::DrawPrintedPage(CDC* dc, int index, int resolution, POINT deviceOffset, POINT pageOffset) {
    // The index counts from 0. A page that does not exist draws nothing and leaves the globals as
    // they were.
    CPage* page = score ? score->GetPage(index) : nullptr;
    if (!page || resolution <= 0) return;
    CPrArtist printer;
    printer.SetPrinterResolution(resolution, resolution);
    printer.InitColorTable();
    // The screen's artist must be current again before this returns: the printer artist is a local
    // object, and a pointer kept to it would dangle.
    CArtist* screen = GetArtist();
    SetArtist(&printer);
    fw::ScopedGlobal<bool> printing(g_draw.printingDC);
    fw::ScopedGlobal<bool> job(g_draw.printJob);
    g_draw.printingDC = true;
    g_draw.printJob = true;
    PushPort(dc);
    // The two offsets differ in unit: deviceOffset is in device pixels and places the page on the
    // sheet, pageOffset is in page points and picks the tile.
    const POINT origin = PrintWindowOrigin(page->GetPaperRect(), pageOffset, deviceOffset,
                                           POINT{dc->GetDeviceCaps(PHYSICALOFFSETX), dc->GetDeviceCaps(PHYSICALOFFSETY)},
                                           resolution);
    printer.SetWindowOrg(origin.x, origin.y);
    {
        fw::ScopedGlobal<RECT> keepUpdate(g_model.updateRect);
        g_model.updateRect = page->GetPaperRect();
        page->Draw();
    }
    printer.SetWindowOrg(0, 0);
    printer.SetPrinterResolution(72, 72);
    PopPort();
    SetArtist(screen);
}

void CZelView::PrintPage(CDC* dc, CPrintInfo& info) {
    const int n = Pages(score);
    const int across = std::max<int>(1, document->pagesAcross);
    if (info.curPage > info.maxPage || info.curPage > n) {
        info.continuePrinting = false;
        return;
    }
    // Index and tile are worked out before the counter and curPage change below. Tiles run across,
    // then down: with 2 across, counter 3 is column 1, row 1.
    const int index = info.curPage - 1;
    const int column = tileCounter % across, row = tileCounter / across;
    // RunPrint adds 1 to curPage after every sheet, which the step back cancels. With two tiles,
    // page 1 goes to 0 and returns as 1; after the second tile the counter is 0 and the loop moves
    // on to page 2.
    if (++tileCounter >= tilesPerPage)
        tileCounter = 0;
    else
        --info.curPage;  // the run comes back to this page for its next tile
    const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
    const int size = std::max<int>(1, document->GetScoreSize());
    // The score size is applied through the resolution: at 600 dpi and size 50 a page is drawn as
    // if for 300 dpi, half as large in each direction.
    const int resolution = MulDiv(dpi, size, 100);
    const RECT margins = document->pageSetup.GetMarginRect();
    const int printableW = document->pageSetup.GetPaperWidth() - int(margins.left) - int(margins.right);
    const int printableH = document->pageSetup.GetPaperHeight() - int(margins.top) - int(margins.bottom);
    // Each tile moves on by the paper less its margins, so a 612 point page with margins of 36 on
    // both sides steps by 540. The lower bound of 1 keeps the step positive when the margins use
    // up the paper.
    const POINT tile{column * std::max(1, printableW), row * std::max(1, printableH)};
    DrawPrintedPage(dc, index, resolution, POINT{0, 0}, tile);
    printedSides.push_back(PrintedSide{{index}, column, row});
}

namespace {
// A page scaled into half a landscape sheet: the scale in percent and the page's vertical offset
// there, device pixels.
struct HalfSheet {
    int scale;
    int top;
    // The width of one half in device pixels, which is also where the right-hand page starts.
    int half;
};

// The smaller of the two ratios decides the scale, which may pass 100 for small pages. A 612 by
// 792 page at 300 dpi and size 100 is 2550 by 3300 pixels; on a 3300 by 2550 sheet the ratios are
// 65 (1650 / 2550) and 77, so the scale is 65, the drawn height 2145 and the top 202.
HalfSheet FitHalf(CDC* dc, int pageW, int pageH, int dpi, int size) {
    const int sheetW = dc->GetDeviceCaps(PHYSICALWIDTH), sheetH = dc->GetDeviceCaps(PHYSICALHEIGHT);
    const int half = sheetW / 2;
    const int w = MulDiv(pageW, MulDiv(dpi, size, 100), 72), h = MulDiv(pageH, MulDiv(dpi, size, 100), 72);
    const int scale = std::max(1, std::min(MulDiv(half, 100, std::max(1, w)), MulDiv(sheetH, 100, std::max(1, h))));
    const int drawnH = MulDiv(h, scale, 100);
    return {scale, std::max(0, (sheetH - drawnH) / 2), half};
}
}  // namespace

void CZelView::PrintTwoUp(CDC* dc, CPrintInfo& info) {
    const int n = Pages(score);
    // Read before the tile step below can lower curPage; side counts from 0 as TwoUpPages expects.
    const int side = info.curPage - 1;
    int first, second;
    TwoUpPages(n, side, g_view.print.oddOnly, g_view.print.evenOnly, first, second);
    const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
    const int size = std::max<int>(1, document->GetScoreSize());
    const HalfSheet h = FitHalf(dc, document->pageSetup.GetPaperWidth(), document->pageSetup.GetPaperHeight(), dpi, size);
    // The fit works through the resolution as well: 300 dpi at scale 65 becomes 195.
    const int resolution = MulDiv(MulDiv(dpi, size, 100), h.scale, 100);
    const int across = std::max<int>(1, document->pagesAcross);
    const int column = tileCounter % across, row = tileCounter / across;
    if (++tileCounter >= tilesPerPage)
        tileCounter = 0;
    else
        --info.curPage;
    // Tiles step by the paper less the overlap, 576 points for a 612 point page, so neighbouring
    // sheets repeat a strip. Both halves of a side show the same tile of their pages.
    const POINT tile{column ? column * (document->pageSetup.GetPaperWidth() - kTwoUpOverlap) : 0,
                     row ? row * (document->pageSetup.GetPaperHeight() - kTwoUpOverlap) : 0};
    if (first >= 0) DrawPrintedPage(dc, first, resolution, POINT{0, h.top}, tile);
    if (second >= 0) DrawPrintedPage(dc, second, resolution, POINT{h.half, h.top}, tile);
    printedSides.push_back(PrintedSide{{first, second}, column, row});
}

// Booklet sides are not tiled: the tile counter is left alone and curPage is never stepped back,
// so each pass of the run's loop is one side.
void CZelView::PrintBooklet(CDC* dc, CPrintInfo& info) {
    const int n = Pages(score);
    int first, second;
    BookletPages(n, g_view.print.blankFirst, info.curPage - 1, first, second);
    const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
    const int size = std::max<int>(1, document->GetScoreSize());
    const HalfSheet h = FitHalf(dc, document->pageSetup.GetPaperWidth(), document->pageSetup.GetPaperHeight(), dpi, size);
    const int resolution = MulDiv(MulDiv(dpi, size, 100), h.scale, 100);
    if (first >= 0) DrawPrintedPage(dc, first, resolution, POINT{0, h.top}, POINT{0, 0});
    if (second >= 0) DrawPrintedPage(dc, second, resolution, POINT{h.half, h.top}, POINT{0, 0});
    // Blank halves are recorded too, as -1, so the record shows the side's full layout.
    printedSides.push_back(PrintedSide{{first, second}, 0, 0});
}

bool CZelView::PrintPreview() {
    // A preview already open is kept as it is; a new one takes the place of one whose window has
    // gone.
    if (preview && preview->IsWindow()) return true;
    preview = std::make_unique<CPreviewWnd>();
    if (preview->Start(this)) return true;
    preview.reset();
    return false;
}

bool CZelView::PrintToPdf(const std::string& utf8Path, int dpi, bool showDialog) {
    printedSides.clear();
    CPrintInfo info;
    info.showDialog = showDialog;
    // Tells the print dialog not to offer the PDF file, since this run already writes one.
    info.intoFile = true;
    if (!OnPreparePrinting(info)) return false;
    const int w = document->unscaledPageSetup.GetPaperWidth(), h = document->unscaledPageSetup.GetPaperHeight();
    CPrinterDC dc;
    // The page size follows the layout: OnPreparePrinting set landscape for two pages on a side,
    // and the paper's sides swap with it.
    if (!dc.CreatePdf(utf8Path, dpi, info.landscape ? h : w, info.landscape ? w : h, 0)) {
        // OnPreparePrinting may have turned the paper, and OnEndPrinting will not run to turn it
        // back.
        RestorePaperSetting();
        return false;
    }
    fw::ScopedGlobal<bool> quirk(g_draw.laserJetQuirk);
    g_draw.laserJetQuirk = false;
    return RunPrint(dc, info);
}

bool CZelView::PrintPdfFile() {
    if (!document || !score) return false;
    std::string filter;
    fw::LoadStringResource(kPdfFilterString, filter);
    const std::string proposed = document->GetPlainTitle() + ".pdf";
    CFileDialog dialog(false, "pdf", proposed.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       filter.c_str());
    // Cancelling counts as not printed, and nothing has been changed yet that needs restoring.
    if (dialog.DoModal() != IDOK) return false;
    const std::string path = dialog.GetPathName().str();
    if (path.empty()) return false;
    // The pages as the PDF of the developer tools writes them, drawn at 100 % as every print is.
    const int zoom = document->GetZoom();
    if (zoom != 100) document->SetZoom(100, false);
    // The pages start from the drawing state of a program that has drawn nothing yet, not from
    // what the last paint of the screen left (its barlines' thin-line width).
    fw::ScopedGlobal<std::int16_t> thinLine(g_draw.thinLineWidth);
    g_draw.thinLineWidth = DrawGlobals{}.thinLineWidth;
    const bool written = PrintScoreToPdf(*score, fw::ToUtf8(path), g_view.pdfCalls);
    // The zoom and page geometry go back whether or not the file was written, and before the
    // message box opens.
    if (zoom != 100) document->SetZoom(zoom, false);
    document->RecalcPageGeometry(true, true);
    InvalidatePanes();
    if (!written) Tell(kCannotWriteString, path);
    return written;
}

bool CZelView::PrintToPrinter(bool showDialog) {
    printedSides.clear();
    CPrintInfo info;
    info.showDialog = showDialog;
    if (!OnPreparePrinting(info)) return false;
    if (info.toPdf) return PrintPdfFile();
    // An empty device name alone is no failure: while the system has printers, the run goes on
    // with the empty name.
    if (info.device.empty() && fw::PrinterNames().empty()) {
        // A direct print with no printer on the system: the print dialog offers the PDF file.
        RestorePaperSetting();
        Tell(kNoPrinterString, std::string());
        return false;
    }
    CPrinterDC dc;
    if (!dc.CreatePrinter(fw::ToUtf8(info.device))) {
        RestorePaperSetting();
        Tell(kCannotOpenPrinterString, info.device);
        return false;
    }
    dc.SetLandscape(info.landscape);
    dc.SetCopies(info.copies);
    fw::ScopedGlobal<bool> quirk(g_draw.laserJetQuirk);
    // The score's own printer settings decide; without them the device name is searched for the
    // model.
    g_draw.laserJetQuirk = document->printer ? document->printer->IsLaserJetPrinter()
                                             : info.device.find(kLaserJet) != std::string::npos;
    return RunPrint(dc, info);
}

bool CZelView::RunPrint(CPrinterDC& dc, CPrintInfo& info) {
    // Comes before OnBeginPrinting, so a failure here has just the paper orientation to restore,
    // not the zoom or the rulers.
    if (!dc.StartDoc("zelmarin")) {
        RestorePaperSetting();
        return false;
    }
    OnBeginPrinting(&dc, info);
    // A bound of 0 or less means none was chosen. Both are forced into the run's range and last is
    // never below first: from 5 to 3 in a run of 10 prints side 5 alone.
    const int first = std::clamp(info.fromPage > 0 ? info.fromPage : info.minPage, info.minPage, info.maxPage);
    const int last = std::clamp(info.toPage > 0 ? info.toPage : info.maxPage, first, info.maxPage);
    // Written back because OnPrepareDC reads toPage to stop when a parity step passes the end.
    info.toPage = last;
    bool ok = true;
    for (info.curPage = first; info.curPage <= last; ++info.curPage) {
        info.continuePrinting = true;
        OnPrepareDC(&dc, &info);
        // Leaves before StartPage, so a stopped or passed-over side feeds no blank sheet.
        if (!info.continuePrinting) break;
        // The call stands before ok, so it runs even after an earlier failure and StartPage stays
        // paired with EndPage.
        ok = dc.StartPage() && ok;
        OnPrint(&dc, info);
        ok = dc.EndPage() && ok;
        if (!info.continuePrinting || info.curPage >= last) break;
    }
    OnEndPrinting(&dc, info);
    // EndDoc comes first in the test, so the job is closed even when a page failed.
    return dc.EndDoc() && ok;
}
