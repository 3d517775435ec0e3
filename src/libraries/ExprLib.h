// The expression library (type tag "ZELL", version 32, a font table): the ready-made
// expressions the expression palette and tool place, each a 128-byte definition of its text,
// font, drawing and playback. When no library file gives entries it holds the 32 built-in
// tempo and playing words (strings 3900-3931) in the default expression font at 12 points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/FontRef.h"
#include "libraries/Library.h"

// One expression (128 bytes).
struct ExpressionDef {
    enum Kind : std::uint8_t { kNone = 0, kTempo = 1, kPatch = 2, kController = 3, kPlaybackVoice = 5 };
    static constexpr int kTextBytes = 32;
    static constexpr int kPlaybackBytes = 80;

    std::uint8_t kind;            // Kind
    std::uint8_t flags;           // bit 0 all tracks, bit 1 print the text, bits 2-4 line type, 5-7 line end
    std::uint8_t keySwitchOn;     // 1 when a key switch is sent with the expression
    std::uint8_t keySwitchValue;  // 126 unison on, 127 unison off, else the key
    std::int16_t gradualBars;     // bars of a gradual change minus one
    std::uint8_t shows;           // the "显现" option: the placed item paints its background first
    std::uint8_t zero7[3];
    FontRef font;
    char text[kTextBytes];        // NUL-terminated
    // The first four bytes are the playback value the placed item carries: tempo start and end
    // words; or program, bank, controller value and number (signed bytes, -1 none); or the
    // playback voice 1-8 in the third byte.
    std::uint8_t playback[kPlaybackBytes];
};
static_assert(sizeof(ExpressionDef) == 128);
static_assert(offsetof(ExpressionDef, gradualBars) == 4 && offsetof(ExpressionDef, font) == 10 &&
              offsetof(ExpressionDef, text) == 16 && offsetof(ExpressionDef, playback) == 48);

class CExprLib : public CLibrary {
public:
    static constexpr int kEntrySize = int(sizeof(ExpressionDef));
    static constexpr std::uint16_t kVersion = 32;
    static constexpr unsigned kFirstBuiltInString = 3900;
    static constexpr int kBuiltIns = 32;
    static constexpr std::uint16_t kBuiltInSize = 12;
    // The key switch an entry without one shows in its editor.
    static constexpr std::uint8_t kKeySwitchShown = 45;

    // Empty, with a font table of its own.
    CExprLib();
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
    // Opens the library the "Expresion" preference names; when that leaves it without
    // entries, the built-in ones.
    void LoadDefault() override;
    // Every entry's font through the font table: recorded in an emptied table for a save,
    // mapped back to this machine's faces after a load.
    void MapFonts(bool forSave) override;
    // Runs the expression library's dialog on the library with its file record.
    void Edit() override;

    // Edits one entry with the expression dialog, with no port: a key switch that is off shows
    // 45. OK replaces the entry (the library is modified) and, when the preferences say so,
    // saves the library to its file at once. False when cancelled or outside the entries.
    bool EditEntry(int index);

    // Appends the entries of the non-empty strings 3900-3931 in the default expression font;
    // false when memory runs out.
    bool AddBuiltIns();
    // The entry at an index, null outside the entries.
    ExpressionDef* GetEntry(int index) { return static_cast<ExpressionDef*>(GetItem(index)); }
    // Appends a copy of an entry; false when memory runs out.
    bool AddEntry(const void* entry) { return AddItem(entry) != nullptr; }
};

// The dialog the entry editor runs (the expression dialog, above the model: start-up puts it
// in): true on OK, with the definition changed. Without one an entry edit changes nothing.
std::function<bool(ExpressionDef& def)>& ExpressionEntryDialog();

// The expression library's dialog (above the model: start-up puts it in), run on the library
// with its file record. Without one Edit shows nothing.
std::function<void(CExprLib& library, FileSpec& record)>& ExpressionLibraryDialog();
