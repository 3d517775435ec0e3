// The sample player's sound sets read from the project's fixtures: players and slots named
// under each line-end style, the format version, names cut to their field, ports assigned from
// an output list, the slot and port names the dialogs show, the sound menu's lines and the
// studio's port name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/DeviceDefsFuzzCheck.h"
#include "InstrMgr/NameMgr.h"
#include "framework/File.h"
#include "platform/Devices.h"
#include "platform/SoundSets.h"
#include "support/Mutants.h"
#include "support/TestData.h"

namespace {

// Gives a full path, which is what LoadPath takes. Load takes a bare file name and refuses one
// with a folder in it.
std::string Fixture(const char* name) { return testsupport::TestDataPath(std::string("audio/soundsets/") + name); }

DeviceRecord Output(int id, const char* name) {
    DeviceRecord r;
    r.id = std::int16_t(id);
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

class SoundSetsTest : public ::testing::Test {
protected:
    // The sound sets are one static state shared by all tests, so it is put back to its initial
    // contents before a test and after it.
    void SetUp() override { SoundSets::Reset(); }
    void TearDown() override {
        // Tests hand over the address of a list that is local to the test body. That list is gone
        // by now, so the pointer has to be cleared.
        SetMidiOutPorts(nullptr);
        SoundSets::Reset();
    }
};

// The same table holds for all three files, so the line ends must make no difference. Players and
// slots count from 0 here but from 1 in the file and in the texts shown: Player=3 is index 2, and
// index 3 reads as "Slot 4".
TEST_F(SoundSetsTest, PlayersAndSlotsUnderEveryLineEnd) {
    for (const char* file : {"lf.txt", "crlf.txt", "cr.txt"}) {
        SCOPED_TRACE(file);
        SoundSets::Reset();
        ASSERT_TRUE(SoundSets::LoadPath(Fixture(file), file));
        const SoundSets::State& s = SoundSets::Current();
        EXPECT_EQ(s.version, 1);
        EXPECT_EQ(s.fileName, file);
        const struct {
            int player;
            const char* name;
            int slot;
            const char* slotText;
            bool named;
        } cases[] = {
            {0, "Keys", 0, "Concert Grand", true},
            {0, "Keys", 7, "Organ", true},
            {0, "Keys", 3, "Slot 4", false},          // an empty slot
            {1, "", 0, "Slot 1", false},              // a player the file leaves out
            {2, "Strings", 4, "Slot 5", false},       // "[Player=3 Section=Strings]"
            {2, "Strings", 5, "Harp", true},
            {2, "Strings", 6, "Pizzicato Strings Ensemble With", true},  // cut to 31 characters
            {7, "A Section Name Much Longer Than", 0, "Gong", true},
            {7, "A Section Name Much Longer Than", 1, "Slot 2", false},  // the file ends
        };
        for (const auto& c : cases) {
            EXPECT_EQ(s.players[c.player].name, c.name) << c.player;
            // The file does not touch the ports: a player it leaves out still has 1000 plus its
            // index.
            EXPECT_EQ(s.players[c.player].portId, 1000 + c.player);
            std::string text;
            EXPECT_EQ(SoundSets::GetSlotText(c.player, c.slot, text), c.named) << c.player << "/" << c.slot;
            EXPECT_EQ(text, c.slotText);
        }
    }
}

TEST_F(SoundSetsTest, VersionInitialContentsAndUnreadableFiles) {
    // A reference to the live state, so the checks after each load below see the new contents
    // without fetching it again.
    const SoundSets::State& s = SoundSets::Current();
    EXPECT_EQ(s.version, 2);
    EXPECT_EQ(s.players[0].name, "Keyboards");
    EXPECT_EQ(s.players[0].slots[0], "Steinway Piano");
    EXPECT_TRUE(s.players[1].name.empty());

    EXPECT_FALSE(SoundSets::LoadPath(Fixture("absent.txt"), "absent.txt"));
    EXPECT_EQ(s.players[0].name, "Keyboards");  // nothing changed
    EXPECT_FALSE(SoundSets::Load("../lf.txt"));  // names a file, not a path

    ASSERT_TRUE(SoundSets::LoadPath(Fixture("version2.txt"), "version2.txt"));
    EXPECT_EQ(s.version, 2);
    EXPECT_EQ(s.players[1].name, "Brass");
    // A load replaces the whole set and does not merge: this file leaves out the first player, and
    // the initial "Keyboards" is gone.
    EXPECT_TRUE(s.players[0].name.empty());
}

// Outputs whose name holds the pattern go to the players in list order, here ids 1 and 3 to the
// first two. The others keep their default of 1000 plus the index.
TEST_F(SoundSetsTest, PortsAssignedFromTheOutputList) {
    CDevices outputs;
    outputs.Add(Output(0, "Synth A"));
    outputs.Add(Output(1, "Sample Studio:Port 1"));
    outputs.Add(Output(2, "Other"));
    outputs.Add(Output(3, "Sample Studio:Port 2"));
    SoundSets::Current().portPattern = "Sample Studio";
    // With true the slots also get general names, "Instrument 8" for index 7. With false, further
    // down, they keep the names they had.
    SoundSets::AssignPorts(true, outputs);
    const SoundSets::State& s = SoundSets::Current();
    EXPECT_EQ(s.players[0].portId, 1);
    EXPECT_EQ(s.players[1].portId, 3);
    EXPECT_EQ(s.players[2].portId, 1002);  // no third studio output
    EXPECT_EQ(s.players[5].slots[7], "Instrument 8");
    EXPECT_EQ(SoundSets::PlayerIndexOfPort(3), 1);
    // Port 2 is in the list, but its name does not match, so it belongs to no player.
    EXPECT_EQ(SoundSets::PlayerIndexOfPort(2), -1);

    SoundSets::Current().portPattern.clear();  // without a pattern the ports stay
    SoundSets::Reset();
    // The list still has two studio outputs, but with an empty pattern none is taken, and the
    // ports stay at the 1000 that Reset gave them.
    SoundSets::AssignPorts(false, outputs);
    EXPECT_EQ(s.players[0].portId, 1000);
    EXPECT_EQ(s.players[0].slots[0], "Steinway Piano");
}

TEST_F(SoundSetsTest, NamesTheDialogsShow) {
    ASSERT_TRUE(SoundSets::LoadPath(Fixture("lf.txt"), "lf.txt"));
    CDevices outputs;
    outputs.Add(Output(1000, "player 1"));
    outputs.Add(Output(1001, "player 2"));
    SetMidiOutPorts(&outputs);
    // The player's number in the prefix is the port less 999, so 1002 is Player 3. That port is
    // not in the output list, yet its slot name is still found; only the port's display name needs
    // the list.
    const struct {
        int port, slot;
        bool prefix;
        const char* text;
    } slots[] = {
        {1000, 0, false, "Concert Grand"},
        {1000, 0, true, "Orchestra Player 1 - Concert Grand"},
        {1002, 4, true, "Orchestra Player 3 - Slot 5"},
    };
    for (const auto& c : slots) {
        std::string text;
        SoundSets::GetSlotName(c.port, c.slot, text, c.prefix);
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    EXPECT_TRUE(SoundSets::GetPortDisplayName(1000, text));
    EXPECT_EQ(text, "Orchestra Player 1 - Keys");
    EXPECT_TRUE(SoundSets::GetPortDisplayName(1001, text));
    EXPECT_EQ(text, "Orchestra Player 2");    // a player without a name
    EXPECT_FALSE(SoundSets::GetPortDisplayName(1002, text));  // not an output of the list
    // Needs no output list: port 1002 is index 2, the player the file calls Strings.
    EXPECT_TRUE(SoundSets::GetPlayerName(1002, text));
    EXPECT_EQ(text, "Strings");
    EXPECT_FALSE(SoundSets::GetPlayerName(5, text));
    // On failure the text is still set, so a caller that ignores the answer shows this and not the
    // name from the call before.
    EXPECT_EQ(text, "Invalid port");
    EXPECT_FALSE(SoundSets::IsPlayerPort(999));
    EXPECT_TRUE(SoundSets::IsPlayerPort(1000));
    EXPECT_TRUE(SoundSets::IsPlayerPort(2000));  // every id from 1000
}

// The name manager is given a place in the output list, not a port id. Place 1 holds port 1000 and
// so the first player, while place 0 holds port 7, which is below 1000 and no player's.
TEST_F(SoundSetsTest, TheNameManagerNamesASamplePlayersPortByItsPlayer) {
    ASSERT_TRUE(SoundSets::LoadPath(Fixture("lf.txt"), "lf.txt"));
    CDevices outputs;
    outputs.Add(Output(7, "synth"));
    outputs.Add(Output(1000, "player 1"));
    outputs.Add(Output(1001, "player 2"));
    SetMidiOutPorts(&outputs);
    const struct {
        int index;  // the place in the output list
        bool answer;
        const char* text;
    } cases[] = {
        {1, true, "Orchestra Player 1 - Keys"},
        {2, true, "Orchestra Player 2"},  // a player without a name
        {0, false, "<default>"},          // a MIDI port: its (default) instrument
        {3, false, "<default>"},          // no place: no port's record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        char text[64] = {};
        EXPECT_EQ(GetNameMgr()->GetInstrumentName(c.index, 0, text, sizeof text), c.answer);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(SoundSetsTest, SoundMenuLines) {
    ASSERT_TRUE(SoundSets::LoadPath(Fixture("lf.txt"), "lf.txt"));
    const auto lines = SoundSets::SoundMenuLines();
    // Eight players with a heading and eight slots each make 72 lines, and an empty slot or an
    // unnamed player still takes its lines.
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_EQ(lines[0], (std::pair<std::string, int>{"Keys:", 0}));
    EXPECT_EQ(lines[1], (std::pair<std::string, int>{"     Concert Grand", 1}));
    EXPECT_EQ(lines[9], (std::pair<std::string, int>{"Player 2:", 0}));
    EXPECT_EQ(lines[10], (std::pair<std::string, int>{"     Slot 1", 9}));
    EXPECT_EQ(lines[23], (std::pair<std::string, int>{"     Slot 5", 21}));
}

// Only the part before the colon is exchanged, and the player's number behind it stays. Both sides
// must fit: a pattern that is no studio name, or a port that is not the orchestra's, leaves the
// text as it was.
TEST_F(SoundSetsTest, StudioPortRenamed) {
    const struct {
        const char* pattern;
        const char* given;
        const char* result;
    } cases[] = {
        {"Sample Studio 2", "Sample Orchestra:Player 3", "Sample Studio 2:Player 3"},
        {"Sample Studio 2", "Sample Orchestra", "Sample Studio 2"},
        {"Other Port", "Sample Orchestra:Player 3", "Sample Orchestra:Player 3"},
        {"Sample Studio 2", "Synth:1", "Synth:1"},
    };
    for (const auto& c : cases) {
        SoundSets::Current().portPattern = c.pattern;
        std::string text = c.given;
        SoundSets::RenameStudioPort(text);
        EXPECT_EQ(text, c.result) << c.given;
    }
}

// Mutants of the sound-set fixtures (bytes flipped, line ends, brackets and "=" dropped in,
// slices cut and repeated): each keeps every name within its field and every player on its port.
TEST_F(SoundSetsTest, MutatedSoundSetsStayWithinTheirFields) {
    std::vector<std::string> seeds;
    for (const char* f : {"lf.txt", "crlf.txt", "cr.txt"}) {
        std::string text;
        // A fixture that cannot be read ends the test here, so the mutants are never made from an
        // empty text.
        ASSERT_TRUE(fw::ReadWholeFile(Fixture(f), text));
        seeds.push_back(text);
    }
    const char kSpecial[] = "[]=\r\n \0";
    // The explicit size keeps the zero byte among the characters: the array has 8 bytes, and less
    // the literal's own ending zero 7 remain. Made from the pointer alone, the view would end
    // before that zero byte, at 6.
    testsupport::CheckMutants(seeds, 107u, {std::string_view(kSpecial, sizeof kSpecial - 1), 40, 200},
                              [](const std::string& s) { return devfuzz::CheckSoundSet(s); });
}

}  // namespace
