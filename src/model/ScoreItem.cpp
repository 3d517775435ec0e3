/*
 * Supplies the default behaviour of score items: memory, bounds, colours, redrawing, scaling and
 * the reading and writing of their records. An item is a block of bytes whose head holds size,
 * type and scale, and the behaviour objects are constant and keep no state of their own, taking
 * the item as an argument. Defaults mostly call back through the item, so that an item class
 * replacing one operation changes those built on it. Chunked reading runs from the head, which
 * settles size and type, to the body and then to growth up to the size wanted now; the room for
 * the record has to be found before the head overwrites the old size.
 */
#include "model/ScoreItem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "model/DragTask.h"
#include "model/EditTask.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/TrkBarEntryFields.h"
#include "model/ScoreDocument.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "model/ViewDragGlobals.h"

namespace {

// One constant object can serve any number of items, since the behaviour's methods receive the
// item they work on.
const ScoreItemBehaviour kBareScoreItem;

// Puts the edges in order, since a rectangle with swapped edges would contain no point: left 50
// and right 20 become 20 and 50.
RECT Normalized(const RECT& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// The zoom of the current document; 0 when there is none (or it has no usable zoom).
int CurrentZoom() {
    const CZelDoc* doc = g_model.currentDoc;
    if (!doc) return 0;
    const int zoom = DocZoom(doc);
    return zoom > 0 ? zoom : 0;
}

// Null when the stream has no file behind it; the path only serves the exception raised for a
// damaged record.
const char* FilePathOf(CChunkStream& stream) {
    CFile* f = stream.GetFile();
    return f ? f->GetFilePath().c_str() : nullptr;
}

}  // namespace

const ScoreItemBehaviour& BareScoreItemBehaviour() { return kBareScoreItem; }

// --- damage checks shared by the record readers -----------------------------------------------

int RecordReadRoom(CScoreItem& item) {
    // A reader that knows how much memory it has says so in recordRoom. Otherwise the room is the
    // larger of the type's record size and the size the record has now, so this must be called
    // before a new head is read into the item.
    if (g_model.recordRoom > 0) return g_model.recordRoom;
    return std::max(GetItemRecordSize(&item), int(item.RecordSizeField()));
}

void ThrowDamagedRecord(CChunkStream& stream) {
    AfxThrowArchiveException(CArchiveException::badIndex, FilePathOf(stream));
}

// Inside a chunk the length is checked before anything is copied, so a body reaching past its
// chunk raises the damage exception instead of taking bytes of the next one. A count of zero or
// less reads nothing.
void ReadRecordBytes(CChunkStream& stream, std::uint8_t* dest, int n) {
    if (n <= 0) return;
    if (stream.InChunk() && stream.Unread() < std::uint32_t(n)) ThrowDamagedRecord(stream);
    stream.ReadBytes(dest, std::uint32_t(n));
}

void GrowToWantedSize(CScoreItem& item, int room, CChunkStream& stream) { GrowToWantedSize(item, room, stream, item.Behaviour()); }

// Brings a record just read to the size its type and class want, clearing the added bytes. From
// size 30 to a wanted 36 with room for 40, bytes 30 to 35 become zero; with room for 32 it throws
// before writing. A smaller wanted size only lowers the size field.
void GrowToWantedSize(CScoreItem& item, int room, CChunkStream& stream, const ScoreItemBehaviour& behaviour) {
    const int size = item.RecordSizeField();
    const int wanted = std::max(GetItemRecordSize(&item), behaviour.GetWantedSize(item));
    if (wanted == size || wanted < kRecordHeadSize) return;
    if (wanted > size) {
        // The size field is a signed 16-bit number, hence the second limit.
        if (wanted > room || wanted > 0x7FFF) ThrowDamagedRecord(stream);
        std::memset(item.Bytes() + size, 0, std::size_t(wanted - size));
    }
    item.CBaseItem::SetSize(std::int16_t(wanted));
}

// --- the score item's operations ----------------------------------------------------------------

void ScoreItemBehaviour::SetTypeAndSize(CBaseItem& base, int type) const {
    // The type goes first, because the record size is then looked up from the item.
    auto& item = static_cast<CScoreItem&>(base);
    item.SetType(type);
    item.SetSize(GetItemRecordSize(&item));
}

void ScoreItemBehaviour::Init(CScoreItem& item) const {
    // Size and type are kept aside because the clearing wipes them along with the rest. The first
    // rec::kSlotBytes bytes stay as they are, and the scale is left at 0, which reads as 100
    // percent.
    const std::int16_t size = item.RecordSizeField();
    const std::uint8_t type = item.TypeCode();
    if (size > rec::kSlotBytes) std::memset(item.Bytes() + rec::kSlotBytes, 0, std::size_t(size - rec::kSlotBytes));
    item.CBaseItem::SetSize(size);
    item.CBaseItem::SetType(type);
}

// Gives back the item's memory, so the pointer is dead afterwards. Clone takes its block from the
// matching AllocBlock.
void ScoreItemBehaviour::Release(CScoreItem& item) const { FreeBlock(&item); }

void ScoreItemBehaviour::Redraw(CScoreItem& item) const { item.Draw(); }

// The item's own behaviour is this one (CScoreItem::Deselect asks it): its part is deselected
// without looking the class up again.
void ScoreItemBehaviour::Deselect(CScoreItem& item) const { DeselectPart(item, -32767); }

// Being selected outranks the second colour, which outranks the item's own colour. The own colour
// is used only when the current score shows colours; otherwise it is palette entry 0.
void ScoreItemBehaviour::SetDrawColor(CScoreItem& item, bool selected) const {
    CArtist* artist = g_draw.artist;
    if (!artist) return;
    if (selected)
        artist->SetRoleColor(9);
    else if (g_model.secondColorDrawing)
        artist->SetRoleColor(8);
    else if (g_model.currentScore && g_model.currentScore->showColors)
        artist->SetPaletteColor(item.GetColorIndex());
    else
        artist->SetPaletteColor(0);
}

void ScoreItemBehaviour::ResetDrawColor(CScoreItem& item) const {
    if (CArtist* artist = g_draw.artist) artist->SetColor(0);
}

// Copies the whole record as bytes; the target needs room for the item's size. With no target, the
// item itself as target, or an empty record nothing is copied, and the answer is still true.
bool ScoreItemBehaviour::CopyTo(CScoreItem& item, CScoreItem* target) const {
    const std::int16_t size = item.RecordSizeField();
    if (target && target != &item && size > 0) std::memmove(target, &item, std::size_t(size));
    return true;
}

// The copy gets a block of exactly the item's size, with no spare room to grow. Null comes back
// for an empty record or when memory is short; otherwise the caller owns the copy. The bytes go
// through the item's CopyTo, so a class's own way of copying applies.
CScoreItem* ScoreItemBehaviour::Clone(CScoreItem& item) const {
    const std::int16_t size = item.RecordSizeField();
    if (size <= 0) return nullptr;
    void* p = AllocBlock(std::size_t(size));
    if (!p) return nullptr;
    auto* copy = ItemCast<CScoreItem>(p);
    item.CopyTo(copy);
    return copy;
}

bool ScoreItemBehaviour::HitTest(CScoreItem& item, int x, int y) const {
    RECT r;
    return PtInRect(Normalized(*item.GetBounds(&r)), x, y);
}

// Part -32767 stands for the whole item, as it does in Deselect.
RECT* ScoreItemBehaviour::GetBounds(CScoreItem& item, RECT* rect) const { return item.GetPartBounds(rect, -32767); }

// The default is an empty rectangle. A class that gives no bounds is therefore neither hit by a
// point nor met by a rectangle.
RECT* ScoreItemBehaviour::GetPartBounds(CScoreItem& item, RECT* rect, int part) const {
    *rect = RECT{};
    return rect;
}

// Only the item's bounds are put in order; the caller's rectangle must already have ordered edges.
// Touching is not enough: bounds ending at 20 and a rectangle starting at 20 give 20 < 20, which
// is false.
bool ScoreItemBehaviour::IntersectsRect(CScoreItem& item, const RECT& rect) const {
    RECT b;
    b = Normalized(*item.GetBounds(&b));
    return std::max(b.left, rect.left) < std::min(b.right, rect.right) &&
           std::max(b.top, rect.top) < std::min(b.bottom, rect.bottom);
}

void ScoreItemBehaviour::Invalidate(CScoreItem& item) const {
    CZelDoc* doc = g_model.currentDoc;
    CPage* page = g_model.currentPage;
    if (!doc || !page) return;
    // Inside a walk over the selection a note without marks lists its page whole: measuring it
    // writes none of its bytes (a mark's measure places it), and the walk's redraw repaints each
    // listed page whole. Other operations (a drag draws from what the measure sets up) and other
    // items are measured.
    if (CScoreTask* task = DocRedrawTask(doc);
        task && item.TypeCode() == entry::kNoteType && (entry::Byte(static_cast<CBarItem*>(&item), entry::kValue) & 0x0E) == 0 &&
        task->IsSelectionWalk()) {
        task->AddDirtyPage(*page);
        return;
    }
    RECT r;
    r = Normalized(*item.GetBounds(&r));
    // The margin is six view units at any zoom, converted to the page's units because the dirty
    // rectangle is kept in those.
    const int grow = page->ViewToTwentieths(6);
    r.left -= grow;
    r.top -= grow;
    r.right += grow;
    r.bottom += grow;
    DocAddDirtyRect(doc, r, page->GetIndex());
}

std::uint16_t ScoreItemBehaviour::GetSize(CScoreItem& item) const { return std::uint16_t(item.RecordSizeField()); }
int ScoreItemBehaviour::GetType(CScoreItem& item) const { return item.TypeCode(); }
int ScoreItemBehaviour::GetScale(CScoreItem& item) const {
    // A stored 0 means 100 percent, and SetScale stores 100 as 0. The field is one byte, so a
    // percentage has to be below 256, and setting 0 reads back as 100.
    const int scale = item.CBaseItem::Scale();
    return scale ? scale : 100;
}
std::int32_t ScoreItemBehaviour::GetRecordSize(CScoreItem& item) const { return item.RecordSizeField(); }

char* ScoreItemBehaviour::GetTypeName(CScoreItem& item, char* buffer) const {
    // The caller's buffer must be large enough for the name and its closing zero; no length is
    // checked.
    std::strcpy(buffer, GetItemTypeName(&item));
    return buffer;
}

// By default a record wants the size it has, so GrowToWantedSize then only raises it to its type's
// record size.
int ScoreItemBehaviour::GetWantedSize(CScoreItem& item) const { return item.RecordSizeField(); }
void ScoreItemBehaviour::SetSize(CScoreItem& item, int size) const { item.CBaseItem::SetSize(std::int16_t(size)); }
void ScoreItemBehaviour::SetType(CScoreItem& item, int type) const { item.CBaseItem::SetType(std::uint8_t(type)); }
void ScoreItemBehaviour::SetScale(CScoreItem& item, int percent) const {
    item.CBaseItem::SetScale(percent == 100 ? std::uint8_t(0) : std::uint8_t(percent));
}

void ScoreItemBehaviour::UseFont(CScoreItem& item, const FontRef& font) const {
    if (CArtist* artist = g_draw.artist) artist->SetFont(font.face, item.ScaleToView(font.size), font.style);
}

// When memory is short this gives null instead of throwing, so the caller has to check.
CDragTask* ScoreItemBehaviour::CreateDragTask(CScoreItem& item) const { return new (std::nothrow) CDragTask; }

void ScoreItemBehaviour::BeginDrag(CScoreItem& item) const {
    g_viewDrag.dragOffsetX = 0;
    g_viewDrag.dragOffsetY = 0;
    g_viewDrag.dragEndOffsetX = 0;
    g_viewDrag.itemDragX = 0;
}

void ScoreItemBehaviour::DrawDragFeedback(CScoreItem& item) const { item.Redraw(); }

// Reads a record of the old raw form into memory already sized for it. The item's size on entry is
// the limit and is restored at the end, also when a read fails; the stored size only says how many
// bytes the file holds.
void ScoreItemBehaviour::ReadRaw(CScoreItem& item, CFile& file) const {
    const std::int16_t s = item.RecordSizeField();
    try {
        std::uint8_t word[2];
        if (file.Read(word, 2) < 2) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
        // The size word is little-endian and taken as signed, so a value of 0x8000 or more turns
        // negative and is refused with the other sizes that are too small.
        const int d = std::int16_t(word[0] | (word[1] << 8));
        // The stored size counts its own word, the type and the scale byte.
        if (d < kStoredHeadSize) AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath().c_str());
        const int fits = s - rec::kSlotBytes;
        // The size word counts itself and is already read, hence the 2. With 30 bytes fitting, a
        // stored 36 reads 28 and skips 6 below, so the file stands at the next record; a stored 20
        // reads 18 and leaves the rest of the record as it was.
        const int take = (d <= fits ? d : fits) - 2;
        if (take > 0) {
            if (file.Read(item.Bytes() + rec::kType, UINT(take)) < UINT(take))
                AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
        }
        if (d > fits) file.Seek(d - fits, CFile::current);
        item.CBaseItem::SetSize(s);
    } catch (...) {
        item.CBaseItem::SetSize(s);
        throw;
    }
}

