/*
 * Keeps the instrument and effect slots in one static state object and turns slot operations into
 * opcodes sent through the installed engine link. Changes to the instrument slots are followed by
 * a rewrite of the atomic route words, the part of the state that sending threads read; the slots
 * themselves belong to the user-interface thread. Without an engine link an opcode call fails with
 * -1, while missing application hooks are skipped. Preset names wait until somebody looks at them
 * after a load. Editor windows hold no slot pointer: they ask the rack which slot names them.
 */
#include "platform/PlugInRack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "framework/CodePage.h"
#include "framework/Menu.h"
#include "framework/StringTable.h"
#include "framework/Window.h"

namespace {

using fw::audio::EngineWord;
using fw::audio::PlugInRecord;
namespace op = fw::audio;

constexpr UINT kRemoveString = 6806;

// The rack's state: one for the program.
struct RackState {
    RackLinks links;
    int instrumentCount = 0, effectCount = 0;
    PlugInSlot instruments[PlugInTable::kMaxInstruments];
    PlugInSlot effects[PlugInTable::kMaxEffects];
    // The meters' last values and texts.
    double cpu = -1, disk = -1;
    int fileSize = -1;
    std::string meterTexts[3];
    double faders[2] = {0, 0};
    // The route of each instrument port 2000 + n: 0 for none, else the engine slot number + 1,
    // and the top bit set while muted (PlugInTable::RouteOfPort).
    std::atomic<std::uint32_t> routes[PlugInTable::kMaxInstruments] = {};
};

// A function-local static is built at the first call, so the rack exists for whichever caller
// comes first. Nothing that runs while the slots are being constructed may call this, or it would
// re-enter its own initialisation.
RackState& Rack() {
    static RackState rack;
    return rack;
}

constexpr std::uint32_t kRouteMuted = 0x80000000u;

// The routes made anew from the instrument slots (the first slot on a port gives its route, as
// IndexOfPort finds it); only the words that change are written.
void UpdateRoutes() {
    RackState& r = Rack();
    std::uint32_t routes[PlugInTable::kMaxInstruments] = {};
    // Walking backwards lets the lowest index write last, which is how it wins a shared port.
    for (int i = r.instrumentCount - 1; i >= 0; --i) {
        const PlugInSlot& slot = r.instruments[i];
        const int n = slot.GetPortId() - kFirstInstrumentPort;
        // A route word has 31 bits for the engine slot number + 1; a number that would spill into
        // the mute bit gets no route, and neither does a port outside 2000 to 2255.
        if (n < 0 || n >= PlugInTable::kMaxInstruments || slot.GetEngineHandle() >= kRouteMuted - 1) continue;
        // The + 1 keeps engine slot 0 apart from "no route". Engine slot 3 on port 2002 gives
        // routes[2] = 4, or 0x80000004 when muted.
        routes[n] = (slot.GetEngineHandle() + 1) | (slot.IsMuted() ? kRouteMuted : 0);
    }
    // The new words are complete before the first store, so a reader does not see a route that
    // stays valid drop to 0 during the remake.
    for (int n = 0; n < PlugInTable::kMaxInstruments; ++n)
        if (r.routes[n].load(std::memory_order_relaxed) != routes[n]) r.routes[n].store(routes[n], std::memory_order_release);
}

// A slot of the rack's instruments changed what its route holds.
void SlotChanged(const PlugInSlot* slot) {
    const RackState& r = Rack();
    // std::less orders even unrelated pointers, which the built-in comparison does not promise.
    // The test is needed because the setters also run on effect slots and on local copies, which
    // have no route.
    const std::less<const PlugInSlot*> before;
    if (!before(slot, r.instruments) && before(slot, r.instruments + PlugInTable::kMaxInstruments)) UpdateRoutes();
}

int CallEngine(int code, EngineWord a1 = 0, EngineWord a2 = 0, EngineWord a3 = 0, EngineWord a4 = 0) {
    // Callers take 0 as success, so the -1 for a missing link reads as a failed call.
    const RackLinks& l = Rack().links;
    return l.engine ? l.engine(code, a1, a2, a3, a4) : -1;
}

bool EngineOpen() { return Rack().links.engineOpen && Rack().links.engineOpen(); }

void Changed() {
    if (Rack().links.changed) Rack().links.changed();
}

void Retarget(int from, int to) {
    if (from != to && Rack().links.retargetPort) Rack().links.retargetPort(from, to);
}

// Holds the song's sends for a scope (RackLinks::holdSends).
class SendHold {
public:
    // The hook is remembered, so the release goes to the same function that took the hold even if
    // the links are replaced in between. Copying is deleted because a copy would release a second
    // time.
    SendHold() : hold_(Rack().links.holdSends) {
        if (hold_) hold_(true);
    }
    ~SendHold() {
        if (hold_) hold_(false);
    }
    SendHold(const SendHold&) = delete;
    SendHold& operator=(const SendHold&) = delete;

private:
    void (*hold_)(bool);
};

// The lowest engine slot number no slot of the kind holds.
EngineHandle FreeEngineSlot(const PlugInSlot* slots, int count) {
    EngineHandle n = 0;
    for (int i = 0; i < count; ++i)
        if (slots[i].GetEngineHandle() == n) {
            // An earlier slot may hold the next number, so the scan starts over; -1 becomes 0 at
            // the loop's ++i. With numbers 1 and 0 held, 0 matches at index 1, then 1 matches at
            // index 0, and the result is 2.
            ++n;
            i = -1;
        }
    return n;
}

// first + the engine slot, unless another slot of the kind holds that port (after a removal
// renumbered the ports): then the lowest free port from first.
int FreePort(const PlugInSlot* slots, int count, int skip, int first, EngineHandle engineSlot) {
    const auto held = [&](int port) {
        for (int i = 0; i < count; ++i)
            if (i != skip && slots[i].GetPortId() == port) return true;
        return false;
    };
    // Example: engine slots 0, 1, 2 sit on ports 2000 to 2002 and the first is removed, leaving 1
    // and 2 on ports 2000 and 2001. The next instrument gets engine slot 0, finds 2000 held, and
    // takes 2002.
    if (!held(first + int(engineSlot))) return first + int(engineSlot);
    int port = first;
    while (held(port)) ++port;
    return port;
}

bool AddTo(PlugInSlot* slots, int& count, int limit, int firstPort, int index, const PlugInRecord& record) {
    // With three slots, index 1 replaces while 3, 7 and -1 all append at index 3. The limit is
    // tested for appending only, so a full rack still accepts a replacement.
    const bool append = index >= count || index < 0;
    if (append && count >= limit) return false;
    // The slot is prepared as a local copy, whose setters leave the routes alone; plain assignment
    // into the array does not touch them either, hence the explicit UpdateRoutes below.
    PlugInSlot added(record);
    if (append) {
        index = count;
        added.SetEngineHandle(FreeEngineSlot(slots, count));
    } else {
        added.SetEngineHandle(slots[index].GetEngineHandle());
        // Old and new plug-in share one engine slot number, so the old one must be unloaded before
        // Open loads the new one.
        slots[index].Close();
    }
    added.SetMuted(false);
    added.Open();
    added.SetPortId(FreePort(slots, count, append ? -1 : index, firstPort, added.GetEngineHandle()));
    slots[index] = added;
    if (append) ++count;
    UpdateRoutes();
    Changed();
    return true;
}

// Closes the slots of a kind from index n on.
void CloseFrom(PlugInSlot* slots, int& count, int n) {
    // Closing from the end leaves the remaining slots contiguous at their old indexes. A negative
    // n counts as 0 and empties the array.
    while (count > std::max(n, 0)) {
        --count;
        slots[count].Close();
        slots[count] = PlugInSlot();
    }
    UpdateRoutes();
}

std::string FormatMeter(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void ShowMeter(int which, const std::string& text) {
    // The text is kept even when no hook is installed, so MeterText can still return it.
    Rack().meterTexts[which] = text;
    if (Rack().links.showMeter) Rack().links.showMeter(which, text.c_str());
}

}  // namespace

// --- one slot ----------------------------------------------------------------------------------

namespace {

// A plug-in's editor window: the engine fills it; after it moved or changed size, and as it
// closes, its rectangle goes into the slot whose window it is.
class PlugInEditorWindow : public CWnd {
protected:
    void OnMove(int x, int y) override {
        CWnd::OnMove(x, y);
        Store();
    }
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        // The engine's editor fills the window.
        for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
            child->MoveWindow(0, 0, cx, cy);
        Store();
    }
    // The rectangle must be stored before the slot forgets the window, since Store finds the slot
    // through that very pointer. The loop clears every rack slot that names the window, as copies
    // share the handle.
    void OnDestroy() override {
        Store();
        while (PlugInSlot* slot = PlugInTable::SlotOfEditor(this)) slot->ForgetEditor();
        CWnd::OnDestroy();
    }
    // The object deletes itself once its window is gone, so it must be made with new and its
    // pointer must not be used after DestroyWindow.
    void PostNcDestroy() override { delete this; }

private:
    void Store() {
        PlugInSlot* slot = PlugInTable::SlotOfEditor(this);
        // Moves and sizes that arrive while OpenEditor is still making the window find no slot,
        // because editor_ is set only at the end; the stored rectangle then stays as it was.
        if (!slot || !IsWindow()) return;
        // The rectangle the window is made at again (its frame aside).
        WINDOWPLACEMENT placement{};
        if (!GetWindowPlacement(&placement)) return;
        // The normal position is the restored one, so a minimised or maximised state does not get
        // stored as the rectangle.
        const RECT& r = placement.rcNormalPosition;
        slot->SetEditorRect(int(r.left), int(r.top), int(r.right), int(r.bottom));
    }
};

}  // namespace

