// What the running program shows and offers: no command that does nothing (an operation the
// command table names but the program lacks is greyed and listed once), printing to a PDF file
// from the print dialog, every text of menus, tool tips, window titles and undo labels in the
// program's language, and the score view's scroll bars above its pages at any zoom.
#include <gtest/gtest.h>

#include "chrome/ToolBox.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/StatBar.h"
#include "app/ZelApp.h"
#include "framework/App.h"
#include "framework/CodePage.h"
#include "framework/ControlBar.h"
#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "framework/Gdi.h"
#include "framework/Globals.h"
#include "framework/CmdUI.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/ToolBar.h"
#include "framework/UiTest.h"
#include "model/Select.h"
#include "model/TaskMakers.h"
#include "model/ZelDoc.h"
#include "support/PictureCompare.h"
#include "support/PrintedPages.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/PagePane.h"
#include "view/ViewGlobals.h"
#include "view/ViewPrintDialog.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

namespace {

class ProgramTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }
    testsupport::TempHome home;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int PdfPages(const std::string& path) {
    const std::string s = FileBytes(path);
    int n = 0;
    for (std::size_t at = s.find("/Type /Page"); at != std::string::npos; at = s.find("/Type /Page", at + 1))
        n += s.compare(at, 12, "/Type /Pages") != 0;
    return n;
}

}  // namespace

// Every row of the document's command table names an operation that has a maker in the running
// program, or one on the one list of operations not built yet (and then not both); an entry of
// the menu bar whose operation is on that list is grey.
TEST_F(ProgramTextsTest, EveryCommandRowHasItsOperationOrIsListedAndAListedOneIsGrey) {
    std::vector<std::string> wrong, enabledListed;
    std::set<std::string> named;
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
        doc->location.insertionPlaced = 1;
        for (const CommandRow& row : CommandRows()) {
            named.insert(row.className);
            const bool listed = OperationNotYetBuilt(row.className);
            if (listed == HasTaskMaker(row.className))
                wrong.push_back(std::string(row.className) + (listed ? " is listed but has a maker" : " has no maker"));
            if (!listed) continue;
            for (int id = row.first; id <= row.last; ++id) {
                // The voices choose the current voice while nothing is selected.
                if (id >= 35900 && id <= 35907) continue;
                const fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, UINT(id), false);
                if (entry.found && entry.enabled) enabledListed.push_back(std::to_string(id));
                EXPECT_FALSE(CommandBuilt(id)) << id;
            }
        }
        // The application's commands whose windows or dialogs are not written yet are grey too.
        for (UINT id = 32800; id <= 37012; ++id) {
            if (!CZelApp::CommandNotYetBuilt(id)) continue;
            const fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, id, false);
            if (entry.found && entry.enabled) enabledListed.push_back(std::to_string(id));
        }
    });
    for (const std::string& listed : OperationsNotYetBuilt())
        if (!named.count(listed)) wrong.push_back(listed + " is listed but no row names it");
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    EXPECT_TRUE(enabledListed.empty()) << ::testing::PrintToString(enabledListed);
}

