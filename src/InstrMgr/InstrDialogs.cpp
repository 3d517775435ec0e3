// The instrument manager's small dialogs.
#include "InstrMgr/InstrDialogs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "InstrMgr/HostApp.h"
#include "InstrMgr/InsFile.h"
#include "InstrMgr/InstrTreeDlg.h"
#include "InstrMgr/NameMgr.h"
#include "framework/Controls.h"
#include "framework/Cursor.h"
#include "framework/DialogData.h"
#include "framework/DC.h"
#include "framework/Globals.h"
#include "framework/ListPairLine.h"
#include "framework/Paths.h"
#include "framework/StringTable.h"

using namespace instr;

namespace {

constexpr UINT kCloseText = 28009;

// The save switch: on at the start of a run, then as the last dialog left it.
bool g_saveChanges = true;
// The switch outlives the dialogs, so the globals reset turns it on again; without the
// registration below, a new run would start with the last dialog's choice.
void ResetSaveChanges() { g_saveChanges = true; }
[[maybe_unused]] const bool saveChangesResetRegistered = fw::RegisterGlobalsReset(&ResetSaveChanges);

}  // namespace

// --- assignments ---------------------------------------------------------------------------------

CAssignInstrumentsDlg::CAssignInstrumentsDlg(InstrumentDatabase& db, int port, int channel, CWnd* parent)
    : CDialog(kTemplateId, parent), db_(db), port_(port), channel_(channel) {
    m_nIDHelp = kHelpContext;
    AddNotify(kPorts, LBN_SELCHANGE, [this] { SelectCommonInstrument(); });
    AddNotify(kInstruments, LBN_SELCHANGE, [this] { OnInstrumentChosen(); });
    AddNotify(kInstruments, LBN_DBLCLK, [this] { OnOK(); });
    AddCommand(kDefine, [this] { OnDefine(); });
}

// Defined here because the header knows CListBoxPairLine just by a forward declaration: deleting
// it through pairLine_ needs the whole class.
CAssignInstrumentsDlg::~CAssignInstrumentsDlg() = default;

bool CAssignInstrumentsDlg::SaveChanges() { return g_saveChanges; }

// The list box may order its rows in its own way, so a row number is no index into Instruments():
// the other methods go from a row to its instrument by the row's text. Filling drops the
// selection, which is why the callers run SelectCommonInstrument afterwards.
void CAssignInstrumentsDlg::FillInstruments() {
    auto* list = static_cast<CListBox*>(GetDlgItem(kInstruments));
    if (!list) return;
    list->SetRedraw(FALSE);
    list->ResetContent();
    for (const auto& instrument : db_.Instruments()) list->AddString(instrument->Name().c_str());
    list->SetRedraw(TRUE);
    list->Invalidate();
}

BOOL CAssignInstrumentsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* ports = static_cast<CListBox*>(GetDlgItem(kPorts));
    IInstrMgrHostApp* host = db_.Host();
    const int portCount = host ? host->GetOutputPortCount() : 0;
    if (ports) {
        for (int p = 0; p < portCount; ++p) {
            const std::string name = host->GetOutputPortName(p);
            // Rows go port by port with 16 channels to a port, so the row number is port * 16 +
            // channel, while the text counts both from 1. Port 2, channel 9 is row 41 and reads
            // "3: name / 10". The other methods rely on this order, so the ports' list must not be
            // sorted. A name too long for the buffer is cut.
            for (int c = 0; c < 16; ++c) {
                char text[300];
                std::snprintf(text, sizeof text, "%d: %s / %d", p + 1, name.c_str(), c + 1);
                ports->AddString(text);
            }
        }
        const int preselected = port_ * 16 + channel_;
        if (preselected >= 0 && preselected < ports->GetCount()) ports->SetSel(preselected, TRUE);
    }
    FillInstruments();
    CheckDlgButton(kSave, g_saveChanges ? 1 : 0);
    pairLine_ = std::make_unique<CListBoxPairLine>(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE));
    pairLine_->Attach(this, ports, static_cast<CListBox*>(GetDlgItem(kInstruments)));
    SelectCommonInstrument();
    if (CWnd* define = GetDlgItem(kDefine)) define->EnableWindow(ports && ports->GetCount() > 0);
    return TRUE;
}

// Row numbers of the selected items. GetSelItems can give fewer than asked or a negative error, so
// the result is cut to what it filled in, with a negative count taken as none.
std::vector<int> CAssignInstrumentsDlg::SelectedPorts() const {
    std::vector<int> items;
    auto* ports = static_cast<CListBox*>(GetDlgItem(kPorts));
    if (!ports) return items;
    const int count = ports->GetSelCount();
    if (count <= 0) return items;
    items.resize(std::size_t(count));
    items.resize(std::size_t(std::max(0, ports->GetSelItems(count, items.data()))));
    return items;
}

void CAssignInstrumentsDlg::SelectCommonInstrument() {
    auto* list = static_cast<CListBox*>(GetDlgItem(kInstruments));
    if (!list) return;
    const CInstrument* common = nullptr;
    bool same = true;
    for (int item : SelectedPorts()) {
        // Back from a row to its port and channel: row 41 gives 41 / 16 = 2 and 41 % 16 = 9.
        const CInstrument* used = db_.GetAssignedInstrument(item / 16, item % 16);
        if (common && used != common) same = false;
        common = used;
    }
    // Exact text: instrument names may differ only in letter case.
    int row = -1;
    if (common && same)
        for (int i = 0; i < list->GetCount() && row < 0; ++i) {
            CString text;
            list->GetText(i, text);
            if (common->Name() == text.c_str()) row = i;
        }
    list->SetCurSel(row);
    // The selection that the line joins has changed, so its area is marked for OnPaint to draw
    // afresh.
    if (pairLine_) InvalidateRect(&pairLine_->Area(), TRUE);
}

