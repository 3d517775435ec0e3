// The instrument manager's small dialogs: assigning instruments to output ports and channels
// (INSTRMAP.INI), choosing the instruments of a definition file to import, and the bank and
// patch numbers a list is entered for. They reach the program only through the database's host.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "InstrMgr/InstrumentDb.h"
#include "framework/Cursor.h"
#include "framework/Dialog.h"

namespace instr {
// The wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor() { fw::SetCursor(IDC_WAIT); }
    ~WaitCursor() { fw::SetCursor(IDC_ARROW); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
}  // namespace instr

class CListBoxPairLine;

class CAssignInstrumentsDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 953, kHelpContext = 160;
    enum : int { kPorts = 8806, kInstruments = 8807, kSave = 8808, kDefine = 8809 };

    CAssignInstrumentsDlg(instr::InstrumentDatabase& db, int port, int channel, CWnd* parent = nullptr);
    ~CAssignInstrumentsDlg() override;

    // The instrument every selected port/channel item uses, selected in the instrument list;
    // no selection when they differ or nothing is selected.
    void SelectCommonInstrument();
    // The chosen instrument given to every selected port/channel item.
    void OnInstrumentChosen();
    void OnDefine();

    // The save switch as the dialog ends (the next dialog of the run starts with it).
    static bool SaveChanges();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    // The line between the chosen port/channel and its instrument.
    void OnPaint() override;

private:
    void FillInstruments();
    std::vector<int> SelectedPorts() const;
    instr::InstrumentDatabase& db_;
    int port_, channel_;
    std::unique_ptr<CListBoxPairLine> pairLine_;  // while the dialog is open
};

// Runs the assignment dialog preselecting the port and channel.
INT_PTR RunAssignInstrumentsDlg(instr::InstrumentDatabase& db, int port, int channel, CWnd* parent = nullptr);

class CImportInstrumentsDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 952;
    enum : int { kNames = 8801 };
    // After OK the names are exactly the chosen ones, in list order.
    CImportInstrumentsDlg(std::vector<std::string>& names, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateOk();
    std::vector<std::string>& names_;
};

// One number, -1 to 16383 (a bank) or -1 to 127 (a patch); a value outside is refused with the
// standard message and the dialog stays open.
class CNumberDlg : public CDialog {
public:
    int value = 0;

protected:
    CNumberDlg(UINT templateId, int field, int high, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int field_, high_;
};

class CBankNumberDlg : public CNumberDlg {
public:
    static constexpr UINT kTemplateId = 955;
    enum : int { kNumber = 8812 };
    explicit CBankNumberDlg(CWnd* parent = nullptr) : CNumberDlg(kTemplateId, kNumber, 16383, parent) {}
};

class CPatchNumberDlg : public CNumberDlg {
public:
    static constexpr UINT kTemplateId = 956;
    enum : int { kNumber = 8811 };
    explicit CPatchNumberDlg(CWnd* parent = nullptr) : CNumberDlg(kTemplateId, kNumber, 127, parent) {}
};
