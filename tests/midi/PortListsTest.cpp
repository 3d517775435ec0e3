// The system's device list with its port ids, and the chosen port lists: opening by name,
// remembering by name in a temporary settings home, the first-device fallback, the previous
// version's choices, and the lookups of a list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "support/FakeEngine.h"
#include "support/TempHome.h"
#include "framework/Globals.h"
#include "framework/Midi.h"
#include "midi/PortLists.h"
#include "model/Preferences.h"
#include "platform/PlatformGlobals.h"
#include "platform/RvqUtil.h"
#include "platform/SoundSets.h"

namespace {

namespace midi = fw::midi;

// SetUp puts this path into g_platform.programKeyPath, which is how LoadMidiPorts, called without
// a key, finds the current version's choices. Save and Load are handed the path directly.
const char* const kKey = "Software\\Harrowick\\Zelmarin\\4.0";
// Differs from kKey in the version part alone. Choices written here must be found by LoadMidiPorts
// without the test naming this key to it.
const char* const kOlderKey = "Software\\Harrowick\\Zelmarin\\3.0";

// Each test adds loopback ports or the synthesizer, enumerates them into a CSystemDevices, and
// opens chosen ports from that list by name. The settings are written and read back through the
// registry helpers below, so a test can check what was stored apart from what the lists report.
class PortListsTest : public ::testing::Test {
protected:
    // The reset comes first so that the values set after it hold when the test starts. Channel 5
    // is deliberately not 0: a test can then tell a channel that was put back to 0 from one left
    // alone.
    void SetUp() override {
        fw::ResetAllGlobals();
        saved_ = midi::CurrentConfig();
        std::snprintf(g_platform.programKeyPath, sizeof g_platform.programKeyPath, "%s", kKey);
        g_preferences.SetWord(Preferences::kDefaultDevice, 0);
        g_preferences.SetWord(Preferences::kThruDevice, 0);
        g_preferences.SetWord(Preferences::kDefaultDeviceChannel, 5);
    }
    // The configuration is restored as well as the globals, because UseSynth and the ALSA test
    // replace it for the whole process.
    void TearDown() override {
        fw::ResetAllGlobals();
        midi::Configure(saved_);
    }
    // The built-in synthesizer listed (it renders into a file, so no sound device is touched);
    // with a sound font that is not there it is listed but cannot open.
    void UseSynth(bool opens) {
        // Starts from the saved configuration, so a second call does not build on the first one's
        // changes.
        midi::Config c = saved_;
        c.synth = true;
        c.synthWav = home.root() + "/synth.wav";
        if (!opens) c.soundFont = home.root() + "/missing.sf2";
        midi::Configure(c);
    }
    // Keeps the list's order, so comparing the result checks the order of the ports as well as
    // their names.
    static std::vector<std::string> Names(const CDevices& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetAt(i).name);
        return names;
    }
    // The two marker texts tell a key that does not open from a value that is absent. The result
    // is copied into a string before the local buffer goes away.
    static std::string Stored(const char* key, const char* subkey, const char* name) {
        RegKeyRecord record;
        char text[128] = {};
        if (!OpenRegKey(record, key, subkey, KEY_READ, HKEY_CURRENT_USER)) return "<no key>";
        return GetRegStringNoDefault(record, name, text, sizeof text) ? text : "<none>";
    }
    static DWORD StoredCount(const char* key, const char* subkey, const char* name) {
        RegKeyRecord record;
        // Stays 0xFFFF when the key cannot be opened, so a missing key is not mistaken for a small
        // count.
        DWORD v = 0xFFFF;
        if (OpenRegKey(record, key, subkey, KEY_READ, HKEY_CURRENT_USER)) GetRegDword(record, name, v);
        return v;
    }
    // Writes the layout that Save produces: names under "0", "1" and so on, then their number
    // under countName. A failed ASSERT_TRUE leaves this helper only; the calling test runs on.
    static void Remember(const char* key, const char* subkey, const char* countName, std::vector<std::string> names) {
        RegKeyRecord record;
        ASSERT_TRUE(OpenRegKey(record, key, subkey, KEY_WRITE, HKEY_CURRENT_USER));
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(SetRegString(record, std::to_string(i).c_str(), names[i].c_str()));
        ASSERT_TRUE(SetRegDword(record, countName, DWORD(names.size())));
    }

