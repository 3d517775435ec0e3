/*
 * Finds the LV2 plug-ins that are installed or lie in a given folder, describes them, and runs
 * chosen ones with their controls, MIDI and atom events, saved states, presets and background
 * work. Discovery comes first, since instantiating looks a URI up among the plug-ins already
 * loaded, and the world must outlive its instances, which keep pointers into it. For each block a
 * caller adds MIDI, runs the instance, then reads its outputs, which hold until the next run.
 * Control values cross between threads through atomics, editor atoms and worker messages through
 * rings with one writer and one reader each; the buffers connected to the ports belong to the
 * running thread.
 */
#include "framework/Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/port-props/port-props.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <suil/suil.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fw::audio::lv2 {
namespace {

namespace fs = std::filesystem;

// The URIDs every plug-in sees: one table for the process, so an id means the same URI to every
// instance and to every run.
struct UridTable {
    // Held for each map and unmap, so the per-block code uses ids mapped beforehand, such as
    // sequenceType and midiType, and does not wait on this lock.
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;  // uris[id - 1]
};
UridTable& Urids() {
    static UridTable table;
    return table;
}
// Ids count from 1 in the order URIs are first asked for, because 0 means "no URID" in LV2; a null
// text gives that 0. With two URIs known, a new one gets 3; for a known one emplace changes
// nothing and the old id is returned.
LV2_URID MapUridOfText(LV2_URID_Map_Handle, const char* uri) {
    if (!uri) return 0;
    UridTable& t = Urids();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto [it, added] = t.ids.emplace(uri, LV2_URID(t.uris.size() + 1));
    if (added) t.uris.emplace_back(uri);
    return it->second;
}
// An id from 1 to the number of URIs is an index one too high into `uris`; 0 and larger ids give
// null, the LV2 answer for an unknown URID.
const char* UnmapUridToText(LV2_URID_Unmap_Handle, LV2_URID id) {
    UridTable& t = Urids();
    std::lock_guard<std::mutex> lock(t.mutex);
    return id >= 1 && id <= t.uris.size() ? t.uris[id - 1].c_str() : nullptr;
}
LV2_URID Urid(const char* uri) { return MapUridOfText(nullptr, uri); }

// The host features a plug-in may require (and properties some list as required features).
constexpr const char* kSupportedFeatures[] = {LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                              LV2_BUF_SIZE__boundedBlockLength, LV2_CORE__isLive,
                                              LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken,
                                              LV2_WORKER__schedule};

// The event buffer of an instrument's MIDI input: room for a block's full event list.
constexpr std::size_t kEventBufferBytes = 32768;
// Other atom ports' buffers.
constexpr std::size_t kAtomBufferBytes = 8192;

// The node a text names, freed with its holder.
struct OwnedNode {
    LilvNode* node = nullptr;
    OwnedNode() = default;
    explicit OwnedNode(LilvNode* n) : node(n) {}
    // Not copyable: two holders of one node would free it twice.
    OwnedNode(const OwnedNode&) = delete;
    OwnedNode& operator=(const OwnedNode&) = delete;
    ~OwnedNode() {
        if (node) lilv_node_free(node);
    }
};

// A ring of messages (a 32-bit length, then the bytes) from one thread to one other: writing
// and reading never allocate nor lock; a message that does not fit is refused.
class MessageRing {
public:
    explicit MessageRing(std::size_t bytes) : data_(bytes) {}
    bool Write(std::uint32_t size, const void* bytes) { return Write(size, bytes, 0, nullptr); }
    // One message of two parts, one after the other.
    bool Write(std::uint32_t size, const void* bytes, std::uint32_t moreSize, const void* more) {
        // Both positions only grow and are reduced modulo the ring's size when bytes are copied,
        // so w - r is the number of bytes in use and equal positions mean empty. The writer alone
        // changes write_, so a relaxed load serves there; the acquire on read_ pairs with Read's
        // release, after which the freed bytes may be overwritten.
        const std::size_t w = write_.load(std::memory_order_relaxed), r = read_.load(std::memory_order_acquire);
        const std::uint32_t whole = size + moreSize;
        const std::size_t used = w - r, need = sizeof whole + whole;
        // With 65530 of 65536 bytes in use, a 10-byte message needs 4 + 10 = 14 and only 6 are
        // free, so it is refused before a byte is copied.
        if (need > data_.size() - used) return false;
        Copy(w, &whole, sizeof whole);
        Copy(w + sizeof whole, bytes, size);
        if (moreSize) Copy(w + sizeof whole + size, more, moreSize);
        // Stored last, with release: a reader that sees the new position also sees the whole
        // message, its length included.
        write_.store(w + need, std::memory_order_release);
        return true;
    }
    // The next message into `to` (room for `room` bytes; a longer one is skipped); false when
    // there is none.
    bool Read(std::vector<std::uint8_t>& to, std::uint32_t* size) {
        const std::size_t r = read_.load(std::memory_order_relaxed), w = write_.load(std::memory_order_acquire);
        if (w == r) return false;
        std::uint32_t n = 0;
        Take(r, &n, sizeof n);
        // The room is the vector's size, not its capacity, so callers size it beforehand. A longer
        // message still returns true but with a size of 0, which is why callers test the size
        // before they use the bytes.
        if (n <= to.size()) Take(r + sizeof n, to.data(), n);
        *size = n <= to.size() ? n : 0;
        // Moves past the whole message even when it was not copied, so one that is too long cannot
        // hold up those behind it.
        read_.store(r + sizeof n + n, std::memory_order_release);
        return true;
    }

private:
    void Copy(std::size_t at, const void* from, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(from);
        // A message may wrap round the end: 14 bytes written at position 65530 of a 65536-byte
        // ring fill 65530 to 65535 and then 0 to 7.
        for (std::size_t i = 0; i < n; ++i) data_[(at + i) % data_.size()] = b[i];
    }
    void Take(std::size_t at, void* into, std::size_t n) const {
        auto* b = static_cast<std::uint8_t*>(into);
        for (std::size_t i = 0; i < n; ++i) b[i] = data_[(at + i) % data_.size()];
    }
    std::vector<std::uint8_t> data_;
    std::atomic<std::size_t> write_{0}, read_{0};
};

// The editor's rings of atom messages, each way.
constexpr std::size_t kUiRingBytes = 1 << 16;
// The rings' size and the largest message a plug-in's worker passes.
constexpr std::size_t kWorkRingBytes = 1 << 16;
// ScheduleWork and Respond refuse anything larger, and the buffers that read the two rings have
// just this size, so an accepted message always fits its reader. With its 4-byte length the
// largest takes 16388 bytes, so a ring holds three of them but not four.
constexpr std::size_t kWorkMessageBytes = 1 << 14;

// What a port is connected to. EventIn is an atom input that takes MIDI, AtomIn any other atom
// input; Cv covers both directions; Unconnected is a kind the host does not know, acceptable only
// where the port is optional.
enum class PortKind { AudioIn, AudioOut, ControlIn, ControlOut, EventIn, AtomIn, AtomOut, Cv, Unconnected };

}  // namespace

