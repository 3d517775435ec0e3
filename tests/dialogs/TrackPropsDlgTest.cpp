// A track's playback properties through the score (the page's right click): Cancel changes no
// byte, OK gives one undo entry that gives the bytes back, only the playback side reaches the
// track unless the definition-file choice is on, a device without free channels keeps the
// voices' channels, the no-bank entry comes first, a sound for voice 5 raises the voice limit
// a dismissed sound chooser gives the lent channel back, and the notes' marks, dynamics,
// hairpins, slurs and expressions take the track's playback only when the user says so. A
// sound of a device definition brings its staff, and such a device lists its sounds as banks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "edit/EditFixture.h"
#include "edit/Transcriber.h"
#include "dialogs/TrackPropsDlg.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/UiTest.h"
#include "model/Articulation.h"
#include "model/ItemFactory.h"
#include "model/NoteMark.h"
#include "model/PlaybackMarks.h"
#include "model/Record.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "platform/VSTDeviceDefs.h"
#include "model/MidiChoosers.h"
#include "model/ScoreFile.h"
#include "platform/Devices.h"
#include "dialogs/DialogsGlobals.h"

namespace {

namespace ui = fw::uitest;
using edittest::EditScore;

// Two output ports, ids 0 and 1.
struct Ports : CDevices {
    Ports() {
        for (int id = 0; id < 2; ++id) {
            DeviceRecord r;
            r.id = std::int16_t(id);
            std::snprintf(r.name, sizeof r.name, "Port %d", id);
            Add(r);
        }
    }
};

struct PropsScore : EditScore {
    Ports ports;
    ui::Session session;
    PropsScore() { SetMidiOutPorts(&ports); }
    ~PropsScore() {
        SetMidiOutPorts(nullptr);
        TheMidiChoosers() = MidiChoosers{};
        g_dialogs.useSoundDefinition = 0;
    }
    std::vector<std::uint8_t> Bytes() { return ScoreFile::WriteToBytes(*score, *doc); }
    // The properties of track `track` as the page's right click opens them: `step` in the
    // dialog, then the button.
    void Run(int track, std::function<void(CTrackPropertiesDlg&)> step, int button = IDOK) {
        ui::OnNextModal([step, button](CDialog& d) {
            step(static_cast<CTrackPropertiesDlg&>(d));
            ui::ClickControl(&d, button);
        });
        score->RunTrackProperties(track, -1, 0);
        ui::RunUntilIdle();
    }
};

void ChooseChannel(int channel) {
    TheMidiChoosers().channel = [channel](int, int, int, int* chosen) {
        *chosen = channel;
        return true;
    };
}

}  // namespace

// Cancel after edits leaves every byte and adds no entry; OK adds one entry whose undo gives
// the bytes back and whose redo the edit. The edit: channel 12 for voice 3 (and the voices after
// it), and a new name in the dialog's copy, which reaches the track only with the definition
// file's settings chosen.
TEST(TrackProperties, CancelChangesNothingAndOkIsOneUndoEntry) {
    const struct {
        bool useDefinition;
        const char* name;  // the track's name after OK
    } cases[] = {{false, nullptr}, {true, "Cello"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useDefinition);
        PropsScore s;
        g_dialogs.useSoundDefinition = c.useDefinition ? 1 : 0;
        ChooseChannel(12);
        const std::string oldName = s.score->GetTrack(0)->GetFullName();
        const int oldChannel = s.score->GetTrack(0)->GetVoiceChannel(0);
        const auto before = s.Bytes();
        const auto edit = [](CTrackPropertiesDlg& d) {
            d.ClickCell(2, 1, 0, 0);
            d.Copy().SetName("Cello");
        };
        s.Run(0, edit, IDCANCEL);
        EXPECT_EQ(s.Bytes(), before);
        EXPECT_EQ(s.doc->GetUndoCount(), 0);

        s.Run(0, edit);
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        const CTrack* t = s.score->GetTrack(0);
        for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(t->GetVoiceChannel(v), v < 2 ? oldChannel : 12) << v;
        EXPECT_STREQ(t->GetFullName(), c.name ? c.name : oldName.c_str());
        const auto after = s.Bytes();
        s.doc->Undo();
        EXPECT_EQ(s.Bytes(), before);
        s.doc->Redo();
        EXPECT_EQ(s.Bytes(), after);
    }
}

