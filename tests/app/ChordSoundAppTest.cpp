// Chord symbols and guitar frames in the running program: the chord tool, chosen as the main tool
// bar chooses it, places a C chord symbol on a new score (the chord library built in, no library
// file: its entry 0 is the plain major triad) and a guitar frame of the guitar-frame library. Both
// are placed silent, as every new one is; once their playback is switched on (the playback-time
// edit's "play"), a play from the start sounds C E G and the frame's strings on the loopback.
// A chord library file loaded with File > Load Library gives a C7 symbol its suffix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "chrome/MainToolBar.h"
#include "app/ZelApp.h"
#include "framework/Clock.h"
#include "framework/Gdi.h"
#include "framework/CodePage.h"
#include "framework/FileDialog.h"
#include "framework/Globals.h"
#include "framework/Menu.h"
#include "framework/Midi.h"
#include "framework/UiTest.h"
#include "model/ChordLib.h"
#include "model/ChordRecords.h"
#include "model/GuitarLib.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"
#include "support/AppScore.h"
#include "support/RunningApp.h"
#include "support/TempHome.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ZelView.h"
#include "view/ZelWnd.h"

using namespace fw::uitest;

namespace {

class ChordSoundApp : public testsupport::AppTest {};

constexpr std::uint16_t kSeventh = 0x491;  // C E G B flat

// The first live item of a kind in bar `bar` of the first track.
CBarItem* FindIn(CScore* score, int bar, int type) {
    CBarItem* found = nullptr;
    trkbar::ForEachLiveItem(score->GetTrkBar(0, bar), [&](CBarItem* it) {
        if (!found && it->TypeCode() == type) found = it;
    });
    return found;
}

}  // namespace

