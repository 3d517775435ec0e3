/*
 * Turns clicks on a pedal diagram, style radios and letter checks into edits of a byte copy of a
 * harp marking. OnControl changes the copy through Working(), DrawDiagram and ShowKind show it
 * again, and RunModal writes it back after OK.
 */
#include "dialogs/HarpDlg.h"

#include <cstdlib>
#include <cstring>

#include "framework/Window.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

// With a null marking or one that fails Whole(), `working` stays all zeros, and RunModal refuses
// to open on the same test.
CHarpDlg::CHarpDlg(CHarpPed* harp) : harp(harp) {
    if (harp && harp->Whole()) std::memcpy(working, static_cast<const void*>(harp), sizeof working);
}

bool CHarpDlg::RunModal() {
    if (!harp || !harp->Whole()) return false;
    const bool ok = CStdDlg::RunModal(kTemplateId);
    // The record's head (size, time, place) stays the marking's own.
    if (ok) std::memcpy(reinterpret_cast<std::uint8_t*>(harp) + CHarpPed::kStyle, working + CHarpPed::kStyle,
                        CHarpPed::kSize - CHarpPed::kStyle);
    return ok;
}

// Pedals lie at x 12, 24, 36, 60, 72, 84 and 96. x = 18 is 6 from the first two, and the lower
// index wins; 43 to 53 picks none.
int CHarpDlg::PedalAt(int x) {
    for (int i = 0; i < CHarpPed::kPedalCount; ++i)
        if (std::abs(x - PedalX(i)) <= kPickDistance) return i;
    return -1;
}

// With middle 40, y up to 33 gives -1, 34 to 45 gives 0, and 46 or more gives 1.
int CHarpDlg::StateAt(int y, int middle) {
    if (y < middle - kStateDistance) return -1;
    if (y >= middle + kStateDistance) return 1;
    return 0;
}

void CHarpDlg::InitControls() {
    AddDrawnControl(kDiagram, 0);
    ShowKind();
    for (int i = 0; i < CHarpPed::kPedalCount; ++i) SetCheck(kFirstLetter + i, (Working().Shown() >> i) & 1);
}

void CHarpDlg::ShowKind() {
    for (int k = 0; k < kKinds; ++k) SetCheck(kFirstKind + k, k == Working().Style());
}

void CHarpDlg::OnControl(int id) {
    if (id == kDiagram) {
        POINT pt;
        GetPortMousePos(&pt);
        RECT r;
        GetControlRect(kDiagram, &r);
        // Only x is made relative to the diagram; y and the middle line passed to StateAt are both
        // in port coordinates.
        const int pedal = PedalAt(pt.x - r.left);
        if (pedal >= 0) {
            Working().SetPedal(pedal, StateAt(pt.y, (r.top + r.bottom) / 2));
            if (CWnd* w = GetDlgItem(kDiagram)) w->Invalidate();
        }
    } else if (id >= kFirstKind && id < kFirstKind + kKinds) {
        Working().SetStyle(id - kFirstKind);
        ShowKind();
    } else if (id >= kFirstLetter && id < kFirstLetter + int(CHarpPed::kPedalCount)) {
        // Bit 0 is the first letter, so id 10 flips bit 2.
        Working().SetShown(std::uint8_t(Working().Shown() ^ (1u << (id - kFirstLetter))));
        SetCheck(id, (Working().Shown() >> (id - kFirstLetter)) & 1);
        Working().SetStyle(kChangesOnly);
        ShowKind();
    } else if (id == IDOK && Working().Style() == kChangesOnly && Working().Shown() == 0) {
        WarningBeep();
        GotoControl(kFirstLetter);
        // Passing the letter's id on instead of IDOK keeps OK from reaching the base class. The
        // qualified call also skips this class's toggle.
        CStdDlg::OnControl(kFirstLetter);
        return;
    }
    CStdDlg::OnControl(id);
}

void CHarpDlg::DrawControl(int id) {
    if (id == kDiagram) DrawDiagram();
    else CStdDlg::DrawControl(id);
}

void CHarpDlg::DrawDiagram() {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(kDiagram, &r);
    a->EraseRect(r);
    const int middle = (r.top + r.bottom) / 2, height = (r.bottom - r.top) / 2 - 2;
    a->Line(r.left + PedalX(0) - kPedalGap / 2, middle, r.left + PedalX(CHarpPed::kPedalCount - 1) + kPedalGap / 2, middle);
    const int divider = r.left + (PedalX(2) + PedalX(3)) / 2;
    a->Line(divider, middle - height, divider, middle + height);
    for (int i = 0; i < CHarpPed::kPedalCount; ++i) {
        const int x = r.left + PedalX(i) - kPedalWidth / 2;
        const int state = Working().Pedal(i);
        // With height 20, flat fills the 20 pixels above the line, sharp the 20 below, and natural
        // 10 on each side.
        const int top = state < 0 ? middle - height : state > 0 ? middle : middle - height / 2;
        a->FillRectColor(RECT{x, top, x + kPedalWidth, top + height}, 0);
    }
}