    // Built before SetUp and destroyed after TearDown, so the settings written by a test have
    // their home for its whole run.
    testsupport::TempHome home;
    midi::Config saved_;
};

// An ordinary port's id is its position in the list, with inputs counted on after the outputs.
// Sample player outputs are numbered from 1000 in order of appearance, and the stream output gets
// 1500. They still take up a position: "Out B" is fifth and has id 4, although two entries before
// it have special ids.
TEST_F(PortListsTest, IdsFollowTheSystemListWithTheSynthesizerAsDefaultSynthesizer) {
    UseSynth(true);
    for (const char* name : {"Out A", "Sample Studio 1", "Stream MidiOut 1", "Out B", "Sample Orchestra 2"})
        midi::loopback::AddOutput(name);
    midi::loopback::AddInput("In A");
    midi::loopback::AddInput("In B");
    g_preferences.SetWord(Preferences::kDefaultDevice, 99);  // not below the number of outputs
    CSystemDevices system;
    // One synthesizer, five outputs and two inputs.
    EXPECT_EQ(EnumDevices(system), 8);
    struct Expect {
        const char* name;
        int id;
        int kind;
    } expected[] = {
        {midi::kSynthName, 0, 0}, {"Out A", 1, 0}, {"Sample Studio 1", 1000, 0}, {"Stream MidiOut 1", 1500, 0},
        {"Out B", 4, 0}, {"Sample Orchestra 2", 1001, 0}, {"In A", 6, 1}, {"In B", 7, 1},
    };
    ASSERT_EQ(system.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(system.GetAt(i).name, expected[i].name);
        EXPECT_EQ(system.GetAt(i).id, expected[i].id);
        EXPECT_EQ(system.GetAt(i).kind, expected[i].kind);
        // The argument is a port id, not an index; the two differ for the sample player and stream
        // outputs.
        EXPECT_EQ(system.IsInputPort(expected[i].id), expected[i].kind == 1);
        EXPECT_EQ(system.GetAt(i).channelMask, 0xFFFF);
        // Enumerating opens nothing, so the handles are still 0.
        EXPECT_EQ(system.GetAt(i).handle, 0u);
    }
    EXPECT_EQ(system.defaultSynth, 0);
    EXPECT_TRUE(system.samplePlayerPresent);
    // 99 was out of range, so the default falls back to the synthesizer's id 0, and the channel
    // goes from 5 to 0 with it.
    EXPECT_EQ(g_preferences.Word(Preferences::kDefaultDevice), 0);
    EXPECT_EQ(g_preferences.Word(Preferences::kThruDevice), 0);
    EXPECT_EQ(g_preferences.Word(Preferences::kDefaultDeviceChannel), 0);
    EXPECT_TRUE(system.IsSamplePlayerPort(1001));
    EXPECT_FALSE(system.IsSamplePlayerPort(4));
    EXPECT_FALSE(system.IsInputPort(8));  // no record: not an input

    // A default device among the outputs is kept.
    g_preferences.SetWord(Preferences::kDefaultDevice, 4);
    // Set again because the first enumeration cleared it. That it now stays 5 shows the channel is
    // reset only along with the device.
    g_preferences.SetWord(Preferences::kDefaultDeviceChannel, 5);
    EnumDevices(system);
    EXPECT_EQ(g_preferences.Word(Preferences::kDefaultDevice), 4);
    EXPECT_EQ(g_preferences.Word(Preferences::kDefaultDeviceChannel), 5);
}

