// The instrument tree editor driven as a user would: the trees it builds from the database,
// label edits of names, titles, banks, patches and names, New, Add and Delete by key and by the
// context menu, drags of lists and methods onto an instrument's parts and onto other lists,
// export and import, and what its close button and Escape leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "InstrMgr/InsFile.h"
#include "InstrMgr/InstrDialogs.h"
#include "InstrMgr/InstrTreeDlg.h"
#include "InstrMgr/NameMgr.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/Paths.h"
#include "framework/UiTest.h"
#include "support/TempHome.h"
#include "support/TreeItems.h"
#include "FakeInstrHost.h"

using namespace instr;
namespace ui = fw::uitest;

namespace {

// The codes of the function keys follow one another, so F2 is one past VK_F1.
constexpr UINT kF2 = VK_F1 + 1;

using instrtest::FakeHost;
using instrtest::ReadFile;

// The expected labels and counts of the tests below come from this text. Patch[0] is bank 0 with
// any patch, and Key[*,5] is any bank with patch 5. Module B has a controller list and no banks or
// patches of its own, so drops onto it start from little. Standard also serves as the default
// controller list, which the deletion test relies on.
const char* const kDefinitions =
    ".Patch Names\n[General]\n0=Piano\n1=Bright\n[Drum Sets]\n0=Standard Kit\n"
    ".Note Names\n[Drum Keys]\n36=Kick\n"
    ".Controller Names\n[Standard]\n7=Volume\n10=Pan\n[Extra]\n1=Wheel\n"
    ".Instrument Definitions\n[Synth A]\nPatch[0]=General\nKey[*,5]=Drum Keys\nControl=Standard\n[Module B]\nControl=Extra\n";

// The tree holds text in the program's code page. Converting it to UTF-8 lets it be compared with
// the Chinese literals of this file.
std::string Label(CTreeCtrl* tree, HTREEITEM item) { return fw::ToUtf8(static_cast<const char*>(tree->GetItemText(item))); }

// A null parent means the top level. The labels come in sibling order, so the tests that use this
// check sorting as well as contents.
std::vector<std::string> Children(CTreeCtrl* tree, HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM i = parent ? tree->GetChildItem(parent) : tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i))
        out.push_back(Label(tree, i));
    return out;
}

// The item at a path of labels (UTF-8) from the top; null when there is none.
HTREEITEM Find(CTreeCtrl* tree, const std::vector<std::string>& path) {
    // While this is null the search is at the top level, so an empty path also gives null. Among
    // siblings with the same label the first one is taken.
    HTREEITEM at = nullptr;
    for (const std::string& label : path) {
        HTREEITEM i = at ? tree->GetChildItem(at) : tree->GetRootItem();
        while (i && Label(tree, i) != label) i = tree->GetNextSiblingItem(i);
        if (!i) return nullptr;
        at = i;
    }
    return at;
}

// The point is given in the coordinates of the window passed as in, which need not be the tree
// that holds the item. Drag uses this for a target in the other tree.
POINT Centre(CTreeCtrl* tree, HTREEITEM item, CWnd* in) { return testsupport::TreeItemPoint(tree, item, in); }

// The editor as a test drives it: its trees and the steps on them.
struct Editor {
    // The cast in the constructor is unchecked, so an Editor may be made only for the instrument
    // tree dialog, not for the number or import dialogs that open above it.
    CInstrumentTreeDlg& d;
    CTreeCtrl* left;
    CTreeCtrl* right;
    explicit Editor(CDialog& dialog)
        : d(static_cast<CInstrumentTreeDlg&>(dialog)), left(d.InstrumentTree()), right(d.ListTree()) {}
    CTreeCtrl* Tree(bool lists) const { return lists ? right : left; }
    // Selects the item of a path (when the step runs), then presses the key there.
    void KeyOn(bool lists, std::vector<std::string> path, int vk, UINT mods = ui::kNone) {
        CTreeCtrl* tree = Tree(lists);
        // The tree and the path are captured by value because the step runs after KeyOn has
        // returned. The search is done inside the step too, so that it sees what the steps before
        // it changed.
        ui::Call([tree, path] {
            HTREEITEM i = Find(tree, path);
            // A failed ASSERT leaves just this lambda. The key press below is a step of its own
            // and still comes.
            ASSERT_NE(i, nullptr) << path.back();
            tree->EnsureVisible(i);
            tree->SelectItem(i);
        });
        ui::Key(tree, vk, mods);
    }
    // F2 on the item, the text typed over what the edit selects, then Enter.
    void Rename(bool lists, std::vector<std::string> path, const char* typed) {
        // Which part the edit selects depends on the item. For a name in a list it is the name
        // alone, so "Level" turns "7 = Volume" into "7 = Level". For a bank or a patch the whole
        // label is typed, number and title.
        KeyOn(lists, std::move(path), kF2);
        ui::Type(Tree(lists), fw::FromUtf8(typed).c_str());
        ui::Key(Tree(lists), VK_RETURN);
    }
    // Drags the item of one path onto the item of another (both shown now).
    void Drag(bool fromLists, const std::vector<std::string>& from, bool toLists, const std::vector<std::string>& to) {
        CTreeCtrl* source = Tree(fromLists);
        CTreeCtrl* target = Tree(toLists);
        // Unlike KeyOn, this looks the items up at once and not in a queued step. Both paths must
        // exist, with their parents open, when Drag is called.
        HTREEITEM a = Find(source, from), b = Find(target, to);
        ASSERT_TRUE(a && b) << from.back() << " / " << to.back();
        // Both items are scrolled into view before either point is taken. When source and target
        // are the same tree, the second scroll can move the first item.
        source->EnsureVisible(a);
        target->EnsureVisible(b);
        // Both points are in the source tree's coordinates, because the press, the moves and the
        // release are all sent to that tree, even when the target lies in the other one.
        const POINT start = Centre(source, a, source), over = Centre(target, b, source);
        ui::Press(source, start.x, start.y);
        // A short first move makes the press a drag before the pointer goes to the target.
        ui::Move(source, start.x + 8, start.y + 1);
        ui::Move(source, over.x, over.y);
        ui::Release(source, over.x, over.y);
    }
    void Close(int id) {
        // The step captures this, so the Editor must still exist when it runs. That is why the
        // fixture keeps it as a member and not as a local of the script.
        ui::Call([this, id] { d.SendMessage(WM_COMMAND, WPARAM(id), 0); });
    }
};

