// The symbol tool: a click puts one free symbol in: a mark or ornament of the mark palettes
// where no note is under the pointer, a fingering letter or number, a graphics-palette symbol,
// or the bar-line palette's bar symbols.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/Port.h"
#include "view/MarkTool.h"
#include "view/PagePane.h"
#include "view/PlaceTools.h"
#include "view/ToolState.h"

namespace {
// The jazz palette's small-symbol button (its buttons start at 70), and the ornament palette's
// open-string button from which on the symbols take a larger size.
constexpr int kJazzButtonBase = 70, kSmallSymbolButton = 11;
constexpr int kOrnamentSymbolSize = 15;
// The glyph byte of a mark's glyph record (the glyph drawn above the note).
constexpr int kMarkGlyphAbove = 4;
constexpr int kFingeringNumberBase = 220;
// Indexed by the palette's sub-tool, so the order of the letters matters.
constexpr char kFingeringLetterSet[] = "pimacTHP";
constexpr int kFingeringSize = 9;
// The bar-line palette's bar symbols.
constexpr int kBarMark = 5, kMiddleBarSymbol = 6, kEndBarSymbol = 7;
constexpr int kMiddleGlyph = 141, kEndGlyph = 142;
constexpr int kBarSymbolHeight = 120;
// The two characters that attach to a nearby note, and how near.
constexpr int kAttachedA = 178, kAttachedB = 179, kAttachReach = 64;
constexpr int kFreeOffset = -150, kAttachedOffset = -30;
constexpr int kAttachedByte = 10;
constexpr int kLineA = 208, kLineB = 209;
constexpr int kLineByte34 = 65, kLineAByte36 = 64;

// Tells the palettes whose symbol gets a font and character in BuildItem from the bar-line
// palette, whose symbols are set up separately at its end.
bool IsMarkTool(int tool) {
    for (const int t : {kOrnamentTool, kMarkArticulationTool, kJazzTool, kGuitarTool, kGraphicTool})
        if (tool == t) return true;
    return false;
}

void SetFlag(CBarItem* s, std::uint8_t bit, bool on) {
    const std::uint8_t f = s->Byte(CSymbol::kFlags);
    s->PutByte(CSymbol::kFlags, std::uint8_t(on ? f | bit : f & ~bit));
}
}  // namespace

// The click's coordinates are not used: BuildItem takes the place from the tool's insertion point.
CDragTask* CPagePane::StartSymbolTool(int, int, CScoreItem* hit) {
    auto* tool = new CSymbolTool;
    tool->Start(document, hit, CSymbolTool::kNameId);
    return tool;
}

