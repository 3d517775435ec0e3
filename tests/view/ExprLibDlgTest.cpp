// The expression library's dialog on the built-in expressions: the clear button is hidden, an
// inserted entry is empty in the default expression font at 12 points, typed texts are cut to 31
// bytes and Tab wraps, every change through a cell (all tracks, style, font, size, playback, a
// dragged row) is saved on OK with auto-save, OK without a change writes nothing, and Cancel
// gives back every byte and the file name. The playback dialog's cases: what it shows and what
// OK stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Dialog.h"
#include "framework/Globals.h"
#include "framework/Input.h"
#include "framework/UiTest.h"
#include "libraries/ExprLib.h"
#include "model/Preferences.h"
#include "model/ScoreItem.h"
#include "platform/DlgEdit.h"
#include "platform/DrawGlobals.h"
#include "platform/FileNames.h"
#include "platform/FontMap.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "support/Bytes.h"
#include "support/MenuBoxScript.h"
#include "support/StepChain.h"
#include "support/TempHome.h"
#include "view/ExprLibDlg.h"
#include "view/MenuBox.h"

namespace {

namespace ui = fw::uitest;

// Lays the entries end to end in list order, so comparing two results shows a changed field, a
// moved entry and a different count alike. An empty library gives an empty vector.
std::vector<std::uint8_t> AllBytes(CExprLib& lib) {
    std::vector<std::uint8_t> bytes(std::size_t(lib.GetCount()) * sizeof(ExpressionDef));
    for (int i = 0; i < lib.GetCount(); ++i)
        std::memcpy(bytes.data() + std::size_t(i) * sizeof(ExpressionDef), lib.GetEntry(i), sizeof(ExpressionDef));
    return bytes;
}
// The length is bounded by the size of the array, so a text that fills it without a terminating
// zero is still read no further than its end.
std::string Text(const ExpressionDef& d) { return std::string(d.text, strnlen(d.text, sizeof d.text)); }
// Tests by opening the file for reading. The path goes through the same conversion as the one
// given to std::remove below, so both name the same file.
bool Exists(const std::string& path) { return std::ifstream(fw::ToUtf8(path)).good(); }

// Holds one library for the test and opens its dialogs through Edit and Play. A test hands these a
// step that answers the dialog, then looks at the library or the entry once the call has returned.
// Members are destroyed in reverse order, so the temporary home, declared first, outlasts the
// library and the session.
class ExprLibDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the lines that fill g_platform and g_preferences, so no test
        // inherits a file name or a preference from the one before.
        fw::ResetAllGlobals();
        InitDrawing();
        RegisterExpressionLibraryDialog();
        FileSpec::CreateFolder(CLibrary::FolderPath().c_str());
        ASSERT_TRUE(lib.AddBuiltIns());
        // Adding the built-ins is itself a change to the library. Clearing the mark here lets
        // IsModified tell later what the dialog did.
        lib.SetModified(0);
        g_platform.libraryFiles.expression = FileSpec{};
        // Auto-save starts off. The tests that look for a file turn it on and put a name into the
        // file record themselves, since the record is blank here too.
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 0);
    }
    void TearDown() override {
        // The members outlive TearDown, so without this line the session would still exist while
        // the globals under it are reset.
        session.reset();
        fw::ResetAllGlobals();
    }
    // Creates the session on first use and hands back the same one afterwards, so a test that
    // calls Edit several times stays in one session.
    ui::Session& Ui() {
        if (!session) session = std::make_unique<ui::Session>();
        return *session;
    }
    // Runs the library's Edit with `step` answering the dialog.
    void Edit(std::function<void(CExpLibDlg&)> step) {
        Ui();
        // The answer has to be registered before lib.Edit(), because the modal dialog runs inside
        // that call and control comes back here after it has closed. The step is captured by copy.
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CExpLibDlg*>(&d);
            // A failed ASSERT in a lambda leaves the lambda, not the test. With a different dialog
            // the step is skipped and the code after the modal still runs.
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        lib.Edit();
        ui::RunUntilIdle();
        // Checks that the dialog really ran. If it never opened, the step and the expectations
        // inside it would be skipped without a failure.
        const std::vector<UINT>& run = ui::ModalsRun();
        EXPECT_NE(std::find(run.begin(), run.end(), CExpLibDlg::kTemplateId), run.end());
    }
    // The playback dialog on an entry with `step` answering it; true when it ended with OK.
    bool Play(ExpressionDef& def, std::function<void(CPlayDlg&)> step) {
        Ui();
        ui::OnNextModal([step](CDialog& d) {
            auto* dlg = dynamic_cast<CPlayDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            step(*dlg);
        });
        CPlayDlg dialog;
        // Works directly on the caller's entry, so the caller can compare def after the return,
        // for OK and Cancel alike.
        const bool ok = dialog.RunOnEntry(def);
        ui::RunUntilIdle();
        return ok;
    }
    // A full click just inside the cell's top left corner. Cells that open a box which runs while
    // the button is held need ui::Press alone, so the tests of the font chooser don't use this
    // helper.
    static void PressCell(CExpLibDlg& d, int row, int column) {
        RECT cell;
        d.grid.GetCellRect(row, column, &cell);
        ui::Press(&d, cell.left + 6, cell.top + 5);
        ui::Release(&d, cell.left + 6, cell.top + 5);
    }

    testsupport::TempHome home;
    std::unique_ptr<ui::Session> session;
    CExprLib lib;
};

}  // namespace

