// The expression tool: a click puts an expression from the expression library in, its playback
// adapted to the track (the track's own setting for a staccato, pizzicato, arco and the like);
// with Shift held at the click a popup of the library's entries chooses it first; with Ctrl or
// Alt it goes onto the following tracks too.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "model/Bar.h"
#include "model/Articulation.h"
#include "model/BarItem.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "libraries/ExprLib.h"
#include "platform/PlatformGlobals.h"
#include "platform/PortLayer.h"
#include "platform/StdMenu.h"
#include "view/PagePane.h"
#include "view/PlaceTools.h"
#include "view/ToolState.h"

namespace {
// The library entry's fields.
enum : int { kKind = 0, kFlags = 1, kPlayOn = 2, kByte31 = 3, kStyle = 10, kText = 16, kTextSize = 32, kValue = 48 };
// The bytes at kStyle through kStyle + 5 are copied as one block, both from the standard font when
// there is no entry and into the expression's font field.
constexpr int kStyleSize = 6;
constexpr int kSamplePlayerKind = 5;
constexpr int kControllerKind = 2;
// The words whose track setting an entry's text takes: mark index 1000 + place in the list.
constexpr std::string_view kAdaptWords[] = {"Marcato", "Staccato", "arco", "pizz", "legato"};
// Added to a word's place in kAdaptWords, so the order of that list matters: "Marcato" asks for
// mark 1000 and "pizz" for mark 1003.
constexpr int kAdaptBase = 1000;
// The menu's place above the pointer.
constexpr int kMenuRise = 80;

// Compares without regard to case and only as far as the word goes, so "Pizzicato" matches "pizz"
// while "Staccatissimo" does not match "Staccato". The casts to unsigned char are needed because
// std::tolower is undefined for negative values.
bool BeginsWith(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// Copied out with memcpy because an entry is a plain byte buffer. AdaptExpressionEntry writes
// single bytes of this same word, so it must run before the value is read.
std::uint32_t Value(const std::uint8_t* entry) {
    std::uint32_t v = 0;
    std::memcpy(&v, entry + kValue, sizeof v);
    return v;
}
}  // namespace

std::string_view ExpressionEntryText(const std::uint8_t* entry) {
    const char* text = reinterpret_cast<const char*>(entry + kText);
    // A text may fill all 32 bytes without a terminating zero, so the length is bounded and the
    // view must not be used as a C string.
    return std::string_view(text, strnlen(text, kTextSize));
}

// Changes the caller's entry in place, so it has to be given a copy and not the library's own
// record. Without a track the entry stays as it was.
void AdaptExpressionEntry(std::uint8_t* entry, CTrack* track, int voice) {
    if (!track) return;
    if (!track->IsSamplePlayerTrack() && entry[kKind] == kSamplePlayerKind) entry[kKind] = 0;
    const std::string_view text = ExpressionEntryText(entry);
    for (std::size_t i = 0; i < std::size(kAdaptWords); ++i) {
        if (!BeginsWith(text, kAdaptWords[i])) continue;
        std::uint8_t setting[MarkPlayback::kSize] = {};
        // The buffer's bytes 1, 2 and 13 decide; when all three are zero the entry keeps its own
        // playback. Byte 1 wins over byte 13 when both are set.
        if (track->GetMarkPlayback(voice, kAdaptBase + int(i), setting) && (setting[1] || setting[2] || setting[13])) {
            if (setting[1]) {
                entry[kKind] = kSamplePlayerKind;
                entry[kValue + 2] = setting[1];
            } else if (setting[13]) {
                entry[kKind] = kControllerKind;
                // Byte 13 holds the number plus one, so that zero can mean unset: 8 gives 7 here.
                entry[kValue] = std::uint8_t(setting[13] - 1);
            } else {
                entry[kKind] = 0;
                entry[kValue + 2] = 0;
            }
            // Byte 2 is also kept plus one: 61 turns the play flag on and stores 60, while 0 turns
            // it off and wraps to 255, the value Start gives an expression without playback.
            entry[kPlayOn] = setting[2] != 0 ? 1 : 0;
            entry[kByte31] = std::uint8_t(setting[2] - 1);
        }
        // The first matching word settles it, even when the track has no setting for that word.
        break;
    }
}

// Returns null when the menu fails to load or is dismissed, and then no tool starts and the chosen
// button stays as it was.
CDragTask* CPagePane::OnExprTool(int x, int y) {
    CExprLib* lib = g_platform.exprLib;
    const int count = lib ? lib->GetCount() : 0;
    if (IsShiftDown()) {
        CStdMenu menu;
        if (!menu.Load(CExprTool::kMenuId)) return nullptr;
        // The loaded item goes first, so that each entry's place in the menu equals its library
        // index and the answer can be used directly.
        menu.DeleteItem(0);
        for (int i = 0; i < count; ++i) {
            // The std::string supplies the terminating zero that the entry's text may lack.
            const std::string text(ExpressionEntryText(static_cast<const std::uint8_t*>(lib->GetItem(i))));
            menu.InsertItem(i, text.c_str());
        }
        POINT at{x, y - kMenuRise};
        ClientToScreen(&at);
        const int chosen = menu.TrackSelect(int(at.x), int(at.y), -1);
        if (chosen < 0) return nullptr;
        // The choice is kept in the tool state, so later clicks without Shift place the same
        // entry.
        g_toolState.button = std::int16_t(chosen);
    }
    std::uint8_t entry[CExprTool::kEntrySize] = {};
    if (g_toolState.button < count) {
        // Works on a copy, since the adaptation to this track must not reach the library.
        std::memcpy(entry, lib->GetItem(g_toolState.button), sizeof entry);
        AdaptExpressionEntry(entry, score->GetTrack(location->trackIndex), location->voice);
    } else {
        // With no entry at the chosen index, the expression starts empty and zeroed except for the
        // first standard font.
        std::memcpy(entry + kStyle, &g_draw.standardFontRefs[0], kStyleSize);
    }
    entry[kFlags] |= 0x02;
    auto* tool = new CExprTool;
    tool->Start(document, entry, CExprTool::kToolId);
    return tool;
}

// Builds the whole expression in the scratch buffer from the adapted entry; Place later copies it
// into a track's bar. Without a document or an insertion point nothing is built.
void CExprTool::Start(CZelDoc* doc, const std::uint8_t* entry, int toolId) {
    CEditTool::Start(doc, nullptr, toolId);
    if (!doc || !insertion) return;
    auto* e = static_cast<CExpression*>(ConstructClass(CExpression::kType, scratch));
    if (!e) return;
    e->PlaceAt(*insertion);
    e->Init(entry[kKind], Value(entry));
    e->PutByte(CExpression::kFlags2, entry[kFlags]);
    if (e->GetLineStyle() != 0) e->PutByte(CExpression::kFlags1, std::uint8_t(e->Byte(CExpression::kFlags1) | 0x04));
    std::memcpy(scratch + CExpression::kFont, entry + kStyle, kStyleSize);
    e->SetHorizontalOffset(own.xOffset);
    e->SetVerticalOffset(insertion->verticalOffset);
    const std::string_view text = ExpressionEntryText(entry);
    if (!text.empty()) {
        e->SetOwnTextBit(true);
        // The size covers the fixed part, the text and its terminating zero, then is rounded up to
        // an even number: with an even fixed part, "arco" adds 4 + 1 = 5 bytes, rounded to 6.
        int size = CExpression::kFixedSize + int(text.size()) + 1;
        size += size & 1;
        e->CBaseItem::SetSize(std::uint16_t(size));
        std::memcpy(scratch + CExpression::kText, text.data(), text.size());
        scratch[CExpression::kText + text.size()] = 0;
    } else {
        e->SetOwnTextBit(false);
    }
    e->SetPlayMode(entry[kPlayOn] ? 1 : 0);
    e->SetKeySwitchPitch(entry[kByte31]);
    e->SetEnd(e->GetEndBar(), e->PositionField());
    // Comes last because it asks about the playback set above; 255 replaces whatever key switch
    // the entry carried.
    if (!e->HasPlayback()) e->SetKeySwitchPitch(255);
}

void CExprTool::BuildItem() {
    item = ScratchItem();
    g_model.hitPart = 0;
    if (score && insertion) {
        if (CBar* bar = score->GetBar(insertion->barIndex)) g_model.currentBar = bar;
        if (CTrkBar* tb = score->GetTrkBar(insertion->trackIndex, insertion->barIndex)) tb->SetCurrent();
    }
    MarkTracks();
}

// Snapshots come before the first change to the score, those of the other tracks included, and a
// failed save of the bar throws before anything is inserted.
void CExprTool::Place() {
    auto* e = static_cast<CExpression*>(ScratchItem());
    if (!score || e->TypeCode() != CExpression::kType) return;
    CTrkBar* tb = score->GetTrkBar(own.trackIndex, own.barIndex);
    CBar* bar = score->GetBar(own.barIndex);
    if (!tb || !bar) return;
    if (!SaveTrackBar(own.trackIndex, own.barIndex) || !SaveBar(own.barIndex)) ThrowOutOfMemory();
    SaveCopyTracks(*this, own.trackIndex, own.barIndex, false);
    tb->SetCurrent();
    // The scratch item was placed when the tool started, so its time, position and end are set
    // again from the tool's current location.
    e->SetTimeField(std::int16_t(int(own.time)));
    e->SetPositionField(own.position);
    e->SetEnd(e->GetEndBar(), own.position);
    MarkTracks();
    bar->MakeCurrent();
    CBarItem* placed = tb->InsertCopy(e);
    if (!placed) ThrowOutOfMemory();
    SetChanged(true);
    AddItemRect(placed);
    newItem = placed;
    // The following tracks receive the same item, with the playback adapted to the clicked track
    // and not to each of them.
    if (ctrlFlag || altFlag) {
        keepsPlaced = 1;
        for (int t = own.trackIndex + 1; t < score->GetTrackCount(); ++t) {
            CTrkBar* other = score->GetTrkBar(t, own.barIndex);
            if (!other || !TakesCopy(*this, t)) continue;
            other->SetCurrent();
            CBarItem* copy = other->InsertCopy(e);
            if (!copy) ThrowOutOfMemory();
            AddItemRect(copy);
        }
        // The loop made other tracks' bars current, so the clicked one is put back.
        tb->SetCurrent();
    }
    item = nullptr;
}
