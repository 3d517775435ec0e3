// The quick layout and edit paths against the plain ones they stand for: every record of the
// score must come out byte for byte as the plain pass leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "RecordTestSupport.h"
#include "ScoreRecordBytes.h"
#include "framework/File.h"
#include "framework/Gdi.h"
#include "framework/MusicFont.h"
#include "framework/Window.h"
#include "model/ApplicationOps.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/Clef.h"
#include "model/ItemFactory.h"
#include "model/KeySig.h"
#include "model/Meter.h"
#include "model/NewScore.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/ScoreHit.h"
#include "model/ScoreLocation.h"
#include "model/ScoreStructure.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"
#include "support/TempHome.h"

namespace {

using Image = recordtest::ScoreImage;

// The stretch as the page does it by hand: one unit at a time, each staff's change through
// the system (which carries the cross-staff beams), every later system moved at once.
void StretchUnitByUnit(CPage* page) {
    CLine* last = page->GetLine(page->GetSystemCount() - 1);
    if (!last) return;
    const int bottom = last->GetStaffExtent(CLine::kLastShown, nullptr);
    // The notice block at the page's foot, moved up by its offset, keeps its room.
    const TitleBlock& notice = page->GetDocument()->titles[3];
    int free = page->ScaleFromView(page->GetPrintableRect().bottom + page->TwentiethsToView(notice.yOffset) -
                                   page->ScaleToView(notice.GetHeight()) - bottom);
    int step = 20;
    if (free < 1) {
        step = -20;
        free = -free;
    }
    int shown = 0;
    for (int s = 0; s < page->GetSystemCount(); ++s)
        if (CLine* line = page->GetLine(s)) shown += line->CountShownStaves();
    if (shown <= 2) return;
    if (shown < 7) free = std::min(free, 36);
    else if (shown < 11) free = std::min(free, 72);
    else if (shown < 16) free = std::min(free, 144);
    // It ends before a unit that would carry the last system's top offset past its 16 bits.
    const int lastK = page->GetSystemCount() - 1;
    const auto pastReach = [&](int move) { return step > 0 && page->GetLine(lastK)->GetTopOffset() + move > 32767; };
    for (int before = free + 1; free >= 1 && free != before;) {
        before = free;
        for (int k = 0; k < page->GetSystemCount() && free >= 1; ++k) {
            CLine* line = page->GetLine(k);
            if (!line) break;
            if (k > 0) {
                if (free < k) break;
                if (k == lastK && pastReach(step * k)) {
                    free = 0;
                    break;
                }
                line->SetTopOffset(line->GetTopOffset() + step * k);
                free -= k;
            }
            const int n = line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
            for (int i = 0; i < n && free >= 1; ++i) {
                CStaff* staff = line->GetStaff(i);
                if (!staff->IsShown() || staff->GetSpacing() == 0) continue;
                if (k < lastK && pastReach(step)) {
                    free = 0;
                    break;
                }
                line->SetStaffSpacing(i, staff->GetSpacing() + step);
                free -= 1;
                for (int s = k + 1; s < page->GetSystemCount(); ++s)
                    if (CLine* after = page->GetLine(s)) after->SetTopOffset(after->GetTopOffset() + step);
            }
        }
    }
    for (int s = 0; s < page->GetSystemCount(); ++s)
        if (CLine* line = page->GetLine(s)) line->PlaceStaves();
}

// A page of random systems: staves with random spacing (some none, some hidden), beams that
// reach the staff above or below with random stems, and a bottom that leaves room or not.
struct RandomPage {
    std::mt19937 rng;
    frametest::SmallScore s;

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    static std::vector<int> BarsPerSystem(unsigned seed) {
        std::mt19937 r(seed * 7919u + 1);
        std::vector<int> bars(std::size_t(std::uniform_int_distribution<int>(1, 5)(r)));
        for (int& b : bars) b = std::uniform_int_distribution<int>(1, 3)(r);
        return bars;
    }

    RandomPage(unsigned seed, int tracks) : rng(seed), s(tracks, BarsPerSystem(seed)) {
        CPage* page = s.Page();
        int top = 1440;
        for (int k = 0; k < page->GetSystemCount(); ++k) {
            CLine* line = s.Line(k);
            line->SetTopOffset(top);
            for (int i = 0; i < tracks; ++i) {
                CStaff* staff = line->GetStaff(i);
                staff->SetShown(Pick(0, 9) != 0);
                const int kind = Pick(0, 9);
                staff->SetSpacing(std::int16_t(kind == 0 ? 0 : kind == 1 ? Pick(-3, 3) * 10 : Pick(20, 1600)));
            }
            line->PlaceStaves();
            top += line->SumStaffSpacing();
        }
        for (int t = 0; t < tracks; ++t)
            for (int b = 0; b < s.score->GetBarCount(); ++b)
                for (int n = Pick(0, 3); n > 0; --n) {
                    CBarItem* beam = s.TrkBar(t, b)->NewItem(16, Pick(0, 1900));
                    const std::uint8_t ends[] = {0x01, 0x08, 0x38, 0x07, 0x00, 0x09};
                    rec::Put<std::uint8_t>(beam, 17, ends[Pick(0, 5)]);
                    rec::Put<std::uint8_t>(beam, 30, std::uint8_t(Pick(0, 3) << 2));
                    rec::Put<std::int16_t>(beam, 42, std::int16_t(Pick(-32768, 32767)));
                    rec::Put<std::int16_t>(beam, 44, std::int16_t(Pick(-32768, 32767)));
                }
        // The page's bottom: anywhere from far above the last staff to far below it.
        RECT r = page->GetPrintableRect();
        CLine* last = page->GetLine(page->GetSystemCount() - 1);
        r.bottom = last->GetStaffExtent(CLine::kLastShown, nullptr) + Pick(-400, 4000);
        page->SetPrintableRect(r);
    }
};

// Sixteen notes entered into a track's bar a sixteenth apart, each laid out as entry lays it
// out (enough to run a system of these scores over), with `after` called after each.
void EnterSixteenNotes(CScore& s, int track, int bar, const std::function<void()>& after = {}) {
    for (int time = 0; time < 1920; time += 120) {
        s.GetTrkBar(track, bar)->NewItem(144, time);
        s.UpdateBarLayout(bar);
        if (after) after();
    }
}

TEST(FastPathTest, StretchMovesEveryRecordAsUnitByUnit) {
    recordtest::CleanGlobals clean;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        for (int tracks : {2, 5, 9, 14, 24}) {
            RandomPage rp(seed, tracks);
            CScore& s = *rp.s.score;
            const Image before = Image::Of(s);
            StretchUnitByUnit(rp.s.Page());
            const Image reference = Image::Of(s);
            before.Restore();
            rp.s.Page()->StretchToBottom();
            EXPECT_EQ(Image::Of(s).Diff(reference), "") << "seed " << seed << ", " << tracks << " tracks";
        }
    }
}

TEST(FastPathTest, APagesStretchLeavesTheNoticeTheSameRoomWithOrWithoutAPort) {
    // A key's edit or a menu command lays pages out with no port current, a click in a page with
    // the pane's: the notice block at the page's foot measures the same either way, and so
    // every record of the stretched page is the same.
    recordtest::CleanGlobals clean;
    InitDrawing();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        RandomPage rp(seed, 9);
        CScore& s = *rp.s.score;
        TitleBlock& notice = rp.s.doc.titles[3];
        notice.lines[0].font = g_draw.standardFontRefs[1];
        std::snprintf(notice.lines[0].text, TitleLine::kTextSize, "%s", "(c) 2026");
        std::snprintf(notice.lines[1].text, TitleLine::kTextSize, "%s", "Harrowick");
        notice.lines[1].font = g_draw.standardFontRefs[1];
        ASSERT_EQ(GetCurrentPort(), nullptr);
        EXPECT_GT(notice.GetHeight(), 0) << "two lines of text take room without a port";
        const Image before = Image::Of(s);
        CClientDC pane(nullptr);
        PushPort(&pane);
        const int withPort = notice.GetHeight();
        rp.s.Page()->StretchToBottom();
        PopPort();
        const Image reference = Image::Of(s);
        before.Restore();
        EXPECT_EQ(notice.GetHeight(), withPort);
        rp.s.Page()->StretchToBottom();
        EXPECT_EQ(Image::Of(s).Diff(reference), "") << "seed " << seed;
        EXPECT_EQ(GetCurrentPort(), nullptr) << "the measuring port is gone again";
    }
}

TEST(FastPathTest, TempoMapKeepsTheOrderOfASearchFromTheStart) {
    recordtest::CleanGlobals clean;
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        TempoMap map;
        std::vector<TempoMap::Entry> reference;
        for (int n = 0; n < 60; ++n) {
            // Mostly later times, as a recalculation adds them; now and then one again or earlier.
            const int last = reference.empty() ? 0 : reference.back().time;
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            const int time = kind < 6 ? last + std::uniform_int_distribution<int>(1, 900)(rng)
                             : kind < 8 ? last
                                        : std::uniform_int_distribution<int>(-10, std::max(0, last))(rng);
            const TempoMap::Entry e{std::int16_t(n), time, 100 * n + 1, 7 * n};
            ASSERT_TRUE(map.Add(e));
            auto at = reference.begin();
            while (at != reference.end() && at->time < time) ++at;
            if (at != reference.end() && at->time == time) {
                at->tempo = e.tempo;
                at->marked = e.marked;
            } else {
                reference.insert(at, e);
            }
        }
        // The recalculation's timing pass fills the entries in place, as adding each again at
        // its own time would.
        for (int i = 0; i < map.Count(); i += 3) {
            map.SetTempos(i, 5000 + i, 17 * i);
            reference[std::size_t(i)].tempo = 5000 + i;
            reference[std::size_t(i)].marked = 17 * i;
        }
        ASSERT_EQ(map.Count(), int(reference.size()));
        for (int i = 0; i < map.Count(); ++i) {
            const TempoMap::Entry got = map.Get(i);
            const TempoMap::Entry& want = reference[std::size_t(i)];
            EXPECT_TRUE(got.bar == want.bar && got.time == want.time && got.tempo == want.tempo && got.marked == want.marked)
                << "round " << round << " entry " << i;
        }
    }
}


// A score of a few tracks with notes, rests, beams (some reaching the staff below), clefs,
// key signatures (some with courtesy keys) and changes of time signature, laid out.
struct EditedScore {
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    CScore* ownScore = nullptr;  // the document's own, given back before the document goes
    std::mt19937 rng;

    // The undo entries hold copies of this score's records, which let go of it as they go: they
    // go first.
    ~EditedScore() {
        doc.ClearUndo();
        doc.score = ownScore;
        score.reset();
    }

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Set, half the edits append bars, so that most edits of the bars before build on the
    // values the last passes carried to the end of the score.
    bool appendHeavy = false;

    // `wholeScore`: every bar and system edit recalculates the whole score. `readBack`: the
    // edits start on the score as saved and read back, as the program opens it.
    explicit EditedScore(unsigned seed, bool wholeScore = false, bool appending = false, bool readBack = false)
        : rng(seed), appendHeavy(appending) {
        RegisterTrackClass();
        // Odd seeds wrap bars automatically, even ones fit the pages to their height instead.
        g_preferences.SetByte(Preferences::kWrap, seed % 2);
        doc.SetScoreSize(100);  // the page in use is the printer's letter page
        score = std::make_unique<CScore>(&doc);
        // The score is the document's own, so the document's page passes lay it out.
        ownScore = doc.score;
        doc.score = score.get();
        score->wholeScorePasses = wholeScore;
        EXPECT_TRUE(score->BuildSkeleton(Pick(3, 10) * 4, Pick(3, 9)));
        score->Reindex();
        for (int b = 0; b < score->GetBarCount(); ++b) {
            for (int t = 0; t < score->GetTrackCount(); ++t) FillBar(t, b);
            if (Pick(0, 7) == 0) AddTempo(b);
            if (Pick(0, 7) == 0) SetMeter(b);
        }
        for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
        score->RecalcLayout(0);
        if (readBack) ReadBack(wholeScore);
    }

    void ReadBack(bool wholeScore) {
        ScoreFileDoc saved;
        CMemFile file(ScoreFile::WriteToBytes(*score, saved));
        auto read = std::make_unique<CScore>(&doc);
        doc.score = read.get();
        ScoreFileDoc d;
        EXPECT_TRUE(ScoreFile::Open(*read, d, file));
        // The document's open step lays out every page's systems.
        doc.LayoutAllPages(false);
        read->wholeScorePasses = wholeScore;
        score = std::move(read);
    }

