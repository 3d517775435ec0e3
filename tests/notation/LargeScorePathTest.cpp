// The quick paths of opening and laying out a large score against the plain ones they stand
// for: every record must come out byte for byte as the plain path leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/DC.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/EngraverSettings.h"
#include "model/ItemClass.h"
#include "model/KeySig.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/RecordTestSupport.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/ScoreRecordBytes.h"
#include "model/StaffExtents.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "platform/DrawGlobals.h"
#include "platform/FontArray.h"
#include "platform/FontMap.h"
#include "platform/Port.h"

namespace {

// The records with each bar's own items.
using Image = recordtest::ScoreImage;

// The score numbered and laid out whole: every bar's notes, every system, then the layout
// from the first system.
void LayOutWhole(CScore& score) {
    score.Reindex();
    score.RecalcBars(false);
    for (int k = 0; k < score.GetLineCount(); ++k) score.GetLine(k)->Relayout();
    score.RecalcLayout(0);
}

// The collision pass as the page does it plainly: every rectangle of a staff against every
// rectangle of the staff above.
void AvoidCollisionsPlainly(CPage* page) {
    page->MakeCurrent();
    if (!page->GetScore() || page->GetSystemCount() <= 0) return;
    std::vector<RECT> above;
    page->PageTextExtent(&above, true);
    struct Shift {
        int system, staff;
        bool firstShown;
        int overlap;
    };
    std::vector<Shift> shifts;
    for (int s = 0; s < page->GetSystemCount(); ++s) {
        CLine* line = page->GetLine(s);
        if (!line) break;
        const int n = line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
        for (int i = 0; i < n; ++i) {
            if (!line->GetStaff(i)->IsShown()) continue;
            std::vector<RECT> rects;
            line->GetStaffExtent(i, &rects);
            int overlap = 0;
            for (const RECT& u : above)
                for (const RECT& l : rects)
                    if (u.left < l.right && l.left < u.right && u.top < l.bottom && l.top < u.bottom)
                        overlap = std::max<int>(overlap, u.bottom - l.top);
            if (overlap > 0) shifts.push_back({s, i, i == line->GetFirstShownStaff(), overlap});
            above = std::move(rects);
        }
    }
    for (const Shift& shift : shifts) {
        CLine* line = page->GetLine(shift.system);
        const int d = page->ViewToTwentieths(shift.overlap);
        if (shift.firstShown)
            line->SetTopOffset(line->GetTopOffset() + d);
        else
            line->SetStaffSpacing(shift.staff, line->GetStaff(shift.staff)->GetSpacing() + d);
        for (int s = shift.system + 1; s < page->GetSystemCount(); ++s)
            if (CLine* after = page->GetLine(s)) after->SetTopOffset(after->GetTopOffset() + d);
    }
    for (int s = 0; s < page->GetSystemCount(); ++s)
        if (CLine* line = page->GetLine(s)) line->PlaceStaves();
}

// A laid-out score of notes far above and below their staves, rests and beams (some reaching
// the staff below), with staves that stand close enough to collide.
struct CrowdedScore {
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    std::mt19937 rng;

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // `whole`: the layout passes run whole (the reference the kept ones are held to).
    explicit CrowdedScore(unsigned seed, bool whole = false) : rng(seed) {
        doc.SetScoreSize(100);
        score = std::make_unique<CScore>(&doc);
        score->wholeScorePasses = whole;
        EXPECT_TRUE(score->BuildSkeleton(Pick(2, 6) * 4, Pick(2, 12)));
        score->Reindex();
        for (int b = 0; b < score->GetBarCount(); ++b) {
            for (int t = 0; t < score->GetTrackCount(); ++t) FillBar(t, b);
            score->GetBar(b)->MeasureContents();
            score->GetBar(b)->Respace();
        }
        LayOutWhole(*score);
    }

    void FillBar(int t, int b) {
        CTrkBar* tb = score->GetTrkBar(t, b);
        for (int n = Pick(0, 6); n > 0; --n) {
            const int time = Pick(0, 7) * 240;
            if (Pick(0, 4) == 0) {
                if (auto* rest = static_cast<CRawHead*>(tb->NewItem(CRest::kType, time))) rest->SetNoteValue(Pick(2, 4));
                continue;
            }
            auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, time));
            if (!note) continue;
            note->SetHeadCountField(1);
            note->SetNoteValue(Pick(2, 4));
            note->SetFlagBit(CRawHead::kBeamedBit, Pick(0, 1) != 0);
            note->Head(0)->SetPosition(Pick(-24, 24));
        }
        if (Pick(0, 3) == 0) {
            CBarItem* beam = tb->NewItem(16, Pick(0, 1900));
            rec::Put<std::uint8_t>(beam, 17, std::uint8_t(Pick(0, 1)));
            rec::Put<std::uint8_t>(beam, 18, 1);
            BeamSegment main(beam->Bytes() + 30);
            main.SetFlags(std::uint8_t(1 << BeamSegment::kLevelShift | BeamSegment::kFirstUp | BeamSegment::kLastUp));
            main.SetStartPosition(std::int16_t(Pick(0, 500)));
            main.SetEndPosition(std::int16_t(Pick(500, 1000)));
            rec::Put<std::int16_t>(beam, 42, std::int16_t(Pick(-300, 300)));
            rec::Put<std::int16_t>(beam, 44, std::int16_t(Pick(-300, 300)));
        }
    }

    // Moves the page's staves closer (or apart) at random, hides some, and places them.
    void Crowd(CPage* page) {
        for (int k = 0; k < page->GetSystemCount(); ++k) {
            CLine* line = page->GetLine(k);
            if (!line) break;
            const int n = line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
            for (int i = 0; i < n; ++i) {
                CStaff* staff = line->GetStaff(i);
                if (Pick(0, 9) == 0) staff->SetShown(false);
                if (i > 0) staff->SetSpacing(std::int16_t(Pick(0, 3) == 0 ? Pick(-200, 200) : Pick(200, 1400)));
            }
            line->PlaceStaves();
        }
    }
};

// Crowds every page of the scores of seeds 1 to 40 and holds the page's avoidance of collisions
// to the plain pass from the same records; with the pagination's kept extents (each staff's
// rectangles taken where the extents keep them, and its extent for the band its rectangles
// span), first as walked, then, the records put back, as kept from that walk. The pages the
// plain pass shifted.
int AvoidancesHeldToThePlainPass(bool withKeptExtents) {
    int shifted = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        StaffExtents kept;
        const fw::ScopedGlobal<StaffExtents*> keep(s.staffExtents, withKeptExtents ? &kept : s.staffExtents);
        for (int p = 0; p < s.GetPageCount(); ++p) {
            CPage* page = s.GetPage(p);
            cs.Crowd(page);
            const Image before = Image::Of(s, true);
            AvoidCollisionsPlainly(page);
            const Image reference = Image::Of(s, true);
            if (reference.Diff(before) != "") ++shifted;
            for (int pass = 0; pass < (withKeptExtents ? 2 : 1); ++pass) {
                before.Restore();
                if (pass == 0) kept.Clear();
                page->AvoidCollisions();
                EXPECT_EQ(Image::Of(s, true).Diff(reference), "")
                    << "seed " << seed << ", page " << p << (pass == 0 ? ", walked" : ", kept");
            }
        }
    }
    return shifted;
}

TEST(LargeScorePathTest, CollisionPassMovesEveryRecordAsThePlainPass) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    // The scores must have collided somewhere, or the comparison shows nothing.
    EXPECT_GT(AvoidancesHeldToThePlainPass(false), 20);
}

TEST(LargeScorePathTest, CollisionPassWithKeptExtentsMovesEveryRecordAsThePlainPass) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    EXPECT_GT(AvoidancesHeldToThePlainPass(true), 20);
}


// The item of a bar of a track at run position n (null past the end record).
CBarItem* NthItem(CTrkBar* tb, int n) {
    CBarItem* found = nullptr;
    if (CBarItem* items = tb->GetItems())
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(items), tb->GetRunLength(), [&](CBarItem* item) {
            if (n-- > 0) return true;
            found = item;
            return false;
        });
    return found;
}

// The longest span in bars of a bar's items, found without the recalculation: a note's is the
// span its first mark of code 0 or 1 (of at least 46 bytes) gives, any other item's what its
// class says.
int LongestSpanOfItems(CScore& s, int b) {
    int longest = 0;
    for (int t = 0; t < s.GetTrackCount(); ++t) {
        CTrkBar* tb = s.GetTrkBar(t, b);
        for (int n = 0;; ++n) {
            CBarItem* item = NthItem(tb, n);
            if (!item) break;
            if (item->IsRemoved()) continue;
            int span = 0;
            if (item->TypeCode() == CNote::kType) {
                auto* note = static_cast<CNote*>(item);
                for (int i = 0; i < note->MarkCount(); ++i) {
                    const NoteMark* m = note->GetMark(i);
                    if (m->Code() <= 1 && m->Size() >= 46) {
                        span = m->GetWord(44);
                        break;
                    }
                }
            } else if (const ItemClassInfo* info = item->ClassIn(ItemClasses()); info && info->barItem) {
                span = info->barItem->GetBarSpan(*item);
            }
            longest = std::max(longest, span);
        }
    }
    return longest;
}

// Adds to a note of the current track bar a mark of the code, spanning `span` bars where the
// code's record is long enough to hold a span (at 44); the note as it stands after.
CNote* AddSpanMark(CNote* note, int code, int span) {
    std::vector<std::uint8_t> bytes(std::size_t(NoteMark::ClassSize(code)) + 8, 0);
    auto* mark = reinterpret_cast<NoteMark*>(bytes.data());
    mark->Init(code);
    mark->SetCode(std::uint8_t(code));
    mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
    if (mark->Size() >= 46) mark->SetWord(44, std::int16_t(span));
    return static_cast<CNote*>(note->AddMark(*mark));
}

// The runs of the score that hold a clef or key signature record, removed or not.
int RunsWithClefsOrKeys(CScore& s) {
    int runs = 0;
    for (int t = 0; t < s.GetTrackCount(); ++t)
        for (int b = 0; b < s.GetBarCount(); ++b) {
            bool found = false;
            for (int n = 0; !found; ++n) {
                CBarItem* item = NthItem(s.GetTrkBar(t, b), n);
                if (!item) break;
                found = item->TypeCode() == CClef::kTypeCode || item->TypeCode() == CKeySig::kTypeCode;
            }
            runs += found ? 1 : 0;
        }
    return runs;
}

