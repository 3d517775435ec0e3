#include "framework/AudioEngine.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/ForeignLeaks.h"
#include "framework/Lv2Editor.h"
#include "framework/Lv2Host.h"
#include "framework/Midi.h"
#include "framework/MidiSynth.h"
#include "framework/WaveFile.h"

namespace fw::audio {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kReverbId = 0x46527662;  // "FRvb"
constexpr std::uint32_t kChorusId = 0x46436872;  // "FChr"
constexpr int kMaxBlock = 8192;                  // frames of the largest block rendered at once

// The catalogue's ids: a 32-bit FNV-1a hash of the file name, so a font keeps its id from run
// to run wherever its folder is.
std::uint32_t IdOfName(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h == kReverbId || h == kChorusId ? h ^ 1u : h;
}

// Texts the engine hands over are in the program's code page (its own and the files' are UTF-8).
void CopyText(char* to, std::size_t size, const std::string& utf8) { fw::CopyText(to, size, fw::FromUtf8(utf8)); }

struct CatalogueEntry {
    PlugInRecord record;
    std::string path;  // the sound font (empty for an effect)
    std::string uri;   // an LV2 plug-in's URI (empty for the rest)
};

// One loaded instance: an instrument is a synthesizer of its own on its sound font. The font
// loads on a thread of its own (a General MIDI font takes seconds): the instance plays once it
// is ready, and what asks for its presets or state waits for it.
struct Instance {
    std::uint32_t id = 0, slot = 0;
    bool instrument = true;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = -1;
    std::vector<PresetName> presets;
    std::vector<std::uint8_t> state;  // the last chunk handed out (the engine's)
    std::thread loader;
    std::atomic<bool> ready{false}, failed{false};
    std::string path;
    std::unique_ptr<lv2::Lv2Plugin> plugin;  // an LV2 plug-in's instance
    bool held = false;  // left out of the blocks while the caller's thread works on it
    void WaitLoaded() {
        if (loader.joinable()) loader.join();
    }
    ~Instance() {
        WaitLoaded();
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

enum class DriverKind { System, Null, File };
struct Driver {
    DriverInfo info;
    DriverKind kind = DriverKind::Null;
};

// What the audio thread renders with: made on the caller's thread and swapped in whole, so that
// a block never waits for the caller nor sees an instance half made or already gone.
struct LiveSet {
    std::vector<Instance*> instruments;  // the sound fonts and LV2 instruments, in load order
    std::vector<Instance*> effects;      // the LV2 effects, in load order
    WaveStream* record = nullptr;        // while recording
};

struct Engine {
    bool started = false;
    EngineCallbackFn callback = nullptr;
    std::string pluginFolder;
    std::vector<Driver> drivers;
    int selected = 0;
    std::vector<CatalogueEntry> catalogue;
    // The LV2 plug-ins found; it outlives every instance made from it (declared before them).
    std::unique_ptr<lv2::Lv2World> lv2World;

    // Instances change on the caller's thread while blocks render on the driver's: the blocks
    // take no lock, they render the live set, which the caller's thread replaces (Publish) and
    // frees once no block uses it any more. The mutex keeps the caller's thread and the font
    // loaders apart.
    std::mutex mutex;
    std::vector<std::unique_ptr<Instance>> instances;
    std::atomic<LiveSet*> live{nullptr};
    std::atomic<LiveSet*> inUse{nullptr};  // the set the block being rendered took
    bool silenced = false;                 // the set published leaves every instance out
    std::atomic<float> preGain{1.0f}, masterGain{1.0f};
    bool reverb = false, chorus = false;

    int rate = 44100, blockFrames = 512;
    bool driverOpen = false, running = false;
    // A system output: FluidSynth's driver calls the block function.
    fluid_settings_t* outSettings = nullptr;
    fluid_audio_driver_t* outDriver = nullptr;
    // The null and the file output: a millisecond clock runs the blocks at their times.
    MillisecondClock blockClock;
    std::atomic<bool> stopping{false};  // the clock's last call at its stop renders nothing
    std::uint64_t blocksRun = 0;
    std::string filePath;
    WaveStream fileOut;
    // The blocks run in time for a system output; the null and file outputs run off the clock,
    // and a block of theirs may wait for the wave files' writer where a system output's drops.
    bool inTime = false;

    // Recording.
    std::string recordPath;
    int recordBits = 16;
    bool armed = false, recording = false;
    WaveStream record;

    std::vector<float> left, right, partLeft, partRight;
    const std::vector<Instance*> noInstances{};
    std::vector<int> order;

    // Makes the live set anew from the instances and waits until no block renders the old one,
    // which then goes (the caller's thread).
    void Publish() {
        auto next = std::make_unique<LiveSet>();
        if (!silenced)
            for (auto& i : instances) {
                if (i->held) continue;
                if (i->plugin && !i->instrument) next->effects.push_back(i.get());
                else if (i->instrument) next->instruments.push_back(i.get());
            }
        next->record = recording && record.IsOpen() ? &record : nullptr;
        LiveSet* old = live.exchange(next.release());
        while (old && inUse.load() == old) std::this_thread::sleep_for(std::chrono::microseconds(200));
        delete old;
    }
    // Runs `work` on an instance while the blocks leave it out.
    template <typename Work>
    auto Holding(Instance& inst, Work work) {
        inst.held = true;
        Publish();
        struct Back {
            Engine* e;
            Instance* i;
            ~Back() {
                i->held = false;
                e->Publish();
            }
        } back{this, &inst};
        return work();
    }
    // Runs `work` while the blocks render no instance.
    template <typename Work>
    void Silenced(Work work) {
        silenced = true;
        Publish();
        work();
        silenced = false;
        Publish();
    }

    void Callback(int reason, EngineWord p1, EngineWord p2, EngineWord p3, EngineWord p4, float p5) {
        if (callback) callback(reason, p1, p2, p3, p4, p5, 0, 0);
    }
    void Message(int kind, const std::string& utf8) {
        const std::string text = fw::FromUtf8(utf8), caption = fw::FromUtf8("音频引擎");
        Callback(kReasonMessage, EngineWord(text.c_str()), EngineWord(caption.c_str()), kind, 0, 0);
    }

    void ListDrivers() {
        drivers.clear();
        fluid_settings_t* settings = new_fluid_settings();
        std::vector<std::string> names;
        if (settings) {
            fluid_settings_foreach_option(settings, "audio.driver", &names, [](void* data, const char*, const char* option) {
                static_cast<std::vector<std::string>*>(data)->push_back(option);
            });
            delete_fluid_settings(settings);
        }
        // The desktop's sound servers and the sound cards; never JACK (it may start a server)
        // nor FluidSynth's own file driver (ours writes the file).
        auto add = [this](DriverKind kind, const char* type, const char* device) {
            Driver d;
            d.kind = kind;
            CopyText(d.info.type, sizeof d.info.type, type);
            CopyText(d.info.device, sizeof d.info.device, device);
            d.info.sampleRate = 44100;
            drivers.push_back(d);
        };
        for (const char* wanted : {"pulseaudio", "pipewire", "alsa", "oss", "sdl2"})
            if (std::find(names.begin(), names.end(), wanted) != names.end()) add(DriverKind::System, wanted, "默认输出");
        add(DriverKind::Null, "null", "无声输出");
        add(DriverKind::File, "file", "波形文件");
    }

    // The system's GM font and the folder's .sf2/.sf3 files, each looked at (not loaded); a
    // file that is no sound font is named in a warning and left out. Then the two effects.
    void Scan() {
        catalogue.clear();
        std::vector<std::string> fonts;
        if (SystemSoundFont()[0]) fonts.push_back(SystemSoundFont());
        if (!pluginFolder.empty()) {
            std::error_code ec;
            std::vector<std::string> found;
            for (const auto& e : fs::directory_iterator(pluginFolder, ec)) {
                std::string ext = e.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                if (ext == ".sf2" || ext == ".sf3") found.push_back(e.path().string());
            }
            std::sort(found.begin(), found.end());
            fonts.insert(fonts.end(), found.begin(), found.end());
        }
        // The LV2 plug-ins: a new look at the standard path and the folder, unless instances
        // made from the last look still play (their plug-ins stay listed as they were).
        bool lv2Playing = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& i : instances) lv2Playing = lv2Playing || i->plugin;
        }
        if (!lv2World || !lv2Playing) {
            lv2World.reset();
            lv2World = std::make_unique<lv2::Lv2World>();
        }
        const int lv2Count = lv2World->Discover(pluginFolder);
        const int total = int(fonts.size()) + lv2Count;
        for (int i = 0; i < int(fonts.size()); ++i) {
            const std::string& path = fonts[std::size_t(i)];
            Callback(kReasonScanProgress, EngineWord(path.c_str()), 0, i + 1, total, 0);
            if (!fluid_is_soundfont(path.c_str())) {
                Message(1, "音色库无法读取，未列入：" + path);
                continue;
            }
            CatalogueEntry e;
            const std::string file = fs::path(path).filename().string();
            e.record.id = IdOfName(file);
            CopyText(e.record.name, sizeof e.record.name, fs::path(path).stem().string());
            CopyText(e.record.group, sizeof e.record.group, "SoundFont");
            e.record.instrument = 1;
            e.path = path;
            catalogue.push_back(e);
        }
        std::vector<CatalogueEntry> plugins;
        for (int i = 0; i < lv2Count; ++i) {
            lv2::Lv2PlugInInfo info;
            const bool playable = lv2World->Describe(i, &info);
            Callback(kReasonScanProgress, EngineWord(info.bundle.c_str()), 0, int(fonts.size()) + i + 1, total, 0);
            if (!playable) continue;
            CatalogueEntry e;
            CopyText(e.record.name, sizeof e.record.name, info.name);
            CopyText(e.record.group, sizeof e.record.group, info.group);
            e.record.instrument = info.instrument ? 1 : 0;
            // Every LV2 plug-in has an editor: its own UI, else the generic one of its controls.
            e.record.hasEditor = 1;
            e.uri = info.uri;
            plugins.push_back(e);
        }
        // An LV2 plug-in's id is the hash of its URI, another hash of it where that one is taken.
        std::vector<std::uint32_t> taken = {kReverbId, kChorusId};
        for (const CatalogueEntry& e : catalogue) taken.push_back(e.record.id);
        std::vector<std::string> uris;
        for (const CatalogueEntry& e : plugins) uris.push_back(e.uri);
        const std::vector<std::uint32_t> ids = lv2::AssignIds(uris, taken);
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            plugins[i].record.id = ids[i];
            catalogue.push_back(plugins[i]);
        }
        for (auto [id, name] : {std::pair{kReverbId, "混响"}, std::pair{kChorusId, "合唱"}}) {
            CatalogueEntry e;
            e.record.id = id;
            CopyText(e.record.name, sizeof e.record.name, name);
            CopyText(e.record.group, sizeof e.record.group, "FluidSynth");
            catalogue.push_back(e);
        }
    }