    void FillBar(int t, int b) {
        CTrkBar* tb = score->GetTrkBar(t, b);
        for (int n = Pick(0, 6); n > 0; --n) tb->NewItem(Pick(0, 1) ? 144 : 128, Pick(0, 1919));
        if (Pick(0, 3) == 0) AddBeam(t, b);
        if (Pick(0, 11) == 0) AddKey(t, b);
        if (Pick(0, 15) == 0) {
            CBarItem* clef = tb->NewItem(CClef::kTypeCode, 0);
            rec::Put<std::uint8_t>(clef, CClef::kCode, std::uint8_t(Pick(0, 3)));
        }
    }
    void AddBeam(int t, int b) {
        CBarItem* beam = score->GetTrkBar(t, b)->NewItem(16, Pick(0, 1900));
        const std::uint8_t ends[] = {0x01, 0x08, 0x38, 0x07, 0x00};
        rec::Put<std::uint8_t>(beam, 17, ends[Pick(0, 4)]);
        rec::Put<std::uint8_t>(beam, 30, std::uint8_t(Pick(0, 3) << 2));
        rec::Put<std::int16_t>(beam, 42, std::int16_t(Pick(-300, 300)));
        rec::Put<std::int16_t>(beam, 44, std::int16_t(Pick(-300, 300)));
    }
    void AddKey(int t, int b) {
        CBarItem* key = score->GetTrkBar(t, b)->NewItem(CKeySig::kTypeCode, Pick(0, 1) ? 0 : 960);
        rec::Put<std::uint8_t>(key, CKeySig::kKey, std::uint8_t(Pick(0, 14)));
        const std::uint8_t flags[] = {0x00, 0x02, 0x02, 0x10, 0x40};
        rec::Put<std::uint8_t>(key, CKeySig::kFlags, flags[Pick(0, 4)]);
    }
    // A tempo mark among the bar's own items, at its start or inside it.
    void AddTempo(int b) {
        std::uint8_t buffer[CTempo::kSize] = {};
        CTempo* mark = MakeTempoItem(buffer, Pick(40, 200) * 100);
        mark->SetTimeField(std::int16_t(Pick(0, 1) ? 0 : Pick(1, 1919)));
        rec::Put<std::uint8_t>(mark, CTempo::kUnit, std::uint8_t((Pick(2, 4) << 4) | 0x02 | (Pick(0, 3) == 0 ? 0x04 : 0)));
        score->GetBar(b)->InsertItemSorted(mark);
    }
    // A tempo mark at the bar's end or past it (as an older file may hold), so that the entries
    // the tempo map takes after it can go before it.
    void AddLateTempo(int b) {
        std::uint8_t buffer[CTempo::kSize] = {};
        CTempo* mark = MakeTempoItem(buffer, Pick(40, 200) * 100);
        mark->SetTimeField(std::int16_t(score->GetBar(b)->GetLength() + (Pick(0, 1) ? 0 : Pick(1, 500))));
        score->GetBar(b)->InsertItemSorted(mark);
    }
    void SetMeter(int b) {
        Meter m{};
        m.SetPreset(Pick(0, 5), false);
        m.Update();
        m.SetDisplayFlags(std::uint8_t(m.GetDisplayFlags() | (Pick(0, 1) ? 0x10 : 0)));
        *score->GetBar(b)->GetMeter() = m;
    }

    // A bar's own item of class `code`, made as the bar's editors make it.
    CBarItem* OwnItem(int code, std::uint8_t* scratch) {
        auto* item = static_cast<CBarItem*>(ConstructClass(code, scratch));
        EXPECT_NE(item, nullptr);
        return item;
    }

    // One edit as the program makes it, with the passes that follow it.
    std::string Edit() {
        CScore& s = *score;
        const int bar = Pick(0, s.GetBarCount() - 1);
        const int track = Pick(0, s.GetTrackCount() - 1);
        if (appendHeavy && Pick(0, 1) == 0) {
            for (int k = Pick(1, 4); k > 0; --k) EXPECT_NE(s.AppendBar(false), nullptr);
            return "append bars";
        }
        alignas(8) std::uint8_t scratch[256] = {};
        switch (Pick(0, appendHeavy ? 17 : 13)) {
            case 17: {
                // Near the end, where the appended bars' entries follow, or at the end of the
                // system two before the last page (where an append's recalculation starts).
                int late = std::max(0, s.GetBarCount() - 1 - Pick(0, 6));
                const int before = s.GetPage(s.GetPageCount() - 1)->GetFirstSystem() - 2;
                if (before >= 0 && Pick(0, 1) == 0) late = s.GetLine(before)->GetFirstBarIndex() + s.GetLine(before)->GetBarCount() - 1;
                AddLateTempo(late);
                if (Pick(0, 1) == 0) SetMeter(late);
                s.RecalcBars(false);
                return "late tempo";
            }
            case 14: {
                // The bar's own items that the reindex carries on to the bars after: an ending
                // over the next bars, a repeat sign, a bar number given or taken away.
                CBarItem* ending = OwnItem(CBar::kJumperType, scratch);
                rec::Put<std::uint8_t>(ending, CBar::kJumperKind, std::uint8_t(Pick(9, 10)));
                rec::Put<std::int16_t>(ending, CBar::kJumperTarget, std::int16_t(Pick(1, 4)));
                s.GetBar(bar)->AddItem(ending);
                s.UpdateBarLayout(bar);
                return "add an ending";
            }
            case 15:
                s.GetBar(bar)->SetRepeatEnd();
                s.UpdateBarLayout(bar);
                return "repeat end";
            case 16: {
                CBarNumber* number = CBarNumber::Construct(scratch);
                rec::Put<std::int16_t>(number, CBarNumber::kNumberOffset, std::int16_t(Pick(-3, 20)));
                // Half the time the number of the bar at or before this one goes, if it has one.
                int numbered = bar;
                while (numbered >= 0 && !s.GetBar(numbered)->GetBarNumberItem(true)) --numbered;
                if (numbered >= 0 && Pick(0, 1) == 0) {
                    s.GetBar(numbered)->RemoveBarNumberItem();
                    s.UpdateBarLayout(numbered);
                    return "bar number taken away";
                }
                // Numbered in pairs, so that a number taken away leaves the bars after it one
                // to refer to.
                for (int b : {bar / 2, bar}) {
                    s.GetBar(b)->ReplaceBarNumberItem(number);
                    s.UpdateBarLayout(b);
                }
                return "bar numbers";
            }
            case 0:
                s.InsertBar(Pick(0, s.GetBarCount()));
                return "insert bar";
            case 1:
                s.DeleteBar(bar);
                return "delete bar";
            case 9:
                s.InsertBar(Pick(0, 1) ? 0 : s.GetBarCount());
                return "insert bar at an end";
            case 10:
                s.DeleteBar(Pick(0, 1) ? 0 : s.GetBarCount() - 1);
                return "delete bar at an end";
            case 11:
                AddTempo(bar);
                s.RecalcBars(false);
                return "add tempo";
            case 12: {
                CBarItem* clef = s.GetTrkBar(track, bar)->NewItem(CClef::kTypeCode, Pick(0, 1) ? 0 : 960);
                rec::Put<std::uint8_t>(clef, CClef::kCode, std::uint8_t(Pick(0, 3)));
                s.RecalcBars(false);
                return "add clef";
            }
            case 2:
                s.DeleteSystem(Pick(0, s.GetLineCount() - 1));
                s.Reindex();
                s.RecalcBars(false);
                return "delete system";
            case 3:
                s.GetTrkBar(track, bar)->NewItem(144, Pick(0, 1919));
                s.UpdateBarLayout(bar);
                return "add note";
            case 4: {
                // As erasing does: a clef or key signature gone recalculates the bars.
                CBarItem* first = s.GetTrkBar(track, bar)->GetItems();
                if (first && first->TypeCode() != 255) first->SetFlagsB(std::uint8_t(first->FlagsB() | CBarItem::kRemovedBit));
                s.UpdateBarLayout(bar);
                if (first && (first->TypeCode() == CClef::kTypeCode || first->TypeCode() == CKeySig::kTypeCode)) s.RecalcBars(false);
                return "remove an item";
            }
            case 5:
                SetMeter(bar);
                s.RecalcBars(false);
                return "change meter";
            case 6:
                AddKey(track, bar);
                s.RecalcBars(false);
                return "change key";
            case 13: {
                // Building by appending: a few bars at the end, each with its layout.
                const int n = Pick(1, 3);
                for (int k = 0; k < n; ++k) EXPECT_NE(s.AppendBar(false), nullptr);
                return "append bars";
            }
            case 7:
                AddBeam(track, bar);
                s.RecalcLayout(Pick(0, s.GetLineCount() - 1));
                return "beam and lay out";
            default:
                s.RecalcLayout(0);
                return "lay out";
        }
    }
};

// Saves the score and reads it back from the disk and from memory: the two scores save the
// same bytes as the first.
std::string ReadBackBothWays(CZelDoc& doc, CScore& s, const std::string& path) {
    ScoreFileDoc d;
    const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(s, d);
    if (!fw::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end()))) return "cannot write";
    CScore fromDisk(&doc), fromMemory(&doc);
    ScoreFileDoc d1, d2;
    CFile file(path.c_str(), CFile::modeRead);
    CMemFile memory(bytes);
    if (!ScoreFile::Open(fromDisk, d1, file) || !ScoreFile::Open(fromMemory, d2, memory)) return "read failed";
    const std::vector<std::uint8_t> a = ScoreFile::WriteToBytes(fromDisk, d1);
    const std::vector<std::uint8_t> b = ScoreFile::WriteToBytes(fromMemory, d2);
    return a == b ? "" : "disk and memory differ";
}

// The pages' system counts as the file stores them: the pages take the systems in order, each
// page starting where the one before ended, and together they hold every system.
std::string PageCountsAgreeWithSystems(CScore& s) {
    int next = 0;
    for (int p = 0; p < s.GetPageCount(); ++p) {
        const CPage* page = s.GetPage(p);
        if (page->GetFirstSystem() != next && page->GetSystemCount() > 0)
            return "page " + std::to_string(p) + " starts at system " + std::to_string(page->GetFirstSystem()) +
                   ", not " + std::to_string(next);
        next += page->GetSystemCount();
        if (next > s.GetLineCount())
            return "page " + std::to_string(p) + " names systems up to " + std::to_string(next) + " of " +
                   std::to_string(s.GetLineCount());
    }
    return next == s.GetLineCount() ? "" : "the pages hold " + std::to_string(next) + " of " + std::to_string(s.GetLineCount()) + " systems";
}

TEST(FastPathTest, RandomEditSeriesMatchTheFullPasses) {
    recordtest::CleanGlobals clean;
    testsupport::TempDir dir;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        EditedScore e(seed);
        CScore& s = *e.score;
        for (int step = 0; step < 30; ++step) {
            const std::string what = e.Edit();
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + what + ")";
            // The edit's own justification, then the bar recalculation's, against a plain one
            // of every system.
            const Image edited = Image::Of(s);
            for (int k = 0; k < s.GetLineCount(); ++k) s.GetLine(k)->Justify();
            ASSERT_EQ(Image::Of(s).Diff(edited), "") << where;
            s.RecalcBars(false);
            const Image recalculated = Image::Of(s);
            for (int k = 0; k < s.GetLineCount(); ++k) {
                s.GetLine(k)->MeasureHeader();
                s.GetLine(k)->Justify();
            }
            ASSERT_EQ(Image::Of(s).Diff(recalculated), "") << where;
            // Each page's stretch against the unit-by-unit one.
            for (int p = 0; p < s.GetPageCount(); ++p) {
                const Image before = Image::Of(s);
                StretchUnitByUnit(s.GetPage(p));
                const Image reference = Image::Of(s);
                before.Restore();
                s.GetPage(p)->StretchToBottom();
                ASSERT_EQ(Image::Of(s).Diff(reference), "") << where << " page " << p;
            }
            ASSERT_EQ(PageCountsAgreeWithSystems(s), "") << where;
            if (step % 10 == 9) { ASSERT_EQ(ReadBackBothWays(e.doc, s, dir.path() + "/score.zel"), "") << where; }
        }
    }
}