// A note's span in bars is what its first whole mark of code 0 or 1 of at least 46 bytes holds at
// byte 44, marks of other codes passed over; the marks end where one's size does not fit the
// record. Each case is a new quarter note of track 0's bar 0 (a chord of two heads in some: the
// marks follow the heads) with its marks added in order.
TEST(LargeScorePathTest, ANotesBarSpanIsThatOfItsFirstWholeSpanningMark) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Mark {
        int code, span;
    };
    struct Case {
        const char* what;
        int heads;
        std::vector<Mark> marks;
        bool secondBroken;  // the second mark's size reaches past the record
        int span;
    };
    const Case cases[] = {
        {"no mark", 1, {}, false, 0},
        {"one spanning mark", 1, {{0, 3}}, false, 3},
        {"one spanning mark of a chord", 2, {{0, 4}}, false, 4},
        {"a mark of another code first", 1, {{101, 7}, {1, 5}}, false, 5},
        {"a mark of another code first on a chord", 2, {{101, 7}, {1, 5}}, false, 5},
        {"the first of two spanning marks", 1, {{1, 2}, {0, 4}}, false, 2},
        {"the third mark", 1, {{107, 9}, {101, 8}, {0, 6}}, false, 6},
        {"no mark of code 0 or 1", 1, {{107, 9}, {30, 4}}, false, 0},
        {"a spanning mark after the marks end", 1, {{101, 7}, {0, 6}}, true, 0},
    };
    CrowdedScore cs(1);
    CScore& s = *cs.score;
    CTrkBar* tb = s.GetTrkBar(0, 0);
    for (const Case& c : cases) {
        tb->SetCurrent();
        std::vector<std::uint8_t> bytes(std::size_t(CRawNote::kHeads + NoteHead::kSize * c.heads), 0);
        CRawNote* made = CNote::Construct(bytes.data());
        made->SetHeadCountField(c.heads);
        made->CBaseItem::SetSize(std::int16_t(bytes.size()));
        made->SetNoteValue(3);
        auto* note = static_cast<CNote*>(tb->InsertCopy(made));
        ASSERT_NE(note, nullptr) << c.what;
        for (const Mark& m : c.marks) {
            note = AddSpanMark(note, m.code, m.span);
            ASSERT_NE(note, nullptr) << c.what;
        }
        ASSERT_EQ(note->MarkCount(), int(c.marks.size())) << c.what;
        if (c.secondBroken) note->GetMark(1)->SetSize(std::int16_t(note->RecordSizeField()));
        const ItemClassInfo* info = note->ClassIn(ItemClasses());
        ASSERT_TRUE(info && info->barItem) << c.what;
        EXPECT_EQ(info->barItem->GetBarSpan(*note), c.span) << c.what;
    }
}

// Bar insertions and deletions on a score whose notes carry marks, some spanning bars, with
// clefs and key signatures here and there: after each, every bar's longest item span is what
// its items give. Before some of the edits a note gains a spanning mark and no recalculation
// follows. An edit changes no run but the new bar's, so once a bar edit's walk noted every run,
// the recalculation of each edit reads only the new bar's runs, the runs with clefs or key
// signatures, and the runs changed since.
TEST(LargeScorePathTest, BarEditsLeaveEveryBarTheLongestSpanOfItsItems) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    // Marks by code and the span written into them; only codes 0 and 1 span bars.
    struct MarkCase {
        int code;
        int span;
    };
    const MarkCase marks[] = {{0, 3}, {1, 5}, {0, 1}, {101, 7}, {107, 9}};
    int spanning = 0, unwalked = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        const auto addMark = [&](CNote* note, const MarkCase& c) { return AddSpanMark(note, c.code, c.span); };
        for (int t = 0; t < s.GetTrackCount(); ++t)
            for (int b = 0; b < s.GetBarCount(); ++b) {
                for (int n = 0;; ++n) {
                    CTrkBar* tb = s.GetTrkBar(t, b);
                    CBarItem* item = NthItem(tb, n);
                    if (!item) break;
                    if (item->TypeCode() != CNote::kType || cs.Pick(0, 3) != 0) continue;
                    tb->SetCurrent();
                    auto* note = static_cast<CNote*>(item);
                    for (int k = cs.Pick(1, 2); k > 0; --k) {
                        note = addMark(note, marks[cs.Pick(0, int(std::size(marks)) - 1)]);
                        ASSERT_NE(note, nullptr);
                    }
                }
                if (cs.Pick(0, 19) == 0) {
                    CBarItem* key = s.GetTrkBar(t, b)->NewItem(CKeySig::kTypeCode, 0);
                    ASSERT_NE(key, nullptr);
                    rec::Put<std::uint8_t>(key, CKeySig::kKey, std::uint8_t(cs.Pick(0, 14)));
                }
                if (cs.Pick(0, 29) == 0) { ASSERT_NE(s.GetTrkBar(t, b)->NewItem(CClef::kTypeCode, 0), nullptr); }
            }
        s.RecalcBars(false);
        // A bar in and out at the start: their walks, from the first system, note every run.
        ASSERT_NE(s.InsertBar(0), nullptr);
        s.DeleteBar(0);
        for (int step = 0; step < 8; ++step) {
            const int at = cs.Pick(0, s.GetBarCount() - 2);
            const int bars = s.GetBarCount();
            int changed = 0;
            if (step % 3 == 1) {
                // A note in a bar after the place gains a mark spanning nine bars, left
                // unrecalculated (the recalculation walks on from before the place to the end).
                // The bar it makes current is current only meanwhile.
                const fw::ScopedGlobal<CBar*> keepBar(g_model.currentBar);
                const fw::ScopedGlobal<CTrkBar*> keepTrackBar(g_model.currentTrkBar);
                const fw::ScopedGlobal<CTrack*> keepTrack(g_model.currentTrack);
                const fw::ScopedGlobal<CStaff*> keepStaff(g_model.currentStaff);
                const int b = cs.Pick(at + 1, s.GetBarCount() - 1), t = cs.Pick(0, s.GetTrackCount() - 1);
                for (int n = 0;; ++n) {
                    CBarItem* item = NthItem(s.GetTrkBar(t, b), n);
                    if (!item) break;
                    if (item->TypeCode() != CNote::kType || item->IsRemoved()) continue;
                    s.GetTrkBar(t, b)->SetCurrent();
                    ASSERT_NE(addMark(static_cast<CNote*>(item), {1, 9}), nullptr);
                    changed = 1;
                    break;
                }
            }
            if (step % 2 == 0) ASSERT_NE(s.InsertBar(at), nullptr);
            else s.DeleteBar(at);
            for (int b = 0; b < s.GetBarCount(); ++b) {
                const int want = LongestSpanOfItems(s, b);
                ASSERT_EQ(rec::Get<std::int16_t>(s.GetBar(b), CBar::kLongestItemSpan), want)
                    << "seed " << seed << " step " << step << " bar " << b;
                if (want > 1) ++spanning;
            }
            const int newRuns = step % 2 == 0 ? s.GetTrackCount() : 0;
            EXPECT_LE(s.runsRead, newRuns + RunsWithClefsOrKeys(s) + changed) << "seed " << seed << " step " << step;
            unwalked += s.GetTrackCount() * bars - s.runsRead;
        }
        // A spanning mark changed in place (its run keeps its length), then the whole score
        // recalculated: the next bar edit reads that run again and takes the new span.
        bool changedInPlace = false;
        for (int b = 1; b < s.GetBarCount() && !changedInPlace; ++b)
            for (int t = 0; t < s.GetTrackCount() && !changedInPlace; ++t)
                trkbar::ForEachLiveItem(s.GetTrkBar(t, b), [&](CBarItem* item) {
                    if (changedInPlace || item->TypeCode() != CNote::kType) return;
                    auto* note = static_cast<CNote*>(item);
                    for (int i = 0; i < note->MarkCount() && !changedInPlace; ++i) {
                        NoteMark* m = note->GetMark(i);
                        if (m->Code() > 1 || m->Size() < 46) continue;
                        m->SetWord(44, std::int16_t(m->GetWord(44) + 4));
                        changedInPlace = true;
                    }
                });
        ASSERT_TRUE(changedInPlace) << "seed " << seed;
        s.RecalcBars(false);
        ASSERT_NE(s.InsertBar(0), nullptr);
        for (int b = 0; b < s.GetBarCount(); ++b)
            ASSERT_EQ(rec::Get<std::int16_t>(s.GetBar(b), CBar::kLongestItemSpan), LongestSpanOfItems(s, b))
                << "seed " << seed << ", after the change in place, bar " << b;
        // Read back from its file, the score's first bar insertion takes the notes of the
        // read's recalculation, which read every run: it reads only the new bar's runs and the
        // runs with clefs or key signatures.
        ScoreFileDoc saved, d;
        CMemFile file(ScoreFile::WriteToBytes(s, saved));
        CScore read(&cs.doc);
        const fw::ScopedGlobal<CScore*> readOwned(cs.doc.score, &read);
        ASSERT_TRUE(ScoreFile::Open(read, d, file)) << "seed " << seed;
        ASSERT_NE(read.InsertBar(read.GetBarCount() / 2), nullptr) << "seed " << seed;
        EXPECT_LE(read.runsRead, read.GetTrackCount() + RunsWithClefsOrKeys(read)) << "seed " << seed;
        for (int b = 0; b < read.GetBarCount(); ++b)
            ASSERT_EQ(rec::Get<std::int16_t>(read.GetBar(b), CBar::kLongestItemSpan), LongestSpanOfItems(read, b))
                << "seed " << seed << ", read back, bar " << b;
    }
    // Marks did make bars span others, and the edits left most runs unread.
    EXPECT_GT(spanning, 100) << spanning;
    EXPECT_GT(unwalked, 1000) << unwalked;
}

// A mark of code 0 or 1 spanning 1 to 5 bars on a third of the notes; a key signature or a clef
// in some runs.
void AddSpansKeysAndClefs(CrowdedScore& cs) {
    CScore& s = *cs.score;
    for (int t = 0; t < s.GetTrackCount(); ++t)
        for (int b = 0; b < s.GetBarCount(); ++b) {
            for (int n = 0;; ++n) {
                CTrkBar* tb = s.GetTrkBar(t, b);
                CBarItem* item = NthItem(tb, n);
                if (!item) break;
                if (item->TypeCode() != CNote::kType || item->IsRemoved() || cs.Pick(0, 2) != 0) continue;
                tb->SetCurrent();
                ASSERT_NE(AddSpanMark(static_cast<CNote*>(item), cs.Pick(0, 1), cs.Pick(1, 5)), nullptr);
            }
            if (cs.Pick(0, 19) == 0) {
                CBarItem* key = s.GetTrkBar(t, b)->NewItem(CKeySig::kTypeCode, 0);
                ASSERT_NE(key, nullptr);
                rec::Put<std::uint8_t>(key, CKeySig::kKey, std::uint8_t(cs.Pick(0, 14)));
            }
            if (cs.Pick(0, 29) == 0) { ASSERT_NE(s.GetTrkBar(t, b)->NewItem(CClef::kTypeCode, 0), nullptr); }
        }
}

