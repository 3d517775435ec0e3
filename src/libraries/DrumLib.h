// The drum map library (type tag "ZDML", version 16, no font table): one entry, the map of the
// 128 MIDI keys, each with its name, note head, staff position, whether it is a drum sound in
// use, and its voice. Percussion tracks and percussion instruments take their drum rows from
// the keys in use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libraries/Library.h"

// One MIDI key of the map (40 bytes).
struct DrumKey {
    char name[32];          // NUL-terminated
    std::uint8_t noteHead;  // 0-15: image of the note-head strip
    std::int8_t position;   // staff position -10 to 10, 0 the middle line, negative downward
    std::uint8_t used;      // 1 when the key is a drum sound in use
    std::uint8_t voice;     // 0-7
    std::uint8_t unused[4];
};
static_assert(sizeof(DrumKey) == 40);

// The whole map (5136 bytes): 16 zero bytes, then the keys 0-127 in order.
struct DrumMap {
    std::uint8_t zero[16];
    DrumKey keys[128];
};
static_assert(sizeof(DrumMap) == 5136 && offsetof(DrumMap, keys) == 16);

class CDrumLib : public CLibrary {
public:
    static constexpr int kKeys = 128;
    static constexpr int kMostUsed = 16;
    static constexpr unsigned kFirstNameString = 5200;  // + key, for keys 35-81
    static constexpr int kFirstNamedKey = 35, kLastNamedKey = 81;
    static constexpr int kDefaultNoteHead = 3;

    // The built-in map: every key unnamed with note head 0, keys 60, 62, 64, 65, 67, 69, 71 and
    // 72 in use on positions -6 to 0 (72 shares 71's).
    CDrumLib();
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
    // Note head 3 for every key and the General MIDI percussion names for keys 35-81, then the
    // library the "Drum" preference names, whose map (when it loads) replaces the whole map.
    void LoadDefault() override;
    // The drum library's dialog on this library and its file record.
    void Edit() override;
    // Note head 3 for every key and the names of strings 5235-5281 for keys 35-81.
    void SetDefaultNames();

    // The entry of a key 0-127 (any other key gives key 0's).
    DrumKey* GetDrumEntry(std::int16_t key);
    // The map, null only while the library holds no entry.
    DrumMap* Map() { return static_cast<DrumMap*>(GetItem(0)); }
    // The number of keys in use in a map.
    static int UsedKeys(const DrumMap& map);

    // One line of the drum sound menu: the key it gives and its text.
    struct SoundLine {
        std::int16_t key;
        std::string text;
    };
    // A key's sound name for a port id, channel and packed patch word: where the port's key list
    // spells plain note names, the General MIDI percussion sound's for keys 35-81 and none for
    // the others; otherwise the key list's name and, when it gives none, the map's.
    std::string SoundName(int port, int channel, std::int32_t patchWord, int key);
    // The drum sound menu's lines: each key's pitch name with its octave right-aligned in 4
    // characters (6 in the solfege style), ": " and its sound name. With namedOnly the keys
    // without a name are left out.
    std::vector<SoundLine> SoundLines(int port, int channel, std::int32_t patchWord, bool namedOnly);
    // The drum sound menu at a screen point, the line of *key marked; with Alt held at the last
    // sampling of the modifier keys only named keys are listed. On a choice true with *key the
    // chosen key and *head, *position and *voice its map's; false, the outputs untouched, when
    // nothing is chosen or no line could be built. It runs the MIDI choosers' line chooser, which
    // the model holds, and is defined there (model/DrumSoundMenu.cpp).
    bool RunDrumSoundMenu(int x, int y, int port, int channel, std::int32_t patchWord, int* head, int* key,
                          int* position, int* voice);

    // The note-head palette (16 images of the note-head strip, two to a column) at a screen
    // point, `index` marked; true with the chosen index.
    static bool RunNoteHeadPopup(int x, int y, std::int16_t& index);
    // The staff-position picker under a point of the current drawing port, while the mouse
    // button stays down: a box of a staff whose marker follows the pointer, one position per 2
    // pixels up to -10..10 (the start position outside the box). Writes the position last shown;
    // true when the button was released inside the box.
    static bool TrackStaffPosition(int x, int y, std::int16_t& position);
    // A drum row's field from its picker, for a grid cell whose top left is at a screen point:
    // the note-head palette, the staff-position picker over the cell (a point of the current
    // drawing port) or the voices 1-8 (stored from 0); true with the new value.
    enum DrumField : int { kHeadField, kPositionField, kVoiceField };
    static bool PickField(DrumField field, const RECT& cell, POINT screen, int& value);
    // The picker's box for a start point and position.
    static RECT StaffPositionBox(int x, int y, int position);

protected:
    // Exactly one map with at most 16 keys in use.
    bool AcceptsItems(CStdArray& loaded) override;
};

// The drum library's dialog (above the model: start-up puts it in), run on the library with its
// file record. Without one Edit shows nothing.
std::function<void(CDrumLib& library, FileSpec& record)>& DrumLibraryDialog();

// The program's drum library (the model's: it outlives the application, and every reset of
// the globals gives it its built-in map again).
CDrumLib& DrumLib();