// The members are public so that the check functions in the case tables, which are plain lambdas
// taking the fixture, can reach the database and its instruments.
class InstrTreeDlgTest : public ::testing::Test {
public:
    void SetUp() override {
        fw::ResetAllGlobals();
        Fresh();
        session = std::make_unique<ui::Session>();
    }
    // The fixture's database as the definitions make it.
    void Fresh() {
        // The new database takes the place of the old one, which is deleted here with its
        // instruments and lists. Pointers taken from it earlier are dead, so a and b are looked up
        // again below. A test with a table of cases calls this for each case.
        owned = std::make_unique<InstrumentDatabase>();
        db = owned.get();
        db->SetHost(&host);
        ReadInsText(*db, kDefinitions);
        a = db->FindInstrument("Synth A");
        b = db->FindInstrument("Module B");
        ASSERT_TRUE(a && b);
    }
    // Runs the editor with the script; the script ends it.
    INT_PTR Run(const std::function<void(Editor&)>& script, CInstrument* select = nullptr) {
        // The script is captured by reference, which holds because RunInstrumentTreeDlg returns
        // only after the dialog has closed. For the same reason the script has to close the dialog
        // itself, or the run would not come back.
        ui::OnNextModal([this, &script](CDialog& d) {
            editor = std::make_unique<Editor>(d);
            script(*editor);
        });
        return RunInstrumentTreeDlg(*db, select);
    }
    testsupport::TempHome home;
    FakeHost host;
    std::unique_ptr<InstrumentDatabase> owned;
    InstrumentDatabase* db = nullptr;
    CInstrument* a = nullptr;
    CInstrument* b = nullptr;
    // Refers to the dialog of the latest Run and is of use only while that dialog is open. The
    // next Run replaces it.
    std::unique_ptr<Editor> editor;
    std::unique_ptr<ui::Session> session;
};

TEST_F(InstrTreeDlgTest, TheTreesShowTheInstrumentsTheirPartsTheListsAndTheMethods) {
    std::vector<std::string> top, instruments, parts, tops, controllers, methods, patches;
    std::string selected, described;
    Run([&](Editor& e) {
        // The trees are read in one step before the close, into locals that outlive the dialog.
        // The expectations on them follow once Run has returned.
        ui::Call([&] {
            top = Children(e.left, nullptr);
            HTREEITEM root = e.left->GetRootItem();
            EXPECT_TRUE(e.left->IsExpanded(root));
            instruments = Children(e.left, root);
            parts = Children(e.left, Find(e.left, {"乐器集", "Synth A"}));
            tops = Children(e.right, nullptr);
            controllers = Children(e.right, Find(e.right, {"Controller Names"}));
            methods = Children(e.right, Find(e.right, {"Bank Select Methods"}));
            patches = Children(e.left, Find(e.left, {"乐器集", "Synth A", "库中的音色名称"}));
            selected = Label(e.left, e.left->GetSelectedItem());
            described = fw::ToUtf8(e.d.GetDlgItem(CInstrumentTreeDlg::kInstrumentText)->GetWindowText().c_str());
        });
        e.Close(IDCANCEL);
    }, a);
    EXPECT_EQ(top, std::vector<std::string>{"乐器集"});
    // The definitions name Synth A first, so this order shows that the tree sorts.
    EXPECT_EQ(instruments, (std::vector<std::string>{"Module B", "Synth A"})) << "sorted, without <default>";
    // Synth A names no RPN or NRPN list and no method, so these nodes show the default lists and
    // Normal.
    EXPECT_EQ(parts, (std::vector<std::string>{"库中的音色名称", "音色中的音符名", "Controller Names = Standard",
                                               "RPN Names = " + db->DefaultList(ListKind::Rpn)->Title(),
                                               "NRPN Names = " + db->DefaultList(ListKind::Nrpn)->Title(),
                                               "Bank Select Method = Normal"}));
    EXPECT_EQ(patches, std::vector<std::string>{"0 = General"});
    EXPECT_EQ(tops, (std::vector<std::string>{"Patch Names", "Note Names", "Controller Names", "RPN Names",
                                              "NRPN Names", "Bank Select Methods"}));
    std::vector<std::string> expectedControllers;
    // The expected titles are taken from the database, in its order, since it may hold lists
    // besides the two defined above. The separate search for Standard keeps two empty vectors from
    // passing as equal.
    for (CNameList* list : db->Lists(ListKind::Controller)) expectedControllers.push_back(list->Title());
    EXPECT_EQ(controllers, expectedControllers);
    EXPECT_NE(std::find(controllers.begin(), controllers.end(), "Standard"), controllers.end());
    EXPECT_EQ(methods, (std::vector<std::string>{"Normal", "Controller 0", "Controller 32", "Patch 100.."}));
    // The selection comes from the instrument passed to Run as its second argument.
    EXPECT_EQ(selected, "Synth A");
    EXPECT_EQ(described, "Synth A");
}

