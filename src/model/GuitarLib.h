// The guitar-frame library (type tag "ZLGU", version 512, a font table): the fingering diagrams
// the chord tool places and the chord window looks up, by root, suffix, bass and tuning or by the
// pitch classes a frame sounds, with the string tunings the frames refer to, the font of the
// frames' names, four spelling options and the suffix key table.
//
// File, big-endian after the tag: version, frame font (face, size, style, 0), frame limit, the
// four option bytes, a reserved 0, the suffix count, the tuning count n, n tuning records of 50
// bytes as held (the string count little-endian), the 128-byte suffix key table; then the frames
// as the chunk "ARRY" (their byte count, their count, each frame in its record form); then the
// raw block "FNTS" of the font table.
#pragma once
#include <cstdint>
#include <memory>

#include "model/ChordRecords.h"
#include "platform/FontRef.h"
#include "libraries/Library.h"

class CGuitarLib : public CLibrary {
public:
    static constexpr std::uint16_t kGuitarVersion = 512;
    static constexpr int kFrameLimit = 512;
    static constexpr int kMaxTunings = CGuitarTunings::kCount;  // 128
    static constexpr int kKeyTableSize = 128;
    static constexpr int kSuffixCount = 70;
    static constexpr int kOldSuffixCount = 13;
    static constexpr int kEntrySize = CGuitarFrame::kSize;

    // The header fields, in file order.
    struct Header {
        FontRef frameFont;
        std::int16_t frameLimit = kFrameLimit;
        std::uint8_t options[4] = {};
        std::uint8_t reserved = 0;
        std::uint8_t suffixCount = kSuffixCount;
        CGuitarTunings tunings;  // the tuning table, its count, the options and the key table
    };

    // One default frame, the built-in tunings, an identity key table, the frame font the
    // default text face at 10 points.
    CGuitarLib();
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
    // The base's load; then every frame's two flag bytes cleared and its signature recomputed
    // from the library's tunings.
    bool Load(const FileSpec& record) override;
    // The library the "guitar" preference names.
    void LoadDefault() override;
    // The frame font through the font table.
    void MapFonts(bool forSave) override;
    // Its dialog (dialogs/GuitarFrameDlg.h) draws frames with the notation, so the application opens
    // it; Edit stays the base's.

    // --- the header ---
    const Header& GetHeader() const { return header; }
    const FontRef& FrameFont() const { return header.frameFont; }
    void SetFrameFont(const FontRef& f) { header.frameFont = f; }
    const CGuitarTunings& Tunings() const { return header.tunings; }
    int GetSuffixCount() const { return header.suffixCount; }
    int GetOption(int index) const { return index >= 0 && index < 4 ? header.options[index] : 0; }
    // Index 0-3: the written form of major, minor, diminished and augmented in chord names;
    // any other index does nothing.
    void SetOption(int index, std::uint8_t value);
    // The suffix code stored for a position in the suffix list (0 when none).
    int FindKey(int position) const { return header.tunings.FindKey(position); }

    // --- frames ---
    CGuitarFrame* GetFrame(int index);
    // Appends a copy of a frame record (104 bytes); false when memory runs out.
    bool AddEntry(const void* entry) { return items->Add(entry) != nullptr; }
    // The frame made a new default frame (6 strings, 4 frets shown), its head kept.
    static CGuitarFrame* InitFrame(CGuitarFrame* frame);
    // The second of the two flag bytes the loader clears.
    static void ClearFlag57(CGuitarFrame* frame, std::uint8_t value) { frame->SetHideName(value); }
    // The frame's pitch-class signature from the sounding pitches of its tuning, stored in the
    // frame and returned; the frame's stored signature when its tuning is not in the table.
    int UpdateSignature(CGuitarFrame& frame) const;

    // --- lookups ---
    // Frames whose root, bass, suffix and tuning equal the arguments, -1 matching any value.
    int CountMatches(int root, int bass, int suffix, int tuning);
    // The first frame whose four keys equal the arguments exactly; null when none. The search
    // cursor stays on it.
    CGuitarFrame* FindFirst(int root, int bass, int suffix, int tuning);
    // The next frame after the cursor with the four keys of `frame`, the cursor moved to it;
    // null (the cursor at the end) when none follows.
    CGuitarFrame* FindNext(const CGuitarFrame* frame);
    // The index of the first frame with this signature; -1 when none.
    int FindBySignature(std::uint16_t signature);
    // The frame that fits played notes (the root's pitch class first): one pitch class names the
    // frame of that root, two the frame of the first whose sound holds the second, more (or when
    // those fail) the frame of the notes' signature. -1 when none fits.
    int FindChord(int root, const int* notes, int count);
    virtual int FindChordFromNotes(const int* notes, int count) { return count > 0 ? FindChord(notes[0], notes, count) : -1; }
    // The pitch classes of at most 12 notes as bits (C = bit 0); the root does not enter it.
    static std::uint16_t PitchClassMask(int root, const int* notes, int count);

    // Whether the chord tool places chord symbols (0) or this library's frames (1). The tool's
    // own state, kept here for the tool and the chord window; not part of the file.
    std::uint8_t mode = 0;

protected:
    bool AcceptsItems(CStdArray& loaded) override;
    void WriteHeader(CFile& file) override;
    void WriteItems(CFile& file) override;
    void ReadHeader(CFile& file) override;
    std::unique_ptr<CStdArray> ReadItems(CFile& file) override;
    void TakeHeader() override { header = pending; }

private:
    bool Matches(const CGuitarFrame& f, int root, int bass, int suffix, int tuning) const;
    // The first frame from `first` on whose four keys equal these exactly, the cursor on it (at
    // the end when none).
    CGuitarFrame* ScanFrom(int first, int root, int bass, int suffix, int tuning);

    Header header;
    Header pending;                 // read from a file, taken once the whole file has been read
    std::uint16_t fileVersion = 0;  // of the file being read
    int cursor = -1;                // the search cursor's frame index (the count at the end)
};

// The frame font of the program's guitar-frame library (a new score's chord-frame font); no font
// (face 65535) while there is no library.
const FontRef& GuitarLibFontRef();
