/*
 * Builds an expression in a zeroed stack buffer and inserts a copy of it into the track bar at the
 * task's location. Prepare checks the entry index, the command, the track, the bar and the track
 * bar, and Perform relies on that without testing them again. Build sets the fixed fields first,
 * then looks the entry up in the track's definition and adds its play values and name.
 */
#include "edit/DrumExprTask.h"

#include <cstring>
#include <vector>

#include "model/Bar.h"
#include "libraries/ExprLib.h"
#include "model/ItemFactory.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/VSTDeviceDefs.h"

namespace {

constexpr std::int8_t kTimeOffset = -30;  // played ahead of the note it switches
constexpr int kBaseline = -360;
constexpr int kLineStyle = 3;
constexpr std::uint8_t kNone = 255;

// The entry's name as the expression's own text: at most kNameSize bytes of it, the record grown
// by the text and its end and kept even.
void PutName(CExpression& e, const char* name) {
    // The count stops at kNameSize, so a longer name is cut there; an empty one leaves the record
    // without text of its own.
    const std::size_t n = strnlen(name, CAddDrumExprTask::kNameSize);
    if (n == 0) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&e);
    e.SetOwnTextBit(true);
    std::memcpy(bytes + CExpression::kText, name, n);
    bytes[CExpression::kText + n] = 0;
    // A name of 5 bytes adds 6 with its end, and an odd total gets one byte more.
    int size = CExpression::kFixedSize + int(n) + 1;
    size += size & 1;
    e.CBaseItem::SetSize(std::uint16_t(size));
}

}  // namespace

bool CAddDrumExprTask::Build(CExpression& e, int command, int index, CTrack& track, int voice) {
    if (command != kKeySwitch && command != kController) return false;
    e.SetTimeOffsetField(kTimeOffset);
    e.SetVerticalOffset(kBaseline);
    e.SetKind(CExpression::kPatchKind);
    e.PutByte(CExpression::kFlags1, std::uint8_t(e.Byte(CExpression::kFlags1) | 0x04));
    e.SetPrinted(true);
    e.SetLineStyle(kLineStyle);
    // Its line ends where it starts (never before it), as every new expression's does.
    e.SetEnd(0, e.PositionField());
    e.PutByte(CExpression::kPlayValue, kNone);
    e.PutByte(CExpression::kPlayValue + 1, kNone);
    // The font the expression library gives its own text expressions.
    FontRef font{};
    font.face = g_draw.standardFontRefs[0].face;
    font.size = CExprLib::kBuiltInSize;
    e.SetFont(font);

    VSTDeviceDefs* defs = GetVSTDeviceDefs();
    const int port = track.GetDevice();
    const char* definition = track.GetVoiceDefName(voice);
    if (command == kController) {
        std::vector<VSTControllerName> table(kEntries);
        // A failed lookup still returns true: the expression goes in with both play values at 255
        // and no name.
        if (!defs->GetControllerNames(port, definition, table.data(), false, false)) return true;
        const VSTControllerName& entry = table[std::size_t(index)];
        e.SetPlayPair(entry.cc & 0xFF, entry.value & 0xFF);
        PutName(e, entry.name);
    } else {
        std::vector<VSTKeyEntry> table;
        if (!defs->GetKeySwitches(port, definition, table)) return true;
        // Pads a shorter table, so that every index Prepare lets through has an entry to read.
        table.resize(kEntries);
        const VSTKeyEntry& entry = table[std::size_t(index)];
        e.SetPlayMode(1);
        e.SetKeySwitchPitch(entry.pitch & 0xFF);
        PutName(e, entry.name);
    }
    return true;
}

bool CAddDrumExprTask::Prepare() {
    if (argument < 0 || argument >= kEntries || (name != kKeySwitch && name != kController)) return false;
    return score && score->GetTrack(location.trackIndex) && score->GetTrkBar(location.trackIndex, location.barIndex) &&
           score->GetBar(location.barIndex);
}

bool CAddDrumExprTask::Perform() {
    CTrack* t = score->GetTrack(location.trackIndex);
    CTrkBar* tb = score->GetTrkBar(location.trackIndex, location.barIndex);
    CBar* b = score->GetBar(location.barIndex);
    // Must come before the insertion, so that undo holds the track bar without the new expression.
    if (!SaveTrackBar(location.trackIndex, location.barIndex)) ThrowOutOfMemory();
    alignas(8) std::uint8_t record[kBufferSize] = {};
    auto* e = static_cast<CExpression*>(ConstructClass(CExpression::kType, record));
    if (!e) return true;
    e->PlaceAt(location);
    Build(*e, name, argument, *t, location.voice);
    b->MakeCurrent();
    tb->SetCurrent();
    // The record built here ends with this call, so the redraw below takes the inserted copy.
    CBarItem* placed = tb->InsertCopy(e);
    if (!placed) ThrowOutOfMemory();
    SetChanged(true);
    AddItemRect(placed);
    return true;
}