std::uint32_t MapUri(const char* uri) { return uri ? Urid(uri) : 0; }

// Uses the same table as the features each instance gets, so ids from either side agree. The
// struct is static, so the pointer stays good for the life of the process.
void* UridMapData() {
    static LV2_URID_Map map{nullptr, MapUridOfText};
    return &map;
}
void* UridUnmapData() {
    static LV2_URID_Unmap unmap{nullptr, UnmapUridToText};
    return &unmap;
}

// The 32-bit FNV-1a hash: each byte is XORed in, then the value is multiplied and wraps modulo
// 2^32. Reading the bytes as unsigned char gives the same result whether or not plain char is
// signed.
std::uint32_t HashOfText(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Gives each key an id not yet taken, in key order: its hash, or on a clash the hash of the key
// with "#1", "#2" and so on until one is free. For the keys "a", "a" the second gets the hash of
// "a#1". The ids therefore depend on the keys' order and on `taken`, so both must stay the same
// where ids are to be found again.
std::vector<std::uint32_t> AssignIds(const std::vector<std::string>& keys, std::vector<std::uint32_t> taken) {
    std::vector<std::uint32_t> ids;
    ids.reserve(keys.size());
    for (const std::string& key : keys) {
        std::uint32_t id = HashOfText(key);
        for (int n = 1; std::find(taken.begin(), taken.end(), id) != taken.end(); ++n)
            id = HashOfText(key + "#" + std::to_string(n));
        // Added at once, so that later keys in the same call avoid it too.
        taken.push_back(id);
        ids.push_back(id);
    }
    return ids;
}

struct Lv2World::Impl {
    LilvWorld* world = nullptr;
    bool standardLoaded = false;
    std::vector<std::string> bundlesLoaded;  // the folder's bundles, each loaded once
    // What Describe's index counts into. Each Discover rebuilds it, so an index holds only until
    // the next one.
    std::vector<const LilvPlugin*> plugins;  // discovered, in URI order
    OwnedNode audioPort, controlPort, inputPort, outputPort, atomPort, cvPort, midiEvent, optional, x11Ui,
        bufferType, sequence;

    // Searches everything the world has loaded rather than `plugins`; null when the URI is
    // unknown, as it is for any URI before the first Discover. The world owns the result.
    const LilvPlugin* Find(const std::string& uri) const {
        OwnedNode node(lilv_new_uri(world, uri.c_str()));
        return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node.node);
    }
    PortKind KindOf(const LilvPlugin* p, const LilvPort* port) const {
        const bool in = lilv_port_is_a(p, port, inputPort.node);
        const bool out = lilv_port_is_a(p, port, outputPort.node);
        // A port is taken as an output whenever it is not declared an input, here and for control
        // ports.
        if (lilv_port_is_a(p, port, audioPort.node)) return in ? PortKind::AudioIn : PortKind::AudioOut;
        if (lilv_port_is_a(p, port, controlPort.node)) return in ? PortKind::ControlIn : PortKind::ControlOut;
        if (lilv_port_is_a(p, port, cvPort.node)) return PortKind::Cv;
        if (lilv_port_is_a(p, port, atomPort.node)) {
            if (out) return PortKind::AtomOut;
            // Only an atom input that declares support for MIDI events can become the instrument's
            // event port.
            return lilv_port_supports_event(p, port, midiEvent.node) ? PortKind::EventIn : PortKind::AtomIn;
        }
        (void)out;
        return PortKind::Unconnected;
    }
    // Whether every port can be connected: unknown kinds only where the plug-in lets them be.
    bool Connectable(const LilvPlugin* p) const {
        for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
            // Instantiate connects such optional ports to null, which LV2 allows only with the
            // connectionOptional property.
            if (KindOf(p, port) == PortKind::Unconnected && !lilv_port_has_property(p, port, optional.node)) return false;
        }
        return true;
    }
    // A control input as an editor shows it: its range (0 to 1 where the plug-in gives none),
    // its kind and an enumeration's points.
    Lv2ControlPort DescribeControl(const LilvPlugin* p, const LilvPort* port, float minimum, float maximum,
                                   float deflt) const {
        Lv2ControlPort c;
        c.symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
        // The name is a new node to be freed, while the symbol above belongs to the port and must
        // not be.
        if (LilvNode* name = lilv_port_get_name(p, port)) {
            c.name = lilv_node_as_string(name);
            lilv_node_free(name);
        }
        if (c.name.empty()) c.name = c.symbol;
        auto has = [&](const char* property) {
            OwnedNode node(lilv_new_uri(world, property));
            return lilv_port_has_property(p, port, node.node);
        };
        c.toggled = has(LV2_CORE__toggled);
        // A toggle counts as an integer port too, so its editor moves in whole steps.
        c.integer = has(LV2_CORE__integer) || c.toggled;
        c.logarithmic = has(LV2_PORT_PROPS__logarithmic);
        c.minimum = std::isnan(minimum) ? 0.0f : minimum;
        // Without a maximum the range is at least 1 wide and reaches at least 1: a minimum of 3
        // gives 3 to 4, a minimum of -5 gives -5 to 1.
        c.maximum = std::isnan(maximum) ? std::max(c.minimum + 1.0f, 1.0f) : maximum;
        if (c.toggled) c.minimum = 0, c.maximum = 1;
        // Must come before the clamp below, since std::clamp needs its lower bound not above its
        // upper one.
        if (c.maximum < c.minimum) std::swap(c.minimum, c.maximum);
        c.deflt = std::clamp(deflt, c.minimum, c.maximum);
        // A logarithmic scale has no place for zero or negative values, so such a range is shown
        // as linear.
        if (c.logarithmic && c.minimum <= 0) c.logarithmic = false;
        if (has(LV2_CORE__enumeration))
            if (LilvScalePoints* points = lilv_port_get_scale_points(p, port)) {
                LILV_FOREACH (scale_points, i, points) {
                    const LilvScalePoint* sp = lilv_scale_points_get(points, i);
                    c.points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(sp)),
                                          lilv_node_as_string(lilv_scale_point_get_label(sp)));
                }
                lilv_scale_points_free(points);
                // Lilv gives scale points in no set order; an editor gets them by rising value.
                std::sort(c.points.begin(), c.points.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
            }
        return c;
    }
    // The plug-in's first UI suil can put into an X11 window.
    Lv2UiInfo UiOf(const LilvPlugin* p) const {
        Lv2UiInfo found;
        LilvUIs* uis = lilv_plugin_get_uis(p);
        if (!uis) return found;
        // The loop runs to the end even after a match; a non-empty `found.uri` makes it pass over
        // the rest.
        LILV_FOREACH (uis, i, uis) {
            const LilvUI* ui = lilv_uis_get(uis, i);
            const LilvNode* type = nullptr;
            if (!found.uri.empty() || lilv_ui_is_supported(ui, suil_ui_supported, x11Ui.node, &type) <= 0 || !type)
                continue;
            // Both paths are new strings freed below, or null where the URI is not a local file; a
            // UI lacking either one is passed over and the next is tried.
            char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
            char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            if (bundle && binary) {
                found.uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
                found.type = lilv_node_as_uri(type);
                found.bundle = bundle;
                found.binary = binary;
            }
            lilv_free(bundle);
            lilv_free(binary);
        }
        lilv_uis_free(uis);
        return found;
    }
    // The first required feature this host lacks (empty: none).
    std::string MissingFeature(const LilvPlugin* p) const {
        std::string missing;
        LilvNodes* required = lilv_plugin_get_required_features(p);
        LILV_FOREACH (nodes, i, required) {
            const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
            bool known = false;
            // Some of the listed features carry no data and are not in the array an instance gets;
            // being listed only keeps a plug-in that requires them from being turned down.
            for (const char* f : kSupportedFeatures) known = known || std::strcmp(f, uri) == 0;
            if (!known && missing.empty()) missing = uri;
        }
        lilv_nodes_free(required);
        return missing;
    }
};

