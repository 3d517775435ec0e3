/*
 * Holds one map of the 128 MIDI keys and answers from it how a drum key is named, drawn and
 * placed. The built-in map stands until LoadDefault adds names and note heads and then tries the
 * preferred file. SoundLines builds the menu text by asking SoundName for each key, which goes to
 * the output port's key list first and to the map second. The pickers hold no library state: they
 * change a value handed in by the caller.
 */
#include "libraries/DrumLib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "InstrMgr/NameMgr.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/StringTable.h"
#include "framework/Window.h"
#include "libraries/LibraryPreferences.h"
#include "platform/Artist.h"
#include "platform/DCPort.h"
#include "platform/Devices.h"
#include "platform/DrawGlobals.h"
#include "platform/Popup.h"
#include "platform/Port.h"
#include "platform/PlatformGlobals.h"
#include "platform/Theory.h"

namespace {

struct BuiltInKey {
    int key;
    int position;
};
constexpr BuiltInKey kBuiltIn[] = {{60, -6}, {62, -5}, {64, -4}, {65, -3}, {67, -2}, {69, -1}, {71, 0}, {72, 0}};

// Copies a fresh library into the shared object instead of replacing it, so references already
// taken from DrumLib() stay valid.
void ResetDrumLib() {
    CDrumLib fresh;
    fresh.CopyTo(DrumLib());
}

// Exists for its initializer, which registers the reset during static initialization; the value
// itself is not read.
[[maybe_unused]] const bool drumLibResetRegistered = fw::RegisterGlobalsReset(&ResetDrumLib);

}  // namespace

CDrumLib::CDrumLib() {
    SetTag(Tag("ZDML"));
    SetItemSize(sizeof(DrumMap));
    DrumMap map{};
    for (const BuiltInKey& k : kBuiltIn) {
        map.keys[k.key].used = 1;
        map.keys[k.key].position = std::int8_t(k.position);
    }
    if (!AddItem(&map)) throw std::bad_alloc();
}

// The default names go in before Open because a map that loads replaces the whole entry; in the
// other order they would overwrite the file's names and note heads.
void CDrumLib::LoadDefault() {
    SetDefaultNames();
    Open(g_platform.libraryFiles.drum, PreferredLibraryName(LibraryKind::kDrum).c_str());
}

// Leaves position, use and voice alone, and also the names of keys outside 35-81. Key 35 takes
// string 5200 + 35 = 5235.
void CDrumLib::SetDefaultNames() {
    if (DrumMap* map = Map()) {
        for (int key = 0; key < kKeys; ++key) map->keys[key].noteHead = kDefaultNoteHead;
        for (int key = kFirstNamedKey; key <= kLastNamedKey; ++key) {
            std::string name;
            fw::LoadStringResource(kFirstNameString + unsigned(key), name);
            fw::CopyText(map->keys[key].name, sizeof map->keys[key].name, name);
        }
    }
}

DrumKey* CDrumLib::GetDrumEntry(std::int16_t key) {
    DrumMap* map = Map();
    if (!map) {
        // Emptied (only an editor can): an unused, unnamed key.
        static DrumKey none;
        none = DrumKey{};
        return &none;
    }
    return &map->keys[key >= 0 && key < kKeys ? key : 0];
}

int CDrumLib::UsedKeys(const DrumMap& map) {
    int n = 0;
    for (const DrumKey& k : map.keys) n += k.used != 0;
    return n;
}

bool CDrumLib::AcceptsItems(CStdArray& loaded) {
    // The element size is checked before CopyOut, which fills a local DrumMap and needs entries of
    // just that size. The use count is then tested on the copy: 16 keys in use pass, 17 are
    // refused.
    if (loaded.GetElementSize() != int(sizeof(DrumMap)) || loaded.GetCount() != 1) return false;
    DrumMap map;
    loaded.CopyOut(0, &map);
    return UsedKeys(map) <= kMostUsed;
}

CDrumLib& DrumLib() {
    static CDrumLib library;
    return library;
}

std::function<void(CDrumLib& library, FileSpec& record)>& DrumLibraryDialog() {
    static std::function<void(CDrumLib& library, FileSpec& record)> dialog;
    return dialog;
}

void CDrumLib::Edit() {
    if (DrumLibraryDialog()) DrumLibraryDialog()(*this, g_platform.libraryFiles.drum);
}

// --- the drum sound menu -----------------------------------------------------------------------

std::string CDrumLib::SoundName(int port, int channel, std::int32_t patchWord, int key) {
    std::string name;
    // An empty library gives no name even where the port could supply one; the fallback below
    // relies on this test when it uses Map() unchecked.
    if (key < 0 || key >= kKeys || !Map()) return name;
    CDevices* ports = GetMidiOutPorts();
    const std::uint32_t word = std::uint32_t(patchWord);
    if (GetNameMgr()->UsesSpelledNoteNames(ports->IndexOfId(port), channel, word)) {
        if (key >= kFirstNamedKey && key <= kLastNamedKey)
            fw::LoadStringResource(kFirstNameString + unsigned(key), name);
        return name;
    }
    char text[256] = {};
    ports->GetNoteName(port, channel, word, key, text, sizeof text);
    name = text;
    // A key list gives a key it does not name its number: that is no name.
    if (name == std::to_string(key)) name.clear();
    if (name.empty()) {
        const DrumKey& entry = Map()->keys[key];
        // strnlen bounds the read to the field, so a name that fills all 32 bytes without a NUL is
        // still taken correctly.
        name.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    }
    return name;
}

