// Reading a dialog's numeric edit field the way dialog data exchange does: a text that is not
// an integer, or one outside the field's range, is refused with the standard message, the
// field gets the focus with its text selected, and the dialog stays open.
#pragma once

class CDialog;

namespace fw {

// True with the value when the field holds an integer from low to high; else the message and
// false.
bool ReadIntField(CDialog& dialog, int id, int low, int high, int& value);

}  // namespace fw
