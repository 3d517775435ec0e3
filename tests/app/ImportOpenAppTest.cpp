// Opening a MusicXML, transportable or .enc/.mus file in the running program (the main frame's Open button,
// the file chosen in the open dialog): the file is imported into a new score window and File >
// Save As writes it as a score file that reads back; a damaged file is told, opens nothing and
// leaves the open score as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CodePage.h"
#include "framework/File.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/UiTest.h"
#include "model/ChordRecords.h"
#include "model/Score.h"
#include "model/Text.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "app/AppGlobals.h"
#include "chrome/MainToolBar.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

constexpr UINT kFileOpen = 57601;
constexpr UINT kFileImport = 32804;
constexpr UINT kFileSaveAs = 57604;

// A click on the standard tool bar's button of the command; whether the bar has it.
bool ClickToolBarButton(UINT id) {
    CStdToolBtn* button = g_app.stdToolBar ? g_app.stdToolBar->FindButton(int(id)) : nullptr;
    if (!button) return false;
    RECT r;
    button->GetClientRect(&r);
    fw::uitest::Click(button, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return true;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    fw::ReadWholeFile(path, bytes);
    return bytes;
}

class ImportOpenApp : public ::testing::Test {
protected:
    void SetUp() override {
        fw::ResetAllGlobals();
        fw::EnsureGraphics();
    }
    void TearDown() override { fw::ResetAllGlobals(); }

    struct Seen {
        bool open = false;
        fw::MenuBarEntryState saveAs;
        int documents = 0, tracks = 0, bars = 0, documentsAfterDamaged = 0;
        std::string title, firstTrack, bytesBefore, bytesAfter;
        bool sameDocument = false;
        std::vector<std::string> boxes;
    };
    // Opens the fixture by the Open button, saves it by File > Save As to `saved`, then opens a
    // damaged file of the same kind and saves the open score again.
    Seen OpenSaveThenOpenDamaged(const std::string& fixture, const std::string& saved, const std::string& damaged) {
        testsupport::RunningApp app;
        Seen seen;
        app.whileRunning = [&] {
            auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
            fw::filedialogtest::Script dialogs;
            fw::msgboxtest::Capture boxes;
            dialogs.Answer(fw::FromUtf8(fixture));
            seen.open = ClickToolBarButton(kFileOpen);
            fw::uitest::RunUntilIdle();
            auto* doc = dynamic_cast<CZelDoc*>(app.GetActiveDocument());
            if (!doc) return;
            seen.documents = int(app.Documents().size());
            seen.title = fw::ToUtf8(doc->GetTitle());
            seen.tracks = doc->GetScore()->GetTrackCount();
            seen.bars = doc->GetScore()->GetBarCount();
            seen.firstTrack = fw::ToUtf8(doc->GetScore()->GetTrack(0)->GetFullName());
            dialogs.Answer(fw::FromUtf8(saved));
            seen.saveAs = fw::ChooseFromMenuBar(frame, kFileSaveAs);
            fw::uitest::RunUntilIdle();
            seen.bytesBefore = ReadFile(saved);
            // A damaged file: told, nothing opened, the open score as it was.
            dialogs.Answer(fw::FromUtf8(damaged));
            ClickToolBarButton(kFileOpen);
            fw::uitest::RunUntilIdle();
            seen.documentsAfterDamaged = int(app.Documents().size());
            seen.sameDocument = app.GetActiveDocument() == doc;
            for (const auto& box : boxes.shown()) seen.boxes.push_back(fw::ToUtf8(box.text));
            doc->OnSaveDocument(fw::FromUtf8(saved).c_str());
            seen.bytesAfter = ReadFile(saved);
        };
        fw::uitest::Session session;
        testsupport::RunProgram(app);
        EXPECT_TRUE(app.started);
        return seen;
    }
    // What every import shares: opened, saved, the damaged file told and nothing lost.
    static void ExpectOpenedSavedAndDamagedTold(const Seen& seen, const std::string& damagedName) {
        EXPECT_TRUE(seen.open);
        EXPECT_TRUE(seen.saveAs.found && seen.saveAs.enabled);
        ASSERT_GE(seen.documents, 1);
        ASSERT_FALSE(seen.bytesBefore.empty());
        EXPECT_EQ(seen.documentsAfterDamaged, seen.documents) << "the damaged file opens nothing";
        EXPECT_TRUE(seen.sameDocument);
        ASSERT_EQ(seen.boxes.size(), 1u) << "the damaged file is told";
        EXPECT_NE(seen.boxes[0].find(damagedName), std::string::npos) << seen.boxes[0];
        EXPECT_TRUE(seen.bytesAfter == seen.bytesBefore) << "the open score is as it was";
    }

    testsupport::TempHome home;
    testsupport::TempDir dir;
};

TEST_F(ImportOpenApp, AMusicXmlFileOpensAndSaveAsWritesAScoreThatReadsBack) {
    const std::string saved = dir.path() + "/groups.zel";
    const std::string damaged = dir.path() + "/damaged.xml";
    fw::WriteFileAtomic(damaged, std::string("<score-partwise><part-list></part-list>"));
    const Seen seen = OpenSaveThenOpenDamaged(testsupport::TestDataPath("formats/musicxml/groups.xml"), saved, damaged);
    ExpectOpenedSavedAndDamagedTold(seen, "damaged.xml");
    EXPECT_EQ(seen.tracks, 4);
    EXPECT_EQ(seen.bars, 1);
    EXPECT_EQ(seen.firstTrack, "Flute");
    EXPECT_EQ(seen.title, "groups") << "the import is titled by its file";
    CZelDoc back;
    ASSERT_TRUE(back.OnOpenDocument(fw::FromUtf8(saved).c_str()));
    EXPECT_EQ(back.GetScore()->GetTrackCount(), 4);
}

TEST_F(ImportOpenApp, ATransportableFileOpensAndSaveAsWritesAScoreThatReadsBack) {
    const std::string saved = dir.path() + "/layout.zel";
    const std::string damaged = dir.path() + "/damaged.etf";
    fw::WriteFileAtomic(damaged, std::string("^IS(1) 0\n0 0 0\n0 0 0\n"));
    const Seen seen = OpenSaveThenOpenDamaged(testsupport::TestDataPath("formats/legacy/layout.etf"), saved, damaged);
    ExpectOpenedSavedAndDamagedTold(seen, "damaged.etf");
    EXPECT_EQ(seen.tracks, 2);
    EXPECT_EQ(seen.bars, 6);
    EXPECT_EQ(seen.title, "layout");
    CZelDoc back;
    ASSERT_TRUE(back.OnOpenDocument(fw::FromUtf8(saved).c_str()));
    EXPECT_EQ(back.GetScore()->GetBarCount(), 6);
    EXPECT_EQ(back.GetScore()->GetPageCount(), 2);
}

TEST_F(ImportOpenApp, AnEncFileOpensAndSaveAsWritesAScoreThatReadsBack) {
    const std::string saved = dir.path() + "/events.zel";
    const std::string damaged = dir.path() + "/damaged.mus";
    fw::WriteFileAtomic(damaged, ReadFile(testsupport::TestDataPath("formats/legacy/events.enc")).substr(0, 600));
    const Seen seen = OpenSaveThenOpenDamaged(testsupport::TestDataPath("formats/legacy/events.enc"), saved, damaged);
    ExpectOpenedSavedAndDamagedTold(seen, "damaged.mus");
    EXPECT_EQ(seen.tracks, 2) << "a score track per staff of the piano";
    EXPECT_EQ(seen.bars, 2);
    EXPECT_EQ(seen.firstTrack, "Piano");
    EXPECT_EQ(seen.title, "events");
    CZelDoc back;
    ASSERT_TRUE(back.OnOpenDocument(fw::FromUtf8(saved).c_str()));
    EXPECT_EQ(back.GetScore()->GetTrackCount(), 2);
    EXPECT_EQ(back.GetScore()->GetBarCount(), 2);
}

// An .enc file in the layout of the current versions (a header of 196 bytes) opens with its
// tracks, bars, notes and text; the empty score opened after it (no track, page, system or bar)
// is refused with why, in the program's words.
TEST_F(ImportOpenApp, AnEncFileOfTheCurrentVersionsOpensAndAnEmptyOneIsRefusedWithWhy) {
    const std::string saved = dir.path() + "/header-196.zel";
    const std::string damaged = dir.path() + "/empty.enc";
    fw::WriteFileAtomic(damaged, ReadFile(testsupport::TestDataPath("formats/legacy/hostile/empty.enc")));
    const Seen seen = OpenSaveThenOpenDamaged(testsupport::TestDataPath("formats/legacy/header-196.enc"), saved, damaged);
    ExpectOpenedSavedAndDamagedTold(seen, "empty.enc");
    EXPECT_EQ(seen.tracks, 3) << "the clarinet, the piano's two staves";
    EXPECT_EQ(seen.bars, 2);
    EXPECT_EQ(seen.firstTrack, "Clarinet");
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "文件格式不正确，无法打开。\n(" + damaged + ")\n文件中没有音轨。");
    CZelDoc back;
    ASSERT_TRUE(back.OnOpenDocument(fw::FromUtf8(saved).c_str()));
    EXPECT_EQ(back.GetScore()->GetTrackCount(), 3);
}