// Builds the symbol in the tool's scratch memory, not in the score; Place later inserts a copy. It
// starts with the text font and character of the note-mark inputs, which the branches below
// replace where the palette calls for others. If it returns early, symbol stays unset and Place
// inserts nothing.
void CSymbolTool::BuildItem() {
    const ToolState& t = g_toolState;
    FontRef style = g_model.noteMarkInputs.textFont;
    int character = g_model.noteMarkInputs.textChar;
    std::memset(scratch, 0, sizeof scratch);
    auto* s = CSymbol::Make(scratch, character, style, 0);
    if (!s || !insertion) return;
    s->PlaceAt(*insertion);
    SetFlag(s, CSymbol::kMusicFontBit, false);
    s->SetX(own.xOffset);
    symbol = s;
    item = s;

    if (IsMarkTool(t.tool)) {
        // A graphics-palette symbol skips this block and so keeps the text font and character
        // chosen above.
        if (t.tool != kGraphicTool) {
            style = g_draw.defaultMusicFontRef;
            if (t.tool == kGuitarTool) {
                if (t.button == kFingeringNumbers) {
                    // Sub-tool 3, for example, gives character 223.
                    character = t.subTool + kFingeringNumberBase;
                } else if (t.button == kFingeringLetters) {
                    // The array's size is 9 with its closing zero, so the last valid index is 7.
                    // Sub-tool 2 gives 'm', and anything above 7 gives the final 'P'.
                    const int i = std::clamp<int>(t.subTool, 0, int(sizeof kFingeringLetterSet) - 2);
                    character = static_cast<unsigned char>(kFingeringLetterSet[i]);
                    style.face = g_model.noteMarkInputs.letterFace;
                    style.size = kFingeringSize;
                }
            } else {
                SetFlag(s, CSymbol::kPaletteBit, true);
                // That is button 81 (81 - 70 = 11), whose glyph comes from the symbol code and not
                // from a mark's record.
                if (t.tool == kJazzTool && t.button - kJazzButtonBase == kSmallSymbolButton) {
                    character = GetSymbolGlyph(t.symbolCode);
                } else {
                    // The glyph of the mark the tool's button stands for.
                    int code = 0, variant = 0;
                    // Only the code is used here; the variant is filled in because the call asks
                    // for it.
                    CMarkTool::MarkCode(t, &code, &variant);
                    character = GetMarkGlyphs(code)[kMarkGlyphAbove];
                    if (t.tool == kOrnamentTool && t.button >= kOpenStringButton) style.size = kOrnamentSymbolSize;
                }
            }
        }
        // The chosen style and character.
        s->SetFont(style);
        // The character is stored as one byte, after all branches above have settled it.
        s->PutByte(CSymbol::kCharacter, std::uint8_t(character));
        SetFlag(s, CSymbol::kBarLineBit, false);
        s->SetY(insertion->verticalOffset);
        if (character == kAttachedA || character == kAttachedB) {
            // The offset for a symbol standing alone, replaced below when a note or rest is near
            // enough.
            s->SetX(kFreeOffset);
            CTrkBar* tb = score ? score->GetTrkBar(insertion->trackIndex, insertion->barIndex) : nullptr;
            CBarItem* near = tb ? tb->FindNearestNoteOrRest(insertion->voice, insertion->position, false, false) : nullptr;
            // The reach is inclusive and counts either way. For a click at position 300, a note at
            // 350 is 50 away, so the symbol takes that note's position and time; one at 380 is 80
            // away, and the symbol stays at 300 with the wider offset.
            if (near && std::abs(near->PositionField() - insertion->position) <= kAttachReach) {
                s->SetPositionField(near->PositionField());
                s->SetTimeField(near->TimeField());
                s->SetX(kAttachedOffset);
            }
            // Set whether or not a note was found, so a free symbol of this kind has the same
            // values as an attached one.
            s->SetFlag8Bit1(true);
            s->PutByte(CSymbol::kOldValue, kAttachedByte);
            s->SetTimeOffsetField(kAttachedByte);
        } else if (character == kLineA || character == kLineB) {
            // These two characters are the only ones in this branch of the palettes that have the
            // flag cleared; they carry a controller and a value instead, 64 for character 208 and
            // 0 for 209.
            s->SetFlagsA(std::uint8_t(s->FlagsA() & ~CBarItem::kFlag8Bit1));
            s->PutByte(CSymbol::kController, kLineByte34);
            s->PutByte(CSymbol::kControllerValue, character == kLineA ? kLineAByte36 : 0);
        } else {
            s->SetFlagsA(std::uint8_t(s->FlagsA() | CBarItem::kFlag8Bit1));
        }
        return;
    }
    // The bar-line palette's symbols.
    if (t.button == kMiddleBarSymbol || t.button == kEndBarSymbol) {
        // These two symbols stand at fixed places in the bar, wherever in it the click fell: 512
        // is half of the bar's 1024 positions and 1023 is the last one.
        SetFlag(s, CSymbol::kBarLineBit, false);
        SetFlag(s, CSymbol::kMusicFontBit, true);
        SetFlag(s, CSymbol::kCentredBit, true);
        s->SetY(kBarSymbolHeight);
        if (t.button == kMiddleBarSymbol) {
            s->SetPositionField(512);
            s->PutByte(CSymbol::kCharacter, kMiddleGlyph);
        } else {
            s->SetPositionField(1023);
            s->PutByte(CSymbol::kCharacter, kEndGlyph);
            // The height constant serves here as the sideways offset too, so the end symbol is
            // shifted by 120 in both directions.
            s->SetX(kBarSymbolHeight);
        }
    } else if (t.button == kBarMark) {
        // The bar mark keeps the text character, font and insertion position given at the start;
        // only its flags differ.
        SetFlag(s, CSymbol::kBarLineBit, true);
        SetFlag(s, CSymbol::kMusicFontBit, false);
    }
}

// Needs a symbol from BuildItem. The item pointer is dropped before any return, so it no longer
// refers to the scratch copy once placing has begun.
void CSymbolTool::Place() {
    item = nullptr;
    if (!score || !insertion || !symbol) return;
    CTrkBar* tb = score->GetTrkBar(insertion->trackIndex, insertion->barIndex);
    if (!tb) return;
    tb->SetCurrent();
    CBarItem* placed = tb->InsertCopy(symbol);
    if (!placed) ThrowOutOfMemory();
    // From here on symbol refers to the item in the track bar and no longer to the scratch memory.
    symbol = placed;
    newItem = placed;
    SetChanged(true);
    AddItemRect(placed);
}
