// The user libraries in the running program (the real start-up in process, offscreen, a score
// with notes): File > Edit Library > spacing chosen from the menu bar opens the spacing dialog
// with the drawing zoom at 100, OK with "AutoSave" writes the library, Cancel takes the
// dialog's changes back; File > Load Library gives a spacing library's table to the score and
// tells the chord window and the score about a chord or guitar-frame library; a percussion
// track takes the drum library's keys in use, a drum library loaded replaces them, and an
// expression library loaded shows its entries on the expression palette, whose double click
// edits an entry with the expression dialog.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/ZelApp.h"
#include "framework/App.h"
#include "framework/CodePage.h"
#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "framework/View.h"
#include "dialogs/AllotDlg.h"
#include "libraries/AllotLib.h"
#include "dialogs/DrumDlg.h"
#include "libraries/DrumLib.h"
#include "libraries/ExprLib.h"
#include "dialogs/FontLibDlg.h"
#include "model/ModelGlobals.h"
#include "libraries/InstLib.h"
#include "dialogs/InstLibDlg.h"
#include "view/ExprLibDlg.h"
#include "dialogs/PercDlg.h"
#include "platform/DlgEdit.h"
#include "model/Score.h"
#include "model/Track.h"
#include "edit/AddTrackDlg.h"
#include "dialogs/ExprDlg.h"
#include "chrome/ToolBox.h"
#include "model/ApplicationOps.h"
#include "model/DocumentStandIns.h"
#include "model/Preferences.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "model/ChordLib.h"
#include "model/GuitarLib.h"
#include "model/ChordRecords.h"
#include "model/TrkBar.h"
#include "dialogs/ChordDlg.h"
#include "dialogs/GuitarFrameDlg.h"
#include "dialogs/TrackDlg.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/SymbolDlg.h"
#include "platform/RvqUtil.h"
#include "support/RunTool.h"
#include "support/RunningApp.h"
#include "support/Bytes.h"
#include "support/MenuBoxScript.h"
#include "support/ChordLibBytes.h"
#include "support/PaletteClick.h"
#include "support/TempHome.h"
#include "support/TestData.h"
#include "view/ZelWnd.h"
#include "libraries/LibrariesGlobals.h"

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

class LibraryAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
        ASSERT_TRUE(SaveRegDword("Preferences\\Auto Flags", "New Dialog", 0));
    }
    void TearDown() override {
        CurrentSpacingTable() = BuiltInSpacingTable();
        fw::ResetAllGlobals();
    }
    static void Run(const std::function<void(CFrameWnd*, CZelDoc*)>& body) { testsupport::RunOnScore(body); }
    void Choose(CFrameWnd* frame, UINT id) {
        fw::ChooseFromMenuBar(frame, id);
        fw::uitest::RunUntilIdle();
    }
    // Score > 插入音轨: a percussion track after the first.
    void InsertPercussionTrack(CFrameWnd* frame, CZelDoc* doc) {
        doc->location.insertionPlaced = 1;
        doc->location.trackIndex = 0;
        fw::uitest::OnNextModal([](CDialog& d) {
            fw::uitest::ClickControl(&d, CAddTrackDlg::kPercussion);
            fw::uitest::ClickControl(&d, CAddTrackDlg::kAfter);
            fw::uitest::ClickControl(&d, IDOK);
        });
        Choose(frame, 33007);
    }
    testsupport::TempHome home;
};

TEST_F(LibraryAppTest, EditLibrarySpacingSavesOnOkWithAutoSaveAndTakesCancelBack) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        ASSERT_NE(g_app.allotLib, nullptr);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
        FileSpec& record = g_platform.libraryFiles.spacing;
        fw::CopyText(record.name, sizeof record.name, "Mine.lib");
        const std::string path = CLibrary::FolderPath() + "Mine.lib";
        GetArtist()->SetZoom(150);

        int zoom = 0;
        fw::uitest::OnNextModal([&zoom](CDialog& d) {
            zoom = GetArtist()->GetZoom();
            auto* dlg = dynamic_cast<CAllotDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            // 1.33 spaces typed for the plain quarter note.
            dlg->row = 0;
            dlg->column = 2;
            dlg->OnNumericValue(133);
            fw::uitest::ClickControl(&d, IDOK);
        });
        Choose(frame, 32810);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), 201u);
        EXPECT_EQ(zoom, 100);
        EXPECT_EQ(GetArtist()->GetZoom(), 150);
        EXPECT_EQ(CurrentSpacingTable().values[2][0], 27);
        const std::vector<std::uint8_t> saved = ReadBytes(path);
        ASSERT_EQ(saved.size(), 4u + 2 + 12 + 64);
        EXPECT_EQ(saved[18 + 16], 27);
        EXPECT_FALSE(g_app.allotLib->IsModified());

        // Changed again and cancelled: the table and the library as before, the file as saved.
        fw::uitest::OnNextModal([](CDialog& d) {
            auto* dlg = dynamic_cast<CAllotDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            dlg->row = 1;
            dlg->column = 0;
            dlg->OnNumericValue(300);
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        Choose(frame, 32810);
        EXPECT_EQ(CurrentSpacingTable().values[0][1], 120);
        EXPECT_EQ(CurrentSpacingTable().values[2][0], 27);
        EXPECT_EQ(g_app.allotLib->First()->values[0][1], 120);
        EXPECT_FALSE(g_app.allotLib->IsModified());
        EXPECT_EQ(ReadBytes(path), saved);
    });
}

