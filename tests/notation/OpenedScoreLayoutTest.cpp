// A score saved and opened again lays out as it did before the save: the idle check after the
// open finds the file's pages to be the pagination's, and the first layout from a late system
// after the open lays out only the pages from that system's on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/MusicFont.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/RecordTestSupport.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ScoreRecordBytes.h"
#include "model/ScoreStructure.h"
#include "model/System.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/DrawGlobals.h"
#include "platform/FontRef.h"
#include "platform/Port.h"
#include "support/TempHome.h"

namespace {

constexpr int kPagesPerTurn = 4;

// Four quarter notes (E, F, G, A above middle C) in every bar of every track of a document's
// score, laid out as a new score is.
void FillAndLayOut(CZelDoc& doc, int tracks, int bars) {
    CScore* score = doc.GetScore();
    ASSERT_TRUE(score->BuildSkeleton(bars, tracks));
    score->Reindex();
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < bars; ++b) {
            CTrkBar* tb = score->GetTrkBar(t, b);
            tb->SetCurrent();
            for (int q = 0; q < 4; ++q) {
                auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, q * 480));
                ASSERT_NE(note, nullptr);
                note->SetHeadCountField(1);
                note->SetNoteValue(3);
                note->SetPositionField(std::int16_t(q * 256));
                note->Head(0)->SetPosition(q - 2);
                note->Head(0)->SetPitch(64 + q);
                note->Head(0)->SetDuration(480);
            }
        }
    for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
    ASSERT_TRUE(score->RecalcLayout(0));
}

// Puts a notice at the foot of every page, two lines in the given font.
void PutNotice(CZelDoc& doc, FontRef font) {
    TitleBlock& notice = doc.titles[TitleBlock::kNotice];
    for (TitleLine& line : notice.lines) line.font = font;
    std::snprintf(notice.lines[0].text, TitleLine::kTextSize, "%s", "(c) 2026");
    std::snprintf(notice.lines[1].text, TitleLine::kTextSize, "%s", "Harrowick Music Press");
}

// The idle turns' check of the opened file's pages, `kPagesPerTurn` a turn: the turns after
// which pages were left to check. Every page comes out as it stood when this is
// (pages - 1) / kPagesPerTurn; a page that does not ends the check at its turn.
int CheckedTurns(CScore& score) {
    int turns = 0;
    while (score.CheckReadPages(kPagesPerTurn)) ++turns;
    return turns;
}

// The saved file followed by every record the layout passes may touch.
std::vector<std::uint8_t> SavedWithRecords(CScore& s) {
    ScoreFileDoc d;
    std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(s, d);
    recordtest::AppendScoreRecords(bytes, s);
    return bytes;
}

struct OpenedScoreLayout : ::testing::Test {
    recordtest::CleanGlobals clean;
    testsupport::TempDir dir;
    std::string path;

    OpenedScoreLayout() {
        RegisterTrackClass();
        RegisterNotationClasses();
        InitDrawing();
        g_preferences.SetByte(Preferences::kWrap, 1);
        path = dir.path() + "/opened.zel";
    }
};

// The read gives each system the wanted bar count of a new system; the first layout from a late
// system writes every earlier system's own count there. No page layout reads that count: the
// earlier pages stay as they are, and only the pages from the one before the changed system's
// are laid out. Laid out with every page, the score comes out the same.
TEST_F(OpenedScoreLayout, TheFirstLayoutFromALateSystemAfterAnOpenLaysOutOnlyThePagesFromIt) {
    ASSERT_TRUE(fw::MusicFontAvailable());
    {
        CZelDoc built;
        PutNotice(built, g_draw.standardFontRefs[1]);
        FillAndLayOut(built, 6, 200);
        ASSERT_TRUE(built.OnSaveDocument(path.c_str()));
    }
    CZelDoc quickDoc, wholeDoc;
    ASSERT_TRUE(quickDoc.OnOpenDocument(path.c_str()));
    ASSERT_TRUE(wholeDoc.OnOpenDocument(path.c_str()));
    CScore& quick = *quickDoc.GetScore();
    CScore& whole = *wholeDoc.GetScore();
    whole.wholeScorePasses = true;
    const int pages = quick.GetPageCount();
    ASSERT_GE(pages, 2 * kPagesPerTurn);
    const int last = quick.GetLineCount() - 1;
    bool wantsOther = false;
    for (int k = 0; k < last; ++k)
        wantsOther |= layout::WantedBars(quick.GetLine(k)) != quick.GetLine(k)->CountShownBars(false);
    ASSERT_TRUE(wantsOther) << "some earlier system wants other than the bars it holds, as read";
    ASSERT_EQ(CheckedTurns(quick), (pages - 1) / kPagesPerTurn) << "the file's pages are the pagination's";

    // Sixteen sixteenth notes in every track of the first bar of the system before the last,
    // which is full: the bar widens and runs its system over.
    const int changed = last - 1;
    ASSERT_GE(changed, 1);
    // The pages from the one that holds the system before the changed one are laid out again
    // (from the page before it when that system opens its page: that page finds its break by
    // placing it); the pages before stay as they are.
    const CLine* before = quick.GetLine(changed - 1);
    const int held = quick.GetLine(changed)->GetBarCount();
    const int firstPage = before->GetPageIndex() - (quick.GetPage(before->GetPageIndex())->GetFirstSystem() == changed - 1 ? 1 : 0);
    for (CScore* s : {&quick, &whole}) {
        const int bar = s->GetLine(changed)->GetFirstBarIndex();
        for (int t = 0; t < s->GetTrackCount(); ++t) {
            CTrkBar* tb = s->GetTrkBar(t, bar);
            tb->SetCurrent();
            for (int k = 0; k < 16; ++k) {
                auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, k * 120));
                ASSERT_NE(note, nullptr);
                note->SetHeadCountField(1);
                note->SetNoteValue(5);
                note->Head(0)->SetPosition(k % 8 - 4);
                note->Head(0)->SetPitch(60 + k % 8);
                note->Head(0)->SetDuration(120);
            }
        }
        s->pagesLaidOut = -1;
        ASSERT_TRUE(s->UpdateBarLayout(bar));
        s->FinishPendingLayout();
    }
    ASSERT_GE(quick.pagesLaidOut, 1) << "the system ran over and the pages were laid out";
    EXPECT_LT(quick.GetLine(changed)->GetBarCount(), held) << "the changed system gave a bar on";
    EXPECT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << "as the layout of every page leaves it";
    EXPECT_EQ(quick.pagesLaidOut, quick.GetPageCount() - firstPage) << "of " << quick.GetPageCount() << " pages";
    EXPECT_GE(firstPage, pages / 2) << "the edit is on one of the last pages";
}

}  // namespace
