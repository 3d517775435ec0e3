/*
 * Reads XML device definitions into a table of devices and answers lookups on it by port and
 * instrument name. A parser walks the tags once, keeping a stack of open sections, groups and
 * instruments whose records inherit from the one around them; a finished instrument is stored with
 * its list names resolved to indices. Lookups turn the port into a device name, find that device
 * and then the instrument, and combine the device's common entries with the instrument's lists.
 * The parser holds pointers into the device table, so the table's capacity is reserved before
 * reading starts. Callers reach the table through one replaceable global pointer.
 */
#include "platform/VSTDeviceDefs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "framework/File.h"
#include "framework/Globals.h"
#include "platform/DebugLog.h"
#include "platform/PlugInRack.h"
#include "platform/Markup.h"
#include "platform/PortLayer.h"

using namespace vstdefs;

namespace {

// Compares ASCII letters without regard to case. The casts matter: std::tolower is undefined for a
// negative char other than EOF.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ContainsText(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Cuts the text to size - 1 characters and ends it with a NUL; a null buffer or a size of 0 is
// left alone.
void CopyOut(char* out, std::size_t size, const std::string& text) {
    if (!out || !size) return;
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The tag's name: the word after "<" (or "</", kept as "/name"), up to a blank, "/" or ">".
std::string TagName(const MarkupTag& tag) {
    // "<Menu/>" gives "Menu" and "</Device>" gives "/Device", so Tag can tell an opening from a
    // closing tag by comparing names.
    const char* p = tag.text;
    if (*p == '<') ++p;
    std::string name;
    if (*p == '/') name += *p++;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '/' && *p != '>') name += *p++;
    return name;
}

std::string Attr(const MarkupTag& tag, const char* name) {
    // The buffer starts zeroed, so the result is empty if nothing is written to it.
    char value[MarkupTag::kTextSize] = {};
    CMarkupReader::GetAttrDecoded(tag, name, value, sizeof value);
    return value;
}

bool IntAttr(const MarkupTag& tag, const char* name, int& v) {
    // With the attribute missing v keeps its value. ReadInstrument depends on this to let records
    // inherit.
    if (!tag.FindAttr(name)) return false;
    std::int32_t n = 0;
    tag.GetLongAttr(name, n);
    v = int(n);
    return true;
}

std::uint8_t Byte(int v) { return std::uint8_t(v & 0xFF); }

bool NoteAttr(const MarkupTag& tag, const char* name, int& v) {
    std::int16_t n = 0;
    if (!tag.GetNoteAttr(name, n, 0)) return false;
    v = n;
    return true;
}

int ClefOf(const std::string& name) {
    static const struct {
        const char* name;
        int clef;
    } kClefs[] = {{"treble", 0}, {"bass", 1}, {"alto", 2}, {"tenor", 3}, {"percussion", 11}};
    for (const auto& c : kClefs)
        if (SameText(name, c.name)) return c.clef;
    // -1 marks an unknown name. ReadInstrument turns it into treble for the main clef but keeps it
    // for the transposed clef, where GetSound then falls back to the main one.
    return -1;
}

// "C3" 1, "C4" 0, "C5" -1: the octaves by which the device numbers middle C lower.
int MiddleCShift(const std::string& value) {
    if (value.size() < 2 || std::toupper(static_cast<unsigned char>(value[0])) != 'C') return 0;
    return 4 - std::atoi(value.c_str() + 1);
}

// The first list with the name wins, compared without case; an empty name or no match gives -1.
template <class Entry>
int FindList(const std::vector<NamedList<Entry>>& lists, const std::string& name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (SameText(lists[i].name, name)) return int(i);
    return -1;
}

// Entries beyond kMaxEntries are dropped without a message, which bounds the lists that are filled
// through here.
template <class Entry>
void AddEntry(std::vector<Entry>& list, Entry entry) {
    if (list.size() < std::size_t(kMaxEntries)) list.push_back(std::move(entry));
}

Articulation ReadArticulation(const MarkupTag& tag) {
    Articulation a;
    a.name = Attr(tag, "name");
    int v = 0;
    if (NoteAttr(tag, "keySwitch", v)) a.keySwitchOn = Byte(v);
    if (NoteAttr(tag, "keySwitchOff", v)) a.keySwitchOff = Byte(v);
    // One number serves for both switching on and switching off; the two values are read
    // separately.
    if (IntAttr(tag, "ctrlNum", v)) a.ctrlNum = a.ctrlNumOff = Byte(v);
    if (IntAttr(tag, "ctrlValue", v)) a.ctrlValue = Byte(v);
    if (IntAttr(tag, "ctrlOffValue", v)) a.ctrlOffValue = Byte(v);
    if (IntAttr(tag, "voiceNum", v)) a.voice = Byte(v);
    if (IntAttr(tag, "attackFrom", v)) a.attackFrom = std::int16_t(v), a.flags |= Articulation::kAttack;
    if (IntAttr(tag, "attackTo", v)) a.attackTo = std::int16_t(v), a.flags |= Articulation::kAttack;
    if (IntAttr(tag, "durationPct", v)) a.durationPct = std::int16_t(v), a.flags |= Articulation::kDuration;
    if (IntAttr(tag, "pause", v)) a.pause = Byte(v), a.flags |= Articulation::kPause;
    // Programs count from 1 in the files and from 0 in the table, so "1" is stored as 0.
    if (IntAttr(tag, "prgChg", v)) a.programOn = Byte(v - 1);
    if (IntAttr(tag, "prgChgOff", v)) a.programOff = Byte(v - 1);
    if (IntAttr(tag, "onOffset", v)) a.onOffset = Byte(v);
    if (IntAttr(tag, "offOffset", v)) a.offOffset = Byte(v);
    if (IntAttr(tag, "tremoloNotes", v)) a.tremoloNotes = Byte(v);
    static const char* const kVelocity[] = {"velocityAdd", "velocitySet", "velocityScale"};
    // The kind is the index of the attribute found: 0 add, 1 set, 2 scale. The first one present
    // in this order wins and the others are not read.
    for (int kind = 0; kind < 3; ++kind) {
        if (!IntAttr(tag, kVelocity[kind], v)) continue;
        a.velocity = std::int16_t(v);
        a.velocityKind = std::uint8_t(kind);
        a.flags |= Articulation::kVelocity;
        break;
    }
    return a;
}

KeyName ReadKeyName(const MarkupTag& tag, const char* keyAttr) {
    KeyName k;
    k.name = Attr(tag, "name");
    NoteAttr(tag, keyAttr, k.pitch);
    IntAttr(tag, "menuBreak", k.menuBreak);
    return k;
}

Controller ReadController(const MarkupTag& tag) {
    Controller c;
    c.name = Attr(tag, "name");
    IntAttr(tag, "cc", c.cc);
    IntAttr(tag, "value", c.value);
    IntAttr(tag, "on", c.on);
    IntAttr(tag, "off", c.off);
    return c;
}

void ReadSwitch(const MarkupTag& tag, const char* name, int& v) {
    // The current value goes in as the starting value and is replaced only when the attribute is
    // read, so an inherited switch survives a tag that leaves it out.
    BYTE b = BYTE(v);
    if (tag.GetBoolAttr(name, b)) v = b;
}

// The instrument attributes, over the record's inherited values.
void ReadInstrument(const MarkupTag& tag, const Device& device, Instrument& r) {
    if (tag.FindAttr("name")) r.name = Attr(tag, "name");
    NoteAttr(tag, "lownote", r.lowNote);
    NoteAttr(tag, "highnote", r.highNote);
    IntAttr(tag, "ksoctave", r.ksOctave);
    ReadSwitch(tag, "legato", r.legato);
    ReadSwitch(tag, "velocity", r.velocity);
    ReadSwitch(tag, "portamento", r.portamento);
    IntAttr(tag, "pitch", r.pitch);
    IntAttr(tag, "transpose", r.transpose);
    // The step down to a zero-based program must depend on the attribute being present; otherwise
    // an inherited program would sink by one at each nesting level.
    if (IntAttr(tag, "prgChg", r.program)) r.program -= 1;
    IntAttr(tag, "bank", r.bank);
    if (tag.FindAttr("title")) r.title = Attr(tag, "title");
    if (tag.FindAttr("abbr")) r.abbr = Attr(tag, "abbr");
    if (tag.FindAttr("clef")) r.clef = std::max(0, ClefOf(Attr(tag, "clef")));
    NoteAttr(tag, "staffPitch", r.staffPitch);
    IntAttr(tag, "numLines", r.numLines);
    if (tag.FindAttr("transpose clef")) r.transposeClef = ClefOf(Attr(tag, "transpose clef"));
    if (tag.FindAttr("noteNameList")) r.noteNameList = Attr(tag, "noteNameList");
    if (tag.FindAttr("keySwitchList")) r.keySwitchList = Attr(tag, "keySwitchList");
    if (tag.FindAttr("ctrlSwitchList")) r.ctrlSwitchList = Attr(tag, "ctrlSwitchList");
    if (tag.FindAttr("Articulation")) {
        // A list given here replaces the inherited one whole. The slots hold places in
        // device.articulationNames counted from 1, with 0 for an empty slot, so the articulation
        // names have to come before the tags that refer to them.
        std::fill(std::begin(r.articulations), std::end(r.articulations), 0);
        const std::string names = Attr(tag, "Articulation");
        std::size_t pos = 0, used = 0;
        while (pos <= names.size() && used < std::size(r.articulations)) {
            std::size_t comma = names.find(',', pos);
            if (comma == std::string::npos) comma = names.size();
            const std::string one = names.substr(pos, comma - pos);
            for (std::size_t i = 0; i < device.articulationNames.size(); ++i) {
                if (!SameText(device.articulationNames[i].name, one)) continue;
                // A name that is not found takes no slot. If "arco" is the first known name and
                // "pizz" the third, "pizz, other, arco" is stored as 3, 1 when "other" is unknown.
                r.articulations[used++] = Byte(int(i) + 1);
                break;
            }
            pos = comma + 1;
            if (pos < names.size() && names[pos] == ' ') ++pos;
        }
    }
}

}  // namespace

