// The new default score: the five arrangements (tracks, staves, braces, channels), titles, time
// signature, tempo mark, key respelling, ports, and a save and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "RecordTestSupport.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/EventCursor.h"
#include "model/KeySig.h"
#include "model/MidiOut.h"
#include "model/ItemArray.h"
#include "model/NewScore.h"
#include "model/Preferences.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Devices.h"

namespace {

// The output ports: those listed are open.
struct OpenPorts : CDevices {
    std::vector<int> open;
    // A port counts as available when it is in the list, so an empty list means that no port is
    // open.
    bool IsPortAvailable(int port) override { return std::find(open.begin(), open.end(), port) != open.end(); }
};

struct Fixture {
    recordtest::CleanGlobals clean;
    CZelDoc doc;
    ScoreFileDoc fileDoc;
    std::unique_ptr<CScore> score;
    OpenPorts ports;
    // The port hooks are globals, so they are set before the score is made and not left over from
    // an earlier test.
    Fixture() {
        RegisterTrackClass();
        ChosenOutputPorts() = nullptr;
        SetMidiOutPorts(&ports);
        score = std::make_unique<CScore>(&doc);
    }
    // The global port pointer refers to a member of this fixture. The destructor body runs before
    // the members go, so the pointer is cleared while ports still exists.
    ~Fixture() {
        ChosenOutputPorts() = nullptr;
        SetMidiOutPorts(nullptr);
    }
    // The program's chosen output ports, each of them open.
    void ChoosePorts(const std::vector<int>& chosen) {
        ports.open = chosen;
        // The list is captured by value, because the hook is called later, during BuildNewScore,
        // when the argument may be gone.
        ChosenOutputPorts() = [chosen] { return chosen; };
    }
};

// Searches the bar's own items, not those of its tracks, and passes over removed marks. Without
// that test a mark dropped by a rebuild could be returned in place of the new one. Null means that
// bar 0 has no live mark.
CTempo* FirstTempo(CScore& s) {
    CItemArray* items = s.GetBar(0)->GetItemArray();
    for (int i = 0; i < items->GetCount(); ++i) {
        auto* item = static_cast<CBarItem*>(items->GetAt(i));
        if (item->TypeCode() == CTempo::kTypeCode && !item->IsRemoved()) return static_cast<CTempo*>(item);
    }
    return nullptr;
}

// The key of the key signature record in bar 0 of each track (-1: none). Without the notation
// classes a key signature has no class of its own, and the run keeps it marked removed.
std::vector<int> KeySigsOfFirstBars(CScore& s) {
    std::vector<int> keys;
    for (int t = 0; t < s.GetTrackCount(); ++t) {
        int key = -1;
        // The walk goes over the raw records up to type 255 and does not skip removed ones, since
        // the key signatures stand among them. If a track bar had several, the last key would win.
        for (CBarItem* r = s.GetTrkBar(t, 0)->GetItems(); r && r->Type() != 255; r = r->NextItem())
            if (r->IsKeySig()) key = static_cast<CKeySig*>(r)->GetKey();
        keys.push_back(key);
    }
    return keys;
}

struct ArrangementCase {
    int arrangement;
    int tracks, bars;
    int clefs[3];
    int braceStaff;          // staff that opens the brace, -1 none
    int channels[3];
    const char* names[3];
};

// Entries past a row's track count are filled with 0 or a null name, so loops over a row must stop
// at tracks. In row 2 the brace opens at staff 1 and joins the two piano staves, leaving the voice
// staff outside.
const ArrangementCase kArrangements[] = {
    {0, 1, 32, {0}, -1, {0}, {""}},
    {1, 2, 32, {0, 1}, 0, {0, 0}, {"Piano", ""}},
    {2, 3, 24, {0, 0, 1}, 1, {0, 1, 1}, {"Voice", "Piano", ""}},
    {3, 2, 32, {0, 13}, -1, {0, 0}, {"", ""}},
};

// A MIDI layer that notes whether it was asked to send its set-up again.
class SetupAsked : public MidiSender {
public:
    bool SendPatch(int, int, std::int32_t, int) override { return true; }
    bool SendRecord(int, int, int, int) override { return true; }
    bool SendMessage3(int, int, int, int) override { return true; }
    // Notes the request alone; the sending methods report success and keep nothing.
    void AskSetupResend() override { asked = true; }
    bool asked = false;
};

TEST(NewScoreTest, EachArrangementBuildsItsTracksStavesBracesAndChannels) {
    for (const ArrangementCase& c : kArrangements) {
        Fixture f;
        SetupAsked midi;
        SetTheMidi(&midi);
        NewScoreSettings settings;
        settings.arrangement = c.arrangement;
        f.fileDoc.version = 0x300;  // the after-load steps give the document this program's version
        ASSERT_TRUE(BuildNewScore(*f.score, settings, &f.fileDoc)) << c.arrangement;
        CScore& s = *f.score;
        ASSERT_EQ(s.GetTrackCount(), c.tracks) << c.arrangement;
        EXPECT_EQ(s.GetBarCount(), c.bars) << c.arrangement;
        for (int t = 0; t < c.tracks; ++t) {
            // Voice 7 is the last of the eight, so a channel given just to the first voice would
            // be noticed where it is not 0.
            EXPECT_EQ(s.GetTrack(t)->GetVoiceChannel(7), c.channels[t]) << c.arrangement << " " << t;
            EXPECT_STREQ(s.GetTrack(t)->GetFullName(), c.names[t]) << c.arrangement << " " << t;
        }
        for (int k = 0; k < s.GetLineCount(); ++k) {
            CLine* line = s.GetLine(k);
            for (int t = 0; t < c.tracks; ++t) {
                CStaff* staff = line->GetStaff(t);
                EXPECT_EQ(staff->GetClef(), c.clefs[t]) << c.arrangement << " " << t;
                EXPECT_EQ(staff->GetLineMask(), s.GetTrack(t)->GetLineMask());
                // The brace belongs to its opening staff: span 1 reaches one staff further, and
                // the other staves must show kind 0, including the lower staff of the pair. This
                // is checked on each system, not just the first.
                const bool opens = t == c.braceStaff;
                EXPECT_EQ(staff->GetBracketKind(0), opens ? 1 : 0) << c.arrangement << " " << t;
                if (opens) {
                    EXPECT_EQ(staff->GetBracketSpan(0), 1);
                    EXPECT_EQ(rec::Get<std::int16_t>(staff->Bracket(0), CStaff::kBracketWidth), 140);
                    EXPECT_EQ(rec::Get<std::int16_t>(staff->Bracket(0), CStaff::kBracketX), -140);
                    EXPECT_TRUE(staff->GetStaffFlags() & CStaff::kGroupContinuesBit);
                }
            }
        }
        EXPECT_EQ(f.fileDoc.version, ScoreFileDoc::kProgramVersion) << "the after-load steps ran";
        // The registered layer is a local of this loop, so it is taken out before it goes out of
        // scope.
        SetTheMidi(nullptr);
        EXPECT_TRUE(midi.asked) << "the MIDI layer sends its set-up again for the new score";
    }
}

TEST(NewScoreTest, WithoutAMidiLayerNothingIsAskedToResend) {
    Fixture f;
    // BuildNewScore has to succeed with no layer registered. The layer set afterwards shows that
    // the request is not kept and delivered late.
    SetTheMidi(nullptr);
    EXPECT_FALSE(MidiLayerExists());
    NewScoreSettings settings;
    ASSERT_TRUE(BuildNewScore(*f.score, settings, &f.fileDoc));
    SetupAsked midi;
    SetTheMidi(&midi);
    EXPECT_TRUE(MidiLayerExists());
    SetTheMidi(nullptr);
    EXPECT_FALSE(midi.asked) << "a layer registered after the score was built was not asked";
}

TEST(NewScoreTest, GuitarTrackSoundsAnOctaveLowerInItsRange) {
    Fixture f;
    NewScoreSettings settings;
    settings.arrangement = 3;
    ASSERT_TRUE(BuildNewScore(*f.score, settings));
    CTrack* guitar = f.score->GetTrack(0);
    // Written as a treble staff, played an octave lower by every voice.
    EXPECT_EQ(guitar->GetTransposition(), 0);
    // The octave sits in the voices while the track's own transposition stays 0. Code that reads
    // just the track value would miss the shift of -12.
    for (int v = 0; v < 8; ++v) EXPECT_EQ(guitar->GetVoiceTranspose(v), -12) << v;
    EXPECT_EQ(f.score->GetTrack(1)->GetVoiceTranspose(0), 0);
    EXPECT_EQ(guitar->GetHighRange(), 81);
    EXPECT_EQ(guitar->GetLowRange(), 40);
    EXPECT_TRUE(f.score->GetTrack(1)->IsTablatureStaff());
    EXPECT_EQ(f.score->GetTrack(1)->GetLineMask(), 2016);
}

TEST(NewScoreTest, TitlesMeterTempoAndPickupComeFromTheSettings) {
    Fixture f;
    NewScoreSettings settings;
    std::strcpy(settings.title, "Sonatina");
    std::strcpy(settings.text3, "A. Composer");
    std::strcpy(settings.text4, "(c) 2024");
    // Preset 3 gives 3 beats of 480 ticks, the 1440 expected for each bar below. The pickup marks
    // bar 0 as short but leaves its meter length at the full 1440.
    settings.meterPreset = 3;   // 3/4
    // Tempo is held in hundredths, so 12000 is 120 beats a minute.
    settings.tempo = 12000;
    settings.tempoDisplay = 3;  // an eighth-note beat
    settings.tempoFlagA = 1;
    settings.tempoFlagB = 1;
    settings.pickup = 1;
    ASSERT_TRUE(BuildNewScore(*f.score, settings, &f.fileDoc));
    CScore& s = *f.score;
    EXPECT_STREQ(f.fileDoc.titles[0].lines[0].text, "Sonatina");
    // Nothing was set for the second title, so it stays empty and the later texts keep their own
    // places instead of moving up.
    EXPECT_STREQ(f.fileDoc.titles[1].lines[0].text, "");
    EXPECT_STREQ(f.fileDoc.titles[2].lines[0].text, "A. Composer");
    EXPECT_STREQ(f.fileDoc.titles[3].lines[0].text, "(c) 2024");
    for (int b = 0; b < s.GetBarCount(); ++b) {
        EXPECT_EQ(s.GetBar(b)->GetMeter()->GetNumerator(), 3) << b;
        EXPECT_EQ(s.GetBar(b)->GetMeterLength(), 1440) << b;
        EXPECT_EQ(s.GetBar(b)->GetTempo(), 12000) << b;
    }
    EXPECT_TRUE(s.GetBar(0)->HasBarFlag(CBar::kShortBarBit));
    CTempo* mark = FirstTempo(s);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetValue(), 12000);
    EXPECT_EQ(mark->GetBeatUnit(), 4);
    EXPECT_TRUE(mark->IsDotted());
    EXPECT_EQ(rec::Get<std::uint8_t>(mark, CTempo::kUnit) & 0x02, 0x02);
    // Flag B dots the beat: a dotted eighth at 120 is a quarter at 90, and a 3/4 bar lasts two
    // seconds.
    EXPECT_EQ(s.GetBar(1)->GetStartTime(), 2000);
}

