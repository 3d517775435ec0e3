/*
 * Edits a raw byte copy of a tempo record and writes it back only on OK. InitControls unpacks the
 * note values, dots and mode into members. OnControl keeps the copy's check bits, fonts and tempo
 * value current as the controls change, while the members, the texts and the bar range are
 * gathered at IDOK. The tempo is held in hundredths, so 12050 stands for 120.5. The two note
 * strips are drawn and hit-tested here on one shared cell layout.
 */
#include "dialogs/TempoDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Window.h"
#include "model/Record.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "dialogs/DialogsGlobals.h"

namespace {
// The music font's note glyphs (64 plus the note-value code) and the dot.
constexpr int kNoteGlyph = 64, kDotGlyph = 199, kTempoGlyphSize = 16;
// A unit cell's note-value code is the cell plus one; the nibbles hold the code.
constexpr int kCodeOfCell = 1;

// Reads at most kTextSize - 1 characters, so a field without a terminating zero does not run on
// into the bytes behind it.
std::string FixedText(const std::uint8_t* bytes, int offset) {
    const char* text = reinterpret_cast<const char*>(bytes + offset);
    return std::string(text, strnlen(text, CTempo::kTextSize - 1));
}

// The field is cleared first, so a shorter text leaves no remains of a longer one and the last
// byte stays zero.
void PutFixedText(std::uint8_t* bytes, int offset, const char* text) {
    std::memset(bytes + offset, 0, CTempo::kTextSize);
    std::memcpy(bytes + offset, text, strnlen(text, CTempo::kTextSize - 1));
}

void SetBit(std::uint8_t& byte, std::uint8_t bit, bool on) { byte = on ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit); }
}  // namespace

CTempoDlg::CTempoDlg(CTempo* tempo, std::int16_t* range, int barCount) : tempo(tempo), range(range), barCount(barCount) {
    // With a null tempo nothing is copied, and RunModal then returns false without showing the
    // dialog.
    if (tempo) std::memcpy(working, static_cast<const void*>(tempo), sizeof working);
}

bool CTempoDlg::RunModal() {
    if (!tempo) return false;
    const bool ok = CStdDlg::RunModal(kTemplateId);
    if (ok) std::memcpy(static_cast<void*>(tempo), working, sizeof working);
    return ok;
}

// Whole tempos get a form of their own: 12000 gives "120(.00 )", 12050 gives "120.50".
std::string CTempoDlg::DecimalsText(int value) {
    char text[32];
    if (value % 100 == 0) std::snprintf(text, sizeof text, "%d(.00 )", value / 100);
    else std::snprintf(text, sizeof text, "%d.%02d", value / 100, value % 100);
    return text;
}

void CTempoDlg::InitControls() {
    // The high nibble holds the code, one above the cell: 0x30 gives cell 2. A code of 0 gives -1,
    // which marks no cell and is packed back as 0 on OK unless a cell is picked.
    unit = std::int16_t((FlagsA() >> 4) - kCodeOfCell);
    dotted = (FlagsA() & CTempo::kDottedBit) ? 1 : 0;
    secondUnit = std::int16_t((FlagsB() >> 4) - kCodeOfCell);
    secondDotted = (FlagsB() & CTempo::kSecondDottedBit) ? 1 : 0;
    mode = std::int16_t(std::clamp<int>(working[CTempo::kNumberKind], 0, kModes - 1));
    for (int id : {int(kUnit), int(kSecondUnit)}) {
        RECT r;
        GetControlRect(id, &r);
        // The strips are sized to the cells that CellRect and PressStrip count with, whatever size
        // the template gave them.
        MoveControl(id, RECT{r.left, r.top, r.left + kStripWidth, r.top + kCell});
        AddDrawnControl(id, 0);
    }
    SetCheck(kShowText, FlagsA() & CTempo::kTextShownBit);
    SetCheck(kShowMark, FlagsA() & CTempo::kMetronomeShownBit);
    SetCheck(kParentheses, FlagsA() & CTempo::kParenthesesBit);
    SetCheck(kSwing, FlagsB() & CTempo::kSwingBit);
    SetText(kText, FixedText(working, CTempo::kText).c_str());
    SetText(kSecondText, FixedText(working, CTempo::kNumberText).c_str());
    ShowMode();
    EnableControl(kText, (FlagsA() & CTempo::kTextShownBit) != 0);
    EnableMarkControls();
    SetupNumericField(kTempo, kFormatHundredths, Working().GetValue(), CTempo::kMinTempo, CTempo::kMaxTempo, false);
    ShowTempo();
    const int bars = std::max(1, barCount);
    SetupNumericField(kFrom, kFormatInteger, range ? range[0] : 1, 1, bars, false);
    SetupNumericField(kTo, kFormatInteger, range ? range[1] : bars, 1, bars, false);
    SetButtonIcon(kToLast, kLastBarIcon);
    GotoControl(kTempo);
    SelectAllText(kTempo);
}