// File > Print offers "PDF 文件" beside the system's printers (chosen when there are none); OK
// asks for the file's name and writes the pages zelrender --pdf writes of the same score: as
// many pages, the same drawing calls.
TEST_F(ProgramTextsTest, PrintingToThePdfEntryWritesWhatZelrenderWrites) {
    const std::string score = testsupport::TestDataPath("edit/mixed.zel");
    const std::string ours = home.root() + "/printed.pdf", theirs = home.root() + "/zelrender.pdf";
    const std::string theirOps = home.root() + "/zelrender.ops";
    std::vector<std::string> calls;
    std::string pdfEntry;
    bool asked = false;
    testsupport::RunOnScore(
        [&](CFrameWnd* frame, CZelDoc*) {
            fw::filedialogtest::Script files;
            files.Answer(ours);
            fw::uitest::OnNextModal([&](CDialog& d) {
                const int n = int(d.SendDlgItemMessage(CMyPrintDialog::kPrinterList, CB_GETCOUNT));
                const int at = int(d.SendDlgItemMessage(CMyPrintDialog::kPrinterList, CB_GETCURSEL));
                char text[64] = {};
                if (at >= 0) d.SendDlgItemMessage(CMyPrintDialog::kPrinterList, CB_GETLBTEXT, WPARAM(at), LPARAM(text));
                pdfEntry = fw::ToUtf8(text);
                // The PDF file is the last entry; with no printer it is the chosen one already.
                d.SendDlgItemMessage(CMyPrintDialog::kPrinterList, CB_SETCURSEL, WPARAM(n - 1));
                fw::uitest::ClickControl(&d, IDOK);
            });
            g_view.pdfCalls = &calls;
            fw::ChooseFromMenuBar(frame, 57607);
            fw::uitest::RunUntilIdle();
            g_view.pdfCalls = nullptr;
            asked = files.asked().size() == 1;
        },
        "edit/mixed.zel");
    EXPECT_EQ(pdfEntry, "PDF 文件") << "the test machine has no printer, so the PDF file is chosen";
    EXPECT_TRUE(asked) << "the file's name is asked for";
    std::string log;
    ASSERT_EQ(testsupport::RunTool("zelrender", "'" + score + "' --pdf '" + theirs + "' --ops '" + theirOps + "'", &log), 0)
        << log;
    ASSERT_TRUE(std::filesystem::exists(ours));
    EXPECT_GE(PdfPages(ours), 1);
    EXPECT_EQ(PdfPages(ours), PdfPages(theirs));
    std::vector<std::string> expected;
    std::ifstream in(theirOps);
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    EXPECT_EQ(calls.size(), expected.size());
    std::size_t first = 0;
    while (first < calls.size() && first < expected.size() && calls[first] == expected[first]) ++first;
    EXPECT_EQ(first, expected.size()) << "the drawing calls differ from call " << first << ": "
                                      << (first < calls.size() ? calls[first] : "(none)") << " against "
                                      << (first < expected.size() ? expected[first] : "(none)");
}

// File > Print to the PDF entry prints a triplet's "3" at the size the screen draws it: the
// printed first page of a score of three triplets shows what zelrender --pdf's page shows (the
// picture of tests/data/model/print, looked at: each "3" about a staff space high over its notes).
TEST_F(ProgramTextsTest, PrintingToThePdfEntryPrintsTupletNumbersAtTheirSize) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    if (!testsupport::Installed("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const std::string zel = home.root() + "/tuplets.zel", printed = home.root() + "/tuplets.pdf";
    {
        std::ofstream f(home.root() + "/tuplets.zs");
        f << testsupport::PrintedTupletsSteps(zel);
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", home.root() + "/tuplets.zs", &out), 0) << out;
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    testsupport::RunOnScoreFile(zel, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc*) {
        fw::filedialogtest::Script files;
        files.Answer(printed);
        fw::uitest::OnNextModal([&](CDialog& d) {
            const int n = int(d.SendDlgItemMessage(CMyPrintDialog::kPrinterList, CB_GETCOUNT));
            d.SendDlgItemMessage(CMyPrintDialog::kPrinterList, CB_SETCURSEL, WPARAM(n - 1));
            fw::uitest::ClickControl(&d, IDOK);
        });
        fw::ChooseFromMenuBar(frame, 57607);
        fw::uitest::RunUntilIdle();
    });
    ASSERT_TRUE(std::filesystem::exists(printed));
    CBitmap picture;
    ASSERT_TRUE(testsupport::FirstPagePicture(printed, home.root(), "printed", picture));
    testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath("model/print/tuplets-1.png"));
}

namespace {

// The words of Latin letters in a text that are not on the allowed list: key names, MIDI, JACK,
// PDF, VST (the rack window's title, "VST 乐器架"), the program's name and the score's file name.
std::vector<std::string> EnglishWords(const std::string& utf8) {
    static const std::set<std::string> allowed = {"MIDI", "JACK", "PDF", "VST", "Zelmarin", "Ctrl", "Shift", "Alt",
                                                  "Del", "Tab", "Esc", "mixed", "zel"};
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (word.size() >= 2 && !allowed.count(word)) out.push_back(word);
        word.clear();
    };
    for (char c : utf8) {
        if (std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
            word += c;
        else
            flush();
    }
    flush();
    return out;
}

void CollectMenu(CFrameWnd* frame, CMenu* menu, const std::string& where, std::vector<std::pair<std::string, std::string>>& texts) {
    if (!menu) return;
    fw::UpdateMenuPopup(frame, menu);
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
        CString text;
        menu->GetMenuString(i, text, MF_BYPOSITION);
        texts.emplace_back(where, fw::ToUtf8(text.c_str()));
        if (CMenu* sub = menu->GetSubMenu(int(i))) CollectMenu(frame, sub, where + "/" + fw::ToUtf8(text.c_str()), texts);
    }
}

}  // namespace

