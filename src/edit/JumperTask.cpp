/*
 * Keeps a jump as raw record bytes in the task's buffer until it is confirmed. Prepare fills the
 * buffer from the hit item or from class defaults, and the dialog writes into those same bytes
 * through a pointer. The font choice goes into them at once, while the kind and text wait for OK.
 * Perform relies on the bar, item and buffer Prepare left, and is the step that changes the score.
 */
#include "edit/JumperTask.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "edit/PropertyTasks.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

namespace {
// The segno and coda signs of the music font, and which the pictures show (the segno in 14
// and 17, the coda in the others).
constexpr int kSegnoGlyph = 0xB0, kCodaGlyph = 0xB1, kSignSize = 20;

CJumper* JumperIn(std::uint8_t* bytes) { return reinterpret_cast<CJumper*>(bytes); }

// A text jumper of a kind with its class's defaults, in a buffer of its size.
void DefaultJumper(std::uint8_t* bytes, int kind) {
    // Zeroed first, so whatever the constructor does not set is 0, and if it returns null the
    // buffer stays all zero.
    std::memset(bytes, 0, CTextJumper::kSize);
    if (auto* j = static_cast<CJumper*>(ConstructClass(CTextJumper::kType, bytes))) j->SetKind(kind);
}
}  // namespace

// --- the operation --------------------------------------------------------------------------------

bool CJumperTask::Prepare() {
    // With no bars the clamp below would have an upper bound of -1, under its lower bound.
    if (!score || !document || score->GetBarCount() <= 0) return false;
    bar = std::clamp<int>(document->location.barIndex, 0, score->GetBarCount() - 1);
    edited = nullptr;
    if (argument == kEditCommand) {
        auto* item = static_cast<CBarItem*>(g_model.hitItem);
        // The whole record is copied into the 256-byte buffer, so its size must fit there, and it
        // must hold at least every field the dialog touches.
        if (!item || item->TypeCode() != CTextJumper::kType || item->RecordSizeField() < CTextJumper::kSize ||
            item->RecordSizeField() > kBufferSize)
            return false;
        // An edit takes the bar that holds the hit item, which may differ from the insertion
        // point's bar set above.
        bar = OwnerBar(*score, item);
        if (bar < 0) return false;
        edited = item;
        std::memcpy(buffer, static_cast<const void*>(item), std::size_t(item->RecordSizeField()));
    } else {
        DefaultJumper(buffer, CJumper::kSegno);
        char text[CJumper::kMaxText + 1] = {};
        LoadStringLine(CJumper::kKindTextString, text);
        JumperIn(buffer)->SetText(text);
    }
    CJumperDlg dlg(buffer, bar);
    return dlg.RunModal();
}

bool CJumperTask::Perform() {
    if (!score) return true;
    // The bar is saved before either branch writes to it.
    if (!SaveBar(bar)) ThrowOutOfMemory();
    CBar* target = score->GetBar(bar);
    if (edited) {
        // The record is overwritten in place at its own length, so nothing after it moves.
        std::memcpy(static_cast<void*>(edited), buffer, std::size_t(edited->RecordSizeField()));
    } else if (!target->InsertItemSorted(JumperIn(buffer))) {
        ThrowOutOfMemory();
    }
    // The jumps link again: targets and chains.
    score->Reindex();
    curBar = std::int16_t(bar);
    SetLayoutChanged(true);
    return true;
}

// --- the dialog -----------------------------------------------------------------------------------

void CJumperDlg::InitControls() {
    CJumper* j = JumperIn(record);
    // startKind remembers the opening kind, so that OK can tell whether the kind was changed.
    startKind = kind = std::clamp(j->GetKind(), 0, kKinds - 1);
    SetInt(kBar, barIndex + 1);
    for (int i = 0; i < kKinds; ++i) SetCheck(kFirstKind + i, i == kind);
    for (int id = kFirstSign; id <= kLastSign; ++id) AddDrawnControl(id, 0);
    SetText(kText, std::string(j->GetText()).c_str());
    EnableOk();
}