void ScoreItemBehaviour::WriteRaw(CScoreItem& item, CFile& file, std::uint32_t tag) const {
    const int size = item.RecordSizeField();
    if (size < kRecordHeadSize) return;
    const int stored = size - rec::kSlotBytes;
    // The size word goes little-endian and counts the stored bytes; the record stays as it is.
    std::uint8_t word[2] = {std::uint8_t(stored), std::uint8_t(stored >> 8)};
    file.Write(word, 2);
    // Two of the stored bytes were the size word just written, so the remainder starts at the
    // type. ReadRaw takes the record back in this form.
    file.Write(item.Bytes() + rec::kType, UINT(stored - 2));
}

int ScoreItemBehaviour::GetStoredSize(CScoreItem& item) const { return item.RecordSizeField() - rec::kSlotBytes; }

void ScoreItemBehaviour::ReadHead(CScoreItem& item, CChunkStream& stream) const {
    // The room has to be found here, before the size field is replaced by the stored one.
    const int room = RecordReadRoom(item);
    std::int16_t size = 0;
    std::uint8_t type = 0, scale = 0;
    if (stream.Unread() >= 4) {
        // The usual case: the four bytes are in the buffer and come in one copy, as they would
        // one field at a time.
        std::uint8_t head[4];
        stream.ReadBytes(head, 4);
        // The head is a big-endian size, the type and the scale: bytes 00 1E 10 00 give size 30,
        // type 16 and scale 0.
        size = std::int16_t((head[0] << 8) | head[1]);
        type = head[2];
        scale = head[3];
    } else {
        size = std::int16_t(stream.ReadWord());
        type = stream.ReadByte();
        scale = stream.ReadByte();
    }
    // A positive size must cover the head and fit the room, or the body would be written past the
    // record. Zero or less is let through, and Read stops there.
    if (size > 0 && (size < kRecordHeadSize || size > room)) ThrowDamagedRecord(stream);
    item.CBaseItem::SetSize(size);
    item.CBaseItem::SetType(type);
    item.CBaseItem::SetScale(scale);
    // The item is set up for its type before the body is read, since Read then asks the item
    // itself for its body.
    ConstructItem(type, &item);
    // Type 255 is the end record. It gets its fixed size whatever the file says, so the room is
    // checked for that size too.
    if (type > 254) {
        if (room < kEndRecordSize) ThrowDamagedRecord(stream);
        item.CBaseItem::SetSize(std::int16_t(kEndRecordSize));
    }
}

