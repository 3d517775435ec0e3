// The drum map library: the built-in map, the start-up names and note heads, the entry of a key,
// a file that replaces the whole map and the files refused whole (not one map, more than 16
// keys in use), and the drum rows a new percussion track takes from the keys in use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/RecordTestSupport.h"
#include "framework/CodePage.h"
#include "framework/MessageBox.h"
#include "libraries/DrumLib.h"
#include "model/MidiChoosers.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "platform/Devices.h"
#include "platform/FileNames.h"
#include "platform/PlatformGlobals.h"
#include "support/Bytes.h"
#include "support/Definitions.h"
#include "support/TempHome.h"

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

const std::vector<int> kBuiltInKeys = {60, 62, 64, 65, 67, 69, 71, 72};
const std::vector<int> kBuiltInPositions = {-6, -5, -4, -3, -2, -1, 0, 0};

std::vector<int> UsedKeys(CDrumLib& lib) {
    std::vector<int> keys;
    for (int k = 0; k < 128; ++k)
        if (lib.GetDrumEntry(std::int16_t(k))->used) keys.push_back(k);
    return keys;
}

// A drum library file of `count` maps of `size` bytes, the first map's keys from `map`.
std::vector<std::uint8_t> DrumFile(const DrumMap& map, int size = int(sizeof(DrumMap)), int count = 1) {
    std::vector<std::uint8_t> b = {'Z', 'D', 'M', 'L', 16, 0, 'A', 'R', 'R', 'Y'};
    const std::uint32_t bytes = std::uint32_t(size * count);
    b.insert(b.end(), {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(count), std::uint8_t(count >> 8),
                       std::uint8_t(bytes), std::uint8_t(bytes >> 8), std::uint8_t(bytes >> 16), std::uint8_t(bytes >> 24)});
    std::vector<std::uint8_t> entries(bytes, 0);
    if (!entries.empty()) std::memcpy(entries.data(), &map, std::min<std::size_t>(sizeof map, entries.size()));
    b.insert(b.end(), entries.begin(), entries.end());
    return b;
}

bool LoadFile(CDrumLib& lib, const std::string& path) {
    FileSpec record;
    fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(path));
    return lib.Load(record);
}

TEST(DrumLib, TheBuiltInMapUsesEightKeysFromPositionMinusSixToZero) {
    CDrumLib lib;
    EXPECT_EQ(lib.GetCount(), 1);
    EXPECT_EQ(lib.GetItemSize(), 5136);
    EXPECT_EQ(lib.GetTag(), CLibrary::Tag("ZDML"));
    EXPECT_EQ(lib.GetVersion(), 16);
    EXPECT_EQ(lib.GetFontTable(), nullptr);
    EXPECT_EQ(UsedKeys(lib), kBuiltInKeys);
    for (std::size_t i = 0; i < kBuiltInKeys.size(); ++i) {
        const DrumKey* e = lib.GetDrumEntry(std::int16_t(kBuiltInKeys[i]));
        EXPECT_EQ(e->position, kBuiltInPositions[i]) << kBuiltInKeys[i];
        EXPECT_EQ(e->noteHead, 0);
        EXPECT_EQ(e->voice, 0);
        EXPECT_EQ(e->name[0], 0);
    }
    // The map's own bytes: 16 zero bytes, then key k at 16 + 40 k.
    const auto* bytes = static_cast<const std::uint8_t*>(lib.GetItem(0));
    EXPECT_EQ(bytes[16 + 40 * 72 + 34], 1);
    EXPECT_EQ(std::int8_t(bytes[16 + 40 * 60 + 33]), -6);
    EXPECT_EQ(lib.GetDrumEntry(72), reinterpret_cast<const DrumKey*>(bytes + 16 + 40 * 72));
}

TEST(DrumLib, TheEntryOfAKeyOutsideTheMapIsKeyZeros) {
    CDrumLib lib;
    for (int key : {-1, 128, 32767, -32768}) EXPECT_EQ(lib.GetDrumEntry(std::int16_t(key)), lib.GetDrumEntry(0)) << key;
    EXPECT_EQ(lib.GetDrumEntry(127) - lib.GetDrumEntry(0), 127);
}

TEST(DrumLib, StartUpWithoutAFileNamesKeys35To81AndGivesEveryKeyHead3) {
    recordtest::CleanGlobals clean;
    testsupport::TempHome home;
    CDrumLib lib;
    lib.LoadDefault();
    EXPECT_EQ(g_platform.libraryFiles.drum.name[0], 0);  // no file: a later save asks for a name
    const struct {
        int key;
        const char* name;
    } rows[] = {{34, ""}, {35, "Acoustic Bass Drum"}, {38, "Acoustic Snare"}, {42, "Closed Hi-Hat"},
                {60, "Hi Bongo"}, {81, "Open Triangle"}, {82, ""}, {0, ""}, {127, ""}};
    for (const auto& r : rows) EXPECT_STREQ(lib.GetDrumEntry(std::int16_t(r.key))->name, r.name) << r.key;
    int named = 0;
    for (int k = 0; k < 128; ++k) {
        EXPECT_EQ(lib.GetDrumEntry(std::int16_t(k))->noteHead, 3) << k;
        named += lib.GetDrumEntry(std::int16_t(k))->name[0] != 0;
    }
    EXPECT_EQ(named, 47);
    EXPECT_EQ(UsedKeys(lib), kBuiltInKeys);
}

