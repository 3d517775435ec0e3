// The popups of a track's voices with scripted choices: what each choice stores, sends and
// tells the document; the patch menu's items; a sound chosen on the first voice and on another;
// the sample player's slot menu; and the chosen name kept within its buffer.
#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Definitions.h"
#include "model/ZelDoc.h"
#include "support/MidiRecorder.h"
#include "RecordTestSupport.h"
#include "support/CommandRecorder.h"
#include "framework/Menu.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "framework/UiTest.h"
#include "model/Articulation.h"
#include "model/MidiChoosers.h"
#include "platform/SoundSets.h"
#include "model/PlaybackHooks.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Track.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"

namespace {

namespace ui = fw::uitest;
using Sent = testsupport::MidiRecorder::Sent;
using Kind = testsupport::MidiRecorder::Kind;

// The port the whole file turns on: Fixture puts the track here and Defs offers its sounds for no
// other port, so moving the track to another one is enough to get a patch menu without them.
constexpr int kPort = 3;

// Definitions with two sounds for "Strings": a violin (bank 2, program 40, an octave down,
// playing pizz and staccato) and a bare one.
struct Defs : VSTDeviceDefs {
    // Handed out by GetSoundSetupValue whatever the port; a test sets it to 0 to take the path on
    // which a chosen sound clears the programs.
    int setup = 1;
    // The third value of each item is the index GetSound is later asked for. The menu ids run from
    // 1001, so answering 1001 leads to index 0, Violin, and 1002 to index 1, Plain. Violin is
    // marked only when it is already the voice's sound name.
    std::vector<vstdefs::PatchMenuItem> BuildPatchMenu(int port, const char* current) const override {
        if (port != kPort) return {};
        return {{"Violin", std::strcmp(current, "Violin") == 0, 0, {}}, {"Plain", false, 1, {}}};
    }
    // The instrument name is ignored: port and index alone decide. Outside indices 0 and 1 the
    // sound is left untouched and false comes back. Both sounds share the full name and
    // abbreviation, so only name, bank, program and pitch offset tell them apart.
    bool GetSound(int port, const char*, int index, VSTSound* sound) override {
        if (port != kPort || index < 0 || index > 1) return false;
        *sound = {};
        std::strcpy(sound->name, index == 0 ? "Violin" : "Plain");
        std::strcpy(sound->fullName, "Violin I");
        std::strcpy(sound->abbreviation, "Vl.");
        sound->bank = index == 0 ? 2 : -1;
        sound->program = 40 + index;
        sound->pitchOffset = index == 0 ? -12 : 0;
        return true;
    }
    // Only Violin has articulations, and only for codes 9 and 63. The entry must have room for
    // MarkPlayback::kSize bytes, as all of them are cleared first. The first byte then becomes 100
    // plus the code, giving the 109 and 163 the tests look for in the track's mark table.
    bool GetArticulation(int, const char* instrument, int code, std::uint8_t* entry) override {
        if (std::strcmp(instrument, "Violin") != 0 || (code != 9 && code != 63)) return false;
        std::memset(entry, 0, MarkPlayback::kSize);
        entry[0] = std::uint8_t(100 + code);
        return true;
    }
    int GetSoundSetupValue(int, const char*) override { return setup; }
};

// Definitions whose patch names are longer than any buffer, for every port and bank.
struct Names : testsupport::Definitions {
    // Each name starts with its program number, so a test can still tell after truncation which
    // one it got: program 33 is "P33" followed by 500 x's, 503 characters in all.
    Names() {
        instr::CRealNameList* list = db().NewList(instr::ListKind::Patch, 128, "Long");
        for (int p = 0; p < 128; ++p) list->SetName(p, "P" + std::to_string(p) + std::string(500, 'x'));
        db().DefaultInstrument()->SetPatchList(instr::kAny, list);
    }
};

// The fourth player of the sample player's studio sits on port 1003.
struct SamplePorts : CDevices {
    bool IsSamplePlayerPort(int port) override { return port == 1003; }
};

// The choosers answer the next scripted value (none: nothing chosen), and remember what they
// were offered.
int g_answer = -1;
void Answer(int value) { g_answer = value; }
// An answer serves one chooser call: it is reset to -1 before it is used, so a second chooser
// opened by the same popup would find nothing chosen. When it returns false, the caller's value is
// left as it was. Negative values cannot be scripted, which is why a pan of -10 is answered as 54.
bool Take(int* value) {
    const int answer = g_answer;
    g_answer = -1;
    if (answer < 0) return false;
    *value = answer;
    return true;
}
// Replaces the choosers in the global table with ones that ignore what they are offered and go to
// Take. Fixture's destructor puts a default table back, so the scripts do not reach into later
// tests.
void ScriptChoosers() {
    MidiChoosers& c = TheMidiChoosers();
    c.output = [](int, int, int* port) { return Take(port); };
    c.channel = [](int, int, int, int* channel) { return Take(channel); };
    c.bank = [](int, int, int, int, int* bank) { return Take(bank); };
    c.pan = [](int, int, int* stored) { return Take(stored); };
    c.value = [](int, int, int* value, int) { return Take(value); };
    // The program replaces only the low byte of the patch word and the bank bytes above it stay:
    // 0x100 answered with 19 (0x13) gives 0x113. The answer 0xFF fills the low byte, and the track
    // is expected to turn that into no patch at all, -1.
    c.patch = [](int, int, int, int, std::int32_t* word, bool) {
        int program = 0;
        if (!Take(&program)) return false;
        *word = std::int32_t((std::uint32_t(*word) & 0xFFFFFF00u) | std::uint32_t(program));
        return true;
    };
}

// Member order matters here. The score is built on the document, so it is declared after it and
// destroyed before it; clean comes first and so outlives all the others.
struct Fixture {
    recordtest::CleanGlobals clean;
    ui::Session session;
    CZelDoc doc;
    std::unique_ptr<CScore> score;
    Defs defs;
    Names names;
    Fixture() {
        RegisterTrackClass();
        ScriptChoosers();
        score = std::make_unique<CScore>(&doc);
        EXPECT_TRUE(score->BuildSkeleton(2, 1));
        g_model.currentScore = score.get();
        CTrack* t = Track();
        t->SetDevice(kPort);
        t->SetVoiceCount(4);
        // Each voice gets the channel of its own number, so the channel in a recorded message also
        // names the voice, and no two voices share a channel unless a test arranges it.
        for (int v = 0; v < 8; ++v) t->SetVoiceChannel(v, v);
        SetVSTDeviceDefs(&defs);
        // Recording and modified flag are cleared last, so that nothing the setup did to the track
        // counts as an effect of the popup under test.
        testsupport::RecordedMidi().clear();
        doc.SetModifiedFlag(false);
    }
    // The body runs before any member is destroyed, so the globals let go of the score and of defs
    // while both still exist.
    ~Fixture() {
        TheMidiChoosers() = MidiChoosers{};
        g_answer = -1;
        SetVSTDeviceDefs(nullptr);
        SetMidiOutPorts(nullptr);
        g_model.currentScore = nullptr;
        testsupport::RecordedMidi().clear();
    }
    CTrack* Track() { return score->GetTrack(0); }
};

TEST(VoicePopup, EachChoiceIsStoredSentAndAnnounced) {
    // Each row is one popup choice, run on a Fixture of its own, so rows do not depend on their
    // order. An empty sent or commands list is a claim too: the popup must send, or post, nothing.
    const struct {
        const char* name;
        std::function<void(CTrack&)> before;
        std::function<bool(CTrack&)> popup;
        int answer;  // the value chosen
        std::function<bool(CTrack&)> stored;
        // The channel sits in the low four bits of a controller message's status byte: voice 1 on
        // channel 1 gives 0xB1, voice 3 gives 0xB3. The stored pan of -10 goes out as -10 + 64 =
        // 54.
        std::vector<Sent> sent;
        std::vector<int> commands;
        bool modified;
    } cases[] = {
        {"a channel goes to every voice without channels of their own", nullptr,
         [](CTrack& t) { return t.PopupChannel(0, 0, 2); }, 9,
         [](CTrack& t) { return t.GetVoiceChannel(0) == 9 && t.GetVoiceChannel(7) == 9; }, {}, {4316}, false},
        {"a channel goes to the voice alone when each has its own",
         [](CTrack& t) { t.SetTrackFlags(std::uint8_t(t.GetTrackFlags() | 0x04)); },
         [](CTrack& t) { return t.PopupChannel(0, 0, 2); }, 9,
         [](CTrack& t) { return t.GetVoiceChannel(2) == 9 && t.GetVoiceChannel(0) == 0; }, {}, {4316}, false},
        {"a bank is sent with the voice's patch", [](CTrack& t) { t.SetVoicePatch(1, 5, false); },
         [](CTrack& t) { return t.PopupBank(0, 0, 1); }, 2,
         // bank 2 by method 0: MSB 0, LSB 2, the method-3 byte unused
         [](CTrack& t) { return t.GetVoicePatch(1) == 0x0002FF05; }, {{Kind::Patch, kPort, 1, 0x0002FF05, 1, 0}}, {4316},
         false},
        {"a device goes to the track and marks the document", nullptr, [](CTrack& t) { return t.PopupDevice(0, 0); },
         7, [](CTrack& t) { return t.GetDevice() == 7; }, {}, {4316, 2550}, true},
        {"a volume is sent as controller 7", nullptr, [](CTrack& t) { return t.PopupVolume(0, 0, 1); }, 100,
         [](CTrack& t) { return t.GetVoiceVolume(1) == 100; }, {{Kind::Record, kPort, 0xB1, 7, 100, 0}}, {}, false},
        {"a volume of 0 is not set and sends nothing", nullptr, [](CTrack& t) { return t.PopupVolume(0, 0, 1); }, 0,
         [](CTrack& t) { return t.GetVoiceVolume(1) == 0xFF; }, {}, {}, false},
        {"a pan is sent as controller 10 with 64 added", nullptr, [](CTrack& t) { return t.PopupPan(0, 0, 3); },
         54,  // kept with 64 added: -10
         [](CTrack& t) { return t.GetVoicePan(3) == -10; }, {{Kind::Record, kPort, 0xB3, 10, 54, 0}}, {}, false},
        {"a patch from the sound menu is sent", [](CTrack& t) { t.SetVoicePatch(0, 0x100, false); }, [](CTrack& t) { return t.PopupSound(0, 0, 0); }, 19,
         [](CTrack& t) { return t.GetVoiceProgram(0) == 19; }, {{Kind::Patch, kPort, 0, 0x113, 1, 0}}, {4316},
         false},
        {"\"None\" in the sound menu takes the patch away and sends nothing",
         [](CTrack& t) { t.SetVoicePatch(0, 7, false); }, [](CTrack& t) { return t.PopupSound(0, 0, 0); }, 0xFF,
         [](CTrack& t) { return t.GetVoicePatch(0) == -1; }, {}, {4316}, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        CTrack& t = *f.Track();
        if (c.before) c.before(t);
        // Preparing the row may itself have sent something; only what the popup sends is to be
        // compared.
        testsupport::RecordedMidi().clear();
        commandtest::AppCommands app;
        Answer(c.answer);
        EXPECT_TRUE(c.popup(t)) << c.name;
        EXPECT_TRUE(c.stored(t)) << c.name;
        EXPECT_EQ(testsupport::RecordedMidi(), c.sent) << c.name;
        EXPECT_EQ(app.ids, c.commands) << c.name;
        EXPECT_EQ(f.doc.IsModified(), c.modified) << c.name;
        // The same menu dismissed changes nothing.
        const std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(&t),
                                              reinterpret_cast<std::uint8_t*>(&t) + 2872);
        testsupport::RecordedMidi().clear();
        // The second run repeats the popup with nothing chosen. Comparing the track's raw bytes
        // with the copy taken just before catches a write to any field in that range, not only to
        // the one the row is about.
        Answer(-1);
        EXPECT_FALSE(c.popup(t)) << c.name;
        EXPECT_TRUE(testsupport::RecordedMidi().empty()) << c.name;
        EXPECT_EQ(0, std::memcmp(bytes.data(), &t, bytes.size())) << c.name;
    }
}

// A port chosen in the device pop-up reaches the score's device bookkeeping and the
// performer's channel table, with voice 0's channel.
TEST(VoicePopup, ADeviceChoiceReachesTheScoresDevicesAndThePerformersChannels) {
    Fixture f;
    CTrack& t = *f.Track();
    // Moves voice 0 off its channel 0, so that the 5 reported by the hook can only have come from
    // the voice and not from a default of zero.
    t.SetVoiceChannel(0, 5);
    std::vector<std::array<int, 3>> told;
    // The hook writes into told by reference, so it is taken down again at the end of the test.
    // The expected list has a single entry: one choice must report the port once.
    g_playbackHooks.trackPortChanged = [&told](int track, int port, int channel) { told.push_back({track, port, channel}); };
    Answer(7);
    ASSERT_TRUE(t.PopupDevice(0, 0));
    EXPECT_EQ(t.GetDevice(), 7);
    EXPECT_EQ(told, (std::vector<std::array<int, 3>>{{t.GetIndex(), 7, 5}}));
    g_playbackHooks.trackPortChanged = nullptr;
}

TEST(VoicePopup, ThePatchMenuOffersNoneTheSoundsAndTheBankInGroupsOfSixteen) {
    Fixture f;
    CTrack& t = *f.Track();
    t.SetVoiceDefName(0, "Strings");
    // A patch word of 0 is a known bank with program 0, which is what makes the menu list the
    // programs; -1 further down stands for no patch.
    t.SetVoicePatch(0, 0x0000, false);
    // Answering 0 dismisses the menu. PopupPatch then returns false, but the menu it showed stays
    // recorded and can be examined.
    ui::AnswerMenu(0);
    EXPECT_FALSE(t.PopupPatch(10, 20, 0, nullptr));
    ASSERT_EQ(ui::Menus().size(), 1u);
    const auto& items = ui::Menus()[0].items;
    // None, the two sounds of Defs, and 128 programs in 8 groups of 16.
    ASSERT_EQ(items.size(), 1u + 2u + 8u);
    EXPECT_EQ(items[0].text, "None");
    EXPECT_EQ(items[0].id, 1000u);
    EXPECT_EQ(items[1].text, "Violin");
    EXPECT_EQ(items[2].text, "Plain");
    EXPECT_EQ(items[3].text, "0-15");
    EXPECT_EQ(items[10].text, "112-127");
    ASSERT_EQ(items[10].popup.size(), 16u);
    // Program ids start at 10000, well clear of None at 1000 and the sounds after it. The last
    // entry of the last group is program 127, so its id is 10127.
    EXPECT_EQ(items[10].popup[15].id, 10127u);
    EXPECT_EQ(items[10].popup[15].text.substr(0, 10), "   : P127x");

    // Without a known bank, or on a port from 1000 on, the programs are left out.
    for (const auto& [port, word] : {std::pair{kPort, -1}, std::pair{1500, 0}}) {
        t.SetDevice(port);
        t.SetVoicePatch(0, word, false);
        ui::AnswerMenu(0);
        t.PopupPatch(0, 0, 0, nullptr);
        // On kPort, None and the two sounds remain, 3 items. On port 1500 Defs offers no sounds
        // either, so None stands alone.
        EXPECT_EQ(ui::Menus().back().items.size(), port == kPort ? 3u : 1u) << port;
    }
}

TEST(VoicePopup, ThePatchMenuIsTheDefinitionsTreeWithTheVoicesSoundMarked) {
    // Here the definitions are parsed from text instead of coming from Defs. Ids count the
    // instruments in the order they are written, across menus and submenus: Solo Violin 1001,
    // Violins 1002, Flute 1003.
    Fixture f;
    VSTDeviceDefs defs;
    defs.ReadText(R"(<Device name="General MIDI">
<Instruments>
<Menu name="Strings"/><SubMenu name="Solo"/>
<Instrument name="Solo Violin" prgChg="41" title="Violin"/>
<SubMenu name="Tutti"/>
<Section name="Violins"><Instrument name="Violins" prgChg="49" transpose="-12"/></Section>
<Menu name="Winds"/>
<Instrument name="Flute" prgChg="74"/>
</Instruments>
</Device>)",
                  "", nullptr);
    SetVSTDeviceDefs(&defs);
    CTrack& t = *f.Track();
    t.SetVoiceDefName(1, "Flute");
    ui::AnswerMenu(1002);  // the third instrument: the violins of the section
    ASSERT_TRUE(t.PopupPatch(0, 0, 1, nullptr));
    const auto& items = ui::Menus().back().items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "None");
    ASSERT_EQ(items[1].text, "Strings");
    ASSERT_EQ(items[1].popup.size(), 2u);
    EXPECT_EQ(items[1].popup[0].text, "Solo");
    ASSERT_EQ(items[1].popup[0].popup.size(), 1u);
    EXPECT_EQ(items[1].popup[0].popup[0].text, "Solo Violin");
    EXPECT_EQ(items[1].popup[0].popup[0].id, 1001u);
    ASSERT_EQ(items[1].popup[1].popup.size(), 1u);
    EXPECT_EQ(items[1].popup[1].popup[0].text, "Violins");
    // A section becomes a submenu of its own name, so the instrument Violins lies one level deeper
    // than Solo Violin does.
    ASSERT_EQ(items[1].popup[1].popup[0].popup.size(), 1u);
    EXPECT_EQ(items[1].popup[1].popup[0].popup[0].id, 1002u);
    ASSERT_EQ(items[2].popup.size(), 1u);
    EXPECT_EQ(items[2].popup[0].text, "Flute");
    // The recorded menu shows the marks as they were when it opened: Flute is checked although the
    // choice has since renamed the voice to Violins.
    EXPECT_NE(items[2].popup[0].flags & MF_CHECKED, 0u);                   // the voice's own sound
    EXPECT_EQ(items[1].popup[0].popup[0].flags & MF_CHECKED, 0u);
    EXPECT_STREQ(t.GetVoiceDefName(1), "Violins");
    EXPECT_EQ(t.GetVoiceTranspose(1), -12);
}