// A device whose channels other tracks hold all keeps the voices' channels; a device with free
// ones gives every voice the first free one. Channel 10 is never offered.
TEST(TrackProperties, ANewDeviceGivesTheFirstFreeChannelWhenItHasOne) {
    PropsScore s;
    // Port 1: track 1 holds channels 0-7, track 2 channels 8-15.
    for (int t = 1; t <= 2; ++t) {
        CTrack* track = s.score->GetTrack(t);
        track->SetDevice(1);
        for (int v = 0; v < CTrack::kVoices; ++v) track->SetVoiceChannel(v, (t - 1) * 8 + v);
    }
    CTrack* track = s.score->GetTrack(0);
    track->SetDevice(0);
    track->SetVoiceChannel(-1, 3);
    s.Run(0, [](CTrackPropertiesDlg& d) {
        ASSERT_EQ(d.Ports().size(), 2u);
        d.SetComboSel(CTrackPropertiesDlg::kDevice, 1);
        d.PerformControl(CTrackPropertiesDlg::kDevice);
    });
    EXPECT_EQ(track->GetDevice(), 1);
    for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(track->GetVoiceChannel(v), 3) << v;

    // Back on port 0, where channels 0-8 are taken by the other tracks.
    for (int t = 1; t <= 2; ++t) s.score->GetTrack(t)->SetDevice(0);
    s.score->GetTrack(2)->SetVoiceChannel(-1, 8);
    s.Run(0, [](CTrackPropertiesDlg& d) {
        d.SetComboSel(CTrackPropertiesDlg::kDevice, 0);
        d.PerformControl(CTrackPropertiesDlg::kDevice);
    });
    EXPECT_EQ(track->GetDevice(), 0);
    for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(track->GetVoiceChannel(v), 10) << v;
}

// The bank list starts with the no-bank entry, alone for a device without banks.
TEST(TrackProperties, TheNoBankEntryIsFirst) {
    PropsScore s;
    s.Run(0, [](CTrackPropertiesDlg& d) {
        ASSERT_EQ(d.Banks().size(), 1u);
        EXPECT_EQ(d.Banks()[0], -1);
        EXPECT_EQ(d.GetComboCount(CTrackPropertiesDlg::kBank), 1);
        EXPECT_EQ(d.GetComboSel(CTrackPropertiesDlg::kBank), 0);
    });
}

// A sound for voice 5 raises the voice limit to 8; a voice without a sound of its own is lent
// the first free channel, which the later voices without one take too; a dismissed chooser gives
// the channel back.
TEST(TrackProperties, ASoundForVoiceFiveRaisesTheVoiceLimit) {
    PropsScore s;
    constexpr UINT kProgram40 = 10040;
    CTrack* track = s.score->GetTrack(0);
    track->SetVoiceBank(-1, 0, false);
    track->SetVoiceCount(4);
    track->SetVoiceChannel(-1, 13);
    const int oldChannel = track->GetVoiceChannel(0);
    const int free = s.score->FindFreeChannel(0, track->GetDevice(), nullptr);
    ASSERT_NE(free, oldChannel);
    s.Run(0, [&](CTrackPropertiesDlg& d) {
        ui::AnswerMenu(0);
        d.ClickCell(4, 2, 0, 0);
        EXPECT_EQ(d.Copy().GetVoiceChannel(4), oldChannel) << "the lent channel goes back";
        EXPECT_EQ(d.Copy().GetVoiceCount(), 4);
        ui::AnswerMenu(kProgram40);
        d.ClickCell(4, 2, 0, 0);
    });
    EXPECT_EQ(track->GetVoiceCount(), CTrack::kVoices);
    EXPECT_EQ(track->GetVoiceProgram(4), 40);
    for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(track->GetVoiceChannel(v), v < 4 ? oldChannel : free) << v;
    EXPECT_EQ(s.doc->GetUndoCount(), 1);
}