// The whole number is cut, not rounded: 12050 shows as 120.
void CTempoDlg::ShowTempo() {
    const int value = Working().GetValue();
    SetText(kDecimals, DecimalsText(value).c_str());
    SetText(kWhole, std::to_string(value / 100).c_str());
}

void CTempoDlg::ShowMode() {
    for (int m = 0; m < kModes; ++m) SetCheck(kFirstMode + m, m == mode);
}

void CTempoDlg::EnableMarkControls() {
    const bool shown = (FlagsA() & CTempo::kMetronomeShownBit) != 0;
    // Switches every id in this span, so the mark's controls must stay numbered together, and a
    // control given a number between them follows the mark too.
    for (int id = kParentheses; id <= kSecondText; ++id) EnableControl(id, shown);
}

// Reads the field as hundredths, "120.5" giving 12050, or gives -1 when the text is not one finite
// number from start to end. The 1e6 limit keeps the product within an int.
int CTempoDlg::TypedTempo() {
    char text[32] = {};
    GetText(kTempo, text);
    char* end = nullptr;
    const double typed = std::strtod(text, &end);
    if (end == text || *end != 0 || !std::isfinite(typed) || std::fabs(typed) > 1e6) return -1;
    return int(std::lround(typed * 100));
}

// Hands the base class the field's id in place of IDOK, so a refused OK is not passed on as one.
void CTempoDlg::Refuse(int id) {
    WarningBeep();
    GotoControl(id);
    SelectAllText(id);
    CStdDlg::OnControl(id);
}

RECT CTempoDlg::CellRect(int id, int cell) {
    RECT r;
    GetControlRect(id, &r);
    r.left += cell * kCell;
    r.right = r.left + kCell;
    r.bottom = r.top + kCell;
    return r;
}

void CTempoDlg::PressStrip(int id) {
    POINT pt;
    GetPortMousePos(&pt);
    RECT strip;
    GetControlRect(id, &strip);
    const int cell = (pt.x - strip.left) / kCell;
    // The left edge needs its own test: the division truncates towards zero, so a press just left
    // of the strip would count as cell 0.
    if (pt.x < strip.left || cell >= kCells) return;
    std::int16_t& chosen = id == kUnit ? unit : secondUnit;
    std::int16_t& dot = id == kUnit ? dotted : secondDotted;
    if (cell == kDotCell) dot = dot ? 0 : 1;
    else if (cell != chosen) chosen = std::int16_t(cell);
    if (CWnd* w = GetDlgItem(id)) w->Invalidate();
}