TEST(VoicePopup, AChosenProgramNameStaysWithinItsBuffer) {
    Fixture f;
    CTrack& t = *f.Track();
    t.SetVoicePatch(1, 0x0000, false);
    // The 16 bytes beyond the size PopupPatch may use are filled with '#', so a write past the end
    // shows up as a changed guard byte. The name must fill the space exactly, with its terminating
    // zero in the last allowed byte.
    char buffer[CTrack::kPatchNameSize + 16];
    std::memset(buffer, '#', sizeof buffer);
    ui::AnswerMenu(10000 + 33);
    ASSERT_TRUE(t.PopupPatch(0, 0, 1, buffer));
    EXPECT_EQ(t.GetVoiceProgram(1), 33);
    EXPECT_EQ(std::string(buffer, 4), "P33x");
    EXPECT_EQ(std::strlen(buffer), std::size_t(CTrack::kPatchNameSize - 1));
    for (std::size_t i = CTrack::kPatchNameSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
}

TEST(VoicePopup, ASoundOnTheFirstVoiceNamesTheTrackAndSetsItsArticulationsAfresh) {
    Fixture f;
    CTrack& t = *f.Track();
    t.SetVoiceDefName(0, "Strings");
    t.SetVoicePatch(0, 0, false);
    t.SetVoicePatch(1, 9, false);  // another channel: keeps its patch
    // Entry 20 is not an articulation Defs knows, so the chosen sound does not fill it. The 77
    // must therefore give way to the value of a freshly initialised table, which shows that the
    // whole table is reset before the sound's own entries go in.
    reinterpret_cast<std::uint8_t*>(&t.MarkTable().Entry(20))[0] = 77;
    fw::msgboxtest::Capture boxes;
    char name[CTrack::kPatchNameSize];
    ui::AnswerMenu(1001);
    ASSERT_TRUE(t.PopupPatch(0, 0, 0, name));
    EXPECT_STREQ(name, "Violin");
    EXPECT_STREQ(t.GetVoiceDefName(0), "Violin");
    EXPECT_STREQ(t.GetFullName(), "Violin I");
    EXPECT_STREQ(t.GetAbbreviation(), "Vl.");
    EXPECT_EQ(t.GetVoicePatch(0), 0x0002FF28);  // bank 2 (method 0: LSB 2), program 40
    EXPECT_EQ(t.GetVoiceTranspose(0), -12);
    EXPECT_EQ(t.GetVoicePatch(1), 9);
    // On the first voice the articulations are taken over without asking; the question per
    // articulation belongs to the other voices.
    EXPECT_TRUE(boxes.shown().empty());
    MarkPlaybackTable fresh;
    InitMarkPlaybackTable(fresh);
    const auto* entries = reinterpret_cast<const std::uint8_t*>(&t.MarkTable());
    // Entries of 32 bytes follow 2 leading bytes, so entry 20 begins at 2 + 20 * 32 = 642.
    EXPECT_EQ(entries[2 + 20 * 32], reinterpret_cast<const std::uint8_t*>(&fresh)[2 + 20 * 32]);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&t.MarkTable().Entry(9))[0], 109);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&t.MarkTable().Entry(63))[0], 163);
    // The bank first with the whole word, then the program.
    const std::vector<Sent> sent = {{Kind::Patch, kPort, 0, 0x0002FF00, 1, 0}, {Kind::Patch, kPort, 0, 0x0002FF28, 0, 0}};
    EXPECT_EQ(testsupport::RecordedMidi(), sent);
}

