// The instrument tree editor and the nodes of its two trees.
#include "InstrMgr/InstrTreeDlg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "InstrMgr/HostApp.h"
#include "InstrMgr/InsFile.h"
#include "InstrMgr/InstrDialogs.h"
#include "InstrMgr/NameMgr.h"
#include "framework/CodePage.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/Paths.h"
#include "framework/StringTable.h"

using namespace instr;
using namespace instrtree;

namespace {

// String ids.
enum : UINT {
    // The kind roots take two ids for a kind: the root's label at kKindRoots + 2 * kind and, one
    // above it, the kind name for its "add" item. kMethodNames likewise is the first of four ids
    // in a row, read by MethodName.
    kNameTaken = 28001, kTitleTaken = 28002, kMethodNames = 28003, kAskDeleteInstrument = 28007,
    kAskDeleteUsedInstrument = 28008, kAskDeleteList = 28010, kAskDeleteUsedList = 28011, kImportTitle = 28015,
    kExportTitle = 28016, kFilter = 28018, kNoInstruments = 28020, kDeleteItem = 28021, kExpandItem = 28022,
    kExpandAllItem = 28023, kCollapseItem = 28024, kCollapseAllItem = 28025, kInstrumentSet = 28026,
    kInstrumentKind = 28027, kBankRootLabel = 28028, kBankKind = 28029, kPatchRootLabel = 28030, kPatchKind = 28031,
    kKindRoots = 28032, kListKind = 28042, kNameKind = 28043, kBankSelRoot = 28044, kNewName = 28045,
    kExportItem = 28046, kControlPrefix = 28047, kRpnPrefix = 28048, kNrpnPrefix = 28049, kBankSelPrefix = 28050,
    kDrumsItem = 28053, kNewTitle = 28056, kEditItem = 28062, kAddNameKind = 28063, kNewItem = 28064,
    kAddItem = 28065, kAskBaseOnNone = 28066, kAskBaseOn = 28067, kWriting = 28068,
};

std::string Str(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

// Fills the string's %s places. The first snprintf just measures, the second writes; a negative
// result (a bad format) gives an empty string. The second call may write size() + 1 bytes, the
// last being the terminator the string has room for. A format with a single %s ignores b.
std::string Format(UINT id, const char* a, const char* b = "") {
    const std::string format = Str(id);
    const int n = std::snprintf(nullptr, 0, format.c_str(), a, b);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, format.c_str(), a, b);
    return out;
}

void Beep() { MessageBeep(MB_ICONEXCLAMATION); }

bool Ask(const std::string& text, UINT icon) { return AfxMessageBox(text.c_str(), MB_OKCANCEL | icon) == IDOK; }

// The folder the last export chose (kept for the run).
std::string g_exportFolder;
void ResetExportFolder() { g_exportFolder.clear(); }
[[maybe_unused]] const bool exportFolderResetRegistered = fw::RegisterGlobalsReset(&ResetExportFolder);

int DeclaredSize(ListKind kind) { return kind == ListKind::Rpn || kind == ListKind::Nrpn ? 16384 : 128; }

std::string NumberText(int n) { return n == -1 ? std::string("*") : std::to_string(n); }

// Takes off blanks and tabs at both ends, and gives an empty string when there is nothing else. In
// " ab " the first letter is at 1 and the last at 2, so 2 - 1 + 1 = 2 characters are kept.
std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// "number = text" as the bank, patch and name labels read: the number before the first "="
// ("*" for -1 where star is allowed), from low to high, and the text after it without blanks
// at either end, not empty. False when the text does not read so.
bool ParseNumberLabel(std::string_view text, bool star, int low, int high, int& number, std::string& rest) {
    // The text has to begin with the digit or star itself, though blanks before the "=" are fine.
    // "5 = Piano" has its "=" at 2 and gives 5 and "Piano"; "3 = A = B" gives 3 and "A = B", as
    // later signs belong to the text. " 5 = Piano" and "*5 = Piano" are refused.
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || text.empty()) return false;
    const std::string head = Trimmed(text.substr(0, eq));
    const bool digit = text[0] >= '0' && text[0] <= '9';
    if (!digit && !(star && text[0] == '*')) return false;
    if (head == "*" && star) {
        number = -1;
    } else {
        // At most six digits, so std::stoi can neither overflow nor throw; the range is tested
        // afterwards. number and rest may thus be changed even when the result is false, so
        // callers must use them just on true.
        if (head.empty() || head.size() > 6 || !std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        number = std::stoi(head);
    }
    rest = Trimmed(text.substr(eq + 1));
    return number >= low && number <= high && !rest.empty();
}

// --- the instruments' tree ----------------------------------------------------------------------

class CNodeInstrPart : public CTreeViewNode {
public:
    // Base of an instrument's node and the nodes below it. The pointer is not owned: the nodes
    // have to go before the instrument does, since labels are read from it whenever the tree asks.
    // Selecting a part anywhere in the branch is described by the instrument's name.
    CNodeInstrPart(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, CInstrument* instrument)
        : CTreeViewNode(dlg, tree), instr_(instrument) {}
    bool Describe(std::string& text) const override {
        text = instr_->Name();
        return true;
    }

protected:
    CInstrument* instr_;
};

// An instrument's patch list of a bank (a bank entry: bank number, any patch) or its key list
// of a patch (a key entry: the entry's bank, patch number); "*" is -1.
class CNodeInstrEntry : public CNodeInstrPart {
public:
    // For a bank entry the number is the bank, and Bank() passes over the bank argument; for a key
    // entry the number is the patch within that bank.
    CNodeInstrEntry(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, CInstrument* instrument, bool bankEntry, int bank,
                    int number)
        : CNodeInstrPart(dlg, tree, instrument), bankEntry_(bankEntry), bank_(bank), number_(number) {}
    int Bank() const { return bankEntry_ ? number_ : bank_; }
    int Number() const { return number_; }

    ListKind Kind() const { return bankEntry_ ? ListKind::Patch : ListKind::Note; }
    int High() const { return bankEntry_ ? 16383 : 127; }
    // The list that applies at the number, even where the instrument has no entry; HasEntry looks
    // in the table itself and tells the two cases apart. GetLabel takes the title without a test,
    // so it counts on a list being there.
    const CNameList* ListAt(int n) const { return bankEntry_ ? instr_->GetPatchList(n) : instr_->GetNoteList(bank_, n); }
    // Writes the entry itself. A null list takes the entry out, which is how EndLabelEdit and
    // Delete clear a number.
    void SetListAt(int n, const CNameList* list) {
        if (bankEntry_) instr_->SetPatchList(n, list);
        else instr_->SetNoteList(bank_, n, list);
    }
    bool HasEntry(int n) const {
        return bankEntry_ ? instr_->PatchTable().count(BankPatchKey(n, kAny)) != 0
                          : instr_->KeyTable().count(BankPatchKey(bank_, n)) != 0;
    }
    bool Drum() const { return bankEntry_ ? instr_->GetDrum(number_, kAny) : instr_->GetDrum(bank_, number_); }

