// A track's playback properties through the score (the page's right click): Cancel changes no
// byte, OK gives one undo entry that gives the bytes back, only the playback side reaches the
// track unless the definition-file choice is on, a device without free channels keeps the
// voices' channels, the no-bank entry comes first, a sound for voice 5 raises the voice limit
// a dismissed sound chooser gives the lent channel back, and the notes' marks, dynamics and
// hairpins take the track's playback only when the user says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

#include "EditFixture.h"
#include "edit/Transcriber.h"
#include "edit/TrackPropsDlg.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/UiTest.h"
#include "model/Articulation.h"
#include "model/NoteMark.h"
#include "model/PlaybackMarks.h"
#include "model/Record.h"
#include "model/TrkBar.h"
#include "platform/VSTDeviceDefs.h"
#include "model/MidiChoosers.h"
#include "model/ScoreFile.h"
#include "platform/Devices.h"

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
        g_edit.useSoundDefinition = 0;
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
        g_edit.useSoundDefinition = c.useDefinition ? 1 : 0;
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