    const CatalogueEntry* Find(std::uint32_t id, bool instrument) const {
        for (const CatalogueEntry& e : catalogue)
            if (e.record.id == id && (e.record.instrument != 0) == instrument) return &e;
        return nullptr;
    }
    // Under the mutex.
    Instance* InstanceOf(std::uint32_t id, std::uint32_t slot, bool instrument) {
        for (auto& i : instances)
            if (i->id == id && i->slot == slot && i->instrument == instrument) return i.get();
        return nullptr;
    }
    void ApplyEffects() {
        for (auto& i : instances)
            if (i->synth && i->ready) {
                fluid_synth_reverb_on(i->synth, -1, reverb ? 1 : 0);
                fluid_synth_chorus_on(i->synth, -1, chorus ? 1 : 0);
            }
    }

    int Load(std::uint32_t id, std::uint32_t slot, bool instrument) {
        const CatalogueEntry* entry = Find(id, instrument);
        if (!entry) return 1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (InstanceOf(id, slot, instrument)) return 2;
        }
        auto inst = std::make_unique<Instance>();
        inst->id = id;
        inst->slot = slot;
        inst->instrument = instrument;
        if (!entry->uri.empty()) {
            std::string why;
            inst->plugin = lv2World ? lv2World->Instantiate(entry->uri, rate, kMaxBlock, blockFrames, &why) : nullptr;
            if (!inst->plugin) {
                Message(2, "插件无法载入：" + fw::ToUtf8(entry->record.name) + "（" + why + "）");
                return 3;
            }
            // Its presets, numbered in the order of their labels.
            const std::vector<std::string>& labels = inst->plugin->PresetLabels();
            for (std::size_t i = 0; i < labels.size(); ++i) {
                PresetName n;
                n.number = std::int32_t(i);
                CopyText(n.name, sizeof n.name, labels[i]);
                inst->presets.push_back(n);
            }
            inst->ready = true;
        } else if (instrument) {
            inst->settings = new_fluid_settings();
            if (!inst->settings) return 3;
            fluid_settings_setnum(inst->settings, "synth.sample-rate", rate);
            fluid_settings_setint(inst->settings, "synth.threadsafe-api", 0);
            {
                fw::ForeignAllocations foreign;  // the synthesizer's first start registers GLib types
                inst->synth = new_fluid_synth(inst->settings);
            }
            if (!inst->synth) return 3;
            inst->path = entry->path;
            Instance* loading = inst.get();
            inst->loader = std::thread([this, loading] { LoadFont(*loading); });
        } else {
            inst->ready = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        instances.push_back(std::move(inst));
        if (id == kReverbId || id == kChorusId) {
            (id == kReverbId ? reverb : chorus) = true;
            Silenced([this] { ApplyEffects(); });
        } else {
            Publish();
        }
        return 0;
    }