    // The label reads the number, " = " and the title of the list that applies there.
    std::string GetLabel() const override { return NumberText(number_) + " = " + ListAt(number_)->Title(); }
    int GetImage(bool) const override { return Drum() ? kDrum : bankEntry_ ? kBank : kPatch; }
    bool CanEditLabel() const override { return true; }
    // A new number and list: the number free (or this one), the title a list of the kind.
    void EndLabelEdit(const std::string& text) override {
        int n = 0;
        std::string title;
        CNameList* list = nullptr;
        // The tests come before the first change, so a refused label leaves the entry as it was.
        // Staying on the same number skips the test for a taken one; otherwise changing just the
        // list would be refused.
        if (!ParseNumberLabel(text, true, -1, High(), n, title) || !(list = dlg_.Db().FindNameList(Kind(), title)) ||
            (n != number_ && HasEntry(n))) {
            Beep();
            return;
        }
        // The old entry goes first: done the other way round, an entry keeping its number would
        // lose its new list. Changing "5 = A" to "7 = A" clears 5, then stores the list at 7. The
        // node keeps its place in the tree until the trees are built again.
        SetListAt(number_, nullptr);
        number_ = n;
        SetListAt(number_, list);
        tree_.RefreshItem(item_);
    }
    void Remove() override { Delete(); }
    // Only while the next number has no entry yet.
    bool CanNew() const override { return number_ + 1 <= High() && !HasEntry(number_ + 1); }
    UINT GetNewKind() const override { return bankEntry_ ? kBankKind : kPatchKind; }
    void NewSibling() override {
        const int n = number_ + 1;
        // Writes the list that already applies at n as an entry of its own, so the new node has an
        // entry behind it and the names stay the same until the label is edited.
        SetListAt(n, ListAt(n));
        if (HTREEITEM item = dlg_.InsertAfter(
                std::make_unique<CNodeInstrEntry>(dlg_, tree_, instr_, bankEntry_, bank_, n), tree_.GetParentItem(item_),
                item_))
            dlg_.EditNew(*CInstrumentTreeDlg::NodeOf(tree_, item));
    }
    bool CanDelete() const override { return true; }
    void Delete() override {
        SetListAt(number_, nullptr);
        tree_.DeleteItem(item_);  // frees this node
    }
    void AddMenuItems(CMenu& menu, UINT firstId) override {
        menu.AppendMenu(MF_STRING | (Drum() ? UINT(MF_CHECKED) : 0u), firstId, Str(kDrumsItem).c_str());
    }
    void OnMenuCommand(UINT id, UINT firstId) override {
        if (id != firstId) return;
        if (bankEntry_) instr_->SetDrum(number_, kAny, !Drum());
        else instr_->SetDrum(bank_, number_, !Drum());
        tree_.RefreshItem(item_);
    }
    bool CanDrop(const CTreeViewNode& dragged) const override {
        // kind is filled in by DraggedList and read after a list came back, so the order of the &&
        // matters: a node without a list may leave kind unset.
        ListKind kind;
        return dragged.DraggedList(&kind) && kind == Kind();
    }
    HTREEITEM Drop(CTreeViewNode& dragged) override {
        SetListAt(number_, dragged.DraggedList(nullptr));
        tree_.RefreshItem(item_);
        return item_;
    }

private:
    bool bankEntry_;
    int bank_;  // of a key entry
    int number_;
};

// The folder of an instrument's bank entries (patch names in banks) or key entries (note names
// in patches). Its own additions are for any bank: key entries of bank "*".
class CNodeInstrEntryRoot : public CNodeInstrPart {
public:
    CNodeInstrEntryRoot(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, CInstrument* instrument, bool banks)
        : CNodeInstrPart(dlg, tree, instrument), banks_(banks) {}
    std::string GetLabel() const override { return Str(banks_ ? kBankRootLabel : kPatchRootLabel); }
    int GetImage(bool expanded) const override { return expanded ? kFolderOpen : kFolder; }
    bool InsertChildren() override {
        // Sorted by bank, then patch, so the nodes don't depend on the order of the table and "*"
        // (-1) comes first: (-1, 0), (-1, 5), (0, 2). Insert relies on this order to find the
        // place of a later entry.
        std::vector<std::pair<int, int>> keys;  // bank, patch
        for (const auto& entry : banks_ ? instr_->PatchTable() : instr_->KeyTable())
            keys.emplace_back(KeyBank(entry.first), KeyPatch(entry.first));
        std::sort(keys.begin(), keys.end());
        for (const auto& [bank, patch] : keys)
            if (!dlg_.InsertAfter(Make(bank, banks_ ? bank : patch), item_, TVI_LAST)) return false;
        return true;
    }
    bool CanAdd() const override { return true; }
    UINT GetAddKind() const override { return banks_ ? kBankKind : kPatchKind; }
    // Number 0: for banks only while the instrument has none, for patches while 0 has none;
    // else a beep, and the entries are shown.
    void AddChild() override {
        const bool taken = banks_ ? !instr_->PatchTable().empty() : instr_->KeyTable().count(BankPatchKey(-1, 0)) != 0;
        if (taken) {
            Beep();
            tree_.Expand(item_, TVE_EXPAND);
            return;
        }
        // As in NewSibling of an entry, the list that applies already is written as a real entry
        // before its node is made.
        if (banks_) instr_->SetPatchList(0, instr_->GetPatchList(0));
        else instr_->SetNoteList(-1, 0, instr_->GetNoteList(-1, 0));
        if (HTREEITEM item = Insert(0)) dlg_.EditNew(*CInstrumentTreeDlg::NodeOf(tree_, item));
    }
    bool CanDrop(const CTreeViewNode& dragged) const override {
        ListKind kind;
        return dragged.DraggedList(&kind) && kind == (banks_ ? ListKind::Patch : ListKind::Note);
    }
    // The number asked (-1 to start with); an entry of that number takes the list and keeps its
    // node, else a node comes among the others in number order.
    HTREEITEM Drop(CTreeViewNode& dragged) override {
        CNameList* list = dragged.DraggedList(nullptr);
        CBankNumberDlg askBank(&dlg_);
        CPatchNumberDlg askPatch(&dlg_);
        // Both dialogs exist but one is shown: CNumberDlg has a protected constructor, and the two
        // kinds differ in template and in the highest number allowed. Cancel leaves before
        // anything is stored.
        CNumberDlg& ask = banks_ ? static_cast<CNumberDlg&>(askBank) : askPatch;
        ask.value = -1;
        if (ask.DoModal() != IDOK) return nullptr;
        const int n = ask.value;
        if (banks_) instr_->SetPatchList(n, list);
        else instr_->SetNoteList(-1, n, list);
        // The entry is stored by now, so a node already there needs just its label read again; a
        // second node for the same number would show one entry twice. Key entries of other banks
        // with the same patch number are passed over.
        for (HTREEITEM i = tree_.GetChildItem(item_); i; i = tree_.GetNextSiblingItem(i)) {
            auto* entry = dynamic_cast<CNodeInstrEntry*>(CInstrumentTreeDlg::NodeOf(tree_, i));
            if (entry && entry->Bank() == (banks_ ? n : -1) && entry->Number() == n) {
                tree_.RefreshItem(i);
                return i;
            }
        }
        return Insert(n);
    }

private:
    std::unique_ptr<CTreeViewNode> Make(int bank, int number) {
        return std::make_unique<CNodeInstrEntry>(dlg_, tree_, instr_, banks_, bank, number);
    }
    HTREEITEM Insert(int number) {
        tree_.Expand(item_, TVE_EXPAND);
        // The place by bank and number, in the order InsertChildren made. With (-1, 0), (-1, 5),
        // (0, 2) there, (-1, 3) goes after (-1, 0), the last one smaller. For a bank entry both
        // halves are the bank, as Bank() and Number() then give the same.
        const std::pair<int, int> key(banks_ ? number : -1, number);
        return dlg_.InsertSorted(Make(key.first, number), item_, [key](CTreeViewNode& n) {
            auto* entry = dynamic_cast<CNodeInstrEntry*>(&n);
            return entry && std::pair(entry->Bank(), entry->Number()) < key;
        });
    }
    bool banks_;
};

// The Control, RPN or NRPN list of an instrument.
class CNodeInstrListPart : public CNodeInstrPart {
public:
    CNodeInstrListPart(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, CInstrument* instrument, ListKind kind)
        : CNodeInstrPart(dlg, tree, instrument), kind_(kind) {}
    std::string GetLabel() const override {
        switch (kind_) {
        case ListKind::Rpn: return Str(kRpnPrefix) + instr_->RpnList()->Title();
        case ListKind::Nrpn: return Str(kNrpnPrefix) + instr_->NrpnList()->Title();
        default: return Str(kControlPrefix) + instr_->ControlList()->Title();
        }
    }
    int GetImage(bool) const override {
        return kind_ == ListKind::Rpn ? kRpn : kind_ == ListKind::Nrpn ? kNrpn : kController;
    }
    bool CanDrop(const CTreeViewNode& dragged) const override {
        ListKind kind;
        return dragged.DraggedList(&kind) && kind == kind_;
    }
    HTREEITEM Drop(CTreeViewNode& dragged) override {
        const CNameList* list = dragged.DraggedList(nullptr);
        if (kind_ == ListKind::Rpn) instr_->SetRpnList(list);
        else if (kind_ == ListKind::Nrpn) instr_->SetNrpnList(list);
        else instr_->SetControlList(list);
        tree_.RefreshItem(item_);
        return item_;
    }

private:
    ListKind kind_;
};

std::string MethodName(int method) {
    // The strings are not in the order of the method numbers: 1 and 2 are swapped, so method 1
    // reads string 28005 and method 2 string 28004. A number outside 0 to 3 is shown as digits.
    static constexpr UINT kIds[] = {kMethodNames, kMethodNames + 2, kMethodNames + 1, kMethodNames + 3};
    return method >= 0 && method < 4 ? Str(kIds[method]) : std::to_string(method);
}

class CNodeInstrBankSel : public CNodeInstrPart {
public:
    using CNodeInstrPart::CNodeInstrPart;
    std::string GetLabel() const override { return Str(kBankSelPrefix) + MethodName(instr_->BankSelMethod()); }
    int GetImage(bool) const override { return kBankSel; }
    bool CanDrop(const CTreeViewNode& dragged) const override { return dragged.DraggedMethod() >= 0; }
    HTREEITEM Drop(CTreeViewNode& dragged) override {
        instr_->SetBankSelMethod(dragged.DraggedMethod());
        tree_.RefreshItem(item_);
        return item_;
    }
};

class CNodeInstr : public CNodeInstrPart {
public:
    using CNodeInstrPart::CNodeInstrPart;
    CInstrument* Instrument() const { return instr_; }
    std::string GetLabel() const override { return instr_->Name(); }
    int GetImage(bool) const override { return kInstrument; }
    bool InsertChildren() override {
        // Banks, patches, the three lists, then the bank select method. If an insertion fails, the
        // parts not yet handed over are freed with the vector.
        std::vector<std::unique_ptr<CTreeViewNode>> parts;
        parts.push_back(std::make_unique<CNodeInstrEntryRoot>(dlg_, tree_, instr_, true));
        parts.push_back(std::make_unique<CNodeInstrEntryRoot>(dlg_, tree_, instr_, false));
        for (ListKind kind : {ListKind::Controller, ListKind::Rpn, ListKind::Nrpn})
            parts.push_back(std::make_unique<CNodeInstrListPart>(dlg_, tree_, instr_, kind));
        parts.push_back(std::make_unique<CNodeInstrBankSel>(dlg_, tree_, instr_));
        for (auto& part : parts)
            if (!dlg_.InsertAfter(std::move(part), item_, TVI_LAST)) return false;
        return true;
    }
    bool CanEditLabel() const override { return true; }
    // An exact match names another instrument (names differing in letter case are allowed).
    void EndLabelEdit(const std::string& text) override {
        // The name is compared in the form it would be stored in. Leaving it as it was is accepted
        // quietly, so Enter on a new instrument's suggested name keeps it.
        const std::string name = SanitizeName(text);
        if (name == instr_->Name()) return;
        if (CInstrument* other = dlg_.Db().FindInstrument(name); other && other != instr_) {
            dlg_.Message(Str(kNameTaken));
            return;
        }
        if (!dlg_.Db().RenameInstrument(instr_, name)) {
            Beep();
            return;
        }
        tree_.RefreshItem(item_);
        // A rename changes no selection, so Describe isn't run and the text field has to be set
        // here.
        if (CWnd* field = dlg_.GetDlgItem(CInstrumentTreeDlg::kInstrumentText)) field->SetWindowText(name.c_str());
    }
    void Remove() override {
        InstrumentDatabase& db = dlg_.Db();
        // Copied out first, because DeleteItem ends in the handler deleting this node, and its
        // members are gone after that. The nodes go before the instrument, so none is left that
        // could ask a destroyed instrument for its name.
        CInstrument* instrument = instr_;
        tree_.DeleteItem(item_);  // frees this node
        db.RemoveInstrument(instrument);
    }
    bool CanNew() const override { return true; }
    UINT GetNewKind() const override { return kInstrumentKind; }
    void NewSibling() override { dlg_.NewInstrument(item_); }
    bool CanDelete() const override { return true; }
    void Delete() override {
        Beep();
        // Two questions for an assigned instrument, one for others; Cancel to either keeps it.
        // Remove() comes last as it frees this node.
        if (!Ask(Str(kAskDeleteInstrument), MB_ICONEXCLAMATION)) return;
        if (dlg_.Db().IsInstrumentAssigned(instr_) && !Ask(Str(kAskDeleteUsedInstrument), MB_ICONSTOP)) return;
        Remove();
    }
    void AddMenuItems(CMenu& menu, UINT firstId) override {
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, firstId, Str(kExportItem).c_str());
    }
    void OnMenuCommand(UINT id, UINT firstId) override {
        if (id == firstId) Export();
    }
    void Export() {
        const std::string title = Str(kExportTitle), filter = Str(kFilter);
        // title and folder must live until DoModal returns, because the dialog's m_ofn holds bare
        // pointers to their text. The folder is kept as UTF-8 and converted for the dialog.
        const std::string folder = fw::FromUtf8(g_exportFolder);
        CFileDialog dialog(false, "INS", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filter.c_str(), &dlg_);
        dialog.m_ofn.lpstrTitle = title.c_str();
        if (!g_exportFolder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
        if (dialog.DoModal() != IDOK) return;
        const std::string path = fw::ToUtf8(dialog.GetPathName().c_str());
        InsReport report;
        bool written;
        {
            WaitCursor wait;
            written = ExportInstrument(dlg_.Db(), path, instr_->Name(), &report);
        }
        // Remembered even when the export failed, so the next try opens in the same folder.
        g_exportFolder = std::filesystem::path(path).parent_path().string();
        if (!written) dlg_.Message(report.error);
    }
};

class CNodeRootInstruments : public CTreeViewNode {
public:
    using CTreeViewNode::CTreeViewNode;
    std::string GetLabel() const override { return Str(kInstrumentSet); }
    int GetImage(bool expanded) const override { return expanded ? kFolderOpen : kFolder; }
    bool InsertChildren() override {
        // The default instrument gets no node and so can't be renamed or deleted here. The
        // pointers are sorted by name, and names that compare equal keep the database's order.
        std::vector<CInstrument*> instruments;
        for (const auto& i : dlg_.Db().Instruments())
            if (i.get() != dlg_.Db().DefaultInstrument()) instruments.push_back(i.get());
        std::stable_sort(instruments.begin(), instruments.end(),
                         [](CInstrument* a, CInstrument* b) { return CompareTitles(a->Name(), b->Name()) < 0; });
        for (CInstrument* i : instruments)
            if (!dlg_.InsertAfter(std::make_unique<CNodeInstr>(dlg_, tree_, i), item_, TVI_LAST)) return false;
        return true;
    }
    bool Describe(std::string& text) const override {
        // Answering true with empty text clears the field, where false would leave the last
        // instrument's name standing.
        text.clear();
        return true;
    }
    bool CanAdd() const override { return true; }
    UINT GetAddKind() const override { return kInstrumentKind; }
    // A new instrument goes to the top, whatever its name; sorting happens when the tree is built.
    void AddChild() override { dlg_.NewInstrument(TVI_FIRST); }
};

// --- the name lists' tree --------------------------------------------------------------------------

class CNodeNameItem : public CTreeViewNode {
public:
    // Stands for one own name of a list by its number: the text is read from the list whenever it
    // is asked for, so the list must outlive the node.
    CNodeNameItem(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, CNameList* list, int n)
        : CTreeViewNode(dlg, tree), list_(list), n_(n) {}
    int Number() const { return n_; }
    std::string GetLabel() const override {
        char text[32];
        std::snprintf(text, sizeof text, "%u = ", unsigned(n_));
        return text + list_->GetOwnName(n_);
    }
    int GetImage(bool) const override { return kName; }
    bool CanEditLabel() const override { return !list_->IsReadOnly(); }
    // The name after "= " selected: typing replaces the name only.
    void PrepareEdit(std::string& text, int& selStart) override {
        text = GetLabel();
        // In "60 = Kick" the "= " is at 3, so the selection starts at 5.
        const auto eq = text.find("= ");
        selStart = eq == std::string::npos ? 0 : int(eq + 2);
    }
    void EndLabelEdit(const std::string& text) override {
        int n = 0;
        std::string name;
        // No "*" here, and the number must lie within the list: 0 to 127 for a size of 128. A
        // number that has another own name is refused rather than overwritten.
        if (!ParseNumberLabel(text, false, 0, list_->GetSize() - 1, n, name) || (n != n_ && list_->HasOwnName(n))) {
            Beep();
            return;
        }
        // An empty name takes the own name out, so moving from 5 to 7 leaves nothing at 5.
        if (n != n_) list_->SetName(n_, "");
        n_ = n;
        list_->SetName(n_, name);
        tree_.RefreshItem(item_);
    }
    void Remove() override { Delete(); }
    bool Describe(std::string& text) const override {
        text = list_->GetOwnName(n_);
        return true;
    }
    bool CanNew() const override { return !list_->IsReadOnly(); }
    UINT GetNewKind() const override { return kNameKind; }
    // The next number after this one without a name.
    void NewSibling() override {
        // From 60 with 61 and 62 named, the search stops at 63. It doesn't wrap round: with the
        // higher numbers all named it reaches the size and beeps, even if lower ones are free.
        int n = n_ + 1;
        while (n < list_->GetSize() && list_->HasOwnName(n)) ++n;
        if (n >= list_->GetSize()) {
            Beep();
            return;
        }
        list_->SetName(n, Str(kNewName));
        if (HTREEITEM item = dlg_.InsertAfter(std::make_unique<CNodeNameItem>(dlg_, tree_, list_, n),
                                              tree_.GetParentItem(item_), item_))
            dlg_.EditNew(*CInstrumentTreeDlg::NodeOf(tree_, item));
    }
    bool CanDelete() const override { return !list_->IsReadOnly(); }
    void Delete() override {
        list_->SetName(n_, "");
        tree_.DeleteItem(item_);  // frees this node
    }
    bool CanDrag() const override { return true; }

private:
    CNameList* list_;
    int n_;
};

class CNodeNameList : public CTreeViewNode {
public:
    CNodeNameList(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, ListKind kind, CNameList* list)
        : CTreeViewNode(dlg, tree), kind_(kind), list_(list) {}
    CNameList* List() const { return list_; }
    std::string GetLabel() const override { return list_->Title(); }
    int GetImage(bool) const override { return list_->IsReadOnly() ? kGeneratedList : kList; }
    // The lists based on it, then its own names.
    bool InsertChildren() override {
        // InsertAfter on a based list fills in that list's own children, so this recursion builds
        // the whole branch. A list that is its own base is passed over, or the recursion would not
        // end.
        for (CNameList* based : dlg_.Db().Lists(kind_))
            if (based->GetBasedOn() == list_ && based != list_ &&
                !dlg_.InsertAfter(std::make_unique<CNodeNameList>(dlg_, tree_, kind_, based), item_, TVI_LAST))
                return false;
        int cursor = -1, n = 0;
        std::string name;
        while (list_->NextOwnName(cursor, n, name))
            if (!dlg_.InsertAfter(std::make_unique<CNodeNameItem>(dlg_, tree_, list_, n), item_, TVI_LAST)) return false;
        return true;
    }
    bool CanEditLabel() const override { return !list_->IsReadOnly(); }
    // Titles are compared without letter case: another list's title, however written, is taken.
    void EndLabelEdit(const std::string& text) override {
        const std::string title = SanitizeName(text);
        // A change of letter case alone goes through: the search below then finds this very list,
        // which doesn't count as taken.
        if (title == list_->Title()) return;
        if (title.empty()) {
            Beep();
            return;
        }
        if (CNameList* other = dlg_.Db().FindNameList(kind_, title); other && other != list_) {
            dlg_.Message(Str(kTitleTaken));
            return;
        }
        // The list is out of the database while its title changes and is added again under the new
        // one. Other nodes show the title too, such as instrument entries using the list, hence
        // the refresh of both trees; this node stays where it is.
        dlg_.Db().RemoveNameList(kind_, list_);
        list_->SetTitle(title);
        dlg_.Db().AddNameList(kind_, list_);
        dlg_.RefreshAll();
        if (CWnd* field = dlg_.GetDlgItem(CInstrumentTreeDlg::kListText)) field->SetWindowText(title.c_str());
    }
    // Drops the list without a question, as Escape on the first label edit of a new list needs;
    // Delete is the way that asks.
    void Remove() override {
        dlg_.Db().DestroyList(list_);
        tree_.DeleteItem(item_);
    }
    bool Describe(std::string& text) const override {
        text = list_->Title();
        return true;
    }
    bool CanNew() const override { return !list_->IsReadOnly(); }
    UINT GetNewKind() const override { return kListKind; }
    // Another list with the same base, after this one.
    void NewSibling() override {
        CRealNameList* list = dlg_.Db().NewList(kind_, DeclaredSize(kind_), Str(kNewTitle));
        if (!list) {
            Beep();
            return;
        }
        // The new list gets the same base before its node is made, so its place beside this node
        // agrees with what InsertChildren would build.
        list->SetBasedOn(list_->GetBasedOn());
        if (HTREEITEM item = dlg_.InsertAfter(std::make_unique<CNodeNameList>(dlg_, tree_, kind_, list),
                                              tree_.GetParentItem(item_), item_))
            dlg_.EditNew(*CInstrumentTreeDlg::NodeOf(tree_, item));
    }
    bool CanAdd() const override { return !list_->IsReadOnly(); }
    UINT GetAddKind() const override { return kAddNameKind; }
    // A name for the first number without one.
    void AddChild() override {
        int n = 0;
        while (n < list_->GetSize() && list_->HasOwnName(n)) ++n;
        if (n >= list_->GetSize()) {
            Beep();
            return;
        }
        list_->SetName(n, Str(kNewName));
        tree_.Expand(item_, TVE_EXPAND);
        if (HTREEITEM item = dlg_.InsertSorted(std::make_unique<CNodeNameItem>(dlg_, tree_, list_, n), item_,
                                               [n](CTreeViewNode& c) {
                                                   // Based lists are no name items and count as coming
                                                   // before, so the name lands behind them and among
                                                   // the names by number. With 0, 1 and 4 named the
                                                   // free number is 2, and its node goes between 1 and
                                                   // 4.
                                                   auto* name = dynamic_cast<CNodeNameItem*>(&c);
                                                   return !name || name->Number() < n;
                                               }))
            dlg_.EditNew(*CInstrumentTreeDlg::NodeOf(tree_, item));
    }
    bool CanDelete() const override { return !list_->IsReadOnly(); }
    // The lists based on it lose their base and are filled in again under their kind's root,
    // and the instruments' entries using it go: both trees are built again.
    void Delete() override {
        Beep();
        if (!Ask(Str(kAskDeleteList), MB_ICONEXCLAMATION)) return;
        if (dlg_.Db().IsListUsed(list_) && !Ask(Str(kAskDeleteUsedList), MB_ICONSTOP)) return;
        dlg_.Db().DestroyList(list_);
        // This frees the nodes of both trees, this one included, so nothing of the node may be
        // used after it.
        dlg_.BuildTrees();
    }
    bool CanDrag() const override { return true; }
    CNameList* DraggedList(ListKind* kind) const override {
        if (kind) *kind = kind_;
        return list_;
    }
    // Another list of its kind becomes based on it, unless it is this list's base somewhere
    // along the chain (a circle).
    bool CanDrop(const CTreeViewNode& dragged) const override {
        ListKind kind;
        CNameList* list = dragged.DraggedList(&kind);
        if (!list || kind != kind_ || list == list_ || list->IsReadOnly() || list_->IsReadOnly() ||
            list->GetBasedOn() == list_)
            return false;
        // If B is based on A, dropping A on B walks from B up to A and is refused. The step limit
        // ends the walk should the stored chain itself run in a circle.
        const CNameList* up = list_->GetBasedOn();
        for (int step = 0; up && step < 1000; ++step, up = up->GetBasedOn())
            if (up == list) return false;
        return true;
    }
    HTREEITEM Drop(CTreeViewNode& dragged) override {
        CNameList* list = dragged.DraggedList(nullptr);
        if (!Ask(Format(kAskBaseOn, list->Title().c_str(), list_->Title().c_str()), MB_ICONQUESTION)) return nullptr;
        list->SetBasedOn(list_);
        // list was fetched before this, since the dragged node and its branch are freed here. This
        // node survives because CanDrop refuses a list that lies above it. InsertSorted then
        // builds the branch again in its new place.
        dragged.Tree().DeleteItem(dragged.Item());  // frees the dragged node
        tree_.Expand(item_, TVE_EXPAND);
        const std::string title = list->Title();
        return dlg_.InsertSorted(std::make_unique<CNodeNameList>(dlg_, tree_, kind_, list), item_,
                                 [&title](CTreeViewNode& c) {
                                     // Name items give a null cast and don't go before, so the
                                     // list lands among the based lists by title, ahead of the
                                     // names.
                                     auto* l = dynamic_cast<CNodeNameList*>(&c);
                                     return l && CompareTitles(l->List()->Title(), title) < 0;
                                 });
    }

private:
    ListKind kind_;
    CNameList* list_;
};

class CNodeRootNames : public CTreeViewNode {
public:
    CNodeRootNames(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, ListKind kind) : CTreeViewNode(dlg, tree), kind_(kind) {}
    std::string GetLabel() const override { return Str(kKindRoots + 2 * UINT(kind_)); }
    int GetImage(bool expanded) const override { return expanded ? kFolderOpen : kFolder; }
    bool InsertChildren() override {
        // Lists without a base stand here; the others are reached through their base's node, so a
        // list isn't shown twice.
        for (CNameList* list : dlg_.Db().Lists(kind_))
            if (!list->GetBasedOn() &&
                !dlg_.InsertAfter(std::make_unique<CNodeNameList>(dlg_, tree_, kind_, list), item_, TVI_LAST))
                return false;
        return true;
    }
    bool Describe(std::string& text) const override {
        text = GetLabel();
        return true;
    }
    bool CanAdd() const override { return true; }
    UINT GetAddKind() const override { return kKindRoots + 1 + 2 * UINT(kind_); }
    void AddChild() override {
        CRealNameList* list = dlg_.Db().NewList(kind_, DeclaredSize(kind_), Str(kNewTitle));
        if (!list) {
            Beep();
            return;
        }
        tree_.Expand(item_, TVE_EXPAND);
        if (HTREEITEM item = Insert(list)) dlg_.EditNew(*CInstrumentTreeDlg::NodeOf(tree_, item));
    }
    bool CanDrop(const CTreeViewNode& dragged) const override {
        ListKind kind;
        CNameList* list = dragged.DraggedList(&kind);
        return list && kind == kind_ && list->GetBasedOn();
    }
    HTREEITEM Drop(CTreeViewNode& dragged) override {
        CNameList* list = dragged.DraggedList(nullptr);
        if (!Ask(Format(kAskBaseOnNone, list->Title().c_str()), MB_ICONQUESTION)) return nullptr;
        list->SetBasedOn(nullptr);
        dragged.Tree().DeleteItem(dragged.Item());  // frees the dragged node
        return Insert(list);
    }

private:
    HTREEITEM Insert(CNameList* list) {
        const std::string title = list->Title();
        return dlg_.InsertSorted(std::make_unique<CNodeNameList>(dlg_, tree_, kind_, list), item_,
                                 [&title](CTreeViewNode& c) {
                                     // With Bass, Drums and Strings there, Guitar goes after
                                     // Drums, the last title smaller than its own.
                                     auto* l = dynamic_cast<CNodeNameList*>(&c);
                                     return l && CompareTitles(l->List()->Title(), title) < 0;
                                 });
    }
    ListKind kind_;
};

class CNodeBankSelMethod : public CTreeViewNode {
public:
    CNodeBankSelMethod(CInstrumentTreeDlg& dlg, CTreeCtrl& tree, int method) : CTreeViewNode(dlg, tree), method_(method) {}
    std::string GetLabel() const override { return MethodName(method_); }
    int GetImage(bool) const override { return kMethod; }
    bool CanDrag() const override { return true; }
    int DraggedMethod() const override { return method_; }

private:
    int method_;
};

class CNodeRootBankSel : public CTreeViewNode {
public:
    using CTreeViewNode::CTreeViewNode;
    std::string GetLabel() const override { return Str(kBankSelRoot); }
    int GetImage(bool expanded) const override { return expanded ? kFolderOpen : kFolder; }
    bool InsertChildren() override {
        for (int method = 0; method < 4; ++method)
            if (!dlg_.InsertAfter(std::make_unique<CNodeBankSelMethod>(dlg_, tree_, method), item_, TVI_LAST))
                return false;
        return true;
    }
};

}  // namespace

