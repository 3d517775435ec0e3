/*
 * Keeps the drum map, a single record with an entry per key, in one library shared through
 * DrumLib(). Construction marks the built-in keys as used, and LoadDefault fills in note heads and
 * names before it opens the library named in the preferences. AcceptsItems holds a loaded array to
 * the same one-record form.
 */
#include "model/DrumLib.h"

#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/StringTable.h"
#include "model/Preferences.h"
#include "platform/PlatformGlobals.h"

namespace {

constexpr int kDrumPreference = 2;  // the drum library's place among the library names

struct BuiltInKey {
    int key;
    int position;
};
constexpr BuiltInKey kBuiltIn[] = {{60, -6}, {62, -5}, {64, -4}, {65, -3}, {67, -2}, {69, -1}, {71, 0}, {72, 0}};

void ResetDrumLib() {
    CDrumLib fresh;
    fresh.CopyTo(DrumLib());
}

[[maybe_unused]] const bool registered = fw::RegisterGlobalsReset(&ResetDrumLib);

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

void CDrumLib::LoadDefault() {
    SetDefaultNames();
    // Library names lie kTextSize apart, so index 2 starts 2 * kTextSize past kLibraryNames.
    Open(g_platform.libraryFiles.drum,
         g_preferences.Text(Preferences::kLibraryNames + Preferences::kTextSize * kDrumPreference));
}

void CDrumLib::SetDefaultNames() {
    if (DrumMap* map = Map()) {
        for (int key = 0; key < kKeys; ++key) map->keys[key].noteHead = kDefaultNoteHead;
        for (int key = kFirstNamedKey; key <= kLastNamedKey; ++key) {
            std::string name;
            // The string number is offset by the key itself, not by its distance from
            // kFirstNamedKey.
            fw::LoadStringResource(kFirstNameString + unsigned(key), name);
            fw::CopyText(map->keys[key].name, sizeof map->keys[key].name, name);
        }
    }
}

// Never returns null: a key outside 0 to kKeys - 1, such as -1, gets the entry of key 0.
DrumKey* CDrumLib::GetDrumEntry(std::int16_t key) {
    DrumMap* map = Map();
    if (!map) {
        // Emptied (only an editor can): an unused, unnamed key.
        static DrumKey none;
        // Cleared on each call, since an earlier caller may have written through the shared
        // pointer.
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
    // Size and count are checked first because CopyOut fills exactly one DrumMap on the stack.
    if (loaded.GetElementSize() != int(sizeof(DrumMap)) || loaded.GetCount() != 1) return false;
    DrumMap map;
    loaded.CopyOut(0, &map);
    return UsedKeys(map) <= kMostUsed;
}

CDrumLib& DrumLib() {
    static CDrumLib library;
    return library;
}