// A layout from a late system (as after a click that runs it over) walks the runs from there
// to measure the bars for the plan, then recalculates from the system before: the second walk
// takes what the first read of every run without a clef or key signature. Between layouts a
// note's spanning mark is changed in place (its run keeps its block and length), each time to
// a span longer than any other mark's, and the score laid out again from a system at or before
// that bar, or a bar put in at the start (whose walk takes the notes of bar edits). After each,
// every bar's longest item span is what its items give now, and the changed bar's is the new
// span: nothing one pass noted is taken by the next pass or by the bar edit after it.
TEST(LargeScorePathTest, ALayoutAfterAMarkChangedInPlaceGivesEveryBarTheLongestSpanOfItsItems) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    int layouts = 0, edits = 0;
    for (unsigned seed = 11; seed <= 16; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        ASSERT_NO_FATAL_FAILURE(AddSpansKeysAndClefs(cs));
        ASSERT_TRUE(s.RecalcLayout(0)) << "seed " << seed;
        const auto spansAsTheItemsGive = [&](const std::string& when) {
            for (int b = 0; b < s.GetBarCount(); ++b)
                ASSERT_EQ(rec::Get<std::int16_t>(s.GetBar(b), CBar::kLongestItemSpan), LongestSpanOfItems(s, b))
                    << "seed " << seed << ", " << when << ", bar " << b;
        };
        spansAsTheItemsGive("first layout");
        if (s.GetLineCount() < 3) continue;
        for (int step = 0; step < 8; ++step) {
            const std::string when = "step " + std::to_string(step);
            // A note's spanning mark in a bar of the third system or later, set in place to
            // 6 + step bars: longer than every mark before it.
            const int newSpan = 6 + step;
            const int fromBar = s.GetLine(2)->GetFirstBarIndex();
            int changedBar = -1;
            for (int tries = 0; tries < 64 && changedBar < 0; ++tries) {
                const int b = cs.Pick(fromBar, s.GetBarCount() - 1), t = cs.Pick(0, s.GetTrackCount() - 1);
                trkbar::ForEachLiveItem(s.GetTrkBar(t, b), [&](CBarItem* item) {
                    if (changedBar >= 0 || item->TypeCode() != CNote::kType) return;
                    auto* note = static_cast<CNote*>(item);
                    for (int i = 0; i < note->MarkCount(); ++i) {
                        NoteMark* m = note->GetMark(i);
                        if (m->Code() > 1 || m->Size() < 46) continue;
                        m->SetWord(44, std::int16_t(newSpan));
                        changedBar = b;
                        return;
                    }
                });
            }
            ASSERT_GE(changedBar, 0) << "seed " << seed << ", " << when;
            if (step % 2 == 0) {
                // Laid out from a system at or before the changed bar, two systems in at least.
                int last = 2;
                while (last + 1 < s.GetLineCount() && s.GetLine(last + 1)->GetFirstBarIndex() <= changedBar) ++last;
                const int system = cs.Pick(2, last);
                const int firstBar = s.GetLine(system)->GetFirstBarIndex();
                ASSERT_TRUE(s.RecalcLayout(system)) << "seed " << seed << ", " << when;
                spansAsTheItemsGive(when + ", laid out from system " + std::to_string(system));
                EXPECT_EQ(rec::Get<std::int16_t>(s.GetBar(changedBar), CBar::kLongestItemSpan), newSpan)
                    << "seed " << seed << ", " << when;
                // The pass's last walk read no run from the system on (which its first walk
                // read) but those with clefs or key signatures.
                EXPECT_LE(s.runsRead, s.GetTrackCount() * firstBar + RunsWithClefsOrKeys(s))
                    << "seed " << seed << ", " << when;
                EXPECT_LT(s.runsRead, s.GetTrackCount() * s.GetBarCount()) << "seed " << seed << ", " << when;
                ++layouts;
            } else {
                ASSERT_NE(s.InsertBar(0), nullptr) << "seed " << seed << ", " << when;
                ++changedBar;
                spansAsTheItemsGive(when + ", a bar put in at the start");
                EXPECT_EQ(rec::Get<std::int16_t>(s.GetBar(changedBar), CBar::kLongestItemSpan), newSpan)
                    << "seed " << seed << ", " << when;
                ++edits;
            }
        }
    }
    EXPECT_GT(layouts, 12);
    EXPECT_GT(edits, 12);
}

// A layout pass's first walk reads again only the runs that changed since the last pass's first
// walk read them, in place or grown, and those with clefs or key signatures; each bar still
// gets the longest span of its items.
TEST(LargeScorePathTest, ALayoutReadsAgainOnlyTheRunsChangedSinceTheLastLayoutAndThoseWithClefsOrKeys) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    const auto holdsClefOrKey = [](CTrkBar* tb) {
        bool found = false;
        for (int n = 0; !found; ++n) {
            CBarItem* item = NthItem(tb, n);
            if (!item) break;
            found = item->TypeCode() == CClef::kTypeCode || item->TypeCode() == CKeySig::kTypeCode;
        }
        return found;
    };
    int checked = 0;
    for (unsigned seed = 21; seed <= 26; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        ASSERT_NO_FATAL_FAILURE(AddSpansKeysAndClefs(cs));
        // The layouts' own writes (beam ends, the marks' placement) change runs in place, and the
        // next layout reads those again; they come to rest within a few layouts, after which a
        // layout with nothing changed reads only the runs with clefs or key signatures.
        const int withClefsOrKeys = RunsWithClefsOrKeys(s);
        int layouts = 0;
        do {
            ASSERT_TRUE(s.RecalcLayout(0)) << "seed " << seed;
        } while (s.passRunsRead > withClefsOrKeys && ++layouts < 6);
        ASSERT_TRUE(s.RecalcLayout(0)) << "seed " << seed;
        EXPECT_EQ(s.passRunsRead, withClefsOrKeys) << "seed " << seed;
        // A spanning mark set in place to 12 bars in one run without a clef or key signature, and
        // a mark added to a note of another (its run grows).
        CTrkBar* inPlace = nullptr;
        CTrkBar* grown = nullptr;
        for (int tries = 0; tries < 400 && !(inPlace && grown); ++tries) {
            CTrkBar* tb = s.GetTrkBar(cs.Pick(0, s.GetTrackCount() - 1), cs.Pick(0, s.GetBarCount() - 1));
            if (tb == inPlace || tb == grown || holdsClefOrKey(tb)) continue;
            for (int n = 0;; ++n) {
                CBarItem* item = NthItem(tb, n);
                if (!item) break;
                if (item->TypeCode() != CNote::kType || item->IsRemoved()) continue;
                auto* note = static_cast<CNote*>(item);
                if (!inPlace) {
                    for (int i = 0; i < note->MarkCount() && !inPlace; ++i) {
                        NoteMark* m = note->GetMark(i);
                        if (m->Code() > 1 || m->Size() < 46) continue;
                        m->SetWord(44, 12);
                        inPlace = tb;
                    }
                    if (inPlace == tb) break;
                } else if (!grown) {
                    tb->SetCurrent();
                    ASSERT_NE(AddSpanMark(note, 1, 2), nullptr);
                    grown = tb;
                    break;
                }
            }
        }
        if (!inPlace || !grown) continue;
        ASSERT_TRUE(s.RecalcLayout(0)) << "seed " << seed;
        EXPECT_EQ(s.passRunsRead, withClefsOrKeys + 2) << "seed " << seed;
        for (int b = 0; b < s.GetBarCount(); ++b)
            ASSERT_EQ(rec::Get<std::int16_t>(s.GetBar(b), CBar::kLongestItemSpan), LongestSpanOfItems(s, b))
                << "seed " << seed << ", bar " << b;
        EXPECT_EQ(rec::Get<std::int16_t>(s.GetBar(inPlace->GetBarIndex()), CBar::kLongestItemSpan), 12) << "seed " << seed;
        ++checked;
    }
    EXPECT_GT(checked, 3);
}

// The runs a read noted, printed in the idle turns after the open, leave the first layout as it
// is without them, while its first walk reads only the runs with clefs or key signatures: the
// rest it takes by their prints. Between the read and the printing a note's spanning mark is
// set in place to 12 bars (longer than any other's), as an edit may change a run after the read
// noted it: that run is left unprinted, read, and its bar spans 12 bars.
TEST(LargeScorePathTest, RunsPrintedInTheIdleTurnsAfterAReadLeaveTheFirstLayoutAsWithoutThem) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    int checked = 0;
    for (unsigned seed = 31; seed <= 36; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        ASSERT_NO_FATAL_FAILURE(AddSpansKeysAndClefs(cs));
        ASSERT_TRUE(s.RecalcLayout(0)) << "seed " << seed;
        ScoreFileDoc saved;
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(s, saved);
        struct Laid {
            std::vector<std::uint8_t> records;
            int runsRead = 0, runs = 0, clefsOrKeys = 0, turns = 0, changedBar = -1, bars = 0;
        };
        // Read back, the mark set in place, the runs printed ahead or not, then laid out whole.
        const auto readAndLayOut = [&](bool printAhead, Laid& laid) {
            ScoreFileDoc d;
            CMemFile file(bytes);
            CScore read(&cs.doc);
            const fw::ScopedGlobal<CScore*> readOwned(cs.doc.score, &read);
            ASSERT_TRUE(ScoreFile::Open(read, d, file)) << "seed " << seed;
            // The first note with a spanning mark from the middle bar on, in a run without a
            // clef or key signature.
            for (int b = read.GetBarCount() / 2; b < read.GetBarCount() && laid.changedBar < 0; ++b)
                for (int t = 0; t < read.GetTrackCount() && laid.changedBar < 0; ++t) {
                    CTrkBar* tb = read.GetTrkBar(t, b);
                    bool clefOrKey = false;
                    for (int n = 0; !clefOrKey; ++n) {
                        CBarItem* item = NthItem(tb, n);
                        if (!item) break;
                        clefOrKey = item->TypeCode() == CClef::kTypeCode || item->TypeCode() == CKeySig::kTypeCode;
                    }
                    if (clefOrKey) continue;
                    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                        if (laid.changedBar >= 0 || item->TypeCode() != CNote::kType) return;
                        auto* note = static_cast<CNote*>(item);
                        for (int i = 0; i < note->MarkCount() && laid.changedBar < 0; ++i) {
                            NoteMark* m = note->GetMark(i);
                            if (m->Code() > 1 || m->Size() < 46) continue;
                            m->SetWord(44, 12);
                            laid.changedBar = b;
                        }
                    });
                }
            // A turn of no milliseconds prints a few bars' runs and goes on at the next.
            if (printAhead) {
                while (read.PrintNotedRunsAhead(0)) ++laid.turns;
                EXPECT_FALSE(read.PrintNotedRunsAhead(1000)) << "seed " << seed;
            }
            laid.bars = read.GetBarCount();
            ASSERT_TRUE(read.RecalcLayout(0)) << "seed " << seed;
            laid.runsRead = read.passRunsRead;
            laid.clefsOrKeys = RunsWithClefsOrKeys(read);
            for (int t = 0; t < read.GetTrackCount(); ++t)
                for (int b = 0; b < read.GetBarCount(); ++b) laid.runs += read.GetTrkBar(t, b)->GetItems() ? 1 : 0;
            for (int b = 0; b < read.GetBarCount(); ++b)
                ASSERT_EQ(rec::Get<std::int16_t>(read.GetBar(b), CBar::kLongestItemSpan), LongestSpanOfItems(read, b))
                    << "seed " << seed << (printAhead ? ", printed ahead" : "") << ", bar " << b;
            if (laid.changedBar >= 0)
                EXPECT_EQ(rec::Get<std::int16_t>(read.GetBar(laid.changedBar), CBar::kLongestItemSpan), 12) << "seed " << seed;
            recordtest::AppendScoreRecords(laid.records, read);
        };
        Laid plain, ahead;
        ASSERT_NO_FATAL_FAILURE(readAndLayOut(false, plain));
        ASSERT_NO_FATAL_FAILURE(readAndLayOut(true, ahead));
        ASSERT_GE(ahead.changedBar, 0) << "seed " << seed;
        EXPECT_TRUE(ahead.records == plain.records) << "seed " << seed;
        // Without the prints the first walk reads every run; with them the runs with clefs or key
        // signatures and the one changed after the read.
        EXPECT_EQ(plain.runsRead, plain.runs) << "seed " << seed;
        EXPECT_EQ(ahead.runsRead, ahead.clefsOrKeys + 1) << "seed " << seed;
        if (ahead.bars > 8) EXPECT_GT(ahead.turns, 0) << "seed " << seed;
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