// A track whose notes' marks play otherwise than its table asks once whether they take the
// table: No leaves every mark (the track still takes the dialog's settings), Yes changes the
// marks of every bar, and the one undo entry gives their bytes back.
TEST(TrackProperties, TheMarksTakeTheTrackTableOnlyWhenTheUserSaysYes) {
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        PropsScore s;
        fw::msgboxtest::Capture boxes;
        boxes.Answer(answer);
        constexpr int kAccent = 15;
        std::vector<CRawHead*> notes;
        for (const int bar : {0, 2}) notes.push_back(s.AddMark(s.AddNote(0, bar, 0, 4, {67}), kAccent));
        CTrack* track = s.score->GetTrack(0);
        const int entry = MarkCodeToPlaybackIndex(kAccent);
        auto& wanted = track->MarkTable().Entry(entry);
        reinterpret_cast<std::uint8_t*>(&wanted)[0] = 0x5A;
        const auto before = s.Bytes();
        std::vector<std::vector<std::uint8_t>> marks;
        for (CRawHead* n : notes) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&n->GetMark(0)->Playback());
            marks.emplace_back(p, p + MarkPlayback::kSize);
            ASSERT_NE(std::memcmp(p, &wanted, MarkPlayback::kSize), 0);
        }
        ChooseChannel(12);
        s.Run(0, [](CTrackPropertiesDlg& d) { d.ClickCell(0, 1, 0, 0); });
        ASSERT_EQ(boxes.shown().size(), 1u) << "one question for every mark";
        std::string question;
        fw::LoadStringResource(10038, question);
        EXPECT_EQ(boxes.shown()[0].text, question);
        EXPECT_EQ(track->GetVoiceChannel(0), 12);
        EXPECT_EQ(s.doc->GetUndoCount(), 1);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&notes[i]->GetMark(0)->Playback());
            if (answer == IDYES)
                EXPECT_EQ(std::memcmp(p, &wanted, MarkPlayback::kSize), 0) << i;
            else
                EXPECT_EQ(std::vector<std::uint8_t>(p, p + MarkPlayback::kSize), marks[i]) << i;
        }
        s.doc->Undo();
        EXPECT_EQ(s.Bytes(), before);
    }
}

namespace {

// A definition whose sounds name volume controller 11.
struct VolumeDefs : VSTDeviceDefs {
    int FindVolumeController(int, const char* instrument) override { return instrument && *instrument ? 11 : -1; }
};

}  // namespace

// A voice whose new sound names a volume controller: the dynamics and hairpins of that voice
// played on a controller take it after Yes; those played by velocity, and those of a voice
// without such a sound, keep theirs.
TEST(TrackProperties, DynamicsAndHairpinsOnAControllerTakeTheSoundsVolumeController) {
    PropsScore s;
    VolumeDefs defs;
    SetVSTDeviceDefs(&defs);
    fw::msgboxtest::Capture boxes;
    boxes.Answer(IDYES);
    CTrkBar* tb = s.score->GetTrkBar(0, 1);
    tb->SetCurrent();
    const struct {
        int type, voice, kind, controller;  // controller: expected after OK
    } cases[] = {
        {CDynamic::kType, 0, CDynamic::kControllerKind, 11},
        {CCresc::kType, 0, CDynamic::kControllerKind, 11},
        {CDynamic::kType, 0, CDynamic::kVelocityKind, 7},
        {CDynamic::kType, 1, CDynamic::kControllerKind, 7},
    };
    constexpr int kStep = 10;  // case i at time i * kStep
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        CBarItem* item = tb->NewItem(c.type, int(i) * kStep);
        ASSERT_NE(item, nullptr);
        item->SetVoice(c.voice);
        if (c.type == CDynamic::kType) {
            CDynamic::Of(item)->SetPlayKind(c.kind);
            CDynamic::Of(item)->SetController(7);
        } else {
            static_cast<CCresc*>(item)->SetPlayKind(c.kind);
            static_cast<CCresc*>(item)->SetController(7);
        }
    }
    s.Run(0, [](CTrackPropertiesDlg& d) { d.Copy().SetVoiceDefName(0, "Strings"); });
    SetVSTDeviceDefs(nullptr);
    EXPECT_EQ(boxes.shown().size(), 1u);
    std::size_t seen = 0;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
        if (item->IsRemoved() || !(item->IsDynamic() || item->IsCresc())) continue;
        const std::size_t i = std::size_t(item->TimeField() / kStep);
        ASSERT_LT(i, std::size(cases));
        const int controller =
            item->IsDynamic() ? CDynamic::Of(item)->GetController() : static_cast<CCresc*>(item)->GetController();
        EXPECT_EQ(controller, cases[i].controller) << i;
        ++seen;
    }
    EXPECT_EQ(seen, std::size(cases));
}