PlugInSlot::PlugInSlot(const PlugInRecord& record) : record_(record) { Init(); }

PlugInSlot::PlugInSlot(const PlugInSlot& other) { *this = other; }

// Copies the engine slot number, the opened flag and the window handle without loading or opening
// anything: both objects then name the same instance. The routes are not remade here, so code that
// assigns into the instrument array must call UpdateRoutes itself. There is no closing destructor
// either; a copy can go out of scope without unloading the plug-in.
PlugInSlot& PlugInSlot::operator=(const PlugInSlot& other) {
    if (this == &other) return *this;
    record_ = other.record_;
    engineSlot_ = other.engineSlot_;
    currentPreset_ = other.currentPreset_;
    portId_ = other.portId_;
    presetCount_ = other.presetCount_;
    presetsDue_ = other.presetsDue_;
    muted_ = other.muted_;
    flag2_ = other.flag2_;
    opened_ = other.opened_;
    std::memcpy(rect_, other.rect_, sizeof rect_);
    editor_ = other.editor_;
    presets_ = other.presets_;
    return *this;
}

void PlugInSlot::SetPortId(int port) {
    portId_ = port;
    SlotChanged(this);
}

void PlugInSlot::SetEngineHandle(EngineHandle slot) {
    engineSlot_ = slot;
    SlotChanged(this);
}