// --- nodes and the trees' handler -------------------------------------------------------------------

bool CTreeViewNode::InsertNode(HTREEITEM parent, HTREEITEM after) {
    // The item keeps the node's pointer as its data, and text and images are asked for through the
    // handler, so a label follows its data once the item is refreshed.
    item_ = tree_.InsertItem(LPSTR_TEXTCALLBACK, I_IMAGECALLBACK, I_IMAGECALLBACK, DWORD_PTR(this), parent, after);
    if (!item_) return false;
    // A failure among the children doesn't count: true means the item exists and owns the node.
    // With false here InsertAfter would free a node that its item still points to.
    InsertChildren();
    return true;
}

// Answers the trees' questions from their nodes and frees each node with its item.
class CInstrumentTreeDlg::Handler : public CTreeCtrlHandler {
public:
    explicit Handler(CInstrumentTreeDlg& dlg) : dlg_(dlg) {}
    CString GetItemText(CTreeCtrl& tree, HTREEITEM item) override {
        CTreeViewNode* node = NodeOf(tree, item);
        return node ? CString(node->GetLabel().c_str()) : CString();
    }
    int GetItemImage(CTreeCtrl& tree, HTREEITEM item, bool selected) override {
        CTreeViewNode* node = NodeOf(tree, item);
        if (!node) return -1;
        const bool expanded = tree.IsExpanded(item);
        return selected ? node->GetSelectedImage(expanded) : node->GetImage(expanded);
    }
    bool BeginLabelEdit(CTreeCtrl& tree, HTREEITEM item, CString* text, int* selStart) override {
        CTreeViewNode* node = NodeOf(tree, item);
        if (!node || !node->CanEditLabel()) return false;
        std::string s = static_cast<const char*>(*text);
        node->PrepareEdit(s, *selStart);
        *text = s.c_str();
        return true;
    }
    void EndLabelEdit(CTreeCtrl& tree, HTREEITEM item, const char* text) override {
        CTreeViewNode* node = NodeOf(tree, item);
        // fresh_ is compared before it is cleared, and cleared before the node acts, so no pointer
        // is left to a node freed below. Null text is a cancelled edit: it undoes a node just made
        // by EditNew and leaves an older one alone. A text the node refuses keeps the new node
        // with its suggested label.
        const bool fresh = node && node == dlg_.fresh_;
        dlg_.fresh_ = nullptr;
        if (!node) return;
        if (!text) {
            if (fresh) node->Remove();
            return;
        }
        node->EndLabelEdit(text);
    }
    void RightClick(CTreeCtrl& tree, HTREEITEM item, POINT screenPt) override { dlg_.ContextMenu(tree, item, screenPt); }
    bool KeyDown(CTreeCtrl& tree, UINT vk, UINT mods) override { return dlg_.KeyDown(tree, vk, mods); }
    bool BeginDrag(CTreeCtrl& tree, HTREEITEM item) override {
        CTreeViewNode* node = NodeOf(tree, item);
        return node && node->CanDrag();
    }
    bool CanDrop(CTreeCtrl& source, HTREEITEM dragged, CTreeCtrl& target, HTREEITEM over) override {
        CTreeViewNode* from = NodeOf(source, dragged);
        CTreeViewNode* to = NodeOf(target, over);
        return from && to && to->CanDrop(*from);
    }
    HTREEITEM Drop(CTreeCtrl& source, HTREEITEM dragged, CTreeCtrl& target, HTREEITEM over, bool) override {
        CTreeViewNode* from = NodeOf(source, dragged);
        CTreeViewNode* to = NodeOf(target, over);
        return from && to ? to->Drop(*from) : nullptr;
    }
    void DeleteItem(CTreeCtrl& tree, HTREEITEM item) override {
        CTreeViewNode* node = NodeOf(tree, item);
        // Clearing fresh_ and the item's data before the delete leaves no way to reach the freed
        // node: NodeOf gives null for the item from here on.
        if (node == dlg_.fresh_) dlg_.fresh_ = nullptr;
        tree.SetItemData(item, 0);
        delete node;
    }

private:
    CInstrumentTreeDlg& dlg_;
};

