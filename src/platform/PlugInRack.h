// The rack of software instruments and effects the program plays through: up to 256 instrument
// slots and 4 effect slots, each a copy of a plug-in of the engine's catalogue loaded into the
// engine. An instrument of the rack is an output port (2000 and up) that tracks name as their
// device; the MIDI layer finds its slot by that port to queue messages for it. The rack also
// keeps the engine's three meters (processor and disk load, recorded file size).
//
// The rack sits in the platform layer so that the device lists reach it; it reaches the engine
// through the link the engine host installs (audio/EngineHost.h), and the application through
// its hooks (tracks moved between ports, the rack window redrawn, the meters shown).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/AudioEngine.h"

class CWnd;

// The engine's number of one loaded instance: its engine slot number.
using EngineHandle = std::uint32_t;

// The first port of the rack's instruments and of its effects.
constexpr int kFirstInstrumentPort = 2000, kFirstEffectPort = 3000;

// One hosted plug-in: the engine's record of it and the program's own fields.
class PlugInSlot {
public:
    PlugInSlot() = default;
    // A copy of a catalogue record, initialised.
    explicit PlugInSlot(const fw::audio::PlugInRecord& record);
    PlugInSlot(const PlugInSlot& other);
    PlugInSlot& operator=(const PlugInSlot& other);

    // After the engine's record is copied in: no engine slot, no preset, not muted, the editor's
    // rectangle 50, 50, 1024, 1024, no preset names.
    void Init();
    // Destroys the editor window and lets go of the preset names.
    void Release();

    const fw::audio::PlugInRecord& Record() const { return record_; }
    std::uint32_t GetId() const { return record_.id; }
    const char* GetName() const { return record_.name; }
    const char* GetGroup() const { return record_.group; }
    bool IsInstrument() const { return record_.instrument != 0; }
    bool HasEditor() const { return record_.hasEditor != 0; }
    // The port, the engine slot number and the mute of a slot of the rack are what the threads
    // that send read, through the rack's routes (PlugInTable::RouteOfPort): setting them on a
    // slot of the rack updates its routes.
    int GetPortId() const { return portId_; }
    void SetPortId(int port);
    EngineHandle GetEngineHandle() const { return engineSlot_; }
    void SetEngineHandle(EngineHandle slot);
    // A muted instrument's note-ons go out as note-offs.
    bool IsMuted() const { return muted_; }
    void SetMuted(bool muted);
    bool IsOpened() const { return opened_; }
    int GetCurrentPreset() const { return currentPreset_; }
    void SetCurrentPreset(int index) { currentPreset_ = index; }
    // The preset names, fetched from the engine at the first look after a load (an instance
    // still loading its sound font would otherwise hold up whoever loads it).
    int GetPresetCount() const;
    const std::vector<fw::audio::PresetName>& Presets() const;
    // The editor window's rectangle: left, top, right, bottom.
    const int* EditorRect() const { return rect_; }
    void SetEditorRect(int left, int top, int right, int bottom);

    // The name, a blank and index + 1 ("GM 1").
    void GetDisplayName(int index, char* text, std::size_t size) const;
    std::string DisplayName(int index) const;

    // Loads the plug-in into the engine under its engine slot (at once when it is loaded) and
    // fetches its preset names; true when the engine took it.
    bool Open();
    // Unloads it; true when the engine let go of it.
    bool Close();
    // Opens the plug-in's editor when it has one: its window (titled with the display name, at
    // the stored rectangle) comes to the front when it is open, else it is made and the engine
    // fills it; its moves and its close store its rectangle in the slot.
    bool OpenEditor(int index);
    // The editor window while it is open (null: none).
    CWnd* EditorWindow() const { return editor_; }
    void ForgetEditor() { editor_ = nullptr; }
    // The engine's preset names; their count, -1 when the engine is closed.
    int FetchPresetNames();
    // The current preset's name; false (and an empty text) without one.
    bool GetCurrentPresetName(std::string& name) const;
    // Sends the current preset index to the engine.
    void SelectPreset();
    // Hands the engine a state chunk (loading the plug-in first when it is not loaded).
    bool LoadState(const void* chunk, std::uint32_t length);
    // The engine's state chunk of the plug-in; the bytes stay the engine's.
    bool GetState(const std::uint8_t** chunk, std::uint32_t* length) const;

private:
    fw::audio::PlugInRecord record_;
    EngineHandle engineSlot_ = 0;
    int currentPreset_ = -1;
    int portId_ = 0;
    int presetCount_ = 0;
    bool muted_ = false;
    bool flag2_ = false;
    bool opened_ = false;
    mutable bool presetsDue_ = false;
    int rect_[4] = {50, 50, 1024, 1024};
    CWnd* editor_ = nullptr;  // a handle: copies of a slot name the same window
    std::vector<fw::audio::PresetName> presets_;
};