void CTempoDlg::OnControl(int id) {
    switch (id) {
    case kUnit: PressStrip(id); break;
    case kSecondUnit:
        PressStrip(id);
        // A press on the second strip also selects the note mode, whichever mode was on before.
        mode = kModeNote;
        ShowMode();
        break;
    case kTempo:
        // While the number is incomplete or out of range, the copy keeps its last good value and
        // the two texts derived from it stay as they were.
        if (const int typed = TypedTempo(); typed >= CTempo::kMinTempo && typed <= CTempo::kMaxTempo) {
            Working().SetValue(typed);
            ShowTempo();
        }
        ShowMode();
        break;
    case kShowText:
        SetBit(FlagsA(), CTempo::kTextShownBit, GetCheck(id));
        EnableControl(kText, GetCheck(id));
        if (GetCheck(id)) GotoControl(kText);
        break;
    case kShowMark:
        SetBit(FlagsA(), CTempo::kMetronomeShownBit, GetCheck(id));
        EnableMarkControls();
        break;
    case kParentheses: SetBit(FlagsA(), CTempo::kParenthesesBit, GetCheck(id)); break;
    case kFirstMode + int(kModeDecimals):
    case kFirstMode + int(kModeNote):
    case kFirstMode + int(kModeText):
    case kFirstMode + int(kModeWhole): {
        mode = std::int16_t(id - kFirstMode);
        ShowMode();
        char text[CTempo::kTextSize] = {};
        GetText(kSecondText, text);
        // An empty text starts from the whole tempo, 12050 giving "120"; a text already there is
        // kept.
        if (mode == kModeText && !text[0]) SetText(kSecondText, std::to_string(Working().GetValue() / 100).c_str());
        break;
    }
    case kSecondText:
        mode = kModeText;
        ShowMode();
        break;
    case kSwing: SetBit(FlagsB(), CTempo::kSwingBit, GetCheck(id)); break;
    case kTextFont:
    case kMarkFont: {
        const int offset = id == kTextFont ? CTempo::kTextFont : CTempo::kNumberFont;
        FontRef font;
        std::memcpy(&font, working + offset, sizeof font);
        // Without a choice the record keeps its font. The mark's font also sets the glyph size,
        // scaled in tenths and capped at 255 because it is stored in one byte.
        if (ChooseFontRef(&font)) {
            std::memcpy(working + offset, &font, sizeof font);
            if (id == kMarkFont)
                working[CTempo::kGlyphSize] = std::uint8_t(std::min(255, font.size * kGlyphScaleTenths / 10));
        }
        break;
    }
    case kToLast: SetInt(kTo, barCount); break;
    case IDOK: {
        // The fields are tested before the first store below, so a refused OK leaves the caller's
        // range and the remembered checks unchanged.
        const int typed = TypedTempo();
        if (typed < CTempo::kMinTempo || typed > CTempo::kMaxTempo) return Refuse(kTempo);
        char text[32] = {};
        for (int field : {int(kFrom), int(kTo)}) {
            GetText(field, text);
            if (const int v = GetInt(field); !text[0] || v < 1 || v > barCount) return Refuse(field);
        }
        const int from = GetInt(kFrom), to = GetInt(kTo);
        if (to < from) {
            // The field takes the first bar's number, but this OK is still refused and has to be
            // pressed again.
            SetInt(kTo, from);
            return Refuse(kTo);
        }
        g_dialogs.tempoTextShown = (FlagsA() & CTempo::kTextShownBit) ? 1 : 0;
        g_dialogs.tempoMarkShown = (FlagsA() & CTempo::kMetronomeShownBit) ? 1 : 0;
        // Replaces the high nibble and keeps the flags in the low one. Cell 2 becomes code 3,
        // stored as 0x30.
        FlagsA() = std::uint8_t((FlagsA() & 0x0F) | (((unit + kCodeOfCell) & 0x0F) << 4));
        SetBit(FlagsA(), CTempo::kDottedBit, dotted != 0);
        FlagsB() = std::uint8_t((FlagsB() & 0x0F) | (((secondUnit + kCodeOfCell) & 0x0F) << 4));
        SetBit(FlagsB(), CTempo::kSecondDottedBit, secondDotted != 0);
        Working().SetValue(typed);
        char words[CTempo::kTextSize] = {};
        GetText(kText, words);
        PutFixedText(working, CTempo::kText, words);
        GetText(kSecondText, words);
        PutFixedText(working, CTempo::kNumberText, words);
        working[CTempo::kNumberKind] = std::uint8_t(mode);
        working[CTempo::kReserved] = 0;
        if (range) {
            range[0] = std::int16_t(from);
            range[1] = std::int16_t(to);
        }
        break;
    }
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CTempoDlg::DrawControl(int id) {
    if (id == kUnit || id == kSecondUnit) DrawStrip(id);
    else CStdDlg::DrawControl(id);
}

void CTempoDlg::DrawStrip(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    a->PushFont();
    a->SetMusicFont(kTempoGlyphSize);
    for (int cell = 0; cell < kCells; ++cell) {
        const RECT r = CellRect(id, cell);
        a->EraseRect(r);
        a->FrameRect(r);
        const int glyph = cell == kDotCell ? kDotGlyph : kNoteGlyph + cell + kCodeOfCell;
        a->DrawGlyph(r.left + (cell == kDotCell ? 9 : 7), r.top + 15, glyph);
    }
    // Inverting comes after the cells are drawn, since drawing erases them, and stays 2 pixels
    // inside so the frame keeps its colour. The note value and the dot are marked independently; a
    // chosen cell of -1 marks none.
    const auto invert = [&](int cell) {
        const RECT r = CellRect(id, cell);
        a->InvertRect(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
    };
    const int chosen = id == kUnit ? unit : secondUnit;
    if (chosen >= 0 && chosen < kDotCell) invert(chosen);
    if (id == kUnit ? dotted : secondDotted) invert(kDotCell);
    a->PopFont();
}