// Walks the tags of definition texts, includes and all, into the table.
struct VstDefsParser {
    enum class List { None, ArtNames, KeyNames, NoteNames, CtrlNames, ArtList, KeyList, CtrlList, NoteList };
    // An open section, group or instrument.
    struct Open {
        enum Kind { Section, Group, Instrument } kind;
        vstdefs::Instrument record;
        int sectionIndex = -1;  // its place in the device's sections
    };

    VSTDeviceDefs& defs;
    const std::function<bool(const char*)>& isInstrument;
    // Points into defs.devices_ or at skipped, and is null between devices. ParseFile takes a
    // pointer that is still set at the end of the outermost file as a sign that the closing tag is
    // missing.
    Device* device = nullptr;  // the device being read (kept or not)
    Device skipped;            // where a device that is not kept is read
    bool keeping = false;
    List list = List::None;
    int menu = -1, submenu = -1;  // the current menu's and submenu's places in the device's lists
    std::vector<Open> open;
    // Values from the Instruments tag; records opened with nothing around them start from these.
    Instrument defaults;
    std::vector<std::string> chain;  // the files open, outermost first

    void StartDevice(const MarkupTag& tag) {
        const std::string name = Attr(tag, "name");
        // The sample player and the sampler are outside programs reached through their MIDI
        // ports, never instruments of the engine: their devices are kept like General MIDI's.
        keeping = (isInstrument && isInstrument(name.c_str())) || SameText(name, kGeneralMidi) ||
                  SameText(name, kSamplerDevice) || SameText(name, kSamplePlayerDevice);
        if (keeping && defs.devices_.size() >= std::size_t(kMaxDevices)) {
            LogText("Device definitions: the table is full; left out: ", false);
            LogText(name.c_str(), true);
            keeping = false;
        }
        if (keeping) {
            defs.devices_.emplace_back();
            device = &defs.devices_.back();
        } else {
            // An unwanted device is still read in full, into a scratch record, so its tags cannot
            // land in a device that is kept.
            skipped = Device{};
            device = &skipped;
        }
        device->name = name;
        IntAttr(tag, "usesPatchNames", device->usesPatchNames);
        IntAttr(tag, "firstPatchNumber", device->firstPatchNumber);
        // Reading state from the previous device must not carry over: a leftover list, menu place
        // or open record would refer to the wrong device.
        list = List::None;
        menu = submenu = -1;
        open.clear();
        defaults = Instrument{};
    }