void ScoreItemBehaviour::WriteHead(CScoreItem& item, CChunkStream& stream) const {
    stream.WriteWord(item.RecordSizeField());
    stream.WriteByte(item.TypeCode());
    // The raw scale byte is written, not GetScale, so that 100 percent stays 0 in the file.
    stream.WriteByte(item.CBaseItem::Scale());
}

// The rest of the record is taken byte for byte. Nothing is reordered here, so fields of several
// bytes arrive exactly as they lie in the file.
void ScoreItemBehaviour::ReadBody(CScoreItem& item, CChunkStream& stream) const {
    const int size = item.RecordSizeField();
    if (size > kRecordHeadSize) ReadRecordBytes(stream, item.Bytes() + kRecordHeadSize, size - kRecordHeadSize);
}

void ScoreItemBehaviour::WriteBody(CScoreItem& item, CChunkStream& stream) const {
    const int size = item.RecordSizeField();
    if (size > kRecordHeadSize) stream.WriteBytes(item.Bytes() + kRecordHeadSize, std::uint32_t(size - kRecordHeadSize));
}

void ScoreItemBehaviour::Read(CScoreItem& item, CChunkStream& stream) const {
    // Taken before ReadHead changes the size, and needed afterwards by GrowToWantedSize as the
    // limit for the grown record.
    const int room = RecordReadRoom(item);
    item.ReadHead(stream);
    if (item.RecordSizeField() <= 0) return;
    item.ReadBody(stream);
    GrowToWantedSize(item, room, stream);
}