// File > Import takes a transportable file whose lines end at carriage returns; a cut .enc file
// is refused with the record that failed and the byte where it begins.
TEST_F(ImportOpenApp, FileImportTakesCarriageReturnLinesAndTellsWhichRecordFailed) {
    testsupport::RunningApp app;
    const std::string cut = dir.path() + "/cut.enc";
    // The header-196 file cut inside its second track record (the records start at byte 196;
    // the first track record is 242 bytes long, so the second begins at byte 438).
    fw::WriteFileAtomic(cut, ReadFile(testsupport::TestDataPath("formats/legacy/header-196.enc")).substr(0, 500));
    bool importEnabled = false;
    int tracks = 0, bars = 0, systems = 0, documentsAfterCut = 0, documents = 0;
    std::vector<std::string> shown;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        fw::filedialogtest::Script dialogs;
        fw::msgboxtest::Capture boxes;
        dialogs.Answer(fw::FromUtf8(testsupport::TestDataPath("formats/legacy/cr-lines.etf")));
        importEnabled = fw::ChooseFromMenuBar(frame, kFileImport).enabled;
        fw::uitest::RunUntilIdle();
        auto* doc = dynamic_cast<CZelDoc*>(app.GetActiveDocument());
        if (!doc) return;
        documents = int(app.Documents().size());
        tracks = doc->GetScore()->GetTrackCount();
        bars = doc->GetScore()->GetBarCount();
        systems = doc->GetScore()->GetLineCount();
        dialogs.Answer(fw::FromUtf8(cut));
        fw::ChooseFromMenuBar(frame, kFileImport);
        fw::uitest::RunUntilIdle();
        documentsAfterCut = int(app.Documents().size());
        for (const auto& box : boxes.shown()) shown.push_back(fw::ToUtf8(box.text));
    };
    fw::uitest::Session session;
    testsupport::RunProgram(app);
    EXPECT_TRUE(app.started);
    EXPECT_TRUE(importEnabled);
    EXPECT_EQ(tracks, 2);
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(systems, 2);
    EXPECT_EQ(documentsAfterCut, documents) << "the cut file opens nothing";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "文件格式不正确，无法打开。\n(" + cut + ")\n第 2 个音轨记录超出了文件末尾。（第 438 字节）");
}

