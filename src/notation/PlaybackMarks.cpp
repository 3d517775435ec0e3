/*
 * Carries the marks that shape playback between their stored and in-memory forms and answers the
 * score's questions about them. Each behaviour object works on whatever item it is handed: the
 * data lives in the item's record, viewed through the `Of` casts, and the getters and setters
 * forward to that record. On reading, the body bytes come in, FromFileOrder turns the fields,
 * AfterLoad repairs what older formats held, and ResolveFonts maps font references. On writing, a
 * copy is converted, so the live item stays usable. Registration must run before the class table
 * can find these behaviours by type code.
 */
#include "notation/PlaybackMarks.h"

#include <cstring>
#include <vector>

#include "model/ItemClass.h"
#include "model/Jumper.h"
#include "model/ModelGlobals.h"
#include "model/PlaybackMarks.h"
#include "model/ScoreFile.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/FontArray.h"
#include "platform/PortLayer.h"
#include "notation/RawNote.h"

namespace {

// The class table keeps the addresses of these objects, so they need static lifetime. One object
// serves all items of its type, so nothing that belongs to a single item may be stored in it.
const DynamicBehaviour kDynamic;
const HairpinBehaviour kHairpin;
const ExpressionBehaviour kExpression;
const JumperBehaviour kJumper;
const TextJumperBehaviour kTextJumper;
const EndingBehaviour kEnding;

// The hairpin's default texts of the text form.
constexpr int kCrescText = 6630;
constexpr int kDecrescText = 6631;

// The format versions whose records these marks repair.
constexpr int kLegacyVersion = 0x300;
constexpr int kMarksVersion = 0x400;

// Writes the bytes after the head of a copy of the record turned into file order by `convert`.
template <typename Convert>
void WriteMarkConverted(CScoreItem& item, CChunkStream& stream, int end, Convert convert) {
    // `end` counts from the start of the record, not from the end of the head. The head itself is
    // not written here, and a record no longer than its head writes nothing.
    const int size = item.RecordSizeField();
    if (size <= CBarItem::kHeadEnd) return;
    // The whole record is copied, head included, because the converters find fields by their
    // offset from the record's start. Converting the live item instead would leave it in file
    // order after a save.
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
    std::memcpy(copy.data(), &item, copy.size());
    convert(reinterpret_cast<CBarItem*>(copy.data()));
    // A record longer than `end` is cut there, and a shorter one writes only the bytes it has.
    const int n = std::min(size, end) - CBarItem::kHeadEnd;
    if (n > 0) stream.WriteBytes(copy.data() + CBarItem::kHeadEnd, std::uint32_t(n));
}

// Maps the font reference at `at` through the document's table, noting it for a save's keeper.
void ResolveFontAt(CScoreItem& item, int at, CFontArray* fonts) {
    // A record too short to hold the reference is left alone, which keeps the copies below inside
    // its bytes.
    if (!fonts || item.RecordSizeField() < at + int(sizeof(FontRef))) return;
    FontRef font;
    // The reference is copied out and back bytewise because its offset in the record need not suit
    // FontRef's alignment.
    std::memcpy(&font, item.Bytes() + at, sizeof font);
    const FontRef was = font;
    fonts->ResolveFont(&font);
    if (std::memcmp(&was, &font, sizeof font) == 0) return;
    // KeepLive gets the address while the record still holds the old reference, so this call has
    // to stay ahead of the copy back. A reference that did not change never gets this far.
    fonts->KeepLive(item.Bytes() + at);
    std::memcpy(item.Bytes() + at, &font, sizeof font);
}

// Older files: the no-playback flag of the head.
void SetNoPlayback(CBarItem& item) { item.SetFlagsA(std::uint8_t(item.FlagsA() | CBarItem::kFlag8Bit1)); }

}  // namespace

// --- the dynamic ---------------------------------------------------------------------------------

const DynamicBehaviour& DynamicBehaviour::Instance() { return kDynamic; }

void DynamicBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteMarkConverted(item, stream, CDynamic::kSize, [](CBarItem* copy) { marks::FieldsToFile(copy, CDynamic::kFields, CDynamic::kFieldCount); });
}

// Unlike WriteBody this turns the item itself, so its fields must not be read as normal values
// until they are turned back.
void DynamicBehaviour::ToFileOrder(CScoreItem& item) const {
    marks::FieldsToFile(&static_cast<CBarItem&>(item), CDynamic::kFields, CDynamic::kFieldCount);
    BarItemBehaviour::ToFileOrder(item);
}

