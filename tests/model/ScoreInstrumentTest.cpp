// A track set up from an instrument library entry chosen in the pop-up (answered by the test):
// the current entry, Escape, a B-flat instrument on a transposed score, a channel clash,
// percussion and tablature entries, the voice limit and names kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RecordTestSupport.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/Score.h"
#include "libraries/InstLib.h"
#include "model/ModelGlobals.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Devices.h"
#include "libraries/LibrariesGlobals.h"

namespace ui = fw::uitest;

namespace {

// Builds one library entry for the fixture. Kind, clef, port, channel, program and voice count
// come from the caller. A transposedClef of -1 means the same clef as the untransposed one, so an
// entry that names none gets equal clefs.
InstrumentDef Instrument(const char* name, int kind, int clef, int port, int channel, int program, int voices = 8,
                         int transposition = 0, int transposedClef = -1) {
    InstrumentDef e{};
    e.staffKind = std::uint8_t(kind);
    // The same 40 in every entry, apart from patch.program, so a test can tell the two fields'
    // effects apart: Choir gives GetInstrument() 40 but voice 0 program 52.
    e.program = 40;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    // At most three characters and a full stop, so "Flute" becomes the "Flu." that the names test
    // expects.
    std::snprintf(e.abbreviation, sizeof e.abbreviation, "%.3s.", name);
    e.clef = std::int16_t(clef);
    e.port = std::uint16_t(port);
    e.channel = std::int16_t(channel);
    e.patch.program = std::int16_t(program);
    // A range narrower than 0 to 127, so that a percussion track showing the full range cannot
    // have taken it from here.
    e.highKey = 90;
    e.lowKey = 50;
    e.voices = std::int16_t(voices);
    e.transposedClef = std::int16_t(transposedClef < 0 ? clef : transposedClef);
    e.transposition = std::int16_t(transposition);
    // Slot i holds key 35 + i, so the tests expect 38 in slot 3 and 40 in slot 5.
    for (int i = 0; i < 16; ++i) e.drums[i].key = std::uint8_t(35 + i);
    return e;
}

// A document whose score has two bars and the wanted tracks, plus the library and port list that
// the code under test reaches through globals. Both are members, so they live until the destructor
// body has reset those globals.
struct Fixture {
    recordtest::CleanGlobals clean;
    ui::Session session;
    CZelDoc doc;
    CDevices ports;
    CInstLib library;
    explicit Fixture(int tracks = 2) {
        // Tests choose entries by their position here, 0 to 5, so a new entry belongs at the end.
        // The two Flutes differ only in channel, Choir asks for nine voices, and Drums and Guitar
        // have staff kinds 1 and 2.
        for (const InstrumentDef& e : {
                 Instrument("Flute", 0, 0, 1, 0, 73),
                 Instrument("Flute", 0, 0, 1, 2, 73),
                 Instrument("Clarinet", 0, 0, 1, 3, 71, 8, 2),
                 Instrument("Drums", 1, 11, 1, 9, 0),
                 Instrument("Guitar", 2, 13, 1, 4, 24),
                 Instrument("Choir", 0, 0, 1, 5, 52, 9),
             })
            library.AddItem(&e);
        g_libraries.instLib = &library;
        RegisterTrackClass();
        DeviceRecord port;
        // The id matches the port of every library entry and the device given to each track below,
        // so channel clashes are judged on one shared port.
        port.id = 1;
        port.handle = 1;
        ports.Add(port);
        SetMidiOutPorts(&ports);
        delete doc.score;  // the new document's own score gives way to this one
        doc.score = new CScore(&doc);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(doc.score->BuildSkeleton(2, tracks));
        for (int t = 0; t < tracks; ++t) Track(t)->SetDevice(1);
    }
    // Runs before the members are destroyed, so neither global is left pointing at a dead port
    // list or library.
    ~Fixture() {
        SetMidiOutPorts(nullptr);
        g_libraries.instLib = nullptr;
    }
    CScore* Score() { return doc.score; }
    CTrack* Track(int t) { return doc.score->GetTrack(t); }
    // Chooses library entry i (-1: Escape) for track t.
    bool Choose(int t, int i) {
        // The answer is set before the call that opens the pop-up. Menu commands count from 1, so
        // entry i is i + 1 and 0 stands for Escape.
        ui::AnswerMenu(i < 0 ? 0 : UINT(i + 1));
        return Score()->ChooseTrackInstrument(10, 20, t);
    }
    // Position of the first ticked item in the menu shown last, or -1 when none is ticked. It
    // needs a Choose() call first, since it reads the last recorded menu.
    int CheckedItem() {
        const auto& shown = ui::Menus().back().items;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i].flags & MF_CHECKED) return int(i);
        return -1;
    }
};

}  // namespace

