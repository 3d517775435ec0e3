// File > Extract Parts in the running program: dialog 266 over the open score, the base-name
// chooser, the parts written from the chosen name into a temporary folder and read back, OK
// greyed while the shortest multi-bar rest is not below the longest, and a cancelled chooser
// that keeps the dialog open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/Extracter.h"
#include "framework/Dialog.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Gdi.h"
#include "framework/Mdi.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

class ExtractPartsAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    std::string CopyOfScore() {
        const std::string path = home.root() + "/parts.zel";
        fs::copy_file(testsupport::TestDataPath("formats/extract/parts.zel"), path, fs::copy_options::overwrite_existing);
        return path;
    }

    void Run(const std::string& score, const std::function<void(CFrameWnd*, CZelDoc*)>& body) {
        testsupport::RunOnScoreFile(score, [&](testsupport::RunningApp&, CFrameWnd* frame, CZelDoc* doc) { body(frame, doc); });
    }

    std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testsupport::TempHome home;
};

TEST_F(ExtractPartsAppTest, TheMenuCommandWritesTheSelectedPartsFromTheChosenName) {
    const std::string score = CopyOfScore();
    const std::string folder = home.root() + "/parts";
    fs::create_directory(folder);
    int reduceShown = -1;
    bool okEnabled = false;
    std::vector<UINT> modals;
    fw::filedialogtest::Script files;
    Run(score, [&](CFrameWnd* frame, CZelDoc* doc) {
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CExtracter&>(d);
            fw::uitest::Call([&] {
                reduceShown = dlg.GetNumericField(CExtracter::kReduce);
                okEnabled = dlg.GetDlgItem(IDOK)->IsWindowEnabled();
                // Every track selected, with Alt from the first row's check.
                dlg.ClickCell(0, 1, false);
                dlg.ClickCell(0, 1, true);
            });
            fw::uitest::ClickControl(&d, IDOK);
        });
        // A fresh preferences record: the program's start-up puts 100 in an empty one.
        g_preferences.SetByte(Preferences::kExtractPercentage, 0);
        files.Answer(folder + "/Song-part.zel");
        frame->SendMessage(WM_COMMAND, 32803, 0);
        fw::uitest::RunUntilIdle();
        EXPECT_EQ(doc->GetScore()->GetTrackCount(), 4);
        modals = fw::uitest::ModalsRun();
    });
    EXPECT_NE(std::find(modals.begin(), modals.end(), CExtracter::kTemplateId), modals.end());
    EXPECT_EQ(reduceShown, 10);   // a fresh preferences record holds 0, shown as the least value
    EXPECT_TRUE(okEnabled);
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"Song-Piano.zel", "Song-Violin#1.zel", "Song-Violin#3.zel"}));
    // Every file reads back as the part it names.
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"Song-Violin#1.zel", {"Violin"}}, {"Song-Piano.zel", {"Piano", "Piano/LH"}}, {"Song-Violin#3.zel", {"Violin"}}};
    for (const auto& [name, tracks] : expected) {
        CZelDoc part;
        ASSERT_TRUE(part.OnOpenDocument((folder + "/" + name).c_str())) << name;
        std::vector<std::string> got;
        for (int t = 0; t < part.GetScore()->GetTrackCount(); ++t) got.push_back(part.GetScore()->GetTrack(t)->GetFullName());
        EXPECT_EQ(got, tracks) << name;
        EXPECT_EQ(part.scoreSize, 10) << name;
    }
}

// A drag down the selection column from the second row to the last ticks every row it passes
// (the first row, the current track, is ticked already), and the part files take the name the
// user typed in the chooser, without "-part": Mine-Violin#1.zel and so on.
TEST_F(ExtractPartsAppTest, ADragOverTheChecksTicksTheRowsAndTheFilesTakeTheTypedName) {
    const std::string score = CopyOfScore();
    const std::string folder = home.root() + "/typed";
    fs::create_directory(folder);
    std::vector<int> before, after;
    fw::filedialogtest::Script files;
    Run(score, [&](CFrameWnd* frame, CZelDoc*) {
        fw::uitest::OnNextModal([&before, &after](CDialog& d) {
            // The steps run after this returns: they hold the dialog by its address, and the
            // drag's points are worked out now, from the open dialog's grid.
            auto* dlg = &static_cast<CExtracter&>(d);
            auto centre = [dlg](int row) {
                RECT r;
                dlg->grid.GetCellRect(row, 1, &r);
                return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            };
            fw::uitest::Call([dlg, &before] {
                for (const auto& row : dlg->list.rows) before.push_back(row.selected);
            });
            fw::uitest::Drag(&d, {centre(1), centre(2), centre(3)});
            fw::uitest::Call([dlg, &after] {
                for (const auto& row : dlg->list.rows) after.push_back(row.selected);
            });
            fw::uitest::ClickControl(&d, IDOK);
        });
        files.Answer(folder + "/Mine");
        frame->SendMessage(WM_COMMAND, 32803, 0);
        fw::uitest::RunUntilIdle();
    });
    EXPECT_EQ(before, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(after, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"Mine-Piano.zel", "Mine-Violin#1.zel", "Mine-Violin#3.zel"}));
}