// What a series of edits leaves after each step: the saved file, every record the passes may
// touch, the tempo map and the duration, and when asked, after every fifth step, the current
// page drawn.
struct SeriesStep {
    std::string edit;
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<CBitmap> page;
};

std::vector<SeriesStep> RunSeries(unsigned seed, bool wholeScore, int steps, int* partial, int* pages,
                                  bool appendHeavy = false, bool readBack = false, bool drawPages = false) {
    EditedScore e(seed, wholeScore, appendHeavy, readBack);
    CScore& s = *e.score;
    std::vector<SeriesStep> out;
    for (int step = 0; step < steps; ++step) {
        SeriesStep r;
        r.edit = e.Edit();
        ScoreFileDoc d;
        r.bytes = ScoreFile::WriteToBytes(s, d);
        for (int i = 0; i < s.tempoMap.Count(); ++i) {
            const TempoMap::Entry m = s.tempoMap.Get(i);
            for (std::int32_t v : {std::int32_t(m.bar), m.time, m.tempo, m.marked})
                r.bytes.insert(r.bytes.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
        }
        recordtest::AppendScoreRecords(r.bytes, s);
        // Every track's bars stay numbered by their place, the last one flagged.
        for (int t = 0; t < s.GetTrackCount(); ++t) {
            CTrkBarArray* a = s.GetTrkBarArray(t);
            for (int b = 0; b < a->GetCount(); ++b) {
                const auto* tb = static_cast<CArrayItem*>(a->GetAt(b));
                EXPECT_TRUE(tb->GetIndex() == b && tb->IsLast() == (b == a->GetCount() - 1))
                    << "seed " << seed << " step " << step << " (" << r.edit << ") track " << t << " bar " << b;
            }
        }
        const std::uint32_t duration = s.scoreDuration;
        r.bytes.insert(r.bytes.end(), reinterpret_cast<const std::uint8_t*>(&duration), reinterpret_cast<const std::uint8_t*>(&duration) + 4);
        *pages = std::max(*pages, int(s.GetPageCount()));
        if (drawPages && step % 5 == 4) {
            r.page = std::make_unique<CBitmap>();
            const int shown = std::clamp<int>(e.doc.location.pageIndex, 0, s.GetPageCount() - 1);
            EXPECT_TRUE(DrawPageToPicture(s.GetPage(shown), *r.page));
        }
        out.push_back(std::move(r));
    }
    *partial += s.partialRecalcs;
    return out;
}

// Bar insertions and deletions recalculate from the system before the edited page: after every
// edit of a series (bars in and out at the start, inside and at the end, clefs, keys, meters
// and tempo marks before and after them, beams reaching the staff below) the score saves the
// same bytes, holds the same records, tempo map and duration, and draws the same page, as when
// every edit runs its passes whole.
TEST(FastPathTest, BarEditsRecalculatedFromTheirPageMatchWholeScorePasses) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    int partial = 0, unused = 0, pages = 0;
    // Seeds past 24 build by appending between the edits.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const bool appending = seed > 24;
        const std::vector<SeriesStep> quick = RunSeries(seed, false, 40, &partial, &pages, appending, false, true);
        const std::vector<SeriesStep> whole = RunSeries(seed, true, 40, &unused, &pages, appending, false, true);
        for (std::size_t k = 0; k < quick.size(); ++k) {
            ASSERT_EQ(quick[k].edit, whole[k].edit) << "seed " << seed << " step " << k;
            const auto& a = quick[k].bytes;
            const auto& b = whole[k].bytes;
            std::size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
            ASSERT_TRUE(a == b) << "seed " << seed << " step " << k << " (" << quick[k].edit << "): first difference at byte "
                                << at << " of " << a.size() << " and " << b.size();
            if (quick[k].page && whole[k].page) {
                ASSERT_EQ(quick[k].page->CountDifferences(*whole[k].page, 0), 0) << "seed " << seed << " step " << k;
            }
        }
    }
    // The series did take the partial recalculation, on scores of several pages.
    EXPECT_GT(partial, 100);
    EXPECT_GT(pages, 1);
}

// The same on scores read back from their files: the reader leaves the runs placed bar by bar
// and the bars recalculated, and the edits that follow take the shorter passes from there.
TEST(FastPathTest, BarEditsOnAReadBackScoreMatchWholeScorePasses) {
    recordtest::CleanGlobals clean;
    int partial = 0, unused = 0, pages = 0;
    for (unsigned seed = 101; seed <= 112; ++seed) {
        const std::vector<SeriesStep> quick = RunSeries(seed, false, 30, &partial, &pages, false, true);
        const std::vector<SeriesStep> whole = RunSeries(seed, true, 30, &unused, &pages, false, true);
        for (std::size_t k = 0; k < quick.size(); ++k) {
            ASSERT_EQ(quick[k].edit, whole[k].edit) << "seed " << seed << " step " << k;
            ASSERT_TRUE(quick[k].bytes == whole[k].bytes) << "seed " << seed << " step " << k << " (" << quick[k].edit << ")";
        }
    }
    EXPECT_GT(partial, 50);
    EXPECT_GT(pages, 1);
}

// The saved file followed by every record the passes may touch.
std::vector<std::uint8_t> SavedWithRecords(CScore& s) {
    ScoreFileDoc d;
    std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(s, d);
    recordtest::AppendScoreRecords(bytes, s);
    return bytes;
}

// The same followed by the tempo map's entries (bar, time, tempo, mark).
std::vector<std::uint8_t> SavedWithTempoMap(CScore& s) {
    std::vector<std::uint8_t> bytes = SavedWithRecords(s);
    for (int i = 0; i < s.tempoMap.Count(); ++i) {
        const TempoMap::Entry m = s.tempoMap.Get(i);
        for (std::int32_t v : {std::int32_t(m.bar), m.time, m.tempo, m.marked})
            bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    }
    return bytes;
}

// Edits that change what the bar recalculation derives for every system and leave the
// recalculation to the next edit: the first bar edit after them must walk the whole score, not
// start a later system from what the last walk carried into it. Each case runs a series of bar
// insertions and deletions near the end of the score after it, once with the shorter passes
// and once with whole passes, and compares every record after each edit.
TEST(FastPathTest, ABarEditAfterAnUnrecalculatedChangeMatchesWholeScorePasses) {
    recordtest::CleanGlobals clean;
    struct Case {
        const char* name;
        std::function<void(EditedScore&, bool whole)> change;
    };
    const Case cases[] = {
        {"a file whose first system's staves are repaired on reading",
         [](EditedScore& e, bool whole) {
             CStaffArray* staves = e.score->GetLine(0)->GetStaffArray();
             for (int t = 0; t < staves->GetCount(); ++t) static_cast<CStaff*>(staves->GetAt(t))->SetLineSpacing(0);
             e.ReadBack(whole);
         }},
        {"a new score that keeps the tracks and their settings",
         [](EditedScore& e, bool) {
             NewScoreSettings keep;
             keep.arrangement = 4;
             keep.keepSettings = 1;
             ASSERT_TRUE(BuildNewScore(*e.score, keep, &e.doc));
         }},
    };
    for (const Case& c : cases) {
        int partial = 0;
        for (unsigned seed = 201; seed <= 216; ++seed) {
            std::vector<std::vector<std::uint8_t>> results[2];
            for (bool whole : {false, true}) {
                EditedScore e(seed, whole);
                // Key signatures and clefs at the start, so that the change reaches every system.
                for (int t = 0; t < e.score->GetTrackCount(); ++t) e.AddKey(t, 0);
                e.score->RecalcBars(false);
                c.change(e, whole);
                CScore& s = *e.score;
                const int before = s.partialRecalcs;
                for (int step = 0; step < 6; ++step) {
                    const int last = s.GetBarCount() - 1;
                    if (step % 2 == 0) s.InsertBar(std::max(0, last - step));
                    else s.DeleteBar(last);
                    results[whole].push_back(SavedWithRecords(s));
                }
                if (!whole) partial += s.partialRecalcs - before;
            }
            for (std::size_t k = 0; k < results[0].size(); ++k)
                ASSERT_TRUE(results[0][k] == results[1][k]) << c.name << ": seed " << seed << " step " << k;
        }
        // The edits after the first took the shorter passes.
        EXPECT_GT(partial, 10) << c.name;
    }
}

// Bar insertions and deletions from seed `firstSeed` on (16 scores), each score's staves given
// their shape by `shapeStaves` (then each system laid out again, the bars recalculated and
// every page laid out, as the staff settings do): every record after each edit is what the
// whole passes leave. Gives the number of shorter recalculations the edits took.
int BarEditsOnShapedStavesMatchWholeScorePasses(unsigned firstSeed, const std::function<void(EditedScore&, CLine*)>& shapeStaves) {
    int partial = 0;
    for (unsigned seed = firstSeed; seed < firstSeed + 16; ++seed) {
        std::vector<std::vector<std::uint8_t>> results[2];
        for (bool whole : {false, true}) {
            EditedScore e(seed, whole);
            CScore& s = *e.score;
            for (int t = 0; t < s.GetTrackCount(); ++t) {
                e.AddKey(t, e.Pick(0, s.GetBarCount() - 1));
                CBarItem* key = s.GetTrkBar(t, e.Pick(0, s.GetBarCount() - 1))->NewItem(CKeySig::kTypeCode, 0);
                rec::Put<std::uint8_t>(key, CKeySig::kKey, std::uint8_t(e.Pick(0, 14)));
                rec::Put<std::uint8_t>(key, CKeySig::kFlags, CKeySig::kCautionaryBit);
            }
            for (int k = 0; k < s.GetLineCount(); ++k) {
                CLine* line = s.GetLine(k);
                shapeStaves(e, line);
                line->Relayout();
            }
            s.RecalcBars(false);
            e.doc.LayoutAllPages(false);
            const int before = s.partialRecalcs;
            for (int step = 0; step < 12; ++step) {
                const int at = e.Pick(0, s.GetBarCount() - 1);
                if (e.Pick(0, 1) == 0) s.InsertBar(at);
                else s.DeleteBar(at);
                results[whole].push_back(SavedWithRecords(s));
            }
            if (!whole) partial += s.partialRecalcs - before;
        }
        for (std::size_t k = 0; k < results[0].size(); ++k) {
            EXPECT_TRUE(results[0][k] == results[1][k]) << "seed " << seed << " step " << k;
            if (results[0][k] != results[1][k]) break;
        }
    }
    return partial;
}

// Bar insertions and deletions on systems whose staves differ in size (the widest staff sets
// the space the systems are placed and justified with), with cautionary key signatures at the
// systems' starts (their courtesy widths at the ends of the systems before, which the page
// layout after the recalculation takes from the recalculation's note of bars without key
// signatures): every record after each edit is what the whole passes leave.
TEST(FastPathTest, BarEditsOnSystemsWithResizedStavesAndCautionaryKeysMatchWholeScorePasses) {
    recordtest::CleanGlobals clean;
    const int partial = BarEditsOnShapedStavesMatchWholeScorePasses(301, [](EditedScore& e, CLine* line) {
        for (int t = 0; t < e.score->GetTrackCount(); ++t) line->GetStaff(t)->SetSize(e.Pick(0, 1) ? 100 : e.Pick(50, 150));
    });
    EXPECT_GT(partial, 20);
}

// The same with hidden staves, often the widest of their system: the space a system is placed
// and justified with comes from its widest shown staff, whichever pass set it last.
TEST(FastPathTest, BarEditsOnSystemsWithHiddenStavesMatchWholeScorePasses) {
    recordtest::CleanGlobals clean;
    const int partial = BarEditsOnShapedStavesMatchWholeScorePasses(401, [](EditedScore& e, CLine* line) {
        const int tracks = e.score->GetTrackCount();
        const int shown = e.Pick(0, tracks - 1);
        for (int t = 0; t < tracks; ++t) {
            CStaff* staff = line->GetStaff(t);
            const bool hidden = t != shown && e.Pick(0, 2) == 0;
            staff->SetShown(!hidden);
            staff->SetSize(hidden ? e.Pick(110, 200) : e.Pick(0, 1) ? 100 : e.Pick(50, 150));
        }
    });
    EXPECT_GT(partial, 20);
}