TEST(VoicePopup, ASoundOnAnotherVoiceAsksPerArticulationAndTakesOtherPatchesOffItsChannel) {
    Fixture f;
    CTrack& t = *f.Track();
    // Three voices share channel 4 while voice 1 stays on channel 1. A channel plays one patch at
    // a time, so the choice for voice 2 must affect voices 0 and 5 but not voice 1.
    for (int v : {0, 2, 5}) t.SetVoiceChannel(v, 4);
    t.SetVoiceDefName(2, "Strings");
    // Voice -1 addresses all voices at once; the check on voice 1 at the end relies on it having
    // received this patch.
    t.SetVoicePatch(-1, 0x0001, false);
    const std::uint8_t before9 = reinterpret_cast<std::uint8_t*>(&t.MarkTable().Entry(9))[0];
    fw::msgboxtest::Capture boxes;
    // Answers are used in the order the questions come, and entry 9 is asked about before entry
    // 63. Swapping these two lines would reverse which entry is expected to change.
    boxes.Answer(IDNO);   // staccato (entry 9): no
    boxes.Answer(IDYES);  // pizz (entry 63): yes
    ui::AnswerMenu(1001);
    ASSERT_TRUE(t.PopupPatch(0, 0, 2, nullptr));
    ASSERT_EQ(boxes.shown().size(), 2u);
    std::string a, b, c;
    fw::LoadStringResource(10035, a);
    fw::LoadStringResource(10036, b);
    fw::LoadStringResource(10037, c);
    // The question is put together from three string resources around the articulation's name and
    // the voice number, which is counted from 1 for the user: voice 2 reads as "3".
    EXPECT_EQ(boxes.shown()[1].text, a + "pizz" + b + "3" + c);
    EXPECT_EQ(boxes.shown()[1].type & MB_TYPEMASK, UINT(MB_YESNO));
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&t.MarkTable().Entry(9))[0], before9);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&t.MarkTable().Entry(63))[0], 163);
    EXPECT_STREQ(t.GetFullName(), "");  // only the first voice names the track
    EXPECT_EQ(t.GetVoicePatch(2), 0x0002FF28);
    EXPECT_EQ(t.GetVoicePatch(0), -1);  // same channel: patch taken away
    EXPECT_EQ(t.GetVoicePatch(5), -1);
    EXPECT_EQ(t.GetVoicePatch(1), 1);   // another channel
}