Lv2World::Lv2World() : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.world = lilv_world_new();
    // These nodes are made once and used in every port query; making them needs the world but no
    // loaded bundle.
    auto uri = [&](const char* text) { return lilv_new_uri(w.world, text); };
    w.audioPort.node = uri(LV2_CORE__AudioPort);
    w.controlPort.node = uri(LV2_CORE__ControlPort);
    w.inputPort.node = uri(LV2_CORE__InputPort);
    w.outputPort.node = uri(LV2_CORE__OutputPort);
    w.atomPort.node = uri(LV2_ATOM__AtomPort);
    w.cvPort.node = uri(LV2_CORE__CVPort);
    w.midiEvent.node = uri(LV2_MIDI__MidiEvent);
    w.optional.node = uri(LV2_CORE__connectionOptional);
    w.x11Ui.node = uri(LV2_UI__X11UI);
    w.bufferType.node = uri(LV2_ATOM__bufferType);
    w.sequence.node = uri(LV2_ATOM__Sequence);
}

Lv2World::~Lv2World() {
    Impl& w = *impl_;
    // The nodes must go before the world that made them. Setting each to null keeps the OwnedNode
    // destructors, which run after this body when impl_ is destroyed, from freeing them again.
    for (OwnedNode* n : {&w.audioPort, &w.controlPort, &w.inputPort, &w.outputPort, &w.atomPort, &w.cvPort,
                         &w.midiEvent, &w.optional, &w.x11Ui, &w.bufferType, &w.sequence}) {
        if (n->node) lilv_node_free(n->node);
        n->node = nullptr;
    }
    lilv_world_free(w.world);
}

// Loads the standard LV2 locations on the first call, then the folder's bundles that are not
// loaded yet, and returns how many plug-ins the world now holds. That count includes those
// Describe will turn down. An empty folder name adds nothing beyond the standard places.
int Lv2World::Discover(const std::string& folder) {
    Impl& w = *impl_;
    if (!w.standardLoaded) {
        lilv_world_load_all(w.world);
        w.standardLoaded = true;
    }
    if (!folder.empty()) {
        std::error_code ec;
        std::vector<std::string> bundles;
        // The folder may itself be a bundle as well as hold bundles one level down; a manifest.ttl
        // marks either.
        if (fs::exists(fs::path(folder) / "manifest.ttl", ec)) bundles.push_back(folder);
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.is_directory(ec) && fs::exists(e.path() / "manifest.ttl", ec)) bundles.push_back(e.path().string());
        std::sort(bundles.begin(), bundles.end());
        for (std::string b : bundles) {
            // Lilv wants a bundle's URI to end in a slash. Adding it before the search also makes
            // "x" and "x/" the same bundle, so it is not loaded twice.
            if (b.back() != '/') b += '/';
            if (std::find(w.bundlesLoaded.begin(), w.bundlesLoaded.end(), b) != w.bundlesLoaded.end()) continue;
            w.bundlesLoaded.push_back(b);
            OwnedNode node(lilv_new_file_uri(w.world, nullptr, b.c_str()));
            lilv_world_load_bundle(w.world, node.node);
        }
    }
    w.plugins.clear();
    const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
    LILV_FOREACH (plugins, i, all) w.plugins.push_back(lilv_plugins_get(all, i));
    // Sorted by URI, so that the indexes do not depend on the order lilv lists the plug-ins in.
    std::sort(w.plugins.begin(), w.plugins.end(), [](const LilvPlugin* a, const LilvPlugin* b) {
        return std::strcmp(lilv_node_as_uri(lilv_plugin_get_uri(a)), lilv_node_as_uri(lilv_plugin_get_uri(b))) < 0;
    });
    return int(w.plugins.size());
}