// The outputs get the ids 0, 1000, 1001, 3 and 1002. The first player output sets the pattern
// "Sample Studio", so the orchestra output at 1001 is passed over and the second player takes
// 1002.
TEST_F(PortListsTest, TheSamplePlayersPlayersTakeTheOutputsOfItsFirstWord) {
    for (const char* name : {"Out A", "Sample Studio 1", "Sample Orchestra 1", "Out B", "Sample Studio 2"})
        midi::loopback::AddOutput(name);
    SoundSets::Current().players[2].portId = 7;  // left over from an earlier list
    CSystemDevices system;
    EnumDevices(system);
    // A reference, so the checks further down see the state as later resets and enumerations leave
    // it.
    const SoundSets::State& s = SoundSets::Current();
    EXPECT_EQ(s.portPattern, "Sample Studio");
    EXPECT_EQ(s.players[0].portId, 1000);
    EXPECT_EQ(s.players[1].portId, 1002);  // the second studio output, after the player's own
    EXPECT_EQ(s.players[2].portId, 7);     // no third studio output: kept
    EXPECT_EQ(s.players[0].slots[0], "Steinway Piano");  // slots keep their names
    std::string name = "Sample Orchestra 1:Player 4";
    // The part before the colon is replaced by the current pattern, and its port number goes with
    // it.
    SoundSets::RenameStudioPort(name);
    EXPECT_EQ(name, "Sample Studio:Player 4");

    // A pattern already set stays; without any player output nothing moves.
    SoundSets::Reset();
    SoundSets::Current().portPattern = "Sample Orchestra";
    // There is a single orchestra output, 1001, and the first player takes it. The second finds
    // none and must keep this 9.
    SoundSets::Current().players[1].portId = 9;
    EnumDevices(system);
    EXPECT_EQ(s.players[0].portId, 1001);
    EXPECT_EQ(s.players[1].portId, 9);
    // With no outputs left, the 1000 checked below is the value Reset gives, not the id of a
    // listed port.
    midi::loopback::Clear();
    SoundSets::Reset();
    EnumDevices(system);
    EXPECT_EQ(s.portPattern, "");
    EXPECT_EQ(s.players[0].portId, 1000);
}

// The ids here are 0 to 2 for the outputs and 3 and 4 for the inputs.
TEST_F(PortListsTest, ChosenPortsAreSavedAndLoadedByName) {
    for (const char* name : {"Out A", "Out B", "Out C"}) midi::loopback::AddOutput(name);
    midi::loopback::AddInput("In A");
    midi::loopback::AddInput("In B");
    CSystemDevices system;
    EnumDevices(system);
    CMidiOutPorts out;
    // Opened in an order unlike the system's, so the saved names show that the order of choice is
    // what gets remembered.
    ASSERT_TRUE(out.OpenByName(system, "Out C"));
    ASSERT_TRUE(out.OpenByName(system, "Out A"));
    EXPECT_FALSE(out.OpenByName(system, "In A"));  // an input is no output
    EXPECT_FALSE(out.OpenByName(system, "Nowhere"));
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Out C", "Out A"}));
    CMidiInPorts in;
    ASSERT_TRUE(in.OpenByName(system, "In B"));
    ASSERT_TRUE(out.Save(kKey));
    ASSERT_TRUE(in.Save(kKey));
    EXPECT_EQ(Stored(kKey, "MIDI Output Devices", "0"), "Out C");
    EXPECT_EQ(Stored(kKey, "MIDI Output Devices", "1"), "Out A");
    EXPECT_EQ(StoredCount(kKey, "MIDI Output Devices", "MaxOutPort"), 2u);
    EXPECT_EQ(Stored(kKey, "MIDI Input Devices", "0"), "In B");
    EXPECT_EQ(StoredCount(kKey, "MIDI Input Devices", "MaxInPort"), 1u);

    // Closing the lists closes their ports; loading opens the remembered ones again.
    const std::uint32_t before = out.GetHandle(system.GetIdAt(2));
    // The handle had to be fetched before this call, since the emptied list can no longer give it.
    out.RemoveAll();
    EXPECT_FALSE(midi::IsOpen(before));
    CMidiOutPorts again;
    again.Load(system, kKey);
    EXPECT_EQ(Names(again), (std::vector<std::string>{"Out C", "Out A"}));
    for (int i = 0; i < again.GetCount(); ++i) EXPECT_TRUE(midi::IsOpen(again.GetAt(i).handle));
    // First in the chosen list, yet its id is 2: ids come from the system list, where "Out C" is
    // the third output.
    EXPECT_EQ(again.GetIdAt(0), 2);
    EXPECT_TRUE(again.IsPortAvailable(2));
    EXPECT_FALSE(again.IsPortAvailable(1));  // Out B is not chosen
    CMidiInPorts inAgain;
    inAgain.Load(system, kKey);
    EXPECT_EQ(Names(inAgain), (std::vector<std::string>{"In B"}));
    EXPECT_EQ(inAgain.GetIdAt(0), 4);
}

