// Extract Parts without its dialog: the part list's rules (braces, drags, Alt), the walk that
// names the parts and their voice groups, and the part files of tests/data/formats/extract
// read back: tracks, score size, transposed display, left-edge barline, voices and stems,
// multi-bar rests, brackets, the overwrite question and failed saves. The source score stays as
// it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ImportEnv.h"
#include "formats/PartBuilder.h"
#include "formats/PartPlan.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "notation/RawNote.h"
#include "support/TestData.h"

namespace {

using formatstest::ReadFile;

struct ExtractEnv : formatstest::ImportEnv {
    CZelDoc doc;
    ExtractEnv() { EXPECT_TRUE(doc.OnOpenDocument(testsupport::TestDataPath("formats/extract/parts.zel").c_str())); }
    CScore& score() { return *doc.GetScore(); }
};

struct Planned {
    std::string name;
    std::vector<int> tracks;
    std::vector<int> voiceMap;
};

std::vector<Planned> Walk(CScore& score, const parts::PartList& list) {
    std::vector<Planned> out;
    parts::WalkParts(score, list, [&](const parts::PartPlan& plan) {
        out.push_back({plan.name, plan.Tracks(), std::vector<int>(plan.voiceMap.begin(), plan.voiceMap.end())});
        return true;
    });
    return out;
}

TEST(ExtractParts, ListStartsFromTheScore) {
    ExtractEnv env;
    const parts::PartList list = parts::PartList::FromScore(env.score(), 0);
    ASSERT_EQ(list.rows.size(), 4u);
    // The braced piano pair is one part; only the current track is selected.
    const int partEnds[] = {1, 0, 1, 1};
    const int selected[] = {1, 0, 0, 0};
    const char* names[] = {"Violin", "Piano", "Piano/LH", "Violin"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.rows[std::size_t(i)].partEnd, partEnds[i]) << i;
        EXPECT_EQ(list.rows[std::size_t(i)].selected, selected[i]) << i;
        EXPECT_STREQ(list.rows[std::size_t(i)].name, names[i]) << i;
        EXPECT_EQ(list.rows[std::size_t(i)].trackIndex, i);
    }
}

TEST(ExtractParts, WalkNamesPartsAndVoiceGroups) {
    ExtractEnv env;
    struct Case {
        const char* what;
        std::vector<int> selectedRows;
        int voices;  // on every row
        std::vector<Planned> expected;
    };
    const std::vector<int> whole{0, 1, 2, 3, 4, 5, 6, 7};
    const Case cases[] = {
        {"one track", {0}, 0, {{"Violin#1", {0}, whole}}},
        {"a braced pair is one part", {1, 2}, 0, {{"Piano", {1, 2}, whole}}},
        {"two of one name count selected parts only", {0, 3}, 0, {{"Violin#1", {0}, whole}, {"Violin#2", {3}, whole}}},
        {"unselected rows of a part are left out", {2}, 0, {{"Piano/LH", {2}, whole}}},
        {"one voice a part on a one-voice pair gives one file", {1, 2}, 1, {{"Piano 1", {1, 2}, {0, -1, -1, -1, -1, -1, -1, -1}}}},
        {"three voices a part: the last group holds voices 7 and 8",
         {3},
         3,
         {{"Violin#1 1,2&3", {3}, {0, 1, 2, -1, -1, -1, -1, -1}}, {"Violin#1 7,8&9", {3}, {-1, -1, -1, -1, -1, -1, 0, 1}}}},
        {"groups without items write nothing",
         {0},
         2,
         {{"Violin#1 1&2", {0}, {0, 1, -1, -1, -1, -1, -1, -1}}}},
        {"four voices a part", {3}, 4,
         {{"Violin#1 1,2,3&4", {3}, {0, 1, 2, 3, -1, -1, -1, -1}}, {"Violin#1 5,6,7&8", {3}, {-1, -1, -1, -1, 0, 1, 2, 3}}}},
    };
    for (const Case& c : cases) {
        parts::PartList list = parts::PartList::FromScore(env.score(), -1);
        for (int r : c.selectedRows) list.SetSelected(r, true, false);
        list.SetVoicesPerPart(0, c.voices, true);
        const std::vector<Planned> got = Walk(env.score(), list);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
            EXPECT_EQ(got[i].tracks, c.expected[i].tracks) << c.what;
            EXPECT_EQ(got[i].voiceMap, c.expected[i].voiceMap) << c.what;
        }
    }
    // Nothing selected: nothing built.
    parts::PartList none = parts::PartList::FromScore(env.score(), -1);
    EXPECT_TRUE(Walk(env.score(), none).empty());
}