void PlugInSlot::SetMuted(bool muted) {
    muted_ = muted;
    SlotChanged(this);
}

// Writes the fields directly instead of through the setters, so it never remakes the routes. The
// record and the port are left as they are.
void PlugInSlot::Init() {
    engineSlot_ = 0;
    currentPreset_ = -1;
    muted_ = false;
    flag2_ = opened_ = presetsDue_ = false;
    SetEditorRect(50, 50, 1024, 1024);
    editor_ = nullptr;
    presets_.clear();
    presetCount_ = 0;
}

void PlugInSlot::Release() {
    if (CWnd* window = editor_) {
        // Cleared before the window goes, so that its OnDestroy no longer finds this slot and does
        // not write a rectangle into it.
        editor_ = nullptr;
        window->DestroyWindow();
    }
    presetsDue_ = false;
    presetCount_ = 0;
    presets_.clear();
    // clear alone keeps the vector's capacity; this asks for the memory back.
    presets_.shrink_to_fit();
}

void PlugInSlot::SetEditorRect(int left, int top, int right, int bottom) {
    rect_[0] = left;
    rect_[1] = top;
    rect_[2] = right;
    rect_[3] = bottom;
}

void PlugInSlot::GetDisplayName(int index, char* text, std::size_t size) const {
    fw::CopyText(text, size, DisplayName(index));
}