    // The record a new section, group or instrument starts from.
    const Instrument& Enclosing() const { return open.empty() ? defaults : open.back().record; }
    int InstrumentDepth() const {
        return int(std::count_if(open.begin(), open.end(), [](const Open& o) { return o.kind == Open::Instrument; }));
    }

    void StartRecord(const MarkupTag& tag, Open::Kind kind) {
        // The record starts as a copy of the enclosing one, so attributes missing from the tag
        // keep the outer values, including the section and group numbers.
        Open o{kind, Enclosing()};
        Instrument& r = o.record;
        r.menu = menu;
        r.submenu = submenu;
        if (kind != Open::Instrument) {
            // The new number is one above the highest already used in the device: after 0 and 1
            // comes 2. It is worked out before this record joins the sections, so the record does
            // not count itself. BuildPatchMenu matches instruments to sections by these numbers.
            int& number = kind == Open::Section ? r.section : r.group;
            number = 0;
            for (const Instrument& s : device->sections)
                if ((kind == Open::Section ? s.section : s.group) >= number)
                    number = (kind == Open::Section ? s.section : s.group) + 1;
        }
        ReadInstrument(tag, *device, r);
        if (kind != Open::Instrument) {
            o.sectionIndex = int(device->sections.size());
            // The stored section is a copy made at the opening tag. Later tags that name switch
            // lists change the open record, and through it the instruments inside, but not this
            // copy.
            device->sections.push_back(r);
        }
        open.push_back(std::move(o));
        // A tag that closes itself brings no closing tag, so its record is finished at once.
        if (tag.flagOrPos) EndRecord(kind);
    }

    void EndRecord(Open::Kind kind) {
        // A closing tag counts only when it matches the innermost open record; a stray one is
        // ignored and the stack stays as it is.
        if (open.empty() || open.back().kind != kind) return;
        Instrument r = std::move(open.back().record);
        open.pop_back();
        if (kind != Open::Instrument) return;
        // List names become indices when the instrument closes, so a list must have been read by
        // then; one that comes later leaves -1. An inner instrument closes first and so stands
        // before the outer one in the table.
        r.noteNameIndex = FindList(device->noteNameLists, r.noteNameList);
        r.keySwitchIndex = FindList(device->keySwitchLists, r.keySwitchList);
        r.ctrlSwitchIndex = FindList(device->ctrlLists, r.ctrlSwitchList);
        r.artSwitchIndex = FindList(device->artLists, r.artSwitchList);
        device->instruments.push_back(std::move(r));
    }

    template <class Entry>
    void StartNamed(std::vector<NamedList<Entry>>& lists, const MarkupTag& tag, List kind) {
        // The new list goes to the end, and entries that follow are added to the last list of
        // their kind. A self-closing tag leaves an empty list and no list open.
        lists.push_back({Attr(tag, "name"), {}});
        list = tag.flagOrPos ? List::None : kind;
    }