// File > Edit Library > 乐器 opens the instrument library's dialog on the library; a name typed
// over the first row and OK with "AutoSave" write the library's file.
TEST_F(LibraryAppTest, EditLibraryInstrumentsEditsTheLibraryAndSavesItOnOk) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        ASSERT_NE(g_libraries.instLib, nullptr);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
        FileSpec& record = g_platform.libraryFiles.instrument;
        fw::CopyText(record.name, sizeof record.name, "Players.lib");
        const std::string path = CLibrary::FolderPath() + "Players.lib";
        const fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, 32815, false);
        EXPECT_TRUE(entry.found && entry.enabled);

        fw::uitest::OnNextModal([](CDialog& d) {
            auto* dlg = dynamic_cast<CInstLibDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            RECT cell;
            dlg->grid.GetCellRect(0, CInstLibDlg::kNames, &cell);
            fw::uitest::Press(dlg, cell.left + 6, cell.top + 4);
            fw::uitest::Release(dlg, cell.left + 6, cell.top + 4);
            fw::uitest::Call([dlg] {
                ASSERT_NE(dlg->activeEditBox, nullptr);
                dlg->activeEditBox->SetText("");
                fw::uitest::Type(dlg->activeEditBox, "Lute");
                fw::uitest::ClickControl(dlg, IDOK);
            });
        });
        Choose(frame, 32815);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CInstLibDlg::kTemplateId);
        EXPECT_EQ(CInstLib::NameOf(*g_libraries.instLib->GetInstrument(0)), "Lute");
        const std::vector<std::uint8_t> saved = ReadBytes(path);
        ASSERT_GT(saved.size(), 18u + 8);
        EXPECT_EQ(std::string(saved.begin() + 18 + 4, saved.begin() + 18 + 9), std::string("Lute\0", 5));
        EXPECT_FALSE(g_libraries.instLib->IsModified());
    });
}

// File > Edit Library > 鼓谱 opens the drum map's dialog with key 42 at the top; a key switched on
// and OK with "AutoSave" write the library's file.
TEST_F(LibraryAppTest, EditLibraryDrumMapEditsTheLibraryAndSavesItOnOk) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        ASSERT_NE(g_app.drumLib, nullptr);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
        FileSpec& record = g_platform.libraryFiles.drum;
        fw::CopyText(record.name, sizeof record.name, "Kit.lib");
        const std::string path = CLibrary::FolderPath() + "Kit.lib";
        int top = -1;
        fw::uitest::OnNextModal([&top](CDialog& d) {
            auto* dlg = dynamic_cast<CDrumDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            top = dlg->grid.topRow;
            // The pitch column of key 42, the top row.
            RECT cell;
            dlg->grid.GetCellRect(85, CDrumDlg::kPitch, &cell);
            fw::uitest::Press(dlg, cell.left + 4, cell.top + 4);
            fw::uitest::Release(dlg, cell.left + 4, cell.top + 4);
            fw::uitest::ClickControl(dlg, IDOK);
        });
        Choose(frame, 32812);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CDrumDlg::kTemplateId);
        EXPECT_EQ(top, 85);
        EXPECT_EQ(g_app.drumLib->GetDrumEntry(42)->used, 1);
        const std::vector<std::uint8_t> saved = ReadBytes(path);
        ASSERT_EQ(saved.size(), 18u + 5136);
        EXPECT_EQ(saved[18 + 16 + 40 * 42 + 34], 1);
        EXPECT_FALSE(g_app.drumLib->IsModified());
    });
}

// File > Edit Library > 表情记号 opens the expression library's dialog: a text typed over the
// second row and OK with "AutoSave" write the library's file; Cancel after a change leaves the
// library and its file as they were.
TEST_F(LibraryAppTest, EditLibraryExpressionsEditsTheLibraryAndSavesItOnOk) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        ASSERT_NE(g_platform.exprLib, nullptr);
        CExprLib& lib = *g_platform.exprLib;
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
        FileSpec& record = g_platform.libraryFiles.expression;
        fw::CopyText(record.name, sizeof record.name, "Words.lib");
        const std::string path = CLibrary::FolderPath() + "Words.lib";
        const fw::MenuBarEntryState entry = fw::ChooseFromMenuBar(frame, 32813, false);
        EXPECT_TRUE(entry.found && entry.enabled);

        fw::uitest::OnNextModal([](CDialog& d) {
            auto* dlg = dynamic_cast<CExpLibDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            RECT cell;
            dlg->grid.GetCellRect(1, CExpLibDlg::kText, &cell);
            fw::uitest::Press(dlg, cell.left + 6, cell.top + 4);
            fw::uitest::Release(dlg, cell.left + 6, cell.top + 4);
            fw::uitest::Call([dlg] {
                ASSERT_NE(dlg->activeEditBox, nullptr);
                dlg->activeEditBox->SetText("");
                fw::uitest::Type(dlg->activeEditBox, "accel.");
                fw::uitest::ClickControl(dlg, IDOK);
            });
        });
        Choose(frame, 32813);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CExpLibDlg::kTemplateId);
        EXPECT_STREQ(lib.GetEntry(1)->text, "accel.");
        EXPECT_FALSE(lib.IsModified());
        const std::vector<std::uint8_t> saved = ReadBytes(path);
        const std::string_view image(reinterpret_cast<const char*>(saved.data()), saved.size());
        EXPECT_NE(image.find("accel."), std::string_view::npos);
        EXPECT_EQ(image.find("accelerando"), std::string_view::npos);

        const ExpressionDef kept = *lib.GetEntry(0);
        fw::uitest::OnNextModal([](CDialog& d) {
            auto* dlg = dynamic_cast<CExpLibDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            dlg->ApplyStyle(0, 1);
            fw::uitest::ClickControl(dlg, IDCANCEL);
        });
        Choose(frame, 32813);
        EXPECT_EQ(std::memcmp(lib.GetEntry(0), &kept, sizeof kept), 0);
        EXPECT_EQ(ReadBytes(path), saved);
        EXPECT_STREQ(record.name, "Words.lib");
    });
}

