/*
 * Small helpers that work on the control ids a playback dialog passes in and keep no state of
 * their own between calls. Markings are plain indexes from 0, used to look up a glyph, a velocity
 * in the preferences or an image in the chooser. A refused number leaves the caller's value
 * unchanged.
 */
#include "dialogs/PlaybackDlgUtil.h"

#include <algorithm>
#include <cstdlib>

#include "model/Preferences.h"
#include "platform/Popup.h"
#include "platform/PortLayer.h"
#include "platform/StdDlg.h"

namespace playdlg {

namespace {
constexpr int kGlyphs[kMarkings] = {147, 146, 145, 144, 148, 153, 149, 150, 151, 152, 154, 155, 156, 159, 157, 158};
}  // namespace

int MarkingGlyph(int marking) { return marking >= 0 && marking < kMarkings ? kGlyphs[marking] : 0; }

int MarkingVelocity(int marking) {
    if (marking < 0 || marking >= kMarkings) return 0;
    // The velocities lie two apart, so marking 3 is read at 6 past the first.
    return g_preferences.Word(Preferences::kDynamicsVelocities + 2 * marking);
}

void ShowScope(CStdDlg& dlg, int trackCheck, int scoreCheck, int scope) {
    dlg.SetCheck(trackCheck, scope == 1);
    dlg.SetCheck(scoreCheck, scope == 2);
}

bool ReadTypedField(CStdDlg& dlg, int id, int lo, int hi, int* value, int decimals) {
    char text[32] = {};
    dlg.GetText(id, text);
    // An optional sign, digits, for a field with decimals a point and at most that many digits
    // after it, then spaces only.
    const char* p = text;
    while (*p == ' ') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long typed = 0;
    int digits = 0, places = -1;
    for (; *p; ++p) {
        if (*p == '.' && decimals > 0 && places < 0) {
            places = 0;
            continue;
        }
        // Stopping here leaves p on the unwanted character, so the end test below refuses the
        // whole text instead of taking its first part.
        if (*p < '0' || *p > '9' || (places >= 0 && places == decimals) || typed > 100000000) break;
        typed = typed * 10 + (*p - '0');
        ++digits;
        if (places >= 0) ++places;
    }
    // Pads the missing decimals: with 2, "120.5" arrives as 1205 with one place and becomes 12050,
    // and "120" becomes 12000.
    for (int k = std::max(0, places); k < decimals; ++k) typed *= 10;
    while (*p == ' ') ++p;
    if (negative) typed = -typed;
    if (digits > 0 && *p == 0 && typed >= lo && typed <= hi) {
        *value = int(typed);
        return true;
    }
    WarningBeep();
    dlg.GotoControl(id);
    dlg.SelectAllText(id);
    return false;
}

int ChooseMarkingUnder(CStdDlg& dlg, int id, int count, int perColumn, bool rowOrder, int current) {
    RECT r;
    dlg.GetControlRect(id, &r);
    POINT pt{r.left, r.bottom};
    dlg.ClientToScreen(&pt);
    CPopup popup;
    if (!popup.Init(perColumn, count, kMarkingCell, kMarkingCell, kMarkingStrip, 16)) return -1;
    popup.SetRowOrder(rowOrder);
    int chosen = current;
    // The preset current may itself be -1, so the range is tested even when the popup reports
    // success.
    if (!popup.Track(pt.x, pt.y, &chosen, false) || chosen < 0 || chosen >= count) return -1;
    return chosen;
}

}  // namespace playdlg