TEST_F(ExprLibDlgTest, InsertGivesAnEmptyEntryAndTheClearButtonIsHidden) {
    // Starts as true so that a step that never runs fails the expectation below.
    bool clearShown = true;
    Edit([&](CExpLibDlg& d) {
        clearShown = d.GetDlgItem(CExpLibDlg::kClear)->IsWindowVisible();
        d.selectedRow = 2;
        ui::Call([&d] { d.OnTick(); });
        ui::ClickControl(&d, CExpLibDlg::kInsert);
        ui::ClickControl(&d, IDOK);
    });
    EXPECT_FALSE(clearShown);
    ASSERT_EQ(lib.GetCount(), CExprLib::kBuiltIns + 1);
    // A zeroed entry with the two font fields set. Comparing whole entries as bytes also proves
    // that the text, the flags and the playback data of the inserted entry are zero.
    ExpressionDef expected{};
    expected.font.face = g_draw.standardFontRefs[0].face;
    expected.font.size = 12;
    EXPECT_EQ(std::memcmp(lib.GetEntry(2), &expected, sizeof expected), 0);
    // The new entry took index 2, so the one that stood there has moved down to 3 and is not
    // overwritten.
    EXPECT_EQ(Text(*lib.GetEntry(3)), "Adagietto");
    EXPECT_TRUE(lib.IsModified());
}

// The font column names the face a font reference indexes in the program's installed-font list:
// the built-in expressions are in the default text face, which the program lists as "MS Sans
// Serif". The font chooser lists those faces in that order, so the face chosen by its name is the
// face stored, and the saved library names it.
TEST_F(ExprLibDlgTest, TheFontColumnAndTheChooserNameTheFacesTheReferencesIndex) {
    g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
    FileSpec& record = g_platform.libraryFiles.expression;
    fw::CopyText(record.name, sizeof record.name, "Faces.lib");
    const CFontList* faces = GetFontList();
    ASSERT_NE(faces, nullptr);
    FontRef serif;
    ASSERT_TRUE(faces->FindFace("DejaVu Serif", &serif, false)) << "the set-up installs DejaVu Serif";
    std::vector<std::string> shown, listed;
    Edit([&](CExpLibDlg& d) {
        CClientDC dc(&d);
        PushPort(&dc);
        // Draws three font cells into a recording instead of reading the library, so the names are
        // checked as the grid paints them. The text of a TextOut line is what stands between its
        // first and last quotation mark.
        dc.StartRecording();
        for (int row = 0; row < 3; ++row) d.DrawCell(row, CExpLibDlg::kFace);
        for (const std::string& line : dc.TakeRecording())
            if (line.rfind("TextOut", 0) == 0) shown.push_back(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1));
        PopPort();
        // The chooser over the first row: its items, then the one named "DejaVu Serif".
        RECT cell;
        d.grid.GetCellRect(0, CExpLibDlg::kFace, &cell);
        // There is no release here: the chooser runs while the button is down, and the call queued
        // next finds it as the window that holds the mouse capture.
        ui::Press(&d, cell.left + 6, cell.top + 5);
        ui::Call([&listed, &d, serif] {
            auto* box = dynamic_cast<CMenuBox*>(CWnd::GetCapture());
            ASSERT_NE(box, nullptr);
            for (int i = 0; i < box->count; ++i) listed.push_back(box->GetItemText(i));
            // The face index serves as the item number. That holds because the chooser lists the
            // faces in font list order, which the loop over the listed names checks.
            testsupport::ChooseInMenuBoxes({int(serif.face)});
            ui::Call([&d] { ui::ClickControl(&d, IDOK); });
        });
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"MS Sans Serif", "MS Sans Serif", "MS Sans Serif"}));
    ASSERT_EQ(int(listed.size()), faces->GetCount());
    for (int i = 0; i < faces->GetCount(); ++i) EXPECT_EQ(listed[std::size_t(i)], faces->GetFaceName(i)) << "item " << i;
    // A second library reads the file back, so the check sees what was written and not what is
    // still in memory. MapFonts comes before the face number is looked up in the installed list.
    CExprLib saved;
    ASSERT_TRUE(saved.Load(record));
    saved.MapFonts(false);
    EXPECT_STREQ(faces->GetFaceName(saved.GetEntry(0)->font.face), "DejaVu Serif");
}