TEST(ScoreInstrument, TheChooserOpensOnTheLastSameNamedEntryAndEscapeChangesNothing) {
    Fixture f;
    f.Track(0)->SetName("Flute");
    // A byte copy of the whole track record, so a change to any field shows up, not just to those
    // with a getter.
    const std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(f.Track(0)),
                                           reinterpret_cast<std::uint8_t*>(f.Track(0)) + CTrack::kSize);
    EXPECT_FALSE(f.Choose(0, -1));
    // Entries 0 and 1 are both called Flute; the tick is on the later one.
    EXPECT_EQ(f.CheckedItem(), 1);
    EXPECT_EQ(int(ui::Menus().back().items.size()), f.library.GetCount());
    EXPECT_EQ(0, std::memcmp(before.data(), f.Track(0), before.size()));
    EXPECT_EQ(f.doc.GetUndoCount(), 0) << "no undo step";
    // No entry has this name, so the menu opens without a tick.
    f.Track(0)->SetName("Oboe");
    EXPECT_FALSE(f.Choose(0, -1));
    EXPECT_EQ(f.CheckedItem(), -1);
}

TEST(ScoreInstrument, AnEntrySetsTheTrackUpInOneUndoStepAndKeepsItsNames) {
    Fixture f;
    f.Track(0)->SetName("Melody");
    ASSERT_TRUE(f.Choose(0, 5));
    // Voices, program and instrument all change, yet they count as one step.
    EXPECT_EQ(f.doc.GetUndoCount(), 1);
    EXPECT_STREQ(f.Track(0)->GetFullName(), "Melody") << "a named track keeps its names";
    EXPECT_EQ(f.Track(0)->GetVoiceCount(), 8) << "nine voices give eight";
    EXPECT_EQ(f.Track(0)->GetVoiceProgram(0), 52);
    EXPECT_EQ(f.Track(0)->GetInstrument(), 40);
    ASSERT_TRUE(f.Choose(1, 0));
    EXPECT_STREQ(f.Track(1)->GetFullName(), "Flute") << "an unnamed track takes the entry's names";
    EXPECT_STREQ(f.Track(1)->GetAbbreviation(), "Flu.");
}

TEST(ScoreInstrument, AChannelClashMovesToTheLowestFreeChannelButNine) {
    Fixture f(3);
    // Track 1 plays another sound on channels 0-2 (2 is the entry's); track 2 the entry's sound
    // on channel 3, which does not count as a clash.
    for (int v = 0; v < 8; ++v) {
        // Voices 0 to 2 take channels 0 to 2 and the rest stay on 2, so channels 0, 1 and 2 are
        // all held by another sound.
        f.Track(1)->SetVoiceChannel(v, v < 3 ? v : 2);
        f.Track(1)->SetVoiceProgram(v, 10, false);
        // Starts away from both the entry's channel 2 and the expected 3, so the result can only
        // come from a move.
        f.Track(0)->SetVoiceChannel(v, 7);
        f.Track(2)->SetVoiceChannel(v, 3);
        f.Track(2)->SetVoiceProgram(v, 73, false);
    }
    // Channel 2 clashes with track 1's program 10. Channels 0 and 1 are taken too, and channel 3
    // is used only with the entry's own program 73, so the track lands on 3.
    ASSERT_TRUE(f.Choose(0, 1));  // Flute on channel 2
    for (int v = 0; v < 8; ++v) EXPECT_EQ(f.Track(0)->GetVoiceChannel(v), 3) << v;
    // A free entry channel leaves the channels as they are.
    ASSERT_TRUE(f.Choose(0, 4));  // Guitar on channel 4: free
    for (int v = 0; v < 8; ++v) EXPECT_EQ(f.Track(0)->GetVoiceChannel(v), 3) << v;
}

TEST(ScoreInstrument, PercussionAndTablatureEntriesSetTheirStaves) {
    Fixture f;
    // Set on track 0 while the entry goes to track 1: the tablature size is derived from this 90,
    // as 90 * 5 / 4 = 112.5, cut to 112.
    rec::Put<std::uint8_t>(f.Track(0), CTrack::kStaffSize, 90);
    // Differs from the Drums entry's channel 9, so the last check can tell kept channels from
    // copied ones.
    for (int v = 0; v < 8; ++v) f.Track(1)->SetVoiceChannel(v, 6);
    ASSERT_TRUE(f.Choose(1, 4));
    EXPECT_TRUE(f.Track(1)->IsTablatureStaff());
    // Six bits set, one per line; the percussion staff below has the five of 0x07C0.
    EXPECT_EQ(f.Track(1)->GetLineMask(), 0x07E0);
    EXPECT_EQ(rec::Get<std::uint8_t>(f.Track(1), CTrack::kStaffSize), 112) << "five quarters of 90";
    EXPECT_EQ(f.Track(1)->GetDisplaySwitches() & 0x80, 0x80);
    // The clef must reach the staff in the score's first system, not just the track.
    EXPECT_EQ(f.Score()->GetLine(0)->GetStaff(1)->GetClef(), 13);
    // The same track goes straight from tablature to percussion, so the six-line mask has to be
    // replaced as well.
    ASSERT_TRUE(f.Choose(1, 3));
    EXPECT_TRUE(f.Track(1)->IsPercussionStaff());
    EXPECT_EQ(f.Track(1)->GetLineMask(), 0x07C0);
    EXPECT_EQ(f.Track(1)->GetHighRange(), 127);
    EXPECT_EQ(f.Track(1)->GetLowRange(), 0);
    EXPECT_EQ(rec::Get<std::uint8_t>(f.Track(1), CTrack::kDrumKeys + 3), 38);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(f.Track(1)->GetVoiceChannel(v), 6) << "percussion keeps the channels";
}