// --- the editor --------------------------------------------------------------------------------------

CInstrumentTreeDlg::CInstrumentTreeDlg(InstrumentDatabase& db, CInstrument* select, CWnd* parent)
    : CDialog(kTemplateId, parent), db_(db), select_(select), handler_(std::make_unique<Handler>(*this)) {
    m_nIDHelp = kHelpContext;
    AddNotify(kInstruments, int(TVN_SELCHANGED), [this] { Describe(kInstruments, kInstrumentText); });
    AddNotify(kLists, int(TVN_SELCHANGED), [this] { Describe(kLists, kListText); });
    AddCommand(kImport, [this] { OnImport(); });
}

// The trees free their nodes through the handler: they go while it is still there.
CInstrumentTreeDlg::~CInstrumentTreeDlg() {
    if (GetSafeHwnd()) DestroyWindow();
}

CTreeCtrl* CInstrumentTreeDlg::InstrumentTree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(kInstruments)); }
CTreeCtrl* CInstrumentTreeDlg::ListTree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(kLists)); }

// The way from an item to its node. The result is null for no item and for an item whose node is
// gone, so callers have to allow for it unless they have just inserted the item.
CTreeViewNode* CInstrumentTreeDlg::NodeOf(const CTreeCtrl& tree, HTREEITEM item) {
    return item ? reinterpret_cast<CTreeViewNode*>(tree.GetItemData(item)) : nullptr;
}