// The playable range goes with the playback side, and the lower staff of a grand staff takes
// the upper one's; a single staff's neighbour keeps its own.
TEST(TrackProperties, TheRangeReachesTheLowerStaffOfAGrandStaff) {
    PropsScore s;
    const auto range = [&](int t) {
        const CTrack* track = s.score->GetTrack(t);
        return std::pair<int, int>(rec::Get<std::uint8_t>(track, CTrack::kLowKey),
                                   rec::Get<std::uint8_t>(track, CTrack::kHighKey));
    };
    ASSERT_FALSE(s.score->GetTrack(0)->IsGrandStaffTop());
    ASSERT_TRUE(s.score->GetTrack(1)->IsGrandStaffTop());
    for (const int t : {0, 1}) {
        SCOPED_TRACE(t);
        const auto below = range(t + 1);
        s.Run(t, [](CTrackPropertiesDlg& d) {
            d.Copy().SetLowRange(30);
            d.Copy().SetHighRange(90);
        });
        EXPECT_EQ(range(t), std::make_pair(30, 90));
        EXPECT_EQ(range(t + 1), t == 1 ? std::make_pair(30, 90) : below);
    }
}

namespace {

// Sounds of the definition that serves every ordinary port: a transposing clarinet on a treble
// staff shown in bass clef, a snare on one line with its drum key, legato strings played with
// controller 68, a bass whose range is written high end first, and a marcato that every sound
// of the device plays with key switch 24.
constexpr const char* kDefinition = R"(<Device name="General MIDI" usesPatchNames="1">
<ArticulationNames><Articulation name="Marcato" keySwitch="24"/></ArticulationNames>
<ControllerSwitchList name="Switches"><Controller name="Legato" cc="68" on="100" off="3"/></ControllerSwitchList>
<Instruments>
<Instrument name="Clarinet" prgChg="72" title="Clarinet in B" abbr="Cl." clef="treble" transpose clef="bass" lownote="50" highnote="94" transpose="-2"/>
<Instrument name="Snare" prgChg="1" title="Snare" abbr="SD" clef="percussion" staffPitch="38" numLines="1" lownote="38" highnote="38"/>
<Instrument name="Strings" prgChg="49" title="Strings" abbr="Str." clef="alto" legato="on" lownote="36" highnote="96"/>
<Instrument name="Bass" title="Bass" abbr="Bs." clef="bass" lownote="60" highnote="28"/>
</Instruments>
</Device>)";
constexpr UINT kClarinet = 1001, kSnare = 1002, kStrings = 1003, kBass = 1004;

struct DefinedScore : PropsScore {
    VSTDeviceDefs defs;
    DefinedScore() {
        defs.ReadText(kDefinition, "", nullptr);
        SetVSTDeviceDefs(&defs);
    }
    ~DefinedScore() { SetVSTDeviceDefs(nullptr); }
};

}  // namespace