TEST_F(ChordSoundApp, PlacedChordSymbolsAndFramesSoundOnceTheirPlaybackIsOn) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::midi::Config config = saved;
    config.synth = false;  // the loopback output is the first, so start-up opens it
    fw::midi::Configure(config);
    fw::midi::loopback::AddOutput("Loop Out");
    struct Seen {
        bool chordPlaced = false, framePlaced = false, chordSilent = false, frameSilent = false;
        std::set<int> silentNotes, chordNotes, frameNotes, framePitches;
        int entries = 0, entriesAtStart = 0;
        bool suffixDrawn = false;
    } seen;
    testsupport::RunningApp app;
    app.whileRunning = [&] {
        Session session;
        CZelDoc* doc = nullptr;
        CZelWnd* wnd = testsupport::OpenNewScoreWindow(app, doc);
        ASSERT_TRUE(doc && wnd);
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        CPagePane* pane = wnd->GetView()->GetPane(0);
        CScore* score = doc->GetScore();
        ASSERT_NE(g_platform.chordLib, nullptr);
        ASSERT_NE(g_platform.guitarLib, nullptr);
        seen.entries = g_platform.chordLib->GetCount();
        seen.entriesAtStart = seen.entries;

        // The chord tool with C major, chosen on the main tool bar as the chord window chooses
        // them.
        ASSERT_NE(g_app.mainToolBar, nullptr);
        g_app.mainToolBar->SelectTool(ToolState::kChord);
        RunUntilIdle();
        g_toolState.chordRoot = 0;
        g_toolState.chordBass = -1;
        g_toolState.chordKey = CChordLib::kMajorTriad;
        testsupport::ClickAt(pane, testsupport::ScorePlace(*score, 0, 0, 0, 10));
        CBarItem* chord = FindIn(score, 0, CChord::kType);
        seen.chordPlaced = chord != nullptr;

        // A guitar frame in diagram mode: the library's first frame made C major (x32010 from
        // the lowest string).
        CGuitarLib& frames = *g_platform.guitarLib;
        CGuitarFrame* libFrame = frames.GetFrame(0);
        ASSERT_NE(libFrame, nullptr);
        const int strings[6] = {0, 1, 0, 2, 3, -1};  // from the highest string
        for (int k = 0; k < 6; ++k) libFrame->SetStringFret(k, strings[k]);
        frames.mode = 1;
        g_toolState.chordIndex = 0;
        testsupport::ClickAt(pane, testsupport::ScorePlace(*score, 0, 1, 0, 10));
        frames.mode = 0;
        CBarItem* placedFrame = FindIn(score, 1, CGuitarFrame::kType);
        seen.framePlaced = placedFrame != nullptr;
        if (!chord || !placedFrame) return;
        seen.chordSilent = (chord->FlagsA() & CBarItem::kFlag8Bit1) != 0;
        seen.frameSilent = (placedFrame->FlagsA() & CBarItem::kFlag8Bit1) != 0;
        int pitches[CGuitarTunings::kMaxPitches];
        const int n = frames.Tunings().GetFramePitches(*CGuitarFrame::Of(placedFrame), pitches);
        for (int i = 0; i < n; ++i) seen.framePitches.insert(pitches[i]);

        // Two bars played from the start; the notes struck, by bar.
        const auto play = [&](std::set<int>& first, std::set<int>& second) {
            fw::clocktest::SetManual(fw::GetTickCount());
            fw::midi::loopback::ClearLog();
            frame->SendMessage(WM_COMMAND, 2504, 0);  // play from the start
            std::vector<std::int64_t> at;
            std::size_t seenCount = 0;
            std::vector<int> notes;
            for (int i = 0; i < 80; ++i) {
                fw::clocktest::Advance(50);
                RunUntilIdle();
                const auto log = fw::midi::loopback::Log();
                for (; seenCount < log.size(); ++seenCount) {
                    const auto& c = log[seenCount];
                    if ((c.bytes[0] & 0xF0) == 0x90 && c.bytes[2] != 0) {
                        notes.push_back(c.bytes[1]);
                        at.push_back(i);
                    }
                }
            }
            frame->SendMessage(WM_COMMAND, 2501, 0);  // stop
            RunUntilIdle();
            // The frame's notes start a bar (2 s at 120 a quarter) after the chord's.
            for (std::size_t k = 0; k < notes.size(); ++k) (at[k] < 30 ? first : second).insert(notes[k]);
        };
        play(seen.silentNotes, seen.silentNotes);

        // Their playback on, as the playback-time edit's "play" box sets it.
        chord->SetFlagsA(std::uint8_t(chord->FlagsA() & ~CBarItem::kFlag8Bit1));
        placedFrame->SetFlagsA(std::uint8_t(placedFrame->FlagsA() & ~CBarItem::kFlag8Bit1));
        play(seen.chordNotes, seen.frameNotes);

        // A chord library file with C7 (a "7" after the root), loaded from the File menu; a C7
        // symbol placed in bar 2 then draws its suffix.
        {
            CChordLib source;
            alignas(8) std::uint8_t record[CSuffix::kHeadSize + SuffixElement::kSize] = {};
            CSuffix* seventh = CChordLib::InitEntry(record);
            const int notes[] = {60, 64, 67, 70};
            seventh->InitFromNotes(60, 4, notes);
            SuffixElement e{};
            FontRef f = g_draw.standardFontRefs[1];
            f.size = 12;
            e.SetFont(f);
            e.SetCode(16);
            ASSERT_TRUE(seventh->AppendElement(e));
            ASSERT_TRUE(source.AddEntry(*seventh));
            FileSpec libraryFile;
            fw::CopyText(libraryFile.name, sizeof libraryFile.name, "Sevenths.lib");
            ASSERT_TRUE(source.Save(libraryFile, false));
            fw::filedialogtest::Script files;
            files.Answer(libraryFile.path);
            fw::ChooseFromMenuBar(frame, 32801);
            RunUntilIdle();
        }
        seen.entries = g_platform.chordLib->GetCount();
        g_toolState.chordKey = kSeventh;
        testsupport::ClickAt(pane, testsupport::ScorePlace(*score, 0, 2, 0, 10));
        if (!FindIn(score, 2, CChord::kType)) return;
        CBitmap picture;
        std::vector<std::string> ops;
        ASSERT_TRUE(DrawPageToPicture(score->GetPage(0), picture, &ops));
        for (std::size_t k = 0; k + 1 < ops.size(); ++k)
            if (ops[k].find("\"C\"") != std::string::npos && ops[k + 1].find("\"7\"") != std::string::npos)
                seen.suffixDrawn = true;
    };
    RunProgram(app);
    fw::midi::loopback::Clear();
    fw::midi::Configure(saved);
    fw::clocktest::Reset();
    ASSERT_TRUE(app.started);
    EXPECT_EQ(seen.entriesAtStart, 1) << "no chord library file: the built-in entry alone";
    ASSERT_TRUE(seen.chordPlaced);
    ASSERT_TRUE(seen.framePlaced);
    EXPECT_TRUE(seen.chordSilent) << "a new chord symbol does not play";
    EXPECT_TRUE(seen.frameSilent) << "a new frame does not play";
    EXPECT_TRUE(seen.silentNotes.empty());
    // C E G from C3 (an untransposed voice).
    EXPECT_EQ(seen.chordNotes, (std::set<int>{48, 52, 55}));
    // The frame's strings an octave down, as a guitar sounds.
    std::set<int> frameWant;
    for (int p : seen.framePitches) frameWant.insert(p - 12);
    EXPECT_EQ(seen.frameNotes, frameWant);
    EXPECT_EQ(seen.framePitches, (std::set<int>{60, 64, 67, 72, 76})) << "C E G C E as the guitar's strings are written";
    EXPECT_EQ(seen.entries, 2) << "the loaded library's entry 0 and C7";
    EXPECT_TRUE(seen.suffixDrawn) << "C7 draws its suffix after the root";
}