BOOL CInstrumentTreeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    images_.Create(kImageStrip, 16, 0, RGB(192, 192, 192));
    for (CTreeCtrl* tree : {InstrumentTree(), ListTree()}) {
        if (!tree) continue;
        // Before any item is inserted: the texts and images come from the handler, and it frees
        // the nodes.
        tree->SetHandler(handler_.get());
        tree->SetImageList(images_.IsValid() ? &images_ : nullptr);
    }
    BuildTrees();
    CTreeCtrl* tree = InstrumentTree();
    // Instruments are the children of the tree's single root. The default instrument has no node,
    // so asking for it selects nothing.
    if (tree && select_)
        for (HTREEITEM i = tree->GetChildItem(tree->GetRootItem()); i; i = tree->GetNextSiblingItem(i)) {
            auto* node = dynamic_cast<CNodeInstr*>(NodeOf(*tree, i));
            if (node && node->Instrument() == select_) {
                tree->SelectItem(i);
                tree->EnsureVisible(i);
                break;
            }
        }
    return TRUE;
}

void CInstrumentTreeDlg::BuildTrees() {
    CTreeCtrl* instruments = InstrumentTree();
    CTreeCtrl* lists = ListTree();
    if (!instruments || !lists) return;
    // Node pointers and item handles held from before are invalid after these calls, and what was
    // expanded or selected is lost. A node that calls this must return at once.
    instruments->DeleteAllItems();
    lists->DeleteAllItems();
    if (HTREEITEM root = InsertAfter(std::make_unique<CNodeRootInstruments>(*this, *instruments), TVI_ROOT, TVI_LAST))
        instruments->Expand(root, TVE_EXPAND);
    for (ListKind kind : {ListKind::Patch, ListKind::Note, ListKind::Controller, ListKind::Rpn, ListKind::Nrpn})
        InsertAfter(std::make_unique<CNodeRootNames>(*this, *lists, kind), TVI_ROOT, TVI_LAST);
    InsertAfter(std::make_unique<CNodeRootBankSel>(*this, *lists), TVI_ROOT, TVI_LAST);
}