void ScoreItemBehaviour::Write(CScoreItem& item, CChunkStream& stream) const {
    item.WriteHead(stream);
    item.WriteBody(stream);
}

// The swap is done on the copy, so the item stays usable. The destination must hold the item's
// full size, and an empty record leaves it untouched.
void ScoreItemBehaviour::CopyInFileOrder(CScoreItem& item, void* dest) const {
    const std::int16_t size = item.RecordSizeField();
    if (size <= 0) return;
    std::memmove(dest, &item, std::size_t(size));
    ItemCast<CScoreItem>(dest)->ToFileOrder();
}

void ScoreItemBehaviour::ToFileOrder(CScoreItem& item) const {
    // Swaps the two bytes of the size: 30, or 0x001E, becomes 0x1E00. Afterwards the size field no
    // longer gives the length, so whoever needs it has to read it first.
    const auto size = std::uint16_t(item.RecordSizeField());
    item.CBaseItem::SetSize(std::int16_t(std::uint16_t((size << 8) | (size >> 8))));
}

void ScoreItemBehaviour::Reconstruct(CScoreItem& item, int type) const { ConstructItem(type, &item); }

bool ScoreItemBehaviour::IsSameKind(CScoreItem& item, CScoreItem& other) const {
    return item.TypeCode() == other.TypeCode() && item.GetKind() == other.GetKind();
}