    void Tag(const MarkupTag& tag, const std::string& folder) {
        const std::string name = TagName(tag);
        const auto is = [&](const char* word) { return SameText(name, word); };
        if (is("Device")) return StartDevice(tag);
        // Outside a device the other tags have nowhere to go and are ignored.
        if (!device) return;
        if (is("/Device")) {
            device = nullptr;
            return;
        }
        if (is("Include")) {
            const std::string file = Attr(tag, "name");
            if (file.empty()) return;
            device->includes.push_back(file);
            std::filesystem::path path = std::filesystem::path(file + ".xml");
            // A relative include is looked up beside the file that names it, not in the working
            // directory.
            if (path.is_relative()) path = std::filesystem::path(folder) / path;
            Device* was = device;
            // Included tags run through the same parser state, so they add to the current device
            // as if they stood here. An include that cannot be read is logged, and reading goes on
            // after it.
            ParseFile(path.string());
            device = was;  // an include cannot end the device that names it
            return;
        }
        if (is("Menu")) {
            // No closing menu tag is acted on: a menu stays current until the next Menu or Device
            // tag. A new menu also ends the submenu before it.
            menu = int(device->menus.size());
            submenu = -1;
            return device->menus.push_back(Attr(tag, "name"));
        }
        if (is("SubMenu")) {
            submenu = int(device->submenus.size());
            return device->submenus.push_back(Attr(tag, "name"));
        }
        // From here until a closing list tag or another list tag, entry tags go to the device-wide
        // list named by this state.
        if (is("ArticulationNames")) return void(list = List::ArtNames);
        if (is("KeySwitchNames")) return void(list = List::KeyNames);
        if (is("NoteNames")) return void(list = List::NoteNames);
        if (is("ControllerNames")) return void(list = List::CtrlNames);
        if (is("ArticulationSwitchList")) return StartNamed(device->artLists, tag, List::ArtList);
        if (is("KeySwitchList")) return StartNamed(device->keySwitchLists, tag, List::KeyList);
        if (is("ControllerSwitchList")) return StartNamed(device->ctrlLists, tag, List::CtrlList);
        if (is("NoteNameList")) return StartNamed(device->noteNameLists, tag, List::NoteList);
        for (const char* closing : {"/ArticulationNames", "/KeySwitchNames", "/NoteNames", "/ControllerNames",
                                    "/ArticulationSwitchList", "/KeySwitchList", "/ControllerSwitchList",
                                    "/NoteNameList"})
            if (is(closing)) return void(list = List::None);
        if (is("Articulation")) {
            if (list == List::ArtNames) AddEntry(device->articulationNames, ReadArticulation(tag));
            else if (list == List::ArtList) AddEntry(device->artLists.back().entries, ReadArticulation(tag));
            return;
        }
        if (is("KeySwitch")) {
            KeyName k = ReadKeyName(tag, "key");
            // A key switch named "Legato" also sets the device's legato keys, whether or not a
            // list is open, besides being stored as an ordinary entry.
            if (SameText(k.name, "Legato")) {
                NoteAttr(tag, "on", device->legatoKeyOn);
                NoteAttr(tag, "off", device->legatoKeyOff);
            }
            if (list == List::KeyNames) AddEntry(device->keySwitchNames, std::move(k));
            else if (list == List::KeyList) AddEntry(device->keySwitchLists.back().entries, std::move(k));
            return;
        }
        if (is("NoteName")) {
            if (list == List::NoteNames) AddEntry(device->noteNames, ReadKeyName(tag, "pitch"));
            else if (list == List::NoteList) AddEntry(device->noteNameLists.back().entries, ReadKeyName(tag, "pitch"));
            return;
        }
        if (is("Controller")) {
            Controller c = ReadController(tag);
            // Legato is taken for the device only from a named controller switch list; the same
            // name in the common controller names is stored as a plain entry.
            if (list == List::CtrlList && SameText(c.name, "Legato")) {
                device->legatoCc = c.cc;
                device->legatoOn = c.on;
                device->legatoOff = c.off;
            }
            // With no controller list open and an instrument innermost, the controller becomes
            // that instrument's own one, which GetControllerNames puts in place of other entries
            // with its number.
            if (list == List::CtrlNames) AddEntry(device->controllerNames, std::move(c));
            else if (list == List::CtrlList) AddEntry(device->ctrlLists.back().entries, std::move(c));
            else if (!open.empty() && open.back().kind == Open::Instrument) open.back().record.ownController = c;
            return;
        }
        if (is("Instruments")) {
            if (tag.FindAttr("middleC")) device->middleCShift = MiddleCShift(Attr(tag, "middleC"));
            // Stored in defaults rather than in a record, so it reaches the records opened
            // afterwards and not those already read.
            ReadInstrument(tag, *device, defaults);
            return;
        }
        if (is("Section")) return StartRecord(tag, Open::Section);
        if (is("Group")) return StartRecord(tag, Open::Group);
        if (is("/Section")) return EndRecord(Open::Section);
        if (is("/Group")) return EndRecord(Open::Group);
        if (is("Instrument")) {
            if (InstrumentDepth() >= 2) return;  // instruments nest two levels at most
            return StartRecord(tag, Open::Instrument);
        }
        if (is("/Instrument")) return EndRecord(Open::Instrument);
        // These tags set the list names on the innermost open record. Sections and groups opened
        // inside it later inherit them, and EndRecord looks the names up for instruments.
        if (!open.empty()) {
            Instrument& r = open.back().record;
            if (is("UsesArticulationSwitchList")) r.artSwitchList = Attr(tag, "name");
            else if (is("UsesKeySwitchList")) r.keySwitchList = Attr(tag, "name");
            else if (is("UsesControllerSwitchList")) r.ctrlSwitchList = Attr(tag, "name");
            else if (is("UsesNoteNameList")) r.noteNameList = Attr(tag, "name");
        }
    }

    void ParseText(const std::string& text, const std::string& folder) {
        CMarkupReader reader(text.data(), text.data() + text.size());
        MarkupTag tag;
        while (reader.ReadTag(tag)) Tag(tag, folder);
    }

    // False when the file cannot be read. A file already open in the chain is not read again.
    bool ParseFile(const std::string& named) {
        // Normalizing makes two spellings of one path equal, such as "a/../b.xml" and "b.xml", so
        // the search in the chain recognizes a file that includes itself by a detour.
        const std::string path = std::filesystem::path(named).lexically_normal().string();
        // Two conditions stop a runaway include: the file is already open further out, or the
        // chain has reached its greatest depth. Both are logged and count as success, so the
        // including file is read on.
        if (std::find(chain.begin(), chain.end(), path) != chain.end() || chain.size() >= std::size_t(kMaxIncludeDepth)) {
            LogText("Device definitions: include not read again: ", false);
            LogText(path.c_str(), true);
            return true;
        }
        std::string text;
        if (!fw::ReadWholeFile(path, text)) {
            LogText("Device definitions: cannot read ", false);
            LogText(path.c_str(), true);
            return false;
        }
        const bool outermost = chain.empty();
        const std::size_t before = defs.devices_.size();
        chain.push_back(path);
        ParseText(text, std::filesystem::path(path).parent_path().string());
        chain.pop_back();
        // A file that holds a NUL or ends inside a device is damaged: what it added goes.
        if (outermost && (device || text.find('\0') != std::string::npos)) {
            // Cutting back to the count taken before reading removes the devices this file added
            // and leaves those of earlier files. The device pointer may refer to one of them, so
            // it is cleared as well.
            defs.devices_.resize(before);
            device = nullptr;
            LogText("Device definitions: damaged file left out: ", false);
            LogText(path.c_str(), true);
            return false;
        }
        return true;
    }
};

// --- reading -------------------------------------------------------------------------------------