// Every text the program shows of itself is in its language: the menus (with the undo label
// after an operation and for every operation of the command table), the tool tips and titles of
// its bars and palettes, the window titles; and the platform's own dialogs load its Chinese
// translation.
TEST_F(ProgramTextsTest, MenusToolTipsTitlesAndUndoLabelsAreChinese) {
    std::vector<std::pair<std::string, std::string>> texts;  // where, text
    std::string fileDialogOpen;
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
        doc->location.insertionPlaced = 1;
        // An operation from the menu: its undo label.
        fw::ChooseFromMenuBar(frame, 33000);
        fw::uitest::RunUntilIdle();
        texts.emplace_back("undo after Insert Page", fw::ToUtf8(fw::ChooseFromMenuBar(frame, 57643, false).text));
        CollectMenu(frame, frame->GetMenu(), "menu", texts);
        for (const CommandRow& row : CommandRows()) {
            if (OperationNotYetBuilt(row.className)) continue;
            for (int id = row.first; id <= row.last; ++id) {
                const int name = row.commandId < 0 ? id : row.commandId;
                texts.emplace_back("undo label of " + std::to_string(id),
                                   fw::ToUtf8(UndoLabel(kUndoPrefix, name)));
            }
        }
        for (CControlBar* bar : frame->GetControlBars()) {
            texts.emplace_back("bar title", fw::ToUtf8(bar->GetWindowText()));
            if (auto* tools = dynamic_cast<CToolBar*>(bar))
                for (int i = 0; i < tools->GetCount(); ++i) {
                    // The expression palette's buttons between its scroll buttons show the
                    // expression library's entries: the user's words (the built-in ones are the
                    // Italian tempo and playing words), not the program's.
                    if (dynamic_cast<CExprTools*>(bar) && i > 0 && i < tools->GetCount() - 1) continue;
                    texts.emplace_back("tool tip of " + fw::ToUtf8(bar->GetWindowText()), fw::ToUtf8(tools->GetToolTipText(i)));
                    texts.emplace_back("prompt of " + fw::ToUtf8(bar->GetWindowText()), fw::ToUtf8(tools->GetPromptText(i)));
                }
        }
        texts.emplace_back("main window", fw::ToUtf8(frame->GetWindowText()));
        if (CZelWnd* wnd = testsupport::ActiveScoreWindow()) texts.emplace_back("score window", fw::ToUtf8(wnd->GetWindowText()));
        fileDialogOpen = fw::StandardDialogText("QFileDialog", "&Open");
    });
    ASSERT_GT(texts.size(), 200u);
    std::vector<std::string> english;
    for (const auto& [where, text] : texts)
        for (const std::string& w : EnglishWords(text)) english.push_back(where + ": \"" + text + "\" (" + w + ")");
    EXPECT_TRUE(english.empty()) << english.size() << " texts in English, first: "
                                 << (english.empty() ? std::string() : english[0]) << "\n"
                                 << ::testing::PrintToString(english);
    EXPECT_TRUE(fw::InstallStandardDialogTranslation()) << "the platform's Chinese translation is installed";
    EXPECT_NE(fileDialogOpen, "&Open") << "the file dialog's buttons are translated";
}

