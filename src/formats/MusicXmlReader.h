// The MusicXML importer's reader: the file is parsed as XML once (no entity is expanded and no
// other file is read), then walked twice, element by element in document order, each element seen
// as a tag in one plain spelling (its name, its attributes in double quotes, "/>" when it holds
// nothing) and ended by its own closing. The first walk collects the header, the part list and every part's measures (attributes, breaks);
// the empty score is built from them; the second places the notes, rests and marks of every
// measure. Ties, slurs, tuplets, beams and lyrics are noted as they close and made once the
// voices of several-staff parts have moved to the staves they sit on, and the marks that stand
// at a time once the bars are spaced (MusicXmlFinish.cpp).
#pragma once
#include <array>
#include <functional>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "formats/ImportText.h"
#include "formats/MusicXmlImport.h"
#include "formats/ScoreBuilder.h"
#include "platform/FontRef.h"
#include "platform/Markup.h"

class CZelDoc;

namespace formats {

class MusicXmlReader {
public:
    static constexpr int kMaxParts = 64;
    static constexpr int kMaxStaves = 4;
    static constexpr int kVoices = 8;
    static constexpr int kMaxBars = 32000;
    static constexpr int kTicksPerQuarter = 480;
    // The lines of the notice after an import (strings of the formats' table, "%s" filled in).
    static constexpr unsigned kVoicesMergedString = 3990;

    explicit MusicXmlReader(CZelDoc& doc);
    ImportOutcome Run(const std::uint8_t* bytes, std::size_t size);

    // --- what the first walk collects ---
    struct MeasureEntry {
        bool implicit = false;
        int systemBreaks = 0;
        int pageBreaks = 0;
        int staves = 1;
        int divisions = 1;
        int timeSymbol = 0;     // 0 plain, 1 cut, 2 common
        bool keyGiven = false;
        int key = 0;            // key code 0-14
        int mode = 0;
        int beats = 0;
        int beatType = 0;
        int length = 0;         // the furthest time its notes reach
    };
    // A key that changes inside a measure (after its start).
    struct KeyChange {
        int bar = 0;
        int time = 0;
        int key = 0;
    };
    struct ClefChange {
        int bar = 0;
        int time = 0;
        int clef = 0;
    };
    struct Wedge {
        bool open = false;
        bool above = false;
        int bar = 0, time = 0, staff = 0, y = 0;
        bool diminuendo = false;
    };
    struct Ottava {
        int size = 0;           // 0 while none is open; negative for a shift down
        bool above = false;
        int bar = 0, time = 0, y = 0;
        bool covered = false;   // a note stands under it: the last one's bar and time
        int lastBar = 0, lastTime = 0;
    };
    // A tie, slur or lyric end: where its note stands (staff and voice of the part).
    struct NotePlace {
        int staff = 0;
        int voice = 0;
        int bar = 0;
        int time = 0;
        bool grace = false;
    };
    struct OpenTie {
        bool open = false;
        NotePlace at;
        int step = 0, octave = 0, alter = 0;
        int pitch = 0;
        int direction = 0;
    };
    struct OpenSlur {
        bool started = false;
        NotePlace at;
        int direction = 0;
    };
    struct OpenTuplet {
        bool open = false;
        NotePlace at;
        int actual = 0, normal = 0;
        int kind = 0;           // CTuplet::Init's kind
    };
    // A voice as the file names it (a number or any text), where its notes stand, and the voice
    // of the part's first track it is placed in.
    struct VoiceName {
        std::string text;
        int notes[kMaxStaves] = {};
        int slot = -1;
        bool merged = false;    // no voice of the track was left for it: it shares one
    };
    struct PartRecord {
        std::string name, abbreviation, id;   // name and abbreviation in the code page
        int midiChannel = 0;    // 1-16 as read; 0 none
        int midiProgram = 0;    // 1-128 as read; 0 none
        int staffCount = 1;
        int currentClef[kMaxStaves] = {};
        int initialClef[kMaxStaves] = {};
        int lyricLineOffset[kVoices] = {};
        // The transposition in force (a transposing instrument's written notes sound that many
        // steps and semitones away), and the first the part gives: its tracks' transposition.
        int diatonic = 0, chromatic = 0;
        bool transposes = false;
        int trackTransposition = 0;
        int firstTrack = -1;    // -1: the part has no tracks (it did not fit)
        std::vector<MeasureEntry> measures;
        std::vector<VoiceName> voiceNames;  // in the order of their first notes
        std::vector<ClefChange> clefs[kMaxStaves];
        std::vector<KeyChange> midBarKeys;
        // The open beams of each voice (normal and grace notes): the notes so far.
        std::vector<NotePlace> beams[kVoices][2];
        bool beamOpen[kVoices][2] = {};
        OpenTie ties[kVoices][16];
        OpenSlur slurs[6];
        OpenTuplet tuplets[kVoices][16];
        int tupletDepth[kVoices] = {};
        Wedge wedges[16];
        Ottava ottavas[kMaxStaves];
    };
    // An ending (volta) open since its start: its bar, the passes it plays on, its text.
    struct OpenEnding {
        bool open = false;
        int bar = 0;
        int passes = 0;
        std::string text;
    };
    struct PartGroup {
        int firstPart = -1, lastPart = -1;
        int symbol = 0;         // 0 none, 1 brace, 2 bracket
    };

