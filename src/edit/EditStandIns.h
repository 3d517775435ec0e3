// What the edit commands call in code that is not written yet: the property dialogs of other
// folders' owners. Each names the dialog it stands for and has only the body the commands here
// need; the dialog's owner replaces it.
#pragma once
#include <cstdint>

// The property dialogs of one item opened from its pop-up: the item playback dialog (414) and
// the expression's. Each edits
// the item's record in place and its scope choice (0 the item only, 1 its track, 2 every
// track). They stand in with an OK that keeps the record and the scope as given.
class CItemPropertyDlg {
public:
    CItemPropertyDlg(unsigned templateId, void* record, int* scope) : templateId(templateId), record(record), scope(scope) {}
    // False on Cancel.
    bool RunModal() { return true; }

    unsigned templateId;
    void* record;
    int* scope;
};
