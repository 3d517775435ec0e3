/*
 * Runs the font, print and page setup dialogs through Qt, translating between the LOGFONT and
 * DMPAPER style values the program uses and Qt's fonts, page sizes and printers. A dialog object
 * is filled first, DoModal shows it, and after IDOK the getters read the choice from its members.
 * While a test script is on, DoModal shows no window: it records what was asked and takes the next
 * queued answer from one shared script state. Names are converted between the code page and UTF-8
 * where they pass to or from Qt.
 */
#include "framework/CommonDialogs.h"
#include "framework/UiHost.h"

#include <QApplication>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include <cmath>
#include <deque>
#include <optional>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Fonts.h"
#include "framework/GdiImpl.h"

namespace {

// The size is in tenths of a point; style adds up 1 for bold, 2 for italic and 4 for underline.
struct FontAnswer {
    std::string face;
    int tenths = 0;
    int style = 0;
};
// Paper 0 leaves the dialog's paper size as it was; the other fields are taken as they stand.
struct PrintAnswer {
    std::string device;
    int orientation = DMORIENT_PORTRAIT;
    int paper = 0;
    int copies = 1;
};
// A default Answer means Cancel. With ok set but no font or print part, the dialog is accepted
// with its starting values.
struct Answer {
    bool ok = false;
    std::optional<FontAnswer> font;
    std::optional<PrintAnswer> print;
};

// Answers are used up from the front, while asked keeps growing until the script state is
// replaced.
struct CommonDialogScript {
    bool on = false;
    std::deque<Answer> answers;
    std::vector<fw::commondialogtest::Request> asked;
};

CommonDialogScript& commonDialogScript() {
    static CommonDialogScript s;
    return s;
}

// The next scripted answer (Cancel when there is none).
Answer nextAnswer() {
    CommonDialogScript& s = commonDialogScript();
    if (s.answers.empty()) return Answer{};
    Answer a = s.answers.front();
    s.answers.pop_front();
    return a;
}

// Custom stands for a paper value the table does not hold; CPrintDialog::DoModal then sets no page
// size on the printer.
QPageSize::PageSizeId pageOf(int paper) {
    switch (paper) {
    case DMPAPER_LETTER: return QPageSize::Letter;
    case DMPAPER_LEGAL: return QPageSize::Legal;
    case DMPAPER_A3: return QPageSize::A3;
    case DMPAPER_A4: return QPageSize::A4;
    case DMPAPER_A5: return QPageSize::A5;
    case DMPAPER_B4: return QPageSize::B4;
    case DMPAPER_B5: return QPageSize::B5;
    default: return QPageSize::Custom;
    }
}

// The reverse of pageOf, with 0 for a page size that has no entry here.
int paperOf(QPageSize::PageSizeId id) {
    switch (id) {
    case QPageSize::Letter: return DMPAPER_LETTER;
    case QPageSize::Legal: return DMPAPER_LEGAL;
    case QPageSize::A3: return DMPAPER_A3;
    case QPageSize::A4: return DMPAPER_A4;
    case QPageSize::A5: return DMPAPER_A5;
    case QPageSize::B4: return DMPAPER_B4;
    case QPageSize::B5: return DMPAPER_B5;
    default: return 0;
    }
}

}  // namespace

// ---- the font dialog ------------------------------------------------------------------------

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD flags, CDC*, CWnd*) : m_flags(flags) {
    if (initial) m_lf = *initial;
}

