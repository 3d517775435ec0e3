// The LV2 plug-ins the audio engine hosts beside its sound fonts: found on the standard LV2 path
// (LV2_PATH, else the system's folders) and in the user's plug-in folder, described for the
// engine's catalogue, and instantiated with the features they ask of a host (URID map and unmap,
// the options of sample rate and block length, bounded block length, the worker). A running
// plug-in takes its MIDI messages as an atom sequence of frame-stamped events; nothing on the
// audio thread's path (BeginEvents, AddMidi, Run) allocates or locks: control values reach it
// through atomics, and the work it schedules is done on a worker thread of its own, the
// answers handed back through lock-free rings at the end of the next run.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fw::audio::lv2 {

// One plug-in the engine can play: an instrument (a MIDI event input and audio outputs, no audio
// inputs) or an effect (audio inputs and outputs).
struct Lv2PlugInInfo {
    std::string uri;
    std::string name;    // UTF-8
    std::string group;   // the label of the plug-in's class ("Instrument", "Reverb", ...)
    std::string bundle;  // the bundle's folder
    bool hasEditor = false;  // a UI of its own that suil can show
    bool instrument = false;
};

// One control input port as an editor shows it.
struct Lv2ControlPort {
    std::string symbol, name;  // name UTF-8
    float minimum = 0, maximum = 1, deflt = 0;
    bool integer = false, toggled = false, logarithmic = false;
    // An enumeration's values with their labels, in the order of their values (empty: none).
    std::vector<std::pair<float, std::string>> points;
};

// The plug-in's own UI as suil loads it (empty uri: none that can be shown in a window of ours).
struct Lv2UiInfo {
    std::string uri, type, bundle, binary;  // bundle and binary: file paths
};

// The 32-bit FNV-1a hash of a text.
std::uint32_t HashOfText(const std::string& text);
// The ids of keys given in order: each key's hash; where that is taken (by `taken` or an earlier
// key) the hash of the key with "#1", "#2", ... appended, the first that is free.
std::vector<std::uint32_t> AssignIds(const std::vector<std::string>& keys, std::vector<std::uint32_t> taken);

class Lv2Plugin;

// A URI's URID in the process's one map (the plug-ins', their UIs' and the host's).
std::uint32_t MapUri(const char* uri);
// The process's one URID map and unmap (LV2_URID_Map, LV2_URID_Unmap), for a plug-in's UI.
void* UridMapData();
void* UridUnmapData();

// The plug-ins the machine has. One world serves every scan and every instance; it outlives the
// instances made from it.
class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    // Loads the standard path (once) and every bundle in the folder (a folder that is a bundle
    // itself too); answers how many plug-ins there are to describe, in the order of their URIs.
    int Discover(const std::string& folder);
    // The n-th plug-in discovered; false when it is neither an instrument nor an effect.
    bool Describe(int n, Lv2PlugInInfo* info) const;
    // The plug-in of that URI, ready to run at that rate in blocks of up to maxBlock frames
    // (nominal: the driver's block); null with the reason, in English, when it cannot be made.
    std::unique_ptr<Lv2Plugin> Instantiate(const std::string& uri, double rate, int maxBlock, int nominalBlock,
                                           std::string* why);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// One running instance.
class Lv2Plugin {
public:
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    const std::string& Uri() const;
    double Rate() const;
    // The control input ports, in port order, and the UI of its own.
    const std::vector<Lv2ControlPort>& ControlPorts() const;
    const Lv2UiInfo& Ui() const;
    // The port index of a port's symbol (any kind, as a plug-in's UI asks), -1 for none; a
    // control port's value by its index (any thread; false for none).
    int PortIndex(const std::string& symbol) const;
    bool ControlAt(std::uint32_t index, float* value) const;
    bool SetControlAt(std::uint32_t index, float value);
    std::uint32_t PortCount() const;
    // Whether the plug-in does work of its own off the audio thread (the worker extension).
    bool HasWorker() const;
    // The audio thread: the block's events begin empty; a MIDI message at a frame of the block
    // (frames in order; one that does not fit the sequence is dropped and answers false).
    void BeginEvents();
    bool AddMidi(std::uint32_t frame, const std::uint8_t bytes[3]);
    // Runs `frames` frames (at most the instance's maxBlock): inputs are read from inLeft and
    // inRight (an effect's; null for none), and the output is left in Output(0) and Output(1)
    // (one output port serves both).
    void Run(int frames, const float* inLeft, const float* inRight);
    const float* Output(int channel) const;
    int AudioOutputs() const;

    // An editor's atom messages (the atom event transfer), the editor's thread: one for an atom
    // input (the MIDI input included) reaches it at the first frame of a run soon after (false:
    // no such port, a malformed atom, or no room); while an editor listens, the events of the
    // atom outputs after each run come back one by one, each with its port index.
    bool PostAtom(std::uint32_t index, const void* atom, std::uint32_t size);
    void ListenToOutputs(bool listen);
    bool TakeAtom(std::uint32_t* index, std::vector<std::uint8_t>* atom);

    // Control input ports by their symbol (false: no such port). Any thread: the value reaches
    // the port at the start of the next run.
    bool SetControl(const std::string& symbol, float value);
    bool Control(const std::string& symbol, float* value) const;
    // Every control input's value taken from another instance of the same plug-in.
    void CopyControlsFrom(const Lv2Plugin& other);

    // The plug-in's state (its control inputs and what its state extension keeps) as LV2 state
    // text; empty when it cannot be saved. Restoring refuses text that is no state of this
    // plug-in. Not while the audio thread runs the instance (the engine holds it out of the
    // block meanwhile).
    std::string SaveState();
    bool RestoreState(const std::string& text);
    // The plug-in's presets by their labels (in the order of their labels); applying one
    // restores its state.
    const std::vector<std::string>& PresetLabels() const;
    bool ApplyPreset(int index);

    struct Impl;
    explicit Lv2Plugin(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw::audio::lv2
