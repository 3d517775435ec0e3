// The least form of the one support window start-up still builds before its code is written:
// the chord window. It has its owner's name and only what the application object calls. The
// includes gather the application's objects for the headers that include this one.
#pragma once
#include <string>
#include <vector>

#include "framework/ControlBar.h"
#include "model/AllotLib.h"
#include "model/ChordRecords.h"
#include "platform/FontLib.h"
#include "app/VSTWnd.h"
#include "platform/Library.h"
#include "model/GuitarLib.h"
#include "model/Playback.h"

class CZelDoc;
class CDialog;

// A support window: made hidden; shown and hidden by the Window menu's toggles.
class CSupportWnd {
public:
    virtual ~CSupportWnd() = default;
    bool Create(CFrameWnd*) { return true; }
    bool IsVisible() const { return visible_; }
    void Show() { visible_ = true; }
    void Hide() { visible_ = false; }
    void Toggle() { visible_ = !visible_; }
    void SetDocument(CZelDoc*) {}
    // A typed key while the window is shown: not taken.
    bool HandleKey(int, int) { return false; }

private:
    bool visible_ = false;
};
class CChordWnd : public CSupportWnd {};