// The document's open of a saved score whose systems start with cautionary key signatures and
// hold key changes: the open's page layouts take the courtesy widths of the bars without key
// signatures from the reader's recalculation, and every system justified again afterwards,
// walking every track's items, changes no record.
TEST(FastPathTest, AnOpenedScoreIsJustifiedAsWalkingEveryItemJustifiesIt) {
    recordtest::CleanGlobals clean;
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/opened.zel";
    for (unsigned seed = 501; seed <= 512; ++seed) {
        {
            EditedScore e(seed);
            CScore& s = *e.score;
            for (int t = 0; t < s.GetTrackCount(); ++t) {
                e.AddKey(t, e.Pick(0, s.GetBarCount() - 1));
                const int system = e.Pick(1, std::max(1, s.GetLineCount() - 1));
                CLine* line = s.GetLine(std::min(system, s.GetLineCount() - 1));
                CBarItem* key = s.GetTrkBar(t, line->GetFirstBarIndex())->NewItem(CKeySig::kTypeCode, 0);
                rec::Put<std::uint8_t>(key, CKeySig::kKey, std::uint8_t(e.Pick(0, 14)));
                rec::Put<std::uint8_t>(key, CKeySig::kFlags, CKeySig::kCautionaryBit);
            }
            s.RecalcBars(false);
            e.doc.LayoutAllPages(false);
            ScoreFileDoc d;
            const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(s, d);
            ASSERT_TRUE(fw::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end())));
        }
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << "seed " << seed;
        CScore& s = *doc.score;
        const Image opened = Image::Of(s);
        for (int k = 0; k < s.GetLineCount(); ++k) s.GetLine(k)->Justify();
        EXPECT_EQ(Image::Of(s).Diff(opened), "") << "seed " << seed;
    }
}


// Notes added to the first bar of a late system, which is then laid out again from that system
// on (as a system run over with automatic wrapping is), in turn in three systems: the walk that
// measures the bars and the recalculation after the plan start there and one system before
// it. After each the score saves the same bytes and holds the same records and tempo map as
// with whole passes, and every system justified again, walking every track's items, changes
// no record.
TEST(FastPathTest, ALayoutFromALateSystemMatchesWholeScorePasses) {
    recordtest::CleanGlobals clean;
    int shorter = 0;
    for (unsigned seed : {501u, 503u, 505u, 507u, 509u, 511u}) {
        std::vector<std::vector<std::uint8_t>> steps[2];
        for (const bool whole : {false, true}) {
            EditedScore e(seed, whole);
            CScore& s = *e.score;
            for (int round = 0; round < 3 && s.GetLineCount() >= 4; ++round) {
                const int system = s.GetLineCount() - 1 - round;
                const int bar = s.GetLine(system)->GetFirstBarIndex();
                const int partialBefore = s.partialRecalcs;
                CTrkBar* tb = s.GetTrkBar(round % s.GetTrackCount(), bar);
                for (int time = 0; time < 1920; time += 240) tb->NewItem(144, time);
                s.UpdateBarLayout(bar);
                ASSERT_TRUE(s.RecalcLayout(system)) << "seed " << seed << " round " << round;
                if (!whole && system >= 2) shorter += s.partialRecalcs - partialBefore >= 2;
                steps[whole].push_back(SavedWithTempoMap(s));
                const std::vector<std::uint8_t> laidOut = SavedWithRecords(s);
                for (int k = 0; k < s.GetLineCount(); ++k) s.GetLine(k)->Justify();
                ASSERT_TRUE(SavedWithRecords(s) == laidOut) << "seed " << seed << " round " << round;
            }
        }
        ASSERT_EQ(steps[0].size(), steps[1].size()) << "seed " << seed;
        for (std::size_t k = 0; k < steps[0].size(); ++k)
            ASSERT_TRUE(steps[0][k] == steps[1][k]) << "seed " << seed << " round " << k;
    }
    // The layouts did start at their systems.
    EXPECT_GT(shorter, 6);
}

// Notes clicked into a bar of the second system (the bar respaced and its system justified, as
// a click that runs nothing over leaves them), then the last two systems run over by notes in
// every bar of one track (the bars as wide as sixteen notes in every track make them) and laid
// out again from the first of them, so that the plan adds systems at the end: the respacing
// renews only the bar's beat chart, which nothing carried on to the later systems reads, so the
// walk that measures the bars for the plan still starts at the late system, and the reflow's
// recalculation one system before its page, where the reflow walks once. After each layout the
// score saves the same bytes and holds the same records and tempo map as with whole passes.
TEST(FastPathTest, ALateSystemRunOverAfterAnEarlierBarWasRespacedMatchesWholeScorePasses) {
    recordtest::CleanGlobals clean;
    int shorter = 0, added = 0, addedShorter = 0;
    for (unsigned seed = 501; seed <= 516; ++seed) {
        std::vector<std::vector<std::uint8_t>> steps[2];
        for (const bool whole : {false, true}) {
            EditedScore e(seed, whole);
            CScore& s = *e.score;
            for (int round = 0; round < 3 && s.GetLineCount() >= 4; ++round) {
                const int early = s.GetLine(1)->GetFirstBarIndex();
                s.GetTrkBar(round % s.GetTrackCount(), early)->NewItem(144, 480 * round);
                ASSERT_TRUE(s.GetBar(early)->Respace()) << "seed " << seed << " round " << round;
                s.GetLine(1)->Rejustify(false);
                const int system = s.GetLineCount() - 2;
                CLine* line = s.GetLine(system);
                for (int b = line->GetFirstBarIndex(); b < s.GetBarCount(); ++b) {
                    for (int time = 0; time < 1920; time += 120) s.GetTrkBar(0, b)->NewItem(144, time);
                    CBar* bar = s.GetBar(b);
                    bar->Respace();
                    // As wide as a bar of sixteen notes in every track stands.
                    bar->SetNaturalSpace(bar->GetNaturalSpace() * 4);
                }
                // The page in view is the late system's, as where the click lands.
                e.doc.location.pageIndex = std::uint16_t(line->GetPageIndex());
                // The reflow starts at that page's first system, its recalculation one before.
                const bool laterPage = s.GetPage(line->GetPageIndex())->GetFirstSystem() >= 2;
                const int partialBefore = s.partialRecalcs;
                const int linesBefore = s.GetLineCount();
                ASSERT_TRUE(s.RecalcLayout(system)) << "seed " << seed << " round " << round;
                if (!whole) {
                    const bool walkedShorter = s.partialRecalcs - partialBefore >= 2;
                    shorter += walkedShorter;
                    if (s.GetLineCount() > linesBefore && laterPage) {
                        ++added;
                        addedShorter += walkedShorter;
                    }
                }
                steps[whole].push_back(SavedWithTempoMap(s));
            }
        }
        ASSERT_EQ(steps[0].size(), steps[1].size()) << "seed " << seed;
        for (std::size_t k = 0; k < steps[0].size(); ++k)
            ASSERT_TRUE(steps[0][k] == steps[1][k]) << "seed " << seed << " round " << k;
    }
    // The layouts did add systems, and did start at their systems, those that added systems
    // too (the plan's walk and the reflow's).
    EXPECT_GT(added, 4);
    EXPECT_EQ(addedShorter, added);
    EXPECT_GT(shorter, 8);
}

}  // namespace

namespace {

// The records the page layout writes, each with its name: every page, every system and every
// staff of each system, the fields that name blocks or other records left out.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> PageLayoutRecords(CScore& s) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    const auto take = [&](const std::string& name, CStdArray* a, std::initializer_list<std::pair<int, int>> ids) {
        std::vector<std::uint8_t> bytes;
        recordtest::AppendRecords(bytes, a, ids);
        const std::size_t size = a ? std::size_t(a->GetElementSize()) : 0;
        for (std::size_t i = 0; size > 0 && i < bytes.size() / size; ++i)
            out.emplace_back(name + " " + std::to_string(i),
                             std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(size * i), bytes.begin() + std::ptrdiff_t(size * (i + 1))));
    };
    take("page", s.GetPageArray(), {{CPage::kScoreLink, 4}});
    take("system", s.GetLineArray(), {{CLine::kFirstBarLink, 4}, {CLine::kPageLink, 4}, {CLine::kStaffArray, 4}});
    for (int k = 0; k < s.GetLineCount(); ++k) take("system " + std::to_string(k) + " staff", s.GetLine(k)->GetStaffArray(), {});
    return out;
}

// The first record that differs between two scores, with the byte; empty when none does.
std::string FirstDifferentRecord(CScore& a, CScore& b) {
    const auto ra = PageLayoutRecords(a), rb = PageLayoutRecords(b);
    if (ra.size() != rb.size()) return std::to_string(ra.size()) + " records against " + std::to_string(rb.size());
    for (std::size_t i = 0; i < ra.size(); ++i) {
        if (ra[i] == rb[i]) continue;
        std::size_t at = 0;
        while (at < ra[i].second.size() && at < rb[i].second.size() && ra[i].second[at] == rb[i].second[at]) ++at;
        return ra[i].first + " differs at byte " + std::to_string(at);
    }
    return "";
}

}  // namespace

// One edit of a random series with the passes the program runs after it (notes that run a
// system over, bars in and out, clefs, staff spacing and shown staves changed, the page gaps,
// notes taken back), the same for any score given the same generator; its name in `what`.
// `beforeClick` runs where the program starts an operation of its own (each note is a click).
void RandomLayoutEdit(EditedScore& e, std::mt19937& r, std::string& what, const std::function<void()>& beforeClick = {}) {
    CScore& s = *e.score;
    const auto click = [&] {
        if (beforeClick) beforeClick();
    };
    const auto at = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); };
    click();
    const int system = at(0, s.GetLineCount() - 1);
    CLine* line = s.GetLine(system);
    const int bar = line->GetFirstBarIndex() + at(0, std::max(0, line->GetBarCount() - 1));
    const int track = at(0, s.GetTrackCount() - 1);
    // Notes into the bar under an operation that can be taken back, one click each.
    const auto enterNotes = [&] {
        ASSERT_NE(s.NewUndoTask(0, track, bar, track, bar), nullptr);
        for (int n = at(1, 12); n > 0; --n) {
            click();
            s.GetTrkBar(track, bar)->NewItem(144, at(0, 1919));
            s.UpdateBarLayout(bar);
        }
    };
    switch (at(0, 9)) {
        case 0:
        case 1: {
            // Notes into one bar until its system runs over (as entering them with the
            // bars' spacing on does), under an operation that can be taken back.
            enterNotes();
            what = "notes";
            break;
        }
        case 2:
            s.InsertBar(at(0, s.GetBarCount()));
            what = "insert bar";
            break;
        case 3:
            s.DeleteBar(bar);
            what = "delete bar";
            break;
        case 4: {
            CBarItem* clef = s.GetTrkBar(track, bar)->NewItem(CClef::kTypeCode, at(0, 1) ? 0 : 960);
            rec::Put<std::uint8_t>(clef, CClef::kCode, std::uint8_t(at(0, 3)));
            s.RecalcBars(false);
            s.RecalcLayout(system);
            what = "clef";
            break;
        }
        case 5: {
            // A staff's spacing dragged, then the systems laid out from that one.
            const int staff = at(1, std::max(1, s.GetTrackCount() - 1));
            line->SetStaffSpacing(staff, line->GetStaff(staff)->GetSpacing() + at(-300, 900));
            line->PlaceStaves();
            s.RecalcLayout(at(0, s.GetLineCount() - 1));
            what = "staff spacing";
            break;
        }
        case 6: {
            CStaff* staff = line->GetStaff(track);
            staff->SetShown(!staff->IsShown() || track == 0);
            line->PlaceStaves();
            s.RecalcLayout(system);
            what = "staff shown";
            break;
        }
        case 7: {
            // The gaps of every page, as the engraving settings' spacing gives them.
            for (int p = 0; p < s.GetPageCount(); ++p) {
                CPage* page = s.GetPage(p);
                page->SetGaps(page->GetGroupGap() + at(-1, 1) * 60, page->GetSystemGap() + at(-1, 1) * 120,
                              page->GetStaffGap() + at(-1, 1) * 60);
                page->SpaceStaves(false);
            }
            s.Repaginate();
            what = "page gaps";
            break;
        }
        case 8: {
            // Notes entered and taken back at once, as a click and its undo.
            enterNotes();
            click();
            e.doc.Undo();
            what = "notes taken back";
            break;
        }
        default:
            s.RecalcLayout(system);
            what = "lay out";
            break;
    }
}

