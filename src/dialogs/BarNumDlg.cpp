/*
 * Edits a bar-number item directly in its record: the controls are filled from it, most presses
 * write their bit or word back at once, and OK stores the first number, the prefix and the first
 * letter. The sample's place is worked out from the anchor, the offsets and the justification by
 * SampleRect, and TrackSample does the reverse when a drag ends. Both must therefore measure from
 * the same anchor points, which DrawPreview also uses for its bar lines.
 */
#include "dialogs/BarNumDlg.h"

#include <algorithm>
#include <cstring>

#include "dialogs/ColorDlg.h"
#include "framework/Window.h"
#include "model/BarNumber.h"
#include "model/BarItem.h"
#include "model/Record.h"
#include "platform/Artist.h"
#include "platform/Port.h"

namespace {
// The preview staff: five lines this far apart around the preview's middle.
constexpr int kLineGap = 7;
// The sample stands this much lower than its place in the template, and moves 20 offset
// units for each pixel.
constexpr int kSampleDrop = 14, kUnitsPerPixel = 20;
// The frame that follows the pointer while the sample is dragged: its palette colour.
constexpr int kFeedbackColor = 142;
constexpr int kMaxFirstNumber = 999, kMaxInterval = 99;
// The enclosure's gaps and pen, set when the item has none yet.
constexpr int kDefaultGap = CBarNumber::kDefaultEnclosureGap, kDefaultPen = CBarNumber::kDefaultEnclosurePen;
}  // namespace

int CBarNumDlg::Word(int at) const { return rec::Get<std::int16_t>(record, std::size_t(at)); }
// Values are narrowed to signed 16 bits, so they must lie between -32768 and 32767; at 20 units a
// pixel that allows offsets of about 1638 pixels either way.
void CBarNumDlg::PutWord(int at, int v) { rec::Put<std::int16_t>(record, std::size_t(at), std::int16_t(v)); }

void CBarNumDlg::InitControls() {
    // A zero pen marks an enclosure that was never set up. The gaps are then replaced along with
    // it, so a record with a pen of its own keeps its gaps, even gaps of zero.
    if (Word(CBarNumber::kEnclosureValue) == 0) {
        PutWord(CBarNumber::kEnclosureGapX, kDefaultGap);
        PutWord(CBarNumber::kEnclosureGapY, kDefaultGap);
        PutWord(CBarNumber::kEnclosureValue, kDefaultPen);
        record[CBarNumber::kEnclosure] = record[CBarNumber::kEnclosure + 1] = 0;
    }
    record[CBarNumber::kStaff] = std::uint8_t(track);
    // The record holds the difference from the bar's natural number: with firstBar 4 and a stored
    // 0 the field shows 5, and OK turns 5 back into 5 - 4 - 1 = 0. A number outside 1 to 999 is
    // shown clamped, and OK then stores the clamped one.
    SetupNumericField(kFirstNumber, kFormatInteger,
                      std::clamp(Word(CBarNumber::kNumberOffset) + firstBar + 1, 1, kMaxFirstNumber), 1, kMaxFirstNumber,
                      false);
    SetupNumericField(kInterval, kFormatInteger, std::clamp(Word(CBarNumber::kInterval), 1, kMaxInterval), 1,
                      kMaxInterval, false);
    const std::uint8_t f = Flags();
    SetCheck(kBox, (f & CBarNumber::kEnclosedBit) != 0);
    // A mode byte above 3 is shown as the last radio, but the record keeps that byte until
    // SetShowMode writes a new one.
    const int mode = std::min<int>(record[CBarNumber::kShowMode], 3);
    for (int i = 0; i < 4; ++i) SetCheck(kEveryPage + i, i == mode);
    EnableControl(kInterval, mode == CBarNumber::kEveryN);
    // The justification takes two bits; a stored 3 matches none of the three radios and leaves
    // them all off.
    const int justification = (f >> CBarNumber::kAlignShift) & 3;
    for (int i = 0; i < 3; ++i) SetCheck(kLeft + i, i == justification);
    SetCheck(kLetters, (f & CBarNumber::kLettersBit) != 0);
    SetCheck(kRepeatedStyle, (f & CBarNumber::kRepeatedBit) != 0);
    SetCheck(kRunningStyle, (f & CBarNumber::kRepeatedBit) == 0);
    EnableLetterFields();
    SetCheck(kSectionStart, (record[CBarItem::kFlagsB] & CBarItem::kHiddenBit) == 0);
    // The record keeps the two prefix characters without a terminator, so one is added here.
    char prefix[3] = {char(record[CBarNumber::kPrefix]), char(record[CBarNumber::kPrefix + 1]), 0};
    SetText(kPrefix, prefix);
    const char letter[2] = {char(record[CBarNumber::kFirstLetter] ? record[CBarNumber::kFirstLetter] : 'A'), 0};
    SetText(kFirstLetter, letter);
    // Has to be read before the sample is moved below: SampleRect measures from this place, and a
    // rectangle read after the move would count the offset and the drop twice.
    GetControlRect(kSample, &templateSample);
    // The sample first: it lies over the preview and takes the presses there.
    AddDrawnControl(kSample, 0);
    AddDrawnControl(kPreview, 1);
    AddDrawnControl(kColor, 0);
    MoveControl(kSample, SampleRect());
    GotoControl(kFirstNumber);
}

