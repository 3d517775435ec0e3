// The layout dialogs of the Score menu answered as the user answers them, each with zelscript's
// answer and command lines for the same choices.
#pragma once
#include <functional>
#include <string>

#include "framework/Dialog.h"
#include "framework/UiTest.h"

namespace testsupport {

struct DialogAnswer {
    std::function<void(CDialog&)> answer;  // what the user does in the dialog, OK last
    std::string script;                    // the same for zelscript, with the command
};

// A check box clicked into the checked state, as the user clicks it.
inline void CheckBox(CDialog& d, int id) {
    if (!d.IsDlgButtonChecked(id)) fw::uitest::ClickControl(&d, id);
}

// Score > Page Layout: three bars a system on every page.
inline DialogAnswer ThreeBarsASystem() {
    return {[](CDialog& d) {
                CheckBox(d, 5);
                d.SetDlgItemText(6, "3");
                CheckBox(d, 7);
                fw::uitest::ClickControl(&d, IDOK);
            },
            "answer ok 5=1 6=3 7=1\ncmd 33002\n"};
}

// Score > Page Size: a page 7 inches wide turned to landscape.
inline DialogAnswer SevenInchesLandscape() {
    return {[](CDialog& d) {
                d.SetDlgItemText(4, "7.00");
                fw::uitest::ClickControl(&d, 12);
                fw::uitest::ClickControl(&d, IDOK);
            },
            "answer ok 4=7.00 12=1\ncmd 33003\n"};
}

// Score > Hide/Show Staves: the empty staves hidden automatically in every system.
inline DialogAnswer EmptyStavesHidden() {
    return {[](CDialog& d) {
                CheckBox(d, 5);
                d.SetDlgItemText(6, "99");
                fw::uitest::ClickControl(&d, IDOK);
            },
            "answer ok 5=1 6=99\ncmd 33006\n"};
}

// Score > Respace Staves: staves eight spaces apart on every page.
inline DialogAnswer StavesEightSpacesApart() {
    return {[](CDialog& d) {
                d.SetDlgItemText(3, "8");
                CheckBox(d, 8);
                fw::uitest::ClickControl(&d, IDOK);
            },
            "answer ok 3=8 8=1\ncmd 33010\n"};
}

}  // namespace testsupport