// A text typed over a row keeps 31 bytes; Tab carries the edit to the next row and from the last
// row to the first.
TEST_F(ExprLibDlgTest, TypedTextsAreCutAndTabWraps) {
    const int last = lib.GetCount() - 1;
    std::vector<int> rows;
    Edit([&](CExpLibDlg& d) {
        // Each lambda is a step of its own, because the edit box opened by a click or a Tab has to
        // exist before the next step can use it.
        testsupport::ChainSteps({
            [&] { PressCell(d, 1, CExpLibDlg::kText); },
            [&] {
                ASSERT_NE(d.activeEditBox, nullptr);
                // The row already holds a text. Emptying the box first means that the result
                // consists of the typed characters alone.
                d.activeEditBox->SetText("");
                // 36 characters are typed: 26 letters and 10 digits. The 31 that are kept end
                // after the digit 4, and byte 31 of the field remains the terminating zero.
                ui::Type(d.activeEditBox, "abcdefghijklmnopqrstuvwxyz0123456789");
                ui::Key(d.activeEditBox, VK_TAB);
            },
            [&] {
                rows.push_back(d.currentRow);
                // Opens the last row directly, so the second Tab tests the wrap: the rows recorded
                // are 2, after row 1, and then 0.
                d.OnCellClick(last, CExpLibDlg::kText);
            },
            [&] { ui::Key(d.activeEditBox, VK_TAB); },
            [&] {
                rows.push_back(d.currentRow);
                ui::ClickControl(&d, IDOK);
            },
        });
    });
    EXPECT_EQ(rows, (std::vector<int>{2, 0}));
    EXPECT_EQ(Text(*lib.GetEntry(1)), "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(lib.GetEntry(1)->text[31], 0);
}

// Each change through a cell reaches the library's file on OK with auto-save; OK without a
// change writes nothing.
TEST_F(ExprLibDlgTest, ChangesThroughTheCellsAreSavedOnOk) {
    g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
    FileSpec& record = g_platform.libraryFiles.expression;
    fw::CopyText(record.name, sizeof record.name, "Words.lib");
    const std::string path = CLibrary::FolderPath() + "Words.lib";
    // Auto-save is on and the file has a name, so the lack of a change is what keeps the file from
    // being written.
    Edit([&](CExpLibDlg& d) { ui::ClickControl(&d, IDOK); });
    EXPECT_FALSE(Exists(path)) << "nothing changed, nothing written";

    // One change and its proof: act works on the open dialog, and check receives entry 0 of the
    // library loaded back from the file.
    struct Case {
        const char* what;
        std::function<void(CExpLibDlg&)> act;
        std::function<void(const ExpressionDef&)> check;
    };
    // The cases share one library and run in order, so their changes add up. After the drag a
    // different entry stands in row 0, and the tempo case works on that one. Each check therefore
    // looks just at what its own act changed.
    const Case cases[] = {
        {"all tracks", [](CExpLibDlg& d) { PressCell(d, 0, CExpLibDlg::kAllTracks); },
         [](const ExpressionDef& e) { EXPECT_EQ(e.flags & 1, 1); }},
        {"bold from the style menu",
         [](CExpLibDlg& d) {
             // The answer is set before the press, since the menu opens while the press is being
             // handled.
             ui::AnswerMenu(2);
             PressCell(d, 0, CExpLibDlg::kStyle);
         },
         [](const ExpressionDef& e) { EXPECT_EQ(e.font.style, FontRef::kBold); }},
        {"size typed", [](CExpLibDlg& d) {
             // Sets the current cell by hand and passes the number straight to the handler, so no
             // edit box is involved.
             d.currentRow = 0;
             d.currentColumn = CExpLibDlg::kSize;
             d.OnNumericValue(20);
         },
         [](const ExpressionDef& e) { EXPECT_EQ(e.font.size, 20); }},
        {"the second font from the font chooser",
         [](CExpLibDlg& d) {
             // The box runs while the button is held.
             RECT cell;
             d.grid.GetCellRect(0, CExpLibDlg::kFace, &cell);
             ui::Press(&d, cell.left + 6, cell.top + 5);
             testsupport::ChooseInMenuBoxes({1});
         },
         [](const ExpressionDef& e) { EXPECT_EQ(e.font.face, 1); }},
        {"the first row dragged below the second",
         [](CExpLibDlg& d) {
             RECT from, to;
             d.grid.GetCellRect(0, CExpLibDlg::kHandle, &from);
             d.grid.GetCellRect(1, CExpLibDlg::kHandle, &to);
             ui::Drag(&d, {POINT{from.left + 5, from.top + 5}, POINT{from.left + 5, from.top + 12},
                           POINT{to.left + 5, to.top + 8}});
         },
         [](const ExpressionDef& e) { EXPECT_EQ(Text(e), "accelerando"); }},
        {"tempo from the playback dialog",
         [](CExpLibDlg& d) {
             // The playback dialog opens on top of the library dialog, so its answer is registered
             // before the press on the cell that opens it.
             ui::OnNextModal([](CDialog& p) {
                 ui::ClickControl(&p, CPlayDlg::kTempo);
                 ui::ClickControl(&p, IDOK);
             });
             PressCell(d, 0, CExpLibDlg::kPlayback);
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.kind, ExpressionDef::kTempo);
             // The tempo is stored in hundredths: 120.00 is kept as 12000.
             EXPECT_EQ(rec::Get<std::uint16_t>(e.playback, 0), 12000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file left by the previous case, so finding it afterwards proves that this
        // case saved it. The result is ignored because the file may not exist yet.
        std::remove(fw::ToUtf8(path).c_str());
        Edit([&](CExpLibDlg& d) {
            c.act(d);
            // OK is queued behind the input that act has produced. A direct click could close the
            // dialog before the change is made.
            ui::Call([&d] { ui::ClickControl(&d, IDOK); });
        });
        ASSERT_TRUE(Exists(path));
        CExprLib saved;
        ASSERT_TRUE(saved.Load(record));
        saved.MapFonts(false);
        c.check(*saved.GetEntry(0));
        // Saving clears the mark, so the next case starts from an unmodified library and its own
        // change has to cause the save.
        EXPECT_FALSE(lib.IsModified());
    }
}

// Cancel after changes of every kind puts every byte back, writes nothing and keeps the file name.
TEST_F(ExprLibDlgTest, CancelGivesBackEveryByteAndTheFileName) {
    // With auto-save on and a file name set, a Cancel that saved would leave a file for the last
    // check to find.
    g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
    FileSpec& record = g_platform.libraryFiles.expression;
    fw::CopyText(record.name, sizeof record.name, "Words.lib");
    const std::vector<std::uint8_t> before = AllBytes(lib);
    Edit([&](CExpLibDlg& d) {
        PressCell(d, 3, CExpLibDlg::kAllTracks);
        d.ApplyStyle(4, 2);
        ui::OnNextModal([](CDialog& p) {
            ui::ClickControl(&p, CPlayDlg::kNone);
            ui::ClickControl(&p, CPlayDlg::kKeySwitchOn);
            ui::ClickControl(&p, IDOK);
        });
        PressCell(d, 5, CExpLibDlg::kPlayback);
        // Queued so that it runs after the playback dialog opened by the press has closed. The
        // deletion comes last because it moves the rows below it up by one.
        ui::Call([&d] {
            d.selectedRow = 1;
            d.OnTick();
            ui::ClickControl(&d, CExpLibDlg::kDelete);
            ui::ClickControl(&d, IDCANCEL);
        });
    });
    // The byte count follows from the number of entries, so this also proves that the deleted row
    // is back.
    EXPECT_EQ(AllBytes(lib), before);
    EXPECT_STREQ(record.name, "Words.lib");
    EXPECT_FALSE(Exists(CLibrary::FolderPath() + "Words.lib"));
}

TEST_F(ExprLibDlgTest, PlaybackDialogShowsAndStores) {
    // The entry function prepares a zeroed entry, answer works in the open dialog and check reads
    // the entry after OK. The loop below clicks OK, so an answer must not close the dialog itself.
    struct Case {
        const char* what;
        std::function<void(ExpressionDef&)> entry;
        std::function<void(CPlayDlg&)> answer;
        std::function<void(const ExpressionDef&)> check;
    };
    // Bytes 48-127 all 0x5A: what "none" must clear.
    const auto filled = [](ExpressionDef& e) { std::memset(e.playback, 0x5A, sizeof e.playback); };
    const Case cases[] = {
        {"none shows 120.00, tempo stores 12000 as a steady tempo", [](ExpressionDef&) {},
         [](CPlayDlg& d) {
             char text[32] = {};
             d.GetText(CPlayDlg::kTempoField, text);
             EXPECT_STREQ(text, "120.00");
             EXPECT_FALSE(d.GetDlgItem(CPlayDlg::kTempoField)->IsWindowEnabled());
             ui::ClickControl(&d, CPlayDlg::kTempo);
             // Runs after the click before it has been handled. Checked at once, the field could
             // still be disabled.
             ui::Call([&d] { EXPECT_TRUE(d.GetDlgItem(CPlayDlg::kTempoField)->IsWindowEnabled()); });
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.kind, ExpressionDef::kTempo);
             EXPECT_EQ(rec::Get<std::uint16_t>(e.playback, 0), 12000);
             // The second number is the tempo at the end of a ramp. Equal numbers mean a steady
             // tempo.
             EXPECT_EQ(rec::Get<std::uint16_t>(e.playback, 2), 12000);
         }},
        {"a key switch off shows 45 and stays off",
         [](ExpressionDef& e) { e.keySwitchValue = 70; },
         [](CPlayDlg& d) {
             EXPECT_EQ(d.GetComboSel(CPlayDlg::kKeySwitchList), 45);
             EXPECT_FALSE(d.GetCheck(CPlayDlg::kKeySwitchOn));
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.keySwitchOn, 0);
             // The 70 the entry came with is not kept: OK stores the value shown in the list even
             // though the switch is off.
             EXPECT_EQ(e.keySwitchValue, 45);
         }},
        {"Unison Off stores 127",
         [](ExpressionDef&) {},
         [](CPlayDlg& d) {
             d.SetComboSel(CPlayDlg::kKeySwitchList, 1);
             // Setting the selection from code is followed by running the control's handler, as a
             // choice by the user would. Nothing in this case ticks the key switch box, yet the
             // switch ends up on.
             d.PerformControl(CPlayDlg::kKeySwitchList);
         },
         [](const ExpressionDef& e) {
             // List position and stored value differ here: item 1 is stored as 127, while item 45
             // in the case above is stored as 45.
             EXPECT_EQ(e.keySwitchOn, 1);
             EXPECT_EQ(e.keySwitchValue, 127);
         }},
        {"Unison Off is selected again",
         [](ExpressionDef& e) {
             e.keySwitchOn = 1;
             e.keySwitchValue = 127;
         },
         [](CPlayDlg& d) {
             EXPECT_EQ(d.GetComboSel(CPlayDlg::kKeySwitchList), 1);
             EXPECT_TRUE(d.GetCheck(CPlayDlg::kKeySwitchOn));
         },
         [](const ExpressionDef& e) { EXPECT_EQ(e.keySwitchValue, 127); }},
        {"none clears bytes 48-127 and keeps the key switch",
         [&](ExpressionDef& e) {
             e.kind = ExpressionDef::kPatch;
             filled(e);
             e.keySwitchOn = 1;
             e.keySwitchValue = 60;
         },
         [](CPlayDlg& d) { ui::ClickControl(&d, CPlayDlg::kNone); },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.kind, ExpressionDef::kNone);
             // The 80 bytes of playback are the whole range 48-127. They were all 0x5A before, so
             // one byte left uncleared would fail the comparison.
             EXPECT_EQ(std::vector<std::uint8_t>(e.playback, e.playback + 80), std::vector<std::uint8_t>(80, 0));
             EXPECT_EQ(e.keySwitchOn, 1);
             EXPECT_EQ(e.keySwitchValue, 60);
         }},
        {"a tempo ramp keeps its end", [](ExpressionDef& e) {
             e.kind = ExpressionDef::kTempo;
             rec::Put<std::uint16_t>(e.playback, 0, 9000);
             // A ramp from 90.00 to 60.00. The field shows the start alone, so OK must carry the
             // end over from the entry and not replace it with the number in the field.
             rec::Put<std::uint16_t>(e.playback, 2, 6000);
         },
         [](CPlayDlg& d) {
             char text[32] = {};
             d.GetText(CPlayDlg::kTempoField, text);
             EXPECT_STREQ(text, "90.00");
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(rec::Get<std::uint16_t>(e.playback, 0), 9000);
             EXPECT_EQ(rec::Get<std::uint16_t>(e.playback, 2), 6000);
         }},
        {"the third voice is played as voice 3", [](ExpressionDef&) {},
         [](CPlayDlg& d) {
             // List items count from 0 and voices from 1, so item 2 is stored as 3.
             d.SetComboSel(CPlayDlg::kVoiceList, 2);
             d.PerformControl(CPlayDlg::kVoiceList);
             ui::Call([&d] { EXPECT_TRUE(d.GetCheck(CPlayDlg::kVoice)); });
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.kind, ExpressionDef::kPlaybackVoice);
             EXPECT_EQ(e.playback[2], 3);
         }},
        {"a patch chosen afresh has no bank and no controller", [](ExpressionDef&) {},
         [](CPlayDlg& d) {
             // The box runs while the button is held.
             RECT r;
             // The press goes to the button itself, so the point is the middle of its own client
             // area and not a position in the dialog.
             d.GetDlgItem(CPlayDlg::kPatchButton)->GetClientRect(&r);
             ui::Press(d.GetDlgItem(CPlayDlg::kPatchButton), r.right / 2, r.bottom / 2);
             testsupport::ChooseInMenuBoxes({4});
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.kind, ExpressionDef::kPatch);
             // The low eight bits hold the chosen item, 4. The upper 24 bits are all ones, which
             // marks the bank and the controller as not set.
             EXPECT_EQ(rec::Get<std::uint32_t>(e.playback, 0), 0xFFFFFF04u);
         }},
        {"a controller's value typed", [](ExpressionDef& e) {
             e.kind = ExpressionDef::kController;
             e.playback[0] = 7;
         },
         [](CPlayDlg& d) {
             EXPECT_TRUE(d.GetDlgItem(CPlayDlg::kValueField)->IsWindowEnabled());
             // The typed value goes to byte 1, and the controller number 7 in byte 0 has to
             // survive the change.
             d.SetText(CPlayDlg::kValueField, "99");
         },
         [](const ExpressionDef& e) {
             EXPECT_EQ(e.kind, ExpressionDef::kController);
             EXPECT_EQ(e.playback[0], 7);
             EXPECT_EQ(e.playback[1], 99);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh zeroed entry for each case, so unlike the library cases above these do not build
        // on one another.
        ExpressionDef def{};
        c.entry(def);
        const bool ok = Play(def, [&c](CPlayDlg& d) {
            c.answer(d);
            ui::Call([&d] { ui::ClickControl(&d, IDOK); });
        });
        ASSERT_TRUE(ok);
        c.check(def);
    }
    // Cancel changes nothing.
    ExpressionDef def{};
    // Choosing "none" and OK would clear these bytes, so an entry that is still equal to its copy
    // shows that Cancel dropped the choice.
    filled(def);
    const ExpressionDef kept = def;
    EXPECT_FALSE(Play(def, [](CPlayDlg& d) {
        ui::ClickControl(&d, CPlayDlg::kNone);
        ui::ClickControl(&d, IDCANCEL);
    }));
    EXPECT_EQ(std::memcmp(&def, &kept, sizeof def), 0);
}