HTREEITEM CInstrumentTreeDlg::InsertAfter(std::unique_ptr<CTreeViewNode> node, HTREEITEM parent, HTREEITEM after) {
    // Until the item exists the node belongs to the unique_ptr and is freed on failure; then it
    // belongs to its item, and release() hands it over.
    if (!node->InsertNode(parent, after)) return nullptr;
    return node.release()->Item();
}

HTREEITEM CInstrumentTreeDlg::InsertSorted(std::unique_ptr<CTreeViewNode> node, HTREEITEM parent,
                                           const std::function<bool(CTreeViewNode&)>& goesBefore) {
    // The tree is fetched before the node is moved away. The siblings are all looked at and the
    // last one that goes before wins; with none the node becomes the first child.
    CTreeCtrl& tree = node->Tree();
    HTREEITEM after = TVI_FIRST;
    for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i))
        if (CTreeViewNode* sibling = NodeOf(tree, i); sibling && goesBefore(*sibling)) after = i;
    return InsertAfter(std::move(node), parent, after);
}

void CInstrumentTreeDlg::EditNew(CTreeViewNode& node) {
    node.Tree().EnsureVisible(node.Item());
    node.Tree().SelectItem(node.Item());
    // Set before the edit opens, so that the handler's EndLabelEdit knows the node as new and a
    // cancel removes it. When no edit opens the node stays as made, and the mark must not linger
    // for a later edit.
    fresh_ = &node;
    if (!node.Tree().EditLabel(node.Item())) fresh_ = nullptr;
}