// Bars crowded with notes and rests of every length in several voices, tuplets, grace notes and
// short (pickup) bars; `plain` makes each measure of a bar's contents walk every track.
struct RhythmScore {
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    std::mt19937 rng;

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    CScore* ownScore = nullptr;  // the document's own, given back before the document goes

    ~RhythmScore() {
        if (ownScore) doc.score = ownScore;
        score.reset();
    }

    // `documentsOwn`: the score is the document's own, so that its page passes lay it out.
    RhythmScore(unsigned seed, bool plain, int bars = 8, bool documentsOwn = false) : rng(seed) {
        doc.SetScoreSize(100);
        score = std::make_unique<CScore>(&doc);
        if (documentsOwn) {
            ownScore = doc.score;
            doc.score = score.get();
        }
        score->wholeScorePasses = plain;
        EXPECT_TRUE(score->BuildSkeleton(bars, Pick(2, 12)));
        score->Reindex();
        for (int b = 0; b < score->GetBarCount(); ++b) {
            if (Pick(0, 3) == 0) score->GetBar(b)->SetBarFlag(CBar::kShortBarBit, true);
            for (int t = 0; t < score->GetTrackCount(); ++t)
                for (int n = Pick(0, 9); n > 0; --n) AddItem(score->GetTrkBar(t, b));
        }
        LayOutWhole(*score);
    }

    void AddItem(CTrkBar* tb) {
        const int kind = Pick(0, 9);
        const int time = Pick(0, 15) * 120;
        if (kind >= 8) {
            CBarItem* tuplet = tb->NewItem(31, time);
            if (!tuplet) return;
            rec::Put<std::uint8_t>(tuplet, 38, std::uint8_t(Pick(2, 7)));
            rec::Put<std::uint8_t>(tuplet, 39, std::uint8_t(Pick(1, 4)));
            return;
        }
        auto* item = static_cast<CRawHead*>(tb->NewItem(kind < 5 ? CNote::kType : CRest::kType, time));
        if (!item) return;
        item->SetNoteValue(Pick(0, 6));
        if (kind < 5) {
            auto* note = static_cast<CNote*>(item);
            note->SetHeadCountField(1);
            note->Head(0)->SetPosition(Pick(-12, 12));
            if (Pick(0, 5) == 0) rec::Put<std::uint8_t>(item, 18, std::uint8_t(rec::Get<std::uint8_t>(item, 18) | 0x02));
        }
        if (Pick(0, 5) == 0) rec::Put<std::uint8_t>(item, 16, std::uint8_t(Pick(1, 3)));
        if (Pick(0, 3) == 0) item->SetFlagsB(std::uint8_t((item->FlagsB() & 0x1F) | (Pick(1, 3) << 5)));
    }
};

// The records of the score after its layout and after each added item with its bar respaced;
// `changed` counts the respacings that changed the bar's contents length.
std::vector<std::vector<std::uint8_t>> RunRhythmSeries(unsigned seed, bool plain, int* changed) {
    // Each run starts from clean globals and classes: nothing of the run before reaches it.
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    RhythmScore r(seed, plain);
    CScore& s = *r.score;
    std::vector<std::vector<std::uint8_t>> out(1);
    recordtest::AppendScoreRecords(out.back(), s);
    for (int step = 0; step < 3 * s.GetBarCount(); ++step) {
        const int b = r.Pick(0, s.GetBarCount() - 1);
        const int t = r.Pick(0, s.GetTrackCount() - 1);
        const int before = s.GetBar(b)->GetContentLength();
        r.AddItem(s.GetTrkBar(t, b));
        const bool done = s.GetBar(b)->Respace();
        out.emplace_back(1, std::uint8_t(done));
        recordtest::AppendScoreRecords(out.back(), s);
        if (s.GetBar(b)->GetContentLength() != before) ++*changed;
    }
    return out;
}

// A bar's respacing keeps each track's share of its contents over the tracks' timing passes,
// measuring again only the track that changed: after each item added and its bar respaced,
// every record is as when each measure walks every track.
TEST(LargeScorePathTest, RespacingWithKeptContentSharesMatchesMeasuringEveryTrack) {
    int changed = 0, unused = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const auto kept = RunRhythmSeries(seed, false, &changed);
        const auto plain = RunRhythmSeries(seed, true, &unused);
        ASSERT_EQ(kept.size(), plain.size());
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const auto& x = kept[k];
            const auto& y = plain[k];
            std::size_t at = 0;
            while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
            ASSERT_TRUE(x == y) << "seed " << seed << " step " << k << ": first difference at byte " << at;
        }
    }
    // The bars' contents really were measured again in the timing passes.
    EXPECT_GT(changed, 50);
}

// Building by appending bars while notes go into the bars before: a note that lengthens a bar
// moves the start of every bar after it, which the appended bars' passes, starting near the
// end, must not take from before. After each step every record (the bars' start ticks among
// them), the tempo map and the duration are as with the whole passes.
std::vector<std::vector<std::uint8_t>> RunAppendSeries(unsigned seed, bool plain, int* lengthened, int* partial) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    // Odd seeds wrap bars automatically (an overfull system lays the score out again), even
    // ones do not.
    g_preferences.SetByte(Preferences::kWrap, seed % 2);
    RhythmScore r(seed, plain, 40, true);
    CScore& s = *r.score;
    std::vector<std::vector<std::uint8_t>> out;
    for (int step = 0; step < 40; ++step) {
        if (r.Pick(0, 1) == 0) {
            for (int k = r.Pick(1, 3); k > 0; --k) EXPECT_NE(s.AppendBar(false), nullptr);
        } else {
            const int b = r.Pick(0, s.GetBarCount() - 1);
            const int before = s.GetBar(b)->GetLength();
            for (int k = r.Pick(1, 4); k > 0; --k) r.AddItem(s.GetTrkBar(r.Pick(0, s.GetTrackCount() - 1), b));
            s.UpdateBarLayout(b);
            if (s.GetBar(b)->GetLength() != before) ++*lengthened;
        }
        out.emplace_back();
        recordtest::AppendScoreRecords(out.back(), s);
        for (int i = 0; i < s.tempoMap.Count(); ++i) {
            const TempoMap::Entry m = s.tempoMap.Get(i);
            for (std::int32_t v : {std::int32_t(m.bar), m.time, m.tempo, m.marked})
                out.back().insert(out.back().end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
        }
        const std::uint32_t duration = s.scoreDuration;
        out.back().insert(out.back().end(), reinterpret_cast<const std::uint8_t*>(&duration), reinterpret_cast<const std::uint8_t*>(&duration) + 4);
    }
    *partial += s.partialRecalcs;
    return out;
}

TEST(LargeScorePathTest, AppendingAfterBarsGrewLongerMatchesWholeScorePasses) {
    int lengthened = 0, partial = 0, unused = 0, ignored = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const auto quick = RunAppendSeries(seed, false, &lengthened, &partial);
        const auto whole = RunAppendSeries(seed, true, &ignored, &unused);
        ASSERT_EQ(quick.size(), whole.size());
        for (std::size_t k = 0; k < quick.size(); ++k) {
            std::size_t at = 0;
            while (at < quick[k].size() && at < whole[k].size() && quick[k][at] == whole[k][at]) ++at;
            ASSERT_TRUE(quick[k] == whole[k]) << "seed " << seed << " step " << k << ": first difference at byte " << at;
        }
    }
    // Bars did grow longer, and the appends did take the shorter passes.
    EXPECT_GT(lengthened, 20) << lengthened;
    EXPECT_GT(partial, 100) << partial;
}

}  // namespace

