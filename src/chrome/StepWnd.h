// The step-time entry window: the duration palette with a pitch cursor, a choice of what is
// entered (notes, rests, slashes, rhythm slashes), an options menu and a display of the
// insertion point's bar, beat and tick and of the current pitch. Typed keys and chords played
// on a MIDI keyboard are written at the attached document's insertion point, which then moves
// on by the entry's length; every entry is one undo step.
#pragma once
#include <cstdint>
#include <vector>

#include "chrome/NoteSizeWnd.h"

class CBarItem;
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

    CNSMenuBtn optionsButton;
    CNoteTimePane timePane;
    CPaneBtn entryKindButton;

private:
    bool PrepareInsert(bool advance);
    bool InsertNotes(bool advance, int kind);
    // Removes the voice's notes and rests that start within one step from the time.
    void ClearSpan(CTrkBar* tb, int time, int length);
    // Marks the notes and rests (with their ties and slurs) removed, then recalculates.
    static void RemoveEntries(CTrkBar* tb, const std::vector<CBarItem*>& gone);
    void RefreshClefAndKey();
    void ShowOptionsMenu();
    void ChooseEntryKind();
    bool Blocked() const;
    // The insertion point, or null without a document.
    ScoreLocation* Location() const;

    CZelDoc* document_ = nullptr;
    CScore* score_ = nullptr;
};