void VSTDeviceDefs::ReadText(const std::string& text, const std::string& folder,
                             const std::function<bool(const char*)>& isInstrument) {
    VstDefsParser parser{*this, isInstrument};
    // Reserving here keeps the parser's device pointer valid: StartDevice adds no device beyond
    // the same limit, so adding one does not move the others. New devices are appended to those
    // already in the table.
    devices_.reserve(std::size_t(kMaxDevices));
    parser.ParseText(text, folder);
}

bool VSTDeviceDefs::ReadFile(const std::string& pathWithoutXml, const std::function<bool(const char*)>& isInstrument) {
    VstDefsParser parser{*this, isInstrument};
    devices_.reserve(std::size_t(kMaxDevices));  // a device's place stays while its includes are read
    return parser.ParseFile(pathWithoutXml + ".xml");
}

void VSTDeviceDefs::Load(const std::vector<std::string>& folders,
                         const std::function<bool(const char*)>& isInstrument) {
    // Empties the table first, which makes device and instrument pointers from earlier lookups
    // invalid.
    devices_.clear();
    for (const std::string& folder : folders) {
        std::vector<std::string> files;
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::path(folder);
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& p = it->path();
            std::string ext = p.extension().string();
            if (SameText(ext, ".xml") && it->is_regular_file(ec)) files.push_back(p.string());
        }
        // The folders are in order of preference: the first that holds an XML file is used alone,
        // even if its files turn out unreadable. Folders that are missing or have no such file are
        // passed over.
        if (files.empty()) continue;
        // Directory order is unspecified. Sorting makes the table the same on each load and
        // decides duplicates, since FindForPort returns the first device with a name.
        std::sort(files.begin(), files.end());
        // ReadFile puts ".xml" back, hence the four characters cut off. A file that fails does not
        // stop the ones after it.
        for (const std::string& f : files) ReadFile(f.substr(0, f.size() - 4), isInstrument);
        return;
    }
}

// --- looking up ----------------------------------------------------------------------------------

std::string ArticulationNameOfMark(int code) {
    static const char* const kNames[] = {"Marcato", "Staccato", "arco", "pizz", "legato"};
    // Codes 1000-1004 have fixed names, so 1001 is "Staccato". Other codes take their text from
    // GetMarkText, and GetArticulation gives up when that is empty.
    if (code >= 1000 && code <= 1004) return kNames[code - 1000];
    char name[64] = {};
    GetMarkText(code, name);
    return name;
}

const Device* VSTDeviceDefs::FindForPort(int portId) const {
    // General MIDI stands in for ports without a plug-in slot. A port whose slot exists uses the
    // plug-in's name, and if no device bears that name the result is null, with no return to
    // General MIDI.
    std::string name = kGeneralMidi;
    if (portId >= 1000 && portId <= 1007) name = kSamplePlayerDevice;
    else if (portId >= 1500 && portId <= 1507) name = kSamplerDevice;
    else if (const PlugInSlot* slot = PlugInTable::GetSlot(PlugInTable::IndexOfPort(portId))) name = slot->GetName();
    for (const Device& d : devices_)
        if (SameText(d.name, name)) return &d;
    return nullptr;
}

const Instrument* VSTDeviceDefs::FindInstrument(int portId, const char* instrument) const {
    const Device* d = FindForPort(portId);
    if (!d || !instrument) return nullptr;
    // Unlike device names, instrument names must match exactly, including case; the first match
    // wins. The result points into the device table and lasts no longer than its contents.
    for (const Instrument& r : d->instruments)
        if (r.name == instrument) return &r;
    return nullptr;
}

int VSTDeviceDefs::KeySwitchOctave(const Device& device, const Instrument* instrument) const {
    int k = device.middleCShift;
    // An octave given by the instrument counts one higher here: with no middle C shift, ksoctave 1
    // gives 2. If it is unset, the device's shift is used alone.
    if (instrument && instrument->ksOctave != kNone) k += instrument->ksOctave + 1;
    return k;
}

namespace {

// A k of 0 leaves the pitch as written. Otherwise k is the octave itself and the written octave is
// dropped: pitch 64 with k = 2 becomes 4 + 24 = 28.
int MoveToOctave(int pitch, int k) { return k == 0 ? pitch : pitch % 12 + 12 * k; }

void AppendKeys(std::vector<VSTKeyEntry>& table, const std::vector<KeyName>& keys, int k) {
    for (const KeyName& key : keys) {
        // The limit counts what the table already holds, so common entries and an instrument's
        // list share kMaxEntries, and the common ones, added first, have the advantage.
        if (table.size() >= std::size_t(kMaxEntries)) return;
        VSTKeyEntry e;
        CopyOut(e.name, sizeof e.name, key.name);
        e.pitch = std::int16_t(MoveToOctave(key.pitch, k));
        table.push_back(e);
    }
}

VSTControllerName ControllerEntry(const Controller& c, bool own) {
    VSTControllerName e;
    CopyOut(e.name, sizeof e.name, c.name);
    e.cc = std::int16_t(c.cc);
    e.value = std::int16_t(c.value);
    e.on = std::int16_t(c.on);
    e.off = std::int16_t(c.off);
    e.own = own ? 1 : 0;
    return e;
}

}  // namespace

bool VSTDeviceDefs::GetNoteNames(int portId, const char* instrument, std::vector<VSTKeyEntry>& table) const {
    table.clear();
    const Device* d = FindForPort(portId);
    if (!d) return false;
    const Instrument* r = FindInstrument(portId, instrument);
    // The device's common names come first, then those of the instrument's list. An unknown
    // instrument still gets the common ones. The index fits because instrument and lists belong to
    // the same device.
    AppendKeys(table, d->noteNames, d->middleCShift);
    if (r && r->noteNameIndex >= 0) AppendKeys(table, d->noteNameLists[std::size_t(r->noteNameIndex)].entries, d->middleCShift);
    return !table.empty();
}