// Random series of edits, each followed by the passes the program runs after it (notes that
// run a system over, bars in and out, clefs, staff spacing and shown staves changed, the page
// gaps, undo): after each the page layout that starts at the changed page and stops where the
// pages stand as they stood leaves every page, system and staff record, the saved file and every
// other record as the layout of every page does.
TEST(FastPathTest, APageLayoutFromTheChangedPageMatchesTheLayoutOfEveryPage) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    int shortened = 0, paginations = 0;
    for (unsigned seed = 601; seed <= 624; ++seed) {
        std::unique_ptr<EditedScore> runs[2];
        for (const bool whole : {false, true}) runs[whole] = std::make_unique<EditedScore>(seed, whole);
        std::mt19937 rng(seed);
        for (int step = 0; step < 40; ++step) {
            // The same choices for both scores.
            const unsigned choice = rng();
            std::string what;
            for (const bool whole : {false, true}) {
                std::mt19937 r(choice);
                RandomLayoutEdit(*runs[whole], r, what);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
            }
            CScore& quick = *runs[0]->score;
            CScore& whole = *runs[1]->score;
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + what + ")";
            ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
            if (quick.pagesLaidOut >= 0) {
                shortened += quick.pagesLaidOut < quick.GetPageCount();
                ++paginations;
            }
            quick.pagesLaidOut = -1;
            // Every other step a page is painted, as the window repaints what an edit changed:
            // the paint marks the staves it draws.
            if (step % 2 == 1) {
                const int shown = int(choice % unsigned(quick.GetPageCount()));
                for (CScore* s : {&quick, &whole}) {
                    CBitmap picture;
                    ASSERT_TRUE(DrawPageToPicture(s->GetPage(shown), picture)) << where;
                }
            }
        }
        for (auto& run : runs) run->doc.ClearUndo();
    }
    // Most page layouts took fewer pages than the score has.
    EXPECT_GT(shortened, paginations / 4);
}

// A reflow of its own (as the fit commands run it): every system from the first of a page on
// asks for fewer or more bars and is indented on the right, so the systems after it take other
// bars, move across pages and stand narrower; on half the scores (with automatic wrapping and
// without) a key signature of three flats goes into the second bar first, its recalculation
// left to the next walk as an edit that changes what the walk carries leaves it
// (`ForgetRecalcStarts`), so the reflow's recalculation walks from the first system.
// The reflow leaves their placing and justifying to the page layout after its recalculation,
// which lays out every page from the one that holds the system before the first reflowed one
// (the recalculation justifies only the systems before that page it walks): each record and
// the saved file come out as with whole passes, which lay out every system the reflow moved
// itself and then every page.
TEST(FastPathTest, AReflowLeavesItsSystemsToThePageLayoutAndMatchesWholeScorePasses) {
    recordtest::CleanGlobals clean;
    int moved = 0;
    for (unsigned seed = 701; seed <= 712; ++seed) {
        std::unique_ptr<EditedScore> runs[2];
        for (const bool whole : {false, true}) runs[whole] = std::make_unique<EditedScore>(seed, whole);
        const std::string where = "seed " + std::to_string(seed);
        const int pagesBefore = runs[0]->score->GetPageCount();
        // One, two or three bars a system; from the third page, or the last.
        const int wanted = 1 + int(seed % 3);
        const int page = std::min(2, pagesBefore - 1);
        for (const bool whole : {false, true}) {
            CScore& s = *runs[whole]->score;
            if (seed / 2 % 2 == 0) {
                // Halfway through the second bar, so that it shows in its bar whatever key the
                // first bar leaves.
                CBarItem* key = s.GetTrkBar(0, 1)->NewItem(CKeySig::kTypeCode, 960);
                rec::Put<std::uint8_t>(key, CKeySig::kKey, 3);
                rec::Put<std::uint8_t>(key, CKeySig::kFlags, 0);
                s.ForgetRecalcStarts();
            }
            for (int k = s.GetPage(page)->GetFirstSystem(); k < s.GetLineCount(); ++k) {
                layout::SetWantedBars(s.GetLine(k), wanted);
                // Narrower by a quarter inch a bar wanted: only placing the system on its page
                // takes the new right edge, which its justification then spaces the bars to.
                s.GetLine(k)->SetRightIndent(-360 * wanted);
            }
            ASSERT_TRUE(s.ReflowFromPage(page)) << where;
        }
        CScore& quick = *runs[0]->score;
        CScore& whole = *runs[1]->score;
        moved += quick.GetPageCount() != pagesBefore;
        ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
        ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
        if (seed / 2 % 2 == 0) {
            // Three flats take three accidentals' room (120 each) in the second bar, or stand in
            // the first staff's key at the start of the system the bar opens; the next key
            // signature of the first track changes from them.
            CBar* second = quick.GetBar(1);
            if (second->IsFirstInLine()) EXPECT_EQ(second->GetLine()->GetStaff(0)->GetKey(), 3) << where;
            else EXPECT_GE(second->GetKeySigWidth(), 360) << where;
            CBarItem* next = nullptr;
            bool ours = false;
            for (int b = 1; b < quick.GetBarCount() && !next; ++b)
                for (CBarItem* item = quick.GetTrkBar(0, b)->GetItems(); item && item->TypeCode() != 255 && !next;
                     item = item->NextItem()) {
                    if (item->TypeCode() != CKeySig::kTypeCode || item->IsRemoved()) continue;
                    if (b == 1) ours = static_cast<CKeySig*>(item)->GetKey() == 3 && item->TimeField() == 960;
                    else if (ours) next = item;
                }
            if (next) EXPECT_EQ(static_cast<CKeySig*>(next)->GetPreviousKey(), 3) << where;
        }
        for (auto& run : runs) run->doc.ClearUndo();
    }
    // Most reflows moved systems to other pages.
    EXPECT_GT(moved, 6);
}

// The page the document's views show, as the program's registered operation answers it, for as
// long as the holder lives.
struct ShownPageOp {
    explicit ShownPageOp(int& page) { AppOps().lastShownPage = [&page](CZelDoc*) { return page; }; }
    ~ShownPageOp() { AppOps().lastShownPage = nullptr; }
};

// Random series of edits as above while the document's views show one page (chosen at random
// each time): the page layout after an edit stops after the shown page and the page after it,
// and the pages past them are finished either by idle turns of a few pages each or by the first
// reader that needs them (a save, the next operation's start, an undo, a paint of the last page,
// a system's page). Each time every page, system and staff record and the saved file are as the
// layout of every page at once leaves them.
TEST(FastPathTest, PagesLeftForIdleTurnsOrTheirFirstReaderMatchTheLayoutOfEveryPage) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    int shown = 0;
    const ShownPageOp op(shown);
    int left = 0, byIdle = 0, byReader = 0;
    for (unsigned seed = 801; seed <= 816; ++seed) {
        std::unique_ptr<EditedScore> runs[2];
        for (const bool whole : {false, true}) runs[whole] = std::make_unique<EditedScore>(seed, whole);
        CScore& quick = *runs[0]->score;
        CScore& whole = *runs[1]->score;
        std::mt19937 rng(seed);
        for (int step = 0; step < 30; ++step) {
            const unsigned choice = rng();
            shown = int(choice % 7 == 0 ? quick.GetPageCount() - 1 : choice % 3);
            std::string what;
            for (EditedScore* e : {runs[0].get(), runs[1].get()}) {
                std::mt19937 r(choice);
                // Each operation starts as the document starts a task.
                RandomLayoutEdit(*e, r, what, [&] { e->score->FinishPendingLayout(); });
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
            }
            ASSERT_FALSE(whole.HasPendingLayout());
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + what + ")";
            if (!quick.HasPendingLayout()) {
                ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
                continue;
            }
            ++left;
            // (With every page laid out, only the note is left.)
            EXPECT_GT(quick.FirstPendingPage(), std::min(shown, quick.GetPageCount() - 1)) << where;
            const unsigned reader = (choice >> 8) % 6;
            if (reader == 5) continue;  // the next edit's start finishes them
            where += ", page " + std::to_string(shown) + " shown, pages from " + std::to_string(quick.FirstPendingPage()) +
                     " of " + std::to_string(quick.GetPageCount()) + " left, reader " + std::to_string(reader);
            ++(reader == 0 ? byIdle : byReader);
            std::vector<std::uint8_t> saved[2];
            // Idle turns, a save and an operation finish everything; a reader of pages finishes
            // the pages and leaves the pagination's note to the idle turns or the next operation.
            bool pagesOnly = false;
            switch (reader) {
                case 0: {
                    // Every other time a page among the pending ones is painted first, which lays
                    // out the pages up to it alone; then idle turns of one to four pages each until
                    // none are left.
                    if ((choice >> 16) % 2 && quick.FirstPendingPage() < quick.GetPageCount() - 1) {
                        const int page = quick.FirstPendingPage() + int(choice >> 17) % (quick.GetPageCount() - 1 - quick.FirstPendingPage());
                        for (CScore* s : {&quick, &whole}) {
                            CBitmap picture;
                            ASSERT_TRUE(DrawPageToPicture(s->GetPage(page), picture)) << where;
                        }
                        EXPECT_GT(quick.FirstPendingPage(), page) << where;
                    }
                    const int perTurn = int(choice >> 12) % 4 + 1;
                    int turns = 0;
                    while (quick.ContinuePendingLayout(perTurn)) ASSERT_LT(++turns, 10000) << where;
                    break;
                }
                case 1:
                    for (const bool w : {false, true}) {
                        ScoreFileDoc d;
                        saved[w] = ScoreFile::WriteToBytes(*runs[w]->score, d);
                    }
                    ASSERT_TRUE(saved[0] == saved[1]) << where;
                    break;
                case 2:
                    // Undo then redo where the edit was an operation, else the last page painted.
                    if (runs[0]->doc.GetUndoPosition() > 0) {
                        for (auto& run : runs) {
                            run->doc.Undo();
                            run->doc.Redo();
                        }
                        break;
                    }
                    [[fallthrough]];
                case 3:
                    for (CScore* s : {&quick, &whole}) {
                        CBitmap picture;
                        ASSERT_TRUE(DrawPageToPicture(s->GetPage(s->GetPageCount() - 1), picture)) << where;
                    }
                    pagesOnly = true;
                    break;
                default:
                    pagesOnly = true;
                    // The last system's page, as the playback's page follow asks it, or its page
                    // number, as the selection and the go-to commands read it.
                    if ((choice >> 20) % 2)
                        ASSERT_EQ(quick.GetLine(quick.GetLineCount() - 1)->GetPageIndex(),
                                  whole.GetLine(whole.GetLineCount() - 1)->GetPageIndex())
                            << where;
                    else
                        ASSERT_NE(quick.GetLine(quick.GetLineCount() - 1)->GetPage(), nullptr) << where;
                    break;
            }
            if (pagesOnly) ASSERT_EQ(quick.FirstPendingPage(), quick.GetPageCount()) << where;
            else ASSERT_FALSE(quick.HasPendingLayout()) << where;
            ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
        }
        quick.FinishPendingLayout();
        ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << "seed " << seed;
        for (auto& run : runs) run->doc.ClearUndo();
    }
    // The series left pages for later often, and both ways of finishing them ran.
    EXPECT_GT(left, 40);
    EXPECT_GT(byIdle, 5);
    EXPECT_GT(byReader, 5);
}