    // The loader thread: the font and its presets, then the instance plays.
    void LoadFont(Instance& inst) {
        inst.fontId = fluid_synth_sfload(inst.synth, inst.path.c_str(), 1);
        if (inst.fontId == FLUID_FAILED) {
            inst.failed = true;
            return;
        }
        if (fluid_sfont_t* font = fluid_synth_get_sfont_by_id(inst.synth, inst.fontId)) {
            fluid_sfont_iteration_start(font);
            while (fluid_preset_t* p = fluid_sfont_iteration_next(font)) {
                PresetName n;
                n.number = fluid_preset_get_banknum(p) * 128 + fluid_preset_get_num(p);
                CopyText(n.name, sizeof n.name, fluid_preset_get_name(p));
                inst.presets.push_back(n);
            }
            std::stable_sort(inst.presets.begin(), inst.presets.end(),
                             [](const PresetName& a, const PresetName& b) { return a.number < b.number; });
        }
        std::lock_guard<std::mutex> lock(mutex);
        fluid_synth_reverb_on(inst.synth, -1, reverb ? 1 : 0);
        fluid_synth_chorus_on(inst.synth, -1, chorus ? 1 : 0);
        inst.ready.store(true, std::memory_order_release);
    }
    // The instance of that id and slot with its font loaded (null: none, or its font failed).
    Instance* Loaded(std::uint32_t id, std::uint32_t slot, bool instrument) {
        Instance* inst = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            inst = InstanceOf(id, slot, instrument);
        }
        if (inst) inst->WaitLoaded();
        return inst && !inst->failed ? inst : nullptr;
    }
    // Fonts that failed to load since the last look are named, once each (the caller's thread).
    void ReportFailedLoads() {
        std::vector<std::string> failed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& i : instances)
                if (i->failed && !i->path.empty()) {
                    failed.push_back(i->path);
                    i->path.clear();
                }
        }
        for (const std::string& path : failed) Message(2, "音色库无法载入：" + path);
    }

    int Unload(std::uint32_t id, std::uint32_t slot, bool instrument) {
        std::unique_ptr<Instance> gone;
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find_if(instances.begin(), instances.end(), [&](const auto& i) {
            return i->id == id && i->slot == slot && i->instrument == instrument;
        });
        if (it == instances.end()) return 1;
        gone = std::move(*it);
        instances.erase(it);
        if (id == kReverbId || id == kChorusId) {
            bool still = false;
            for (auto& i : instances) still = still || (!i->instrument && i->id == id);
            (id == kReverbId ? reverb : chorus) = still;
            Silenced([this] { ApplyEffects(); });
        } else {
            Publish();
        }
        // No block renders it any more: it goes here, off the audio thread.
        return 0;
    }

    // The chunk of an instrument: "ZSF1", then per channel its bank (16-bit) and program.
    // An LV2 plug-in's chunk is its LV2 state text.
    int GetState(Instance& inst, EngineWord chunkOut, EngineWord lengthOut) {
        if (inst.plugin) {
            const std::string text = inst.plugin->SaveState();
            if (text.empty()) return 1;
            inst.state.assign(text.begin(), text.end());
        } else {
            GetFontState(inst);
        }
        *reinterpret_cast<const std::uint8_t**>(chunkOut) = inst.state.data();
        *reinterpret_cast<std::int32_t*>(lengthOut) = std::int32_t(inst.state.size());
        return 0;
    }
    void GetFontState(Instance& inst) {
        inst.state.assign({'Z', 'S', 'F', '1'});
        for (int ch = 0; ch < 16; ++ch) {
            int font = 0, bank = 0, program = 0;
            if (inst.synth) fluid_synth_get_program(inst.synth, ch, &font, &bank, &program);
            inst.state.push_back(std::uint8_t(bank & 0xFF));
            inst.state.push_back(std::uint8_t((bank >> 8) & 0xFF));
            inst.state.push_back(std::uint8_t(program & 0x7F));
        }
    }
    int SetState(Instance& inst, const std::uint8_t* chunk, std::int32_t length) {
        if (inst.plugin) {
            if (!chunk || length <= 0) return 1;
            return inst.plugin->RestoreState(std::string(reinterpret_cast<const char*>(chunk), std::size_t(length))) ? 0 : 1;
        }
        if (!chunk || length != 4 + 16 * 3 || std::memcmp(chunk, "ZSF1", 4) != 0) return 1;
        if (!inst.synth) return 0;
        for (int ch = 0; ch < 16; ++ch) {
            const std::uint8_t* c = chunk + 4 + ch * 3;
            fluid_synth_program_select(inst.synth, ch, inst.fontId, c[0] | (c[1] << 8), c[2] & 0x7F);
        }
        return 0;
    }

    // One block of `frames` frames into out (or the engine's own buffers): the host hands over
    // its events and transport, the instruments play the events at their milliseconds.
    void RenderBlock(int frames, float* outLeft, float* outRight) {
        const auto began = std::chrono::steady_clock::now();
        frames = std::min(frames, kMaxBlock);
        const double ms = frames * 1000.0 / rate;
        EngineEventList* list = nullptr;
        EngineTransport* transport = nullptr;
        Callback(kReasonAudioBlock, EngineWord(&list), EngineWord(&transport), 0, 0, float(ms));
        float* L = outLeft ? outLeft : left.data();
        float* R = outRight ? outRight : right.data();
        std::fill(L, L + frames, 0.0f);
        std::fill(R, R + frames, 0.0f);
        // The live set, marked as taken (the caller's thread frees no set a block took).
        LiveSet* set = nullptr;
        do {
            set = live.load();
            inUse.store(set);
        } while (live.load() != set);
        const float pre = preGain.load(std::memory_order_relaxed), master = masterGain.load(std::memory_order_relaxed);
        const int count = list ? std::clamp(list->count, 0, kEngineEventCapacity) : 0;
        // The events in time order, those of one millisecond as the host gave them (an insertion
        // sort: nothing is allocated on this thread).
        for (int i = 0; i < count; ++i) {
            int j = i;
            const double at = list->events[i] ? list->events[i]->msOffset : 0;
            for (; j > 0; --j) {
                const EngineEvent* before = list->events[order[std::size_t(j - 1)]];
                if (!before || before->msOffset <= at) break;
                order[std::size_t(j)] = order[std::size_t(j - 1)];
            }
            order[std::size_t(j)] = i;
        }
        for (Instance* inst : set ? set->instruments : noInstances) {
            if (inst->plugin) {
                // An LV2 instrument takes the block's events as one frame-stamped sequence.
                lv2::Lv2Plugin& plugin = *inst->plugin;
                for (int i = 0; i < count; ++i) {
                    const EngineEvent* e = list->events[order[std::size_t(i)]];
                    if (!e || e->slot != inst->slot) continue;
                    const int at = std::clamp(int(e->msOffset * rate / 1000.0), 0, std::max(frames - 1, 0));
                    plugin.AddMidi(std::uint32_t(at), e->bytes);
                }
                plugin.Run(frames, nullptr, nullptr);
                const float* outL = plugin.Output(0);
                const float* outR = plugin.Output(1);
                for (int k = 0; k < frames; ++k) {
                    L[k] += outL[k] * pre;
                    R[k] += outR[k] * pre;
                }
                continue;
            }
            if (!inst->synth || !inst->ready.load(std::memory_order_acquire)) continue;
            int done = 0;
            auto renderTo = [&](int upTo) {
                while (done < upTo) {
                    const int n = upTo - done;
                    std::fill(partLeft.begin(), partLeft.begin() + n, 0.0f);
                    std::fill(partRight.begin(), partRight.begin() + n, 0.0f);
                    fluid_synth_write_float(inst->synth, n, partLeft.data(), 0, 1, partRight.data(), 0, 1);
                    for (int k = 0; k < n; ++k) {
                        L[done + k] += partLeft[std::size_t(k)] * pre;
                        R[done + k] += partRight[std::size_t(k)] * pre;
                    }
                    done += n;
                }
            };
            for (int i = 0; i < count; ++i) {
                const EngineEvent* e = list->events[order[std::size_t(i)]];
                if (!e || e->slot != inst->slot) continue;
                const int at = std::clamp(int(e->msOffset * rate / 1000.0), 0, frames);
                renderTo(at);
                midi::PlayMessage(inst->synth, e->bytes, 3);
            }
            renderTo(frames);
        }
        // The LV2 effects process the mix, in the order they were loaded.
        for (Instance* inst : set ? set->effects : noInstances) {
            inst->plugin->Run(frames, L, R);
            std::copy(inst->plugin->Output(0), inst->plugin->Output(0) + frames, L);
            std::copy(inst->plugin->Output(1), inst->plugin->Output(1) + frames, R);
        }
        for (int k = 0; k < frames; ++k) {
            L[k] *= master;
            R[k] *= master;
        }
        // The wave files' own threads write them.
        if (fileOut.IsOpen()) fileOut.Write(L, R, frames, true);
        std::int64_t recorded = -1;
        if (set && set->record) {
            set->record->Write(L, R, frames, !inTime);
            recorded = std::int64_t(set->record->DataBytes());
        }
        inUse.store(nullptr);
        if (recorded >= 0) Callback(kReasonFileSize, 0, 0, EngineWord(recorded / 1024), 0, 0);
        const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        Callback(kReasonCpuLoad, 0, 0, 0, 0, float(spent / ms));
        ++blocksRun;
    }

    // The null and file outputs' clock: block k is due at k × the block's milliseconds.
    static std::uint32_t OnClock(void* user, std::uint32_t ms) {
        auto* e = static_cast<Engine*>(user);
        if (e->stopping) return ms + 1;
        auto due = [e](std::uint64_t k) { return std::uint32_t(k * std::uint64_t(e->blockFrames) * 1000 / std::uint64_t(e->rate)); };
        while (due(e->blocksRun) <= ms) e->RenderBlock(e->blockFrames, nullptr, nullptr);
        return due(e->blocksRun);
    }
    static int OnSystemBlock(void* data, int len, int, float*[], int nout, float* out[]) {
        auto* e = static_cast<Engine*>(data);
        for (int done = 0; done < len;) {
            const int n = std::min(len - done, kMaxBlock);
            e->RenderBlock(n, nout > 0 ? out[0] + done : nullptr, nout > 1 ? out[1] + done : nullptr);
            done += n;
        }
        return FLUID_OK;
    }

    int StartAudio() {
        if (!driverOpen) return 1;
        if (running) return 0;
        const Driver& d = drivers[std::size_t(selected)];
        if (d.kind == DriverKind::System) {
            outSettings = new_fluid_settings();
            if (!outSettings) return 2;
            fluid_settings_setstr(outSettings, "audio.driver", d.info.type);
            fluid_settings_setnum(outSettings, "synth.sample-rate", rate);
            fluid_settings_setint(outSettings, "audio.period-size", blockFrames);
            inTime = true;
            outDriver = new_fluid_audio_driver2(outSettings, &Engine::OnSystemBlock, this);
            if (!outDriver) {
                delete_fluid_settings(outSettings);
                outSettings = nullptr;
                return 3;
            }
        } else {
            inTime = false;
            blocksRun = 0;
            if (!blockClock.Start(&Engine::OnClock, this)) return 3;
        }
        running = true;
        return 0;
    }
    // The program's end destroys the engine with its output maybe still running: the block
    // clock's thread is stopped and joined before the buffers and instances it renders with go.
    ~Engine() {
        StopAudio();
        delete live.exchange(nullptr);
    }

    int StopAudio() {
        if (!running) return 0;
        if (outDriver) delete_fluid_audio_driver(outDriver);
        outDriver = nullptr;
        if (outSettings) delete_fluid_settings(outSettings);
        outSettings = nullptr;
        stopping = true;
        blockClock.Stop();
        stopping = false;
        running = false;
        return 0;
    }

    int OpenDriver(int sampleRate, int bufferSize) {
        StopAudio();
        fileOut.Close();
        driverOpen = false;
        if (selected < 0 || selected >= int(drivers.size())) return 1;
        if (sampleRate < 8000 || sampleRate > 192000 || bufferSize < 16 || bufferSize > kMaxBlock) return 2;
        const Driver& d = drivers[std::size_t(selected)];
        rate = sampleRate;
        blockFrames = bufferSize;
        if (d.kind == DriverKind::File && !fileOut.Open(filePath, rate, 16)) {
            Message(2, "波形文件无法写入：" + filePath);
            return 3;
        }
        if (d.kind == DriverKind::System) {
            // A system output is tried now, so that a machine without one says so at once.
            driverOpen = true;
            if (StartAudio() != 0) {
                driverOpen = false;
                return 4;
            }
            StopAudio();
        }
        for (auto& inst : instances) {
            inst->WaitLoaded();
            if (inst->synth) fluid_synth_set_sample_rate(inst->synth, float(rate));
            // An LV2 plug-in is made anew at another rate, its controls kept.
            if (inst->plugin && inst->plugin->Rate() != double(rate) && lv2World) {
                std::string why;
                auto again = lv2World->Instantiate(inst->plugin->Uri(), rate, kMaxBlock, blockFrames, &why);
                if (again) {
                    again->CopyControlsFrom(*inst->plugin);
                    std::lock_guard<std::mutex> lock(mutex);
                    Holding(*inst, [&] { inst->plugin.swap(again); });
                }
            }
        }
        driverOpen = true;
        return 0;
    }

    void Close() {
        StopAudio();
        fileOut.Close();
        record.Close();
        armed = recording = false;
        driverOpen = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            silenced = true;
            Publish();
            silenced = false;
            instances.clear();
            reverb = chorus = false;
        }
        lv2World.reset();
        catalogue.clear();
        drivers.clear();
        callback = nullptr;
        started = false;
        preGain = 1.0f;
        masterGain = 1.0f;
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

