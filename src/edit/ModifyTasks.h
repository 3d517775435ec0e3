// Modify (35001): sets, scales, offsets, limits or makes legato the play duration, the key
// velocity or the release velocity of the selected heads. Modify controllers (32875): renumbers
// and sets or scales the selected controller events. Both walk the selection and undo through
// its snapshot.
#pragma once
#include "edit/SelectionTasks.h"
#include "edit/Transcriber.h"

class CRawNote;

class CModifyTask : public CSelectionTask {
public:
    enum : int { kCommand = 35001 };
    // One value applied to an old one by the operation (set, scale, add, the smaller, the
    // larger, legato), as a 16-bit signed result.
    static int Apply(int operation, int old, int value);

    bool Prepare() override;
    // New lengths, velocities or releases and the bar's recalculation move no bar and change no
    // page: a note without marks on a page listed whole is passed over at once when its
    // rectangles are listed (see HeldWholePage).
    void DoTrackBar() override;
    void DoItem() override;
    void EndVoice() override;
    void WalkTracks() override;
    // The dialog; tests answer in its place. Fills the operation, target and value.
    virtual bool RunDialog();
    // The operation applied to the selected heads of a note.
    void ModifyHeads(CRawNote& note);
    // The walked track bar was taken whole and no note of it says it is beamed.
    bool readiesOnly = false;
    // The last bar whose beaming is yet to be readied (see RecalcAtVoiceEnd).
    CTrkBar* unreadyBeaming = nullptr;

    int operation = 0, target = 0, value = 0;
};

class CModifyCtrlTask : public CSelectionTask {
public:
    enum : int { kCommand = 32875 };

    bool Prepare() override;
    bool Perform() override;
    void DoItem() override;
    virtual bool RunDialog();

    EditGlobals::ModifyCtrlChoices choices;
};