// File > Edit Library > 乐器, then a press on an instrument's map cell: the percussion map opens
// on the instrument's drum slots (the drum library's keys in use); a row dragged and OK make the
// instrument percussion with the new order, Cancel leaves its slots as they were given.
TEST_F(LibraryAppTest, TheInstrumentsMapCellOpensThePercussionMap) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        ASSERT_NE(g_libraries.instLib, nullptr);
        struct Case {
            bool ok;
            int staffKind;
            std::vector<int> keys;
        } const cases[] = {{false, 0, {60, 62, 64, 65}}, {true, 1, {62, 64, 60, 65}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.ok ? "OK" : "Cancel");
            InstrumentDef* def = g_libraries.instLib->GetInstrument(0);
            def->staffKind = 0;
            std::memset(def->drums, 0, sizeof def->drums);
            std::string name;
            fw::uitest::OnNextModal([&c, &name](CDialog& d) {
                auto* lib = dynamic_cast<CInstLibDlg*>(&d);
                ASSERT_NE(lib, nullptr);
                fw::uitest::OnNextModal([&c, &name, lib](CDialog& p) {
                    auto* perc = dynamic_cast<CPercDlg*>(&p);
                    ASSERT_NE(perc, nullptr);
                    char text[64] = {};
                    perc->GetText(CPercDlg::kName, text, sizeof text);
                    name = text;
                    RECT from, to;
                    perc->grid.GetCellRect(0, CPercDlg::kHandle, &from);
                    perc->grid.GetCellRect(2, CPercDlg::kHandle, &to);
                    fw::uitest::Drag(perc, {POINT{from.left + 5, from.top + 8}, POINT{from.left + 5, from.top + 20},
                                            POINT{to.left + 5, to.top + 8}});
                    fw::uitest::ClickControl(perc, c.ok ? IDOK : IDCANCEL);
                    fw::uitest::Call([lib] { fw::uitest::ClickControl(lib, IDOK); });
                });
                RECT cell;
                lib->grid.GetCellRect(0, CInstLibDlg::kMap, &cell);
                fw::uitest::Press(lib, cell.left + 4, cell.top + 4);
                fw::uitest::Release(lib, cell.left + 4, cell.top + 4);
            });
            Choose(frame, 32815);
            ASSERT_GE(fw::uitest::ModalsRun().size(), 2u);
            EXPECT_EQ(fw::uitest::ModalsRun()[fw::uitest::ModalsRun().size() - 2], CInstLibDlg::kTemplateId);
            EXPECT_EQ(fw::uitest::ModalsRun().back(), CPercDlg::kTemplateId) << "opened from the instruments";
            def = g_libraries.instLib->GetInstrument(0);
            EXPECT_EQ(name, CInstLib::NameOf(*def));
            EXPECT_EQ(def->staffKind, c.staffKind);
            std::vector<int> keys;
            for (int i = 0; i < 4; ++i) keys.push_back(def->drums[i].key);
            EXPECT_EQ(keys, c.keys);
        }
    });
}

// zelscript's cmd runs File > Edit Library > 乐器, 鼓谱 and 表情记号 on the libraries as start-up
// makes them and names each dialog as a queued answer closes it.
TEST(LibraryScriptTest, ZelscriptNamesTheLibraryDialogsAsItAnswersThem) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    testsupport::TempHome home;
    testsupport::TempDir dir;
    const std::string zs = dir.path() + "/t.zs";
    std::ofstream(zs) << "new 1\nanswer ok dialog\ncmd 32815\nanswer cancel dialog\ncmd 32812\n"
                        "answer ok dialog\ncmd 32813\nanswer cancel dialog\ncmd 32813\n";
    std::string out;
    ASSERT_EQ(testsupport::RunTool("zelscript", zs, &out), 0) << out;
    EXPECT_NE(out.find("dialog 216: ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dialog 218: cancel\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dialog 219: ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dialog 219: cancel\n"), std::string::npos) << out;
}