// Fills `info` for the n-th discovered plug-in and says whether this host can use it. A bad index
// leaves `info` untouched, but a plug-in that is turned down still has its URI and bundle filled
// in, so a caller can name it.
bool Lv2World::Describe(int n, Lv2PlugInInfo* info) const {
    const Impl& w = *impl_;
    if (n < 0 || n >= int(w.plugins.size()) || !info) return false;
    const LilvPlugin* p = w.plugins[std::size_t(n)];
    *info = Lv2PlugInInfo{};
    info->uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(p)), nullptr)) {
        info->bundle = path;
        lilv_free(path);
        while (info->bundle.size() > 1 && info->bundle.back() == '/') info->bundle.pop_back();
    }
    if (!lilv_plugin_verify(p) || !w.Connectable(p)) return false;
    int audioIn = 0, audioOut = 0, eventIn = 0;
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
        switch (w.KindOf(p, lilv_plugin_get_port_by_index(p, i))) {
        case PortKind::AudioIn: ++audioIn; break;
        case PortKind::AudioOut: ++audioOut; break;
        case PortKind::EventIn: ++eventIn; break;
        default: break;
        }
    }
    // An instrument takes MIDI and has audio outputs but no audio input; everything else must have
    // audio both ways. A synth with a side-chain input, one MIDI and one audio input with two
    // outputs, is thus an effect, and a pure MIDI filter is turned down.
    info->instrument = eventIn > 0 && audioOut > 0 && audioIn == 0;
    if (!info->instrument && !(audioIn > 0 && audioOut > 0)) return false;
    if (LilvNode* name = lilv_plugin_get_name(p)) {
        info->name = lilv_node_as_string(name);
        lilv_node_free(name);
    }
    if (info->name.empty()) info->name = info->uri;
    // The class's label ("Instrument Plugin", "Reverb Plugin") without its last word; where
    // LV2's core description is not installed, the class's own name (lv2:InstrumentPlugin).
    if (const LilvPluginClass* cls = lilv_plugin_get_class(p))
        if (const LilvNode* label = lilv_plugin_class_get_label(cls)) info->group = lilv_node_as_string(label);
    if (info->group.empty() || info->group == "Plugin") {
        info->group.clear();
        // The types are read straight from the plug-in's own data; the first LV2 core type other
        // than the bare Plugin class gives the group, so InstrumentPlugin becomes
        // "InstrumentPlugin" here and "Instrument" below.
        OwnedNode rdfType(lilv_new_uri(w.world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
        LilvNodes* types = lilv_plugin_get_value(p, rdfType.node);
        LILV_FOREACH (nodes, i, types) {
            const std::string type = lilv_node_as_uri(lilv_nodes_get(types, i));
            if (info->group.empty() && type.rfind(LV2_CORE_PREFIX, 0) == 0 && type != LV2_CORE__Plugin)
                info->group = type.substr(std::strlen(LV2_CORE_PREFIX));
        }
        lilv_nodes_free(types);
    }
    // The form with the space is tried first, so "Reverb Plugin" becomes "Reverb" without a
    // trailing space. A group that is nothing but the suffix is kept, as the test asks for a
    // longer text.
    for (const std::string suffix : {" Plugin", "Plugin"})
        if (info->group.size() > suffix.size() && info->group.ends_with(suffix)) {
            info->group.resize(info->group.size() - suffix.size());
            break;
        }
    if (LilvUIs* uis = lilv_plugin_get_uis(p)) {
        LILV_FOREACH (uis, i, uis) {
            const LilvNode* type = nullptr;
            if (lilv_ui_is_supported(lilv_uis_get(uis, i), suil_ui_supported, w.x11Ui.node, &type) > 0)
                info->hasEditor = true;
        }
        lilv_uis_free(uis);
    }
    return true;
}

// All that one running instance needs. Its features, options and schedule hold pointers to its own
// members and to itself, so it must stay at one address: it is made on the heap and only the
// unique_ptr to it moves.
struct Lv2Plugin::Impl {
    std::string uri;
    double rate = 44100;
    int maxBlock = 0;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<std::string> presetUris, presetLabels;
    LilvInstance* instance = nullptr;
    std::vector<Lv2ControlPort> controlPorts;
    Lv2UiInfo ui;

    struct Port {
        PortKind kind = PortKind::Unconnected;
        std::string symbol;
    };
    std::vector<Port> ports;
    std::vector<float> values;  // each control port's buffer, by port index (the audio thread's)
    // Each control port's value as the other threads see it: an input's value is taken into its
    // buffer at the start of a run, an output's put here at its end.
    std::unique_ptr<std::atomic<float>[]> shared;
    std::vector<std::uint32_t> controlIns, controlOuts;
    // PortValueForState returns a pointer into this, which must stay valid after the callback
    // returns, so a local variable would not do.
    std::vector<float> stateValues;  // the inputs' values while the state is saved
    std::vector<std::uint32_t> audioIns;
    std::vector<std::vector<float>> outputs;  // the audio outputs' buffers, in port order
    std::vector<float> silence;
    std::vector<std::uint64_t> eventStore;  // the MIDI input's sequence (8-byte aligned)
    LV2_Atom_Sequence* events = nullptr;
    std::vector<std::vector<std::uint64_t>> atomStores;  // other atom ports
    std::vector<std::pair<LV2_Atom*, PortKind>> atoms;
    std::vector<std::uint32_t> atomIndex;  // each of `atoms`' port index
    std::uint32_t eventsIndex = 0;         // the MIDI input's
    // An editor's atom messages: the UI thread's for the plug-in's atom inputs (put at frame 0
    // of its next run), and those of its atom outputs for the editor while one listens. Each
    // message is the port index (32 bits), then the atom.
    MessageRing toPlugin{kUiRingBytes}, fromPlugin{kUiRingBytes};
    std::vector<std::uint8_t> uiMessage = std::vector<std::uint8_t>(kAtomBufferBytes);  // the audio thread's
    std::atomic<bool> listening{false};
    std::vector<std::vector<float>> cvs;
    LV2_URID sequenceType = 0, chunkType = 0, midiType = 0;

    // The worker: what the plug-in schedules goes through `requests` to the worker thread,
    // whose answers come back through `responses` at the end of the next run.
    const LV2_Worker_Interface* worker = nullptr;
    std::unique_ptr<MessageRing> requests, responses;
    std::vector<std::uint8_t> workBuffer, responseBuffer;  // the worker's, the audio thread's
    std::thread workerThread;
    // Counts wake-ups rather than flagging them, so the worker can tell whether one arrived since
    // it last looked.
    std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> stopWorker{false};

    // The features, alive as long as the instance.
    LV2_URID_Map map{nullptr, MapUridOfText};
    LV2_URID_Unmap unmap{nullptr, UnmapUridToText};
    LV2_Worker_Schedule schedule{this, &Impl::ScheduleWork};
    float rateValue = 0;
    // The options below point at these values, which is why they are members and not locals of
    // Instantiate.
    std::int32_t minBlockValue = 1, maxBlockValue = 0, nominalBlockValue = 0;
    LV2_Options_Option options[5] = {};
    LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap},
        optionsFeature{LV2_OPTIONS__options, options}, boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
        scheduleFeature{LV2_WORKER__schedule, &schedule};
    const LV2_Feature* features[6] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &scheduleFeature,
                                      nullptr};

    // Finds control inputs only, so the setters and the state callbacks built on it cannot reach
    // an output or an audio port. Returns -1 for other symbols.
    int IndexOf(const std::string& symbol) const {
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (ports[i].kind == PortKind::ControlIn && ports[i].symbol == symbol) return int(i);
        return -1;
    }

    // The plug-in's run (or its state's restore) asks for work: it waits in the ring for the
    // worker thread.
    static LV2_Worker_Status ScheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data) {
        // Refused before StartWorker has made the ring, for instance from within the plug-in's own
        // instantiation. The ring allows one writer, so a run and a restore, which can both
        // schedule work, must not overlap.
        auto* d = static_cast<Impl*>(handle);
        if (!d->requests || size > kWorkMessageBytes || !d->requests->Write(size, data)) return LV2_WORKER_ERR_NO_SPACE;
        d->wake.fetch_add(1, std::memory_order_release);
        d->wake.notify_one();
        return LV2_WORKER_SUCCESS;
    }
    // Called by the plug-in from inside work(), on the worker thread, which is the only writer of
    // `responses`; Run reads them.
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
        auto* d = static_cast<Impl*>(handle);
        return size <= kWorkMessageBytes && d->responses->Write(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    }
    void WorkerLoop() {
        for (;;) {
            // The counter is read before the ring is emptied. If a request arrives after the last
            // Read, the counter no longer equals `seen` and the wait below returns at once; read
            // afterwards, that request could sit until the next wake-up.
            const std::uint32_t seen = wake.load(std::memory_order_acquire);
            std::uint32_t size = 0;
            while (requests->Read(workBuffer, &size))
                if (size) worker->work(lilv_instance_get_handle(instance), &Impl::Respond, this, size, workBuffer.data());
            // Checked after the ring is emptied, so requests already waiting at shutdown are
            // worked off before the thread ends.
            if (stopWorker.load(std::memory_order_acquire)) return;
            wake.wait(seen, std::memory_order_acquire);
        }
    }
    void StartWorker() {
        // Needs a live instance, since extension data is asked of it. Without a work function
        // `worker` stays null, no thread starts, ScheduleWork refuses and Run skips its worker
        // part.
        worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        if (!worker || !worker->work) {
            worker = nullptr;
            return;
        }
        requests = std::make_unique<MessageRing>(kWorkRingBytes);
        responses = std::make_unique<MessageRing>(kWorkRingBytes);
        workBuffer.assign(kWorkMessageBytes, 0);
        responseBuffer.assign(kWorkMessageBytes, 0);
        // Started last, because the thread uses the rings and the buffer at once.
        workerThread = std::thread([this] { WorkerLoop(); });
    }
    void StopWorker() {
        if (!workerThread.joinable()) return;
        // The flag is set before the counter is raised, so a thread woken by the change finds the
        // flag and returns.
        stopWorker.store(true, std::memory_order_release);
        wake.fetch_add(1, std::memory_order_release);
        wake.notify_one();
        workerThread.join();
    }

    // The state's port values: the control inputs, as floats.
    static const void* PortValueForState(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) {
        auto* d = static_cast<Impl*>(user);
        const int i = d->IndexOf(symbol ? symbol : "");
        *size = 0;
        *type = 0;
        if (i < 0) return nullptr;
        *size = sizeof(float);
        *type = Urid(LV2_ATOM__Float);
        // Taken from the atomic and not from the port's buffer, which the audio thread may be
        // writing: LV2 lets a state be saved while the plug-in runs.
        d->stateValues[std::size_t(i)] = d->shared[std::size_t(i)].load(std::memory_order_relaxed);
        return &d->stateValues[std::size_t(i)];
    }
    static void SetPortValueFromState(const char* symbol, void* user, const void* value, std::uint32_t size,
                                      std::uint32_t type) {
        auto* d = static_cast<Impl*>(user);
        const int i = d->IndexOf(symbol ? symbol : "");
        if (i < 0 || !value) return;
        float v = 0;
        // Float, double and 32-bit integer values are accepted when their size fits the type; any
        // other leaves the control as it is. The bytes are copied out, since the pointer need not
        // be aligned.
        if (type == Urid(LV2_ATOM__Float) && size == sizeof(float)) std::memcpy(&v, value, sizeof v);
        else if (type == Urid(LV2_ATOM__Double) && size == sizeof(double)) {
            double dv = 0;
            std::memcpy(&dv, value, sizeof dv);
            v = float(dv);
        } else if (type == Urid(LV2_ATOM__Int) && size == sizeof(std::int32_t)) {
            std::int32_t iv = 0;
            std::memcpy(&iv, value, sizeof iv);
            v = float(iv);
        } else
            return;
        // Reaches the plug-in's own buffer at the start of the next run, as a value set by an
        // editor does.
        d->shared[std::size_t(i)].store(v, std::memory_order_relaxed);
    }
    // Takes ownership of `state` and frees it whether or not it is applied. A state naming another
    // plug-in changes nothing and gives false, as does null. LV2 forbids restoring while any other
    // call on the same instance is under way, Run included.
    bool Restore(LilvState* state) {
        if (!state) return false;
        const LilvNode* of = lilv_state_get_plugin_uri(state);
        const bool ours = of && uri == lilv_node_as_uri(of);
        if (ours) lilv_state_restore(state, instance, &Impl::SetPortValueFromState, this, 0, features);
        lilv_state_free(state);
        return ours;
    }
};