TEST_F(PortListsTest, AGoneDeviceIsSkippedAndOneThatFailsToOpenIsKeptButNotSaved) {
    UseSynth(false);
    midi::loopback::AddOutput("Out A");
    // Only two of these four names reach the list, so the count has to cover the entries that are
    // skipped for the last one to be read.
    Remember(kKey, "MIDI Output Devices", "MaxOutPort", {"Gone", midi::kSynthName, "", "Out A"});
    CSystemDevices system;
    EnumDevices(system);
    CMidiOutPorts out;
    out.Load(system, kKey);
    // An assertion that stops the test, because GetAt(0) below needs the entry to exist.
    ASSERT_EQ(Names(out), (std::vector<std::string>{midi::kSynthName, "Out A"}));
    // Handle 0 marks a port that is chosen but not open; IsPortAvailable then answers false
    // although the id is in the list.
    EXPECT_EQ(out.GetAt(0).handle, 0u);
    EXPECT_FALSE(out.IsPortAvailable(0));
    EXPECT_TRUE(out.IsPortAvailable(1));
    // Saving leaves out the entry without a handle and numbers the rest anew: "Out A" was loaded
    // from "3" and is stored under "0", with a count of 1.
    ASSERT_TRUE(out.Save(kKey));
    EXPECT_EQ(Stored(kKey, "MIDI Output Devices", "0"), "Out A");
    EXPECT_EQ(StoredCount(kKey, "MIDI Output Devices", "MaxOutPort"), 1u);
}