TEST_F(ExtractPartsAppTest, OkIsGreyWhileTheShortestRestIsNotBelowTheLongestAndACancelledChooserKeepsTheDialog) {
    const std::string score = CopyOfScore();
    bool okWhenEqual = true, okAgain = false, openAfterCancel = false;
    fw::filedialogtest::Script files;
    Run(score, [&](CFrameWnd* frame, CZelDoc*) {
        fw::uitest::OnNextModal([&](CDialog& d) {
            auto& dlg = static_cast<CExtracter&>(d);
            fw::uitest::Call([&] {
                dlg.SetInt(CExtracter::kRestMin, 8);
                dlg.SetInt(CExtracter::kRestMax, 8);
            });
            fw::uitest::ClickControl(&d, CExtracter::kLeftEdge);
            fw::uitest::Call([&] { okWhenEqual = dlg.GetDlgItem(IDOK)->IsWindowEnabled(); });
            fw::uitest::Call([&] { dlg.SetInt(CExtracter::kRestMax, 9); });
            fw::uitest::ClickControl(&d, CExtracter::kLeftEdge);
            fw::uitest::Call([&] { okAgain = dlg.GetDlgItem(IDOK)->IsWindowEnabled(); });
            fw::uitest::ClickControl(&d, IDOK);
            fw::uitest::Call([&] { openAfterCancel = d.IsWindow(); });
            fw::uitest::ClickControl(&d, IDCANCEL);
        });
        files.Cancel();
        frame->SendMessage(WM_COMMAND, 32803, 0);
        fw::uitest::RunUntilIdle();
    });
    EXPECT_FALSE(okWhenEqual);
    EXPECT_TRUE(okAgain);
    EXPECT_EQ(files.asked().size(), 1u);
    EXPECT_TRUE(openAfterCancel);
    for (const auto& name : FilesIn(home.root())) EXPECT_EQ(name.find("parts-"), std::string::npos) << name;
}

// The replace question through the menu command: asked once a run. Yes replaces that file and
// every later one without asking again; No stops the run there, the file asked about keeps its
// bytes and the parts written before it stay.
TEST_F(ExtractPartsAppTest, AnExistingPartFileIsReplacedOnYesAndNoStopsTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        int answer;
        std::vector<std::string> replaced, kept, absent;
    };
    const Case cases[] = {
        {"yes replaces every existing file", {"Song-Violin#1.zel", "Song-Violin#3.zel"}, IDYES,
         {"Song-Violin#1.zel", "Song-Piano.zel", "Song-Violin#3.zel"}, {}, {}},
        {"no stops at the asked file", {"Song-Piano.zel"}, IDNO, {"Song-Violin#1.zel"}, {"Song-Piano.zel"},
         {"Song-Violin#3.zel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string score = CopyOfScore();
        const std::string folder = home.root() + "/parts-" + std::to_string(c.answer);
        fs::create_directory(folder);
        for (const std::string& name : c.existing) {
            std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs("old", f);
            std::fclose(f);
        }
        fw::filedialogtest::Script files;
        fw::msgboxtest::Capture boxes;
        boxes.Answer(c.answer);
        Run(score, [&](CFrameWnd* frame, CZelDoc*) {
            fw::uitest::OnNextModal([&](CDialog& d) {
                auto& dlg = static_cast<CExtracter&>(d);
                fw::uitest::Call([&] { dlg.list.SetSelected(0, true, true); });
                fw::uitest::ClickControl(&d, IDOK);
            });
            files.Answer(folder + "/Song-part.zel");
            frame->SendMessage(WM_COMMAND, 32803, 0);
            fw::uitest::RunUntilIdle();
        });
        EXPECT_EQ(boxes.shown().size(), 1u) << "the question is asked once a run";
        for (const std::string& name : c.replaced) {
            CZelDoc part;
            EXPECT_TRUE(part.OnOpenDocument((folder + "/" + name).c_str())) << name;
        }
        for (const std::string& name : c.kept) EXPECT_EQ(fs::file_size(folder + "/" + name), 3u) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    }
}

}  // namespace