std::string PlugInSlot::DisplayName(int index) const { return std::string(record_.name) + " " + std::to_string(index + 1); }

bool PlugInSlot::Open() {
    if (opened_) return true;
    const int code = IsInstrument() ? op::kOpLoadInstrument : op::kOpLoadEffect;
    const int result = CallEngine(code, 0, 0, EngineWord(record_.id), EngineWord(engineSlot_));
    opened_ = true;
    // The names are only marked as due here; Presets asks the engine for them later.
    presetsDue_ = true;
    return result == 0;
}

bool PlugInSlot::Close() {
    opened_ = false;
    const int code = IsInstrument() ? op::kOpUnloadInstrument : op::kOpUnloadEffect;
    // The engine is addressed by the same id and slot number that Open used, so neither may change
    // while the plug-in is loaded.
    const int result = CallEngine(code, 0, 0, EngineWord(record_.id), EngineWord(engineSlot_));
    Release();
    return result == 0;
}

bool PlugInSlot::OpenEditor(int index) {
    if (!HasEditor()) return false;
    if (editor_ && editor_->IsWindow()) {
        editor_->ShowWindow(SW_SHOWNORMAL);
        editor_->BringWindowToTop();
        return true;
    }
    auto* window = new PlugInEditorWindow;
    const RECT at{rect_[0], rect_[1], rect_[2], rect_[3]};
    if (!window->Create(nullptr, fw::FromUtf8(DisplayName(index)).c_str(), WS_CAPTION | WS_SYSMENU, at, nullptr, 0)) {
        delete window;
        return false;
    }
    const int code = IsInstrument() ? op::kOpInstrumentEditor : op::kOpEffectEditor;
    // The engine gets the window object as its first argument and fills it before it is shown. A
    // refusal leaves editor_ null, so the next call starts afresh.
    if (CallEngine(code, EngineWord(window), 0, EngineWord(record_.id), EngineWord(engineSlot_)) != 0) {
        window->DestroyWindow();  // deletes it
        return false;
    }
    editor_ = window;
    window->ShowWindow(SW_SHOW);
    return true;
}

int PlugInSlot::GetPresetCount() const {
    Presets();
    return presetCount_;
}

const std::vector<fw::audio::PresetName>& PlugInSlot::Presets() const {
    // The fetch changes members behind a const method, so a slot object itself must not be
    // declared const. The returned reference is good until the slot is fetched again, released or
    // assigned.
    if (presetsDue_) const_cast<PlugInSlot*>(this)->FetchPresetNames();
    return presets_;
}