TEST(DrumLib, AFileReplacesTheWholeMapOrIsRefusedWhole) {
    recordtest::CleanGlobals clean;
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/drums.lib";
    DrumMap sixteen{};
    for (int k = 40; k < 56; ++k) {
        sixteen.keys[k].used = 1;
        sixteen.keys[k].position = std::int8_t(k - 50);
        sixteen.keys[k].voice = 2;
        sixteen.keys[k].noteHead = 7;
    }
    std::strcpy(sixteen.keys[100].name, "Mine");
    DrumMap seventeen = sixteen;
    seventeen.keys[56].used = 1;
    std::vector<std::uint8_t> cut = DrumFile(sixteen);
    cut.resize(cut.size() - 100);
    const struct {
        std::vector<std::uint8_t> bytes;
        bool loaded;
        const char* why;
    } rows[] = {
        {DrumFile(sixteen), true, "one map of 16 keys in use"},
        {DrumFile(seventeen), false, "17 keys in use"},
        {DrumFile(sixteen, 5136, 2), false, "two maps"},
        {DrumFile(sixteen, 5136, 0), false, "no map"},
        {DrumFile(sixteen, 5120, 1), false, "a map of another size"},
        {cut, false, "cut inside the map"},
    };
    for (const auto& r : rows) {
        WriteBytes(path, r.bytes);
        CDrumLib lib;
        lib.SetDefaultNames();
        fw::msgboxtest::Capture boxes;
        EXPECT_EQ(LoadFile(lib, path), r.loaded) << r.why;
        EXPECT_TRUE(boxes.shown().empty()) << r.why;
        ASSERT_EQ(lib.GetCount(), 1) << r.why;
        if (r.loaded) {
            // Nothing of the map before stays: names, heads and keys are the file's.
            EXPECT_EQ(UsedKeys(lib).size(), 16u);
            EXPECT_EQ(lib.GetDrumEntry(40)->position, -10);
            EXPECT_EQ(lib.GetDrumEntry(40)->voice, 2);
            EXPECT_EQ(lib.GetDrumEntry(40)->noteHead, 7);
            EXPECT_STREQ(lib.GetDrumEntry(100)->name, "Mine");
            EXPECT_STREQ(lib.GetDrumEntry(35)->name, "");
            EXPECT_EQ(lib.GetDrumEntry(60)->used, 0);
            EXPECT_EQ(lib.GetDrumEntry(60)->noteHead, 0);
        } else {
            EXPECT_EQ(UsedKeys(lib), kBuiltInKeys) << r.why;
            EXPECT_STREQ(lib.GetDrumEntry(35)->name, "Acoustic Bass Drum") << r.why;
        }
    }
}