// Score > Note Spacing edits the score's own table: the dialog without the library's controls,
// one undoable step.
TEST_F(LibraryAppTest, NoteSpacingChangesTheScoresTableUndoably) {
    Run([this](CFrameWnd* frame, CZelDoc* doc) {
        const SpacingTable before = doc->spacing;
        fw::uitest::OnNextModal([](CDialog& d) {
            auto* dlg = dynamic_cast<CAllotDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            EXPECT_FALSE(d.GetDlgItem(CLibDlg::kSaveAs)->IsWindowVisible());
            dlg->row = 0;
            dlg->column = 2;
            dlg->OnNumericValue(133);
            fw::uitest::ClickControl(&d, IDOK);
        });
        Choose(frame, 33013);
        EXPECT_EQ(doc->spacing.values[2][0], 27);
        EXPECT_EQ(CurrentSpacingTable(), BuiltInSpacingTable());
        Choose(frame, 57643);  // Edit > Undo
        EXPECT_EQ(doc->spacing, before);
    });
}

TEST_F(LibraryAppTest, LoadLibraryGivesTheSpacingToTheScoreAndTellsTheChordWindowAndTheScore) {
    Run([this](CFrameWnd* frame, CZelDoc* doc) {
        // A spacing library whose plain quarter note is 3 spaces.
        CurrentSpacingTable().values[2][0] = 60;
        SpacingTable wide = BuiltInSpacingTable();
        wide.values[2][0] = 60;
        CAllotLib source;
        source.ReplaceItem(0, &wide);
        CurrentSpacingTable() = wide;
        FileSpec spacingFile;
        fw::CopyText(spacingFile.name, sizeof spacingFile.name, "Wide.lib");
        ASSERT_TRUE(source.Save(spacingFile, false));
        CurrentSpacingTable() = BuiltInSpacingTable();
        doc->spacing = BuiltInSpacingTable();

        // A chord library, and a guitar-frame library's tag and empty entry block.
        auto library = [](const char* tag, const char* name, int entrySize) {
            std::vector<std::uint8_t> b(tag, tag + 4);
            b.insert(b.end(), {16, 0, 'A', 'R', 'R', 'Y', std::uint8_t(entrySize), 0, 0, 0, 0, 0, 0, 0});
            const std::string path = CLibrary::FolderPath() + name;
            WriteBytes(path, b);
            return path;
        };
        CChordLib chordSource;
        FileSpec chordSpec;
        fw::CopyText(chordSpec.name, sizeof chordSpec.name, "Chords.lib");
        ASSERT_TRUE(chordSource.Save(chordSpec, false));
        const std::string chordFile = chordSpec.path;
        const std::string guitarFile = library("ZLGU", "Frames.lib", CGuitarLib::kEntrySize);

        std::vector<int> toDocument, chordWindow;
        AppOps().commandObserver = [&toDocument](int id) { toDocument.push_back(id); };
        DocumentHintTargets()[0] = [&chordWindow](int code) { chordWindow.push_back(code); };
        fw::filedialogtest::Script files;

        files.Answer(spacingFile.path);
        Choose(frame, 32801);
        EXPECT_EQ(doc->spacing.values[2][0], 60);
        EXPECT_EQ(CurrentSpacingTable().values[2][0], 60);
        EXPECT_STREQ(g_platform.libraryFiles.spacing.name, "Wide.lib");
        ASSERT_FALSE(files.asked().empty());
        EXPECT_EQ(fw::ToUtf8(files.asked().back().initialDir), fw::ToUtf8(CLibrary::FolderPath()));

        toDocument.clear();
        files.Answer(chordFile);
        Choose(frame, 32801);
        EXPECT_EQ(chordWindow, std::vector<int>{4332});
        EXPECT_EQ(toDocument, std::vector<int>{33012});
        EXPECT_STREQ(g_platform.libraryFiles.chord.name, "Chords.lib");

        toDocument.clear();
        chordWindow.clear();
        files.Answer(guitarFile);
        Choose(frame, 32801);
        EXPECT_TRUE(chordWindow.empty());
        EXPECT_EQ(toDocument, std::vector<int>{33012});

        // Not a library: alert 10008, nothing loaded.
        const std::string other = CLibrary::FolderPath() + "Other.lib";
        WriteBytes(other, {'N', 'O', 'P', 'E', 16, 0});
        fw::msgboxtest::Capture boxes;
        toDocument.clear();
        files.Answer(other);
        Choose(frame, 32801);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(fw::ToUtf8(boxes.shown()[0].text), "指定的文件不是 Zelmarin 库。");
        EXPECT_TRUE(toDocument.empty());
        AppOps().commandObserver = nullptr;
        DocumentHintTargets()[0] = nullptr;
    });
}