// File > Import offers compressed MusicXML beside the other kinds, and an .mxl file chosen there
// opens its root file (editors/pickup.xml: one track, three bars of 3/4); a damaged container is
// told with why, and opens nothing.
TEST_F(ImportOpenApp, FileImportOffersAndOpensCompressedMusicXml) {
    testsupport::RunningApp app;
    const std::string damaged = testsupport::TestDataPath("formats/musicxml/mxl/damaged.mxl");
    std::string filter;
    int tracks = 0, bars = 0, documentsAfterDamaged = 0, documents = 0;
    std::string title;
    std::vector<std::string> shown;
    app.whileRunning = [&] {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        fw::filedialogtest::Script dialogs;
        fw::msgboxtest::Capture boxes;
        dialogs.Answer(fw::FromUtf8(testsupport::TestDataPath("formats/musicxml/mxl/deflated.mxl")));
        fw::ChooseFromMenuBar(frame, kFileImport);
        fw::uitest::RunUntilIdle();
        if (!dialogs.asked().empty()) filter = fw::ToUtf8(dialogs.asked().back().filter);
        auto* doc = dynamic_cast<CZelDoc*>(app.GetActiveDocument());
        if (!doc) return;
        documents = int(app.Documents().size());
        title = fw::ToUtf8(doc->GetTitle());
        tracks = doc->GetScore()->GetTrackCount();
        bars = doc->GetScore()->GetBarCount();
        dialogs.Answer(fw::FromUtf8(damaged));
        fw::ChooseFromMenuBar(frame, kFileImport);
        fw::uitest::RunUntilIdle();
        documentsAfterDamaged = int(app.Documents().size());
        for (const auto& box : boxes.shown()) shown.push_back(fw::ToUtf8(box.text));
    };
    fw::uitest::Session session;
    testsupport::RunProgram(app);
    EXPECT_TRUE(app.started);
    EXPECT_NE(filter.find("MusicXML 文件 (*.xml,*.musicxml,*.mxl)|*.xml;*.musicxml;*.mxl|"), std::string::npos) << filter;
    EXPECT_EQ(title, "deflated");
    EXPECT_EQ(tracks, 1);
    EXPECT_EQ(bars, 3);
    EXPECT_EQ(documentsAfterDamaged, documents) << "the damaged container opens nothing";
    ASSERT_EQ(shown.size(), 1u);
    // Member 2 (pickup.xml), whose local header starts at byte 153 (as the zip tools list it).
    EXPECT_EQ(shown[0], "文件格式不正确，无法打开。\n(" + damaged + ")\n压缩包中第 2 个文件已损坏或不完整。（第 153 字节）");
}