int PlugInSlot::FetchPresetNames() {
    // Cleared before anything can fail, so a failed fetch is not repeated at each look; the next
    // load marks the names as due again.
    presetsDue_ = false;
    if (!EngineOpen()) return -1;
    const int code = IsInstrument() ? op::kOpInstrumentPresets : op::kOpEffectPresets;
    // Two calls with the same opcode: the first passes no array and gets the count, the second
    // passes an array of that size to be filled. If either fails, the names and count held so far
    // stay.
    std::int32_t count = 0;
    if (CallEngine(code, 0, EngineWord(&count), EngineWord(record_.id), EngineWord(engineSlot_)) == 0 && count > 0) {
        std::vector<fw::audio::PresetName> names(static_cast<std::size_t>(count));
        std::int32_t filled = count;
        if (CallEngine(code, EngineWord(names.data()), EngineWord(&filled), EngineWord(record_.id),
                       EngineWord(engineSlot_)) == 0) {
            // Forces a terminator into the last byte, so a name that fills its whole field can
            // still be read as a C string.
            for (auto& n : names) n.name[sizeof n.name - 1] = 0;
            presets_ = std::move(names);
            presetCount_ = count;
        }
    }
    return presetCount_;
}

bool PlugInSlot::GetCurrentPresetName(std::string& name) const {
    name.clear();
    // Calling Presets here also does any due fetch, which is why presets_ can be read directly on
    // the next line.
    if (currentPreset_ < 0 || currentPreset_ >= int(Presets().size())) return false;
    name = presets_[std::size_t(currentPreset_)].name;
    return true;
}

void PlugInSlot::SelectPreset() {
    const int code = IsInstrument() ? op::kOpSelectInstrumentPreset : op::kOpSelectEffectPreset;
    // The engine takes the index by address; -1, meaning no preset, is sent like any other value.
    std::int32_t index = currentPreset_;
    CallEngine(code, EngineWord(&index), 0, EngineWord(record_.id), EngineWord(engineSlot_));
}

bool PlugInSlot::LoadState(const void* chunk, std::uint32_t length) {
    if (!opened_) Open();
    const int code = IsInstrument() ? op::kOpSetInstrumentState : op::kOpSetEffectState;
    std::uint32_t size = length;
    return CallEngine(code, EngineWord(chunk), EngineWord(&size), EngineWord(record_.id), EngineWord(engineSlot_)) == 0;
}

bool PlugInSlot::GetState(const std::uint8_t** chunk, std::uint32_t* length) const {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    const int code = IsInstrument() ? op::kOpGetInstrumentState : op::kOpGetEffectState;
    const bool ok =
        CallEngine(code, EngineWord(&bytes), EngineWord(&size), EngineWord(record_.id), EngineWord(engineSlot_)) == 0;
    // On failure the caller gets null and 0 rather than stale values. Either output pointer may be
    // null, and a success without bytes reports length 0.
    if (chunk) *chunk = ok ? bytes : nullptr;
    if (length) *length = ok && bytes ? size : 0;
    return ok;
}

// --- the rack ----------------------------------------------------------------------------------

void PlugInTable::SetEngineLink(decltype(RackLinks::engine) engine, bool (*engineOpen)()) {
    Rack().links.engine = engine;
    Rack().links.engineOpen = engineOpen;
}

void PlugInTable::SetAppLinks(void (*retargetPort)(int, int), void (*changed)(), void (*showMeter)(int, const char*),
                              void (*holdSends)(bool)) {
    Rack().links.retargetPort = retargetPort;
    Rack().links.holdSends = holdSends;
    Rack().links.changed = changed;
    Rack().links.showMeter = showMeter;
}

const RackLinks& PlugInTable::Links() { return Rack().links; }

int PlugInTable::GetCount() { return Rack().instrumentCount; }
int PlugInTable::GetEffectCount() { return Rack().effectCount; }

// The pointer names a place in the array, not a plug-in: after a removal the same address holds
// the next instrument, so it should not be kept across rack changes.
PlugInSlot* PlugInTable::GetSlot(int index) {
    return index >= 0 && index < Rack().instrumentCount ? &Rack().instruments[index] : nullptr;
}

PlugInSlot* PlugInTable::GetEffect(int index) {
    return index >= 0 && index < Rack().effectCount ? &Rack().effects[index] : nullptr;
}