// Score > Insert Track of a percussion track, then File > Load Library of a drum map and of an
// expression library.
TEST_F(LibraryAppTest, PercussionTracksTakeTheDrumMapAndLoadLibraryReplacesItAndTheExpressions) {
    Run([this](CFrameWnd* frame, CZelDoc* doc) {
        CScore* score = doc->GetScore();
        ASSERT_EQ(g_app.drumLib, &DrumLib());
        auto insertPercussion = [&] {
            const int before = score->GetTrackCount();
            InsertPercussionTrack(frame, doc);
            EXPECT_EQ(score->GetTrackCount(), before + 1);
            const CTrack* t = score->GetTrack(1);
            EXPECT_EQ(t->GetStaffKind(), 1);
            std::vector<std::vector<int>> rows;
            for (int i = 0; i < 9; ++i)
                rows.push_back({t->GetDrumKey(i), t->GetDrumPosition(i), t->GetDrumHead(i), t->GetDrumVoice(i)});
            return rows;
        };
        // Start-up without a drum library file: the built-in keys, every head 3.
        EXPECT_STREQ(DrumLib().GetDrumEntry(35)->name, "Acoustic Bass Drum");
        EXPECT_EQ(insertPercussion(), (std::vector<std::vector<int>>{{60, -6, 3, 0}, {62, -5, 3, 0}, {64, -4, 3, 0},
                                                                    {65, -3, 3, 0}, {67, -2, 3, 0}, {69, -1, 3, 0},
                                                                    {71, 0, 3, 0}, {72, 0, 3, 0}, {0, 0, 0, 0}}));

        // A drum library of two keys in use replaces the whole map.
        CDrumLib mine;
        DrumMap map{};
        map.keys[36] = DrumKey{"Kick", 5, -8, 1, 1, {}};
        map.keys[42] = DrumKey{"Hat", 9, 5, 1, 2, {}};
        mine.ReplaceItem(0, &map);
        FileSpec drumFile;
        fw::CopyText(drumFile.name, sizeof drumFile.name, "Kit.lib");
        ASSERT_TRUE(mine.Save(drumFile, false));
        fw::filedialogtest::Script files;
        files.Answer(drumFile.path);
        Choose(frame, 32801);
        EXPECT_STREQ(g_platform.libraryFiles.drum.name, "Kit.lib");
        EXPECT_STREQ(DrumLib().GetDrumEntry(35)->name, "");
        EXPECT_STREQ(DrumLib().GetDrumEntry(42)->name, "Hat");
        std::vector<int> used;
        for (int k = 0; k < 128; ++k)
            if (DrumLib().GetDrumEntry(std::int16_t(k))->used) used.push_back(k);
        EXPECT_EQ(used, (std::vector<int>{36, 42}));
        EXPECT_EQ(DrumLib().GetDrumEntry(36)->position, -8);
        EXPECT_EQ(DrumLib().GetDrumEntry(36)->voice, 1);
        // (The insert dialog's percussion instrument keeps the map it took at start-up.)

        // The expression palette: the built-in 32 entries fill its 16 entry buttons; a library of
        // three leaves the buttons past them greyed, the scroll buttons not.
        CToolBox& palette = Palette(kExpressionsPalette);
        ASSERT_EQ(g_platform.exprLib->GetCount(), 32);
        for (int i = 0; i < palette.count; ++i) EXPECT_TRUE(palette.IsButtonEnabled(i)) << i;
        CExprLib three;
        for (const char* t : {"one", "two", "three"}) {
            ExpressionDef d{};
            std::strcpy(d.text, t);
            d.font.size = 12;
            ASSERT_TRUE(three.AddEntry(&d));
        }
        FileSpec wordsFile;
        fw::CopyText(wordsFile.name, sizeof wordsFile.name, "Words.lib");
        ASSERT_TRUE(three.Save(wordsFile, false));
        files.Answer(wordsFile.path);
        Choose(frame, 32801);
        ASSERT_EQ(g_platform.exprLib->GetCount(), 3);
        EXPECT_STREQ(g_platform.exprLib->GetEntry(2)->text, "three");
        std::vector<bool> enabled;
        for (int i = 0; i < palette.count; ++i) enabled.push_back(palette.IsButtonEnabled(i));
        std::vector<bool> want(std::size_t(palette.count), false);
        want[0] = want[1] = want[2] = want[3] = want.back() = true;
        EXPECT_EQ(enabled, want);
        EXPECT_EQ(static_cast<CExprTools&>(palette).GetToolTipText(3), "three");
    });
}

// Score > 音轨设置 on a percussion track: a press on a drum row's key opens the drum sound menu,
// whose choice puts the key into the row with the map's note head, position and voice.
TEST_F(LibraryAppTest, TheTrackSetupsDrumSoundMenuSetsTheRowsKey) {
    Run([this](CFrameWnd* frame, CZelDoc* doc) {
        CScore* score = doc->GetScore();
        DrumKey& snare = *DrumLib().GetDrumEntry(38);
        snare.noteHead = 6;
        snare.position = 3;
        snare.voice = 1;
        InsertPercussionTrack(frame, doc);
        ASSERT_EQ(score->GetTrack(1)->GetStaffKind(), 1);
        ASSERT_EQ(score->GetTrack(1)->GetDrumKey(1), 62);
        doc->location.trackIndex = 1;
        bool gridShown = false;
        fw::uitest::OnNextModal([&gridShown](CDialog& d) {
            auto& dlg = static_cast<CTrackDlg&>(d);
            CWnd* gridWindow = dlg.GetDlgItem(CTrackDlg::kDrumGrid);
            gridShown = gridWindow && gridWindow->IsWindowVisible();
            RECT cell;
            dlg.grid.GetCellRect(1, 0, &cell);
            fw::uitest::Press(&dlg, cell.left + 4, cell.top + 4);
            // The menu lists the 128 keys by name: line 38 is the snare.
            testsupport::ChooseInMenuBoxes({38});
            fw::uitest::Call([&dlg] { fw::uitest::ClickControl(&dlg, IDOK); });
        });
        Choose(frame, 33009);
        EXPECT_TRUE(gridShown);
        const CTrack* t = score->GetTrack(1);
        EXPECT_EQ((std::vector<int>{t->GetDrumKey(1), t->GetDrumHead(1), t->GetDrumPosition(1), t->GetDrumVoice(1)}),
                  (std::vector<int>{38, 6, 3, 1}));
        EXPECT_EQ(t->GetDrumKey(0), 60) << "the other rows keep their keys";
    });
}