    // --- what the second walk notes for the finish ---
    struct PendingTie {
        int part;
        NotePlace from, to;
        int pitch;
        int direction;
    };
    struct PendingSlur {
        int part;
        NotePlace from, to;
        int direction;          // 1 above, -1 below, 0 by the stems
    };
    struct PendingTuplet {
        int part;
        NotePlace from, to;
        int actual, normal, kind;
    };
    struct PendingBeam {
        int part;
        std::vector<NotePlace> notes;
    };
    struct PendingLyric {
        int part;
        NotePlace at;
        int verse;
        std::string text;
        FontRef font;
        bool hyphen, extender;
        int y;                  // placement from the file (tenths turned by the y rules)
    };

private:
    // --- the elements ---
    // One step of the walk: an element's opening, or its closing once all it holds was walked.
    struct ElementStep {
        pugi::xml_node node;    // none: the walk has ended
        bool closing = false;
    };
    // The step after this one in document order: an opening's first element child, else its
    // closing; a closing's next element sibling, else its parent's closing; none after the root's
    // closing.
    ElementStep StepAfter(const ElementStep& step) const;
    // Reads the next step as a tag. Without a name: false at the end. With a name: false at the
    // closing of an element of exactly that name (or at the end), true for any other step.
    bool ReadTag(MarkupTag& tag, const char* end = nullptr);
    // The text of the element opened last (its character data and CDATA sections, blanks around
    // them trimmed), in the code page; as a number (atoi rules).
    std::string ReadText();
    int ReadNumber();
    // A 32-bit number of an attribute (false when absent), whole.
    static bool AttrNumber(const MarkupTag& tag, const char* name, long* v);
    // The tag opens (or for IsClosing closes) an element of exactly that name.
    static bool Is(const MarkupTag& tag, const char* name);
    static bool IsClosing(const MarkupTag& tag, const char* name);
    // Parses the decoded text and lists the root's steps; false (with the reason) when refused.
    bool ParseElements();
    std::size_t OffsetOf(pugi::xml_node node) const;
    void Fail(ImportProblem problem, std::size_t at);
    // One line of the notice: the string with each "%s" taken by the next text (code page).
    void AddNotice(unsigned stringId, std::initializer_list<std::string> texts);
    // Font attributes (font-family in the code page) over a font.
    void ReadFont(const MarkupTag& tag, FontRef& font) const;

    // --- the frame (MusicXmlReader.cpp) ---
    void ReadDocument();
    void ReadScorePartwise(const MarkupTag& root);
    void ReadDefaults();
    void ReadPartList();
    void ReadScorePart(const MarkupTag& tag);
    void ReadPartGroup(const MarkupTag& tag);
    void ReadPart(const MarkupTag& tag);
    bool ReadMeasure(const MarkupTag& tag);
    void SkipElement(const char* end);