TEST(ScoreInstrument, ABFlatInstrumentOnATransposedScoreStaysTransposed) {
    Fixture f;
    // Switched on before the choice, so the entry's transposition of 2 has to show in the written
    // key at once.
    f.Score()->ToggleTransposedDisplay();
    ASSERT_TRUE(f.Choose(0, 2));
    EXPECT_EQ(f.Track(0)->GetTransposition(), 2);
    EXPECT_TRUE(f.Track(0)->IsTransposedDisplay());
    EXPECT_EQ(f.Score()->GetLine(0)->GetStaff(0)->GetKey(), 9) << "C major written as D major";
}

// The insert-track operation's set-up from a library entry: names shown in full, voice 0's
// sound and every voice's channel, clefs, range and voice count from the entry; a tablature
// entry takes the template's lines (six without one) at size 125; a percussion entry its drum
// map with the whole key range; an entry the library lacks leaves the track as it was.
TEST(ScoreInstrument, ALibraryEntrySetsANewTrackUp) {
    struct Case {
        const char* what;
        int entry;
        bool withLines;
        bool applied;
        int kind, clef, program, channel, voices;
        std::uint16_t lines;
        int size;
    };
    // Entry 17 is past the six in the library; that row's columns after applied are not read.
    // Tablature size 125 is five quarters of the default 100.
    const Case cases[] = {
        {"a B-flat clarinet", 2, false, true, 0, 0, 71, 3, 8, 0x07C0, 100},
        {"tablature, template lines", 4, true, true, 2, 13, 24, 4, 8, 0x03C0, 125},
        {"tablature, no template", 4, false, true, 2, 13, 24, 4, 8, 0x07E0, 125},
        {"percussion", 3, false, true, 1, 11, 0, 9, 8, 0x07C0, 100},
        {"nine voices give eight", 5, false, true, 0, 0, 52, 5, 8, 0x07C0, 100},
        {"no such entry", 17, false, false, 0, 0, -1, 0, 8, 0x07C0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(1);
        CTrack* t = f.Track(0);
        // Raw zeroed storage for a track that belongs to no score. Its mask 0x03C0 has four lines,
        // unlike the five or six a track gets otherwise, so lines taken from the template are
        // recognisable.
        alignas(8) std::uint8_t templBytes[CTrack::kSize] = {};
        CTrack* templ = CTrack::Construct(templBytes);
        templ->Init(0, 0, 0x03C0);
        const std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(t),
                                               reinterpret_cast<std::uint8_t*>(t) + CTrack::kSize);
        EXPECT_EQ(ApplyInstrumentTemplate(c.entry, t, c.withLines ? templ : nullptr), c.applied);
        if (!c.applied) {
            EXPECT_EQ(std::memcmp(before.data(), t, CTrack::kSize), 0) << "the track is untouched";
            continue;
        }
        EXPECT_EQ(std::string(t->GetFullName()), f.library.GetItemName(c.entry));
        EXPECT_EQ(t->GetTrackFlags() & 0x03, 0x01) << "the full name shown, not the short one";
        EXPECT_EQ(t->GetStaffKind(), c.kind);
        EXPECT_EQ(t->GetClef(), c.clef);
        EXPECT_EQ(t->GetVoiceProgram(0), c.program);
        EXPECT_EQ(t->GetVoicePatch(1), -1) << "the other voices have no sound";
        // Here the entry's channel is always taken over, whereas ChooseTrackInstrument leaves the
        // channels alone when the entry's channel is free.
        for (int v = 0; v < CTrack::kVoices; ++v) EXPECT_EQ(t->GetVoiceChannel(v), c.channel) << "voice " << v;
        EXPECT_EQ(t->GetVoiceCount(), c.voices);
        EXPECT_EQ(t->GetLineMask(), c.lines);
        EXPECT_EQ(rec::Get<std::uint8_t>(t, CTrack::kStaffSize), c.size);
        if (c.kind == 1) {
            EXPECT_EQ(t->GetHighRange(), 127);
            EXPECT_EQ(t->GetLowRange(), 0);
            EXPECT_EQ(t->GetDrumKey(5), 40);
            // Of the two masked bits 0x40 must be set and 0x08 clear.
            EXPECT_EQ(t->GetDisplaySwitches() & 0x48, 0x40);
        } else if (c.kind == 2) {
            // 0x80 must be set, with 0x20, 0x08 and 0x04 clear.
            EXPECT_EQ(t->GetDisplaySwitches() & 0xAC, 0x80);
        } else {
            // The low five bits must be set and 0x40, the bit a percussion staff sets, clear.
            EXPECT_EQ(t->GetDisplaySwitches() & 0x5F, 0x1F);
        }
    }
}
