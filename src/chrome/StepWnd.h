// The step-time entry window: the duration palette with a pitch cursor, a choice of what is
// entered (notes, rests, slashes, rhythm slashes, chord symbols), an options menu and a display of the
// insertion point's bar, beat and tick and of the current pitch. Typed keys and chords played
// on a MIDI keyboard are written at the attached document's insertion point, which then moves
// on by the entry's length; every entry is one undo step.
#pragma once
#include <cstdint>
#include <vector>

#include "chrome/NoteSizeWnd.h"

class CBarItem;
class CChordWnd;
class CFrameWnd;
class CScore;
class CTrkBar;
class CZelDoc;
struct ScoreLocation;

// The bar, beat and tick of the insertion point and the current pitch's name.
class CNoteTimePane : public CPaneBtn {
public:
    std::int16_t bar = 0, beat = 0, tick = 0, pitch = 60, key = 0;

protected:
    void Paint(const RECT& client) override;
};

class CStepWnd : public CNoteSize {
public:
    enum : int { kNotes = 0, kRests = 1, kSlashes = 2, kRhythmSlashes = 3, kChordSymbols = 4 };
    enum : int { kOptionsButton = 21103, kEntryKindButton = 24100, kOptionsBase = 24000, kMoved = 4317 };
    static constexpr int kOptionsMenu = 136, kEntryKindStrip = 117;
    static constexpr int kMaxChord = 16;

    CStepWnd();
    ~CStepWnd() override;

    // Makes the window (hidden) in the main frame.
    bool Create(CFrameWnd* frame);
    void Show();
    void Hide();
    void Toggle();
    void SetDocument(CZelDoc* doc);
    CZelDoc* GetDocument() const { return document_; }
    // A typed key while the window shows: true when the window took it.
    bool HandleKey(int ch, int scanCode);
    // At idle time while the window shows: a chord played on the MIDI keyboard is entered and
    // the displays follow the insertion point.
    void IdleUpdate();

    bool OnKey(int ch);
    bool OnChar(int ch) override;
    void OnCommandId(int id) override;
    bool CreateControls() override;

    // --- entering ---
    // Writes the chord buffer (a rest in rest kind) at the insertion point, advancing or not.
    bool Insert(bool advance);
    double GetStepTicks();
    void StepForward();
    void StepBack(bool remove);
    void SyncInsertionPoint(bool moved);
    // Ties the last two notes of the voice before the insertion point (the two bars before
    // the insertion bar included), one undo step; nothing with fewer than two.
    void TieLastTwo();
    // Replaces the voice's notes, rests and beams of the insertion bar (to the end: of every
    // bar from there to the last) by copies of those of the bar before it, one undo step.
    void CopyPrevious(bool toEnd);

    // The chord buffer's keys (lowest first) named by the chord library: the root's and the
    // lowest key's pitch classes and the chord code. An unknown chord asks whether to open the
    // chord library's editor with it, then asks the library once more; false when still unknown.
    bool NameChord(int* root, int* bass, int* code);

    void SetTimeDisplay(int bar, int beat, int tick);
    void SetPitchDisplay(int pitch, int key);

    // --- state ---
    std::uint8_t transposeInput = 1;
    std::int32_t shownBar = -1, shownBeat = -1, shownTick = -1;
    std::int32_t shownPitch = 60, shownKey = 0;
    std::int32_t entryKind = kNotes;
    std::int32_t stemDirection = 0;
    std::int32_t accidentalPreference = 0;
    std::int32_t lastKey = 0;
    std::int16_t currentPitch = 60;
    std::int16_t clefAtCursor = 0, keyAtCursor = 0;
    std::int16_t chordCount = 0;
    std::uint8_t chord[kMaxChord][4] = {};

    // The chord window, which takes the keys of the chord-symbol kind and holds the chord a
    // typed entry writes; the application sets it.
    CChordWnd* chordWindow = nullptr;
    // Where the chord symbol or guitar frame of an entry is built.
    alignas(8) std::uint8_t scratch[1024] = {};

    CNSMenuBtn optionsButton;
    CNoteTimePane timePane;
    CPaneBtn entryKindButton;

private:
    bool PrepareInsert(bool advance);
    bool InsertNotes(bool advance, int kind);
    // A chord symbol (or, in the chord window's frames mode, a guitar frame) at the insertion
    // point: the played chord's name when notes were played, else the chord window's chord.
    bool InsertChordSymbol(bool advance);
    // Removes the voice's notes and rests that start within one step from the time.
    void ClearSpan(CTrkBar* tb, int time, int length);
    // Marks the notes and rests (with their ties and slurs) removed, then recalculates.
    static void RemoveEntries(CTrkBar* tb, const std::vector<CBarItem*>& gone);
    void RefreshClefAndKey();
    void ShowOptionsMenu();
    void ChooseEntryKind();
    bool Blocked() const;
    // What the kind enters and steps back over: chord symbols and frames, or notes and rests.
    bool IsEntry(const CBarItem* item) const;
    // The insertion point, or null without a document.
    ScoreLocation* Location() const;

    CZelDoc* document_ = nullptr;
    CScore* score_ = nullptr;
};