// The pointer over a page laid out while later pages wait for idle turns (the page shown after
// an edit that ran a system over): the hit test asks whether the system after the located one
// stands on the page, and the last system of the last page laid out has it on a page not laid
// out yet. The hit test lays none of them out, and every point of the pages laid out hits what
// it hits once every page is.
TEST(FastPathTest, AHitOnAPageLaidOutLeavesThePendingPagesAndFindsWhatItFindsAfterThem) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    int shown = 0;
    const ShownPageOp op(shown);
    struct Hit {
        int kind, system, bar, track;
        bool item;
        bool operator==(const Hit&) const = default;
    };
    // Every tenth pixel of the pages before `end`, asked as the note tool asks it.
    const auto hits = [](EditedScore& e, int end) {
        std::vector<Hit> found;
        for (int p = 0; p < end; ++p) {
            const RECT paper = e.score->GetPage(p)->GetPaperRect();
            for (int y = paper.top; y < paper.bottom; y += 10)
                for (int x = paper.left; x < paper.right; x += 10) {
                    ScoreLocation at = e.doc.location;
                    const int kind = HitPagePoint(*e.score, p, x, y, &at);
                    found.push_back({kind, at.systemIndex, at.barIndex, at.trackIndex, at.item != nullptr});
                }
        }
        return found;
    };
    int checked = 0, onBars = 0;
    for (unsigned seed = 801; seed <= 808; ++seed) {
        EditedScore e(seed);
        CScore& score = *e.score;
        std::mt19937 rng(seed);
        for (int step = 0; step < 30; ++step) {
            const unsigned choice = rng();
            shown = int(choice % 3);
            std::string what;
            std::mt19937 r(choice);
            RandomLayoutEdit(e, r, what, [&] { score.FinishPendingLayout(); });
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            if (!score.HasPendingLayout()) continue;
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " (" + what + ")";
            const int pending = score.FirstPendingPage();
            const std::vector<Hit> before = hits(e, pending);
            ASSERT_TRUE(score.HasPendingLayout()) << where;
            ASSERT_EQ(score.FirstPendingPage(), pending) << where;
            score.FinishPendingLayout();
            EXPECT_TRUE(before == hits(e, pending)) << where;
            ++checked;
            onBars += int(std::count_if(before.begin(), before.end(), [](const Hit& h) { return h.kind == 2; }));
        }
    }
    EXPECT_GT(checked, 10);
    EXPECT_GT(onBars, 200);
}

// Pages painted in part after a layout, as a window repaints what changed, then notes
// entered into the last system until it runs over: a paint marks the staves it draws and
// clears the others' marks, but no layout reads the marks, so the page layout after the notes
// starts at the page before the last system's and leaves every record as the layout of every
// page does. (The first whole paint writes each track bar's voices, which the stems read: it
// comes before the layout.)
TEST(FastPathTest, APartlyRepaintedPageIsNoChangeForThePageLayout) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    int scores = 0;
    for (unsigned seed = 701; seed <= 740 && scores < 6; ++seed) {
        std::unique_ptr<EditedScore> runs[2];
        for (const bool whole : {false, true}) runs[whole] = std::make_unique<EditedScore>(seed, whole);
        CScore& quick = *runs[0]->score;
        if (quick.GetPageCount() < 4) continue;
        ++scores;
        const int lastSystem = quick.GetLineCount() - 1;
        const int lastPage = quick.GetLine(lastSystem)->GetPageIndex();
        const std::string where = "seed " + std::to_string(seed);
        for (const bool whole : {false, true}) {
            CScore& s = *runs[whole]->score;
            const auto paint = [&](bool part) {
                for (int p = 0; p < s.GetPageCount(); ++p) {
                    CPage* page = s.GetPage(p);
                    RECT update = page->GetPaperRect();
                    // The band of the page's first system alone.
                    if (part) update.bottom = page->GetLine(0)->GetRect().bottom;
                    CBitmap picture;
                    ASSERT_TRUE(DrawPageToPicture(page, picture, nullptr, &update)) << where << " page " << p;
                }
            };
            paint(false);
            s.RecalcLayout(0);
            paint(true);
            const int bar = s.GetLine(lastSystem)->GetFirstBarIndex();
            EnterSixteenNotes(s, 0, bar);
            s.RecalcLayout(lastSystem);
        }
        // From the page before the last system's on (one more when that system opens its page).
        EXPECT_LE(quick.pagesLaidOut, quick.GetPageCount() - lastPage + 2) << where;
        EXPECT_LT(quick.pagesLaidOut, quick.GetPageCount()) << where;
        CScore& whole = *runs[1]->score;
        ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
        ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
    }
    EXPECT_GE(scores, 3);
}

// A note added to the first system of page 2 (a chord on a note already there: the system does
// not run over, so no page is laid out), then, per case, nothing or one more change on a page in
// the middle, then notes entered into the last system until it runs over. The page layout after
// them lays out the pages about the two ends and, where nothing between them changed, keeps the
// pages between as they stand; each way it leaves every page, system and staff record and the
// saved file as the layout of every page does. A change between them (a staff spaced wider, a
// page's gaps) is seen and its pages laid out again.
TEST(FastPathTest, PagesBetweenTwoChangedPlacesComeOutAsTheLayoutOfEveryPageLeavesThem) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    enum Between { kNothing, kStaffSpacing, kPageGaps };
    const struct {
        Between between;
        const char* name;
    } cases[] = {
        {kNothing, "nothing between"},
        {kStaffSpacing, "a staff of a system between spaced wider"},
        // The page's record alone: its systems are spaced by the gaps when it is laid out.
        {kPageGaps, "the gaps of a page between"},
    };
    for (const auto& c : cases) {
        int scores = 0;
        // Odd seeds wrap the bars automatically.
        for (unsigned seed = 901; seed <= 999 && scores < 3; seed += 2) {
            std::unique_ptr<EditedScore> runs[2];
            for (const bool whole : {false, true}) {
                runs[whole] = std::make_unique<EditedScore>(seed, whole);
                // Filled bars appended, so that many pages lie between the two places.
                EditedScore& e = *runs[whole];
                for (int k = 0; k < 60; ++k) {
                    ASSERT_NE(e.score->AppendBar(false), nullptr);
                    for (int t = 0; t < e.score->GetTrackCount(); ++t) e.FillBar(t, e.score->GetBarCount() - 1);
                }
                e.score->RecalcLayout(0);
            }
            CScore& quick = *runs[0]->score;
            CScore& whole = *runs[1]->score;
            const int pages = quick.GetPageCount();
            if (pages < 12) continue;
            const int early = quick.GetPage(1)->GetFirstSystem();
            const int middlePage = pages / 2;
            const int middle = quick.GetPage(middlePage)->GetFirstSystem();
            const int last = quick.GetLineCount() - 1;
            const int lastPage = quick.GetLine(last)->GetPageIndex();
            const std::string where = std::string(c.name) + ", seed " + std::to_string(seed);
            // A note at the time of the first note of the track in the system's first bar, with
            // its bar's layout: the page layout runs only when the system runs over.
            const auto chord = [&](CScore& s, int system) {
                const int bar = s.GetLine(system)->GetFirstBarIndex();
                CTrkBar* tb = s.GetTrkBar(0, bar);
                int time = -1;
                trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                    if (time < 0 && item->IsNote()) time = item->TimeField();
                });
                time = std::max(time, 0);
                tb->NewItem(144, time);
                s.UpdateBarLayout(bar);
            };
            bool ranOver = false;
            for (const bool w : {false, true}) {
                CScore& s = *runs[w]->score;
                s.pagesLaidOut = -1;
                chord(s, early);
                switch (c.between) {
                    case kNothing:
                        break;
                    case kStaffSpacing: {
                        CLine* line = s.GetLine(middle);
                        const int staff = std::min(1, s.GetTrackCount() - 1);
                        line->SetStaffSpacing(staff, line->GetStaff(staff)->GetSpacing() + 900);
                        line->PlaceStaves();
                        break;
                    }
                    case kPageGaps: {
                        CPage* page = s.GetPage(middlePage);
                        page->SetGaps(page->GetGroupGap() + 120, page->GetSystemGap() + 480, page->GetStaffGap() + 120);
                        break;
                    }
                }
                ranOver = ranOver || s.pagesLaidOut != -1;
                // The last system runs over.
                const int bar = s.GetLine(last)->GetFirstBarIndex();
                EnterSixteenNotes(s, 0, bar);
                s.RecalcLayout(last);
            }
            // Only scores where the changes before the last system left the pages alone.
            if (ranOver) continue;
            ++scores;
            EXPECT_EQ(FirstDifferentRecord(quick, whole), "") << where;
            EXPECT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
            if (c.between == kNothing) {
                // The pages about page 2 (from the page before, one more when the system opens
                // its page, and the one after) and from the page before the last system's on.
                EXPECT_LE(quick.pagesLaidOut, 4 + quick.GetPageCount() - lastPage + 2) << where;
                EXPECT_LT(quick.pagesLaidOut, quick.GetPageCount() / 2) << where;
            }
        }
        EXPECT_GE(scores, 2) << c.name;
    }
}

// A saved score opened as File Open opens it, its pages checked against the pagination as the
// idle work checks them, then notes entered into its last system until it runs over: the first
// page layout after the open leaves every page, system and staff record and the saved file as
// the layout of every page does, whether the file's pages are what the pagination gives (saved
// after a layout) or not (a staff dragged, or a page's gaps changed in its record, and saved
// without a layout). The check itself changes no record, whatever it finds; where the pages are
// the pagination's (a pagination right after the open changes no record), the first layout
// after the edit takes as few pages as after that pagination, and otherwise the pages from about
// the first the check found not to be the pagination's.
TEST(FastPathTest, TheFirstPageLayoutAfterAnOpenMatchesTheLayoutOfEveryPage) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/opened.zel";
    struct Case {
        const char* name;
        std::function<void(CScore&)> beforeSave;  // what is changed without a layout
        bool pagination;                          // the file's pages are the pagination's
    };
    const Case cases[] = {
        {"saved after a layout", [](CScore&) {}, true},
        {"a staff dragged",
         [](CScore& s) {
             CLine* line = s.GetLine(s.GetLineCount() / 2);
             line->SetStaffSpacing(1, line->GetStaff(1)->GetSpacing() + 900);
             line->PlaceStaves();
         },
         false},
        {"a page's gaps changed in its record",
         [](CScore& s) {
             CPage* page = s.GetPage(s.GetPageCount() / 2);
             page->SetGaps(page->GetGroupGap() + 120, page->GetSystemGap() + 480, page->GetStaffGap() + 120);
         },
         false},
    };
    int partly = 0;
    for (const Case& c : cases) {
        int scores = 0, found = 0;
        for (unsigned seed = 801; seed <= 808; ++seed) {
            const std::string where = std::string(c.name) + ", seed " + std::to_string(seed);
            {
                EditedScore e(seed);
                c.beforeSave(*e.score);
                ScoreFileDoc d;
                const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*e.score, d);
                ASSERT_TRUE(fw::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end())));
            }
            // Checked, then edited; edited with every page laid out; paginated right after the
            // open, then edited; only opened.
            CZelDoc quickDoc, wholeDoc, paginatedDoc, openedDoc;
            for (CZelDoc* doc : {&quickDoc, &wholeDoc, &paginatedDoc, &openedDoc})
                ASSERT_TRUE(doc->OnOpenDocument(path.c_str())) << where;
            CScore& quick = *quickDoc.score;
            CScore& whole = *wholeDoc.score;
            CScore& paginated = *paginatedDoc.score;
            CScore& opened = *openedDoc.score;
            int turns = 0;
            while (quick.CheckReadPages(2)) ++turns;
            // Two pages a turn, up to the last page or the first that is not the pagination's.
            EXPECT_LE(turns, (quick.GetPageCount() - 1) / 2) << where;
            ASSERT_EQ(FirstDifferentRecord(quick, opened), "") << where;
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(opened)) << where;
            ASSERT_TRUE(paginated.Repaginate()) << where;
            // (The pagination's reindex also counts each bar's start from the measured lengths.)
            const bool ours = FirstDifferentRecord(paginated, opened).empty();
            whole.wholeScorePasses = true;
            const int lastSystem = quick.GetLineCount() - 1;
            for (CScore* s : {&quick, &whole, &paginated}) {
                s->pagesLaidOut = -1;
                const int bar = s->GetLine(lastSystem)->GetFirstBarIndex();
                EnterSixteenNotes(*s, 0, bar);
                s->RecalcLayout(lastSystem);
            }
            ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
            if (ours) {
                EXPECT_EQ(quick.pagesLaidOut, paginated.pagesLaidOut) << where;
            } else {
                // The pages of the turns before the one that found a page not the pagination's
                // are the pagination's: the layout goes from the page before the last of them
                // at the earliest (two before when that one holds a single system), not from
                // the first page.
                const int checked = 2 * turns;
                EXPECT_LE(quick.pagesLaidOut, quick.GetPageCount() - std::max(0, checked - 2)) << where;
                partly += checked > 2;
            }
            ++scores;
            found += ours == c.pagination;
        }
        // The fixtures are what their names say in most scores (a staff dragged in a system
        // alone on its page may come out where the pagination puts it).
        EXPECT_GE(found, scores * 3 / 4) << c.name;
    }
    // Some files' pages were the pagination's up to a later page.
    EXPECT_GT(partly, 0);
}