CTreeViewNode* CInstrumentTreeDlg::InstrumentsRoot() const {
    CTreeCtrl* tree = InstrumentTree();
    return tree ? NodeOf(*tree, tree->GetRootItem()) : nullptr;
}

void CInstrumentTreeDlg::NewInstrument(HTREEITEM after) {
    CTreeViewNode* root = InstrumentsRoot();
    // Without a root there is nowhere to show the instrument, so nothing is added to the database.
    CInstrument* instrument = root ? db_.AddInstrument(Str(kNewName)) : nullptr;
    if (!instrument) {
        Beep();
        return;
    }
    if (HTREEITEM item = InsertAfter(std::make_unique<CNodeInstr>(*this, root->Tree(), instrument), root->Item(), after))
        EditNew(*NodeOf(root->Tree(), item));
}

void CInstrumentTreeDlg::RefreshAll() {
    for (CTreeCtrl* tree : {InstrumentTree(), ListTree()}) {
        if (!tree) continue;
        // Walks the tree with a list of its own instead of recursion. The roots are siblings, and
        // the lists' tree has several, so they are all put in first.
        std::vector<HTREEITEM> todo;
        for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) todo.push_back(i);
        while (!todo.empty()) {
            HTREEITEM i = todo.back();
            todo.pop_back();
            tree->RefreshItem(i);
            for (HTREEITEM c = tree->GetChildItem(i); c; c = tree->GetNextSiblingItem(c)) todo.push_back(c);
        }
    }
}