TEST(VoicePopup, WithoutASoundSetupEveryProgramIsClearedUnsent) {
    Fixture f;
    // Set on the object already installed by Fixture, so it takes effect at the next popup. Unlike
    // the shared-channel case, all eight voices lose their patch here, whatever their channel,
    // while the chosen sound's name is still kept.
    f.defs.setup = 0;
    CTrack& t = *f.Track();
    t.SetVoiceDefName(1, "Strings");
    t.SetVoicePatch(-1, 0x0001, false);
    ui::AnswerMenu(1002);
    ASSERT_TRUE(t.PopupPatch(0, 0, 1, nullptr));
    for (int v = 0; v < 8; ++v) EXPECT_EQ(t.GetVoicePatch(v), -1) << v;
    EXPECT_STREQ(t.GetVoiceDefName(1), "Plain");
}

TEST(VoicePopup, TheSamplePlayerTrackTakesPortAndChannelFromItsSlotMenu) {
    Fixture f;
    SamplePorts ports;
    SetMidiOutPorts(&ports);
    CTrack& t = *f.Track();
    t.SetDevice(1003);
    // Menu ids are one above the channel, since 0 means dismissed: slot 6 gives channel 5. Voice 1
    // started on channel 1, so the change is visible. No chooser answer is scripted, so the result
    // can only come from the slot menu.
    ui::AnswerMenu(6);
    ASSERT_TRUE(t.PopupSound(0, 0, 1));
    EXPECT_EQ(t.GetDevice(), 1003);
    EXPECT_EQ(t.GetVoiceChannel(1), 5);
    EXPECT_EQ(ui::Menus().back().items.size(), 8u);
    EXPECT_TRUE(testsupport::RecordedMidi().empty());
}

}  // namespace