void DynamicBehaviour::FromFileOrder(CScoreItem& item) const {
    auto* d = CDynamic::Of(&static_cast<CBarItem&>(item));
    marks::FieldsFromFile(d, CDynamic::kFields, CDynamic::kFieldCount);
    // The conversion reads the play kind through the record, so it has to follow the field
    // conversion. No version is passed in here, hence the global.
    if (g_model.loadedFileVersion < kMarksVersion) d->ConvertOldPlayKind();
}

void DynamicBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    auto* d = CDynamic::Of(&static_cast<CBarItem&>(item));
    if (version < kLegacyVersion) d->ConvertOldPlayKind();
    // Mark 13 was inserted in version 0x402, build 7.
    const int v = g_model.loadedFileVersion;
    // Older marks from 13 up move one place to make room: 12 stays 12, 13 becomes 14. A file of
    // version 0x402 with minor 6 is shifted, one with minor 7 is not. A second run on the same
    // item would shift it again.
    if ((v < 0x402 || (v == 0x402 && g_model.loadedFileMinor < 7)) && d->GetMark() > 12) d->SetMark(d->GetMark() + 1);
}

int DynamicBehaviour::GetValue(CBarItem& item) const { return CDynamic::Of(&item)->GetValue(); }
int DynamicBehaviour::GetVerticalOffset(CBarItem& item) const { return CDynamic::Of(&item)->GetVerticalOffset(); }
void DynamicBehaviour::SetValue(CBarItem& item, int value) const { CDynamic::Of(&item)->SetValue(value); }
// A dynamic has one controller and one value, so the index argument of these two is ignored.
int DynamicBehaviour::GetPlaybackController(CBarItem& item, int) const { return CDynamic::Of(&item)->GetPlaybackController(); }
int DynamicBehaviour::GetPlaybackValue(CBarItem& item, int) const { return CDynamic::Of(&item)->GetPlaybackVelocity(); }
void DynamicBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { CDynamic::Of(&item)->SetHorizontalOffset(offset); }
void DynamicBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { CDynamic::Of(&item)->SetVerticalOffset(offset); }
void DynamicBehaviour::AttachToTrack(CBarItem& item, CTrack* track) const { CDynamic::Of(&item)->AttachToTrack(track); }

// --- the hairpin ---------------------------------------------------------------------------------

const HairpinBehaviour& HairpinBehaviour::Instance() { return kHairpin; }

// The shared flag is raised before the base reads the body, because a hairpin record holds a font
// reference. It is not lowered again here. The dynamic has no font and so no such override.
void HairpinBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    g_scoreFile.recordWithFonts = true;
    BarItemBehaviour::ReadBody(item, stream);
}

void HairpinBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteMarkConverted(item, stream, CCresc::kSize, [](CBarItem* copy) { marks::FieldsToFile(copy, CCresc::kFields, CCresc::kFieldCount); });
}

void HairpinBehaviour::ToFileOrder(CScoreItem& item) const {
    marks::FieldsToFile(&static_cast<CBarItem&>(item), CCresc::kFields, CCresc::kFieldCount);
    BarItemBehaviour::ToFileOrder(item);
}

void HairpinBehaviour::FromFileOrder(CScoreItem& item) const {
    auto* c = CCresc::Of(&static_cast<CBarItem&>(item));
    marks::FieldsFromFile(c, CCresc::kFields, CCresc::kFieldCount);
    if (g_model.loadedFileVersion < kMarksVersion) c->ConvertOldPlayKind();
}

void HairpinBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    auto* c = CCresc::Of(&static_cast<CBarItem&>(item));
    // The repairs below write fields across the full layout, so a shorter record must leave before
    // them.
    if (item.RecordSizeField() < CCresc::kSize) return;  // grown to its size after this
    if (version < kLegacyVersion) {
        SetNoPlayback(*c);
        const bool rising = c->GetShape() == CCresc::kCrescendo;
        // A crescendo gets 50, 70, 90, 110 and a decrescendo 110, 90, 70, 50. Only the four old
        // slots are filled, because the next block, which such a file also enters, spreads them
        // over seven.
        for (int i = 0; i < 4; ++i) c->SetCurveValue(i, rising ? 50 + 20 * i : 110 - 20 * i);
        c->ConvertOldPlayKind();
    }
    if (version < kMarksVersion) {
        // Emptying the text here matters further down: a text-form hairpin from such a file then
        // receives the default word and font.
        c->SetText({});
        for (int i = 0; i < 3; ++i) c->SetMark(i, 0);
        std::memset(c->Bytes() + CCresc::kReserved, 0, 12);
        // The four values are saved first because the new layout reuses slots 1 to 3 for other
        // points.
        int old[4];
        for (int i = 0; i < 4; ++i) old[i] = c->GetCurveValue(i);
        for (int i = 3; i >= 1; --i) {
            // Old point i lands in slot 2i, and the odd slots take the mean of their neighbours,
            // with halves rounded up: 50, 70, 90, 110 becomes 50, 60, 70, 80, 90, 100, 110.
            c->SetCurveValue(2 * i, old[i]);
            c->SetCurveValue(2 * i - 1, (old[i] + old[i - 1] + 1) / 2);
        }
        c->SetCurveValue(0, old[0]);
    }
    c->SetTransient(false);
    // This applies to files of any version, and after the old-format block, which may just have
    // emptied the text. The shape picks the word, so it must already be in memory order.
    if (c->IsTextForm() && c->GetText().empty()) {
        c->SetFont(g_draw.standardFontRefs[0]);
        char text[64];
        c->SetText(LoadResString(UINT(c->GetShape() == CCresc::kCrescendo ? kCrescText : kDecrescText), text));
    }
    // Shorter records have already returned, so this can only keep the size or trim a longer
    // record to the current layout. The qualified name calls the base version directly, past any
    // override.
    c->CBaseItem::SetSize(CCresc::kSize);
}

void HairpinBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const { ResolveFontAt(item, CCresc::kFont, fonts); }

int HairpinBehaviour::GetVerticalOffset(CBarItem& item) const { return CCresc::Of(&item)->GetVerticalPosition(); }
int HairpinBehaviour::GetBarSpan(CBarItem& item) const { return CCresc::Of(&item)->GetEndBar(); }
int HairpinBehaviour::GetEndPosition(CBarItem& item) const { return CCresc::Of(&item)->GetEndPosition(); }
int HairpinBehaviour::GetPlaybackController(CBarItem& item, int) const { return CCresc::Of(&item)->GetPlaybackController(); }
// Here the index counts, unlike in the dynamic: it selects the point of the curve.
int HairpinBehaviour::GetPlaybackValue(CBarItem& item, int i) const { return CCresc::Of(&item)->GetPlaybackValue(i); }
void HairpinBehaviour::SetEndPosition(CBarItem& item, int position) const { CCresc::Of(&item)->SetEndPosition(position); }
void HairpinBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { CCresc::Of(&item)->SetStartOffset(offset); }
void HairpinBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { CCresc::Of(&item)->SetVerticalPosition(offset); }
void HairpinBehaviour::SetEndHorizontalOffset(CBarItem& item, int offset) const { CCresc::Of(&item)->SetEndOffset(offset); }
void HairpinBehaviour::SetEnd(CBarItem& item, int bars, int position) const { CCresc::Of(&item)->SetEnd(bars, position); }

// The answer depends on the note alone; the hairpin and the head index play no part, and a null
// note is refused.
bool HairpinBehaviour::AcceptsStartNote(CBarItem&, CBarItem* note, int) const {
    return note && NoteHasLink(*note, kLineStartLink);
}

bool HairpinBehaviour::AcceptsEndNote(CBarItem&, CBarItem* note, int) const {
    return note && NoteHasLink(*note, kLineEndLink);
}

// Modes other than 0 leave the hairpin unchanged.
void HairpinBehaviour::Flip(CBarItem& item, int mode) const {
    if (mode == 0) CCresc::Of(&item)->FlipShape();
}

void HairpinBehaviour::AttachToTrack(CBarItem& item, CTrack* track) const { CCresc::Of(&item)->AttachToTrack(track); }

// --- the expression ------------------------------------------------------------------------------

const ExpressionBehaviour& ExpressionBehaviour::Instance() { return kExpression; }

int ExpressionBehaviour::GetWantedSize(CScoreItem& item) const {
    return CExpression::Of(&static_cast<CBarItem&>(item))->GetWantedSize();
}

int ExpressionBehaviour::GetKind(CScoreItem& item) const { return CExpression::Of(&static_cast<CBarItem&>(item))->GetKind(); }

void ExpressionBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    g_scoreFile.recordWithFonts = true;
    BarItemBehaviour::ReadBody(item, stream);
}