void CInstrumentTreeDlg::Message(const std::string& text) {
    if (db_.Host()) db_.Host()->ShowMessage(text.c_str());
    else AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void CInstrumentTreeDlg::Describe(int treeId, int textId) {
    auto* tree = dynamic_cast<CTreeCtrl*>(GetDlgItem(treeId));
    CTreeViewNode* node = tree ? NodeOf(*tree, tree->GetSelectedItem()) : nullptr;
    std::string text;
    if (node && node->Describe(text))
        if (CWnd* field = GetDlgItem(textId)) field->SetWindowText(text.c_str());
}

void CInstrumentTreeDlg::DoNew(CTreeViewNode& node) {
    // The menu greys what doesn't apply, but the keys come here untested, so the test is needed.
    if (node.CanNew()) node.NewSibling();
    else Beep();
}

void CInstrumentTreeDlg::DoAdd(CTreeViewNode& node) {
    if (!node.CanAdd()) {
        Beep();
        return;
    }
    node.Tree().Expand(node.Item(), TVE_EXPAND);
    node.AddChild();
}

void CInstrumentTreeDlg::DoDelete(CTreeViewNode& node) {
    // This may free the node; neither the caller nor this method may touch it afterwards.
    if (node.CanDelete()) node.Delete();
    else Beep();
}

void CInstrumentTreeDlg::DoEdit(CTreeViewNode& node) {
    if (!node.CanEditLabel() || !node.Tree().EditLabel(node.Item())) Beep();
}

// Insert makes a sibling, or a child with bit 0 of mods set; Delete deletes; F2 (VK_F1 + 1) edits
// the label. With no node selected these keys just beep. For other keys the result is false.
bool CInstrumentTreeDlg::KeyDown(CTreeCtrl& tree, UINT vk, UINT mods) {
    // Keys of an open label edit are the edit's.
    if ((vk != VK_INSERT && vk != VK_DELETE && vk != VK_F1 + 1) || tree.GetEditedItem()) return false;
    CTreeViewNode* node = NodeOf(tree, tree.GetSelectedItem());
    if (!node) {
        Beep();
        return true;
    }
    if (vk == VK_INSERT) (mods & 1) ? DoAdd(*node) : DoNew(*node);
    else if (vk == VK_DELETE) DoDelete(*node);
    else DoEdit(*node);
    return true;
}

void CInstrumentTreeDlg::ContextMenu(CTreeCtrl& tree, HTREEITEM item, POINT screenPt) {
    CTreeViewNode* node = NodeOf(tree, item);
    if (!node) return;
    // expanded is false without children, so Expand and Collapse are never both enabled, and a
    // leaf has these two and their "all" forms greyed.
    const bool children = tree.GetChildItem(item) != nullptr, expanded = children && tree.IsExpanded(item);
    auto grey = [](bool applies) { return UINT(MF_STRING) | (applies ? 0u : UINT(MF_GRAYED)); };
    auto kind = [](UINT id) { return id ? Str(id) : std::string(); };
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(grey(node->CanNew()), kMenuNew, Format(kNewItem, kind(node->GetNewKind()).c_str()).c_str());
    if (node->CanAdd()) menu.AppendMenu(MF_STRING, kMenuAdd, Format(kAddItem, kind(node->GetAddKind()).c_str()).c_str());
    menu.AppendMenu(grey(node->CanDelete()), kMenuDelete, Str(kDeleteItem).c_str());
    menu.AppendMenu(grey(node->CanEditLabel()), kMenuEdit, Str(kEditItem).c_str());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(grey(children && !expanded), kMenuExpand, Str(kExpandItem).c_str());
    menu.AppendMenu(grey(children), kMenuExpandAll, Str(kExpandAllItem).c_str());
    menu.AppendMenu(grey(expanded), kMenuCollapse, Str(kCollapseItem).c_str());
    menu.AppendMenu(grey(children), kMenuCollapseAll, Str(kCollapseAllItem).c_str());
    node->AddMenuItems(menu, kMenuNodeFirst);
    // TPM_RETURNCMD gives the chosen id back instead of sending a command, and 0 when the menu is
    // dismissed, so the action runs after the menu has closed. The node may be gone after the
    // switch.
    const UINT command = UINT(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPt.x,
                                                  screenPt.y, this));
    switch (command) {
    case 0: break;
    case kMenuNew: DoNew(*node); break;
    case kMenuAdd: DoAdd(*node); break;
    case kMenuDelete: DoDelete(*node); break;
    case kMenuEdit: DoEdit(*node); break;
    case kMenuExpand: tree.Expand(item, TVE_EXPAND); break;
    case kMenuExpandAll: tree.ExpandBranch(item, TVE_EXPAND); break;
    case kMenuCollapse: tree.Expand(item, TVE_COLLAPSE); break;
    case kMenuCollapseAll: tree.ExpandBranch(item, TVE_COLLAPSE); break;
    default:
        if (command >= kMenuNodeFirst && command <= kMenuNodeLast) node->OnMenuCommand(command, kMenuNodeFirst);
    }
}

void CInstrumentTreeDlg::OnImport() {
    const std::string title = Str(kImportTitle), filter = Str(kFilter);
    CFileDialog dialog(true, "INS", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), this);
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (dialog.DoModal() != IDOK) return;
    const std::string path = fw::ToUtf8(dialog.GetPathName().c_str());
    std::vector<std::string> names;
    InsReport report;
    if (!ScanInstrumentNames(path, names, &report)) {
        Message(report.error);
        return;
    }
    if (names.empty()) {
        Message(Str(kNoInstruments));
        return;
    }
    // names goes in as the titles found in the file and comes out of OK as the chosen ones, which
    // the import then takes from the file in a second pass.
    CImportInstrumentsDlg choose(names, this);
    if (choose.DoModal() != IDOK) return;
    {
        WaitCursor wait;
        if (!ImportInstruments(db_, path, names, &report)) Message(report.error);
    }
    // An import can bring in lists as well as instruments, so both trees are filled in anew, also
    // after a failure.
    BuildTrees();
}

void CInstrumentTreeDlg::OnOK() {
    for (CTreeCtrl* tree : {InstrumentTree(), ListTree()})
        if (tree && tree->GetEditedItem()) {
            // Enter during a label edit finishes the edit and keeps the dialog open; FALSE ends it
            // without cancelling, so the node gets the text.
            tree->EndEditLabelNow(FALSE);
            return;
        }
    const std::string path = CNameMgr::WritePath("MASTER.INS");
    std::error_code ec;
    std::filesystem::create_directories(fw::UserDataFolder(), ec);
    IInstrMgrHostApp* host = db_.Host();
    if (host) host->ShowStatus(Str(kWriting).c_str(), fw::FromUtf8(path).c_str());
    InsReport report;
    const bool written = WriteInsFile(db_, path, &report);
    if (host) host->ShowStatus(nullptr);
    // A failed write is shown, yet the dialog still closes with OK: the changes stay in memory and
    // the host is told of them either way.
    if (!written) Message(report.error);
    if (host) host->OnInstrumentsChanged();
    CDialog::OnOK();
}

void CInstrumentTreeDlg::OnCancel() {
    for (CTreeCtrl* tree : {InstrumentTree(), ListTree()}) {
        if (!tree) continue;
        // Escape undoes one thing at a time: a drag or a label edit first, and the dialog closes
        // when there is neither. TRUE ends the edit as cancelled, which removes a node just made.
        // Closing takes nothing back in the database.
        if (tree->GetDraggedItem()) {
            tree->CancelDrag();
            return;
        }
        if (tree->GetEditedItem()) {
            tree->EndEditLabelNow(TRUE);
            return;
        }
    }
    CDialog::OnCancel();
}

INT_PTR RunInstrumentTreeDlg(InstrumentDatabase& db, CInstrument* select, CWnd* parent) {
    CInstrumentTreeDlg dialog(db, select, parent);
    return dialog.DoModal();
}