void PlugInTable::CloseAll() {
    CloseInstrumentsFrom(0);
    CloseEffectsFrom(0);
}

bool PlugInTable::AddInstrument(int index, const PlugInRecord& record) {
    RackState& r = Rack();
    return AddTo(r.instruments, r.instrumentCount, kMaxInstruments, kFirstInstrumentPort, index, record);
}

bool PlugInTable::AddEffect(int index, const PlugInRecord& record) {
    RackState& r = Rack();
    return AddTo(r.effects, r.effectCount, kMaxEffects, kFirstEffectPort, index, record);
}

PlugInSlot* PlugInTable::SlotOfEditor(const CWnd* window) {
    if (!window) return nullptr;
    RackState& r = Rack();
    for (int i = 0; i < r.instrumentCount; ++i)
        if (r.instruments[i].EditorWindow() == window) return &r.instruments[i];
    for (int i = 0; i < r.effectCount; ++i)
        if (r.effects[i].EditorWindow() == window) return &r.effects[i];
    return nullptr;
}

void PlugInTable::RemoveInstrument(int index) {
    RackState& r = Rack();
    if (index < 0 || index >= r.instrumentCount) return;
    --r.instrumentCount;
    // The copy keeps the old port for the Retarget call below, by which time the shift has
    // overwritten the slot or reset it.
    PlugInSlot removed = r.instruments[index];
    r.instruments[index].Close();
    for (int i = index; i < r.instrumentCount; ++i) r.instruments[i] = r.instruments[i + 1];
    r.instruments[r.instrumentCount] = PlugInSlot();
    {
        // Until the routes and the performer agree again no tick sends: a note-off sent between
        // a slot's new route and the performer's move would reach another instrument, or none.
        const SendHold hold;
        Retarget(removed.GetPortId(), -1);
        // Going upwards matters. With ports 2000, 2001, 2002 and the first removed, 2001 moves to
        // 2000 before 2002 moves to 2001; the other way round, the tracks of both would meet on
        // 2001 and end up together on 2000.
        for (int i = index; i < r.instrumentCount; ++i) {
            const int old = r.instruments[i].GetPortId();
            r.instruments[i].SetPortId(kFirstInstrumentPort + i);
            Retarget(old, kFirstInstrumentPort + i);
        }
        // SetPortId already remakes the routes for each moved slot, but when the last instrument
        // is removed the loop does not run and this call alone drops its route.
        UpdateRoutes();
    }
    Changed();
}

void PlugInTable::RemoveEffect(int index) {
    RackState& r = Rack();
    if (index < 0 || index >= r.effectCount) return;
    r.effects[index].Close();
    --r.effectCount;
    // Unlike instruments, the remaining effects keep their ports when they move down, and no route
    // or track has to follow.
    for (int i = index; i < r.effectCount; ++i) r.effects[i] = r.effects[i + 1];
    r.effects[r.effectCount] = PlugInSlot();
    Changed();
}

void PlugInTable::CloseInstrumentsFrom(int n) { CloseFrom(Rack().instruments, Rack().instrumentCount, n); }

void PlugInTable::CloseEffectsFrom(int n) { CloseFrom(Rack().effects, Rack().effectCount, n); }

// Any value of which other than 0 selects the second fader.
double PlugInTable::GetFaderValue(int which) { return Rack().faders[which == 0 ? 0 : 1]; }

void PlugInTable::SetFaderValue(int which, double db) { Rack().faders[which == 0 ? 0 : 1] = db; }

void PlugInTable::NotifyChanged() { Changed(); }

// Reads the slots themselves, so it is for the user-interface thread; HasPort shares that limit.
int PlugInTable::IndexOfPort(int portId) {
    const RackState& r = Rack();
    for (int i = 0; i < r.instrumentCount; ++i)
        if (r.instruments[i].GetPortId() == portId) return i;
    return -1;
}