// The record's own size is the limit here, not a constant, because an expression's length varies
// and a fixed limit would cut off its tail.
void ExpressionBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    WriteMarkConverted(item, stream, item.RecordSizeField(),
                   [](CBarItem* copy) { marks::FieldsToFile(copy, CExpression::kFields, CExpression::kFieldCount); });
}

void ExpressionBehaviour::ToFileOrder(CScoreItem& item) const {
    marks::FieldsToFile(&static_cast<CBarItem&>(item), CExpression::kFields, CExpression::kFieldCount);
    BarItemBehaviour::ToFileOrder(item);
}

void ExpressionBehaviour::FromFileOrder(CScoreItem& item) const {
    marks::FieldsFromFile(&static_cast<CBarItem&>(item), CExpression::kFields, CExpression::kFieldCount);
}

void ExpressionBehaviour::AfterLoad(CScoreItem& item, int version) const {
    BarItemBehaviour::AfterLoad(item, version);
    auto* e = CExpression::Of(&static_cast<CBarItem&>(item));
    // A record without the complete fixed part gets none of the repairs below, since they touch
    // fields in that part.
    if (item.RecordSizeField() < CExpression::kFixedSize) return;
    if (version < kMarksVersion) {
        e->SetEraseBackground(false);
        // Tempi in these older files are scaled by 100, so 120 becomes 12000. Start and end are
        // both read before SetTempi stores either.
        if (e->IsKind1()) e->SetTempi(e->GetStartTempo() * 100, e->GetEndTempo() * 100);
        // Styles move up by one and wrap at 8: 0 becomes 1, 6 becomes 7, and 7 becomes 0, the
        // value that records without a legacy line get as well.
        e->SetLineStyle(e->HasLegacyLine() ? (e->GetLineStyle() + 1) % 8 : 0);
    }
    // Only files of exactly version 0x400 need this, so the test is for equality: older and newer
    // files keep their byte. It asks the global version, not the `version` argument.
    if (g_model.loadedFileVersion == kMarksVersion && e->IsKind5()) e->StoreByte(2, e->GetChannelVoice() + 1);
}

void ExpressionBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const { ResolveFontAt(item, CExpression::kFont, fonts); }

int ExpressionBehaviour::GetValue(CBarItem& item) const { return CExpression::Of(&item)->GetValue(); }
int ExpressionBehaviour::GetVerticalOffset(CBarItem& item) const { return CExpression::Of(&item)->GetVerticalOffset(); }
int ExpressionBehaviour::GetBarSpan(CBarItem& item) const { return CExpression::Of(&item)->GetEndBar(); }
int ExpressionBehaviour::GetEndPosition(CBarItem& item) const { return CExpression::Of(&item)->GetEndPosition(); }
void ExpressionBehaviour::SetValue(CBarItem& item, int value) const { CExpression::Of(&item)->SetValue(value); }
int ExpressionBehaviour::GetPlaybackController(CBarItem& item, int) const { return CExpression::Of(&item)->GetPlaybackController(); }
void ExpressionBehaviour::SetHorizontalOffset(CBarItem& item, int offset) const { CExpression::Of(&item)->SetHorizontalOffset(offset); }
void ExpressionBehaviour::SetVerticalOffset(CBarItem& item, int offset) const { CExpression::Of(&item)->SetVerticalOffset(offset); }
void ExpressionBehaviour::SetEndHorizontalOffset(CBarItem& item, int offset) const { CExpression::Of(&item)->SetEndOffset(offset); }
void ExpressionBehaviour::SetEnd(CBarItem& item, int bars, int position) const { CExpression::Of(&item)->SetEnd(bars, position); }
void ExpressionBehaviour::AttachToTrack(CBarItem& item, CTrack* track) const { CExpression::Of(&item)->AttachToTrack(track); }

// --- the jumpers ---------------------------------------------------------------------------------

namespace {

// The text jumper and the ending inherit the jumper's conversions but lay out their records
// differently, so the type code selects the field table. Unknown codes get the plain jumper's
// table. `n` receives the count that belongs to the returned table, and the two must be used
// together.
const MarkField* FieldsOf(const CJumper& j, int* n) {
    switch (j.TypeCode()) {
        case CTextJumper::kType: *n = CTextJumper::kFieldCount; return CTextJumper::kFields;
        case CEnding::kType: *n = CEnding::kFieldCount; return CEnding::kFields;
        default: *n = CJumper::kFieldCount; return CJumper::kFields;
    }
}

}  // namespace