// A double click on an expression palette entry opens the expression dialog on a copy of the
// entry, whose switched-off key switch shows 45: Cancel changes nothing; OK replaces the entry and,
// with "AutoSave", writes the library to its file.
TEST_F(LibraryAppTest, ADoubleClickOnAnExpressionEntryEditsItAndAutoSavesTheLibrary) {
    Run([](CFrameWnd*, CZelDoc*) {
        namespace ui = fw::uitest;
        ASSERT_NE(g_platform.exprLib, nullptr);
        CExprLib& lib = *g_platform.exprLib;
        ASSERT_EQ(lib.GetCount(), 32);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
        FileSpec& record = g_platform.libraryFiles.expression;
        fw::CopyText(record.name, sizeof record.name, "Words.lib");
        const std::string path = CLibrary::FolderPath() + "Words.lib";
        const ExpressionDef before = *lib.GetEntry(1);
        ASSERT_STREQ(before.text, "accelerando");
        ASSERT_EQ(before.keySwitchOn, 0);

        // The entry buttons follow the scroll button: button 2 is the second entry.
        const int entryButton = 2;
        int shownKey = -1;
        const auto typeAnd = [&shownKey](const char* text, int button) {
            ui::OnNextModal([&shownKey, text, button](CDialog& d) {
                auto* dlg = dynamic_cast<CExprDlg*>(&d);
                ASSERT_NE(dlg, nullptr);
                shownKey = dlg->working.keySwitchValue;
                ui::Call([&d, text] { d.SetDlgItemText(CExprDlg::kText, text); });
                ui::ClickControl(&d, button);
            });
        };
        typeAnd("changed", IDCANCEL);
        testsupport::ClickPalette(kExpressionsPalette, entryButton, ui::kNone, 2);
        ASSERT_FALSE(ui::ModalsRun().empty());
        EXPECT_EQ(ui::ModalsRun().back(), CExprDlg::kTemplateId);
        EXPECT_EQ(shownKey, CExprLib::kKeySwitchShown);
        EXPECT_EQ(std::memcmp(lib.GetEntry(1), &before, sizeof before), 0);
        EXPECT_FALSE(lib.IsModified());
        EXPECT_TRUE(ReadBytes(path).empty());

        const std::size_t modals = ui::ModalsRun().size();
        typeAnd("accel.", IDOK);
        testsupport::ClickPalette(kExpressionsPalette, entryButton, ui::kNone, 2);
        EXPECT_EQ(ui::ModalsRun().size(), modals + 1);
        const ExpressionDef* edited = lib.GetEntry(1);
        EXPECT_STREQ(edited->text, "accel.");
        EXPECT_EQ(edited->keySwitchOn, 0);
        EXPECT_EQ(edited->keySwitchValue, CExprLib::kKeySwitchShown);
        EXPECT_STREQ(lib.GetEntry(0)->text, "a tempo");
        EXPECT_FALSE(lib.IsModified());
        const std::vector<std::uint8_t> saved = ReadBytes(path);
        const std::string_view image(reinterpret_cast<const char*>(saved.data()), saved.size());
        EXPECT_NE(image.find("accel."), std::string_view::npos);
        EXPECT_EQ(image.find("accelerando"), std::string_view::npos);
    });
}