RECT CBarNumDlg::SampleRect() {
    RECT preview;
    GetControlRect(kPreview, &preview);
    const int offset = Word(CBarNumber::kXOffset) / kUnitsPerPixel;
    const int anchor = (Flags() >> CBarNumber::kAnchorShift) & 3;
    // The right anchor's offset counts leftwards, hence the minus sign. With the preview's left at
    // 50, anchor 0 and a stored 60, x is 50 + 16 + 3 = 69; half the sample's width takes it to 65,
    // and justification 2 to 58.
    int x = anchor == 0   ? preview.left + kLeftAnchor + offset
            : anchor == 1 ? (preview.left + preview.right) / 2 + offset
                          : preview.right - kRightZone + 16 - offset;
    x -= kSampleWidth / 2;
    const int justification = (Flags() >> CBarNumber::kAlignShift) & 3;
    if (justification == 1) x -= 2;
    if (justification == 2) x -= 7;
    const int y = templateSample.top + Word(CBarNumber::kYOffset) / kUnitsPerPixel + kSampleDrop;
    return RECT{x, y, x + kSampleWidth, y + (templateSample.bottom - templateSample.top)};
}

void CBarNumDlg::SetShowMode(int mode) {
    record[CBarNumber::kShowMode] = std::uint8_t(mode);
    for (int i = 0; i < 4; ++i) SetCheck(kEveryPage + i, i == mode);
    EnableControl(kInterval, mode == CBarNumber::kEveryN);
}

void CBarNumDlg::SetJustification(int j) {
    // Both bits are cleared before the new value goes in, or going from 1 to 2 would leave 3. The
    // sample is moved afterwards because SampleRect shifts it by the justification.
    SetFlags(std::uint8_t((Flags() & ~(3 << CBarNumber::kAlignShift)) | (j << CBarNumber::kAlignShift)));
    for (int i = 0; i < 3; ++i) SetCheck(kLeft + i, i == j);
    MoveControl(kSample, SampleRect());
}

void CBarNumDlg::EnableLetterFields() {
    const bool on = (Flags() & CBarNumber::kLettersBit) != 0;
    for (int id : {int(kFirstLetter), int(kRepeatedStyle), int(kRunningStyle)}) EnableControl(id, on);
}