// Reading maps the fonts of only the runs the reader found holding a font reference: every
// record, the font table and every reference come out as when the mapping walks every run. The
// files name a face not installed here, an entry of the music font (which the mapping renames),
// faces without an entry, sizes of 0 and letter marks (which take their track's font).
TEST(LargeScorePathTest, ReadingMapsOnlyTheRunsWithFontsAsTheWalkOfEveryRun) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    InitDrawing();
    ASSERT_GE(GetFontList()->GetCount(), 6);
    struct Case {
        const char* what;
        unsigned seed;
        const char* renamed;  // the name the file's first table entry takes, or null
    };
    const Case cases[] = {
        {"faces as saved", 1, nullptr},
        {"an entry of the music font", 2, CFontArray::kMusicFontName},
        {"a face not installed here", 3, "No Such Face Here"},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        CZelDoc doc;
        CScore score(&doc);
        ASSERT_TRUE(score.BuildSkeleton(6, 3));
        score.Reindex();
        for (int t = 0; t < score.GetTrackCount(); ++t) {
            // The last track's font has no size: it takes the score's staff-label font when asked.
            rec::Put(score.GetTrack(t), CTrack::kFont, FontRef{std::uint16_t(t + 1), std::uint16_t(t + 1 < score.GetTrackCount() ? 10 : 0), 0, 0});
            for (int b = 0; b < score.GetBarCount(); ++b)
                for (int n = pick(0, 3); n > 0; --n) {
                    CTrkBar* tb = score.GetTrkBar(t, b);
                    tb->SetCurrent();
                    auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, pick(0, 3) * 480));
                    if (!note) continue;
                    note->SetHeadCountField(1);
                    for (int m = pick(-2, 2); m > 0; --m) {
                        const int codes[] = {101, 107, 250, 110, 23};
                        const int code = codes[pick(0, 4)];
                        std::vector<std::uint8_t> bytes(std::size_t(NoteMark::ClassSize(code)) + 8, 0);
                        auto* mark = reinterpret_cast<NoteMark*>(bytes.data());
                        mark->Init(code);
                        mark->SetCode(std::uint8_t(code));
                        mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
                        mark->SetFlags(pick(0, 4) == 0 ? 0x01 : 0);
                        const std::uint16_t faces[] = {0, 2, 3, 5, 60000, FontRef::kNoFace};
                        if (mark->Size() >= NoteMark::kFont + 6)
                            mark->SetFont(FontRef{faces[pick(0, 5)], std::uint16_t(pick(0, 1) * 14), 0, 0});
                        note = static_cast<CNote*>(note->AddMark(*mark));
                        ASSERT_NE(note, nullptr) << c.what;
                    }
                }
        }
        score.textFont1 = FontRef{3, 0, 1, 0};
        score.textFont2 = FontRef{60000, 12, 0, 0};
        ScoreFileDoc saved;
        saved.fontMap.musicFace = g_draw.defaultMusicFontRef.face;
        saved.titles[0].lines[0].font = FontRef{2, 0, 0, 0};
        std::vector<std::uint8_t> file = ScoreFile::WriteToBytes(score, saved);
        if (c.renamed) {
            const char tag[] = "FNTS";
            const auto at = std::search(file.begin(), file.end(), tag, tag + 4) - file.begin();
            ASSERT_LT(std::size_t(at), file.size()) << c.what;
            char* name = reinterpret_cast<char*>(&file[std::size_t(at) + 10 + 2]);
            std::memset(name, 0, CFontArray::kNameSize);
            std::strncpy(name, c.renamed, CFontArray::kNameSize - 1);
        }

        struct Read {
            CScore score;
            ScoreFileDoc doc;
            std::vector<std::uint8_t> records;
            explicit Read(CZelDoc* zdoc) : score(zdoc) {}
        };
        const auto read = [&](bool everyRun) {
            auto r = std::make_unique<Read>(&doc);
            fw::ScopedGlobal<bool> walk(g_scoreFile.mapEveryRun, everyRun);
            CMemFile in(file);
            EXPECT_TRUE(ScoreFile::Open(r->score, r->doc, in)) << c.what;
            recordtest::AppendScoreRecords(r->records, r->score);
            CFontArray* table = r->score.GetFontArray();
            for (int n = 0; n < table->Count(); ++n) {
                const std::string entry = std::to_string(table->IdAt(n)) + " " + table->NameAt(n) + ";";
                r->records.insert(r->records.end(), entry.begin(), entry.end());
            }
            const auto take = [&](const auto& v) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
                r->records.insert(r->records.end(), p, p + sizeof v);
            };
            for (const FontRef* f : {&r->score.textFont1, &r->score.textFont2, &r->score.textFont3, &r->score.chordFrameFont,
                                     &r->score.textFont5, &r->score.staffLabelFont, &r->score.timecodeFont})
                take(*f);
            for (const TitleBlock& block : r->doc.titles)
                for (const auto& line : block.lines) take(line.font);
            take(r->doc.fontMap);
            return r;
        };
        const auto whole = read(true), quick = read(false);
        EXPECT_EQ(quick->records, whole->records) << c.what;

        // Some runs hold marks and some hold none, or the comparison shows nothing.
        int holding = 0, runs = 0;
        for (int t = 0; t < quick->score.GetTrackCount(); ++t)
            for (int b = 0; b < quick->score.GetBarCount(); ++b, ++runs) {
                CTrkBar* tb = quick->score.GetTrkBar(t, b);
                bool marked = false;
                trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
                    marked = item->TypeCode() == CNote::kType && static_cast<CRawHead*>(item)->MarkCount() > 0;
                    return !marked;
                });
                holding += marked;
            }
        EXPECT_GT(holding, 0) << c.what;
        EXPECT_LT(holding, runs) << c.what;
    }
}

// The changes a pagination makes to a system between two measures of its staves: after each,
// the extents kept from before the change, and the rectangles handed out with them, are those
// the walk of the staff's items gives.
TEST(LargeScorePathTest, StaffExtentsKeptThroughAPaginationMatchTheWalkOfTheItems) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Change {
        const char* name;
        std::function<void(CLine*)> apply;
    };
    const Change changes[] = {
        {"nothing", [](CLine*) {}},
        // Down the page by a whole number of view units and up by a fraction of one (some
        // items' rectangles stand where they stand whatever the staff's height).
        {"moved down", [](CLine* line) { line->SetTopOffset(line->GetTopOffset() + 240); }},
        {"moved up a little", [](CLine* line) { line->SetTopOffset(line->GetTopOffset() - 7); }},
        // The staves moved apart: the beams reaching the staff above follow.
        {"second staff spacing",
         [](CLine* line) { line->SetStaffSpacing(1, line->GetStaff(1)->GetSpacing() + 300); }},
        {"last staff pulled up",
         [](CLine* line) {
             const int last = line->GetStaffArray()->GetCount() - 1;
             line->SetStaffSpacing(last, line->GetStaff(last)->GetSpacing() - 200);
         }},
        {"first staff hidden", [](CLine* line) { line->GetStaff(0)->SetShown(false); }},
        {"second staff hidden", [](CLine* line) { line->GetStaff(1)->SetShown(false); }},
        {"treble staff given a bass clef", [](CLine* line) { line->GetStaff(0)->SetClef(2); }},
        // Laid out narrower on its page: every bar justified again.
        {"narrower",
         [](CLine* line) {
             line->SetRightIndent(line->GetRightIndent() - 1440);
             line->Relayout();
         }},
        // First on its page: the bar numbers of the first system of a page show.
        {"first on its page",
         [](CLine* line) { line->SetLayoutFlags(std::uint8_t(line->GetLayoutFlags() ^ CLine::kFirstOnPageBit)); }},
    };
    int reaching = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (const Change& change : changes) {
            CrowdedScore cs(seed);
            CScore& s = *cs.score;
            StaffExtents kept;
            for (int k = 0; k < s.GetLineCount(); ++k) {
                CLine* line = s.GetLine(k);
                const int n = line->GetStaffArray()->GetCount();
                // Some items read the staff earlier work left current: each measure starts from
                // none.
                kept.Check(*line);
                std::vector<RECT> rects;
                for (int i = 0; i < n; ++i) {
                    g_model.currentStaff = nullptr;
                    kept.Extent(*line, *line->GetStaff(i), &rects);
                }
                change.apply(line);
                line->PlaceStaves();
                kept.Check(*line);
                for (int i = 0; i < n; ++i) {
                    CStaff* staff = line->GetStaff(i);
                    if (!staff->IsShown()) continue;
                    // Every other staff after earlier work that left another system's staff
                    // current.
                    CStaff* const earlier = i % 2 ? nullptr : s.GetLine((k + 1) % s.GetLineCount())->GetStaff(0);
                    std::vector<RECT> walked, given;
                    g_model.currentStaff = earlier;
                    const RECT w = line->MeasureStaffExtent(*staff, &walked);
                    CStaff* const left = g_model.currentStaff;
                    g_model.currentStaff = earlier;
                    const RECT g = kept.Extent(*line, *staff, &given);
                    // The staff the walk leaves current is left current.
                    EXPECT_EQ(g_model.currentStaff, left);
                    const std::string where =
                        std::string(change.name) + ", seed " + std::to_string(seed) + ", system " + std::to_string(k) + ", staff " + std::to_string(i);
                    ASSERT_EQ(g.top, w.top) << where;
                    ASSERT_EQ(g.bottom, w.bottom) << where;
                    ASSERT_EQ(given.size(), walked.size()) << where;
                    for (std::size_t r = 0; r < walked.size(); ++r) {
                        ASSERT_EQ(given[r].left, walked[r].left) << where << ", rectangle " << r;
                        ASSERT_EQ(given[r].top, walked[r].top) << where << ", rectangle " << r;
                        ASSERT_EQ(given[r].right, walked[r].right) << where << ", rectangle " << r;
                        ASSERT_EQ(given[r].bottom, walked[r].bottom) << where << ", rectangle " << r;
                    }
                    // The staff's notes reach beyond its band (the first rectangle).
                    if (w.top < walked.front().top || w.bottom > walked.front().bottom) ++reaching;
                }
            }
        }
    }
    // The notes far above and below their staves really were measured.
    EXPECT_GT(reaching, 100);
}

// The rectangles of a kept measure are looked at where they are kept: those of every staff,
// taken as each staff was measured, are still its walk's after the staves of every later system
// added theirs to the same room (which grows, and moves, many times over). A system not checked
// is walked into the room the caller gives.
TEST(LargeScorePathTest, KeptRectanglesStayTheWalksWhileLaterStavesAreMeasured) {
    const auto SameRect = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        StaffExtents kept;
        struct Held {
            int system, staff;
            StaffExtents::Rects rects;
        };
        std::vector<Held> held;
        std::vector<RECT> room;
        for (int k = 0; k < s.GetLineCount(); ++k) {
            CLine* line = s.GetLine(k);
            const bool checked = k % 2 == 0;
            if (checked) kept.Check(*line);
            for (int i = 0; i < line->GetStaffArray()->GetCount(); ++i) {
                StaffExtents::Rects rects;
                g_model.currentStaff = nullptr;
                kept.Extent(*line, *line->GetStaff(i), rects, room);
                EXPECT_EQ(rects.InRoom(), !checked) << "seed " << seed << ", system " << k;
                std::vector<RECT> walked;
                g_model.currentStaff = nullptr;
                line->MeasureStaffExtent(*line->GetStaff(i), &walked);
                // Walked into the room: the walk's there now (the next walk into it replaces them).
                if (!checked) EXPECT_TRUE(std::equal(rects.begin(), rects.end(), walked.begin(), walked.end(), SameRect));
                else held.push_back({k, i, rects});
            }
        }
        ASSERT_FALSE(held.empty());
        for (const Held& h : held) {
            CLine* line = s.GetLine(h.system);
            std::vector<RECT> walked;
            g_model.currentStaff = nullptr;
            line->MeasureStaffExtent(*line->GetStaff(h.staff), &walked);
            EXPECT_TRUE(std::equal(h.rects.begin(), h.rects.end(), walked.begin(), walked.end(), SameRect))
                << "seed " << seed << ", system " << h.system << ", staff " << h.staff;
        }
    }
}

// The staves of a system walked under one check share the bars' x scales the first walk looked
// up; a check of another system in between, or of the same one after its bars were justified
// again, leaves none of them to the walks after it: every staff measures as its own walk does.
TEST(LargeScorePathTest, StavesWalkedUnderOneCheckShareOnlyTheirOwnSystemsBarScales) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    int compared = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        if (s.GetLineCount() < 2) continue;
        StaffExtents kept;
        const auto compare = [&](CLine* line, int i, const char* when) {
            CStaff* staff = line->GetStaff(i);
            if (!staff->IsShown()) return;
            std::vector<RECT> walked, given;
            g_model.currentStaff = nullptr;
            const RECT w = line->MeasureStaffExtent(*staff, &walked);
            g_model.currentStaff = nullptr;
            const RECT g = kept.Extent(*line, *staff, &given);
            const std::string where = std::string(when) + ", seed " + std::to_string(seed) + ", system " +
                                      std::to_string(line->GetIndex()) + ", staff " + std::to_string(i);
            EXPECT_EQ(g.top, w.top) << where;
            EXPECT_EQ(g.bottom, w.bottom) << where;
            ASSERT_EQ(given.size(), walked.size()) << where;
            for (std::size_t r = 0; r < walked.size(); ++r) {
                EXPECT_EQ(given[r].left, walked[r].left) << where << ", rectangle " << r;
                EXPECT_EQ(given[r].right, walked[r].right) << where << ", rectangle " << r;
            }
            ++compared;
        };
        for (int k = 0; k + 1 < s.GetLineCount(); ++k) {
            CLine* line = s.GetLine(k);
            CLine* next = s.GetLine(k + 1);
            const int n = line->GetStaffArray()->GetCount();
            kept.Check(*line);
            compare(line, 0, "first staff");
            // The next system checked and walked, then this one again as it was.
            kept.Check(*next);
            compare(next, 0, "the next system between");
            kept.Check(*line);
            for (int i = 1; i < n; ++i) compare(line, i, "after the next system");
        }
        // Justified narrower between two staves' walks: the bars stand elsewhere.
        CLine* line = s.GetLine(0);
        kept.Check(*line);
        compare(line, 0, "before justifying");
        line->SetRightIndent(line->GetRightIndent() - 1440);
        line->Relayout();
        kept.Check(*line);
        for (int i = 1; i < line->GetStaffArray()->GetCount(); ++i) compare(line, i, "justified narrower");
    }
    EXPECT_GT(compared, 50);
}

