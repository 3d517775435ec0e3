// A chord library with entries of several elements in text and glyph fonts, and an inverted
// entry: the seed of the chord library's file tests.
#pragma once
#include <initializer_list>
#include <memory>

#include "model/ChordLib.h"
#include "platform/DrawGlobals.h"

namespace chordtest {

// An entry of these notes (lowest first) with its root `rootPitch`, and elements of these codes
// at their library rises, text in the default text face at 12 points, glyphs in the music face.
inline bool AddSample(CChordLib& lib, int rootPitch, std::initializer_list<int> notes, std::initializer_list<int> codes) {
    alignas(8) std::uint8_t record[CSuffix::kHeadSize + 8 * SuffixElement::kSize] = {};
    CSuffix* entry = CChordLib::InitEntry(record);
    entry->InitFromNotes(rootPitch, int(notes.size()), notes.begin());
    for (int code : codes) {
        SuffixElement e{};
        e.SetDx(20);
        e.SetDy(lib.GetElementRise(code));
        FontRef f = g_draw.standardFontRefs[lib.IsGlyphElement(code) ? 4 : 1];
        f.size = 12;
        e.SetFont(f);
        e.SetCode(code);
        entry->AppendElement(e);
    }
    return lib.AddEntry(*entry);
}

inline std::unique_ptr<CChordLib> SampleChordLib() {
    auto lib = std::make_unique<CChordLib>();
    AddSample(*lib, 60, {60, 64, 67, 70}, {16});              // C7
    AddSample(*lib, 60, {60, 63, 67, 70}, {1, 16});           // Cm7
    AddSample(*lib, 60, {60, 64, 67, 71, 74}, {0, 16, 25, 30, 17, 26});  // Cmaj7(b9) spelled with a flat glyph
    AddSample(*lib, 64, {60, 64, 68}, {3});                   // an inverted entry: its root E
    return lib;
}

}  // namespace chordtest