int CFontDialog::DoModal() {
    CommonDialogScript& s = commonDialogScript();
    // Turns a pixel height at 96 dpi into whole points, whatever its sign: -16 gives 12, and -13
    // gives 9 because the division drops the rest. Height 0 starts at 10 points.
    int startPoints = m_lf.lfHeight ? std::abs(int(m_lf.lfHeight)) * 72 / 96 : 10;
    if (s.on) {
        fw::commondialogtest::Request r;
        r.kind = fw::commondialogtest::Request::kFont;
        r.font = m_lf;
        r.flags = m_flags;
        s.asked.push_back(r);
        Answer a = nextAnswer();
        // Cancel returns before m_lf or the size is touched, so the caller's font stands.
        if (!a.ok) return IDCANCEL;
        if (a.font) {
            fw::CopyText(m_lf.lfFaceName, sizeof m_lf.lfFaceName, a.font->face);
            m_sizeTenths = a.font->tenths;
            // 720 is 72 points times ten: 120 tenths give a height of -16. The minus sign marks a
            // character height rather than a cell height in a LOGFONT.
            m_lf.lfHeight = -std::lround(a.font->tenths * 96.0 / 720.0);
            m_lf.lfWeight = (a.font->style & 1) ? 700 : 400;
            m_lf.lfItalic = (a.font->style & 2) ? 1 : 0;
            m_lf.lfUnderline = (a.font->style & 4) ? 1 : 0;
        } else {
            m_sizeTenths = startPoints * 10;
        }
        return IDOK;
    }
    // Comes after the script branch, so scripted dialogs do not depend on a window being possible.
    // Otherwise the answer is Cancel without any dialog.
    if (!fw::CanShowBlockingUi()) return IDCANCEL;
    QFont initial(fw::SubstituteFace(fw::ToUtf8(m_lf.lfFaceName)));
    // A height of 1 pixel comes out as 0 points, and Qt needs a size above zero.
    initial.setPointSize(std::max(1, startPoints));
    initial.setBold(m_lf.lfWeight >= 600);
    initial.setItalic(m_lf.lfItalic);
    initial.setUnderline(m_lf.lfUnderline);
    initial.setStrikeOut(m_lf.lfStrikeOut);
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, initial, QApplication::activeWindow());
    if (!ok) return IDCANCEL;
    fw::CopyText(m_lf.lfFaceName, sizeof m_lf.lfFaceName, fw::FromUtf8(chosen.family().toStdString()));
    // The size may be fractional here: 10.5 points are kept as 105 tenths and a height of -14.
    m_sizeTenths = int(std::lround(chosen.pointSizeF() * 10));
    m_lf.lfHeight = -std::lround(chosen.pointSizeF() * 96.0 / 72.0);
    // Qt's choice is reduced to two weights, so a starting weight such as 600 comes back as 700
    // when the font is bold.
    m_lf.lfWeight = chosen.bold() ? 700 : 400;
    m_lf.lfItalic = chosen.italic();
    m_lf.lfUnderline = chosen.underline();
    m_lf.lfStrikeOut = chosen.strikeOut();
    return IDOK;
}

CString CFontDialog::GetFaceName() const { return CString(m_lf.lfFaceName); }
// Tenths of a point, as DoModal stored them: 12 points read as 120.
int CFontDialog::GetSize() const { return m_sizeTenths; }
bool CFontDialog::IsBold() const { return m_lf.lfWeight >= 600; }
bool CFontDialog::IsItalic() const { return m_lf.lfItalic != 0; }
bool CFontDialog::IsUnderline() const { return m_lf.lfUnderline != 0; }
bool CFontDialog::IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
void CFontDialog::GetCurrentFont(LOGFONT* lf) const {
    if (lf) *lf = m_lf;
}

// ---- the print dialogs ----------------------------------------------------------------------

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd*) : m_flags(flags), setupOnly_(printSetupOnly) {
    if (printSetupOnly) m_flags |= PD_PRINTSETUP;
}

// The printer query goes through Qt, so EnsureGraphics is called first when there is no
// application object yet, and the listing started ahead is settled before the query. Without a
// default printer the members keep their values. A default page size that paperOf does not know
// sets the paper to 0.
BOOL CPrintDialog::GetDefaults() {
    if (!QCoreApplication::instance()) fw::EnsureGraphics();
    fw::SettlePrintersAhead();
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return FALSE;
    m_device = fw::FromUtf8(info.printerName().toStdString());
    m_paperSize = paperOf(info.defaultPageSize().id());
    return TRUE;
}