// The walk of a staff's items as MeasureStaffExtent makes it, each item measured on its own with
// nothing held from one item or bar to the next: the rectangles the walk hands out after the
// staff's band.
std::vector<RECT> EachItemMeasuredAlone(CScore& s, CLine& line, CStaff& staff) {
    std::vector<RECT> rects;
    const int ls = staff.GetLineSpacing();
    const bool firstShown = staff.GetIndex() == line.GetFirstShownStaff();
    g_model.currentStaff = &staff;
    g_model.currentLine = &line;
    CBar* bar = line.GetFirstBar();
    for (int b = 0; bar && b < line.GetBarCount(); ++b, bar = static_cast<CBar*>(bar->NextOrNull())) {
        g_model.currentBar = bar;
        RECT r;
        if (firstShown)
            if (CBarItem* number = bar->GetBarNumberItem(true)) rects.push_back(*number->GetBounds(&r));
        CTrkBar* tb = s.GetTrkBar(staff.GetIndex(), bar->GetIndex());
        if (!tb || !tb->GetItems() || !staff.IsShown()) continue;
        g_model.currentTrkBar = tb;
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
            if (item->IsRemoved() || !item->IsShownOnStaff() || item->ReachesOtherStaff()) return true;
            if (!(item->IsNoteFamily() || item->IsText() || item->IsDynamic() || item->IsTempo() || item->IsChord() ||
                  item->IsGuitarFrame() || item->IsOttava() || item->IsExpression()))
                return true;
            r = *item->GetBounds(&r);
            rects.push_back(RECT{r.left, r.top - ls, r.right, r.bottom + ls});
            return true;
        });
    }
    return rects;
}

// A walk of a staff measures its notes' music metrics once for all the notes that ask alike.
// Between two walks the music glyph those metrics measure is mapped to a wider one in the same
// font map, the stems are set wider than a head, and the glyph mapped back: after each change every walk
// hands out the rectangles its items give measured one at a time, and the notes' rectangles
// change with the glyph and the stems.
TEST(LargeScorePathTest, AWalkAfterAGlyphOrStemWidthChangeGivesWhatEachItemMeasuredAloneGives) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    InitDrawing();
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(64, 64);
    dc.SelectObject(&bitmap);
    PushPort(&dc);
    CrowdedScore cs(5);
    CScore& s = *cs.score;
    // The document's font map and engraver settings, as its drawing and layout read them.
    cs.doc.MakeCurrent();
    FontMap& map = cs.doc.fontMap;
    EngraverSettings& engraving = cs.doc.engraver;
    // Every other note's stem up: a stem up stands a head's width less the stem's width right
    // of the note's x.
    int notes = 0;
    for (int t = 0; t < s.GetTrackCount(); ++t)
        for (int b = 0; b < s.GetBarCount(); ++b) {
            CTrkBar* tb = s.GetTrkBar(t, b);
            trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
                if (item->TypeCode() == CNote::kType) static_cast<CNote*>(item)->SetStemUp(++notes % 2 == 0);
                return true;
            });
        }
    constexpr int kMeasuredHead = 116, kWholeNote = 0x40;
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"as laid out", [] {}},
        {"measured head mapped to the whole note",
         [&] {
             map.slots[kMeasuredHead].on = 1;
             map.slots[kMeasuredHead].character = kWholeNote;
             map.slots[kMeasuredHead].face = g_draw.standardFontRefs[4].face;
         }},
        // A pen of 20 points at the music size: stems wider than a head.
        {"stems 20 points wide", [&] { engraving.SetWord(EngraverSettings::kStemWidth, 400); }},
        {"measured head mapped back", [&] { map.slots[kMeasuredHead].on = 0; }},
    };
    std::vector<std::vector<RECT>> before;
    int changed = 0;
    for (const Step& step : steps) {
        step.apply();
        std::vector<std::vector<RECT>> walks;
        for (int k = 0; k < s.GetLineCount(); ++k) {
            CLine* line = s.GetLine(k);
            for (int i = 0; i < line->GetStaffArray()->GetCount(); ++i) {
                CStaff* staff = line->GetStaff(i);
                if (!staff->IsShown()) continue;
                const std::string where =
                    std::string(step.what) + ", system " + std::to_string(k) + ", staff " + std::to_string(i);
                std::vector<RECT> walked;
                line->MeasureStaffExtent(*staff, &walked);
                const std::vector<RECT> alone = EachItemMeasuredAlone(s, *line, *staff);
                ASSERT_EQ(walked.size(), alone.size() + 1) << where;
                for (std::size_t r = 0; r < alone.size(); ++r) {
                    ASSERT_EQ(walked[r + 1].left, alone[r].left) << where << ", rectangle " << r;
                    ASSERT_EQ(walked[r + 1].top, alone[r].top) << where << ", rectangle " << r;
                    ASSERT_EQ(walked[r + 1].right, alone[r].right) << where << ", rectangle " << r;
                    ASSERT_EQ(walked[r + 1].bottom, alone[r].bottom) << where << ", rectangle " << r;
                }
                walks.push_back(std::move(walked));
            }
        }
        // Each change moves some notes' rectangles.
        if (!before.empty()) {
            bool moved = false;
            for (std::size_t w = 0; w < walks.size() && !moved; ++w)
                for (std::size_t r = 0; r < walks[w].size() && !moved; ++r)
                    moved = walks[w][r].left != before[w][r].left || walks[w][r].right != before[w][r].right;
            EXPECT_TRUE(moved) << step.what;
            changed += moved;
        }
        before = std::move(walks);
    }
    EXPECT_EQ(changed, 3);
    cs.doc.ClearCurrent();
    PopPort();
}

// A beam ahead of the first note of the lower of two staves, six spaces above its middle line,
// and a note on that line after it: the beam stands on the current staff without finding its
// own, so the walk of the staff must start on it. Walked after the staff above (which leaves
// that one current), after a walk that left none, and twice in a row, the staff's extent reaches
// from the beam's top less a space down to the band below its bottom line.
TEST(LargeScorePathTest, AStaffsExtentIsTheSameWhateverStaffEarlierWorkLeftCurrent) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    CZelDoc doc;
    doc.SetScoreSize(100);
    CScore score(&doc);
    ASSERT_TRUE(score.BuildSkeleton(1, 2));
    score.Reindex();
    score.RecalcBars(false);
    score.GetLine(0)->Relayout();
    score.RecalcLayout(0);
    CTrkBar* tb = score.GetTrkBar(1, 0);
    CBarItem* beam = tb->NewItem(CBeam::kType, 0);
    ASSERT_NE(beam, nullptr);
    rec::Put<std::int8_t>(beam, CBeam::kStartStaffPos, 12);
    rec::Put<std::int8_t>(beam, CBeam::kEndStaffPos, 12);
    BeamSegment(beam->Bytes() + CBeam::kSegments).SetEndPosition(800);
    auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, 480));
    ASSERT_NE(note, nullptr);
    note->SetHeadCountField(1);
    note->SetNoteValue(3);
    note->SetPositionField(400);
    note->Head(0)->SetPosition(0);
    // The beam came first in the run, ahead of the note (the note's insertion may have moved the
    // run, so the first item is asked for its type, not compared with the beam's old address).
    ASSERT_EQ(NthItem(tb, 0)->TypeCode(), CBeam::kType);

    CLine* line = score.GetLine(0);
    CStaff* upper = line->GetStaff(0);
    CStaff* lower = line->GetStaff(1);
    const int space = lower->GetLineSpacing();
    ASSERT_GT(space, 3);
    // The beam's ends six spaces above the middle line, its rectangle a third of a space
    // larger all round, and every item's a space taller above and below. The staff is the last
    // of its system: its band reaches a staff's height below the bottom line.
    const int top = lower->GetMiddleY() - 6 * space - space / 3 - space;
    const int bottom = lower->GetBottomLine() + (lower->GetBottomLine() - lower->GetTopLine());
    ASSERT_LT(top, lower->GetTopLine() - 2 * space);

    const auto walk = [&](CStaff* left, std::vector<RECT>* rects) {
        g_model.currentStaff = left;
        return line->MeasureStaffExtent(*lower, rects);
    };
    std::vector<RECT> upperRects, first, again;
    g_model.currentStaff = nullptr;
    line->MeasureStaffExtent(*upper, &upperRects);
    const struct {
        const char* what;
        CStaff* left;
    } earlier[] = {{"after the staff above", g_model.currentStaff}, {"after no staff", nullptr}, {"after itself", lower},
                   {"after the staff above, named", upper}};
    for (const auto& e : earlier) {
        const RECT extent = walk(e.left, &first);
        EXPECT_EQ(extent.top, top) << e.what;
        EXPECT_EQ(extent.bottom, bottom) << e.what;
        // Walked again at once, from what the first walk left.
        const RECT second = line->MeasureStaffExtent(*lower, &again);
        EXPECT_EQ(second.top, top) << e.what;
        ASSERT_EQ(again.size(), first.size()) << e.what;
        for (std::size_t r = 0; r < first.size(); ++r)
            EXPECT_TRUE(std::memcmp(&again[r], &first[r], sizeof(RECT)) == 0) << e.what << ", rectangle " << r;
    }
}