// Every undo entry names what it undoes: each operation of the document's command table, and
// each tool, window and task outside it that leaves an entry, has a name after the Edit menu's
// "Undo" (its prompt, before a line feed).
TEST_F(ProgramTextsTest, EveryUndoEntryIsNamed) {
    std::vector<std::pair<std::string, int>> names;  // where, name id
    for (const CommandRow& row : CommandRows()) {
        if (OperationNotYetBuilt(row.className)) continue;
        for (int id = row.first; id <= row.last; ++id)
            names.emplace_back(std::string(row.className) + " for " + std::to_string(id), row.commandId < 0 ? id : row.commandId);
    }
    // The entries made outside the table, by their makers' names (the ids their code attaches).
    const std::pair<const char*, int> others[] = {
        {"note tool", 6098},           {"dynamic and hairpin tools", 904}, {"ornament palette's marks", 906},
        {"note-head palette", 907},    {"articulation palette's marks", 908}, {"shapes", 909},
        {"jazz palette's marks", 911}, {"tablature tool", 912},            {"text tool", 913},
        {"clef tool", 914},            {"staff tool", 915},                {"bar-line tool", 916},
        {"guitar palette", 918},       {"expression tool", 919},           {"select tool's drags", 4900},
        {"ending drag", 4901},         {"head drag", 4903},                {"swapped tracks", 4905},
        {"tie after moving tracks", 4010}, {"symbol tool", 4009},          {"bracket tool", 4003},
        {"harp pedal tool", 4907},     {"lyric window", 6040},             {"lyric editing", 6080},
        {"MIDI data", 6120},           {"title page", 6410},               {"recording", 2500},
        {"piano roll's note changes", 35001}, {"step back in the step window", 57632},
        {"ties of a paste", 35300},    {"track set-up", 33009},            {"chord pitches from the keyboard", 35800},
        {"instrument of a track", 33009},
    };
    for (const auto& [what, id] : others) names.emplace_back(what, id);
    std::string prefix;
    fw::LoadStringResource(kUndoPrefix, prefix);
    std::vector<std::string> unnamed;
    for (const auto& [where, id] : names) {
        const std::string label = UndoLabel(kUndoPrefix, id);
        if (label.size() <= prefix.size() || label.find_first_not_of(' ', prefix.size()) == std::string::npos)
            unnamed.push_back(where + " (" + std::to_string(id) + ")");
    }
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " undo entries without a name: " << ::testing::PrintToString(unnamed);

    // Through the main frame: a full pedal and parentheses added to the selected notes of bar 1
    // (as the group palette sends them), and a bar line from the palette, each named by the Edit
    // menu's Undo entry.
    std::vector<std::pair<int, std::string>> seen;  // command, the Undo entry's text
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc* doc) {
        for (int id : {4310, 4322, 2301}) {
            CSelect* sel = doc->GetSelection();
            sel->ClearAll();
            sel->SelectSpan(0, 0, 0, 0, 0, 1024, true);
            sel->Recount();
            doc->location.insertionPlaced = 1;
            fw::uitest::RunUntilIdle();
            const int before = doc->GetUndoCount();
            doc->OnCommandRange(id);
            fw::uitest::RunUntilIdle();
            seen.emplace_back(id, doc->GetUndoCount() > before ? fw::ToUtf8(fw::ChooseFromMenuBar(frame, 57643, false).text)
                                                               : std::string("(no undo step)"));
        }
    });
    const std::pair<int, std::string> expected[] = {{4310, "添加全踏板"}, {4322, "添加圆括号"}, {2301, "双小节线"}};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t k = 0; k < seen.size(); ++k)
        EXPECT_EQ(seen[k].second, fw::ToUtf8(UndoLabel(kUndoPrefix, 0)) + expected[k].second + "\tCtrl+Z")
            << "command " << seen[k].first;
}