std::string& SystemFontPath() {
    static std::string path = midi::kDefaultSoundFont;
    return path;
}

template <typename T>
T* As(EngineWord w) {
    return reinterpret_cast<T*>(w);
}

}  // namespace

void SetSystemSoundFont(const char* path) { SystemFontPath() = path ? path : ""; }
const char* SystemSoundFont() { return SystemFontPath().c_str(); }

int engineOpcode(int opcode, EngineWord a1, EngineWord a2, EngineWord a3, EngineWord a4, float a5, EngineWord a6) {
    (void)a6;
    Engine& e = TheEngine();
    if (opcode != kOpStart && !e.started) return -1;
    switch (opcode) {
    case kOpStart:
        if (e.started) return 0;
        midi::QuietenFluid();
        e.left.assign(kMaxBlock, 0.0f);
        e.right.assign(kMaxBlock, 0.0f);
        e.partLeft.assign(kMaxBlock, 0.0f);
        e.partRight.assign(kMaxBlock, 0.0f);
        e.order.assign(kEngineEventCapacity, 0);
        e.ListDrivers();
        e.selected = 0;
        e.started = true;
        return 0;
    case kOpSetCallback:
        e.callback = reinterpret_cast<EngineCallbackFn>(a1);
        return e.callback ? 0 : 1;
    case kOpClose: e.Close(); return 0;
    case kOpIdle: e.ReportFailedLoads(); return 0;
    case kOpPreGain:
    case kOpMasterGain:
        (opcode == kOpPreGain ? e.preGain : e.masterGain).store(std::max(a5, 0.0f));
        return 0;
    case kOpCountDrivers:
        if (!a1) return 1;
        *As<std::int32_t>(a1) = std::int32_t(e.drivers.size());
        return 0;
    case kOpDescribeDriver:
        if (!a1 || a3 < 0 || a3 >= EngineWord(e.drivers.size())) return 1;
        *As<DriverInfo>(a1) = e.drivers[std::size_t(a3)].info;
        return 0;
    case kOpSelectDriver:
        if (a3 < 0 || a3 >= EngineWord(e.drivers.size())) return 1;
        e.StopAudio();
        e.selected = int(a3);
        e.driverOpen = false;
        return 0;
    case kOpStartAudio: return e.StartAudio();
    case kOpStopAudio: return e.StopAudio();
    case kOpDriverPanel: return 1;  // no output of ours has a control panel
    case kOpOpenDriver: return e.OpenDriver(int(a3), int(a4));
    case kOpArmRecording: {
        if (!a1 || (a3 != 16 && a3 != 24)) return 1;
        e.recording = e.armed = false;
        e.Publish();
        e.record.Close();
        e.recordPath = As<const char>(a1);
        e.recordBits = int(a3);
        // The file is made now: a path that cannot be written is refused at once.
        std::FILE* probe = std::fopen(e.recordPath.c_str(), "wb");
        if (!probe) return 2;
        std::fclose(probe);
        e.armed = true;
        return 0;
    }
    case kOpStartRecording: {
        if (!e.armed) return 1;
        std::lock_guard<std::mutex> lock(e.mutex);
        e.recording = false;
        e.Publish();
        if (!e.record.Open(e.recordPath, e.rate, e.recordBits)) return 2;
        e.recording = true;
        e.Publish();
        return 0;
    }
    case kOpStopRecording: {
        std::uint64_t lost = 0;
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            e.recording = e.armed = false;
            e.Publish();
            lost = e.record.IsOpen() ? e.record.DroppedFrames() : 0;
            e.record.Close();
        }
        // A system output does not wait for the disk: what did not fit the writer's ring is
        // missing from the take, and the user is told.
        if (lost > 0) e.Message(1, "录音时磁盘写入跟不上，录音中缺少 " + std::to_string(lost) + " 帧");
        return 0;
    }
    case kOpPlugInFolder: e.pluginFolder = a1 ? As<const char>(a1) : ""; return 0;
    case kOpLoadInstrument:
    case kOpLoadEffect: return e.Load(std::uint32_t(a3), std::uint32_t(a4), opcode == kOpLoadInstrument);
    case kOpUnloadInstrument:
    case kOpUnloadEffect: return e.Unload(std::uint32_t(a3), std::uint32_t(a4), opcode == kOpUnloadInstrument);
    case kOpInstrumentEditor:
    case kOpEffectEditor: {
        // An LV2 plug-in's editor in the host's window (a1); a sound font has none.
        const bool instrument = opcode == kOpInstrumentEditor;
        const auto id = std::uint32_t(a3), slot = std::uint32_t(a4);
        Instance* inst = e.Loaded(id, slot, instrument);
        if (!inst || !inst->plugin || !a1) return 1;
        auto find = [id, slot, instrument]() -> lv2::Lv2Plugin* {
            Engine& engine = TheEngine();
            std::lock_guard<std::mutex> lock(engine.mutex);
            Instance* i = engine.InstanceOf(id, slot, instrument);
            return i ? i->plugin.get() : nullptr;
        };
        // A UI that makes an X error goes, and the plug-in is named, as one that does not load.
        const CatalogueEntry* entry = e.Find(id, instrument);
        const std::string name = entry ? fw::ToUtf8(entry->record.name) : std::string();
        auto report = [name](const std::string& why) { TheEngine().Message(2, "插件编辑器出错，已关闭：" + name + "（" + why + "）"); };
        return lv2::OpenEditor(As<CWnd>(a1), find, a2 != 0, report) ? 0 : 1;
    }
    case kOpSetInstrumentState:
    case kOpSetEffectState:
    case kOpGetInstrumentState:
    case kOpGetEffectState: {
        const bool instrument = opcode == kOpSetInstrumentState || opcode == kOpGetInstrumentState;
        Instance* inst = e.Loaded(std::uint32_t(a3), std::uint32_t(a4), instrument);
        if (!inst || !a1 || !a2) return 1;
        std::lock_guard<std::mutex> lock(e.mutex);
        return e.Holding(*inst, [&] {
            if (opcode == kOpGetInstrumentState || opcode == kOpGetEffectState) return e.GetState(*inst, a1, a2);
            return e.SetState(*inst, As<const std::uint8_t>(a1), *As<const std::int32_t>(a2));
        });
    }
    case kOpListPlugIns:
        if (!a1) {
            // The first call scans and counts; the second fills the caller's records.
            if (!a2) return 1;
            e.Scan();
            *As<std::int32_t>(a2) = std::int32_t(e.catalogue.size());
            return 0;
        }
        for (EngineWord i = 0; i < a3 && i < EngineWord(e.catalogue.size()); ++i)
            As<PlugInRecord>(a1)[i] = e.catalogue[std::size_t(i)].record;
        return 0;
    case kOpEffectPresets:
    case kOpInstrumentPresets: {
        if (!a2) return 1;
        Instance* inst = e.Loaded(std::uint32_t(a3), std::uint32_t(a4), opcode == kOpInstrumentPresets);
        if (!inst) return 1;
        auto* count = As<std::int32_t>(a2);
        if (!a1) {
            *count = std::int32_t(inst->presets.size());
            return 0;
        }
        const int n = std::min(*count, std::int32_t(inst->presets.size()));
        std::copy(inst->presets.begin(), inst->presets.begin() + n, As<PresetName>(a1));
        return 0;
    }
    case kOpSelectEffectPreset:
    case kOpSelectInstrumentPreset: {
        if (!a1) return 1;
        Instance* inst = e.Loaded(std::uint32_t(a3), std::uint32_t(a4), opcode == kOpSelectInstrumentPreset);
        std::lock_guard<std::mutex> lock(e.mutex);
        const int index = *As<const std::int32_t>(a1);
        if (!inst || index < 0 || index >= int(inst->presets.size())) return 1;
        return e.Holding(*inst, [&] {
            if (inst->plugin) return inst->plugin->ApplyPreset(index) ? 0 : 1;
            const int number = inst->presets[std::size_t(index)].number;
            if (inst->synth) fluid_synth_program_select(inst->synth, 0, inst->fontId, number / 128, number % 128);
            return 0;
        });
    }
    case kOpFileDriverPath: e.filePath = a1 ? As<const char>(a1) : ""; return 0;
    default: return 1;
    }
}

}  // namespace fw::audio