// What the rack asks of the engine host and the application; each may be left empty.
struct RackLinks {
    // The engine: one opcode with four argument words (the engine host routes it to its engine).
    int (*engine)(int op, fw::audio::EngineWord a1, fw::audio::EngineWord a2, fw::audio::EngineWord a3,
                  fw::audio::EngineWord a4) = nullptr;
    bool (*engineOpen)() = nullptr;
    // Every track on port `from` moves to port `to` (-1: none), and so does whatever the running
    // performer keeps on it (its notes sounding there included).
    void (*retargetPort)(int from, int to) = nullptr;
    // Holds (true) and gives back (false) the song's sends: while held no tick of play sends, so
    // that ports, their routes and what the performer keeps on them change as one step.
    void (*holdSends)(bool hold) = nullptr;
    // The rack changed: its window draws again.
    void (*changed)() = nullptr;
    // A meter shows a new text (0 processor, 1 disk, 2 file size).
    void (*showMeter)(int which, const char* text) = nullptr;
};

// The rack: one for the program. Only the user-interface thread changes it.
class PlugInTable {
public:
    static constexpr int kMaxInstruments = 256, kMaxEffects = 4;

    // The engine host installs the engine's link, the application the rest.
    static void SetEngineLink(decltype(RackLinks::engine) engine, bool (*engineOpen)());
    static void SetAppLinks(void (*retargetPort)(int, int), void (*changed)(), void (*showMeter)(int, const char*),
                            void (*holdSends)(bool) = nullptr);
    static const RackLinks& Links();

    static int GetCount();
    static int GetEffectCount();
    // Instrument (effect) slot i, null outside the rack.
    static PlugInSlot* GetSlot(int index);
    static PlugInSlot* GetEffect(int index);
    // The instrument slot, else the effect slot, whose editor window that is (null: none).
    static PlugInSlot* SlotOfEditor(const CWnd* window);
    // Closes every instrument, then every effect: the rack is empty.
    static void CloseAll();
    // Puts a copy of a catalogue plug-in at an index: past the end it is appended under the
    // lowest engine slot number no instrument holds; else it replaces the slot there, keeping its
    // engine slot number. The plug-in is loaded; its port is 2000 + its engine slot number
    // (3000 + for effects), or the lowest free port after it when a renumbered slot holds that
    // one. False when the rack of that kind is full (nothing changes).
    static bool AddInstrument(int index, const fw::audio::PlugInRecord& record);
    static bool AddEffect(int index, const fw::audio::PlugInRecord& record);
    // Closes the instrument at index; its tracks get no port, the later instruments move down
    // and take port 2000 + their new index, their tracks with them. The ports, their routes and
    // the tracks change while the song's sends are held, so a note sounding on a later
    // instrument ends on it when its note-off comes.
    static void RemoveInstrument(int index);
    static void RemoveEffect(int index);
    // The instrument slot on that port, -1 when none.
    static int IndexOfPort(int portId);
    // Any thread (the song clock's, the MIDI input's, the user interface's): the engine slot
    // number of the instrument on that port and whether it is muted; false when no instrument
    // of the rack is on it. The rack keeps one word per instrument port, which the user-interface
    // thread rewrites whenever a slot's port, engine slot or mute changes, and which this reads
    // with one atomic load: never a slot the user-interface thread is changing meanwhile.
    static bool RouteOfPort(int portId, EngineHandle* engineSlot, bool* muted);
    static bool HasPort(int portId);
    // The port of the first instrument whose name or display name is the text, -1 when none.
    static int FindPortByName(const char* text);
    // Closes the instruments (effects) from index n on: the rack keeps n of them.
    static void CloseInstrumentsFrom(int n);
    static void CloseEffectsFrom(int n);
    // The two faders of the rack window, in decibels: 0 the pre-gain, 1 the master gain.
    static double GetFaderValue(int which);
    static void SetFaderValue(int which, double db);
    // The rack changed: its window draws again.
    static void NotifyChanged();
    // The preset pop-up at a screen point: true when a choice was made.
    static bool ChoosePreset(int x, int y, PlugInSlot& slot);

    // The meters: each shows a value that differs from the last one shown.
    static void ShowCpuLoad(double percent);
    static void ShowDiskLoad(double percent);
    static void ShowFileSize(int kilobytes);
    // The meters' texts as last shown.
    static std::string MeterText(int which);
};