int ScoreItemBehaviour::ScaleToView(CScoreItem& item, int v) const {
    const int zoom = CurrentZoom();
    if (!zoom) return v;
    // Rounds to the nearest with halves going down: 3 at zoom 50 is 1.5 and gives (150 + 49) / 100
    // = 1. The product is formed in 64 bits so that large coordinates do not overflow. Without a
    // zoom the value passes through unchanged.
    return int((std::int64_t(v) * zoom + 49) / 100);
}

int ScoreItemBehaviour::ScaleFromView(CScoreItem& item, int v) const {
    const int zoom = CurrentZoom();
    if (!zoom) return v;
    return int((std::int64_t(v) * 100 + zoom / 2 - 1) / zoom);
}

int ScoreItemBehaviour::TwentiethsToView(CScoreItem& item, int v) const { return item.ScaleToView(v) / 20; }

int ScoreItemBehaviour::ViewToTwentieths(CScoreItem& item, int v) const {
    // The plain inverse can miss because both directions round, so the result is adjusted until it
    // converts back to v. At zoom 150, v = 7 starts from 140 and gives 93; that converts to 139 /
    // 20 = 6, so t goes up to 94, which gives 141 / 20 = 7.
    int t = item.ScaleFromView(v * 20);
    // Each step moves the view value by at most one; the bound only guards a class whose
    // scaling does not grow with its argument.
    for (int i = 0; i < 1 << 16 && item.TwentiethsToView(t) < v; ++i) ++t;
    for (int i = 0; i < 1 << 16 && item.TwentiethsToView(t) > v; ++i) --t;
    return t;
}

void ScoreItemBehaviour::DrawFrame(CScoreItem& item, int left, int top, int right, int bottom,
                                   std::uint8_t* style) const {
    const int dx = item.TwentiethsToView(rec::Get<std::int16_t>(style, 6));
    const int dy = item.TwentiethsToView(rec::Get<std::int16_t>(style, 8));
    // The style record belongs to the caller and is changed here: a pen width below 10 is raised
    // to 10 in it, even when there is no artist to draw with. Offsets 6 and 8 hold the horizontal
    // and vertical margins.
    if (rec::Get<std::int16_t>(style, 10) < 10) rec::Put<std::int16_t>(style, 10, 10);
    CArtist* artist = g_draw.artist;
    if (!artist) return;
    const RECT r{left - dx, top - dy, right + dx, bottom + dy};
    artist->SetPenWidth(item.ScaleToView(rec::Get<std::int16_t>(style, 10)));
    artist->FrameRect(r);
    // The pen goes back to 20 so that the frame's width does not carry over to later drawing.
    artist->SetPenWidth(20);
}

// --- the view -----------------------------------------------------------------------------------

bool CScoreItem::IsNoteFamily() const {
    switch (TypeCode()) {
        case 16: case 21: case 24: case 27: case 30: case 31: case 112: case 128: case 144:
            return true;
        default:
            return false;
    }
}

// The size test comes before the flag byte is read, so a key signature record too short to hold
// that byte is not read past its end and counts as not plain.
bool CScoreItem::IsPlainKeySig() const {
    // The key signature's flag byte (at 26 - 7 = 19): a value above 63 marks a key shown only
    // as a warning at the bar's end.
    return IsKeySig() && CBaseItem::Size() > 19 && rec::Get<std::uint8_t>(this, 19) <= 63;
}

void DrawItemGreyed(CScoreItem& item, bool grey) {
    CArtist* a = g_draw.artist;
    if (!grey || !a) {
        item.Draw();
        return;
    }
    // The flag makes SetDrawColor choose role colour 8 for parts that are not selected, even if
    // the item sets its colour again while drawing; selected ones still get 9. The flag's old
    // value returns at the end of the scope, while the artist's colour has to be reset by hand.
    fw::ScopedGlobal<bool> keepGrey(g_model.secondColorDrawing);
    g_model.secondColorDrawing = true;
    a->SetRoleColor(8);
    item.Draw();
    a->SetColor(0);
}