// A tempo mark for the whole system stands on the system's first shown staff whichever track's
// run holds it, a tempo mark of its track on its track's staff. Held in track 2's run of a system
// of three staves, each counts in staff 2's extent (its rectangles are the band and the mark's)
// while the staff it stands on shows, however many staves above are hidden: with staff 0 hidden
// the first shown staff is staff 1, with staves 0 and 1 hidden staff 2 itself (which then holds
// the bar's number too: band, number, mark). A hidden mark does not count (the band alone).
TEST(LargeScorePathTest, ATempoMarkCountsInItsStaffsExtentOnTheStaffItStandsOn) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    const struct {
        const char* what;
        bool systemMark;
        bool hidden;
        std::vector<int> hiddenStaves;
        std::size_t rects;
    } cases[] = {
        {"system mark, every staff shown", true, false, {}, 2},
        {"system mark, staff 0 hidden", true, false, {0}, 2},
        {"system mark, staves 0 and 1 hidden", true, false, {0, 1}, 3},
        {"track mark, staff 0 hidden", false, false, {0}, 2},
        {"track mark, staves 0 and 1 hidden", false, false, {0, 1}, 3},
        {"hidden system mark, staff 0 hidden", true, true, {0}, 1},
    };
    for (const auto& c : cases) {
        CZelDoc doc;
        doc.SetScoreSize(100);
        CScore score(&doc);
        ASSERT_TRUE(score.BuildSkeleton(1, 3));
        score.Reindex();
        score.RecalcBars(false);
        score.GetLine(0)->Relayout();
        score.RecalcLayout(0);
        CBarItem* mark = score.GetTrkBar(2, 0)->NewItem(CTempo::kTypeCode, 0);
        ASSERT_NE(mark, nullptr) << c.what;
        rec::Put<std::uint8_t>(mark, CTempo::kEquation, c.systemMark ? CTempo::kSystemMarkBit : std::uint8_t(0));
        if (c.hidden) mark->SetFlagsB(std::uint8_t(mark->FlagsB() | CBarItem::kHiddenBit));
        CLine* line = score.GetLine(0);
        for (int hiddenStaff : c.hiddenStaves) line->GetStaff(hiddenStaff)->SetShown(false);
        line->PlaceStaves();
        ASSERT_EQ(line->GetFirstShownStaff(), c.hiddenStaves.empty() ? 0 : c.hiddenStaves.back() + 1) << c.what;
        std::vector<RECT> rects;
        g_model.currentStaff = nullptr;
        line->MeasureStaffExtent(*line->GetStaff(2), &rects);
        EXPECT_EQ(rects.size(), c.rects) << c.what;
        // The walk holds no staves past its end.
        EXPECT_EQ(g_model.heldItemStaves.line, nullptr) << c.what;
    }
}

// Edits between paginations that leave a system's records as they were (a note moved or added
// in its run, a clef), and edits of its staves: each pagination measures its staves afresh, so
// after each edit and the layout after it every record is as when every staff's items are
// walked each time they are asked for.
TEST(LargeScorePathTest, PaginationsAfterEditsMatchWalkingEveryStaffEachTime) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Edit {
        const char* name;
        std::function<void(CrowdedScore&, int track, int bar)> apply;
    };
    const Edit edits[] = {
        // Its head moved far below the staff where it stood, the note's record in place.
        {"note moved in place",
         [](CrowdedScore& cs, int t, int b) {
             CTrkBar* tb = cs.score->GetTrkBar(t, b);
             for (int n = 0; CBarItem* item = NthItem(tb, n); ++n)
                 if (item->TypeCode() == CNote::kType) {
                     static_cast<CNote*>(item)->Head(0)->SetPosition(-30);
                     break;
                 }
             cs.score->RecalcLayout(0);
         }},
        {"note added",
         [](CrowdedScore& cs, int t, int b) {
             auto* note = static_cast<CNote*>(cs.score->GetTrkBar(t, b)->NewItem(CNote::kType, 480));
             ASSERT_NE(note, nullptr);
             note->SetHeadCountField(1);
             note->SetNoteValue(3);
             note->Head(0)->SetPosition(28);
             cs.score->GetBar(b)->MeasureContents();
             cs.score->GetBar(b)->Respace();
             cs.score->UpdateBarLayout(b);
         }},
        {"clef",
         [](CrowdedScore& cs, int t, int b) {
             CBarItem* clef = cs.score->GetTrkBar(t, b)->NewItem(CClef::kTypeCode, 0);
             ASSERT_NE(clef, nullptr);
             rec::Put<std::uint8_t>(clef, CClef::kCode, 2);
             cs.score->RecalcBars(false);
             cs.score->RecalcLayout(0);
         }},
        // A bar that held no beam reaching the staff below gets one: the next pagination's
        // staff spacings must move it, though the last one found none in that system's track.
        {"beam reaching the staff below added",
         [](CrowdedScore& cs, int t, int b) {
             const int track = std::min(t, cs.score->GetTrackCount() - 2);
             CBarItem* beam = cs.score->GetTrkBar(track, b)->NewItem(16, 240);
             ASSERT_NE(beam, nullptr);
             rec::Put<std::uint8_t>(beam, 17, 1);
             rec::Put<std::uint8_t>(beam, 18, 1);
             BeamSegment main(beam->Bytes() + 30);
             main.SetFlags(std::uint8_t(1 << BeamSegment::kLevelShift | BeamSegment::kFirstUp | BeamSegment::kLastUp));
             main.SetEndPosition(600);
             rec::Put<std::int16_t>(beam, 42, 100);
             rec::Put<std::int16_t>(beam, 44, -100);
             CLine* line = cs.score->GetBar(b)->GetLine();
             line->SetStaffSpacing(track + 1, line->GetStaff(track + 1)->GetSpacing() + 200);
             line->PlaceStaves();
             cs.score->RecalcLayout(line->GetIndex());
         }},
        {"staff hidden",
         [](CrowdedScore& cs, int t, int b) {
             CLine* line = cs.score->GetBar(b)->GetLine();
             line->GetStaff(t)->SetShown(false);
             line->PlaceStaves();
             cs.score->RecalcLayout(line->GetIndex());
         }},
        {"staff spacing",
         [](CrowdedScore& cs, int t, int b) {
             CLine* line = cs.score->GetBar(b)->GetLine();
             const int i = std::max(1, t);
             line->SetStaffSpacing(i, line->GetStaff(i)->GetSpacing() - 300);
             line->PlaceStaves();
             cs.score->RecalcLayout(line->GetIndex());
         }},
    };
    for (unsigned seed = 1; seed <= 10; ++seed) {
        CrowdedScore runs[2] = {CrowdedScore(seed, false), CrowdedScore(seed, true)};
        std::mt19937 rng(seed);
        for (int step = 0; step < 15; ++step) {
            const unsigned choice = rng();
            const Edit& edit = edits[choice % std::size(edits)];
            std::vector<std::uint8_t> records[2];
            for (int k = 0; k < 2; ++k) {
                CScore& s = *runs[k].score;
                const int t = int(choice / 7 % unsigned(s.GetTrackCount()));
                const int b = int(choice / 131 % unsigned(s.GetBarCount()));
                edit.apply(runs[k], t, b);
                recordtest::AppendScoreRecords(records[k], s);
            }
            ASSERT_TRUE(records[0] == records[1]) << edit.name << ", seed " << seed << ", step " << step;
        }
    }
}

// A pagination walks the items of each shown staff of every system once. The placing measures
// only the systems that may stay on the page it places (one tried at the page's foot below its
// bottom is measured on the page it goes to), and the mark of a page's last system, which the
// page layout's reindex moves from the last system tried to the last that stayed, changes no
// item's bounds. The bars are empty, so no collision moves a system between two measures.
TEST(LargeScorePathTest, APaginationWalksEachShownStaffOnce) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Case {
        int tracks, bars;
    } const cases[] = {{2, 120}, {6, 60}, {12, 40}, {24, 16}};
    for (const Case& c : cases) {
        CZelDoc doc;
        doc.SetScoreSize(100);
        auto score = std::make_unique<CScore>(&doc);
        ASSERT_TRUE(score->BuildSkeleton(c.bars, c.tracks));
        LayOutWhole(*score);
        const std::string what = std::to_string(c.tracks) + " x " + std::to_string(c.bars);
        ASSERT_GE(score->GetPageCount(), 3) << what;
        score->ForgetPagination();
        score->Repaginate();
        int shown = 0;
        for (int k = 0; k < score->GetLineCount(); ++k) shown += score->GetLine(k)->CountShownStaves();
        EXPECT_EQ(score->staffExtentRoom.Walks(), shown) << what;
    }
}

// A pagination from the last one's note takes over the measures of each system that prints, where
// it is measured, as the last pagination found it. Staves spaced otherwise before it change every
// system's print against the note, so every page is placed again; the placing spaces them as
// before, so each system comes to its check as the last pagination measured it: no staff is walked
// and the pages come out as they were. A note's head moved in its record, in the run of a bar inside
// one system (not its first bar or its last, which the systems either side read), changes that
// system alone, though no record's size or other record changed: its staves are walked, every other
// system's are taken over.
TEST(LargeScorePathTest, APaginationTakesOverTheStavesOfTheSystemsThatPrintAsTheLastOneMeasuredThem) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Case {
        int tracks, bars;
    } const cases[] = {{2, 120}, {6, 60}, {12, 40}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.tracks) + " x " + std::to_string(c.bars);
        CZelDoc doc;
        doc.SetScoreSize(100);
        auto score = std::make_unique<CScore>(&doc);
        ASSERT_TRUE(score->BuildSkeleton(c.bars, c.tracks));
        LayOutWhole(*score);
        ASSERT_GE(score->GetPageCount(), 3) << what;
        CLine* second = score->GetLine(1);
        ASSERT_GE(second->GetBarCount(), 3) << what;
        const int bar = second->GetFirstBarIndex() + 1;
        auto* note = static_cast<CNote*>(score->GetTrkBar(c.tracks - 1, bar)->NewItem(CNote::kType, 0));
        ASSERT_NE(note, nullptr);
        note->SetHeadCountField(1);
        note->SetNoteValue(3);
        note->Head(0)->SetPosition(0);
        const auto spreadStaves = [&] {
            for (int k = 0; k < score->GetLineCount(); ++k) {
                CLine* line = score->GetLine(k);
                for (int i = 1; i < line->GetStaffArray()->GetCount(); ++i)
                    line->SetStaffSpacing(i, line->GetStaff(i)->GetSpacing() + 300);
                line->PlaceStaves();
            }
        };
        // The first pagination from the note measures every system and carries it.
        spreadStaves();
        ASSERT_TRUE(score->Repaginate()) << what;
        std::vector<std::uint8_t> before;
        recordtest::AppendScoreRecords(before, *score);
        const int systems = score->GetLineCount();
        spreadStaves();
        ASSERT_TRUE(score->Repaginate()) << what;
        EXPECT_EQ(score->staffExtentRoom.Walks(), 0) << what;
        EXPECT_EQ(score->staffExtentRoom.Carried(), systems) << what;
        std::vector<std::uint8_t> after;
        recordtest::AppendScoreRecords(after, *score);
        EXPECT_TRUE(before == after) << what << ": the pages come out as they were";

        // Two steps up, still inside the staff's lines: nothing moves.
        note->Head(0)->SetPosition(2);
        spreadStaves();
        ASSERT_TRUE(score->Repaginate()) << what;
        EXPECT_EQ(score->staffExtentRoom.Walks(), c.tracks) << what << ": the second system's staves";
        EXPECT_EQ(score->staffExtentRoom.Carried(), systems - 1) << what;
    }
}

