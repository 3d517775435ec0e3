// The instrument tree editor: the whole instrument database in two trees side by side, the
// instruments with their parts on the left, the name lists of the five kinds and the
// bank-select methods on the right. Entries are renamed, added and deleted in place; lists and
// methods are dragged onto an instrument's parts; one instrument is exported and instruments
// are imported from a definition file. Closing with the close button writes MASTER.INS.
//
// Each tree item is a CTreeViewNode: its item data, asked for its label and image whenever the
// tree shows it, and freed when the tree deletes the item.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "InstrMgr/InstrumentDb.h"
#include "framework/Dialog.h"
#include "framework/ImageList.h"
#include "framework/TreeCtrl.h"

class CMenu;
class CInstrumentTreeDlg;

namespace instrtree {
// The images of the editor's strip (930).
enum Image : int {
    kFolder, kFolderOpen, kInstrument, kBank, kPatch, kController, kRpn, kNrpn, kBankSel, kList, kGeneratedList,
    kName, kMethod, kDrum
};
inline constexpr UINT kImageStrip = 930;
}  // namespace instrtree

class CTreeViewNode {
public:
    CTreeViewNode(CInstrumentTreeDlg& dlg, CTreeCtrl& tree) : dlg_(dlg), tree_(tree) {}
    virtual ~CTreeViewNode() = default;
    CTreeViewNode(const CTreeViewNode&) = delete;
    CTreeViewNode& operator=(const CTreeViewNode&) = delete;

    CTreeCtrl& Tree() const { return tree_; }
    HTREEITEM Item() const { return item_; }

    // Inserts the node's item under parent after `after` (label and images by callback, the
    // node as its data), then its children. False when the tree refused it: the node is then
    // still the caller's.
    bool InsertNode(HTREEITEM parent, HTREEITEM after);

    virtual bool InsertChildren() { return true; }
    virtual std::string GetLabel() const = 0;
    virtual int GetImage(bool expanded) const = 0;
    virtual int GetSelectedImage(bool expanded) const { return GetImage(expanded); }
    virtual bool CanEditLabel() const { return false; }
    // The edit field's text (the label to start with) and where its selected tail starts.
    virtual void PrepareEdit(std::string& text, int& selStart) {
        (void)text;
        (void)selStart;
    }
    virtual void EndLabelEdit(const std::string& text) { (void)text; }
    // The label edit of an entry just made was cancelled: the entry goes again.
    virtual void Remove() {}
    // The text for its tree's description field; false leaves the field as it is.
    virtual bool Describe(std::string& text) const {
        (void)text;
        return false;
    }
    virtual bool CanNew() const { return false; }
    virtual UINT GetNewKind() const { return 0; }  // a string id; 0: none
    virtual void NewSibling() {}
    virtual bool CanAdd() const { return false; }
    virtual UINT GetAddKind() const { return 0; }
    virtual void AddChild() {}
    virtual bool CanDelete() const { return false; }
    virtual void Delete() {}
    // The node's own context-menu items, from command id firstId on.
    virtual void AddMenuItems(CMenu& menu, UINT firstId) {
        (void)menu;
        (void)firstId;
    }
    virtual void OnMenuCommand(UINT id, UINT firstId) {
        (void)id;
        (void)firstId;
    }
    virtual bool CanDrag() const { return false; }
    virtual bool CanDrop(const CTreeViewNode& dragged) const {
        (void)dragged;
        return false;
    }
    // Applies the dragged node here; the item to select and show afterwards (null: none).
    virtual HTREEITEM Drop(CTreeViewNode& dragged) {
        (void)dragged;
        return nullptr;
    }
    // What a dragged node carries: a name list and its kind, or a bank-select method (-1: none).
    virtual instr::CNameList* DraggedList(instr::ListKind* kind) const {
        (void)kind;
        return nullptr;
    }
    virtual int DraggedMethod() const { return -1; }

protected:
    CInstrumentTreeDlg& dlg_;
    CTreeCtrl& tree_;
    HTREEITEM item_ = nullptr;
};

class CInstrumentTreeDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 954, kHelpContext = 161;
    enum : int { kInstruments = 8802, kLists = 8803, kInstrumentText = 8804, kListText = 8805, kImport = 8810 };
    // The context menu's commands; the node's own items follow from kMenuNodeFirst.
    enum : UINT {
        kMenuNew = 10000, kMenuAdd, kMenuDelete, kMenuEdit, kMenuExpand, kMenuExpandAll, kMenuCollapse,
        kMenuCollapseAll, kMenuNodeFirst, kMenuNodeLast = 10058
    };

    // select: the instrument whose node is selected first (null: none).
    CInstrumentTreeDlg(instr::InstrumentDatabase& db, instr::CInstrument* select, CWnd* parent = nullptr);
    ~CInstrumentTreeDlg() override;

    instr::InstrumentDatabase& Db() const { return db_; }
    CTreeCtrl* InstrumentTree() const;
    CTreeCtrl* ListTree() const;
    static CTreeViewNode* NodeOf(const CTreeCtrl& tree, HTREEITEM item);

    // Both trees emptied and filled again from the database.
    void BuildTrees();
    void OnImport();

    // --- what the nodes ask of the editor ---
    // Inserts a node (the tree's from then on) under parent after the last child for which
    // goesBefore holds (first when none); null, the node freed, when the tree refuses it.
    HTREEITEM InsertSorted(std::unique_ptr<CTreeViewNode> node, HTREEITEM parent,
                           const std::function<bool(CTreeViewNode&)>& goesBefore);
    HTREEITEM InsertAfter(std::unique_ptr<CTreeViewNode> node, HTREEITEM parent, HTREEITEM after);
    // Selects the entry just made and opens its label edit; cancelling that edit removes it.
    void EditNew(CTreeViewNode& node);
    // A new instrument named "<type new name>" after `after` under the instruments root; a beep
    // when one of that name is there already.
    void NewInstrument(HTREEITEM after);
    // Every item of both trees shows its label and image again.
    void RefreshAll();
    // The message through the database's host (a message box without one).
    void Message(const std::string& text);
    // The node of the instruments' root (null before the trees are built).
    CTreeViewNode* InstrumentsRoot() const;

    void ContextMenu(CTreeCtrl& tree, HTREEITEM item, POINT screenPt);
    bool KeyDown(CTreeCtrl& tree, UINT vk, UINT mods);
    void DoNew(CTreeViewNode& node);
    void DoAdd(CTreeViewNode& node);
    void DoDelete(CTreeViewNode& node);
    void DoEdit(CTreeViewNode& node);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    class Handler;
    friend class Handler;
    void Describe(int treeId, int textId);
    instr::InstrumentDatabase& db_;
    instr::CInstrument* select_;
    std::unique_ptr<Handler> handler_;
    CImageList images_;
    CTreeViewNode* fresh_ = nullptr;  // the entry whose first label edit is open
};

// Runs the editor modally; IDOK when it closed with the close button (MASTER.INS written).
INT_PTR RunInstrumentTreeDlg(instr::InstrumentDatabase& db, instr::CInstrument* select, CWnd* parent = nullptr);