bool VSTDeviceDefs::GetKeySwitches(int portId, const char* instrument, std::vector<VSTKeyEntry>& table) {
    table.clear();
    const Device* d = FindForPort(portId);
    if (!d) return false;
    const Instrument* r = FindInstrument(portId, instrument);
    // Key switches follow the instrument's own octave as well as the device's shift, while
    // GetNoteNames uses the shift alone.
    const int k = KeySwitchOctave(*d, r);
    AppendKeys(table, d->keySwitchNames, k);
    if (r && r->keySwitchIndex >= 0) AppendKeys(table, d->keySwitchLists[std::size_t(r->keySwitchIndex)].entries, k);
    return !table.empty();
}

bool VSTDeviceDefs::GetKeyList(int portId, const char* instrument, std::vector<VSTKeyEntry>& table) {
    return GetNoteNames(portId, instrument, table);
}

bool VSTDeviceDefs::GetControllerSwitches(int portId, const char* instrument,
                                          std::vector<VSTControllerName>& table) const {
    table.clear();
    const Device* d = FindForPort(portId);
    if (!d) return false;
    const Instrument* r = FindInstrument(portId, instrument);
    // The last argument marks the origin: false for controllers common to the device, true for
    // those of the instrument's list. FindVolumeController prefers the marked ones.
    for (const Controller& c : d->controllerNames)
        if (table.size() < std::size_t(kMaxEntries)) table.push_back(ControllerEntry(c, false));
    if (r && r->ctrlSwitchIndex >= 0)
        for (const Controller& c : d->ctrlLists[std::size_t(r->ctrlSwitchIndex)].entries)
            if (table.size() < std::size_t(kMaxEntries)) table.push_back(ControllerEntry(c, true));
    return !table.empty();
}

bool VSTDeviceDefs::GetControllerNames(int portId, const char* instrument, VSTControllerName* table, bool byNumber,
                                       bool withDefaults) {
    const Device* d = FindForPort(portId);
    if (!d || !table) return false;
    // The caller's table must have room for kMaxEntries entries, as the whole of it is cleared
    // before anything is stored. Without a device it is left untouched.
    for (int i = 0; i < kMaxEntries; ++i) table[i] = VSTControllerName{};
    std::vector<VSTControllerName> found;
    // Entries are collected in rising priority: common ones, then the instrument's list, then its
    // own controller. With byNumber a later entry overwrites an earlier one at the same index, so
    // the instrument's version stays.
    if (withDefaults)
        for (const Controller& c : d->controllerNames) found.push_back(ControllerEntry(c, false));
    const Instrument* r = FindInstrument(portId, instrument);
    if (r && r->ctrlSwitchIndex >= 0)
        for (const Controller& c : d->ctrlLists[std::size_t(r->ctrlSwitchIndex)].entries)
            if (c.cc >= 0 && c.cc < 128) found.push_back(ControllerEntry(c, true));
    if (r && r->ownController.cc != -1) {
        const VSTControllerName own = ControllerEntry(r->ownController, true);
        // It takes the place of the first entry of its number; the others of that number go.
        auto same = std::find_if(found.begin(), found.end(), [&](const VSTControllerName& e) { return e.cc == own.cc; });
        if (same == found.end()) {
            found.push_back(own);
        } else {
            *same = own;
            found.erase(std::remove_if(same + 1, found.end(), [&](const VSTControllerName& e) { return e.cc == own.cc; }),
                        found.end());
        }
    }
    int stored = 0;
    for (const VSTControllerName& e : found) {
        // By number, the index is the controller number itself and gaps keep empty entries;
        // otherwise the entries are packed from the start in the order found.
        if (byNumber) {
            if (e.cc < 0 || e.cc >= kMaxEntries) continue;
            table[e.cc] = e;
            ++stored;
        } else if (stored < kMaxEntries) {
            table[stored++] = e;
        }
    }
    return stored > 0;
}

bool VSTDeviceDefs::GetArticulation(int portId, const char* instrument, int code, std::uint8_t* entry) {
    const std::string markName = ArticulationNameOfMark(code);
    const Device* d = FindForPort(portId);
    if (markName.empty() || !d || !entry) return false;
    const Instrument* r = FindInstrument(portId, instrument);
    const Articulation* found = nullptr;
    // The device-wide articulations are searched first; the instrument's list is consulted only
    // when they have no match. In both the first entry with the name is taken.
    for (const Articulation& a : d->articulationNames)
        if (!found && SameText(a.name, markName)) found = &a;
    if (!found && r && r->artSwitchIndex >= 0)
        for (const Articulation& a : d->artLists[std::size_t(r->artSwitchIndex)].entries)
            if (!found && SameText(a.name, markName)) found = &a;
    if (!found) return false;
    const Articulation& a = *found;
    const int k = KeySwitchOctave(*d, r);
    // Keys are stored one higher so that 0 can mean no key: pitch 36 with k = 2 moves to 24 and is
    // written as 25, while an unset key is written as 0.
    const auto key = [&](std::uint8_t pitch) -> std::uint8_t { return pitch == kNone ? 0 : Byte(MoveToOctave(pitch, k) + 1); };
    // The same shift for controllers and programs: 0 becomes 1, and 255 wraps to 0.
    const auto higher = [](std::uint8_t v) { return Byte(v + 1); };
    // The caller provides 32 bytes. Fifteen single bytes fill the start, and four 16-bit words in
    // the machine's byte order fill 24 to 31; those in between stay 0. Readers of the record
    // depend on this order.
    std::memset(entry, 0, 32);
    const std::uint8_t bytes[] = {a.flags,        a.voice,           key(a.keySwitchOn),   key(a.keySwitchOff),
                                  higher(a.ctrlNum), higher(a.ctrlNumOff), a.ctrlValue,       a.ctrlOffValue,
                                  a.pause,        a.velocityKind,    a.tremoloNotes,       a.onOffset,
                                  a.offOffset,    higher(a.programOn), higher(a.programOff)};
    std::memcpy(entry, bytes, sizeof bytes);
    const std::int16_t words[] = {a.attackFrom, a.attackTo, a.durationPct, a.velocity};
    std::memcpy(entry + 24, words, sizeof words);
    return true;
}