    // --- notes and attributes (MusicXmlNotes.cpp) ---
    void ReadAttributes();
    void ReadClef(const MarkupTag& tag);
    bool ReadNote();
    int ReadDuration();
    static int CountGraceRun(pugi::xml_node note);
    // The first walk notes how far the measure's notes reach.
    void NoteMeasureLength();
    // The voice of the part's first track a note of a voice so named stands in (the first walk
    // notes the name and the note's staff; -1 there).
    int VoiceSlot(const std::string& text, int staff);
    // Voices 1-8 keep their number; every other name takes a voice no name took, and when none
    // is left shares the first voice that stands mostly on its staff. The names so merged, for
    // the notice.
    static void AssignVoiceSlots(PartRecord& part, std::vector<std::string>* merged);
    void ReadBackupForward(bool backup);
    int ClefAt(int staff, int bar, int time) const;

    // --- directions and barlines (MusicXmlDirections.cpp) ---
    void ReadBarline(const MarkupTag& tag);
    void ReadEnding(const MarkupTag& tag);
    void ReadDirection(const MarkupTag& tag);
    static int ReadDefaultY(const MarkupTag& tag, bool above, int y);
    static int ReadRelativeY(const MarkupTag& tag, int y);
    // Whether a tag gives a vertical place (default-y or relative-y).
    static bool HasVerticalPlace(const MarkupTag& tag);
    // A dynamic's vertical offset: above or below, from the place the file gives (y as the two
    // readers above make it) or, without one, the side's own place.
    static int DynamicOffset(bool above, bool placed, int y);

    // --- building and finishing (MusicXmlFinish.cpp) ---
    bool BuildScore();
    void FinishScore();
    int TrackOf(int part, int staff) const;

    CZelDoc& doc_;
    ImportText text_;
    std::string parsed_;                // the decoded text, parsed in place
    pugi::xml_document xml_;
    pugi::xml_node root_;               // the score-partwise element
    ElementStep next_;                  // the next step to read
    pugi::xml_node opened_;             // the element whose opening was read last
    ScoreBuilder builder_;
    ImportOutcome outcome_;
    std::string notice_;                // what the import left out or merged, in the code page

    int pass_ = 0;              // 0 collect, 1 place
    std::size_t rootAt_ = 0;
    int partCount_ = 0;
    int groupCount_ = 0;
    int staffDistance_ = 2160;
    int leftMargin_ = 1440;
    int barCount_ = 0;
    int measureIndex_ = 0;
    int systemBreaks_ = 0;
    int pageBreaks_ = 0;
    int time_ = 0;
    int pickupShift_ = 0;       // a first measure shorter than its bar ends at the bar's end
    int chordTime_ = 0;         // the time of the note the next chord note joins
    int graceOffset_ = 0;
    int directionOffset_ = 0;
    int divisions_ = 1;
    std::string title_, number_, composer_, poet_, rights_;
    FontRef wordFont_, lyricFont_, metronomeFont_;
    std::array<PartGroup, 64> groups_{};
    std::vector<PartRecord> parts_;
    PartRecord* part_ = nullptr;
    int partIndex_ = -1;
    std::vector<PendingTie> ties_;
    std::vector<PendingSlur> slurs_;
    std::vector<PendingTuplet> tuplets_;
    std::vector<PendingBeam> beams_;
    std::vector<PendingLyric> lyrics_;
    // The marks that stand at a time of a bar (dynamics, hairpins, octave lines, pedal marks,
    // words, tempo marks), made once the bars are spaced, so that they take the columns of their
    // times as the notes have them.
    std::vector<std::function<void()>> marks_;
    int pedalSymbol_ = 208;
    OpenEnding ending_;         // the first part's endings make the score's

    friend struct NoteReading;
};

}  // namespace formats