TEST_F(InstrTreeDlgTest, LabelEditsRenameAndRenumberWithinTheirRules) {
    struct Case {
        const char* name;
        bool lists;
        std::vector<std::string> path;
        const char* typed;
        std::vector<std::string> after;  // the path of the edited item afterwards (empty: unchanged)
        const char* message;             // the host's message, "" for none
        int beeps;
        std::function<bool(InstrTreeDlgTest&)> check;
    };
    // Instrument names are compared exactly, so "synth a" may stand beside "Synth A", while list
    // titles are compared without regard to case. A name already taken brings a message from the
    // host; a number or a title that cannot be used brings just a beep. A bank typed as * is
    // stored as -1. Renumbering moves the entry: "5 = Drum Sets" typed over "0 = General" leaves
    // one bank, number 5. A list may be typed in any letter case, and the label then shows its own
    // title, as "* = general" becomes "* = General".
    const Case cases[] = {
        {"an instrument differing only in letter case", false, {"乐器集", "Module B"}, "synth a",
         {"乐器集", "synth a"}, "", 0, [](InstrTreeDlgTest& t) { return t.b->Name() == "synth a" && t.db->FindInstrument("synth a") == t.b; }},
        {"an instrument's exact name is taken", false, {"乐器集", "Module B"}, "Synth A", {}, "An Instrument with that name already exists.", 0,
         [](InstrTreeDlgTest& t) { return t.b->Name() == "Module B"; }},
        {"a list title differing only in letter case is taken", true, {"Controller Names", "Extra"}, "standard", {},
         "A Name List with that title already exists.", 0,
         [](InstrTreeDlgTest& t) { return t.db->FindNameList(ListKind::Controller, "Extra") != nullptr; }},
        {"a list title", true, {"Controller Names", "Extra"}, "More", {"Controller Names", "More"}, "", 0,
         [](InstrTreeDlgTest& t) { return t.db->FindNameList(ListKind::Controller, "more") && !t.db->FindNameList(ListKind::Controller, "Extra"); }},
        {"a bank moves to another number and list", false, {"乐器集", "Synth A", "库中的音色名称", "0 = General"},
         "5 = Drum Sets", {"乐器集", "Synth A", "库中的音色名称", "5 = Drum Sets"}, "", 0,
         [](InstrTreeDlgTest& t) { return t.a->PatchTable().size() == 1 && t.a->GetPatchList(5)->Title() == "Drum Sets"; }},
        {"a bank of any number", false, {"乐器集", "Synth A", "库中的音色名称", "0 = General"}, "* = general",
         {"乐器集", "Synth A", "库中的音色名称", "* = General"}, "", 0,
         [](InstrTreeDlgTest& t) { return t.a->PatchTable().count(BankPatchKey(-1, kAny)) == 1; }},
        {"a bank past 16383", false, {"乐器集", "Synth A", "库中的音色名称", "0 = General"}, "16384 = General", {}, "", 1,
         [](InstrTreeDlgTest& t) { return t.a->PatchTable().count(BankPatchKey(0, kAny)) == 1; }},
        {"a bank without a number", false, {"乐器集", "Synth A", "库中的音色名称", "0 = General"}, "x = General", {}, "", 1,
         [](InstrTreeDlgTest& t) { return t.a->PatchTable().count(BankPatchKey(0, kAny)) == 1; }},
        {"a bank naming no patch list", false, {"乐器集", "Synth A", "库中的音色名称", "0 = General"}, "0 = Drum Keys", {}, "", 1,
         [](InstrTreeDlgTest& t) { return t.a->GetPatchList(0)->Title() == "General"; }},
        {"a patch takes -1 to 127", false, {"乐器集", "Synth A", "音色中的音符名", "5 = Drum Keys"}, "127 = drum keys",
         {"乐器集", "Synth A", "音色中的音符名", "127 = Drum Keys"}, "", 0,
         [](InstrTreeDlgTest& t) { return t.a->KeyTable().size() == 1 && t.a->KeyTable().count(BankPatchKey(-1, 127)); }},
        {"a patch past 127", false, {"乐器集", "Synth A", "音色中的音符名", "5 = Drum Keys"}, "128 = Drum Keys", {}, "", 1,
         [](InstrTreeDlgTest& t) { return t.a->KeyTable().count(BankPatchKey(-1, 5)) == 1; }},
        {"a name: typing replaces the name only", true, {"Controller Names", "Standard", "7 = Volume"}, "Level",
         {"Controller Names", "Standard", "7 = Level"}, "", 0,
         [](InstrTreeDlgTest& t) { return t.db->FindNameList(ListKind::Controller, "Standard")->GetOwnName(7) == "Level"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from clean globals, a fresh database and no messages, so that a rename
        // in one case cannot decide the next.
        fw::ResetAllGlobals();
        Fresh();
        host.messages.clear();
        fw::msgboxtest::Capture boxes;
        bool found = false;
        Run([&](Editor& e) {
            ui::Call([&] {
                // All branches are opened first, in a step of their own, so that the items of the
                // paths are in view when the label edits start.
                e.left->ExpandBranch(e.left->GetRootItem(), TVE_EXPAND);
                for (HTREEITEM i = e.right->GetRootItem(); i; i = e.right->GetNextSiblingItem(i))
                    e.right->ExpandBranch(i, TVE_EXPAND);
            });
            e.Rename(c.lists, c.path, c.typed);
            // Runs after the rename and before the close. An empty path in after means that the
            // edit was refused, and then the old label must still be found.
            ui::Call([&] { found = Find(e.Tree(c.lists), c.after.empty() ? c.path : c.after) != nullptr; });
            e.Close(IDCANCEL);
        });
        EXPECT_TRUE(found);
        // The message and the beep are checked apart from each other, so a refusal that reports
        // itself in the wrong way fails even when the data is right.
        EXPECT_EQ(host.messages, c.message[0] ? std::vector<std::string>{fw::FromUtf8(c.message)} : std::vector<std::string>{});
        EXPECT_EQ(boxes.beeps(), c.beeps);
        EXPECT_TRUE(c.check(*this));
    }
}

// A name's number, typed over the whole label, lies from 0 to the list's size less 1; a new
// number takes the name there.
TEST_F(InstrTreeDlgTest, ANamesNumberStaysWithinItsListsSize) {
    fw::msgboxtest::Capture boxes;
    std::vector<std::string> names;
    Run([&](Editor& e) {
        // The refused number comes first. It leaves "7 = Volume" as it was, so the second round
        // finds the same path and can renumber it.
        for (const char* typed : {"128 = Loud", "12 = Loud"}) {
            e.KeyOn(true, {"Controller Names", "Standard", "7 = Volume"}, kF2);
            // The edit opens with just the name selected. Ctrl+A takes in the number as well, so
            // that the typed text replaces the whole label.
            ui::Key(e.right, 'A', ui::kCtrl);
            ui::Type(e.right, typed);
            ui::Key(e.right, VK_RETURN);
            // The capture counts beeps in total. 1 after the first round and still 1 after the
            // second means that 128 was refused and 12 was accepted.
            ui::Call([&] { names.push_back(std::to_string(boxes.beeps())); });
        }
        ui::Call([&] {
            for (const std::string& n : Children(e.right, Find(e.right, {"Controller Names", "Standard"}))) names.push_back(n);
        });
        e.Close(IDCANCEL);
    });
    // The renumbered item keeps its place in the open tree, which is why 12 stands before 10 here.
    EXPECT_EQ(names, (std::vector<std::string>{"1", "1", "12 = Loud", "10 = Pan"}));
    const CNameList* standard = db->FindNameList(ListKind::Controller, "Standard");
    EXPECT_EQ(standard->GetOwnName(12), "Loud");
    // The name has moved and was not copied: number 7 has no name of its own any more.
    EXPECT_EQ(standard->GetOwnName(7), "");
}

TEST_F(InstrTreeDlgTest, NewAddAndDeleteWhereEachAppliesAndBeepsElsewhere) {
    // Puts Module B to use on port 1, channel 4. Without this, deleting it would not bring the
    // second question.
    db->AssignInstrument(0, 3, b);
    fw::msgboxtest::Capture boxes;
    std::vector<int> beeps;
    std::vector<std::string> instruments, standard;
    Run([&](Editor& e) {
        auto beepsNow = [&] { ui::Call([&] { beeps.push_back(boxes.beeps()); }); };
        // Add on the root: a new instrument with its label edit open; Escape takes it away again.
        e.KeyOn(false, {"乐器集"}, VK_INSERT, ui::kShift);
        // Checked in a step of its own, after the key, because the label edit opens only when the
        // key has been handled. Escape then ends the edit and withdraws the instrument, and the
        // dialog stays open.
        ui::Call([&] { EXPECT_NE(e.left->GetEditedItem(), nullptr); });
        ui::Key(e.left, VK_ESCAPE);
        ui::Call([&] { EXPECT_EQ(db->FindInstrument("<type new name>"), nullptr); });
        // Add again, named this time; New after it keeps the placeholder; a second New beeps.
        e.KeyOn(false, {"乐器集"}, VK_INSERT, ui::kShift);
        ui::Type(e.left, "Fresh");
        ui::Key(e.left, VK_RETURN);
        // Enter without typing accepts the placeholder as the name. The next New would need the
        // same name again, so it beeps and adds nothing.
        e.KeyOn(false, {"乐器集", "Fresh"}, VK_INSERT);
        ui::Key(e.left, VK_RETURN);
        beepsNow();
        e.KeyOn(false, {"乐器集", "Fresh"}, VK_INSERT);
        beepsNow();
        // Keys that do not apply beep: Delete on the root, F2 on a kind root, New on a method.
        e.KeyOn(false, {"乐器集"}, VK_DELETE);
        e.KeyOn(true, {"Patch Names"}, kF2);
        e.KeyOn(true, {"Bank Select Methods", "Normal"}, VK_INSERT);
        // The count is a running total: 1 from the second New, and one more for each of the three
        // keys above, which gives 4.
        beepsNow();
        // Add a name to a list (the first free number), then delete another at once.
        e.KeyOn(true, {"Controller Names", "Standard"}, VK_INSERT, ui::kShift);
        ui::Type(e.right, "Modulation");
        ui::Key(e.right, VK_RETURN);
        // Deleting a name asks nothing. The count of four boxes at the end confirms it, as all
        // four belong to the two attempts on Module B.
        e.KeyOn(true, {"Controller Names", "Standard", "10 = Pan"}, VK_DELETE);
        // Read before Module B is deleted, so the expected list of instruments still has it.
        ui::Call([&] {
            instruments = Children(e.left, e.left->GetRootItem());
            standard = Children(e.right, Find(e.right, {"Controller Names", "Standard"}));
        });
        // A used instrument asks twice: Cancel on the second keeps it, OK on both deletes it.
        boxes.Answer(IDOK);
        // The questions take the answers in the order given. OK and Cancel serve the first
        // attempt, and the two OKs further down serve the second.
        boxes.Answer(IDCANCEL);
        e.KeyOn(false, {"乐器集", "Module B"}, VK_DELETE);
        ui::Call([&] { EXPECT_NE(db->FindInstrument("Module B"), nullptr); });
        boxes.Answer(IDOK);
        boxes.Answer(IDOK);
        e.KeyOn(false, {"乐器集", "Module B"}, VK_DELETE);
        ui::Call([&] { EXPECT_EQ(Find(e.left, {"乐器集", "Module B"}), nullptr); });
        e.Close(IDCANCEL);
    });
    EXPECT_EQ(beeps, (std::vector<int>{0, 1, 4})) << "a second <type new name>, then three keys that do not apply";
    // The placeholder stands right after Fresh, the item New was pressed on. Sorted by its text it
    // would have come first.
    EXPECT_EQ(instruments, (std::vector<std::string>{"Fresh", "<type new name>", "Module B", "Synth A"}));
    EXPECT_EQ(standard, (std::vector<std::string>{"0 = Modulation", "7 = Volume"}));
    EXPECT_EQ(db->FindInstrument("Module B"), nullptr);
    // The channel that played Module B is not left pointing at a deleted instrument: it goes back
    // to the default one.
    EXPECT_EQ(db->GetAssignedInstrument(0, 3), db->DefaultInstrument());
    ASSERT_EQ(boxes.shown().size(), 4u);
    EXPECT_EQ(boxes.shown()[0].text, "Delete Instrument?");
    EXPECT_EQ(boxes.shown()[1].text, "Instrument is being used by one or more port/channels!\n\nDelete anyway?");
    EXPECT_EQ(boxes.shown()[1].type & MB_ICONMASK, UINT(MB_ICONSTOP));
}

TEST_F(InstrTreeDlgTest, DeletingAUsedListAsksTwiceAndItsUsersFallBack) {
    fw::msgboxtest::Capture boxes;
    // Both questions are answered beforehand: the first about deleting, the second because Synth A
    // uses the list.
    boxes.Answer(IDOK);
    boxes.Answer(IDOK);
    std::vector<std::string> parts;
    Run([&](Editor& e) {
        e.KeyOn(true, {"Controller Names", "Standard"}, VK_DELETE);
        ui::Call([&] {
            e.left->ExpandBranch(e.left->GetRootItem(), TVE_EXPAND);
            parts = Children(e.left, Find(e.left, {"乐器集", "Synth A"}));
        });
        e.Close(IDCANCEL);
    });
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Delete Name List?");
    EXPECT_EQ(boxes.shown()[1].text, "Names are being used by one or more Instruments!\n\nDelete anyway?");
    // "Standard" was the default controller list too: the generated one takes its place.
    EXPECT_EQ(db->FindNameList(ListKind::Controller, "Standard"), nullptr);
    // Three users are checked in turn: the default for the kind, the default instrument and Synth
    // A. Each must hold the generated list now. Module B has a list of its own and must keep it.
    EXPECT_EQ(db->DefaultList(ListKind::Controller), db->Generated(GeneratedKind::Numeric0to127));
    EXPECT_EQ(db->DefaultInstrument()->ControlList(), db->DefaultList(ListKind::Controller));
    EXPECT_EQ(a->ControlList(), db->DefaultList(ListKind::Controller));
    EXPECT_EQ(b->ControlList()->Title(), "Extra");
    // Guards the index below. The controller node is the third part of an instrument, after the
    // bank and patch roots.
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts[2], "Controller Names = " + db->DefaultList(ListKind::Controller)->Title());
}

TEST_F(InstrTreeDlgTest, TheContextMenuOffersWhatAppliesAndItsNodeItems) {
    fw::filedialogtest::Script files;
    testsupport::TempDir dir;
    const std::string exported = dir.path() + "/one.ins";
    // The answer to the file dialog that Export opens. It is given before the editor runs, since
    // the dialog takes it as soon as it appears.
    files.Answer(exported);
    Run([&](Editor& e) {
        // Everything of the instruments open, so the bank node is in view.
        e.left->ExpandBranch(e.left->GetRootItem(), TVE_EXPAND);
        auto rightClick = [&](bool lists, std::vector<std::string> path, UINT answer) {
            CTreeCtrl* tree = e.Tree(lists);
            // The item and its point are found while the script is being set up and not in a step,
            // so all three nodes must be in view from the start.
            HTREEITEM i = Find(tree, path);
            ASSERT_NE(i, nullptr) << path.back();
            tree->EnsureVisible(i);
            const POINT p = Centre(tree, i, tree);
            // The answer is set in a step right before the click, so that every menu gets its own.
            // Set at once, the three answers would be given before the first menu opened.
            ui::Call([answer] { ui::AnswerMenu(answer); });
            ui::Click(tree, p.x, p.y, ui::kRight);
        };
        // The same command does different things by node, as it is the first item a node adds to
        // the common ones: Export on an instrument, Drums on a bank.
        rightClick(false, {"乐器集", "Synth A"}, CInstrumentTreeDlg::kMenuNodeFirst);  // Export...
        rightClick(false, {"乐器集", "Synth A", "库中的音色名称", "0 = General"},
                   CInstrumentTreeDlg::kMenuNodeFirst);  // Drums
        rightClick(true, {"Controller Names"}, CInstrumentTreeDlg::kMenuExpandAll);
        e.Close(IDCANCEL);
    });
    const std::vector<ui::ShownMenu>& menus = ui::Menus();
    ASSERT_EQ(menus.size(), 3u);
    // Flattens a menu into texts that can be compared at once: "-" for a separator and " (grey)"
    // after an item that is disabled.
    auto items = [](const ui::ShownMenu& m) {
        std::vector<std::string> out;
        for (const ui::MenuItem& i : m.items)
            out.push_back(i.flags & MF_SEPARATOR ? "-" : fw::ToUtf8(i.text) + ((i.flags & MF_GRAYED) ? " (grey)" : ""));
        return out;
    };
    // Synth A is already open, so Expand is grey and Collapse is not. The bank in the second menu
    // has nothing below it, so its four items for opening and closing are grey. Controller Names
    // in the third is still closed, so there it is Collapse that is grey.
    EXPECT_EQ(items(menus[0]), (std::vector<std::string>{"New 乐器\tIns", "删除\tDel", "Edit...\tF2", "-",
                                                         "展开\t右箭头 (grey)", "全部展开", "收起\t左箭头",
                                                         "全部收起", "-", "Export..."}));
    EXPECT_EQ(items(menus[1]), (std::vector<std::string>{"New 新库中的音色名称\tIns", "删除\tDel", "Edit...\tF2", "-",
                                                         "展开\t右箭头 (grey)", "全部展开 (grey)", "收起\t左箭头 (grey)",
                                                         "全部收起 (grey)", "Drums"}));
    EXPECT_EQ(items(menus[2]), (std::vector<std::string>{"New \tIns (grey)", "Add Controller Names List\tShift+Ins",
                                                         "删除\tDel (grey)", "Edit...\tF2 (grey)", "-", "展开\t右箭头",
                                                         "全部展开", "收起\t左箭头 (grey)", "全部收起"}));
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(fw::ToUtf8(files.asked()[0].title), "导出乐器定义");
    EXPECT_EQ(files.asked()[0].defExt, "INS");
    EXPECT_NE(ReadFile(exported).find("[Synth A]"), std::string::npos);
    // The export takes the patch list that Synth A uses along with the instrument, and writes CRLF
    // line ends although the definitions were read with plain LF.
    EXPECT_NE(ReadFile(exported).find("\r\n[General]\r\n0=Piano\r\n"), std::string::npos) << ReadFile(exported);
    // Drums set the flag on bank 0 for any patch, the key of the node that was clicked.
    EXPECT_TRUE(a->GetDrum(0, kAny));
}

TEST_F(InstrTreeDlgTest, DropsSetAnInstrumentsListsAndMethodsAndRebaseLists) {
    struct Case {
        const char* name;
        bool fromLists;
        std::vector<std::string> from;
        bool toLists;
        std::vector<std::string> to;
        const char* number;  // typed into the number dialog, null when none comes
        int answer;          // to the question, 0 for none
        std::vector<std::string> shows;  // a path there afterwards
        int beeps;
        std::function<bool(InstrTreeDlgTest&)> check;
    };
    // A list dropped on a bank or patch root needs a number, which the number dialog asks for. 0
    // exists, so its bank gets the new list and the table stays at one entry; 4 does not, so the
    // table grows to two. A list dropped on another list, or on the root of its kind, asks first.
    // A list of the wrong kind beeps. Methods are numbered from 0 in tree order, so "Patch 100.."
    // is 3.
    const Case cases[] = {
        {"a controller list onto the controller node", true, {"Controller Names", "Standard"}, false,
         {"乐器集", "Module B", "Controller Names = "}, nullptr, 0, {"乐器集", "Module B", "Controller Names = Standard"}, 0,
         [](InstrTreeDlgTest& t) { return t.b->ControlList()->Title() == "Standard"; }},
        {"a note list there is refused", true, {"Note Names", "Drum Keys"}, false,
         {"乐器集", "Module B", "Controller Names = "}, nullptr, 0, {}, 1,
         [](InstrTreeDlgTest& t) { return t.b->ControlList()->Title() == "Extra"; }},
        {"a patch list on the bank root relabels an existing bank", true, {"Patch Names", "Drum Sets"}, false,
         {"乐器集", "Synth A", "库中的音色名称"}, "0", 0, {"乐器集", "Synth A", "库中的音色名称", "0 = Drum Sets"}, 0,
         [](InstrTreeDlgTest& t) { return t.a->PatchTable().size() == 1; }},
        {"a patch list on the bank root makes a new bank", true, {"Patch Names", "Drum Sets"}, false,
         {"乐器集", "Synth A", "库中的音色名称"}, "4", 0, {"乐器集", "Synth A", "库中的音色名称", "4 = Drum Sets"}, 0,
         [](InstrTreeDlgTest& t) { return t.a->PatchTable().size() == 2 && t.a->GetPatchList(0)->Title() == "General"; }},
        {"a note list on the patch root", true, {"Note Names", "Drum Keys"}, false,
         {"乐器集", "Synth A", "音色中的音符名"}, "9", 0, {"乐器集", "Synth A", "音色中的音符名", "9 = Drum Keys"}, 0,
         [](InstrTreeDlgTest& t) { return t.a->GetNoteList(-1, 9)->Title() == "Drum Keys"; }},
        {"a method onto the bank-select node", true, {"Bank Select Methods", "Patch 100.."}, false,
         {"乐器集", "Module B", "Bank Select Method = Normal"}, nullptr, 0,
         {"乐器集", "Module B", "Bank Select Method = Patch 100.."}, 0,
         [](InstrTreeDlgTest& t) { return t.b->BankSelMethod() == 3; }},
        {"a list onto another bases it there", true, {"Controller Names", "Extra"}, true,
         {"Controller Names", "Standard"}, nullptr, IDOK, {"Controller Names", "Standard", "Extra"}, 0,
         [](InstrTreeDlgTest& t) {
             // Compares the pointers, because the new base must be that very list and not one with
             // the same title.
             return t.db->FindNameList(ListKind::Controller, "Extra")->GetBasedOn() ==
                    t.db->FindNameList(ListKind::Controller, "Standard");
         }},
        {"a question answered with Cancel changes nothing", true, {"Controller Names", "Extra"}, true,
         {"Controller Names", "Standard"}, nullptr, IDCANCEL, {"Controller Names", "Extra"}, 0,
         [](InstrTreeDlgTest& t) { return !t.db->FindNameList(ListKind::Controller, "Extra")->GetBasedOn(); }},
        {"a based list onto its kind's root is based on none", true, {"Controller Names", "Standard", "Extra"}, true,
         {"Controller Names"}, nullptr, IDOK, {"Controller Names", "Extra"}, 0,
         [](InstrTreeDlgTest& t) { return !t.db->FindNameList(ListKind::Controller, "Extra")->GetBasedOn(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // This case is recognised by words in its name, so renaming it takes away its starting
        // state. Extra has to be based on Standard before the editor builds its trees, or the path
        // to drag from would not exist.
        if (std::string(c.name).find("its kind's root") != std::string::npos)
            db->FindNameList(ListKind::Controller, "Extra")->SetBasedOn(db->FindNameList(ListKind::Controller, "Standard"));
        fw::msgboxtest::Capture boxes;
        if (c.answer) boxes.Answer(c.answer);
        std::vector<UINT> numberDialogs;
        bool shown = false;
        Run([&](Editor& e) {
            // Only the parts and lists the drag needs are open, so both ends are in view.
            HTREEITEM instrument = Find(e.left, {c.to[0], c.to.size() > 1 ? c.to[1] : ""});
            // Drag looks its items up at once, so the branches are opened here directly and not in
            // steps. When the target is a root, the path searched above ends in an empty label,
            // nothing is found and nothing is opened.
            if (!c.toLists && instrument) e.left->Expand(instrument, TVE_EXPAND);
            if (c.toLists || c.fromLists) e.right->Expand(Find(e.right, {c.from[0]}), TVE_EXPAND);
            // A path of three labels names a list shown below the list it is based on, so that
            // parent must be open as well.
            if (c.from.size() > 2) e.right->Expand(Find(e.right, {c.from[0], c.from[1]}), TVE_EXPAND);
            std::vector<std::string> target = c.to;
            // The table gives the beginning of the label only. The title is added from the
            // instrument's present list, so for Module B the target becomes "Controller Names =
            // Extra".
            if (!c.toLists && target.back() == "Controller Names = ")
                target.back() += (target[1] == "Module B" ? b : a)->ControlList()->Title();
            // Set up within the script, after the editor has opened, so that it applies to the
            // number dialog brought up by the drop and not to the editor.
            if (c.number)
                ui::OnNextModal([&](CDialog& d) {
                    // Which dialog came is told by whether it has the bank number field. The id of
                    // its template is noted so that the kind can be checked after the run.
                    numberDialogs.push_back(d.GetDlgItem(CBankNumberDlg::kNumber) ? CBankNumberDlg::kTemplateId
                                                                                   : CPatchNumberDlg::kTemplateId);
                    ui::Call([&d, &c] {
                        const int field = d.GetDlgItem(CBankNumberDlg::kNumber) ? int(CBankNumberDlg::kNumber)
                                                                               : int(CPatchNumberDlg::kNumber);
                        // Both dialogs start at -1, any number, so the number typed next has to
                        // replace it.
                        EXPECT_EQ(d.GetDlgItem(field)->GetWindowText(), "-1");
                        d.SetDlgItemText(field, c.number);
                        d.SendMessage(WM_COMMAND, IDOK, 0);
                    });
                });
            e.Drag(c.fromLists, c.from, c.toLists, target);
            ui::Call([&] {
                if (!c.shows.empty()) {
                    HTREEITEM there = Find(e.Tree(c.toLists), c.shows);
                    shown = there != nullptr;
                    // What a drop changed is selected.
                    if (c.answer != IDCANCEL) {
                        // Left out after Cancel, since the drop then changes nothing and has no
                        // reason to move the selection to the path.
                        EXPECT_EQ(e.Tree(c.toLists)->GetSelectedItem(), there);
                    }
                }
            });
            e.Close(IDCANCEL);
        });
        if (!c.shows.empty()) {
            EXPECT_TRUE(shown);
        }
        EXPECT_EQ(boxes.beeps(), c.beeps);
        // The question must come exactly when the case expects one. A drop that asks without need
        // fails here even if its result is right.
        EXPECT_EQ(boxes.shown().size(), c.answer ? 1u : 0u);
        EXPECT_EQ(numberDialogs.size(), c.number ? 1u : 0u);
        if (c.number && !numberDialogs.empty()) {
            // The bank root must bring up the bank dialog, with its range up to 16383, and the
            // patch root the patch dialog, which stops at 127.
            EXPECT_EQ(numberDialogs[0], c.to.back() == "库中的音色名称" ? CBankNumberDlg::kTemplateId
                                                                       : CPatchNumberDlg::kTemplateId);
        }
        EXPECT_TRUE(c.check(*this));
    }
}

TEST_F(InstrTreeDlgTest, CloseWritesMasterInsEvenUnchangedAndEscapeKeepsEditsInMemoryOnly) {
    const std::string master = fw::UserDataFolder() + "/MASTER.INS";
    // Escape: the rename stays in memory, nothing is written.
    EXPECT_EQ(Run([&](Editor& e) {
                  e.Rename(false, {"乐器集", "Module B"}, "Module C");
                  // Rename has ended its label edit with Enter, so this Escape reaches the dialog
                  // and closes it. During an edit it would end just the edit.
                  ui::Key(e.left, VK_ESCAPE);
              }),
              IDCANCEL);
    EXPECT_EQ(b->Name(), "Module C");
    // The user data folder is that of a temporary home, so a MASTER.INS found here could only have
    // come from this run.
    EXPECT_FALSE(std::filesystem::exists(master));
    EXPECT_EQ(host.changes, 0);
    // OK while a label is being edited ends the edit, keeping it; the next OK closes and writes.
    bool openAfterFirstOk = false;
    EXPECT_EQ(Run([&](Editor& e) {
                  // The path uses the name from the run before. Escape kept the rename in the
                  // database, and this second editor is built from the same database.
                  e.KeyOn(false, {"乐器集", "Module C"}, kF2);
                  ui::Type(e.left, "Module D");
                  e.Close(IDOK);
                  // Checks between the two OKs that the window still exists and that no label is
                  // being edited, so the first OK went to the edit alone.
                  ui::Call([&] { openAfterFirstOk = e.d.GetSafeHwnd() && e.left->GetEditedItem() == nullptr; });
                  e.Close(IDOK);
              }),
              IDOK);
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_EQ(b->Name(), "Module D");
    EXPECT_NE(ReadFile(master).find("[Module D]\r\n"), std::string::npos);
    // The host is told of one change. Escape did not count as one, though it kept the rename in
    // memory.
    EXPECT_EQ(host.changes, 1);
    // Unchanged, it is written all the same.
    std::filesystem::remove(master);
    // The file has just been removed and nothing is edited, so a file found afterwards was written
    // by OK itself.
    Run([&](Editor& e) { e.Close(IDOK); });
    EXPECT_EQ(ReadFile(master), WithCrLf(InsText(*db)));
    // A write that cannot happen keeps what is there and is told.
    std::filesystem::remove(master);
    // A folder at the path of the file makes the write fail. It must still be a folder afterwards,
    // and the single message shows that the earlier runs reported nothing.
    std::filesystem::create_directories(master);
    Run([&](Editor& e) { e.Close(IDOK); });
    EXPECT_TRUE(std::filesystem::is_directory(master));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.messages[0].empty());
}

TEST_F(InstrTreeDlgTest, ImportTakesTheChosenInstrumentsWithTheirListsAndSaysWhenThereAreNone) {
    testsupport::TempDir dir;
    const std::string two = dir.path() + "/two.ins", none = dir.path() + "/none.ins";
    // Three instruments, of which just the first uses the patch list. The other file has a list
    // and no instruments, which makes it readable but useless for an import.
    std::ofstream(two, std::ios::binary) << ".Patch Names\r\n[Rack Sounds]\r\n0=Organ\r\n.Instrument Definitions\r\n"
                                            "[Rack One]\r\nPatch[*]=Rack Sounds\r\n[Rack Two]\r\n[Rack Three]\r\n";
    std::ofstream(none, std::ios::binary) << ".Patch Names\r\n[Only Lists]\r\n0=A\r\n";
    fw::filedialogtest::Script files;
    // The two Import clicks take these answers in order, first the file with instruments and then
    // the one without.
    files.Answer(two);
    files.Answer(none);
    std::vector<std::string> instruments;
    Run([&](Editor& e) {
        // Has to be in place before the click on Import, as the choice of names opens straight
        // after the file has been picked.
        ui::OnNextModal([](CDialog& d) {
            auto* list = static_cast<CListBox*>(d.GetDlgItem(CImportInstrumentsDlg::kNames));
            ui::Call([list, &d] {
                // Rows 0 and 2 are Rack One and Rack Three, leaving a gap so that taking a whole
                // range would show.
                list->SetSel(0, TRUE);
                list->SetSel(2, TRUE);
                d.SendMessage(WM_COMMAND, IDOK, 0);
            });
        });
        ui::ClickControl(&e.d, CInstrumentTreeDlg::kImport);
        ui::Call([&] { instruments = Children(e.left, e.left->GetRootItem()); });
        // No script is set for a second choice of names: a file without instruments must bring the
        // host's message in place of that dialog.
        ui::ClickControl(&e.d, CInstrumentTreeDlg::kImport);
        e.Close(IDCANCEL);
    });
    // The imported instruments are sorted in among those already there, not added at the end.
    EXPECT_EQ(instruments, (std::vector<std::string>{"Module B", "Rack One", "Rack Three", "Synth A"}));
    EXPECT_EQ(db->FindInstrument("Rack Two"), nullptr);
    ASSERT_NE(db->FindInstrument("Rack One"), nullptr);
    // Patch[*] holds for any bank, so asking for bank 0 finds it. That the title matches shows the
    // list came along with its instrument.
    EXPECT_EQ(db->FindInstrument("Rack One")->GetPatchList(0)->Title(), "Rack Sounds");
    ASSERT_EQ(files.asked().size(), 2u);
    EXPECT_EQ(files.asked()[0].title, "Import Instrument Definitions");
    EXPECT_TRUE(files.asked()[0].open);
    // The whole vector is compared, so the successful import must not have reported anything
    // either.
    EXPECT_EQ(host.messages, std::vector<std::string>{fw::FromUtf8("文件不包含任何乐器定义")});
}

}  // namespace