// A sound of the definition chosen for voice 1 gives the dialog's track the sound's staff: its
// names, clefs, range, transposition, lines and, for a percussion sound, its one drum; the
// track takes all of it only with the definition file's settings chosen, and otherwise only
// the playback side with the range. A sound for another voice brings its range and the voice's
// transposition but leaves the names and the staff.
TEST(TrackProperties, ASoundOfTheDefinitionGivesItsStaff) {
    const struct {
        UINT sound;
        int voice;
        bool useDefinition;
        const char *name, *abbreviation;  // null: the track's own
        int clef, transposedClef;         // -1: the track's own
        int low, high, transposition;
        std::uint16_t lineMask;  // 0: the track's own
        int drumKey;             // drum 0's key after OK; -1 the track's own
    } cases[] = {
        {kClarinet, 0, true, "Clarinet in B", "Cl.", 0, 1, 50, 94, -2, 0, -1},
        {kSnare, 0, true, "Snare", "SD", 11, 11, 38, 38, 0, 0x100, 38},
        {kClarinet, 0, false, nullptr, nullptr, -1, -1, 50, 94, 0, 0, -1},
        {kClarinet, 2, true, nullptr, nullptr, -1, -1, 50, 94, 0, 0, -1},
        {kBass, 0, true, "Bass", "Bs.", 1, 1, 28, 60, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sound << " voice " << c.voice << " definition " << c.useDefinition);
        DefinedScore s;
        g_dialogs.useSoundDefinition = c.useDefinition ? 1 : 0;
        CTrack* track = s.score->GetTrack(0);
        track->SetTransposition(0);
        const std::string name = track->GetFullName(), abbreviation = track->GetAbbreviation();
        const int clef = track->GetClef(), transposedClef = rec::Get<std::uint8_t>(track, CTrack::kTransposedClef);
        const std::uint16_t lines = track->GetLineMask();
        const int drumKey = track->GetDrumKey(0);
        const auto before = s.Bytes();
        s.Run(0, [&](CTrackPropertiesDlg& d) {
            ui::AnswerMenu(c.sound);
            d.ClickCell(c.voice, 2, 0, 0);
        });
        ASSERT_EQ(s.doc->GetUndoCount(), 1);
        EXPECT_STREQ(track->GetFullName(), c.name ? c.name : name.c_str());
        EXPECT_STREQ(track->GetAbbreviation(), c.abbreviation ? c.abbreviation : abbreviation.c_str());
        EXPECT_EQ(track->GetClef(), c.clef >= 0 ? c.clef : clef);
        EXPECT_EQ(rec::Get<std::uint8_t>(track, CTrack::kTransposedClef),
                  c.transposedClef >= 0 ? c.transposedClef : transposedClef);
        EXPECT_EQ(rec::Get<std::uint8_t>(track, CTrack::kLowKey), c.low);
        EXPECT_EQ(rec::Get<std::uint8_t>(track, CTrack::kHighKey), c.high);
        EXPECT_EQ(std::int8_t(rec::Get<std::uint8_t>(track, CTrack::kTransposition)), c.transposition);
        EXPECT_EQ(track->GetLineMask(), c.lineMask ? c.lineMask : lines);
        EXPECT_EQ(track->GetDrumKey(0), c.drumKey >= 0 ? c.drumKey : drumKey);
        if (c.clef == 11) {
            EXPECT_TRUE(track->IsPercussionStaff());
            EXPECT_EQ(track->GetDisplaySwitches() & 0x49, 0x40) << "no key signature or ledger lines, flat beams";
            for (int i = 1; i < CTrack::kDrums; ++i) EXPECT_EQ(track->GetDrumKey(i), 0) << i;
        }
        if (c.useDefinition) { EXPECT_EQ(track->GetVoiceTranspose(c.voice), c.sound == kClarinet ? -2 : 0); }
        EXPECT_STREQ(track->GetVoiceDefName(c.voice), c.sound == kClarinet ? "Clarinet" : c.sound == kSnare ? "Snare" : "Bass");
        s.doc->Undo();
        EXPECT_EQ(s.Bytes(), before);
    }
}

namespace {

// An expression of voice `voice` at `time` in the bar whose own text is `text`.
void AddExpression(CTrkBar* tb, int time, int voice, const char* text) {
    std::vector<std::uint8_t> buffer(CExpression::kFixedSize + 32, 0);
    auto* e = static_cast<CExpression*>(ConstructClass(CExpression::kType, buffer.data()));
    ASSERT_NE(e, nullptr);
    e->Init(CExpression::kNoKind, 0);
    e->SetOwnTextBit(true);
    const int size = (CExpression::kFixedSize + int(std::strlen(text)) + 2) & ~1;
    e->CBaseItem::SetSize(std::int16_t(size));
    std::memcpy(buffer.data() + CExpression::kText, text, std::strlen(text));
    e->SetTimeField(std::int16_t(time));
    e->SetVoice(voice);
    ASSERT_NE(tb->InsertCopy(e), nullptr);
}

}  // namespace

