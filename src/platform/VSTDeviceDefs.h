// The software instruments' device definitions (VSTDevices/*.xml): per device its instruments
// (patches) with ranges, clefs, programs and the key switches, controllers, articulations and
// note names by which the performer turns marks into sound. Read once at start-up through the
// markup reader; the questions of the track, the performer and the dialog fillers are asked of
// the one program-wide table, which tests may replace with a fake of their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One controller name of a device definition (76 bytes, name first, then the controller
// number and its value, on and off values and whether the instrument's own list gave it).
struct VSTControllerName {
    char name[64] = {};
    std::int16_t cc = -1;
    std::int16_t value = 0;
    std::int16_t on = 127;
    std::int16_t off = 0;
    std::int16_t own = 0;
    std::int16_t spare = 0;
};
static_assert(sizeof(VSTControllerName) == 76);

// One named key of a device definition (68 bytes: name, then the key's pitch).
struct VSTKeyEntry {
    char name[66] = {};
    std::int16_t pitch = 0;
};
static_assert(sizeof(VSTKeyEntry) == 68);

// One sound of a device's sound menu: its name (which a voice keeps as its definition name),
// the track names it gives, its bank (-1: none), program and pitch offset (the transposition
// in semitones, for playing and for writing), and the staff it asks for: clef and transposed
// clef (clef 11 percussion), playable range, drum key (0: none) and line count.
struct VSTSound {
    char name[64] = {};
    char fullName[32] = {};
    char abbreviation[32] = {};
    int bank = -1;
    int program = 0;
    int pitchOffset = 0;
    int clef = 0;
    int transposedClef = 0;
    int lowKey = 0;
    int highKey = 127;
    int drumKey = 0;
    int lineCount = 5;
};

namespace vstdefs {

inline constexpr int kMaxDevices = 256;
inline constexpr int kMaxEntries = 128;  // entries of one list, and of a query's table
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr std::uint8_t kNone = 255;

// The devices the fixed port ranges use, and the sample player's names.
inline constexpr const char* kGeneralMidi = "General MIDI";
inline constexpr const char* kSamplePlayerDevice = "Studio Orchestra";  // ports 1000-1007
inline constexpr const char* kSamplerDevice = "Studio Sampler";         // ports 1500-1507

// A note name or key switch: its name, key and (note names) whether a menu breaks before it.
struct KeyName {
    std::string name;
    int pitch = 0;
    int menuBreak = 0;
};

struct Controller {
    std::string name;
    int cc = -1;
    int value = 0;
    int on = 127;
    int off = 0;
};

// An articulation switch. Key switches, controller numbers and program changes are 255 when
// not given; programs are stored one lower than written.
struct Articulation {
    enum Flags : std::uint8_t { kAttack = 1, kDuration = 2, kVelocity = 4, kPause = 32 };
    std::string name;
    std::uint8_t flags = 0;
    std::uint8_t voice = 0;
    std::uint8_t keySwitchOn = kNone, keySwitchOff = kNone;
    std::uint8_t ctrlNum = kNone, ctrlNumOff = kNone;
    std::uint8_t ctrlValue = 0, ctrlOffValue = 0;
    std::uint8_t pause = 0;
    std::uint8_t velocityKind = 0;  // 0 add, 1 set, 2 scale
    std::uint8_t tremoloNotes = 0;
    std::uint8_t onOffset = 0, offOffset = 0;
    std::uint8_t programOn = kNone, programOff = kNone;
    std::int16_t attackFrom = 0, attackTo = 0, durationPct = 0, velocity = 0;
};

template <class Entry>
struct NamedList {
    std::string name;
    std::vector<Entry> entries;  // at most kMaxEntries
};

// An instrument, section or group (and the device's default record of "<Instruments").
struct Instrument {
    std::string name;
    int lowNote = 0, highNote = 127;
    int ksOctave = kNone;  // none, else the key switches' octave (-1 and up)
    int legato = 0, velocity = 0, portamento = 0;
    int pitch = 0;
    int transpose = 0;
    int program = -1;  // stored one lower than written; -1 none
    int bank = -1;
    std::string title, abbr;
    int clef = 0;
    int staffPitch = 0;
    int numLines = 5;
    int transposeClef = -1;
    std::uint8_t articulations[8] = {};  // device articulation index + 1; 0 none
    Controller ownController;            // its own "<Controller" (cc -1: none)
    // The names of the lists it uses, and their indices once it ends (-1: none).
    std::string noteNameList, keySwitchList, ctrlSwitchList, artSwitchList;
    int noteNameIndex = -1, keySwitchIndex = -1, ctrlSwitchIndex = -1, artSwitchIndex = -1;
    int menu = -1, submenu = -1, section = -1, group = -1;
};

struct Device {
    std::string name;
    int usesPatchNames = 0;
    int firstPatchNumber = 1;
    int middleCShift = 0;
    int legatoCc = -1, legatoOn = 127, legatoOff = 0;
    int legatoKeyOn = -1, legatoKeyOff = -1;
    std::vector<std::string> includes, menus, submenus;
    std::vector<Instrument> instruments;  // in the order they end
    std::vector<Instrument> sections;     // sections and groups
    std::vector<NamedList<Articulation>> artLists;
    std::vector<NamedList<KeyName>> keySwitchLists;
    std::vector<NamedList<Controller>> ctrlLists;
    std::vector<NamedList<KeyName>> noteNameLists;
    std::vector<Articulation> articulationNames;
    std::vector<KeyName> keySwitchNames;
    std::vector<Controller> controllerNames;
    std::vector<KeyName> noteNames;
};

// One entry of a built patch menu: a submenu (with its items) or an instrument's item.
struct PatchMenuItem {
    std::string text;
    bool checked = false;
    int instrument = -1;  // index into the device's instruments; -1 for a submenu
    std::vector<PatchMenuItem> items;
};

}  // namespace vstdefs