int CPrintDialog::DoModal() {
    // A request for the defaults shows no dialog and is handled before the script, so it is
    // neither recorded nor uses up an answer.
    if (m_flags & PD_RETURNDEFAULT) return GetDefaults() ? IDOK : IDCANCEL;
    CommonDialogScript& s = commonDialogScript();
    if (s.on) {
        fw::commondialogtest::Request r;
        r.kind = setupOnly_ ? fw::commondialogtest::Request::kPrintSetup : fw::commondialogtest::Request::kPrint;
        r.device = m_device;
        r.flags = m_flags;
        s.asked.push_back(r);
        Answer a = nextAnswer();
        if (!a.ok) return IDCANCEL;
        if (a.print) {
            m_device = a.print->device;
            m_orientation = a.print->orientation;
            if (a.print->paper) m_paperSize = a.print->paper;
            m_copies = a.print->copies;
        }
        return IDOK;
    }
    if (!fw::CanShowBlockingUi()) return IDCANCEL;
    fw::SettlePrintersAhead();
    QPrinter printer(QPrinter::HighResolution);
    // Without a device name the printer that QPrinter chose itself stays selected.
    if (!m_device.empty()) printer.setPrinterName(QString::fromStdString(fw::ToUtf8(m_device)));
    printer.setPageOrientation(m_orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (pageOf(m_paperSize) != QPageSize::Custom) printer.setPageSize(QPageSize(pageOf(m_paperSize)));
    // At least one copy is asked for, even when m_copies is 0 or negative.
    printer.setCopyCount(std::max(1, m_copies));
    int result;
    if (setupOnly_) {
        QPageSetupDialog dlg(&printer, QApplication::activeWindow());
        result = dlg.exec();
    } else {
        QPrintDialog dlg(&printer, QApplication::activeWindow());
        // Page limits and ranges go to the print dialog alone; page setup leaves the page numbers
        // and the range flags as they were.
        dlg.setMinMax(m_minPage, m_maxPage);
        dlg.setFromTo(m_fromPage, m_toPage);
        QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintShowPageSize;
        // The PD flags name what to hide and Qt's options name what to offer, so each test is
        // negated.
        if (!(m_flags & PD_NOPAGENUMS)) opts |= QAbstractPrintDialog::PrintPageRange;
        if (!(m_flags & PD_NOSELECTION)) opts |= QAbstractPrintDialog::PrintSelection;
        if (!(m_flags & PD_HIDEPRINTTOFILE)) opts |= QAbstractPrintDialog::PrintToFile;
        dlg.setOptions(opts);
        result = dlg.exec();
        if (result == QDialog::Accepted) {
            // Both range bits are cleared before one is set, because PrintAll is true exactly when
            // neither is there. An earlier choice would otherwise remain beside the new one.
            m_flags &= ~(PD_PAGENUMS | PD_SELECTION);
            if (dlg.printRange() == QAbstractPrintDialog::PageRange) m_flags |= PD_PAGENUMS;
            if (dlg.printRange() == QAbstractPrintDialog::Selection) m_flags |= PD_SELECTION;
            m_fromPage = dlg.fromPage();
            m_toPage = dlg.toPage();
        }
    }
    // The dialog worked on the local printer object, so after Cancel the members still hold what
    // they held before.
    if (result != QDialog::Accepted) return IDCANCEL;
    // The dialogs write the choices into printer, which is read back here the same way for both
    // kinds.
    m_device = fw::FromUtf8(printer.printerName().toStdString());
    m_orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    m_paperSize = paperOf(printer.pageLayout().pageSize().id());
    m_copies = printer.copyCount();
    return IDOK;
}

CString CPrintDialog::GetDeviceName() const { return CString(m_device); }
int CPrintDialog::GetCopies() const { return m_copies; }
bool CPrintDialog::PrintAll() const { return !(m_flags & (PD_PAGENUMS | PD_SELECTION)); }
bool CPrintDialog::PrintRange() const { return (m_flags & PD_PAGENUMS) != 0; }
bool CPrintDialog::PrintSelection() const { return (m_flags & PD_SELECTION) != 0; }
int CPrintDialog::GetFromPage() const { return m_fromPage; }
int CPrintDialog::GetToPage() const { return m_toPage; }

// ---- the commonDialogScript -----------------------------------------------------------------------------

namespace fw::commondialogtest {

// Starts from an empty state, so answers left from before cannot leak in. The state is shared by
// the whole program: creating a second Script while one lives drops the first one's answers and
// records.
Script::Script() {
    commonDialogScript() = CommonDialogScript{};
    commonDialogScript().on = true;
}
// Resetting the state also turns scripting off, so later dialogs go to Qt again.
Script::~Script() { commonDialogScript() = CommonDialogScript{}; }

// Answers are given out in the order they were queued, whatever dialog asks. A font answer met by
// a print dialog counts as a plain OK, and its font is ignored.
void Script::AnswerFont(const std::string& face, int sizeTenths, int style) {
    Answer a;
    a.ok = true;
    a.font = FontAnswer{face, sizeTenths, style};
    commonDialogScript().answers.push_back(a);
}

void Script::AnswerPrint(const std::string& device, int orientation, int paperSize, int copies) {
    Answer a;
    a.ok = true;
    a.print = PrintAnswer{device, orientation, paperSize, copies};
    commonDialogScript().answers.push_back(a);
}

// An empty queue cancels too, so this is needed only to cancel one dialog ahead of later answers.
void Script::Cancel() { commonDialogScript().answers.push_back(Answer{}); }

// Refers to the shared record itself: it grows with later dialogs and is emptied when the Script
// ends, so copy what must last longer.
const std::vector<Request>& Script::asked() const { return commonDialogScript().asked; }

}  // namespace fw::commondialogtest