TEST_F(PortListsTest, WithNothingRememberedTheFirstDeviceOpensAndBecomesTheDefaultAndThruDevice) {
    // The first pair of vectors is what the system offers, the second what should be opened.
    // defaultDevice is expected for the thru device too.
    struct Case {
        const char* name;
        bool synth;
        std::vector<std::string> outputs, inputs;
        std::vector<std::string> out, in;
        int defaultDevice;
    } cases[] = {
        {"the synthesizer first", true, {"Out A"}, {"In A", "In B"}, {midi::kSynthName}, {"In A"}, 0},
        {"a plain output first", false, {"Out A", "Out B"}, {}, {"Out A"}, {}, 0},
        {"no devices", false, {}, {}, {}, {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to clear the ports and the
        // synthesizer of the one before.
        fw::ResetAllGlobals();
        midi::Configure(saved_);
        if (c.synth) UseSynth(true);
        for (const std::string& name : c.outputs) midi::loopback::AddOutput(name);
        for (const std::string& name : c.inputs) midi::loopback::AddInput(name);
        // No output in these cases has id 7. A 0 afterwards therefore comes from the fallback, and
        // a 7 means that nothing was there to replace it.
        g_preferences.SetWord(Preferences::kDefaultDevice, 7);
        g_preferences.SetWord(Preferences::kThruDevice, 7);
        CSystemDevices system;
        CMidiInPorts in;
        CMidiOutPorts out;
        LoadMidiPorts(system, in, out);
        EXPECT_EQ(Names(out), c.out);
        EXPECT_EQ(Names(in), c.in);
        for (int i = 0; i < out.GetCount(); ++i) EXPECT_NE(out.GetAt(i).handle, 0u);
        EXPECT_EQ(g_preferences.Word(Preferences::kDefaultDevice), c.defaultDevice);
        EXPECT_EQ(g_preferences.Word(Preferences::kThruDevice), c.defaultDevice);
    }
}

TEST_F(PortListsTest, ARememberedDefaultDeviceThatIsOpenStays) {
    for (const char* name : {"Out A", "Out B"}) midi::loopback::AddOutput(name);
    Remember(kKey, "MIDI Output Devices", "MaxOutPort", {"Out A", "Out B"});
    // The two settings differ and both name open ports, so a fallback to the first device would
    // show up as a changed default.
    g_preferences.SetWord(Preferences::kDefaultDevice, 1);
    g_preferences.SetWord(Preferences::kThruDevice, 0);
    CSystemDevices system;
    EnumDevices(system);
    CMidiOutPorts out;
    out.Load(system, kKey);
    EXPECT_EQ(g_preferences.Word(Preferences::kDefaultDevice), 1);
    EXPECT_EQ(g_preferences.Word(Preferences::kThruDevice), 0);
}

TEST_F(PortListsTest, ThePreviousVersionsChoicesAreUsedAndCopiedOnTheFirstStart) {
    for (const char* name : {"Out A", "Out B"}) midi::loopback::AddOutput(name);
    midi::loopback::AddInput("In A");
    midi::loopback::AddInput("In B");
    // The second output and the second input are remembered, so the first-device fallback, which
    // would give "Out A" and "In A", cannot produce the expected result.
    Remember(kOlderKey, "MIDI Output Devices", "MaxOutPort", {"Out B"});
    Remember(kOlderKey, "MIDI Input Devices", "MaxInPort", {"In B"});
    {
        // The block ends the first start's lists before the second start makes its own.
        CSystemDevices system;
        CMidiInPorts in;
        CMidiOutPorts out;
        LoadMidiPorts(system, in, out);
        EXPECT_EQ(Names(out), (std::vector<std::string>{"Out B"}));
        EXPECT_EQ(Names(in), (std::vector<std::string>{"In B"}));
        EXPECT_EQ(Stored(kKey, "MIDI Output Devices", "0"), "Out B");
        EXPECT_EQ(Stored(kKey, "MIDI Input Devices", "0"), "In B");
    }
    // Once the current version has its preferences, its own choices hold.
    ASSERT_TRUE(SaveRegDword("Preferences", "Version", 1));
    // Replaces the "Out B" copied by the first start. The older key still holds "Out B", which
    // would come back if that key were still consulted; the input is left as copied.
    Remember(kKey, "MIDI Output Devices", "MaxOutPort", {"Out A"});
    CSystemDevices system;
    CMidiInPorts in;
    CMidiOutPorts out;
    LoadMidiPorts(system, in, out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Out A"}));
    EXPECT_EQ(Names(in), (std::vector<std::string>{"In B"}));
}

TEST_F(PortListsTest, LookupsAnswerMinusOneForNone) {
    CDevices list;
    for (auto [id, name, mask] : {std::tuple{3, "Out A", 0x8001}, std::tuple{1000, "Sample Studio 1", 0xFFFF}}) {
        DeviceRecord r;
        // The record's fields are 16 bits wide, hence the narrowing casts from the tuple's int
        // values.
        r.id = std::int16_t(id);
        r.channelMask = std::uint16_t(mask);
        std::snprintf(r.name, sizeof r.name, "%s", name);
        list.Add(r);
    }
    // With the colon, the name means an engine slot and gives 2000 plus the number less one, so 3
    // gives 2002 without any record. Without it, the whole name must match a record: "Out" does
    // not find "Out A". Slot 40000 would come to 41999, more than a signed 16-bit id can hold.
    struct Case {
        const char* name;
        int id;
    } byName[] = {
        {"Sample Studio: 3", 2002}, {"Sample Studio: 1", 2000}, {"Out A", 3}, {"Sample Studio 1", 1000}, {"Out", -1}, {"", -1},
        // A slot number that names no engine port is no id (1999 would be a MIDI port's).
        {"Sample Studio:", -1}, {"Sample Studio: 0", -1}, {"Sample Studio: x", -1}, {"Sample Studio: -2", -1},
        {"Sample Studio: 40000", -1},
    };
    for (const Case& c : byName) EXPECT_EQ(list.FindIdByName(c.name), c.id) << c.name;
    EXPECT_EQ(list.IndexOfId(1000), 1);
    EXPECT_EQ(list.IndexOfId(0), -1);
    EXPECT_EQ(list.GetIdAt(1), 1000);
    // The list has two records, so 2 and -1 are the indexes just outside it.
    EXPECT_EQ(list.GetIdAt(2), -1);
    EXPECT_EQ(list.GetIdAt(-1), -1);
    EXPECT_EQ(list.FindById(0), nullptr);
    EXPECT_EQ(list.GetHandle(0), 0u);
    // The mask is read from bit 15 down: 0x8001 is channels 0 and 15.
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(list.IsChannelInMask(3, ch), ch == 0 || ch == 15) << ch;
    // The first argument is a port id, and an id without a record has no channels.
    EXPECT_FALSE(list.IsChannelInMask(4, 0));
    char text[64];
    list.GetDeviceName(3, text, sizeof text);
    EXPECT_STREQ(text, "Out A");
    list.GetDeviceName(4, text, sizeof text);
    EXPECT_STREQ(text, "None");
    // Channels count from 0 in the call and from 1 in the text, so 9 is shown as 10. A channel of
    // -1, below, leaves the suffix off.
    list.GetDeviceNameWithChannel(3, 9, text, sizeof text);
    EXPECT_STREQ(text, "Out A-10");
    list.GetDeviceNameWithChannel(3, -1, text, sizeof text);
    EXPECT_STREQ(text, "Out A");
}

TEST_F(PortListsTest, EnginePortsAreNamedAndAvailableByTheSlotCarryingThem) {
    testsupport::FakeEngine engine;
    engine.AddSlot(2002, "Strings");
    CDevices list;
    DeviceRecord r;
    r.id = 2001;  // no slot carries it: the record names it
    std::snprintf(r.name, sizeof r.name, "%s", "Stray");
    list.Add(r);
    // Port 2002 has a slot but no record, and is both named and available. Port 2001 has a record
    // but no slot, so it gets a name without being available. The last two have neither.
    struct Case {
        int port;
        const char* name;
        bool available;
    } cases[] = {{2002, "Strings 1", true}, {2001, "Stray", false}, {2005, "None", false}, {-1, "None", false}};
    for (const Case& c : cases) {
        char text[64];
        list.GetDeviceName(c.port, text, sizeof text);
        EXPECT_STREQ(text, c.name) << c.port;
        EXPECT_EQ(list.IsPortAvailable(c.port), c.available) << c.port;
    }
    // The number in the text decides, whatever the slot is called.
    EXPECT_EQ(list.FindIdByName("Sample Studio: 3"), 2002);
}

// A port of ours in the ALSA sequencer is listed, opened and remembered by its name.
TEST_F(PortListsTest, AnAlsaVirtualPortIsListedOpenedAndSavedByName) {
    if (!midi::AlsaSequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq here";
    midi::Config c = saved_;
    c.alsa = true;
    // The process id keeps the client name apart from that of another test process running at the
    // same time.
    c.clientName = "zelports" + std::to_string(::getpid());
    midi::Configure(c);
    // An input of ours is something others can send to, so the system lists it as an output, which
    // is why CMidiOutPorts can open it below.
    ASSERT_NE(midi::OpenVirtualInput(midi::Backend::Alsa, "ports test"), 0u);
    CSystemDevices system;
    EnumDevices(system);
    std::string name;
    // The listed name may hold more than the port's own, so it is searched for a part and then
    // kept whole, as OpenByName needs the full name.
    for (int i = 0; i < system.GetCount(); ++i)
        if (std::string(system.GetAt(i).name).find("ports test") != std::string::npos) name = system.GetAt(i).name;
    ASSERT_FALSE(name.empty());
    CMidiOutPorts out;
    ASSERT_TRUE(out.OpenByName(system, name.c_str()));
    ASSERT_TRUE(out.Save(kKey));
    EXPECT_EQ(Stored(kKey, "MIDI Output Devices", "0"), name);
}

}  // namespace
