// The guitar-frame dialog (template 301, "吉他指法库"): the user picks a chord by root, suffix,
// bass and tuning, sees the library's frames with those keys in a strip, loads one into the
// working frame, edits it on the fretboard and stores it into the library (Insert, Replace) or,
// opened on a frame of the score, back into that frame (OK). Changes to the library are made in
// place; Cancel puts the library back through the base's copy.
#pragma once
#include <cstdint>
#include <string>

#include "model/ChordRecords.h"
#include "dialogs/LibDlg.h"

class CGuitarLib;

class CGuitarFrameDlg : public CLibDlg {
public:
    static constexpr UINT kTemplateId = 301;
    enum : int {
        kRoot = 5, kSuffix = 6, kBass = 7, kTuning = 8, kStrip = 9, kFont = 10, kInsert = 11, kReplace = 12,
        kTitle = 13, kFretboard = 14, kBaseFret = 15, kName = 16, kTrash = 21, kMajor = 22, kMinor = 23,
        kAugmented = 24, kDiminished = 25, kNameLabel = 221,
    };
    static constexpr int kMaxMatches = 25;
    static constexpr int kRoots = 18;
    static constexpr int kBaseFrets = 21;  // the fret combo's choices 0-20
    // The fretboard's layout around its origin: string spacing and row height, the rows above
    // the origin's vertical position.
    static constexpr int kStep = 20, kRows = 6, kRowsTop = 100, kFingerBoxTop = 24, kFingerBoxBottom = 40;
    // The strip: its origin inside the control, the spacing of matches and their cells.
    static constexpr int kStripLeft = 30, kStripTop = 50, kStripColumns = 5, kStripDx = 60, kStripDy = 58;
    static constexpr int kCellHalfWidth = 18, kCellHeight = 30;
    // The finger numbers' pop-up menu: items 0, 1-4 and T (the thumb, 5).
    static constexpr UINT kFingerMenu = 329;

    // Edits a frame of a score (a working copy of its record) through the program's guitar
    // library: OK writes the working frame over it. True on OK.
    static bool EditFrame(CGuitarFrame* frame);
    // Edits the library alone (File > Edit Library). True on OK.
    static bool EditLibrary(CGuitarLib& library);

    void InitControls() override;
    void OnControl(int id) override;
    void DrawControl(int id) override;
    // Ctrl+C and Ctrl+V copy the working frame to the clipboard and back; the arrows step
    // through the matches, wrapping at either end.
    bool OnKey(UINT key, UINT flags) override;
    bool WantsArrowKeys() override { return true; }
    // The four spellings into the library; the library's frames and the working frame whose
    // suffix is in the group of the changed option (0 major, 1 minor, 2 diminished, 3 augmented)
    // renamed.
    void ApplySpellings(int option);

    // The combos into the keys and the working frame; frets shown and signature updated.
    void StoreControls();
    // The selected match (when 0 or more) into the working frame; the controls from it.
    void ShowFrame(int selected);
    // The library indexes of the frames with the current keys, in library order.
    void BuildMatches(bool redraw);
    void OnKeyCombo(int id);
    void InsertOrReplace(bool replace);
    // A click at a point of the dialog on the fretboard (after StoreControls).
    void OnFretboardClick(POINT at, bool shift);
    // A click at a point of the dialog on the strip: the match under it becomes the selection;
    // editing the library, the match is dragged: to the trash it is removed, onto another match
    // it moves to that match's place.
    void OnStripClick(POINT at);
    // The match whose cell holds a point of the dialog, -1 for none.
    int MatchHit(POINT at);
    // The match's frame removed from the library (the selection moving back when it was the
    // last match).
    void DeleteMatch(int match);
    // The match's frame moved to the library place of another match, and shown.
    void MoveMatch(int from, int to);
    // The string (counted from the left) whose finger-number box holds a point of the dialog,
    // -1 for none.
    int FingerBoxHit(POINT at);
    // The fretboard's origin, in the dialog's client coordinates.
    POINT FretboardOrigin();
    // A match's reference point in the strip.
    POINT MatchPoint(int position);

    CGuitarFrame& Working() { return *reinterpret_cast<CGuitarFrame*>(working); }
    CGuitarLib* Library();

    int spellings[4] = {};  // major, minor, diminished, augmented: the offsets of their texts
    int root = 0, suffix = 0, bass = 0, tuning = 0, baseFret = 0;
    std::uint8_t flagByte = 0;
    int selection = 0, matchCount = 0;
    std::int16_t matches[kMaxMatches] = {};
    char name[CGuitarFrame::kNameSize] = {};
    alignas(8) std::uint8_t working[CGuitarFrame::kSize] = {};
    CGuitarFrame* scoreFrame = nullptr;

private:
    void FillKeyCombos();
    void DrawFretboard();
    void DrawStrip();
    // The working frame made a default frame with the keys' flag, root, suffix, bass and tuning.
    void MakeDefaultFrame();
    void UpdateFretsShown();
};

// The name of a chord from its root, bass and stored suffix code with the library's spellings:
// the root, the suffix text (taken from `name` after its root when given, else the suffix's own
// text) spelled as its group is, and "/" with the bass when the bass is not the root.
std::string BuildChordName(CGuitarLib* lib, int root, int bass, int suffix, const char* name);
// The spelling option that writes a suffix code's group in names (0 major, 1 minor, 2
// diminished, 3 augmented); -1 for a suffix of none of them.
int SpellingGroup(CGuitarLib* lib, int suffix);