// A .mus file with texts and chord symbols: its texts come in, and its chords as frames of the
// guitar-frame library the program starts with (a frame of C alone: C twice and C/G, not G#+).
TEST_F(ImportOpenApp, AMusFileOpensWithItsTextsAndChordSymbols) {
    const std::string fixture = dir.path() + "/words.mus";
    const std::string saved = dir.path() + "/words.zel";
    const std::string damaged = dir.path() + "/damaged.enc";
    const std::string bytes = ReadFile(testsupport::TestDataPath("formats/legacy/words.enc"));
    fw::WriteFileAtomic(fixture, bytes);
    fw::WriteFileAtomic(damaged, bytes.substr(0, bytes.size() - 3));
    const Seen seen = OpenSaveThenOpenDamaged(fixture, saved, damaged);
    ExpectOpenedSavedAndDamagedTold(seen, "damaged.enc");
    EXPECT_EQ(seen.bars, 3);
    EXPECT_EQ(seen.firstTrack, "Guitar");
    CZelDoc back;
    ASSERT_TRUE(back.OnOpenDocument(fw::FromUtf8(saved).c_str()));
    int texts = 0, frames = 0;
    for (int b = 0; b < back.GetScore()->GetBarCount(); ++b)
        trkbar::ForEachLiveItem(back.GetScore()->GetTrkBar(0, b), [&](CBarItem* item) {
            texts += item->TypeCode() == CText::kTypeCode;
            frames += item->TypeCode() == CGuitarFrame::kType;
        });
    EXPECT_EQ(texts, 3);
    EXPECT_EQ(frames, 3);
}

}  // namespace