bool PlugInTable::RouteOfPort(int portId, EngineHandle* engineSlot, bool* muted) {
    const int n = portId - kFirstInstrumentPort;
    if (n < 0 || n >= kMaxInstruments) return false;
    // One load yields slot number and mute together, so they belong to the same update. The
    // acquire pairs with the release store in UpdateRoutes.
    const std::uint32_t route = Rack().routes[n].load(std::memory_order_acquire);
    if (route == 0) return false;
    // Undoes the packing: 0x80000004 gives engine slot 3, muted.
    if (engineSlot) *engineSlot = (route & ~kRouteMuted) - 1;
    if (muted) *muted = (route & kRouteMuted) != 0;
    return true;
}

bool PlugInTable::HasPort(int portId) { return IndexOfPort(portId) >= 0; }

int PlugInTable::FindPortByName(const char* text) {
    if (!text) return -1;
    const RackState& r = Rack();
    for (int i = 0; i < r.instrumentCount; ++i) {
        const PlugInSlot& s = r.instruments[i];
        // Slot order decides before the kind of match. With two plug-ins named "GM", the text "GM"
        // finds the first and "GM 2" the one at index 1; display names follow the index, so they
        // shift after a removal.
        if (std::strcmp(s.GetName(), text) == 0 || s.DisplayName(i) == text) return s.GetPortId();
    }
    return -1;
}

bool PlugInTable::ChoosePreset(int x, int y, PlugInSlot& slot) {
    // Item 0 removes the preset, item 1 is a bare "(", the presets follow from item 2; an
    // item's command is its position + 1.
    CMenu menu;
    menu.CreatePopupMenu();
    std::string remove;
    fw::LoadStringResource(kRemoveString, remove);
    menu.AppendMenu(MF_STRING, 1, remove.c_str());
    menu.AppendMenu(MF_STRING, 2, "(");
    const auto& presets = slot.Presets();
    for (std::size_t i = 0; i < presets.size(); ++i) menu.AppendMenu(MF_STRING, UINT(i + 3), presets[i].name);
    const int current = slot.GetCurrentPreset();
    // Preset 4 sits at position 6. A stored index beyond the fetched names fails the test below,
    // and no item is checked.
    const int checked = current < 0 ? 0 : current + 2;
    if (checked < int(menu.GetMenuItemCount())) menu.CheckMenuItem(UINT(checked), MF_BYPOSITION | MF_CHECKED);
    const UINT chosen = UINT(menu.TrackPopupMenu(TPM_RETURNCMD, x, y, nullptr));
    // 0 means the menu was dismissed and 2 is the bare "(", so neither changes the preset.
    if (chosen == 0 || chosen == 2) return false;
    // Command 1 clears the preset; otherwise command 7 gives back preset 4.
    slot.SetCurrentPreset(chosen == 1 ? -1 : int(chosen) - 3);
    slot.SelectPreset();
    return true;
}

void PlugInTable::ShowCpuLoad(double percent) {
    // The comparison is on the exact value, not the two printed decimals, so a tiny change shows
    // the meter again with the same text.
    if (percent == Rack().cpu) return;
    Rack().cpu = percent;
    ShowMeter(0, FormatMeter("CPU: %3.2f %%", percent));
}

void PlugInTable::ShowDiskLoad(double percent) {
    if (percent == Rack().disk) return;
    Rack().disk = percent;
    ShowMeter(1, FormatMeter("Disk: %3.2f %%", percent));
}

void PlugInTable::ShowFileSize(int kilobytes) {
    if (kilobytes == Rack().fileSize) return;
    Rack().fileSize = kilobytes;
    ShowMeter(2, "File Size: " + std::to_string(kilobytes) + " kb");
}

// An index outside 0 to 2 gives an empty text, as does a meter that has not been shown yet.
std::string PlugInTable::MeterText(int which) { return which >= 0 && which < 3 ? Rack().meterTexts[which] : ""; }