class VSTDeviceDefs {
public:
    virtual ~VSTDeviceDefs() = default;

    // --- reading ---
    // Clears the table and reads every VSTDevices/*.xml of the first folder that holds any;
    // a device is kept when isInstrument says a scanned instrument has its name, or it is one of
    // the three fixed devices (General MIDI, the sample player, the sampler). A file that cannot
    // be read or parsed is named in the debug log and left out; the others are still read.
    void Load(const std::vector<std::string>& folders, const std::function<bool(const char*)>& isInstrument);
    // Reads one definition file (its path without ".xml") into the table; false when it cannot
    // be opened, or is damaged (a NUL, or a device without its end) and so left out whole.
    bool ReadFile(const std::string& pathWithoutXml, const std::function<bool(const char*)>& isInstrument);
    // Reads definitions from text whose includes resolve against folder.
    void ReadText(const std::string& text, const std::string& folder,
                  const std::function<bool(const char*)>& isInstrument);
    void Clear() { devices_.clear(); }
    // The controller a sound's volume falls back to (the preferences' "Volume Ctrl").
    int defaultVolumeController = 7;

    const std::vector<vstdefs::Device>& Devices() const { return devices_; }
    const vstdefs::Device* FindForPort(int portId) const;
    const vstdefs::Instrument* FindInstrument(int portId, const char* instrument) const;
    // The key-switch octave of an instrument of the port's device (pitches land at 12 × it).
    int KeySwitchOctave(const vstdefs::Device& device, const vstdefs::Instrument* instrument) const;

    bool GetNoteNames(int portId, const char* instrument, std::vector<VSTKeyEntry>& table) const;
    bool GetControllerSwitches(int portId, const char* instrument, std::vector<VSTControllerName>& table) const;
    int GetLegatoController(int portId, int which) const;
    int GetLegatoKeySwitch(int portId, bool on) const;
    int GetKeySwitchForName(int portId, const char* name) const;
    bool UsesPatchNames(int portId) const;
    bool GetPatchByIndex(int portId, int index, int* program, std::string* name) const;
    bool IsSamplePlayerPort(int portId) const;

    // --- what the program asks (tests may answer these with a fake) ---
    // The 128 controller names (by number or in order) of the instrument on the port; false
    // when the port has no device or nothing is named.
    virtual bool GetControllerNames(int portId, const char* instrument, VSTControllerName* table, bool byNumber,
                                    bool withDefaults);
    // The note names of the port's device and the instrument's list; false when none.
    virtual bool GetKeyList(int portId, const char* instrument, std::vector<VSTKeyEntry>& table);
    // The key switches (at most 128) of the port's device and the instrument's list.
    virtual bool GetKeySwitches(int portId, const char* instrument, std::vector<VSTKeyEntry>& table);
    // The n-th distinct program of the port's device, ascending, as a patch word (program in
    // the low byte).
    virtual bool GetPatchByIndex(int portId, int index, std::uint32_t bankWord, std::uint32_t* patchWord);
    // The name of the first instrument with that program (the bank word's bank, bits 8 up, when
    // the instrument has one) without its leading number; the number alone when none matches.
    virtual bool GetPatchName(int portId, int zero, std::uint32_t bankWord, int program, char* text,
                              std::size_t size);
    // The 32-byte playback entry of the articulation a mark code names (1000-1004): the
    // one-byte fields in order, key switch, controller and program fields one higher (0 none),
    // then attack from, attack to, duration percentage and velocity as setting words 1-4.
    virtual bool GetArticulation(int portId, const char* instrument, int code, std::uint8_t* entry);
    // The controller that sets a sample-player sound's volume; -1 for percussion and velocity
    // sounds, and for other ports.
    virtual int FindVolumeController(int portId, const char* instrument);
    virtual bool HasLegato(int portId, const char* instrument);
    // The legato controller's number, on and off values (which 0-2) of the port's device.
    virtual int GetSoundValue(int portId, const char* instrument, int which);
    // The legato key switch's on (0) and off (1) key of the port's device.
    virtual int GetSoundByte(int portId, const char* instrument, int which);
    // The instrument's pitch value, and the device's first patch number (0 without a device).
    virtual int GetSoundSetupValue(int portId, const char* instrument);
    virtual int GetSoundNameValue(int portId, const char* instrument);
    // The patch pop-up's items: one level per menu, submenu, section and group, a single menu
    // or submenu leaving its level out; the instrument named like current is checked.
    virtual std::vector<vstdefs::PatchMenuItem> BuildPatchMenu(int portId, const char* current) const;
    // The sound of the port's instrument i (its index in the patch pop-up's items).
    virtual bool GetSound(int portId, const char* instrument, int index, VSTSound* sound);
    // The key-switch base note (12 × the key-switch octave) of a sound; -1 none.
    virtual int GetKeySwitchBase(int portId, const char* instrument);

private:
    friend struct VstDefsParser;
    std::vector<vstdefs::Device> devices_;
};

// The program-wide instance (never null; replaced by its owner, and by tests).
VSTDeviceDefs* GetVSTDeviceDefs();
void SetVSTDeviceDefs(VSTDeviceDefs* defs);
// The name a mark code gives its articulation: 1000-1004 their own, lower codes the mark's
// name; empty when the code names none.
std::string ArticulationNameOfMark(int code);