// Only the first character counts, so a single space is enough to enable OK.
void CJumperDlg::EnableOk() {
    char text[CJumper::kMaxText + 1] = {};
    GetText(kText, text);
    EnableControl(IDOK, text[0] != 0);
}

// Replaces any text already typed with the kind's default; the record keeps its old kind until OK.
void CJumperDlg::ChooseKind(int chosen) {
    kind = chosen;
    for (int i = 0; i < kKinds; ++i) SetCheck(kFirstKind + i, i == kind);
    char text[CJumper::kMaxText + 1] = {};
    // The default texts have consecutive string ids in kind order: kind 3 loads kKindTextString +
    // 3.
    LoadStringLine(UINT(CJumper::kKindTextString + kind), text);
    SetText(kText, text);
    EnableOk();
}

void CJumperDlg::OnControl(int id) {
    CJumper* j = JumperIn(record);
    if (id >= kFirstKind && id < kFirstKind + kKinds) {
        // Radio ids 4 to 11 become kinds 0 to 7, so id 9 gives kind 5.
        ChooseKind(id - kFirstKind);
    } else if (id == kFirstSign) {
        ChooseKind(CJumper::kSegno);
    } else if (id == kFirstSign + 1 || id == kFirstSign + 2) {
        ChooseKind(CJumper::kCoda);
    } else if (id == kFirstSign + 3) {
        ChooseKind(CJumper::kToCoda);
    } else if (id == kText) {
        EnableOk();
    } else if (id == kFont) {
        FontRef font = j->Font(CTextJumper::kTextFont);
        if (ChooseFontRef(&font)) {
            j->SetFont(CTextJumper::kTextFont, font);
            FontRef glyphs = j->Font(CTextJumper::kGlyphFont);
            // The sign is kept at twice the text size: 12 for the text gives 24 for the glyph.
            glyphs.size = std::uint16_t(font.size * 2);
            j->SetFont(CTextJumper::kGlyphFont, glyphs);
        }
    } else if (id == IDOK) {
        char text[CJumper::kMaxText + 1] = {};
        GetText(kText, text);
        // Returning here keeps IDOK from reaching the base class while the text is empty.
        if (!text[0]) {
            WarningBeep();
            GotoControl(kText);
            CStdDlg::OnControl(kText);
            return;
        }
        alignas(8) std::uint8_t fresh[CTextJumper::kSize];
        DefaultJumper(fresh, kind);
        // A new kind takes its places afresh; the glyphs are the music font's.
        if (kind != startKind)
            std::memcpy(record + CTextJumper::kTextX, fresh + CTextJumper::kTextX, CTextJumper::kTextFont - CTextJumper::kTextX);
        FontRef glyphs = j->Font(CTextJumper::kGlyphFont);
        // Only the face is taken from the defaults; the size set with the font button stays.
        glyphs.face = JumperIn(fresh)->Font(CTextJumper::kGlyphFont).face;
        j->SetFont(CTextJumper::kGlyphFont, glyphs);
        record[CJumper::kKind] = std::uint8_t(kind);
        j->SetText(text);
        // Drops the link a copied jump brought along; Perform's Reindex sets up the links
        // afterwards.
        j->SetTarget(-1);
        j->SetCount(0);
    }
    CStdDlg::OnControl(id);
}

void CJumperDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a || id < kFirstSign || id > kLastSign) return CStdDlg::DrawControl(id);
    RECT r;
    GetControlRect(id, &r);
    a->EraseRect(r);
    // The push and pop keep the music font from staying set on the artist for later drawing.
    a->PushFont();
    a->SetMusicFont(kSignSize);
    const int glyph = id == kFirstSign || id == kFirstSign + 3 ? kSegnoGlyph : kCodaGlyph;
    a->DrawGlyph(r.left + 3, r.bottom - 4, glyph);
    a->PopFont();
}