TEST(NewScoreTest, BarsKeepTheirStartInTicksBesideTheirStartInMilliseconds) {
    Fixture f;
    NewScoreSettings settings;
    settings.tempo = 6000;  // 60 quarters a minute: a 4/4 bar lasts four seconds
    ASSERT_TRUE(BuildNewScore(*f.score, settings));
    CScore& s = *f.score;
    // Bar 5 shows that the starts add up over several bars: 5 * 1920 = 9600 ticks and 5 * 4000 =
    // 20000 milliseconds. The track bar's start is in ticks as well.
    for (int b : {1, 5}) {
        EXPECT_EQ(s.GetBar(b)->GetStartTicks(), b * 1920) << b;
        EXPECT_EQ(s.GetBar(b)->GetStartTime(), b * 4000) << b;
        EXPECT_EQ(s.GetTrkBar(0, b)->GetBarStart(), b * 1920) << b;
    }
    CEventCursor cursor;
    cursor.Seek(&s, -1, 0);  // the bars' own items: every bar has its beat chart at time 0
    // SeekToTime takes ticks. 9600 is exactly where bar 4 ends and bar 5 begins, and the cursor
    // has to settle on the bar that begins. The Seek before it gives the cursor its score.
    cursor.SeekToTime(5 * 1920);
    EXPECT_EQ(cursor.GetBarIndex(), 5);
    EXPECT_EQ(cursor.GetBarStart(), 5 * 1920);
}

