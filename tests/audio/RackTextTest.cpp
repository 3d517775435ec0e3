// The rack's text against the fake engine: what the writer makes of a rack, the reader putting
// it back (gains in tenths of a decibel, chunks taken by their length), the reload question
// asked once a read, plug-ins that are not installed, and texts that end too soon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/RackText.h"
#include "platform/PlugInRack.h"
#include "support/FakeEngine.h"

namespace {

using testsupport::FakeEngine;
namespace op = fw::audio;

// These ids come back in decimal in the rack texts, 0x77 as ID="119" and 0x99 as ID="153", so a
// changed id here also changes the text the writing test expects.
constexpr std::uint32_t kStrings = 0x77, kPiano = 0x99, kHall = 0x88;

class RackTextTest : public ::testing::Test {
protected:
    // The fake engine is given its plug-ins before the host starts, so all three are there
    // whenever the host asks for its list. The faders are put to 0 because they sit in the static
    // table, which outlives a single test.
    void SetUp() override {
        engine.plugins.push_back(FakeEngine::PlugIn(kStrings, "Strings", true));
        engine.plugins.push_back(FakeEngine::PlugIn(kPiano, "Piano", true));
        engine.plugins.push_back(FakeEngine::PlugIn(kHall, "Hall", false));
        EngineHost::Start(nullptr);
        PlugInTable::SetFaderValue(0, 0);
        PlugInTable::SetFaderValue(1, 0);
        // Each question is recorded and answered from the fixture, so a test can count the
        // questions and choose the reply.
        VSTRackText::SetReloadQuestion([this](const std::string& text) {
            questions.push_back(text);
            return answer;
        });
    }
    // The question's handler holds the fixture's address. It has to be taken out before the
    // fixture goes, or a later read would call into a destroyed object.
    void TearDown() override { VSTRackText::SetReloadQuestion(nullptr); }

    // Puts a plug-in at the end of its own list, instruments and effects being counted apart, and
    // then gives it a state. An ASSERT that fails here leaves only this helper; the test that
    // called it runs on.
    void Add(std::uint32_t id, const std::string& state) {
        op::PlugInRecord r;
        ASSERT_TRUE(EngineHost::FindPlugInById(id, &r));
        const int index = r.instrument ? PlugInTable::GetCount() : PlugInTable::GetEffectCount();
        ASSERT_TRUE(r.instrument ? PlugInTable::AddInstrument(index, r) : PlugInTable::AddEffect(index, r));
        PlugInSlot* slot = r.instrument ? PlugInTable::GetSlot(index) : PlugInTable::GetEffect(index);
        // The state is written straight into the fake engine under kind, id and engine handle, so
        // no set-state call is recorded for it. Taking the bytes from the string's range keeps
        // zero bytes.
        engine.states[{r.instrument != 0, id, slot->GetEngineHandle()}].assign(state.begin(), state.end());
    }
    // The slot here is the engine handle, the same key that Add stores under. Building the string
    // from a range lets a state with zero bytes compare whole.
    std::string StateOf(bool instrument, std::uint32_t id, std::uint32_t slot) {
        const auto& s = engine.states[{instrument, id, slot}];
        return std::string(s.begin(), s.end());
    }
    // Instruments come first and effects after them, each in rack order, so one comparison checks
    // membership, order and surplus slots together.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < PlugInTable::GetCount(); ++i) names.push_back(PlugInTable::GetSlot(i)->GetName());
        for (int i = 0; i < PlugInTable::GetEffectCount(); ++i) names.push_back(PlugInTable::GetEffect(i)->GetName());
        return names;
    }
    // An instrument element of a rack text.
    static std::string Element(const char* kind, const char* name, std::int32_t id, const std::string& chunk,
                               const char* preset = nullptr) {
        // Every element says Slot 0, even the second of two. The tests still expect that one at
        // place 1, so the place follows from the order of the elements and not from this
        // attribute.
        std::string e = std::string("\t\t<") + kind + " Name=\"" + name + "\" ID=\"" + std::to_string(id) +
                        "\" Slot=\"0\" Mute=\"0\" Left=\"50\" Top=\"50\" Right=\"1024\" Bottom=\"1024\">\r\n";
        if (preset) e += std::string("\t\t\t<Preset Name=\"") + preset + "\"/>\r\n";
        // The length counts the raw bytes of the chunk, zero bytes and markup included, and the
        // chunk goes in unescaped. The length is therefore the only sure sign of where it ends.
        e += "\t\t\t<Chunk Length=\"" + std::to_string(chunk.size()) + "\">" + chunk + "</Chunk>\r\n";
        return e + "\t\t</" + kind + ">\r\n";
    }
    // The counts are the caller's and are not worked out from the elements, so they must be kept
    // in step by hand. A plug-in that is not installed counts as well.
    static std::string Rack(const std::string& instruments, int count, const std::string& effects = "", int effectCount = 0) {
        return "<VST Rack>\r\n\t<Instruments Count=\"" + std::to_string(count) + "\">\r\n" + instruments +
               "\t</Instruments>\r\n\t<Effects Count=\"" + std::to_string(effectCount) + "\">\r\n" + effects +
               "\t</Effects>\r\n\t<Pre-Gain Value=\"0\"/>\r\n\t<Master-Gain Value=\"0\"/>\r\n</VST Rack>\r\n";
    }