const JumperBehaviour& JumperBehaviour::Instance() { return kJumper; }

int JumperBehaviour::GetKind(CScoreItem& item) const { return CJumper::Of(&static_cast<CBarItem&>(item))->GetKind(); }

// This can differ from the size in memory, because a text takes a fixed field there but only its
// own length on file.
int JumperBehaviour::GetStoredSize(CScoreItem& item) const { return CJumper::Of(&static_cast<CBarItem&>(item))->GetStoredSize(); }

void JumperBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    auto* j = CJumper::Of(&static_cast<CBarItem&>(item));
    const int textAt = j->TextOffset();
    // An offset of 0 means the type has no text, and its body is read as one plain block.
    if (!textAt) {
        BarItemBehaviour::ReadBody(item, stream);
        return;
    }
    const int size = item.RecordSizeField();
    // The clearing and copying below fill the whole text field, so a record without room for it is
    // rejected before anything is written.
    if (size < textAt + CJumper::kMaxText + 1) ThrowDamagedRecord(stream);
    g_scoreFile.recordWithFonts = true;
    ReadRecordBytes(stream, item.Bytes() + CBarItem::kHeadEnd, textAt - CBarItem::kHeadEnd);
    // The text: a string of its own length on file, cut to the field.
    char text[CJumper::kMaxText + 1] = {};
    stream.ReadString(text, sizeof text);
    // Clearing the whole field removes leftovers behind a shorter text and supplies the
    // terminator, which the copy below leaves out.
    std::memset(item.Bytes() + textAt, 0, CJumper::kMaxText + 1);
    std::memcpy(item.Bytes() + textAt, text, std::strlen(text));
    // This path does not go through the base ReadBody, so the fields read above stay in file order
    // until this call.
    item.FromFileOrder();
}

void JumperBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    auto* j = CJumper::Of(&static_cast<CBarItem&>(item));
    const int textAt = j->TextOffset();
    int n = 0;
    const MarkField* fields = FieldsOf(*j, &n);
    // With a text, the block stops where the text field begins and the string follows it, the same
    // sequence ReadBody expects. Changing one side alone would shift everything read after it.
    WriteMarkConverted(item, stream, textAt ? textAt : item.RecordSizeField(), [&](CBarItem* copy) { marks::FieldsToFile(copy, fields, n); });
    if (textAt) stream.WriteString(j->GetText());
}

void JumperBehaviour::ToFileOrder(CScoreItem& item) const {
    auto* j = CJumper::Of(&static_cast<CBarItem&>(item));
    int n = 0;
    // The table is chosen before any bytes are turned, while the type code can still be read.
    const MarkField* fields = FieldsOf(*j, &n);
    marks::FieldsToFile(j, fields, n);
    BarItemBehaviour::ToFileOrder(item);
}

void JumperBehaviour::FromFileOrder(CScoreItem& item) const {
    auto* j = CJumper::Of(&static_cast<CBarItem&>(item));
    int n = 0;
    const MarkField* fields = FieldsOf(*j, &n);
    marks::FieldsFromFile(j, fields, n);
}

void JumperBehaviour::ResolveFonts(CScoreItem& item, CFontArray* fonts) const {
    // The three jumper types share this method. A text jumper has separate fonts for its text and
    // its glyphs, an ending has one, and the plain jumper has none.
    switch (item.TypeCode()) {
        case CTextJumper::kType:
            ResolveFontAt(item, CTextJumper::kTextFont, fonts);
            ResolveFontAt(item, CTextJumper::kGlyphFont, fonts);
            break;
        case CEnding::kType: ResolveFontAt(item, CEnding::kTextFont, fonts); break;
        default: break;
    }
}

// --- registration --------------------------------------------------------------------------------

void RegisterPlaybackMarkClasses() {
    // The text jumper and ending classes declare no Instance of their own, and the inherited one
    // returns the plain jumper. Their objects are therefore reached through this table, and a
    // wrong code here would give a record another type's conversions.
    ItemClassTable& table = ItemClasses();
    table.SetBehaviourForCode(CDynamic::kType, &kDynamic);
    table.SetBehaviourForCode(CCresc::kType, &kHairpin);
    table.SetBehaviourForCode(CExpression::kType, &kExpression);
    table.SetBehaviourForCode(CJumper::kType, &kJumper);
    table.SetBehaviourForCode(CTextJumper::kType, &kTextJumper);
    table.SetBehaviourForCode(CEnding::kType, &kEnding);
}