// Builds an instance in a fixed order: checks, presets, options, port tables, the instance itself,
// its worker, port buffers, first event headers, activation. Null on failure, with the reason in
// `why` if given. Run handles at most maxBlock frames at a time, as the buffers are made for that
// many.
std::unique_ptr<Lv2Plugin> Lv2World::Instantiate(const std::string& uri, double rate, int maxBlock, int nominalBlock,
                                                  std::string* why) {
    Impl& w = *impl_;
    auto fail = [why](std::string text) -> std::unique_ptr<Lv2Plugin> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    const LilvPlugin* p = w.Find(uri);
    if (!p) return fail("no plug-in " + uri);
    if (!w.Connectable(p)) return fail(uri + " has a port of a kind the host does not know");
    const std::string missing = w.MissingFeature(p);
    if (!missing.empty()) return fail(uri + " needs the host feature " + missing);

    auto impl = std::make_unique<Lv2Plugin::Impl>();
    Lv2Plugin::Impl& d = *impl;
    d.uri = uri;
    d.rate = rate;
    d.maxBlock = maxBlock;
    d.world = w.world;
    d.plugin = p;
    // The presets that apply to it, by their labels.
    {
        OwnedNode presetClass(lilv_new_uri(w.world, LV2_PRESETS__Preset));
        OwnedNode labelNode(lilv_new_uri(w.world, "http://www.w3.org/2000/01/rdf-schema#label"));
        std::vector<std::pair<std::string, std::string>> found;  // label, URI
        LilvNodes* presets = lilv_plugin_get_related(p, presetClass.node);
        LILV_FOREACH (nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            // A preset's details usually lie in a file of their own that the manifest only refers
            // to; until it is loaded the label is unknown, and ApplyPreset later reads the same
            // data from the world.
            lilv_world_load_resource(w.world, preset);
            std::string label = lilv_node_as_uri(preset);
            if (LilvNode* l = lilv_world_get(w.world, preset, labelNode.node, nullptr)) {
                label = lilv_node_as_string(l);
                lilv_node_free(l);
            }
            found.emplace_back(label, lilv_node_as_uri(preset));
        }
        lilv_nodes_free(presets);
        // Sorted by label, then by URI where labels are equal. The two lists built from it stay in
        // step, so an index into the labels is also the one ApplyPreset takes.
        std::sort(found.begin(), found.end());
        for (auto& [label, presetUri] : found) {
            d.presetLabels.push_back(label);
            d.presetUris.push_back(presetUri);
        }
    }
    d.sequenceType = Urid(LV2_ATOM__Sequence);
    d.chunkType = Urid(LV2_ATOM__Chunk);
    d.midiType = Urid(LV2_MIDI__MidiEvent);
    d.rateValue = float(rate);
    d.maxBlockValue = maxBlock;
    d.nominalBlockValue = nominalBlock;
    const LV2_URID floatType = Urid(LV2_ATOM__Float), intType = Urid(LV2_ATOM__Int);
    d.options[0] = {LV2_OPTIONS_INSTANCE, 0, Urid(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &d.rateValue};
    d.options[1] = {LV2_OPTIONS_INSTANCE, 0, Urid(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType,
                    &d.minBlockValue};
    d.options[2] = {LV2_OPTIONS_INSTANCE, 0, Urid(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType,
                    &d.maxBlockValue};
    d.options[3] = {LV2_OPTIONS_INSTANCE, 0, Urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType,
                    &d.nominalBlockValue};
    // The all-zero entry ends the list, as LV2 options have no count.
    d.options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};

    const std::uint32_t count = lilv_plugin_get_num_ports(p);
    d.ports.resize(count);
    d.values.assign(count, 0.0f);
    std::vector<float> minimum(count), maximum(count), deflt(count);
    lilv_plugin_get_port_ranges_float(p, minimum.data(), maximum.data(), deflt.data());
    d.silence.assign(std::size_t(maxBlock), 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        d.ports[i].kind = w.KindOf(p, port);
        d.ports[i].symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
        float v = deflt[i];
        // A port without a default starts at its minimum, or at 0 when it has none either.
        if (std::isnan(v)) v = std::isnan(minimum[i]) ? 0.0f : minimum[i];
        d.values[i] = v;
        if (d.ports[i].kind == PortKind::ControlIn) {
            d.controlIns.push_back(i);
            d.controlPorts.push_back(w.DescribeControl(p, port, minimum[i], maximum[i], v));
        }
        if (d.ports[i].kind == PortKind::ControlOut) d.controlOuts.push_back(i);
    }
    d.shared = std::make_unique<std::atomic<float>[]>(count);
    // Filled before the instance exists, so a Control call or a state saved before the first run
    // already sees the defaults.
    for (std::uint32_t i = 0; i < count; ++i) d.shared[i].store(d.values[i], std::memory_order_relaxed);
    d.stateValues.assign(count, 0.0f);
    d.ui = w.UiOf(p);
    LilvInstance* instance = lilv_plugin_instantiate(p, rate, d.features);
    if (!instance) return fail(uri + " failed to instantiate");
    d.instance = instance;
    d.StartWorker();
    // Buffers are made once, before the first run, and stay where they are.
    std::size_t outputs = 0, atoms = 0, cvs = 0;
    for (const auto& port : d.ports) {
        outputs += port.kind == PortKind::AudioOut;
        atoms += port.kind == PortKind::AtomIn || port.kind == PortKind::AtomOut ||
                 (port.kind == PortKind::EventIn && d.events);
        cvs += port.kind == PortKind::Cv;
    }
    d.outputs.reserve(outputs);
    d.atomStores.reserve(atoms + count);
    d.cvs.reserve(cvs);
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (d.ports[i].kind) {
        case PortKind::AudioIn:
            d.audioIns.push_back(i);
            // Only a placeholder until Run connects the caller's buffers; it keeps the port from
            // being unconnected when the instance is activated.
            lilv_instance_connect_port(instance, i, d.silence.data());
            break;
        case PortKind::AudioOut:
            d.outputs.emplace_back(std::size_t(maxBlock), 0.0f);
            lilv_instance_connect_port(instance, i, d.outputs.back().data());
            break;
        case PortKind::ControlIn:
        case PortKind::ControlOut: lilv_instance_connect_port(instance, i, &d.values[i]); break;
        case PortKind::EventIn:
            // The first MIDI input gets the large buffer that AddMidi fills; only the editor's
            // atoms can reach a further one.
            if (!d.events) {
                d.eventStore.assign(kEventBufferBytes / 8, 0);
                d.events = reinterpret_cast<LV2_Atom_Sequence*>(d.eventStore.data());
                d.eventsIndex = i;
                lilv_instance_connect_port(instance, i, d.events);
                break;
            }
            [[fallthrough]];  // a second MIDI input gets an empty sequence
        case PortKind::AtomIn:
        case PortKind::AtomOut: {
            d.atomStores.emplace_back(kAtomBufferBytes / 8, 0);
            auto* atom = reinterpret_cast<LV2_Atom*>(d.atomStores.back().data());
            d.atoms.emplace_back(atom, d.ports[i].kind == PortKind::AtomOut ? PortKind::AtomOut : PortKind::AtomIn);
            // Kept in step with `atoms`: entry k of both belongs to the same port.
            d.atomIndex.push_back(i);
            lilv_instance_connect_port(instance, i, atom);
            break;
        }
        case PortKind::Cv:
            d.cvs.emplace_back(std::size_t(maxBlock), 0.0f);
            lilv_instance_connect_port(instance, i, d.cvs.back().data());
            break;
        case PortKind::Unconnected: lilv_instance_connect_port(instance, i, nullptr); break;
        }
    }
    auto made = std::make_unique<Lv2Plugin>(std::move(impl));
    // Gives each sequence a valid empty header before the first AddMidi or run; afterwards each
    // Run does this at its end.
    made->BeginEvents();
    lilv_instance_activate(instance);
    return made;
}

Lv2Plugin::Lv2Plugin(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The worker thread calls into the instance, so it is stopped and joined before the instance is
// deactivated and freed.
Lv2Plugin::~Lv2Plugin() {
    impl_->StopWorker();
    if (impl_->instance) {
        lilv_instance_deactivate(impl_->instance);
        lilv_instance_free(impl_->instance);
    }
}

const std::string& Lv2Plugin::Uri() const { return impl_->uri; }
double Lv2Plugin::Rate() const { return impl_->rate; }
const std::vector<Lv2ControlPort>& Lv2Plugin::ControlPorts() const { return impl_->controlPorts; }
const Lv2UiInfo& Lv2Plugin::Ui() const { return impl_->ui; }
bool Lv2Plugin::HasWorker() const { return impl_->worker != nullptr; }

// Unlike the setters' lookup this finds a port of any kind, so the index may be one that
// SetControlAt refuses.
int Lv2Plugin::PortIndex(const std::string& symbol) const {
    for (std::size_t i = 0; i < impl_->ports.size(); ++i)
        if (impl_->ports[i].symbol == symbol) return int(i);
    return -1;
}

// Stores the value as given, without holding it to the port's range; the plug-in sees it at its
// next run.
bool Lv2Plugin::SetControlAt(std::uint32_t index, float value) {
    Impl& d = *impl_;
    if (index >= d.ports.size() || d.ports[index].kind != PortKind::ControlIn) return false;
    d.shared[index].store(value, std::memory_order_relaxed);
    return true;
}

std::uint32_t Lv2Plugin::PortCount() const { return std::uint32_t(impl_->ports.size()); }

// An input gives the value last set, even before a run has taken it; an output gives what it held
// at the end of the last run.
bool Lv2Plugin::ControlAt(std::uint32_t index, float* value) const {
    const Impl& d = *impl_;
    if (index >= d.ports.size() || !value) return false;
    if (d.ports[index].kind != PortKind::ControlIn && d.ports[index].kind != PortKind::ControlOut) return false;
    *value = d.shared[index].load(std::memory_order_relaxed);
    return true;
}

// Empties the event buffers for the next run and then puts the editor's waiting atoms in. Anything
// added by AddMidi before this call is lost, so MIDI for a block is added after the previous Run
// and before the next.
void Lv2Plugin::BeginEvents() {
    Impl& d = *impl_;
    if (d.events) {
        d.events->atom.type = d.sequenceType;
        d.events->atom.size = sizeof(LV2_Atom_Sequence_Body);
        d.events->body.unit = 0;
        d.events->body.pad = 0;
    }
    for (auto& [atom, kind] : d.atoms) {
        // LV2 has the host announce an output's room this way: a chunk whose size is the space
        // after the header, 8192 - 8 = 8184 bytes. The plug-in overwrites it with its sequence, so
        // the header must be renewed before each run.
        if (kind == PortKind::AtomOut) {
            atom->type = d.chunkType;
            atom->size = std::uint32_t(kAtomBufferBytes - sizeof(LV2_Atom));
        } else {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atom);
            seq->atom.type = d.sequenceType;
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->body.unit = 0;
            seq->body.pad = 0;
        }
    }
    // An editor's messages for the atom inputs, at the first frame of the next run: each is the
    // port index and a pad (8 bytes), then the event (its frame 0, its atom).
    std::uint32_t size = 0;
    while (d.toPlugin.Read(d.uiMessage, &size)) {
        if (size < 8 + sizeof(LV2_Atom_Event)) continue;
        std::uint32_t index = 0;
        std::memcpy(&index, d.uiMessage.data(), sizeof index);
        auto* event = reinterpret_cast<LV2_Atom_Event*>(d.uiMessage.data() + 8);
        // The lengths must agree, as the append copies by the event's own size. A 3-byte body
        // makes a 16-byte event header plus 3, so 19, and a message of 27 bytes.
        if (sizeof(LV2_Atom_Event) + event->body.size != size - 8) continue;
        LV2_Atom_Sequence* seq = nullptr;
        std::uint32_t capacity = 0;
        if (d.events && index == d.eventsIndex) {
            seq = d.events;
            // The append compares this with atom.size, which does not count the atom's own header,
            // so the header is left out here too.
            capacity = std::uint32_t(kEventBufferBytes - sizeof(LV2_Atom));
        }
        for (std::size_t k = 0; !seq && k < d.atoms.size(); ++k)
            if (d.atomIndex[k] == index && d.atoms[k].second == PortKind::AtomIn) {
                seq = reinterpret_cast<LV2_Atom_Sequence*>(d.atoms[k].first);
                capacity = std::uint32_t(kAtomBufferBytes - sizeof(LV2_Atom));
            }
        if (seq) lv2_atom_sequence_append_event(seq, capacity, event);
    }
}

// Queues one whole atom for an atom or MIDI input, from the one thread that writes this ring.
// False for another kind of port, a size that does not match the atom's header, or a full ring.
bool Lv2Plugin::PostAtom(std::uint32_t index, const void* atom, std::uint32_t size) {
    Impl& d = *impl_;
    if (index >= d.ports.size() || !atom || size < sizeof(LV2_Atom)) return false;
    const PortKind kind = d.ports[index].kind;
    if (kind != PortKind::EventIn && kind != PortKind::AtomIn) return false;
    LV2_Atom head{};
    std::memcpy(&head, atom, sizeof head);
    // The message adds 16 bytes, the padded index and the frame, and must fit the 8192-byte buffer
    // BeginEvents reads into, so the largest atom is 8176 bytes, header included.
    if (sizeof(LV2_Atom) + std::size_t(head.size) != size || 8 + sizeof(std::int64_t) + size > kAtomBufferBytes) return false;
    // Laid out so that an LV2_Atom_Event starts at byte 8; the zeros already there serve as the
    // pad and as frame 0.
    std::vector<std::uint8_t> message(8 + sizeof(std::int64_t) + size, 0);
    std::memcpy(message.data(), &index, sizeof index);
    std::memcpy(message.data() + 8 + sizeof(std::int64_t), atom, size);  // at frame 0
    return d.toPlugin.Write(std::uint32_t(message.size()), message.data());
}

// Takes effect from a run that sees the flag; atoms already in the ring stay there for TakeAtom
// after listening ends.
void Lv2Plugin::ListenToOutputs(bool listen) { impl_->listening.store(listen, std::memory_order_relaxed); }

// Hands over one atom per call, so a caller repeats it until it gives false. It allocates, so it
// belongs on the listening thread, not the audio one.
bool Lv2Plugin::TakeAtom(std::uint32_t* index, std::vector<std::uint8_t>* atom) {
    Impl& d = *impl_;
    std::vector<std::uint8_t> message(8 + kAtomBufferBytes);
    std::uint32_t size = 0;
    while (d.fromPlugin.Read(message, &size)) {
        if (size < 8 + sizeof(LV2_Atom)) continue;
        if (index) std::memcpy(index, message.data(), sizeof *index);
        if (atom) atom->assign(message.begin() + 8, message.begin() + long(size));
        return true;
    }
    return false;
}

// Appends to the coming block's events without sorting them, and LV2 wants a sequence in time
// order, so calls must come with rising or equal frames. False without a MIDI input, for a byte
// that is no status, and when the buffer is full.
bool Lv2Plugin::AddMidi(std::uint32_t frame, const std::uint8_t bytes[3]) {
    Impl& d = *impl_;
    if (!d.events) return false;
    // The message's length by its status: program change and channel pressure carry one data
    // byte; other system messages than the three-byte song position are left out.
    std::uint32_t size = 3;
    const std::uint8_t kind = bytes[0] & 0xF0;
    if (bytes[0] < 0x80) return false;
    // 0xC5 (program change on channel 6) has the kind 0xC0 and so 2 bytes, while 0x95 (note on)
    // keeps 3.
    if (kind == 0xC0 || kind == 0xD0) size = 2;
    if (kind == 0xF0) return false;
    // The message bytes must follow the event header directly in memory, because the append copies
    // both as one block.
    struct {
        LV2_Atom_Event event;
        std::uint8_t message[8];
    } item{};
    item.event.time.frames = frame;
    item.event.body.type = d.midiType;
    item.event.body.size = size;
    std::memcpy(item.message, bytes, size);
    // A message takes 16 + 3 bytes, padded to 24. Of the 32760 bytes the sequence has, 8 are its
    // body header, so 1364 messages fit and the next one is refused.
    return lv2_atom_sequence_append_event(d.events, std::uint32_t(kEventBufferBytes - sizeof(LV2_Atom)), &item.event) !=
           nullptr;
}

// One block: connect the inputs, take in the controls, run, put out the control outputs and atoms,
// deliver the worker's answers, then clear the events. The input buffers must hold `frames`
// samples until it returns.
void Lv2Plugin::Run(int frames, const float* inLeft, const float* inRight) {
    Impl& d = *impl_;
    // More frames than maxBlock are cut to it, since the output buffers are no longer than that;
    // the caller gets only that many.
    frames = std::clamp(frames, 0, d.maxBlock);
    for (std::size_t k = 0; k < d.audioIns.size(); ++k) {
        // The first audio input gets the left channel, the second the right, or the left again for
        // a mono source; further inputs, and a null left channel, get silence.
        const float* in = k == 0 ? inLeft : k == 1 ? (inRight ? inRight : inLeft) : nullptr;
        lilv_instance_connect_port(d.instance, d.audioIns[k], const_cast<float*>(in ? in : d.silence.data()));
    }
    for (const std::uint32_t i : d.controlIns) d.values[i] = d.shared[i].load(std::memory_order_relaxed);
    // With no frames the plug-in is not run, but answers from the worker are still delivered and
    // the events cleared.
    if (frames > 0) lilv_instance_run(d.instance, std::uint32_t(frames));
    for (const std::uint32_t i : d.controlOuts) d.shared[i].store(d.values[i], std::memory_order_relaxed);
    // The atom outputs' events for an editor that listens (what does not fit its ring is lost).
    if (d.listening.load(std::memory_order_relaxed))
        for (std::size_t k = 0; k < d.atoms.size(); ++k) {
            if (d.atoms[k].second != PortKind::AtomOut) continue;
            const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(d.atoms[k].first);
            // An output the plug-in did not write still has the chunk type set by BeginEvents and
            // is passed over. The size check keeps the walk through the events inside the buffer.
            if (seq->atom.type != d.sequenceType || seq->atom.size > kAtomBufferBytes - sizeof(LV2_Atom)) continue;
            const std::uint32_t head[2] = {d.atomIndex[k], 0};
            LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
                d.fromPlugin.Write(sizeof head, head, std::uint32_t(sizeof(LV2_Atom) + ev->body.size), &ev->body);
            }
        }
    if (d.worker) {
        std::uint32_t size = 0;
        LV2_Handle handle = lilv_instance_get_handle(d.instance);
        // LV2 has the answers handed over on the thread that runs the plug-in, after its run and
        // before end_run, so its work_response needs no lock against run.
        while (d.responses->Read(d.responseBuffer, &size))
            if (size && d.worker->work_response) d.worker->work_response(handle, size, d.responseBuffer.data());
        if (d.worker->end_run) d.worker->end_run(handle);
    }
    BeginEvents();
}