// With strings on voice 1, a slur of that voice switches the sound's legato controller on and
// off; a slur of voice 2 (no sound, so no legato) stays as it is. "Marcato" expressions take the
// key switch the device plays marcato with, in either voice; one naming no articulation stays.
// No leaves every item; Yes changes them, and the one undo entry gives the bytes back.
TEST(TrackProperties, SlursAndExpressionsTakeHowTheVoicesSoundPlaysThem) {
    constexpr int kStep = 10;  // item i at time i * kStep
    struct Item {
        bool slur;
        int voice;
        const char* text;
        bool changes;
    };
    const Item items[] = {
        {true, 0, nullptr, true},     {true, 1, nullptr, false}, {false, 0, "Marcato", true},
        {false, 1, "Marcato", true}, {false, 0, "dolce", false},
    };
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        DefinedScore s;
        fw::msgboxtest::Capture boxes;
        boxes.Answer(answer);
        CTrkBar* tb = s.score->GetTrkBar(0, 1);
        tb->SetCurrent();
        for (std::size_t i = 0; i < std::size(items); ++i) {
            const int time = int(i) * kStep;
            if (items[i].slur)
                tb->NewItem(CSlur::kType, time)->SetVoice(items[i].voice);
            else
                AddExpression(tb, time, items[i].voice, items[i].text);
        }
        const auto run = [&] {
            std::vector<std::vector<std::uint8_t>> records(std::size(items));
            for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
                if (item->TypeCode() != CSlur::kType && item->TypeCode() != CExpression::kType) continue;
                const auto* p = reinterpret_cast<const std::uint8_t*>(item);
                records.at(std::size_t(item->TimeField() / kStep)).assign(p, p + item->Size());
            }
            return records;
        };
        const auto records = run();
        ASSERT_EQ(records[0].size(), std::size_t(CSlur::kSize));
        const auto before = s.Bytes();
        s.Run(0, [](CTrackPropertiesDlg& d) {
            ui::AnswerMenu(kStrings);
            d.ClickCell(0, 2, 0, 0);
        });
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_STREQ(s.score->GetTrack(0)->GetVoiceDefName(0), "Strings");
        const auto after = run();
        for (std::size_t i = 0; i < std::size(items); ++i) {
            SCOPED_TRACE(i);
            if (answer == IDNO || !items[i].changes) {
                EXPECT_EQ(after[i], records[i]);
                continue;
            }
            if (items[i].slur) {
                const std::uint8_t legato[4] = {69, 69, 100, 3};
                EXPECT_EQ(std::vector<std::uint8_t>(after[i].begin() + CSlur::kPlayback + 4,
                                                    after[i].begin() + CSlur::kPlayback + 8),
                          std::vector<std::uint8_t>(std::begin(legato), std::end(legato)));
            } else {
                EXPECT_EQ(after[i][CExpression::kKeySwitch], 24);
                EXPECT_EQ(CExpression::Of(reinterpret_cast<const CBarItem*>(after[i].data()))->GetPlayMode(), 1);
            }
        }
        s.doc->Undo();
        EXPECT_EQ(s.Bytes(), before);
    }
}

// A device served by a device definition lists the definition's sounds as its banks after the
// no-bank entry; the chosen one reaches every voice of a track whose first voice plays one of
// the definition's sounds.
TEST(TrackProperties, ADefinitionsDeviceListsItsSoundsAsBanks) {
    DefinedScore s;
    s.Run(0, [](CTrackPropertiesDlg& d) {
        ui::AnswerMenu(kStrings);
        d.ClickCell(0, 2, 0, 0);
        EXPECT_EQ(d.Banks(), (std::vector<int>{-1, 0, 48, 71})) << "the bass has no program";
        ASSERT_EQ(d.GetComboCount(CTrackPropertiesDlg::kBank), 4);
        char text[64] = {};
        d.GetComboText(CTrackPropertiesDlg::kBank, 2, text, sizeof text);
        EXPECT_STREQ(text, "Strings");
        d.SetComboSel(CTrackPropertiesDlg::kBank, 2);
        d.PerformControl(CTrackPropertiesDlg::kBank);
    });
    for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(s.score->GetTrack(0)->GetVoiceBank(v), 48) << v;
}