int VSTDeviceDefs::FindVolumeController(int portId, const char* instrument) {
    if (portId < 1000) return -1;
    const Instrument* r = FindInstrument(portId, instrument);
    // Percussion clefs and instruments marked for velocity get no volume controller, even if the
    // device lists one.
    if (r && (r->clef == 11 || r->velocity)) return -1;
    VSTControllerName names[kMaxEntries];
    if (GetControllerNames(portId, instrument, names, false, true)) {
        int first = -1;
        for (const VSTControllerName& e : names) {
            if (!std::strstr(e.name, "Volume") || e.cc < 0) continue;
            // An entry from the instrument wins at once. Among common entries the first one whose
            // name contains "Volume" is remembered and used if no entry of the instrument's
            // follows. The comparison is case-sensitive.
            if (e.own) return e.cc;
            if (first < 0) first = e.cc;
        }
        if (first >= 0) return first;
    }
    return defaultVolumeController;
}

bool VSTDeviceDefs::HasLegato(int portId, const char* instrument) {
    const Instrument* r = FindInstrument(portId, instrument);
    return r && r->legato;
}

int VSTDeviceDefs::GetLegatoController(int portId, int which) const {
    const Device* d = FindForPort(portId);
    // The value of which selects the number (0), the on value (1) or the off value (others).
    // Without a device the answers are -1 for no controller, 127 and 0.
    if (!d) return which == 0 ? -1 : which == 1 ? 127 : 0;
    return which == 0 ? d->legatoCc : which == 1 ? d->legatoOn : d->legatoOff;
}

int VSTDeviceDefs::GetLegatoKeySwitch(int portId, bool on) const {
    const Device* d = FindForPort(portId);
    return !d ? -1 : on ? d->legatoKeyOn : d->legatoKeyOff;
}

int VSTDeviceDefs::GetSoundValue(int portId, const char*, int which) { return GetLegatoController(portId, which); }
// Here 0 selects the key that turns legato on and other values the one that turns it off.
int VSTDeviceDefs::GetSoundByte(int portId, const char*, int which) { return GetLegatoKeySwitch(portId, which == 0); }

int VSTDeviceDefs::GetSoundSetupValue(int portId, const char* instrument) {
    const Instrument* r = FindInstrument(portId, instrument);
    return r ? r->pitch : 0;
}

int VSTDeviceDefs::GetSoundNameValue(int portId, const char*) {
    const Device* d = FindForPort(portId);
    return d ? d->firstPatchNumber : 0;
}

int VSTDeviceDefs::GetKeySwitchForName(int portId, const char* name) const {
    const Device* d = FindForPort(portId);
    if (!d || !name) return -1;
    // Common names come first, then the device's key switch lists in file order, whichever
    // instrument uses them. The pitch is returned as written, without the octave move that
    // GetKeySwitches applies.
    for (const KeyName& k : d->keySwitchNames)
        if (SameText(k.name, name)) return k.pitch;
    for (const auto& list : d->keySwitchLists)
        for (const KeyName& k : list.entries)
            if (SameText(k.name, name)) return k.pitch;
    return -1;
}

int VSTDeviceDefs::GetKeySwitchBase(int portId, const char* instrument) {
    const Device* d = FindForPort(portId);
    const Instrument* r = FindInstrument(portId, instrument);
    if (!d || !r) return -1;
    const int k = KeySwitchOctave(*d, r);
    // Octave k starts at pitch 12 * k, so 3 gives 36. Octaves outside 0-10 have no start within
    // the MIDI range and give -1.
    return k >= 0 && k <= 10 ? 12 * k : -1;
}

bool VSTDeviceDefs::UsesPatchNames(int portId) const {
    const Device* d = FindForPort(portId);
    return d && d->usesPatchNames;
}

bool VSTDeviceDefs::IsSamplePlayerPort(int portId) const {
    // Leaves out the built-in ports 1000-1007, though FindForPort gives them the sample player's
    // device; from 2000 on, the name found for the port decides.
    if (portId < 2000) return false;
    const Device* d = FindForPort(portId);
    return d && ContainsText(d->name, kSamplePlayerDevice);
}

bool VSTDeviceDefs::GetPatchByIndex(int portId, int index, int* program, std::string* name) const {
    const Device* d = FindForPort(portId);
    if (!d || index < 0) return false;
    // The set sorts the programs and removes repeats, so the index counts distinct programs from
    // the lowest. Instruments with programs 5, 0, 5 give 0 at index 0, 5 at index 1 and false at
    // index 2.
    std::set<int> programs;
    for (const Instrument& r : d->instruments)
        if (r.program >= 0) programs.insert(r.program);
    if (std::size_t(index) >= programs.size()) return false;
    const int p = *std::next(programs.begin(), index);
    if (program) *program = p;
    if (name)
        for (const Instrument& r : d->instruments)
            if (r.program == p) {
                *name = r.name;
                break;
            }
    return true;
}

bool VSTDeviceDefs::GetPatchByIndex(int portId, int index, std::uint32_t, std::uint32_t* patchWord) {
    int program = 0;
    if (!GetPatchByIndex(portId, index, &program, nullptr)) return false;
    // Just the low byte is filled, with the program; the bits above it stay 0.
    if (patchWord) *patchWord = std::uint32_t(program & 0xFF);
    return true;
}