// The channel is held to those there are: with one output, channels 0 and 1 give the same buffer,
// and -1 gives the first. A plug-in without audio outputs gives the silent buffer, so the result
// is never null.
const float* Lv2Plugin::Output(int channel) const {
    const Impl& d = *impl_;
    if (d.outputs.empty()) return d.silence.data();
    return d.outputs[std::min<std::size_t>(std::size_t(std::max(channel, 0)), d.outputs.size() - 1)].data();
}

int Lv2Plugin::AudioOutputs() const { return int(impl_->outputs.size()); }

// Goes by symbol, which LV2 keeps stable for a port, and changes only control inputs; the plug-in
// sees the value at its next run.
bool Lv2Plugin::SetControl(const std::string& symbol, float value) {
    const int i = impl_->IndexOf(symbol);
    if (i < 0) return false;
    impl_->shared[std::size_t(i)].store(value, std::memory_order_relaxed);
    return true;
}

bool Lv2Plugin::Control(const std::string& symbol, float* value) const {
    const int i = impl_->IndexOf(symbol);
    if (i < 0 || !value) return false;
    *value = impl_->shared[std::size_t(i)].load(std::memory_order_relaxed);
    return true;
}

// Matches ports by symbol, not by index, so the two may be different plug-ins; a symbol this one
// lacks is ignored.
void Lv2Plugin::CopyControlsFrom(const Lv2Plugin& other) {
    for (std::size_t i = 0; i < other.impl_->ports.size(); ++i)
        if (other.impl_->ports[i].kind == PortKind::ControlIn)
            SetControl(other.impl_->ports[i].symbol, other.impl_->shared[i].load(std::memory_order_relaxed));
}

