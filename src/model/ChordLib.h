// The chord library (type tag "ZCSL", version 16, a font table): how every chord the program
// knows is named, spelled, drawn and played. A chord symbol stores a root, an optional bass and
// a 16-bit chord code; the entry with that code holds the chord's notes (intervals above its
// lowest note, the root's place among them) and its suffix, a row of positioned text and glyph
// elements. Entry 0 is the plain major triad of a new library.
//
// File: the base header, then 26 bytes of its own (root font, accidental font, two option bytes,
// the four style choices, 8 reserved bytes), the entries as the raw block "ARRY" (each suffix
// record as held, little-endian, its first 4 bytes written as zeros), then "FNTS".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "model/ChordRecords.h"
#include "model/ItemArray.h"
#include "platform/FontRef.h"
#include "libraries/Library.h"

// The chord entries: suffix records of their own sizes, held with the 4 bytes of their head.
class CSuffixArray : public StdArrayClass<CSuffixArray, CItemArray> {
public:
    void Revive(void* record) override;
    // The raw block keeps each record whole; a record whose size disagrees with its element
    // count, that is not a suffix, or that runs past the block, refuses the block.
    void ReadRawHead(CFile& file) override;
    void ReadRawBody(CFile& file) override;
    void WriteRawHead(CFile& file, std::uint32_t word) override;
    void WriteRawBody(CFile& file) override;
};

class CChordLib : public CLibrary {
public:
    static constexpr int kHeaderBytes = 26;
    static constexpr int kStyleKinds = 4;  // major, minor, diminished, augmented
    static constexpr std::uint16_t kMajorTriad = 0x091;

    // The header fields after the base's, in file order.
    struct Header {
        FontRef rootFont;        // root and bass letters
        FontRef accidentalFont;  // accidentals after them and in suffixes
        std::uint8_t option1 = 0;
        std::uint8_t option2 = 16;
        std::uint8_t styleChoice[kStyleKinds] = {};
        std::uint8_t reserved[8] = {};
    };

    // Root font: the default text face at 14 points; accidental font: the music face at 16; one
    // entry, C E G with no elements.
    CChordLib();
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
    // The library the "Chord" preference names.
    void LoadDefault() override;
    // Root font, accidental font and every element's font through the font table; afterwards
    // the accidental font and every glyph element are in the music face.
    void MapFonts(bool forSave) override;
    // (Edit is the base's: the chord library dialog, above the model, edits the library.)

    // --- the header ---
    const Header& GetHeader() const { return header; }
    const FontRef& RootFont() const { return header.rootFont; }
    const FontRef& AccidentalFont() const { return header.accidentalFont; }
    void SetRootFont(const FontRef& f) { header.rootFont = f; }
    void SetAccidentalFont(const FontRef& f) { header.accidentalFont = f; }
    std::uint8_t GetStyleChoice(int kind) const { return kind >= 0 && kind < kStyleKinds ? header.styleChoice[kind] : 0; }
    // The spelling of a style part (0 major, 1 minor, 2 diminished, 3 augmented) changed in every
    // entry: each such element rises by the change of its rise and moves into the music face as a
    // glyph, out of it as text. Returns the change of rise; 0 when nothing changes.
    int SetStyleChoice(int kind, int choice);

    // --- entries ---
    CSuffix* GetEntry(int index) { return static_cast<CSuffix*>(static_cast<CScoreItem*>(GetItem(index))); }
    // Appends a copy of a suffix record (of its own size); false when it is not a whole record.
    bool AddEntry(const CSuffix& entry);
    // A copy of a whole suffix record inserted before an index (0 .. count); false when it is not
    // whole, the index is outside, or memory runs out. Marks the library modified.
    bool InsertEntry(int index, const CSuffix& entry);
    // A copy of a whole record in place of the entry at an index; marks the library modified.
    bool ReplaceEntry(int index, const CSuffix& entry);
    // Removes the entry at an index (nothing outside the entries); marks the library modified.
    void RemoveEntry(int index);
    // The faces glyph and text elements take: the music face and the default text face.
    static std::uint16_t MusicFace();
    static std::uint16_t TextFace();
    // A new, empty record in a zeroed buffer of at least 48 bytes.
    static CSuffix* InitEntry(void* buffer);

    // --- codes and lookups ---
    // Bit (note - reference) mod 12 for each of at most 12 notes, plus bit 12 when the first and
    // last notes share a pitch class; 0 for no notes.
    static std::uint16_t MakeChordCode(int reference, const int* notes, int count);
    // The first entry with this code; -1 / null when none.
    int FindIndex(std::uint16_t code);
    CSuffix* FindEntry(std::uint16_t code);
    int FindByRootAndNotes(int root, const int* notes, int count);
    int FindByNotes(const int* notes, int count) { return count > 0 ? FindByRootAndNotes(notes[0], notes, count) : -1; }
    // The entry that names played notes (lowest first): as they stand, then with each note as the
    // reference (an inverted entry only with the lowest), then without the lowest note. Its root
    // and the lowest note's pitch classes and its code; -1 when none names them.
    int IdentifyChord(const int* notes, int count, int* root, int* bass, int* code);

    // --- a chord the library does not hold ---
    // Where a request sends the chord: the MIDI input queue and the command router.
    class RequestPort {
    public:
        virtual ~RequestPort() = default;
        virtual void Queue(std::uint8_t status, std::uint8_t pitch, std::uint8_t velocity) = 0;
        virtual void Command(unsigned id) = 0;
    };
    static constexpr unsigned kAskString = 10000;
    static constexpr unsigned kEditCommand = 32811;
    // The pitches played to the library's editor: with `ask`, only when the user says Yes to
    // string 10000; a note-on and a note-off (velocity 64) per pitch in the input queue, then the
    // command that opens the editor, which takes them as a played chord.
    virtual void RequestChord(int count, const int* pitches, bool ask);
    static void SetRequestPort(RequestPort* port);

    // --- elements ---
    // The element's text in this library's style choices, its first character mapped to the
    // music glyph (one character).
    std::string GetElementText(int code) const { return CSuffix::ElementText(code, header.styleChoice); }
    bool IsGlyphElement(int code) const { return CSuffix::IsGlyphText(GetElementText(code)); }
    bool IsAccidentalElement(int code) const;
    // The rise a new element takes, in twentieths of a point, from the root font's size.
    int GetElementRise(int code) const;

protected:
    bool AcceptsItems(CStdArray& loaded) override;
    void WriteHeader(CFile& file) override;
    void ReadHeader(CFile& file) override;
    std::unique_ptr<CStdArray> ReadItems(CFile& file) override;
    void TakeHeader() override { header = pending; }

private:
    Header header;
    Header pending;  // read from a file, taken once the whole file has been read
};