TEST(NewScoreTest, FirstBarCarriesAHiddenBarNumberThatLaterBarsLinkTo) {
    for (int a = 0; a < 4; ++a) {
        Fixture f;
        NewScoreSettings settings;
        settings.arrangement = a;
        ASSERT_TRUE(BuildNewScore(*f.score, settings));
        CScore& s = *f.score;
        CBarItem* number = s.GetBar(0)->GetBarNumberItem(true);
        ASSERT_NE(number, nullptr) << a;
        EXPECT_EQ(number->TypeCode(), CBarNumber::kTypeCode);
        EXPECT_TRUE(number->IsHidden()) << a;
        EXPECT_EQ(static_cast<CBarNumber*>(number)->GetShowMode(), 1);
        // -1 means that the bar holds its own number and links to none. The later bars hold 0, the
        // index of the bar that has it, and get the very same item through that link, so removing
        // or replacing it affects them too.
        EXPECT_EQ(s.GetBar(0)->GetBarNumberLink(), -1);
        for (int b = 1; b < s.GetBarCount(); ++b) {
            EXPECT_EQ(s.GetBar(b)->GetBarNumberLink(), 0) << a << " " << b;
            EXPECT_EQ(s.GetBar(b)->GetBarNumberItem(false), number) << a << " " << b;
        }
    }
}