// Score > Symbol Map from the menu bar: the symbol-map dialog on the score's map; a character
// mapped through the chooser and OK give the score the map and mark it changed, with no library
// file written and the "AutoSave" flag as it was; Cancel leaves the map byte for byte.
TEST_F(LibraryAppTest, SymbolMapMapsTheScoresFontMapOnOkAndCancelLeavesIt) {
    Run([this](CFrameWnd* frame, CZelDoc* doc) {
        ASSERT_NE(g_libraries.fontLib, nullptr);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 1);
        FileSpec& record = g_platform.libraryFiles.font;
        fw::CopyText(record.name, sizeof record.name, "Map.lib");
        doc->SetModifiedFlag(false);
        g_libraries.fontMapSelection = -1;
        g_libraries.fontMapStripPos = 0;
        auto mapThe = [](int code, int face, int character) {
            return [=](CDialog& d) {
                auto* dlg = dynamic_cast<CFontLibDlg*>(&d);
                ASSERT_NE(dlg, nullptr);
                fw::uitest::OnNextModal([=](CDialog& chooser) {
                    static_cast<CSymbolDlg&>(chooser).face = face;
                    static_cast<CSymbolDlg&>(chooser).selected = character;
                    fw::uitest::ClickControl(&chooser, IDOK);
                });
                RECT strip, half = dlg->CellHalf(code - 32, true);
                dlg->GetControlRect(CFontLibDlg::kStrip, &strip);
                fw::uitest::Click(d.GetDlgItem(CFontLibDlg::kStrip), (half.left + half.right) / 2 - strip.left,
                                  (half.top + half.bottom) / 2 - strip.top, fw::uitest::kLeft, fw::uitest::kNone, 2);
            };
        };
        const FontMap before = doc->fontMap;
        fw::uitest::OnNextModal([&](CDialog& d) {
            mapThe('%', 1, 'Q')(d);
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        Choose(frame, 33016);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().front(), CFontLibDlg::kTemplateId);
        EXPECT_EQ(std::memcmp(&before, &doc->fontMap, sizeof before), 0);
        EXPECT_FALSE(doc->IsModified());

        fw::uitest::OnNextModal([&](CDialog& d) {
            mapThe('%', 1, 'Q')(d);
            fw::uitest::ClickControl(&d, IDOK);
        });
        Choose(frame, 33016);
        EXPECT_EQ(doc->fontMap.slots['%'].on, 1);
        EXPECT_EQ(doc->fontMap.slots['%'].character, 'Q');
        EXPECT_EQ(doc->fontMap.slots['%'].face, 1);
        EXPECT_EQ(doc->fontMap.musicFace, 1);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(g_preferences.Byte(Preferences::kLibraryAutoSave), 1);
        EXPECT_FALSE(std::ifstream(fw::ToUtf8(CLibrary::FolderPath() + "Map.lib")).good());
    });
}

}  // namespace

namespace {

// A point of the guitar frame dialog's fretboard, in the control's own coordinates: the string
// counted s from the left, in row r (0 above the nut).
POINT OnFretboard(CGuitarFrameDlg& d, int s, int row) {
    RECT board;
    d.GetControlRect(CGuitarFrameDlg::kFretboard, &board);
    const POINT o = d.FretboardOrigin();
    const int count = d.Working().GetStrings();
    return POINT{o.x - (count - 1) * CGuitarFrameDlg::kStep / 2 + s * CGuitarFrameDlg::kStep - board.left,
                 o.y - CGuitarFrameDlg::kRowsTop + row * CGuitarFrameDlg::kStep + CGuitarFrameDlg::kStep / 2 - board.top};
}

// Clicks the third string from the left at fret 3, Insert when asked, and then the button.
std::function<void(CDialog&)> FretThenClick(int button, bool insert = false) {
    return [button, insert](CDialog& d) {
        auto* dlg = dynamic_cast<CGuitarFrameDlg*>(&d);
        ASSERT_NE(dlg, nullptr);
        const POINT at = OnFretboard(*dlg, 2, 3);
        fw::uitest::Click(d.GetDlgItem(CGuitarFrameDlg::kFretboard), at.x, at.y);
        fw::uitest::RunUntilIdle();
        if (insert) fw::uitest::ClickControl(&d, CGuitarFrameDlg::kInsert);
        fw::uitest::ClickControl(&d, button);
    };
}

// The first guitar frame of track 0's bar 1.
CBarItem* FrameInBar1(CZelDoc* doc) {
    for (CBarItem* i = doc->score->GetTrkBar(0, 1)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
        if (!i->IsRemoved() && i->TypeCode() == CGuitarFrame::kType) return i;
    return nullptr;
}

}  // namespace

// File > Edit Library > 吉他指法 opens the guitar frame dialog on the library: a frame inserted
// and OK keep it; the same then cancelled leaves the library byte for byte.
TEST_F(LibraryAppTest, EditLibraryGuitarFramesInsertsOnOkAndCancelLeavesTheLibrary) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        CGuitarLib* lib = g_platform.guitarLib;
        ASSERT_NE(lib, nullptr);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 0);
        const int count = lib->GetCount();
        const auto bytes = [lib] {
            std::vector<std::uint8_t> all;
            for (int i = 0; i < lib->GetCount(); ++i) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(lib->GetFrame(i));
                all.insert(all.end(), p, p + CGuitarFrame::kSize);
            }
            return all;
        };
        const auto before = bytes();
        fw::uitest::OnNextModal(FretThenClick(IDCANCEL));
        Choose(frame, 32814);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CGuitarFrameDlg::kTemplateId);
        EXPECT_EQ(bytes(), before);

        fw::uitest::OnNextModal(FretThenClick(IDOK, true));
        Choose(frame, 32814);
        ASSERT_EQ(lib->GetCount(), count + 1);
    });
}