namespace {

// The edited score of `seed` saved to `path` with pages that are not our pagination's: the second
// staff dragged lower in every system, without a layout, as another writer may leave them.
// `appended` bars are added to its end first (laid out), for a score of many pages: four quarter
// notes a track, keys and clefs, no beam (a beam reaching the staff below moves with its spacing).
void SaveWithPagesNotOurs(unsigned seed, const std::string& path, int appended = 0) {
    EditedScore e(seed);
    if (appended > 0) {
        for (int k = 0; k < appended; ++k) {
            ASSERT_NE(e.score->AppendBar(false), nullptr);
            const int b = e.score->GetBarCount() - 1;
            for (int t = 0; t < e.score->GetTrackCount(); ++t) {
                CTrkBar* tb = e.score->GetTrkBar(t, b);
                for (int q = 0; q < 4; ++q) {
                    auto* note = static_cast<CRawNote*>(tb->NewItem(144, q * 480));
                    ASSERT_NE(note, nullptr);
                    note->SetHeadCountField(1);
                    note->SetNoteValue(3);
                    note->SetPositionField(std::int16_t(q * 256));
                    note->Head(0)->SetPosition(e.Pick(-6, 6));
                    note->Head(0)->SetPitch(e.Pick(50, 80));
                    note->Head(0)->SetDuration(480);
                }
                if (e.Pick(0, 11) == 0) e.AddKey(t, b);
                if (e.Pick(0, 15) == 0) {
                    CBarItem* clef = tb->NewItem(CClef::kTypeCode, 0);
                    rec::Put<std::uint8_t>(clef, CClef::kCode, std::uint8_t(e.Pick(0, 3)));
                }
            }
        }
        e.score->RecalcLayout(0);
    }
    for (int k = 0; k < e.score->GetLineCount(); ++k) {
        CLine* line = e.score->GetLine(k);
        line->SetStaffSpacing(1, line->GetStaff(1)->GetSpacing() + 600);
        line->PlaceStaves();
    }
    ScoreFileDoc d;
    const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*e.score, d);
    ASSERT_TRUE(fw::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end())));
}

}  // namespace

// A file whose pages are not the pagination's from its first page on (a staff dragged lower in
// every system, saved without a layout), opened as File Open opens it while the document's view
// shows its first or second page, then notes entered into the first bar of that page until its
// system runs over. The check after the read finds the first page not the pagination's, so the
// first layout after the edit lays out every page; it lays out those up to the shown one (with
// the page after it) and leaves the rest for idle turns or their first reader: idle turns of
// one to four pages, idle turns of four pages whose time runs out after one, a save, a paint of the last page, the last system's page number (the go-to
// commands and the page follow read it) or the next operation's start. Before the edit the idle
// work measures the staves ahead of that layout (a page a turn) on two thirds of the files, on
// one of them every page, on the other half the pages, and a note's head in the first bar is
// moved (no layout, the same in both scores) after its last turn, or before it measures the
// rest; the measuring gives every record back. Each leaves
// every page, system and staff record and the saved file as the layout of every page at once
// does.
TEST(FastPathTest, PagesOfAFileNotOursLeftForIdleTurnsOrTheirFirstReaderMatchTheLayoutOfEveryPage) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/not-ours.zel";
    int shown = 0;
    const ShownPageOp op(shown);
    struct Reader {
        const char* name;
        std::function<void(CScore&)> read;
    };
    const Reader readers[] = {
        {"idle turns",
         [](CScore& s) {
             for (int turn = 0; s.ContinuePendingLayout(turn % 4 + 1); ++turn) ASSERT_LT(turn, 10000);
         }},
        {"idle turns whose time is spent at each page",
         [](CScore& s) {
             // A turn of four pages whose time is spent once it has placed one lays out one.
             for (int turn = 0; s.HasPendingLayout(); ++turn) {
                 const int from = s.FirstPendingPage();
                 // (The turn that lays out the last page leaves the note's prints to the turns
                 // after it.)
                 if (s.ContinuePendingLayout(4, 0.0) && s.FirstPendingPage() < s.GetPageCount())
                     EXPECT_EQ(s.FirstPendingPage(), from + 1);
                 ASSERT_LT(turn, 10000);
             }
         }},
        {"a save",
         [](CScore& s) {
             ScoreFileDoc d;
             EXPECT_FALSE(ScoreFile::WriteToBytes(s, d).empty());
         }},
        {"a paint of the last page",
         [](CScore& s) {
             CBitmap picture;
             ASSERT_TRUE(DrawPageToPicture(s.GetPage(s.GetPageCount() - 1), picture));
         }},
        {"the last system's page number", [](CScore& s) { EXPECT_GE(s.GetLine(s.GetLineCount() - 1)->GetPageIndex(), 0); }},
        {"the next operation's start", [](CScore& s) { s.FinishPendingLayout(); }},
    };
    int left = 0, notOurs = 0, files = 0, measuredAhead = 0;
    for (unsigned seed = 821; seed <= 830; ++seed) {
        ASSERT_NO_FATAL_FAILURE(SaveWithPagesNotOurs(seed, path));
        for (const Reader& reader : readers) {
            const std::string where = std::string(reader.name) + ", seed " + std::to_string(seed);
            CZelDoc quickDoc, wholeDoc, readDoc;
            for (CZelDoc* doc : {&quickDoc, &wholeDoc, &readDoc}) ASSERT_TRUE(doc->OnOpenDocument(path.c_str())) << where;
            CScore& quick = *quickDoc.score;
            CScore& whole = *wholeDoc.score;
            CScore& read = *readDoc.score;
            whole.wholeScorePasses = true;
            int turns = 0;
            while (quick.CheckReadPages(2)) ++turns;
            ++files;
            notOurs += turns == 0;
            if (const int ahead = int(seed % 3); ahead > 0) {
                // Between two turns or after the last, the first note of the second track's first
                // bar moved far down (its record only, as an edit's first step writes it).
                const auto writeNote = [&] {
                    for (CScore* s : {&quick, &whole, &read}) {
                        CBarItem* note = nullptr;
                        trkbar::ForEachLiveItem(s->GetTrkBar(1, 0), [&](CBarItem* item) {
                            if (!note && item->IsNote()) note = item;
                        });
                        if (note) static_cast<CRawNote*>(note)->SetStaffPos(-40);
                    }
                };
                int aheadTurns = 0;
                while ((ahead == 1 || aheadTurns < quick.GetPageCount() / 2) && quick.MeasureAhead(0.0))
                    ASSERT_LT(++aheadTurns, 10000) << where;
                writeNote();
                while (quick.MeasureAhead(0.0)) ASSERT_LT(++aheadTurns, 10000) << where;
                measuredAhead += aheadTurns > 0;
                ASSERT_EQ(FirstDifferentRecord(quick, read), "") << where << ", measured ahead";
                ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(read)) << where << ", measured ahead";
            }
            shown = int(seed % 2);
            for (CScore* s : {&quick, &whole}) {
                const int system = s->GetPage(shown)->GetFirstSystem();
                const int bar = s->GetLine(system)->GetFirstBarIndex();
                EnterSixteenNotes(*s, 0, bar);
                s->RecalcLayout(system);
            }
            ASSERT_FALSE(whole.HasPendingLayout()) << where;
            if (quick.HasPendingLayout()) {
                ++left;
                EXPECT_GT(quick.FirstPendingPage(), shown) << where;
            }
            // (Both read: a paint marks the staves it draws.)
            for (CScore* s : {&quick, &whole}) reader.read(*s);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << where;
            // Every page is laid out (a reader of pages leaves the pagination's note to the idle
            // turns or the next operation).
            ASSERT_EQ(quick.FirstPendingPage(), quick.GetPageCount()) << where;
            ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
            ASSERT_FALSE(quick.HasPendingLayout()) << where;
            // The next edit (its system run over on the last page), started as the document
            // starts an operation, lays out from the note the finished pages left.
            for (CScore* s : {&quick, &whole}) {
                s->FinishPendingLayout();
                const int system = s->GetLineCount() - 1;
                const int bar = s->GetLine(system)->GetFirstBarIndex();
                EnterSixteenNotes(*s, 1, bar);
                s->RecalcLayout(system);
                s->FinishPendingLayout();
            }
            ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where << ", next edit";
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where << ", next edit";
        }
    }
    // The files' first pages were not the pagination's, and the first layouts left pages.
    EXPECT_GE(notOurs, files * 3 / 4);
    EXPECT_GE(left, files / 2);
    // The measuring ahead placed pages on the files that take it.
    EXPECT_GE(measuredAhead, files / 2);
}