// Whether a track's bars in a system hold a live beam reaching another staff comes from the
// beam's record: byte 17 holds the staff offsets of its start (bits 0-2) and of its end (bits
// 3-5); a beam marked removed counts for nothing, nor do the bits above the two offsets. Only
// the system's own bars count, and a run's walk ends at a record whose size runs past the run.
TEST(LargeScorePathTest, ASystemHoldsABeamToAnotherStaffWhereALiveBeamOfItsBarsReachesOne) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Case {
        const char* name;
        std::uint8_t offsets;
        bool removed;
        bool inSecondSystem;  // in the first bar of the second system, else in the first system's second bar
        bool overrun;         // the note before the beam says it runs past the end of the run
        bool inFirst, inSecond;
    } const cases[] = {
        {"no offset", 0x00, false, false, false, false, false},
        {"start on the staff below", 0x01, false, false, false, true, false},
        {"end on the staff above", 0x38, false, false, false, true, false},
        {"only the bits above the offsets", 0xC0, false, false, false, false, false},
        {"removed", 0x01, true, false, false, false, false},
        {"in the second system", 0x08, false, true, false, false, true},
        {"after a record that runs past the run", 0x01, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        CZelDoc doc;
        doc.SetScoreSize(100);
        auto score = std::make_unique<CScore>(&doc);
        ASSERT_TRUE(score->BuildSkeleton(12, 2));
        LayOutWhole(*score);
        ASSERT_GE(score->GetLineCount(), 2) << c.name;
        CLine* first = score->GetLine(0);
        CLine* second = score->GetLine(1);
        ASSERT_GE(first->GetBarCount(), 2) << c.name;
        const int bar = c.inSecondSystem ? second->GetFirstBarIndex() : first->GetFirstBarIndex() + 1;
        CTrkBar* tb = score->GetTrkBar(1, bar);
        auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, 0));
        ASSERT_NE(note, nullptr) << c.name;
        note->SetHeadCountField(1);
        note->SetNoteValue(3);
        ASSERT_NE(tb->NewItem(16, 960), nullptr) << c.name;
        // The records found where they lie now (each new record may move the run).
        CBarItem* noteRecord = nullptr;
        CBarItem* beam = nullptr;
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(tb->GetItems()), tb->GetRunLength(), [&](CBarItem* item) {
            if (item->TypeCode() == 16) beam = item;
            else if (!beam && item->TypeCode() == CNote::kType) noteRecord = item;
            return true;
        });
        ASSERT_NE(beam, nullptr) << c.name;
        ASSERT_NE(noteRecord, nullptr) << c.name;
        rec::Put<std::uint8_t>(beam, 17, c.offsets);
        if (c.removed) beam->SetFlagsB(std::uint8_t(beam->FlagsB() | CBarItem::kRemovedBit));
        const std::int16_t size = noteRecord->RecordSizeField();
        if (c.overrun) rec::Put<std::int16_t>(noteRecord, rec::kSize, std::int16_t(tb->GetRunLength() + 16));
        EXPECT_EQ(first->HoldsCrossStaffBeams(1), c.inFirst) << c.name;
        EXPECT_EQ(second->HoldsCrossStaffBeams(1), c.inSecond) << c.name;
        // The other track holds none.
        EXPECT_FALSE(first->HoldsCrossStaffBeams(0)) << c.name;
        EXPECT_FALSE(second->HoldsCrossStaffBeams(0)) << c.name;
        rec::Put<std::int16_t>(noteRecord, rec::kSize, size);
    }
    // On crowded scores, every system and track as the walk of every live record finds it.
    int holding = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        for (int k = 0; k < s.GetLineCount(); ++k) {
            CLine* line = s.GetLine(k);
            for (int t = 0; t < s.GetTrackCount(); ++t) {
                bool walked = false;
                for (int b = line->GetFirstBarIndex(); b < line->GetFirstBarIndex() + line->GetBarCount(); ++b)
                    trkbar::ForEachLiveItem(s.GetTrkBar(t, b), [&](CBarItem* item) { walked = walked || CLine::IsCrossStaffBeam(item); });
                EXPECT_EQ(line->HoldsCrossStaffBeams(t), walked) << "seed " << seed << ", system " << k << ", track " << t;
                if (walked) ++holding;
            }
        }
    }
    EXPECT_GT(holding, 10);
}

// A page's avoidance of collisions answers whether the page's last system stands as it checked
// it last: nothing shifted and no staff walked after that check (a system whose print changed
// is walked again after its check). A second avoidance of a page the first left as it was
// finds every system as measured: true; one after the first moved something (every shift moves
// the last system, by its own or by the top offsets of the systems after the one shifted) walks
// the moved systems again: false. The stretch that takes the last system as checked leaves
// every record as the stretch that checks it again.
TEST(LargeScorePathTest, TheStretchTakesTheLastSystemAsCheckedOnlyWhereTheAvoidanceMovedNothing) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    int standing = 0, moved = 0;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        CrowdedScore cs(seed);
        CScore& s = *cs.score;
        StaffExtents kept;
        const fw::ScopedGlobal<StaffExtents*> keep(s.staffExtents, &kept);
        for (int p = 0; p < s.GetPageCount(); ++p) {
            CPage* page = s.GetPage(p);
            if (p % 2 == 1) cs.Crowd(page);
            kept.Clear();
            const Image before = Image::Of(s, true);
            page->AvoidCollisions();
            const bool first = Image::Of(s, true).Diff(before) != "";
            const bool stands = page->AvoidCollisions();
            EXPECT_EQ(stands, !first) << "seed " << seed << ", page " << p;
            if (stands) ++standing;
            else ++moved;
            const Image avoided = Image::Of(s, true);
            page->StretchToBottom(false);
            const Image reference = Image::Of(s, true);
            avoided.Restore();
            page->StretchToBottom(stands);
            EXPECT_EQ(Image::Of(s, true).Diff(reference), "") << "seed " << seed << ", page " << p;
        }
    }
    EXPECT_GT(standing, 10);
    EXPECT_GT(moved, 10);
    // Without kept extents nothing is taken as checked.
    CrowdedScore cs(3);
    EXPECT_FALSE(cs.score->GetPage(0)->AvoidCollisions());
}

// What a pagination measured is copied for the next one a few systems at a time
// (StaffExtents::GoOnKeeping), each into the memory the measures carried for the system had: the
// paginations after it take over and walk what they take over and walk after a copy at once, and
// come out the same. The same score twice: one copied at once (by the next pagination), one a
// call at a time with a budget of one byte of fresh memory. The first copy (nothing carried yet)
// takes fresh memory for every system, so each call copies one system: as many calls as
// systems. After a pagination that took every system over, nothing is copied: one call. After a
// head moved two steps within its staff's lines in the second system (as many rectangles as
// before), that system's copy goes into the memory it had: one call again.
TEST(LargeScorePathTest, MeasuresKeptAFewSystemsATimeAreTakenOverAsThoseKeptAtOnce) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    RegisterNotationClasses();
    struct Case {
        int tracks, bars;
    } const cases[] = {{2, 120}, {12, 40}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.tracks) + " x " + std::to_string(c.bars);
        struct Run {
            CZelDoc doc;
            std::unique_ptr<CScore> score;
            CNote* note = nullptr;
        } runs[2];
        for (Run& r : runs) {
            r.doc.SetScoreSize(100);
            r.score = std::make_unique<CScore>(&r.doc);
            ASSERT_TRUE(r.score->BuildSkeleton(c.bars, c.tracks));
            LayOutWhole(*r.score);
            ASSERT_GE(r.score->GetPageCount(), 3) << what;
            CLine* second = r.score->GetLine(1);
            ASSERT_GE(second->GetBarCount(), 3) << what;
            r.note = static_cast<CNote*>(
                r.score->GetTrkBar(c.tracks - 1, second->GetFirstBarIndex() + 1)->NewItem(CNote::kType, 0));
            ASSERT_NE(r.note, nullptr);
            r.note->SetHeadCountField(1);
            r.note->SetNoteValue(3);
            r.note->Head(0)->SetPosition(0);
        }
        const int systems = runs[0].score->GetLineCount();
        // Both paginated after the staves were spaced otherwise; the second copies its measures
        // a call at a time, counting the calls.
        const auto paginate = [&](int expectedCalls, const char* when) {
            for (Run& r : runs) {
                for (int k = 0; k < r.score->GetLineCount(); ++k) {
                    CLine* line = r.score->GetLine(k);
                    for (int i = 1; i < line->GetStaffArray()->GetCount(); ++i)
                        line->SetStaffSpacing(i, line->GetStaff(i)->GetSpacing() + 300);
                    line->PlaceStaves();
                }
                ASSERT_TRUE(r.score->Repaginate()) << what << ", " << when;
                EXPECT_TRUE(r.score->KeepingMeasures()) << what << ", " << when;
            }
            int calls = 0;
            while (runs[1].score->GoOnKeepingMeasures(1, CScore::kNoTimeLimit)) ASSERT_LE(++calls, systems);
            EXPECT_EQ(calls, expectedCalls) << what << ", " << when;
            EXPECT_FALSE(runs[1].score->KeepingMeasures()) << what << ", " << when;
            EXPECT_TRUE(runs[0].score->KeepingMeasures()) << what << ", " << when;
        };
        const auto same = [&](const char* when) {
            std::vector<std::uint8_t> records[2];
            for (int k = 0; k < 2; ++k) recordtest::AppendScoreRecords(records[k], *runs[k].score);
            EXPECT_TRUE(records[0] == records[1]) << what << ", " << when;
            EXPECT_EQ(runs[1].score->staffExtentRoom.Walks(), runs[0].score->staffExtentRoom.Walks()) << what << ", " << when;
            EXPECT_EQ(runs[1].score->staffExtentRoom.Carried(), runs[0].score->staffExtentRoom.Carried()) << what << ", " << when;
        };
        ASSERT_NO_FATAL_FAILURE(paginate(systems, "the first pagination"));
        ASSERT_NO_FATAL_FAILURE(paginate(1, "a pagination that takes every system over"));
        same("a pagination that takes every system over");
        for (Run& r : runs) {
            EXPECT_EQ(r.score->staffExtentRoom.Walks(), 0) << what;
            EXPECT_EQ(r.score->staffExtentRoom.Carried(), systems) << what;
        }
        for (Run& r : runs) r.note->Head(0)->SetPosition(2);
        ASSERT_NO_FATAL_FAILURE(paginate(1, "a pagination after a head moved"));
        same("a pagination after a head moved");
        for (Run& r : runs) {
            EXPECT_EQ(r.score->staffExtentRoom.Walks(), c.tracks) << what << ": the second system's staves";
            EXPECT_EQ(r.score->staffExtentRoom.Carried(), systems - 1) << what;
        }
        // The next pagination takes the second system's new measures over too.
        for (Run& r : runs) {
            for (int k = 0; k < r.score->GetLineCount(); ++k) {
                CLine* line = r.score->GetLine(k);
                for (int i = 1; i < line->GetStaffArray()->GetCount(); ++i)
                    line->SetStaffSpacing(i, line->GetStaff(i)->GetSpacing() + 300);
                line->PlaceStaves();
            }
            ASSERT_TRUE(r.score->Repaginate()) << what;
            EXPECT_EQ(r.score->staffExtentRoom.Walks(), 0) << what << ": after the head moved";
            EXPECT_EQ(r.score->staffExtentRoom.Carried(), systems) << what << ": after the head moved";
        }
        same("the pagination after that");
    }
}