// Each case updates the record first and then falls out to the base class, so IDOK reaches it with
// the fields already stored. A press on the sample is used up by the drag and returns directly.
void CBarNumDlg::OnControl(int id) {
    switch (id) {
    case IDOK: {
        char letter[2] = {};
        GetText(kFirstLetter, letter);
        // An emptied letter field leaves the stored letter in place, whereas an emptied prefix
        // below clears both of its bytes.
        if (letter[0]) record[CBarNumber::kFirstLetter] = std::uint8_t(letter[0]);
        char prefix[3] = {};
        GetText(kPrefix, prefix);
        record[CBarNumber::kPrefix] = std::uint8_t(prefix[0]);
        record[CBarNumber::kPrefix + 1] = std::uint8_t(prefix[0] ? prefix[1] : 0);
        PutWord(CBarNumber::kNumberOffset, GetNumericField(kFirstNumber) - firstBar - 1);
        PutWord(CBarNumber::kInterval, std::max(1, GetNumericField(kInterval)));
        break;
    }
    case kBox: SetFlag(CBarNumber::kEnclosedBit, GetCheck(kBox)); break;
    case kLetters:
        SetFlag(CBarNumber::kLettersBit, GetCheck(kLetters));
        EnableLetterFields();
        if (GetCheck(kLetters)) {
            GotoControl(kFirstLetter);
            SelectAllText(kFirstLetter);
        }
        break;
    case kRepeatedStyle:
    case kRunningStyle:
        SetFlag(CBarNumber::kRepeatedBit, id == kRepeatedStyle);
        SetCheck(kRepeatedStyle, id == kRepeatedStyle);
        SetCheck(kRunningStyle, id == kRunningStyle);
        break;
    case kEveryPage:
    case kEverySystem:
    case kEveryN:
    case kNever: SetShowMode(id - kEveryPage); break;
    case kInterval:
        // Using the N field also selects the radio it belongs to. An N below 1 is stored as 1.
        SetShowMode(CBarNumber::kEveryN);
        PutWord(CBarNumber::kInterval, std::max(1, GetNumericField(kInterval)));
        break;
    case kLeft:
    case kCentre:
    case kRight: SetJustification(id - kLeft); break;
    case kSectionStart:
        // The bit means hidden while the box means shown, so the check is read back from the
        // record with the sense reversed.
        record[CBarItem::kFlagsB] ^= CBarItem::kHiddenBit;
        SetCheck(kSectionStart, (record[CBarItem::kFlagsB] & CBarItem::kHiddenBit) == 0);
        break;
    case kFont: {
        FontRef font;
        // The font is copied out and in by bytes because its place in the byte record need not be
        // aligned for a FontRef. It goes back only if the choice was confirmed.
        std::memcpy(&font, record + CBarNumber::kFont, sizeof font);
        if (ChooseFontRef(&font)) std::memcpy(record + CBarNumber::kFont, &font, sizeof font);
        break;
    }
    case kColor: {
        CColorDlg colors(&record[CBarItem::kColor]);
        if (colors.RunModal())
            if (CWnd* c = GetDlgItem(kColor)) c->Invalidate();
        break;
    }
    case kSample: TrackSample(); return;
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CBarNumDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    if (id == kPreview) {
        DrawPreview();
    } else if (id == kSample) {
        a->EraseRect(r);
        const bool letters = (Flags() & CBarNumber::kLettersBit) != 0;
        const char text[2] = {letters ? char(record[CBarNumber::kFirstLetter] ? record[CBarNumber::kFirstLetter] : 'A') : '1', 0};
        a->DrawTextCentered((r.left + r.right) / 2, r.bottom - 1, text);
    } else if (id == kColor) {
        a->FrameRect(r);
        const RECT inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        // The stored byte is one more than the palette index, which leaves 0 free for no palette
        // colour: a byte of 1 fills with colour 0.
        if (const int c = record[CBarItem::kColor]; c != 0) a->FillRectColor(inner, c - 1);
        else a->FillRectRgn(inner);
    } else {
        CStdDlg::DrawControl(id);
    }
}

void CBarNumDlg::DrawPreview() {
    CArtist* a = GetArtist();
    RECT r;
    GetControlRect(kPreview, &r);
    a->EraseRect(r);
    const int cy = (r.top + r.bottom) / 2;
    for (int line = -2; line <= 2; ++line) a->Line(r.left, cy + line * kLineGap, r.right, cy + line * kLineGap);
    // The bar's lines where the left and right anchors measure from.
    a->Line(r.left + kLeftAnchor, cy - 2 * kLineGap, r.left + kLeftAnchor, cy + 2 * kLineGap);
    a->Line(r.right - kRightZone + 16, cy - 2 * kLineGap, r.right - kRightZone + 16, cy + 2 * kLineGap);
}

void CBarNumDlg::TrackSample() {
    CArtist* a = GetArtist();
    RECT preview, frame;
    GetControlRect(kPreview, &preview);
    GetControlRect(kSample, &frame);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    POINT start;
    fw::GetCursorPos(&start);
    ScreenToClient(&start);
    // Vertical movement is added up from the press point, so the sample moves by as much as the
    // pointer did and the stored offset is not recomputed from a position.
    int lastY = start.y;
    int cx = (frame.left + frame.right) / 2;
    bool shown = false;
    // Drawing the frame a second time with R2_NOT restores what was under it. Each step must
    // therefore call this with the old frame before changing it, and once more after the loop.
    const auto invert = [&] {
        if (!a) return;
        a->SetROP2(R2_NOT);
        a->SetColor(kFeedbackColor);
        a->FrameRect(frame);
        a->SetROP2(R2_COPYPEN);
        a->SetColor(0);
    };
    SetCapture();
    while (fw::MouseLoopStep()) {
        POINT p;
        fw::GetCursorPos(&p);
        ScreenToClient(&p);
        if (shown) invert();
        cx = std::clamp<int>(p.x, preview.left, preview.right);
        // Keeps the frame's full height inside the preview. Horizontally only its centre is
        // limited, so half its width may stand outside.
        const int cy = std::clamp<int>(p.y, preview.top + h / 2, preview.bottom - h / 2);
        // A step from y 100 to y 97 adds -60 units.
        PutWord(CBarNumber::kYOffset, Word(CBarNumber::kYOffset) + (cy - lastY) * kUnitsPerPixel);
        lastY = cy;
        frame = RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
        invert();
        shown = true;
    }
    if (shown) invert();
    // The capture may have passed to another window during the loop, and then it is not this
    // dialog's to release.
    if (CWnd::GetCapture() == this) ReleaseCapture();
    // Where it was let go chooses the anchor.
    const int leftAnchor = preview.left + kLeftAnchor, leftZone = preview.left + kLeftZone;
    const int rightZone = preview.right - kRightZone, centre = (preview.left + preview.right) / 2;
    // With a preview from 0 to 200 the centre is 100 and the right zone starts past 168. Letting
    // go at 180 gives anchor 2 and 168 + 16 - 180 = 4 pixels, stored as 80; at 20 it gives anchor
    // 0 and again 4 pixels; at 120 it stays centred with 20.
    int anchor = 1, offset = cx - centre;
    if (cx > rightZone) {
        anchor = 2;
        offset = rightZone + 16 - cx;
    } else if (cx < leftZone) {
        anchor = 0;
        offset = cx - leftAnchor;
    }
    SetFlags(std::uint8_t((Flags() & ~(3 << CBarNumber::kAnchorShift)) | (anchor << CBarNumber::kAnchorShift)));
    PutWord(CBarNumber::kXOffset, offset * kUnitsPerPixel);
    // Needs the new anchor and offset in the record, since SampleRect reads them from there.
    MoveControl(kSample, SampleRect());
    if (CWnd* c = GetDlgItem(kPreview)) c->Invalidate();
}