TEST(NewScoreTest, AnInstrumentTemplateThatCannotBeAppliedFailsTheBuild) {
    Fixture f;
    NewScoreSettings settings;
    settings.singleStaffChoice = 2;  // the first instrument template
    // The failure has to reach the caller as false. Nothing is checked about the state of the
    // score afterwards, so callers should not count on it.
    EXPECT_FALSE(BuildNewScore(*f.score, settings));
}

TEST(NewScoreTest, KeepSettingsLeavesTitlesTempoAndBarsAlone) {
    Fixture f;
    NewScoreSettings settings;
    std::strcpy(settings.title, "Kept");
    // This flag outranks the title and key set beside it: neither reaches the score, and a tempo
    // mark is not made either.
    settings.keepSettings = 1;
    settings.key = 9;
    f.fileDoc.version = 0x300;
    ASSERT_TRUE(BuildNewScore(*f.score, settings, &f.fileDoc));
    EXPECT_STREQ(f.fileDoc.titles[0].lines[0].text, "");
    EXPECT_EQ(FirstTempo(*f.score), nullptr);
    // Parentheses matter here: the vector holds one -1 per track, meaning no key signature record,
    // where braces would make a list of two numbers.
    EXPECT_EQ(KeySigsOfFirstBars(*f.score), std::vector<int>(f.score->GetTrackCount(), -1));
    EXPECT_EQ(f.fileDoc.version, 0x300) << "no after-load steps";
}

TEST(NewScoreTest, KeyPutsAKeySignatureIntoTheFirstBarOfEveryTrack) {
    Fixture f;
    NewScoreSettings settings;
    settings.arrangement = 2;
    settings.key = 9;
    ASSERT_TRUE(BuildNewScore(*f.score, settings));
    EXPECT_EQ(KeySigsOfFirstBars(*f.score), std::vector<int>(3, 9));
    // The key is kept twice, in the signature record and in the track, and both have to agree.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(f.score->GetTrack(t)->GetKey(), 9) << "track " << t << " takes the key";
}