bool VSTDeviceDefs::GetPatchName(int portId, int, std::uint32_t bankWord, int program, char* text, std::size_t size) {
    // The output is emptied first, so the early returns below leave a valid empty text behind.
    CopyOut(text, size, "");
    const Device* d = FindForPort(portId);
    if (!d) return false;
    if (SameText(d->name, kSamplePlayerDevice)) return true;  // the sample player names its slots itself
    if (!d->usesPatchNames) return false;
    const int bank = int(bankWord >> 8);
    const std::string number = std::to_string(program + d->firstPatchNumber);
    for (const Instrument& r : d->instruments) {
        // The bank sits above the low byte of bankWord. An instrument with a negative bank fits
        // whatever bank is asked for, and the first fit in file order wins.
        if (r.program != program || (r.bank >= 0 && r.bank != bank)) continue;
        std::string name = r.name;
        // Removes a patch number written at the front of the name: with number "1", "1 Piano"
        // becomes "Piano". Requiring the blank keeps "12 Strings" whole.
        if (name.compare(0, number.size(), number) == 0 && name.size() > number.size() && name[number.size()] == ' ')
            name.erase(0, number.size() + 1);
        CopyOut(text, size, name);
        return true;
    }
    // A program without an instrument still counts as named, with its displayed number as the
    // text.
    CopyOut(text, size, number);
    return true;
}

bool VSTDeviceDefs::GetSound(int portId, const char*, int index, VSTSound* sound) {
    const Device* d = FindForPort(portId);
    // The index is a place in the device's instruments, the same value BuildPatchMenu stores in
    // its items.
    if (!d || !sound || index < 0 || std::size_t(index) >= d->instruments.size()) return false;
    const Instrument& r = d->instruments[std::size_t(index)];
    *sound = VSTSound{};
    CopyOut(sound->name, sizeof sound->name, r.name);
    CopyOut(sound->fullName, sizeof sound->fullName, r.title);
    CopyOut(sound->abbreviation, sizeof sound->abbreviation, r.abbr);
    sound->bank = r.bank;
    sound->program = r.program;
    sound->pitchOffset = r.transpose;
    sound->clef = r.clef;
    sound->transposedClef = r.transposeClef >= 0 ? r.transposeClef : r.clef;
    // A range written high end first is still the range between its two keys.
    sound->lowKey = std::clamp(std::min(r.lowNote, r.highNote), 0, 127);
    sound->highKey = std::clamp(std::max(r.lowNote, r.highNote), 0, 127);
    sound->drumKey = std::clamp(r.staffPitch, 0, 127);
    sound->lineCount = r.numLines;
    return true;
}

std::vector<PatchMenuItem> VSTDeviceDefs::BuildPatchMenu(int portId, const char* current) const {
    std::vector<PatchMenuItem> top;
    const Device* d = FindForPort(portId);
    if (!d) return top;
    // Returns the submenu with this text, adding it if missing, so instruments that share a
    // heading gather in one place. Items that stand for instruments are not taken for submenus,
    // even with equal text.
    const auto level = [](std::vector<PatchMenuItem>& items, const std::string& text) -> std::vector<PatchMenuItem>& {
        for (PatchMenuItem& i : items)
            if (i.instrument < 0 && i.text == text) return i.items;
        items.push_back({text, false, -1, {}});
        return items.back().items;
    };
    // A single menu or submenu would add a level with nothing to choose from, so a level appears
    // only from two on.
    const bool menuLevel = d->menus.size() > 1;
    const bool submenuLevel = d->submenus.size() > 1;
    for (std::size_t n = 0; n < d->instruments.size(); ++n) {
        const Instrument& r = d->instruments[n];
        // The path restarts at the top for each instrument, and only the innermost list grows
        // after items points to it. Keeping the pointer from one instrument to the next would risk
        // a list that has since moved.
        std::vector<PatchMenuItem>* items = &top;
        if (menuLevel && r.menu >= 0 && std::size_t(r.menu) < d->menus.size()) items = &level(*items, d->menus[std::size_t(r.menu)]);
        if (submenuLevel && r.submenu >= 0 && std::size_t(r.submenu) < d->submenus.size())
            items = &level(*items, d->submenus[std::size_t(r.submenu)]);
        for (const Instrument& s : d->sections) {
            // A section record matches by section number and must have no group of its own; a
            // group record matches by group number. Sections are stored as they open, so an outer
            // section adds its level before the group inside it. Unnamed ones add no level.
            const bool inSection = s.section >= 0 && s.section == r.section && s.group < 0;
            const bool inGroup = s.group >= 0 && s.group == r.group;
            if ((inSection || inGroup) && !s.name.empty()) items = &level(*items, s.name);
        }
        // The instrument's place is stored with the item for GetSound. Instruments that share the
        // current name are marked together, since the name alone is compared.
        items->push_back({r.name, current && r.name == current, int(n), {}});
    }
    return top;
}

namespace {

VSTDeviceDefs g_emptyDefs;
// Starts at an empty table rather than null, so lookups work before definitions are installed and
// report that no device was found.
VSTDeviceDefs* g_defs = &g_emptyDefs;

void ResetDeviceDefs() {
    g_emptyDefs.Clear();
    // 7 is the MIDI controller number for channel volume. FindVolumeController returns it for
    // ports from 1000 on when no device names a volume controller.
    g_emptyDefs.defaultVolumeController = 7;
    g_defs = &g_emptyDefs;
}
// The variable exists for its initializer, which registers the reset while the program's globals
// are being set up.
[[maybe_unused]] const bool deviceDefsResetRegistered = fw::RegisterGlobalsReset(&ResetDeviceDefs);

}  // namespace

VSTDeviceDefs* GetVSTDeviceDefs() { return g_defs; }
// Stores the pointer without taking ownership, so the table must outlive its use here. Null brings
// back the empty table, which keeps g_defs from becoming null.
void SetVSTDeviceDefs(VSTDeviceDefs* defs) { g_defs = defs ? defs : &g_emptyDefs; }