TEST(ExtractParts, RowDragAndAltRules) {
    // Four rows of tracks 0-3; the rows' part ends before each case as given.
    struct Case {
        const char* what;
        std::vector<int> partEnds;
        int from, to;
        bool alt;
        bool changed;
        std::vector<int> order;
        std::vector<int> endsAfter;
    };
    const Case cases[] = {
        {"onto the next row inside its part: nothing", {1, 0, 1, 1}, 1, 2, false, false, {0, 1, 2, 3}, {1, 0, 1, 1}},
        {"the last row below the end becomes a part", {1, 1, 0, 1}, 3, 4, false, true, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {"on itself without Alt: nothing", {1, 1, 1, 1}, 1, 1, false, false, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {"on itself with Alt joins the next part", {1, 1, 1, 1}, 1, 1, true, true, {0, 1, 2, 3}, {1, 0, 1, 1}},
        {"on itself with Alt splits it again", {1, 0, 1, 1}, 1, 1, true, true, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {"the last row on itself with Alt: nothing", {1, 1, 1, 1}, 3, 3, true, false, {0, 1, 2, 3}, {1, 1, 1, 1}},
        {"up: joins the part of the row it lands on", {1, 0, 1, 1}, 3, 1, false, true, {0, 3, 1, 2}, {1, 0, 0, 1}},
        {"down: joins the part of the row after it", {1, 0, 1, 1}, 0, 2, false, true, {1, 0, 2, 3}, {0, 0, 1, 1}},
        {"out of a part's end: the row above ends it", {1, 0, 1, 1}, 2, 0, false, true, {2, 0, 1, 3}, {0, 1, 1, 1}},
        {"below the end: a part of its own at the end", {1, 1, 1, 1}, 0, 6, false, true, {1, 2, 3, 0}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        parts::PartList list;
        for (int i = 0; i < 4; ++i) {
            parts::PartListEntry e;
            e.trackIndex = std::uint8_t(i);
            e.partEnd = std::uint8_t(c.partEnds[std::size_t(i)]);
            list.rows.push_back(e);
        }
        EXPECT_EQ(list.DragRow(c.from, c.to, c.alt), c.changed) << c.what;
        std::vector<int> order, ends;
        for (const auto& e : list.rows) {
            order.push_back(e.trackIndex);
            ends.push_back(e.partEnd);
        }
        EXPECT_EQ(order, c.order) << c.what;
        EXPECT_EQ(ends, c.endsAfter) << c.what;
    }
    // Alt copies a row's new value to every row below it; without Alt only the row changes.
    parts::PartList list;
    list.rows.resize(4);
    list.SetSelected(1, true, true);
    list.SetSplit(2, true, false);
    list.SetVoicesPerPart(2, 3, true);
    const int sel[] = {0, 1, 1, 1}, split[] = {0, 0, 1, 0}, voices[] = {0, 0, 3, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.rows[std::size_t(i)].selected, sel[i]) << i;
        EXPECT_EQ(list.rows[std::size_t(i)].split, split[i]) << i;
        EXPECT_EQ(list.rows[std::size_t(i)].voicesPerPart, voices[i]) << i;
    }
    EXPECT_EQ(list.SelectedCount(), 3);
}

TEST(ExtractParts, FileNamesAndChosenBase) {
    struct Case {
        const char* base;
        const char* name;
        const char* path;
    };
    const Case names[] = {
        {"/s/Song", "Flute", "/s/Song-Flute.zel"},
        {"/s/Song", "Piano/LH", "/s/Song-Piano-LH.zel"},
        {"/s/Song", "Flute.solo", "/s/Song-Flute.solo.zel"},   // never taken for an extension
        {"/s/Song", "Flute.abcd", "/s/Song-Flute.abcd.zel"},
        {"/s/Song", "Violin#1 1,2&3", "/s/Song-Violin#1 1,2&3.zel"},
    };
    for (const Case& c : names) EXPECT_EQ(parts::PartFilePath(c.base, c.name), c.path) << c.name;
    const std::pair<const char*, const char*> choices[] = {
        {"/s/Song-part.zel", "/s/Song"},
        {"/s/Song.zel", "/s/Song"},
        {"/s/Song", "/s/Song"},
        {"/my-parts/a.zel/Song-part.zel", "/my-parts/a.zel/Song"},   // folders are never cut
        {"/s/Song-part-2.zel", "/s/Song"},
    };
    for (const auto& [chosen, base] : choices) EXPECT_EQ(parts::BasePathFromChoice(chosen), base) << chosen;
}

struct PartFile {
    std::unique_ptr<CZelDoc> doc = std::make_unique<CZelDoc>();
    explicit PartFile(const std::string& path) { EXPECT_TRUE(doc->OnOpenDocument(path.c_str())) << path; }
    CScore& score() { return *doc->GetScore(); }
    std::vector<std::string> TrackNames() {
        std::vector<std::string> out;
        for (int t = 0; t < score().GetTrackCount(); ++t) out.push_back(score().GetTrack(t)->GetFullName());
        return out;
    }
    std::vector<int> Rests() {
        std::vector<int> out;
        for (int b = 0; b < score().GetBarCount(); ++b)
            if (const int span = score().GetBar(b)->GetMultiRestSpan(); span > 0) out.push_back(b * 100 + span);
        return out;
    }
    // The voices of a track bar's live notes, in order.
    std::vector<int> NoteVoices(int track, int bar) {
        std::vector<int> out;
        trkbar::ForEachLiveItem(score().GetTrkBar(track, bar), [&](CBarItem* item) {
            if (item->IsNote()) out.push_back(item->VoiceField());
        });
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ExtractParts, PartFilesReadBack) {
    ExtractEnv env;
    const std::vector<std::uint8_t> before = ScoreFile::WriteToBytes(env.score(), env.doc);
    parts::PartList list = parts::PartList::FromScore(env.score(), 0);
    list.SetSelected(0, true, true);
    parts::ExtractOptions options;
    options.reducePercent = 70;
    options.multiRests = true;
    options.restMin = 2;
    options.restMax = 8;
    std::vector<std::string> written;
    std::string failure;
    const std::string base = env.Path("Song");
    ASSERT_TRUE(parts::ExtractParts(env.doc, list, options, base, {}, &written, &failure)) << failure;
    EXPECT_EQ(written, (std::vector<std::string>{base + "-Violin#1.zel", base + "-Piano.zel", base + "-Violin#3.zel"}));
    // The source is as it was; only the bounds are kept for its next run.
    EXPECT_EQ(ScoreFile::WriteToBytes(env.score(), env.doc), before);
    EXPECT_EQ(parts::GetRestBounds(&env.doc).min, 2);
    EXPECT_EQ(parts::GetRestBounds(&env.doc).max, 8);

    PartFile violin(written[0]);
    EXPECT_EQ(violin.TrackNames(), (std::vector<std::string>{"Violin"}));
    EXPECT_EQ(violin.doc->scoreSize, 70);
    EXPECT_EQ(violin.score().transposedDisplay, 1);   // the source is shown at concert pitch
    EXPECT_EQ(violin.score().singleTrack, 1);         // no left-edge barline on a one-track part
    // Both voices stay as they are; bar 0 and bar 5 hold notes, the empty runs between become
    // rests of 2 to 8 bars and the source's rest at bar 10 is not kept as it was.
    EXPECT_EQ(violin.NoteVoices(0, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(violin.Rests(), (std::vector<int>{100 + 4, 600 + 8, 1400 + 8, 2200 + 2}));
    for (int s = 0; s < violin.score().GetLineCount(); ++s)
        for (int level = 0; level < CStaff::kBracketSlots; ++level)
            EXPECT_EQ(violin.score().GetLine(s)->GetStaff(0)->GetBracketKind(level), 0);

    PartFile piano(written[1]);
    EXPECT_EQ(piano.TrackNames(), (std::vector<std::string>{"Piano", "Piano/LH"}));
    EXPECT_EQ(piano.score().singleTrack, 0);
    EXPECT_EQ(piano.doc->scoreSize, 70);
    CStaff* top = piano.score().GetLine(0)->GetStaff(0);
    EXPECT_EQ(top->GetBracketKind(0), 1);
    EXPECT_EQ(top->GetBracketSpan(0), 1);
    EXPECT_EQ(piano.NoteVoices(0, 5), (std::vector<int>{0}));

    // The second violin keeps its voices 1 and 7.
    PartFile second(written[2]);
    EXPECT_EQ(second.NoteVoices(0, 0), (std::vector<int>{0, 6}));
}

TEST(ExtractParts, VoicesRenumberedWithTheirStems) {
    ExtractEnv env;
    parts::PartList list = parts::PartList::FromScore(env.score(), 3);
    parts::ExtractOptions options;
    options.multiRests = false;
    options.leftEdgeBar = true;
    std::vector<std::string> written;
    std::string failure;
    list.SetVoicesPerPart(3, 1, false);
    ASSERT_TRUE(parts::ExtractParts(env.doc, list, options, env.Path("One"), {}, &written, &failure)) << failure;
    ASSERT_EQ(written.size(), 2u);
    PartFile first(written[0]), seventh(written[1]);
    EXPECT_EQ(first.NoteVoices(0, 0), (std::vector<int>{0}));
    EXPECT_EQ(seventh.NoteVoices(0, 0), (std::vector<int>{0}));   // voice 7 became voice 1
    EXPECT_EQ(seventh.score().GetTrack(0)->GetVoiceStem(0), 0);   // automatic
    EXPECT_EQ(seventh.score().singleTrack, 0);                    // the option keeps the barline
    EXPECT_TRUE(seventh.Rests().empty());

    list = parts::PartList::FromScore(env.score(), 0);
    list.SetVoicesPerPart(0, 2, false);
    ASSERT_TRUE(parts::ExtractParts(env.doc, list, options, env.Path("Two"), {}, &written, &failure)) << failure;
    ASSERT_EQ(written.size(), 1u);
    PartFile pair(written[0]);
    EXPECT_EQ(pair.NoteVoices(0, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(pair.score().GetTrack(0)->GetVoiceStem(0), 1);   // up
    EXPECT_EQ(pair.score().GetTrack(0)->GetVoiceStem(1), 2);   // down
}

TEST(ExtractParts, OverwriteAskedOnceAndNoStops) {
    ExtractEnv env;
    parts::PartList list = parts::PartList::FromScore(env.score(), 0);
    list.SetSelected(0, true, true);
    parts::ExtractOptions options;
    options.multiRests = false;
    const std::string base = env.Path("Song");
    std::vector<std::string> written;
    std::string failure;
    ASSERT_TRUE(parts::ExtractParts(env.doc, list, options, base, {}, &written, &failure));
    ASSERT_EQ(written.size(), 3u);

    // Yes once: every later existing file is replaced without a question.
    int asked = 0;
    parts::ExtractHooks yes;
    yes.askOverwrite = [&] { return ++asked, true; };
    ASSERT_TRUE(parts::ExtractParts(env.doc, list, options, base, yes, &written, &failure));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(written.size(), 3u);

    // No: the run stops at the first existing file, which stays as it was.
    const std::string kept = ReadFile(base + "-Violin#1.zel");
    list.SetVoicesPerPart(0, 0, true);
    asked = 0;
    parts::ExtractHooks no;
    no.askOverwrite = [&] { return ++asked, false; };
    { std::ofstream(base + "-Violin#1.zel", std::ios::binary | std::ios::trunc) << "kept"; }
    EXPECT_FALSE(parts::ExtractParts(env.doc, list, options, base, no, &written, &failure));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(ReadFile(base + "-Violin#1.zel"), "kept");
    EXPECT_FALSE(kept.empty());

    // A stop asked for by the progress ends the run before anything is written.
    parts::ExtractHooks stop;
    stop.step = [] { return false; };
    EXPECT_FALSE(parts::ExtractParts(env.doc, list, options, env.Path("Other"), stop, &written, &failure));
    EXPECT_TRUE(written.empty());
}

TEST(ExtractParts, FailedSaveEndsTheRunWithItsReason) {
    ExtractEnv env;
    parts::PartList list = parts::PartList::FromScore(env.score(), 0);
    list.SetSelected(0, true, true);
    parts::ExtractOptions options;
    std::vector<std::string> written;
    std::string failure;
    // The second part's file is a folder: its save fails, the first file stays, the third is
    // never made.
    const std::string base = env.Path("Song");
    ASSERT_EQ(::mkdir((base + "-Piano.zel").c_str(), 0755), 0);
    EXPECT_FALSE(parts::ExtractParts(env.doc, list, options, base, {[] { return true; }, [] { return true; }},
                                     &written, &failure));
    EXPECT_EQ(written, (std::vector<std::string>{base + "-Violin#1.zel"}));
    EXPECT_NE(failure.find("-Piano.zel"), std::string::npos) << failure;
    struct stat st{};
    EXPECT_NE(::stat((base + "-Violin#3.zel").c_str(), &st), 0);
    EXPECT_EQ(::stat((base + "-Piano.zel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace

namespace {
// (voice, head count, first head's pitch, its play-voice nibble) of a track bar's live notes.
std::vector<std::vector<int>> ChordsIn(CScore& score, int track, int bar) {
    std::vector<std::vector<int>> out;
    trkbar::ForEachLiveItem(score.GetTrkBar(track, bar), [&](CBarItem* item) {
        if (!item->IsNote()) return;
        auto* note = static_cast<CRawNote*>(item);
        out.push_back({item->VoiceField(), note->GetHeadCount(), note->Head(0)->Pitch(),
                       note->Head(0)->Byte(NoteHead::kPlayVoice) & 0x0F});
    });
    return out;
}
}  // namespace

// One voice a part with chords split: a C-G chord of voice 1 in bar 2 whose G plays in voice 2
// goes apart. The part of voice 1 keeps the C alone; the part of voice 2 gets the G alone, as
// voice 1 of its own, its play voice numbered from that part's first voice (2 - 1 = 1).
TEST(ExtractParts, SplitChordsPutEachHeadInThePartOfItsPlayVoice) {
    ExtractEnv env;
    CTrkBar* tb = env.score().GetTrkBar(0, 2);
    ASSERT_TRUE(ChordsIn(env.score(), 0, 2).empty());
    std::vector<std::uint8_t> bytes(CRawNote::kHeads + 2 * int(NoteHead::kSize), 0);
    CRawNote* chord = CNote::Construct(bytes.data());
    chord->SetHeadCountField(2);
    chord->CBaseItem::SetSize(std::int16_t(bytes.size()));
    chord->SetNoteValue(3);
    chord->SetTimeField(0);
    chord->Head(0)->SetPitch(60);
    chord->Head(0)->SetPosition(-6);
    chord->Head(1)->SetPitch(67);
    chord->Head(1)->SetPosition(-2);
    for (int h = 0; h < 2; ++h) chord->Head(h)->SetDuration(480);
    chord->Head(1)->SetByte(NoteHead::kPlayVoice, 2);
    tb->SetCurrent();
    ASSERT_NE(tb->InsertCopy(chord), nullptr);

    parts::PartList list = parts::PartList::FromScore(env.score(), 0);
    list.SetVoicesPerPart(0, 1, false);
    list.SetSplit(0, true, false);
    parts::ExtractOptions options;
    options.multiRests = false;
    std::vector<std::string> written;
    std::string failure;
    ASSERT_TRUE(parts::ExtractParts(env.doc, list, options, env.Path("Split"), {}, &written, &failure)) << failure;
    ASSERT_EQ(written.size(), 2u);
    PartFile first(written[0]), second(written[1]);
    EXPECT_EQ(ChordsIn(first.score(), 0, 2), (std::vector<std::vector<int>>{{0, 1, 60, 0}}));
    EXPECT_EQ(ChordsIn(second.score(), 0, 2), (std::vector<std::vector<int>>{{0, 1, 67, 1}}));
}