TEST(NewScoreTest, DefaultPortGoesToTrackZeroOnlyWhenAvailable) {
    const struct {
        int arrangement;
        std::vector<int> ports;
        int port;
        int want;
    } cases[] = {
        {2, {3, 5}, 5, 5}, {2, {3}, 5, 0}, {3, {7}, 7, 7}, {1, {7}, 7, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.ChoosePorts(c.ports);
        g_preferences.SetWord(Preferences::kDefaultDevice, std::int16_t(c.port));
        NewScoreSettings settings;
        settings.arrangement = c.arrangement;
        ASSERT_TRUE(BuildNewScore(*f.score, settings));
        EXPECT_EQ(f.score->GetTrack(0)->GetDevice(), c.want) << c.arrangement;
    }
}

TEST(NewScoreTest, KeepingTheTracksMovesUnavailablePortsAndDropsFirstBarMarks) {
    Fixture f;
    NewScoreSettings first;
    first.arrangement = 1;
    ASSERT_TRUE(BuildNewScore(*f.score, first));
    f.score->GetTrack(0)->SetDevice(4);
    f.score->GetTrack(1)->SetDevice(9);
    // Chosen after the devices are set, so port 9 is now missing. Track 0 keeps 4, which is in the
    // list, and track 1 moves to 2, the first one listed.
    f.ChoosePorts({2, 4});
    NewScoreSettings keep;
    // Arrangement 4 builds on the tracks already in the score, so the two from the first build and
    // their devices are still there.
    keep.arrangement = 4;
    keep.tempo = 6000;
    ASSERT_TRUE(BuildNewScore(*f.score, keep));
    EXPECT_EQ(f.score->GetTrackCount(), 2);
    EXPECT_EQ(f.score->GetTrack(0)->GetDevice(), 4);
    EXPECT_EQ(f.score->GetTrack(1)->GetDevice(), 2);
    CTempo* mark = FirstTempo(*f.score);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetValue(), 6000);  // the old mark is gone, the new one counts
    EXPECT_EQ(f.score->GetBar(3)->GetTempo(), 6000);
}

TEST(NewScoreTest, SavedScoreReadsBackTheSame) {
    for (int a = 0; a < 4; ++a) {
        Fixture f;
        NewScoreSettings settings;
        settings.arrangement = a;
        std::strcpy(settings.title, "Round trip");
        settings.meterPreset = 8;  // 6/8
        settings.tempo = 7200;
        ASSERT_TRUE(BuildNewScore(*f.score, settings, &f.fileDoc));
        const std::vector<std::uint8_t> bytes = ScoreFile::WriteToBytes(*f.score, f.fileDoc);
        // Reading goes into a new score and a new file document, so nothing can match just because
        // it was left over from the build.
        CScore again(&f.doc);
        ScoreFileDoc doc2;
        CMemFile file(bytes);
        ASSERT_TRUE(ScoreFile::Open(again, doc2, file)) << a;
        EXPECT_EQ(again.GetTrackCount(), f.score->GetTrackCount());
        EXPECT_EQ(again.GetBarCount(), f.score->GetBarCount());
        EXPECT_STREQ(doc2.titles[0].lines[0].text, "Round trip");
        EXPECT_EQ(again.GetBar(5)->GetMeter()->GetNumerator(), 6);
        EXPECT_EQ(again.GetBar(0)->GetItemArray()->GetCount(), f.score->GetBar(0)->GetItemArray()->GetCount());
        // A one-track score keeps its single-track option; the instrument bytes stay with their
        // tracks.
        EXPECT_EQ(again.singleTrack, a == 0 ? 1 : 0) << a;
        // A row per arrangement and an entry per track; entries beyond the track count are 0 and
        // are not read.
        const int instruments[4][3] = {{0}, {0, 0}, {54, 0, 0}, {26, 26}};
        for (int t = 0; t < again.GetTrackCount(); ++t)
            EXPECT_EQ(again.GetTrack(t)->GetInstrument(), instruments[a][t]) << a << " " << t;
        // Writing the score that was read must give the same bytes again. This catches differences
        // in stored fields that the checks above do not look at, and it needs doc2, because the
        // titles are written from the document that was read.
        EXPECT_EQ(ScoreFile::WriteToBytes(again, doc2), bytes) << a;
    }
}

}  // namespace