    FakeEngine engine{false};
    std::vector<std::string> questions;
    // Looked up at the moment the question is asked, so a test may change it between two reads.
    // True loads the text's chunk, false keeps the state the plug-in has.
    bool answer = true;
};

TEST_F(RackTextTest, TwoInstrumentsAndNoEffectsAreWrittenWithTheirStatesPresetsAndTheGainsInTenths) {
    engine.presets[kPiano] = {"Bright", "Soft"};
    Add(kStrings, "abc");
    // The explicit length of 3 is needed: built from the bare literal, the string would stop at
    // the zero byte and hold only "x".
    Add(kPiano, std::string("x\0y", 3));
    PlugInSlot& piano = *PlugInTable::GetSlot(1);
    piano.SetMuted(true);
    piano.SetEditorRect(1, 2, 300, 400);
    // Presets count from 0, so 1 is "Soft". Strings has no presets in the fake engine, and its
    // element below has no Preset line.
    piano.SetCurrentPreset(1);
    // -3.25 dB is -32.5 tenths and is written as -32, so the read gives back -3.2. The 6.0 dB of
    // the other fader is 60 tenths and loses nothing.
    PlugInTable::SetFaderValue(0, -3.25);
    PlugInTable::SetFaderValue(1, 6.0);
    const std::string expected =
        "<VST Rack>\r\n"
        "\t<Instruments Count=\"2\">\r\n"
        "\t\t<VSTI Name=\"Strings\" ID=\"119\" Slot=\"0\" Mute=\"0\" Left=\"50\" Top=\"50\" Right=\"1024\" Bottom=\"1024\">\r\n"
        "\t\t\t<Chunk Length=\"3\">abc</Chunk>\r\n"
        "\t\t</VSTI>\r\n"
        "\t\t<VSTI Name=\"Piano\" ID=\"153\" Slot=\"1\" Mute=\"1\" Left=\"1\" Top=\"2\" Right=\"300\" Bottom=\"400\">\r\n"
        "\t\t\t<Preset Name=\"Soft\"/>\r\n"
        "\t\t\t<Chunk Length=\"3\">" + std::string("x\0y", 3) + "</Chunk>\r\n"
        "\t\t</VSTI>\r\n"
        "\t</Instruments>\r\n"
        "\t<Effects Count=\"0\">\r\n"
        "\t</Effects>\r\n"
        "\t<Pre-Gain Value=\"-32\"/>\r\n"
        "\t<Master-Gain Value=\"60\"/>\r\n"
        "</VST Rack>\r\n";
    const std::string text = VSTRackText::Write();
    EXPECT_EQ(text, expected);

    // Read into an empty rack: the same rack, the gains in whole tenths, sent to the engine.
    PlugInTable::CloseAll();
    // Drops the calls made while the rack was built and the faders were moved, so the counts below
    // belong to the read alone.
    engine.calls.clear();
    const auto result = VSTRackText::Read(text.data(), text.size());
    EXPECT_EQ(result.instruments, 2);
    EXPECT_TRUE(result.missing.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Strings", "Piano"}));
    EXPECT_TRUE(PlugInTable::GetSlot(1)->IsMuted());
    EXPECT_EQ(PlugInTable::GetSlot(1)->EditorRect()[3], 400);
    EXPECT_EQ(PlugInTable::GetSlot(1)->GetCurrentPreset(), 1) << "the first preset whose name holds the stored one";
    EXPECT_TRUE(engine.CallsOf(op::kOpSelectInstrumentPreset).empty()) << "the preset is not sent";
    EXPECT_DOUBLE_EQ(PlugInTable::GetFaderValue(0), -3.2);
    EXPECT_DOUBLE_EQ(PlugInTable::GetFaderValue(1), 6.0);
    const auto gains = engine.CallsOf(op::kOpPreGain);
    ASSERT_EQ(gains.size(), 1u);
    // The engine gets a linear factor, ten to the power of the decibels over 20: -3.2 dB is
    // 10^-0.16, about 0.692. It follows the rounded value from the text, not the -3.25 set at
    // first.
    EXPECT_NEAR(gains[0].a5, std::pow(10.0, -3.2 * 0.05), 1e-6);
    EXPECT_EQ(StateOf(true, kPiano, 1), std::string("x\0y", 3));
    // The rounding happens only in the first writing. -3.2 dB is exactly -32 tenths, so further
    // rounds of reading and writing do not let the gain drift.
    EXPECT_EQ(VSTRackText::Write(), expected) << "written again, the same bytes";
}

// The first chunk holds its own closing tag: a search for that tag would stop after 2 of its 12
// bytes. The second holds a whole opening tag between two zero bytes, 21 bytes in all, and the
// third is empty.
TEST_F(RackTextTest, AChunkIsTakenByItsLengthWhateverItHolds) {
    const struct {
        std::string chunk;
    } cases[] = {{"ab</Chunk>cd"}, {std::string("\0<VSTI Name=\"Piano\">\0", 21)}, {""}};
    // Each chunk is read into an emptied rack, so no plug-in left from the case before has a state
    // to be asked about.
    for (const auto& c : cases) {
        PlugInTable::CloseAll();
        const std::string text = Rack(Element("VSTI", "Strings", kStrings, c.chunk) + Element("VSTI", "Piano", kPiano, "p"), 2);
        const auto result = VSTRackText::Read(text.data(), text.size());
        EXPECT_EQ(Names(), (std::vector<std::string>{"Strings", "Piano"})) << c.chunk;
        EXPECT_EQ(StateOf(true, kStrings, 0), c.chunk);
        // Piano arriving with its own state shows that the reader went on right behind the first
        // chunk and took nothing inside it for an element.
        EXPECT_EQ(StateOf(true, kPiano, 1), "p");
        EXPECT_FALSE(result.cut);
    }
}

// "old1" and "new1" are both 4 bytes long, so the instruments count as unchanged and the answer
// decides about them. Hall goes from 200 bytes to 8, a difference of 192, and is loaded without a
// question.
TEST_F(RackTextTest, TheReloadQuestionIsAskedOnceAndItsAnswerKeptForTheRead) {
    const struct {
        bool answer;
        std::vector<std::string> statesAfter;
    } cases[] = {{false, {"old1", "old2", "new-hall"}}, {true, {"new1", "new2", "new-hall"}}};
    for (const auto& c : cases) {
        PlugInTable::CloseAll();
        // States are kept by handle, apart from the rack's slots, so one left by the first row
        // could pass for a result of the second.
        engine.states.clear();
        questions.clear();
        Add(kStrings, "old1");
        Add(kPiano, "old2");
        Add(kHall, std::string(200, 'h'));
        answer = c.answer;
        // Two unchanged instruments (lengths within 100 bytes) and a changed effect.
        const std::string text = Rack(Element("VSTI", "Strings", kStrings, "new1") + Element("VSTI", "Piano", kPiano, "new2"), 2,
                                      Element("VSTFX", "Hall", kHall, "new-hall"), 1);
        const auto result = VSTRackText::Read(text.data(), text.size());
        // Both instruments would call for the question, but it is asked for Strings only. Piano's
        // state below shows that the same answer was used for it.
        ASSERT_EQ(questions.size(), 1u) << c.answer;
        EXPECT_EQ(questions[0].rfind("Strings", 0), 0u) << "the question names the plug-in";
        EXPECT_EQ(result.instruments, 2);
        EXPECT_EQ(Names(), (std::vector<std::string>{"Strings", "Piano", "Hall"}));
        EXPECT_EQ(StateOf(true, kStrings, 0), c.statesAfter[0]);
        EXPECT_EQ(StateOf(true, kPiano, 1), c.statesAfter[1]);
        EXPECT_EQ(StateOf(false, kHall, 0), c.statesAfter[2]) << "a changed state is loaded whatever the answer";
    }
}

// The rack starts as Strings, Piano, Strings and one effect. The text leaves two instruments that
// can be loaded, so places 0 and 1 change their plug-in, the third instrument is closed and so is
// the effect.
TEST_F(RackTextTest, APlugInNotInstalledIsLeftOutAndSurplusSlotsAreClosed) {
    Add(kStrings, "s");
    Add(kPiano, "p");
    Add(kStrings, "s");
    Add(kHall, "h");
    const std::string text = Rack(Element("VSTI", "Piano", kPiano, "p2") + Element("VSTI", "Organ", 0x4444, "o") +
                                      Element("VSTI", "Strings", kStrings, "s2"),
                                  3);
    const auto result = VSTRackText::Read(text.data(), text.size());
    EXPECT_EQ(result.missing, (std::vector<std::string>{"Organ"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Piano", "Strings"}));
    // Strings stands third in the text, but takes the second place and the port 2001 that goes
    // with it.
    EXPECT_EQ(PlugInTable::GetSlot(1)->GetPortId(), 2001);
    EXPECT_EQ(StateOf(true, kStrings, 1), "s2") << "the plug-in after the missing one keeps no gap";
    EXPECT_EQ(engine.CallsOf(op::kOpUnloadEffect).size(), 1u) << "the rack's effect is surplus";
}

TEST_F(RackTextTest, ElementsOfPlugInsNotInstalledAreFoundWholeAndWrittenAfterTheRacksOwn) {
    // The chunk has a closing VSTI tag inside, so the element is found whole only if the chunk is
    // skipped by its length. Its 12 bytes are the 11 written ones and the literal's own ending
    // zero.
    const std::string organ = Element("VSTI", "Organ", 0x4444, std::string("<o>\0</VSTI>", 12));
    const std::string echo = Element("VSTFX", "Echo", 0x5555, "e");
    struct Case {
        const char* what;
        std::string text;
        std::string instruments, effects;
    };
    // Kept in a variable because the cut is measured in the same text. The search is for
    // lower-case "bells", which finds the chunk and not the name, and the text then ends 2 bytes
    // into a chunk of 5.
    const std::string cutOrgan = Rack(organ + Element("VSTI", "Bells", 0x6666, "bells"), 2);
    const Case cases[] = {
        {"one of each kind among installed ones",
         Rack(Element("VSTI", "Piano", kPiano, "p") + organ, 2, echo + Element("VSTFX", "Hall", kHall, "h"), 2), organ,
         echo},
        {"nothing missing", Rack(Element("VSTI", "Piano", kPiano, "p"), 1), "", ""},
        {"an element cut off by the end is not kept", cutOrgan.substr(0, cutOrgan.find("bells") + 2), organ, ""},
        {"not a rack text", "<BoardLayout>" + organ, "", ""},
    };
    for (const Case& c : cases) {
        const auto kept = VSTRackText::MissingElements(c.text.data(), c.text.size());
        EXPECT_EQ(kept.instruments, c.instruments) << c.what;
        EXPECT_EQ(kept.effects, c.effects) << c.what;
        // A case has at most one missing plug-in of a kind, so the expected count is 1 wherever
        // any text is kept.
        EXPECT_EQ(kept.instrumentCount, c.instruments.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(kept.effectCount, c.effects.empty() ? 0 : 1) << c.what;
    }

    Add(kStrings, "s");
    // Piano and Hall are in this text too but are not kept, since they are installed, although the
    // rack holds neither. What counts is the catalogue, not the rack.
    const auto kept = VSTRackText::MissingElements(cases[0].text.data(), cases[0].text.size());
    const std::string written = VSTRackText::Write(kept);
    // The count takes in the carried element: Strings and Organ make 2 instruments. The rack has
    // no effect of its own, so Echo alone makes the 1 below.
    EXPECT_NE(written.find("<Instruments Count=\"2\">\r\n\t\t<VSTI Name=\"Strings\""), std::string::npos);
    EXPECT_NE(written.find("</VSTI>\r\n" + organ + "\t</Instruments>"), std::string::npos);
    EXPECT_NE(written.find("<Effects Count=\"1\">\r\n" + echo + "\t</Effects>"), std::string::npos);

    // Read back, the written text puts the installed plug-in in place and names the others.
    const auto result = VSTRackText::Read(written.data(), written.size());
    EXPECT_EQ(result.missing, (std::vector<std::string>{"Organ", "Echo"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Strings"}));
}

TEST_F(RackTextTest, AChunkRunningPastTheEndEndsTheReadWithNothingReadPastIt) {
    const std::string whole = Rack(Element("VSTI", "Strings", kStrings, "abcdef"), 1);
    // The element still announces 6 bytes, but the text ends after 3 of them. The plug-in is then
    // not added at all, and no part of a state reaches the engine.
    const std::string cut = whole.substr(0, whole.find("abcdef") + 3);
    const auto result = VSTRackText::Read(cut.data(), cut.size());
    EXPECT_TRUE(result.cut);
    EXPECT_EQ(PlugInTable::GetCount(), 0);
    EXPECT_TRUE(engine.CallsOf(op::kOpSetInstrumentState).empty());
}

TEST_F(RackTextTest, ATextThatIsNoRackChangesNothing) {
    Add(kStrings, "s");
    // The opening tag cut short, the tag in lower case and an empty text. None may be taken for a
    // rack with no plug-ins, which would close Strings as surplus.
    for (const std::string& text : {std::string("<VST Rac"), std::string("<vst rack>\r\n"), std::string()}) {
        VSTRackText::Read(text.data(), text.size());
        EXPECT_EQ(Names(), (std::vector<std::string>{"Strings"})) << text;
    }
}

}  // namespace