std::vector<CDrumLib::SoundLine> CDrumLib::SoundLines(int port, int channel, std::int32_t patchWord, bool namedOnly) {
    std::vector<SoundLine> lines;
    if (!Map()) return lines;
    const int style = g_platform.noteNameStyle;
    const int width = style == CTheory::kSolfege ? 6 : 4;
    for (int key = 0; key < kKeys; ++key) {
        const std::string name = SoundName(port, channel, patchWord, key);
        if (namedOnly && name.empty()) continue;
        std::string pitch;
        CTheory::AppendOctave(key, 0, style, pitch);
        // The length test also guards the unsigned subtraction, which would wrap for a pitch
        // longer than the width. With width 4, a three-character pitch gets one space in front.
        if (int(pitch.size()) < width) pitch.insert(0, std::size_t(width) - pitch.size(), ' ');
        lines.push_back({std::int16_t(key), pitch + ": " + name});
    }
    return lines;
}

// --- the pickers ---------------------------------------------------------------------------------

namespace {
constexpr int kDrumNoteHeadStrip = 1400;
constexpr int kNoteHeads = 16;
constexpr int kHeadCell = 20;
// The staff-position picker: the box's reach around the start point, the middle line's depth
// in it, 2 pixels a position, lines 4 apart.
constexpr int kBoxLeft = 28, kBoxRight = 20, kBoxAbove = 26, kBoxHeight = 51;
constexpr int kStep = 2, kLineGap = 4, kHighest = 10;

// The picker's staff and the marker at a position.
void DrawStaffPicker(CArtist* a, const RECT& box, int position) {
    const int middle = box.top + kBoxAbove;
    const int left = box.left + 4, right = box.right - 4;
    for (int line = -2; line <= 2; ++line) a->Line(left, middle + line * kLineGap, right, middle + line * kLineGap);
    const int y = middle - kStep * position;
    const int x = (box.left + box.right) / 2;
    // Ledger lines start 12 pixels from the middle line, one gap beyond the staff, and run as far
    // as the marker. Position 6 puts y at middle - 12 and draws one; position 10 puts it at middle
    // - 20 and draws three, at 12, 16 and 20.
    for (int ledger = middle - 3 * kLineGap; ledger >= y; ledger -= kLineGap) a->Line(x - 7, ledger, x + 7, ledger);
    for (int ledger = middle + 3 * kLineGap; ledger <= y; ledger += kLineGap) a->Line(x - 7, ledger, x + 7, ledger);
    a->FillRectColor(RECT{x - 4, y - 2, x + 4, y + 2}, 0);
}
}  // namespace

bool CDrumLib::RunNoteHeadPopup(int x, int y, std::int16_t& index) {
    CPopup popup;
    if (!popup.Init(2, kNoteHeads, kHeadCell, kHeadCell, kDrumNoteHeadStrip, 16)) return false;
    int cell = index;
    // The cell is range-checked before the write, so index keeps its old value on a cancel or an
    // outside result.
    if (!popup.Track(x, y, &cell, false) || cell < 0 || cell >= kNoteHeads) return false;
    index = std::int16_t(cell);
    return true;
}

// Each case hands its picker a local copy and stores it on success. This matters most for the
// staff position, since TrackStaffPosition writes its argument even when it returns false.
bool CDrumLib::PickField(DrumField field, const RECT& cell, POINT screen, int& value) {
    switch (field) {
    case kHeadField: {
        std::int16_t head = std::int16_t(value);
        if (!RunNoteHeadPopup(screen.x, screen.y, head)) return false;
        value = head;
        return true;
    }
    case kPositionField: {
        std::int16_t position = std::int16_t(value);
        if (!TrackStaffPosition((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, position)) return false;
        value = position;
        return true;
    }
    case kVoiceField: {
        int voice = value;
        if (!PickNumberPopup(screen.x, screen.y, 1, 8, &voice, false) || voice < 0) return false;
        value = voice;
        return true;
    }
    }
    return false;
}

RECT CDrumLib::StaffPositionBox(int x, int y, int position) {
    // Shifts the box so that the marker for the given position starts level with y. For y = 100
    // and position -3 the top is 100 - 26 - 6 = 68, the middle line lies at 94 and the marker at
    // 94 + 6 = 100.
    const int top = y - kBoxAbove + kStep * position;
    return RECT{x - kBoxLeft, top, x + kBoxRight, top + kBoxHeight};
}

bool CDrumLib::TrackStaffPosition(int x, int y, std::int16_t& position) {
    CArtist* a = GetArtist();
    const int start = position;
    const RECT box = StaffPositionBox(x, y, start);
    const auto clear = [&] {
        if (!a) return;
        a->EraseRect(box);
        a->FrameRect(box);
    };
    clear();
    if (a) DrawStaffPicker(a, box, start);
    int shown = start;
    POINT pt{x, y};
    while (fw::MouseLoopStep(10)) {
        GetPortMousePos(&pt);
        int now = start;
        // Movement counts from the start point and the division drops the odd pixel: from position
        // 0, a pointer 7 pixels lower gives -3. The box can reach past the range, so the clamp is
        // needed: from -3, the top edge 32 pixels up would give 13 and is held to 10.
        if (PtInRect(box, pt)) now = std::clamp(start - (pt.y - y) / kStep, -kHighest, kHighest);
        // Redraws just when the position changes, so a resting mouse does not keep erasing and
        // repainting the box.
        if (now == shown) continue;
        shown = now;
        clear();
        if (a) DrawStaffPicker(a, box, shown);
    }
    // Read again after the loop, since the release point decides the result while the position
    // written is the last one shown.
    GetPortMousePos(&pt);
    clear();
    // Two pixels wider than the box on each side, so the owner window repaints the picker's frame
    // away along with its inside.
    RECT grown{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2};
    if (CWnd* owner = GetPortWindow(g_draw.currentPort)) owner->InvalidateRect(&grown, true);
    position = std::int16_t(shown);
    return PtInRect(box, pt);
}