// Gathers the plug-in's own state and, through PortValueForState, its control inputs, and returns
// them as text, or an empty string when either step fails. The URI given names the state inside
// that text.
std::string Lv2Plugin::SaveState() {
    Impl& d = *impl_;
    LilvState* state = lilv_state_new_from_instance(d.plugin, d.instance, &d.map, nullptr, nullptr, nullptr, nullptr,
                                                    &Impl::PortValueForState, &d,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, d.features);
    if (!state) return {};
    std::string text;
    if (char* written = lilv_state_to_string(d.world, &d.map, &d.unmap, state, "urn:zelmarin:state", nullptr)) {
        text = written;
        lilv_free(written);
    }
    lilv_state_free(state);
    return text;
}

bool Lv2Plugin::RestoreState(const std::string& text) {
    Impl& d = *impl_;
    // A NUL inside the text would end it early at c_str and leave a partial state to be parsed, so
    // such a text is refused whole.
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    return d.Restore(lilv_state_new_from_string(d.world, &d.map, text.c_str()));
}

const std::vector<std::string>& Lv2Plugin::PresetLabels() const { return impl_->presetLabels; }

// The index counts in PresetLabels order. The preset was loaded into the world by Instantiate, so
// its state can be made from there; its port values reach the plug-in at the next run.
bool Lv2Plugin::ApplyPreset(int index) {
    Impl& d = *impl_;
    if (index < 0 || index >= int(d.presetUris.size())) return false;
    OwnedNode preset(lilv_new_uri(d.world, d.presetUris[std::size_t(index)].c_str()));
    return d.Restore(lilv_state_new_from_world(d.world, &d.map, preset.node));
}

}  // namespace fw::audio::lv2