// A file of many pages whose pages are not the pagination's (a staff dragged lower in every
// system, saved without a layout), opened, checked, and its pages placed ahead by the idle work;
// then notes entered into its last system until it runs over. The first layout after the edit
// places every page from the first: a page placed ahead whose record, systems and runs stand as
// they stood is taken over as that placing left it rather than placed again. The edit changes the
// last system and the one before it (which reads the last one's first bar), and the placing ahead
// keeps no last page: the last page and the one before it are never taken over. Without the
// measuring no page is. The placing ahead lays out each page it keeps once the page after it is
// placed (in the turn after the page's own, or in the same turn when one turn places every page),
// and a page taken over together with the page after it takes that layout over: never more pages
// than one fewer than those taken over. Between the measuring and the edit, a change of what a page's placing
// reads leaves that page to be placed anew, and every page its change moves: on the middle page,
// a note's head written far below the staff in its first bar (a run of its first system), its
// first system's second staff
// spaced wider (a system's record), its gaps (a page's record). Each leaves
// every page, system and staff record (the bars of every system, the systems of every page, their
// places) and the saved file as the layout of every page at once does. A staff picked there (its
// drawn-or-picked flag, which no placing reads or writes) leaves every page to take over as
// without it, and stays picked whether its page is taken over or, with the note written too,
// written as placed ahead, found to print otherwise and given back as it stood.
TEST(FastPathTest, TheFirstLayoutAfterAFileNotOursTakesOverThePagesPlacedAheadThatStandAsTheyStood) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/not-ours.zel";
    int shown = 0;
    const ShownPageOp op(shown);
    enum Before {
        kNotMeasured,
        kMeasured,
        kMeasuredInOneTurn,
        kNoteWritten,
        kSystemSpaced,
        kPageGaps,
        kStaffPicked,
        kNoteWrittenStaffPicked,
        kCases
    };
    const char* const names[kCases] = {"not measured",       "measured",      "measured in one turn",
                                       "a note written",     "a system spaced wider", "a page's gaps",
                                       "a staff picked",     "a note written and a staff picked"};
    int files = 0, takenOver = 0, laidOver = 0;
    int sums[kCases] = {}, laidSums[kCases] = {};
    for (unsigned seed = 841; seed <= 848; ++seed) {
        // Eighty bars more without beams: pages whose placing moves no beam end, each placed
        // ahead with the systems after it.
        ASSERT_NO_FATAL_FAILURE(SaveWithPagesNotOurs(seed, path, 80));
        int taken[kCases] = {}, laid[kCases] = {};
        int pages = 0;
        for (int before = 0; before < kCases; ++before) {
            const std::string where = "seed " + std::to_string(seed) + ", " + names[before];
            CZelDoc quickDoc, wholeDoc;
            for (CZelDoc* doc : {&quickDoc, &wholeDoc}) ASSERT_TRUE(doc->OnOpenDocument(path.c_str())) << where;
            CScore& quick = *quickDoc.score;
            CScore& whole = *wholeDoc.score;
            whole.wholeScorePasses = true;
            while (quick.CheckReadPages(2)) {
            }
            pages = quick.GetPageCount();
            ASSERT_GE(pages, 4) << where;
            const int lastSystem = quick.GetLineCount() - 1;
            if (before == kMeasuredInOneTurn) {
                // Every page placed (and the pages before the last laid out) in one turn, each
                // page laid out while it stands as placed.
                EXPECT_FALSE(quick.MeasureAhead(1e9)) << where;
            } else if (before != kNotMeasured) {
                // A page a turn: each page is laid out in the turn after its own.
                for (int turns = 0; quick.MeasureAhead(0.0);) ASSERT_LT(++turns, 10000) << where;
            }
            const int middleSystem = quick.GetPage(pages / 2)->GetFirstSystem();
            for (CScore* s : {&quick, &whole}) {
                CPage* page = s->GetPage(pages / 2);
                CLine* line = s->GetLine(middleSystem);
                if (before == kStaffPicked || before == kNoteWrittenStaffPicked) line->GetStaff(1)->SetSelected(true);
                switch (before) {
                    case kNoteWrittenStaffPicked:
                    case kNoteWritten: {
                        // The first note of the first bar of the first staff, its head far below
                        // the staff and its stem up (its record only, as an edit's first step
                        // writes it): the system's run prints otherwise.
                        CRawNote* note = nullptr;
                        trkbar::ForEachLiveItem(s->GetTrkBar(0, line->GetFirstBarIndex()), [&](CBarItem* item) {
                            if (!note && item->IsNote()) note = static_cast<CRawNote*>(item);
                        });
                        ASSERT_NE(note, nullptr) << where;
                        note->SetStaffPos(-30);
                        note->SetStemUpBit(true);
                        break;
                    }
                    case kSystemSpaced:
                        line->SetStaffSpacing(1, line->GetStaff(1)->GetSpacing() + 900);
                        line->PlaceStaves();
                        break;
                    case kPageGaps:
                        page->SetGaps(page->GetGroupGap() + 120, page->GetSystemGap() + 480, page->GetStaffGap() + 120);
                        break;
                    default:
                        break;
                }
            }
            shown = pages - 1;
            // (What the first layout took over: the later ones lay out from its note.)
            quick.pagesLaidOut = -1;
            taken[before] = -1;
            const auto noteFirstLayout = [&] {
                if (taken[before] < 0 && quick.pagesLaidOut != -1) {
                    taken[before] = quick.pagesTakenOver;
                    laid[before] = quick.layoutsTakenOver;
                }
            };
            for (CScore* s : {&quick, &whole}) {
                const int bar = s->GetLine(lastSystem)->GetFirstBarIndex();
                EnterSixteenNotes(*s, 0, bar, noteFirstLayout);
                s->RecalcLayout(lastSystem);
                noteFirstLayout();
                s->FinishPendingLayout();
            }
            ASSERT_GE(taken[before], 0) << where;
            if (before == kStaffPicked || before == kNoteWrittenStaffPicked)
                EXPECT_TRUE(quick.GetLine(middleSystem)->GetStaff(1)->IsSelected()) << where;
            ASSERT_EQ(FirstDifferentRecord(quick, whole), "") << where;
            ASSERT_TRUE(SavedWithRecords(quick) == SavedWithRecords(whole)) << where;
            sums[before] += taken[before];
            laidSums[before] += laid[before];
            // A page's layout is taken over only with the page and the one after it taken over.
            EXPECT_LE(laid[before], std::max(0, taken[before] - 1)) << where;
            // And every page draws the same picture (a paint marks the staves it draws: after the
            // records).
            if (before == kMeasured || before == kMeasuredInOneTurn)
                for (int k = 0; k < quick.GetPageCount(); ++k) {
                    CBitmap a, b;
                    ASSERT_TRUE(DrawPageToPicture(quick.GetPage(k), a)) << where << ", page " << k;
                    ASSERT_TRUE(DrawPageToPicture(whole.GetPage(k), b)) << where << ", page " << k;
                    EXPECT_EQ(a.CountDifferences(b, 0), 0) << where << ", page " << k;
                }
        }
        const std::string where = "seed " + std::to_string(seed);
        ++files;
        EXPECT_EQ(taken[kNotMeasured], 0) << where;
        EXPECT_EQ(laid[kNotMeasured], 0) << where;
        // Laid out while they stood as placed in the same turn, layouts were taken over too.
        EXPECT_GT(laid[kMeasuredInOneTurn], 0) << where;
        EXPECT_LE(taken[kMeasured], pages - 2) << where;
        takenOver += taken[kMeasured] > 0;
        laidOver += laid[kMeasured] > 0;
        for (const Before b : {kNoteWritten, kSystemSpaced, kPageGaps}) EXPECT_LE(taken[b], taken[kMeasured]) << where << ", " << names[b];
        // A picked staff is no change for a placing.
        EXPECT_EQ(taken[kStaffPicked], taken[kMeasured]) << where;
        EXPECT_EQ(laid[kStaffPicked], laid[kMeasured]) << where;
        EXPECT_EQ(taken[kNoteWrittenStaffPicked], taken[kNoteWritten]) << where;
    }
    // The pages were taken over on most files, and each change left fewer to take over (the
    // middle page was taken over on most files).
    EXPECT_GE(takenOver, files * 3 / 4);
    for (const Before b : {kNoteWritten, kSystemSpaced, kPageGaps}) EXPECT_LT(sums[b], sums[kMeasured]) << names[b];
    // So were the pages' layouts, fewer with each change (the middle page's and the one's before
    // it, whose page after is placed anew).
    EXPECT_GE(laidOver, files * 3 / 4);
    for (const Before b : {kNoteWritten, kSystemSpaced, kPageGaps}) EXPECT_LT(laidSums[b], laidSums[kMeasured]) << names[b];
}

// A file whose pages are not the pagination's, opened twice; in each, notes entered into the first
// bar of the last page until its system runs over, so that the first layout lays out every page.
// The view of one shows the last page: its layout lays out every page at once but leaves the
// prints of the systems that the pagination's note holds (every system, as it laid out every page)
// to the idle turns, one system a turn whose time is spent at once, or to the next operation's
// start. No reader of pages waits for them. The other has no view and notes at once. The next
// edit lays out from either note the same pages, fewer than all, to the same records and file.
TEST(FastPathTest, TheNoteOfALayoutOfEveryPageIsTakenInTheIdleTurnsAfterIt) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/not-ours.zel";
    int shown = -1;
    const ShownPageOp op(shown);
    const auto enterNotes = [&](CScore& s, int system, int track) {
        const int bar = s.GetLine(system)->GetFirstBarIndex();
        EnterSixteenNotes(s, track, bar);
        s.RecalcLayout(system);
    };
    for (const bool byIdleTurns : {true, false}) {
        const std::string where = byIdleTurns ? "idle turns" : "the next operation's start";
        ASSERT_NO_FATAL_FAILURE(SaveWithPagesNotOurs(833, path));
        CZelDoc quickDoc, atOnceDoc;
        for (CZelDoc* doc : {&quickDoc, &atOnceDoc}) ASSERT_TRUE(doc->OnOpenDocument(path.c_str())) << where;
        CScore& quick = *quickDoc.score;
        CScore& atOnce = *atOnceDoc.score;
        // (The check finds the first pages not the pagination's: the next layout takes every page.)
        for (CScore* s : {&quick, &atOnce})
            while (s->CheckReadPages(2)) {
            }
        ASSERT_GE(quick.GetPageCount(), 3) << where;
        shown = -1;
        enterNotes(atOnce, atOnce.GetPage(atOnce.GetPageCount() - 1)->GetFirstSystem(), 0);
        ASSERT_FALSE(atOnce.HasPendingLayout()) << where;
        ASSERT_EQ(atOnce.pagesLaidOut, atOnce.GetPageCount()) << where;
        shown = quick.GetPageCount() - 1;
        enterNotes(quick, quick.GetPage(quick.GetPageCount() - 1)->GetFirstSystem(), 0);
        // Every page laid out, the note left.
        ASSERT_TRUE(quick.HasPendingLayout()) << where;
        EXPECT_EQ(quick.FirstPendingPage(), quick.GetPageCount()) << where;
        EXPECT_EQ(quick.pagesLaidOut, quick.GetPageCount()) << where;
        // The pages, a system's page number and the page hit test read without waiting for it.
        EXPECT_EQ(FirstDifferentRecord(quick, atOnce), "") << where;
        const int lastSystem = quick.GetLineCount() - 1;
        EXPECT_EQ(quick.GetLine(lastSystem)->GetPageIndex(), quick.GetPageCount() - 1) << where;
        EXPECT_TRUE(quick.SystemStandsOnPage(lastSystem, quick.GetPageCount() - 1)) << where;
        EXPECT_FALSE(quick.SystemStandsOnPage(lastSystem, 0)) << where;
        ASSERT_TRUE(quick.HasPendingLayout()) << where;
        if (byIdleTurns) {
            // One system a turn: every turn but the last, which writes the note, leaves more.
            int turns = 0;
            while (quick.ContinuePendingLayout(4, 0.0)) ASSERT_LT(++turns, 100000) << where;
            EXPECT_EQ(turns, quick.GetLineCount() - 1) << where;
        } else {
            quick.FinishPendingLayout();
        }
        ASSERT_FALSE(quick.HasPendingLayout()) << where;
        // The next edit, its last system run over, lays out from the note: the same pages, not all.
        for (CScore* s : {&quick, &atOnce}) {
            s->FinishPendingLayout();
            enterNotes(*s, s->GetLineCount() - 1, 1);
            s->FinishPendingLayout();
        }
        EXPECT_EQ(quick.pagesLaidOut, atOnce.pagesLaidOut) << where;
        EXPECT_LT(quick.pagesLaidOut, quick.GetPageCount()) << where;
        EXPECT_EQ(FirstDifferentRecord(quick, atOnce), "") << where;
        EXPECT_TRUE(SavedWithRecords(quick) == SavedWithRecords(atOnce)) << where;
    }
}

// A file whose pages are not the pagination's (a staff dragged lower in every system, saved
// without a layout), opened, checked, and its staves measured ahead by the idle work; then notes
// entered into its last system until it runs over. The first layout after the edit takes the
// measures over for the systems that print as they did where the measuring placed them (every
// system before the last page's but the one just before the edited one), so that it walks fewer
// staves than the same layout without them, and it leaves every record and the saved file as the
// layout of every page at once does.
TEST(FastPathTest, TheFirstLayoutAfterAFileNotOursTakesOverTheStavesMeasuredAhead) {
    recordtest::CleanGlobals clean;
    InitDrawing();
    ASSERT_TRUE(fw::MusicFontAvailable());
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/not-ours.zel";
    int shown = 0;
    const ShownPageOp op(shown);
    int compared = 0;
    for (unsigned seed = 841; seed <= 848; ++seed) {
        const std::string where = "seed " + std::to_string(seed);
        ASSERT_NO_FATAL_FAILURE(SaveWithPagesNotOurs(seed, path));
        // Measured ahead; not measured ahead; laid out whole.
        CZelDoc aheadDoc, plainDoc, wholeDoc;
        for (CZelDoc* doc : {&aheadDoc, &plainDoc, &wholeDoc}) ASSERT_TRUE(doc->OnOpenDocument(path.c_str())) << where;
        CScore& ahead = *aheadDoc.score;
        CScore& plain = *plainDoc.score;
        CScore& whole = *wholeDoc.score;
        whole.wholeScorePasses = true;
        while (ahead.CheckReadPages(2)) {
        }
        while (plain.CheckReadPages(2)) {
        }
        int turns = 0;
        while (ahead.MeasureAhead(0.0)) ASSERT_LT(++turns, 10000) << where;
        shown = ahead.GetPageCount() - 1;
        const int last = ahead.GetLineCount() - 1;
        // The staves the first layout walked and the systems whose measures it took over.
        int walks[2] = {-1, -1}, adopted = 0;
        for (CScore* s : {&ahead, &plain, &whole}) {
            const auto noteFirstLayout = [&] {
                if (s == &whole || s->pagesLaidOut == -1 || walks[s == &plain] >= 0) return;
                walks[s == &plain] = s->staffExtentRoom.Walks();
                if (s == &ahead) adopted = s->staffExtentRoom.Adopted();
            };
            s->pagesLaidOut = -1;
            const int bar = s->GetLine(last)->GetFirstBarIndex();
            EnterSixteenNotes(*s, 0, bar, noteFirstLayout);
            s->RecalcLayout(last);
            noteFirstLayout();
            s->FinishPendingLayout();
        }
        ASSERT_EQ(FirstDifferentRecord(ahead, whole), "") << where;
        ASSERT_TRUE(SavedWithRecords(ahead) == SavedWithRecords(whole)) << where;
        ASSERT_EQ(FirstDifferentRecord(plain, whole), "") << where;
        // Only files with systems measured ahead before the last one's neighbours.
        if (last < 3 || turns < 1) continue;
        ++compared;
        EXPECT_GT(adopted, 0) << where;
        EXPECT_LT(walks[0], walks[1]) << where;
    }
    EXPECT_GE(compared, 3);
}
