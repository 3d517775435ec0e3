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
#include "model/StaffExtents.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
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

// The edit both tests make: sixteen sixteenth notes in every track of the first bar of system
// `system`, which runs it over, then the layout from that bar and what it left pending.
void RunOver(CScore& s, int system) {
    const int bar = s.GetLine(system)->GetFirstBarIndex();
    for (int t = 0; t < s.GetTrackCount(); ++t) {
        CTrkBar* tb = s.GetTrkBar(t, bar);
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
    s.pagesLaidOut = -1;
    ASSERT_TRUE(s.UpdateBarLayout(bar));
    s.FinishPendingLayout();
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
    for (CScore* s : {&quick, &whole}) ASSERT_NO_FATAL_FAILURE(RunOver(*s, changed));
    ASSERT_GE(quick.pagesLaidOut, 1) << "the system ran over and the pages were laid out";
    EXPECT_LT(quick.GetLine(changed)->GetBarCount(), held) << "the changed system gave a bar on";
    EXPECT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << "as the layout of every page leaves it";
    EXPECT_EQ(quick.pagesLaidOut, quick.GetPageCount() - firstPage) << "of " << quick.GetPageCount() << " pages";
    EXPECT_GE(firstPage, pages / 2) << "the edit is on one of the last pages";
}

// A file whose pages are not the pagination's (the second staff dragged lower in every system,
// saved without a layout) is opened, its pages checked, and its staves measured ahead by the
// idle turns, a page a turn. Then the first note of a system on the second page is written with
// its head far below its staff and its stem up (its record only, as an edit's first step writes
// it), between two turns once that page was measured or after the last turn, and a system near
// the end runs over with notes entered into it. The first layout after that edit places every
// page from the first and takes over the measures of the systems that print as they were
// measured, but not of the one whose note moved: what stands below the head stands clear of it,
// and every record and the save are as the layout of every page at once leaves them.
TEST_F(OpenedScoreLayout, AHeadWrittenAfterItsStaffWasMeasuredAheadMovesWhatStandsBelowItInTheFirstLayout) {
    ASSERT_TRUE(fw::MusicFontAvailable());
    constexpr int kTracks = 3;
    {
        CZelDoc built;
        FillAndLayOut(built, kTracks, 156);
        CScore& s = *built.GetScore();
        for (int k = 0; k < s.GetLineCount(); ++k) {
            CLine* line = s.GetLine(k);
            line->SetStaffSpacing(1, line->GetStaff(1)->GetSpacing() + 600);
            line->PlaceStaves();
        }
        ASSERT_TRUE(built.OnSaveDocument(path.c_str()));
    }
    struct Case {
        const char* name;
        int track;          // the staff whose note moves
        int position;       // where its head goes (in steps of half a space from the middle line)
        bool betweenTurns;  // written between two turns (else after the last)
    };
    const Case cases[] = {
        {"below the first staff, between two turns", 0, -16, true},
        {"below the middle staff, after the last turn", 1, -16, false},
        {"below the last staff, between two turns", kTracks - 1, -30, true},
    };
    for (const Case& c : cases) {
        CZelDoc quickDoc, wholeDoc;
        ASSERT_TRUE(quickDoc.OnOpenDocument(path.c_str())) << c.name;
        ASSERT_TRUE(wholeDoc.OnOpenDocument(path.c_str())) << c.name;
        CScore& quick = *quickDoc.GetScore();
        CScore& whole = *wholeDoc.GetScore();
        whole.wholeScorePasses = true;
        ASSERT_EQ(CheckedTurns(quick), 0) << c.name << ": the file's first page is not the pagination's";
        // The second system of the second page, with a system after it on that page.
        const int system = quick.GetPage(1)->GetFirstSystem() + 1;
        ASSERT_GE(quick.GetPage(1)->GetSystemCount(), 3) << c.name;
        const int bar = quick.GetLine(system)->GetFirstBarIndex();
        const auto writeNote = [&] {
            for (CScore* s : {&quick, &whole}) {
                CNote* note = nullptr;
                trkbar::ForEachLiveItem(s->GetTrkBar(c.track, bar), [&](CBarItem* item) {
                    if (!note && item->IsNote()) note = static_cast<CNote*>(item);
                });
                ASSERT_NE(note, nullptr);
                note->Head(0)->SetPosition(c.position);
                note->SetStemUpBit(true);
            }
        };
        int turns = 0;
        while ((!c.betweenTurns || turns < 3) && quick.MeasureAhead(0.0)) ASSERT_LT(++turns, 10000) << c.name;
        ASSERT_GE(turns, 3) << c.name << ": the second page was measured";
        ASSERT_NO_FATAL_FAILURE(writeNote());
        while (quick.MeasureAhead(0.0)) ASSERT_LT(++turns, 10000) << c.name;
        // The edit: sixteen sixteenth notes in every track of the first bar of the system before
        // the last, which runs it over (the last system takes the bar it gives on).
        const int changed = quick.GetLineCount() - 2;
        for (CScore* s : {&quick, &whole}) ASSERT_NO_FATAL_FAILURE(RunOver(*s, changed)) << c.name;
        ASSERT_GE(quick.pagesLaidOut, 1) << c.name << ": the system ran over and the pages were laid out";
        EXPECT_GT(quick.staffExtentRoom.Adopted(), 0) << c.name << ": measures were taken over";
        // The head's centre stands `-position` half spaces below the middle line, the head
        // reaches half a space lower, and a staff's extent takes a space more around each item
        // (the stem goes up from the head): the staff's extent ends there. Below it, a staff's
        // own extent reaches half a staff (two spaces) above its top line, the first staff of
        // the next system a whole staff (four spaces): that must stand at or below the head's.
        for (CScore* s : {&quick, &whole}) {
            const char* which = s == &quick ? ", measured ahead" : ", laid out whole";
            CLine* line = s->GetLine(system);
            CStaff* staff = line->GetStaff(c.track);
            const int space = staff->GetLineSpacing();
            const int reach = staff->GetMiddleY() + -c.position * space / 2 + space / 2 + space;
            EXPECT_EQ(line->GetStaffExtent(c.track, nullptr), reach) << c.name << which;
            if (c.track + 1 < kTracks) {
                EXPECT_GE(line->GetStaff(c.track + 1)->GetTopLine() - 2 * space, reach) << c.name << which;
            } else {
                CLine* next = s->GetLine(system + 1);
                ASSERT_EQ(next->StoredPageIndex(), line->StoredPageIndex()) << c.name << which;
                EXPECT_GE(next->GetStaff(0)->GetTopLine() - 4 * space, reach) << c.name << which;
            }
        }
        EXPECT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << c.name << ": as the layout of every page leaves it";
    }
}

}  // namespace