// A new percussion track's drum rows: the eight default keys, then the library's keys in use in
// key order from the first row on; the rows after them keep what they hold.
TEST(DrumLib, ANewPercussionTrackTakesTheKeysInUse) {
    recordtest::CleanGlobals clean;
    RegisterTrackClass();
    CZelDoc doc;
    struct Case {
        std::vector<int> used;
        std::vector<int> keys;  // rows 0-9
        const char* why;
    } cases[] = {
        {kBuiltInKeys, {60, 62, 64, 65, 67, 69, 71, 72, 0, 0}, "the built-in map"},
        {{}, {35, 38, 41, 42, 46, 47, 49, 51, 0, 0}, "no key in use: the eight defaults"},
        {{36, 44, 90}, {36, 44, 90, 42, 46, 47, 49, 51, 0, 0}, "three keys over the defaults' first three"},
        {{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, "ten keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DrumMap map{};
        for (int k : c.used) {
            map.keys[k].used = 1;
            map.keys[k].position = std::int8_t(k % 7 - 3);
            map.keys[k].noteHead = std::uint8_t(k % 16);
            map.keys[k].voice = std::uint8_t(k % 8);
        }
        DrumLib().ReplaceItem(0, &map);
        auto score = std::make_unique<CScore>(&doc);
        ASSERT_TRUE(score->BuildSkeleton(2, 1));
        score->Reindex();
        ASSERT_TRUE(score->InsertTrack(1, 4, 0));
        const CTrack* t = score->GetTrack(1);
        ASSERT_EQ(t->GetStaffKind(), 1);
        std::vector<int> keys;
        for (int i = 0; i < 10; ++i) keys.push_back(t->GetDrumKey(i));
        EXPECT_EQ(keys, c.keys);
        for (std::size_t i = 0; i < c.used.size() && i < 16; ++i) {
            const int k = c.used[i];
            EXPECT_EQ(t->GetDrumPosition(int(i)), k % 7 - 3) << k;
            EXPECT_EQ(t->GetDrumHead(int(i)), k % 16) << k;
            EXPECT_EQ(t->GetDrumVoice(int(i)), k % 8) << k;
        }
    }
}

// Output port 7, whose channel 10 plays a kit of the instrument definitions that names the given
// keys ("36=Kick\n"); its other channels have the default key names.
struct DrumPort {
    explicit DrumPort(const std::string& keys)
        : defs(".Note Names\n[Kit]\n" + keys + ".Instrument Definitions\n[Drums]\nKey[*,*]=Kit\n", "9=Drums\n") {
        DeviceRecord port;
        port.id = 7;
        ports.Add(port);
        SetMidiOutPorts(&ports);
    }
    ~DrumPort() { SetMidiOutPorts(nullptr); }
    recordtest::CleanGlobals clean;
    testsupport::Definitions defs;
    CDevices ports;
};

// The drum sound menu's lines: where the port's key list spells note names the General MIDI
// percussion names of keys 35-81, elsewhere the key list's names and then the map's; Alt lists
// only named keys (a key list's number for a key it does not name is no name); the pitch is
// right-aligned in 4 characters, 6 in the solfege style.
TEST(DrumLib, TheSoundMenuNamesTheKeysByThePortsKeyListOrTheMap) {
    DrumPort drums("36=Kick\n");
    // A map without General MIDI names: key 90 named by the map only, key 36 by both.
    CDrumLib lib;
    fw::CopyText(lib.GetDrumEntry(90)->name, 32, "Whistle X");
    fw::CopyText(lib.GetDrumEntry(36)->name, 32, "Map Kick");
    struct Case {
        const char* why;
        int channel, style;
        bool namedOnly;
        std::size_t count;
        std::vector<std::pair<int, std::string>> lines;  // (key, text) of some lines, in order
    } const cases[] = {
        {"spelled names: General MIDI names for 35-81 only", 0, 0, false, 128,
         {{0, " C-1: "}, {35, "  B1: Acoustic Bass Drum"}, {36, "  C2: Bass Drum 1"}, {81, "  A5: Open Triangle"},
          {90, " F#6: "}}},
        {"Alt: the named keys 35-81", 0, 0, true, 47, {{35, "  B1: Acoustic Bass Drum"}, {81, "  A5: Open Triangle"}}},
        {"solfege: six characters", 0, 2, true, 47, {{36, "   do2: Bass Drum 1"}}},
        {"a key list: its names, then the map's", 9, 0, false, 128,
         {{35, "  B1: "}, {36, "  C2: Kick"}, {90, " F#6: Whistle X"}}},
        {"a key list with Alt", 9, 0, true, 2, {{36, "  C2: Kick"}, {90, " F#6: Whistle X"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        g_platform.noteNameStyle = std::uint8_t(c.style);
        const std::vector<CDrumLib::SoundLine> lines = lib.SoundLines(7, c.channel, 0, c.namedOnly);
        EXPECT_EQ(lines.size(), c.count);
        std::vector<std::pair<int, std::string>> seen;
        for (const auto& line : lines)
            for (const auto& want : c.lines)
                if (line.key == want.first) seen.emplace_back(line.key, line.text);
        EXPECT_EQ(seen, c.lines);
    }
}

// The menu marks the caller's key; a choice gives that key's note head, position and voice from
// the map; a dismissed menu, or Alt on a map and key list that name nothing, leaves the outputs.
TEST(DrumLib, TheSoundMenuGivesTheChosenKeyWithItsMapEntry) {
    DrumPort drums("");
    CDrumLib lib;
    lib.SetDefaultNames();
    DrumKey& snare = *lib.GetDrumEntry(38);
    snare.noteHead = 5;
    snare.position = -4;
    snare.voice = 2;
    CDrumLib bare;  // no key named
    struct Case {
        const char* why;
        CDrumLib* library;
        int channel;
        bool alt;
        int answer;  // the line chosen, -1 dismissed
        bool opened, chosen;
        int marked;
        std::vector<int> outputs;  // head, key, position, voice after
    } const cases[] = {
        {"the snare chosen", &lib, 0, false, 38, true, true, 36, {5, 38, -4, 2}},
        {"dismissed", &lib, 0, false, -1, true, false, 36, {9, 36, 9, 9}},
        {"Alt: the named keys from 35", &lib, 0, true, 3, true, true, 1, {5, 38, -4, 2}},
        {"Alt where nothing is named", &bare, 9, true, 0, false, false, -2, {9, 36, 9, 9}},
    };
    const auto kept = TheMidiChoosers().lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        g_platform.altDown = c.alt ? 1 : 0;
        bool opened = false;
        int marked = -2;
        TheMidiChoosers().lines = [&](int, int, const std::vector<std::string>&, int* chosen) {
            opened = true;
            marked = *chosen;
            *chosen = c.answer;
            return c.answer >= 0;
        };
        int head = 9, key = 36, position = 9, voice = 9;
        EXPECT_EQ(c.library->RunDrumSoundMenu(10, 10, 7, c.channel, 0, &head, &key, &position, &voice), c.chosen);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ((std::vector<int>{head, key, position, voice}), c.outputs);
    }
    TheMidiChoosers().lines = kept;
}

}  // namespace