// A guitar frame's Edit (as its double click gives) opens the dialog on the frame: OK writes
// the fretboard's change back as one undo step; Cancel leaves the score as it was.
TEST_F(LibraryAppTest, AGuitarFramesEditWritesTheDialogsFrameBackAsOneUndoStep) {
    Run([](CFrameWnd*, CZelDoc* doc) {
        CTrkBar* bar = doc->score->GetTrkBar(0, 1);
        bar->SetCurrent();
        CBarItem* item = bar->NewItem(CGuitarFrame::kType, 0);
        ASSERT_NE(item, nullptr);
        CGuitarFrame::Of(item)->InitDefault();
        CGuitarFrame::Of(item)->SetStringFret(3, 0);
        const auto frameBytes = [doc] {
            const auto* p = reinterpret_cast<const std::uint8_t*>(FrameInBar1(doc));
            return p ? std::vector<std::uint8_t>(p, p + CGuitarFrame::kSize) : std::vector<std::uint8_t>{};
        };
        const auto before = frameBytes();
        ASSERT_FALSE(before.empty());
        const int undo = doc->GetUndoCount();

        fw::uitest::OnNextModal(FretThenClick(IDCANCEL));
        g_model.hitItem = item;
        item->OpenProperties(0, 0);
        fw::uitest::RunUntilIdle();
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CGuitarFrameDlg::kTemplateId);
        EXPECT_EQ(frameBytes(), before);
        EXPECT_EQ(doc->GetUndoCount(), undo);

        fw::uitest::OnNextModal(FretThenClick(IDOK));
        g_model.hitItem = FrameInBar1(doc);
        FrameInBar1(doc)->OpenProperties(0, 0);
        fw::uitest::RunUntilIdle();
        const auto after = frameBytes();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[CGuitarFrame::kStringFrets + 3], 3 + CGuitarFrame::kFretBias);
        EXPECT_EQ(doc->GetUndoCount(), undo + 1);
        doc->Undo();
        EXPECT_EQ(frameBytes(), before);
    });
}

namespace {

// Plays the chord's notes in on the keyboard (C E G B from middle C), then clicks Insert when
// asked and the button.
std::function<void(CDialog&)> ChordThenClick(int button, bool insert) {
    return [button, insert](CDialog& d) {
        auto* dlg = dynamic_cast<CChordDlg*>(&d);
        ASSERT_NE(dlg, nullptr);
        // White keys C, E, G and B of the second octave, low down where no black key lies.
        for (int offset : {0, 20, 40, 60})
            fw::uitest::Click(d.GetDlgItem(CChordDlg::kKeyboard), CChordDlg::kOctaveWidth * 2 + offset + 5, 50);
        fw::uitest::RunUntilIdle();
        dlg->AddElement(0);
        if (insert) fw::uitest::ClickControl(&d, CChordDlg::kInsert);
        fw::uitest::ClickControl(&d, button);
    };
}

}  // namespace

// File > Edit Library > 和弦 opens the chord library dialog: a chord built on its keyboard and
// inserted then cancelled leaves the library byte for byte; the same confirmed keeps the new
// entry, C E G B with the major part.
TEST_F(LibraryAppTest, EditLibraryChordsInsertsOnOkAndCancelLeavesTheLibrary) {
    Run([this](CFrameWnd* frame, CZelDoc*) {
        CChordLib* lib = g_platform.chordLib;
        ASSERT_NE(lib, nullptr);
        g_preferences.SetByte(Preferences::kLibraryAutoSave, 0);
        const int count = lib->GetCount();
        const auto before = testsupport::ChordLibraryBytes(*lib);
        fw::uitest::OnNextModal(ChordThenClick(IDCANCEL, true));
        Choose(frame, 32811);
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CChordDlg::kTemplateId);
        EXPECT_EQ(testsupport::ChordLibraryBytes(*lib), before);

        fw::uitest::OnNextModal(ChordThenClick(IDOK, true));
        Choose(frame, 32811);
        ASSERT_EQ(lib->GetCount(), count + 1);
        const int notes[] = {60, 64, 67, 71};
        const int found = lib->FindByNotes(notes, 4);
        ASSERT_GE(found, 1);
        ASSERT_EQ(lib->GetEntry(found)->GetElementCount(), 1);
        EXPECT_EQ(lib->GetEntry(found)->GetElement(0)->Code(), 0);
    });
}

// A chord symbol's Edit plays its notes into the chord library dialog: C E G takes entry 0.
TEST_F(LibraryAppTest, AChordSymbolsEditOpensTheChordLibraryWithItsNotes) {
    Run([](CFrameWnd*, CZelDoc* doc) {
        CTrkBar* bar = doc->score->GetTrkBar(0, 1);
        bar->SetCurrent();
        CBarItem* item = bar->NewItem(CChord::kType, 0);
        ASSERT_NE(item, nullptr);
        CChord::Of(item)->InitNew(CChordLib::kMajorTriad, 0, 0, 0, 0, false, false);
        int current = -1;
        std::vector<int> pitches;
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto* dlg = dynamic_cast<CChordDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            dlg->OnTick();
            current = dlg->currentIndex;
            int p[16] = {};
            pitches.assign(p, p + dlg->ChordPitches(p));
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        g_model.hitItem = item;
        item->OpenProperties(0, 0);
        fw::uitest::RunUntilIdle();
        ASSERT_FALSE(fw::uitest::ModalsRun().empty());
        EXPECT_EQ(fw::uitest::ModalsRun().back(), CChordDlg::kTemplateId);
        EXPECT_EQ(current, 0);
        EXPECT_EQ(pitches, (std::vector<int>{60, 64, 67}));
    });
}