// Assigns straight into the database, with nothing held back for OK; OnCancel therefore has to
// read the assignments file again. The row is then selected through SelectCommonInstrument, so the
// list shows what the database now holds.
void CAssignInstrumentsDlg::OnInstrumentChosen() {
    auto* list = static_cast<CListBox*>(GetDlgItem(kInstruments));
    if (!list || list->GetCurSel() < 0) return;
    {
        WaitCursor wait;
        CString name;
        list->GetText(list->GetCurSel(), name);
        if (CInstrument* instrument = db_.FindInstrument(name.c_str()))
            for (int item : SelectedPorts()) db_.AssignInstrument(item / 16, item % 16, instrument);
    }
    SelectCommonInstrument();
}

// The instruments the editor leaves are listed again whichever way it closes (Escape keeps its
// changes in memory too); after its OK, Cancel reads "Close".
void CAssignInstrumentsDlg::OnDefine() {
    CInstrument* chosen = nullptr;
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kInstruments)); list && list->GetCurSel() >= 0) {
        CString name;
        list->GetText(list->GetCurSel(), name);
        chosen = db_.FindInstrument(name.c_str());
    }
    const INT_PTR result = RunInstrumentTreeDlg(db_, chosen, this);
    FillInstruments();
    if (result == IDOK) {
        std::string close;
        fw::LoadStringResource(kCloseText, close);
        SetDlgItemText(IDCANCEL, close.c_str());
    }
    SelectCommonInstrument();
    if (CWnd* ports = GetDlgItem(kPorts)) GotoDlgCtrl(ports);
}

void CAssignInstrumentsDlg::OnOK() {
    g_saveChanges = IsDlgButtonChecked(kSave) != 0;
    if (g_saveChanges) {
        std::error_code ec;
        // The folder may not exist yet. A failure here doesn't throw, because of ec, and isn't
        // reported by itself: it is the write below that tells the user when the file can't be
        // made.
        std::filesystem::create_directories(fw::UserDataFolder(), ec);
        InsReport report;
        if (!WriteInstrMap(db_, CNameMgr::WritePath("INSTRMAP.INI"), &report) && db_.Host())
            db_.Host()->ShowMessage(report.error.c_str());
    }
    // The assignments in memory are in force whether or not they were saved, so the host is told
    // in both cases.
    if (db_.Host()) db_.Host()->OnInstrumentsChanged();
    CDialog::OnOK();
}

void CAssignInstrumentsDlg::OnCancel() {
    g_saveChanges = IsDlgButtonChecked(kSave) != 0;
    ReadInstrMap(db_, CNameMgr::ReadPath("INSTRMAP.INI"));
    CDialog::OnCancel();
}

void CAssignInstrumentsDlg::OnDestroy() {
    // Read while the check box still exists, which covers a window destroyed without OnOK or
    // OnCancel.
    if (GetDlgItem(kSave)) g_saveChanges = IsDlgButtonChecked(kSave) != 0;
    pairLine_.reset();
    CDialog::OnDestroy();
}

void CAssignInstrumentsDlg::OnPaint() {
    CPaintDC dc(this);
    if (pairLine_)
        pairLine_->Draw(&dc, static_cast<CListBox*>(GetDlgItem(kPorts)), static_cast<CListBox*>(GetDlgItem(kInstruments)));
}

INT_PTR RunAssignInstrumentsDlg(InstrumentDatabase& db, int port, int channel, CWnd* parent) {
    CAssignInstrumentsDlg dialog(db, port, channel, parent);
    return dialog.DoModal();
}

// --- import ----------------------------------------------------------------------------------------

CImportInstrumentsDlg::CImportInstrumentsDlg(std::vector<std::string>& names, CWnd* parent)
    : CDialog(kTemplateId, parent), names_(names) {
    AddNotify(kNames, LBN_SELCHANGE, [this] { UpdateOk(); });
}

BOOL CImportInstrumentsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kNames))) {
        WaitCursor wait;
        for (const std::string& name : names_) list->AddString(name.c_str());
        list->SetTopIndex(0);
    }
    UpdateOk();
    return TRUE;
}

void CImportInstrumentsDlg::UpdateOk() {
    auto* list = static_cast<CListBox*>(GetDlgItem(kNames));
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(list && list->GetSelCount() > 0);
}

void CImportInstrumentsDlg::OnOK() {
    auto* list = static_cast<CListBox*>(GetDlgItem(kNames));
    if (!list || list->GetSelCount() <= 0) return;
    // The names are read back from the rows rather than picked from names_ by index, since the
    // list box may hold them in another order. names_ is the caller's vector, so it is replaced at
    // the end, and Cancel leaves it whole.
    std::vector<std::string> chosen;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (list->GetSel(i) <= 0) continue;
        CString text;
        list->GetText(i, text);
        chosen.emplace_back(text.c_str());
    }
    names_ = std::move(chosen);
    CDialog::OnOK();
}

// --- numbers ---------------------------------------------------------------------------------------

CNumberDlg::CNumberDlg(UINT templateId, int field, int high, CWnd* parent)
    : CDialog(templateId, parent), field_(field), high_(high) {}

BOOL CNumberDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // TRUE shows the value as signed: -1 reads "-1" instead of 4294967295.
    SetDlgItemInt(field_, UINT(value), TRUE);
    return TRUE;
}

void CNumberDlg::OnOK() {
    int v = 0;
    // A refused entry returns before value changes and before the base class closes the dialog, so
    // the caller's number stays as it was.
    if (!fw::ReadIntField(*this, field_, -1, high_, v)) return;
    value = v;
    CDialog::OnOK();
}
