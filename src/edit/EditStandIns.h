// What the edit commands call in code that is not written yet: the property dialogs of other
// folders' owners. Each names the dialog it stands for and has only the body the commands here
// need; the dialog's owner replaces it.
#pragma once

class CGuitarFrame;

// The guitar-frame dialog (301): edits a working guitar frame record; false on Cancel. It stands
// in with an OK that keeps the frame as given.
class CGuitarFrameDlg {
public:
    explicit CGuitarFrameDlg(CGuitarFrame* frame) : frame(frame) {}
    bool RunModal() { return true; }

    CGuitarFrame* frame;
};