// A command that acts on the selection says why it does nothing when nothing is selected: the
// group palette's full pedal, tuplet and tie and the Note and Edit menus' commands of one kind of
// item, run on an empty selection, leave the undo list as it is and put the reason into the
// status bar.
TEST_F(ProgramTextsTest, ASelectionCommandWithNothingSelectedSaysWhy) {
    std::string reason;
    fw::LoadStringResource(10049, reason);
    ASSERT_FALSE(reason.empty());
    std::vector<std::string> problems;
    testsupport::RunOnScore([&](CFrameWnd*, CZelDoc* doc) {
        CStatBar* bar = g_app.mainFrame->GetStatusBar();
        ASSERT_NE(bar, nullptr);
        // The pedal, the tuplet, the tie; an interval, the enharmonic change, stems shown, the
        // controllers' dialog.
        for (int id : {4310, 1106, 35300, 35010, 35401, 35505, 32875}) {
            doc->GetSelection()->ClearAll();
            doc->GetSelection()->Recount();
            g_app.mainFrame->SetMessageText(CFrameWnd::kIdleMessageId);
            const int before = doc->GetUndoCount();
            doc->OnCommandRange(id);
            fw::uitest::RunUntilIdle();
            if (doc->GetUndoCount() != before) problems.push_back(std::to_string(id) + " made an undo step");
            if (std::string(bar->GetMessageText()) != reason)
                problems.push_back(std::to_string(id) + " left \"" + fw::ToUtf8(bar->GetMessageText()) + "\"");
        }
    });
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// Over a selection that holds no note, no performance note and no controller data (Edit > Select
// All on a score of two whole-bar rests and a staff text), each command of the Note and Edit
// menus that acts on one of those kinds is grey or says why it does nothing: the status bar shows
// "所选元素中没有这个命令能处理的内容。", no dialog opens (the stem length's, the controllers')
// and the undo list stays as it was. Removing beams is grey and the beam-group palette's group
// says why: the selection holds no beam.
TEST_F(ProgramTextsTest, ASelectionCommandThatFindsNothingOfItsKindSaysWhyOrIsGrey) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    const std::string zel = home.root() + "/rests.zel";
    {
        std::ofstream f(home.root() + "/rests.zs");
        f << "new 1\nrest 0 0 0 0 0\nrest 0 1 0 0 0\ntext 0 2 0 \"dolce\" kind=1\nsave " << zel << "\n";
    }
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", home.root() + "/rests.zs", &out), 0) << out;
    const std::string says = fw::FromUtf8("所选元素中没有这个命令能处理的内容。");
    struct Case {
        int id;
        bool grey;  // else the entry is enabled and says why
    } cases[] = {
        {35010, false},  // an interval above (a second)
        {35401, false},  // the enharmonic change
        {35402, false},  // sharps to flats
        {35404, false},  // the marks flipped
        {35500, false},  // stems up
        {35505, false},  // stems shown
        {35506, false},  // the stem length, with its dialog
        {35910, false},  // the default play voice
        {32875, false},  // the controllers, with their dialog
        {35202, true},   // beams removed: no beam selected
    };
    std::vector<std::string> problems;
    fw::msgboxtest::Capture boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDNO);
    testsupport::RunOnScoreFile(zel, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc* doc) {
        CStatBar* bar = g_app.mainFrame->GetStatusBar();
        ASSERT_NE(bar, nullptr);
        for (const Case& c : cases) {
            ASSERT_TRUE(fw::ChooseFromMenuBar(frame, 57642).enabled);  // Select All
            fw::uitest::RunUntilIdle();
            ASSERT_GT(doc->GetSelection()->GetItemCount(), 0);
            g_app.mainFrame->SetMessageText(CFrameWnd::kIdleMessageId);
            const int before = doc->GetUndoCount();
            // A dialog with no step waiting ends at once with Cancel; the session lists it.
            const std::size_t modals = fw::uitest::ModalsRun().size();
            const fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, UINT(c.id));
            fw::uitest::RunUntilIdle();
            const bool dialog = fw::uitest::ModalsRun().size() != modals;
            const std::string id = std::to_string(c.id);
            if (!entry.found) {
                problems.push_back(id + " is not on the menu bar");
                continue;
            }
            if (entry.enabled == c.grey) problems.push_back(id + (c.grey ? " is enabled" : " is grey"));
            if (dialog) problems.push_back(id + " opened a dialog");
            if (doc->GetUndoCount() != before) problems.push_back(id + " made an undo step");
            if (!c.grey && std::string(bar->GetMessageText()) != says)
                problems.push_back(id + " left \"" + fw::ToUtf8(bar->GetMessageText()) + "\"");
        }
        // The beam-group palette's groups (4120-4127), which the menu bar does not hold: no beam.
        ASSERT_TRUE(fw::ChooseFromMenuBar(frame, 57642).enabled);
        fw::uitest::RunUntilIdle();
        g_app.mainFrame->SetMessageText(CFrameWnd::kIdleMessageId);
        const int before = doc->GetUndoCount();
        doc->OnCommandRange(4122);
        fw::uitest::RunUntilIdle();
        if (doc->GetUndoCount() != before) problems.push_back("4122 made an undo step");
        if (std::string(bar->GetMessageText()) != says)
            problems.push_back("4122 left \"" + fw::ToUtf8(bar->GetMessageText()) + "\"");
    });
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// At 200 % the page panes lie under the view's scroll bars: a point on either bar is the view's
// (its bar), not a page's.
TEST_F(ProgramTextsTest, AtTwoHundredPercentTheScrollBarsStayAboveThePages) {
    CWnd* atRight = nullptr;
    CWnd* atBottom = nullptr;
    CWnd* view = nullptr;
    testsupport::RunOnScore([&](CFrameWnd* frame, CZelDoc*) {
        fw::ChooseFromMenuBar(frame, 38001);
        fw::uitest::RunUntilIdle();
        CZelWnd* wnd = testsupport::ActiveScoreWindow();
        ASSERT_TRUE(wnd);
        view = wnd->GetView();
        RECT r;
        view->GetWindowRect(&r);
        atRight = CWnd::WindowFromPoint(POINT{r.right - 4, (r.top + r.bottom) / 2});
        atBottom = CWnd::WindowFromPoint(POINT{(r.left + r.right) / 2, r.bottom - 4});
    });
    EXPECT_EQ(atRight, view) << "the vertical scroll bar is not painted over";
    EXPECT_EQ(atBottom, view) << "the horizontal scroll bar is not painted over";
}
