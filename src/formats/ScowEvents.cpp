/*
 * Turns the event records of a music file's bars into items of the document's score, and runs the
 * whole import around that step. ImportScowFile reads the file, builds the frame of tracks and
 * bars, converts the events, then has the frame finish and the bars measured and timed. ConvertBar
 * walks a bar's variable-length records, decodes the common five-byte head into an Event and hands
 * it to a converter by kind. The converters share bar_, leading_ and track_, which ConvertBar sets
 * before each call, and they read the remaining fields straight from the file image. Slurs, beams
 * and syllables are anchored to notes only after the last bar is converted.
 */
#include "formats/ScowEvents.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/ImportRun.h"
#include "formats/ScowSkeleton.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/ScoreLocation.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/Note.h"
#include "notation/NoteBase.h"
#include "notation/Rest.h"
#include "platform/Handles.h"
#include "platform/Theory.h"

namespace formats {
namespace {

// Added to a rest record's low nibble to give the note value index: nibble 4 becomes 15.
constexpr int kRestValueBase = 11;
// Head shapes by the high nibble of a note's byte 5, so the index cannot pass 15: byte 0x35 has
// nibble 3 and takes shape 18.
constexpr int kShapes[16] = {0, 12, 8, 18, 4, 3, 0, 2, 13, 1, 10, 11, 12, 13, 14, 15};


// Clef codes agree up to 3 and part from there: file code 4 becomes 7. A code past the table falls
// back to clef 0.
int Clef(int code) {
    static constexpr int kClefs[8] = {0, 1, 2, 3, 7, 9, 10, 11};
    return code >= 0 && code < 8 ? kClefs[code] : 0;
}

// The stem's length adjustment of a note record: n half steps from the record, corrected for a
// head far above or below the staff.
int StemLength(int n, int p) {
    // Zero means no adjustment and skips the corrections below, so a far head with n = 0 still
    // gets 0.
    if (n == 0) return 0;
    // Both corrections take away twice the distance past 7. With n = 10 and p = 9 the length is 20
    // - 14 = 6, less 4, so 2; p = -9 gives the same.
    int length = 2 * n - 14;
    if (p < -7) length += 2 * p + 14;
    else if (p > 7) length -= 2 * p - 14;
    // The callers pack the result into seven bits of the stem byte, so it must stay in the signed
    // seven-bit range.
    return std::clamp(length, -64, 63);
}

constexpr unsigned kOlderVersionString = 10014;

}  // namespace

ImportOutcome ImportScowFile(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc) {
    return RunImport(doc, [&] {
        ScowFile file;
        ImportOutcome outcome = ReadScowFile(bytes, size, &file);
        if (outcome.code) return outcome;
        if (file.older) {
            std::string text;
            fw::LoadStringResource(kOlderVersionString, text);
            AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
        }
        BuildPort port;
        doc.MakeCurrent();
        // The frame must be built before any event is converted: the converters ask it for score
        // tracks and for the conversion of x to a place in the bar.
        ScowSkeleton frame(file, doc);
        if (!frame.Build()) ThrowOutOfMemory();
        ScowEvents events(file, bytes, frame, doc);
        events.ConvertAll();
        frame.Finish();
        // Every bar measures its contents, as a bar read from a score file does, and the timing
        // walks the measured bars. A whole-bar value lasts as long as the current bar, so each
        // bar is made current before it measures, as reading makes it.
        CScore& score = *doc.GetScore();
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CBar* bar = score.GetBar(b);
            bar->MakeCurrent();
            bar->MeasureContents();
        }
        score.RecalcBars(false);
        // The page setup settled as after reading a score file, so that the first save is what
        // every later open and save gives back.
        ScoreFile::SettlePageSetup(doc);
        doc.FixPageSetup();
        return outcome;
    });
}

// Here -1 means that the code makes no mark; 0 is a mark code of its own, shared by file codes 4
// to 7. Codes 13 to 17 shift down by 6, so 13 gives 7 and 17 gives 11.
int ScowEvents::MapArticulation(int code) {
    switch (code) {
    case 3: return 33;
    case 4: case 5: case 6: case 7: return 0;
    case 12: return 48;
    case 13: case 14: case 15: case 16: case 17: return code - 6;
    case 18: return 15;
    case 22: case 23: return 16;
    case 24: return 26;
    case 25: return 27;
    case 28: return 25;
    case 29: return 24;
    case 32: return 38;
    case 33: return 39;
    case 34: case 35: return 17;
    case 65: return 31;
    case 66: return 32;
    case 67: return 34;
    default: return -1;
    }
}

// Code 6 thus makes two marks, 0 from MapArticulation and 13 from here; codes outside 5 to 7 give
// -1.
int ScowEvents::SecondMark(int code) { return code >= 5 && code <= 7 ? code + 7 : -1; }

// Keeps references to the file, frame and document and a pointer to the image without copying
// them, so all four must outlive this object. The document must already have its score, which is
// bound here.
ScowEvents::ScowEvents(const ScowFile& file, const std::uint8_t* image, ScowSkeleton& frame, CZelDoc& doc)
    : f_(file), image_(image), frame_(frame), doc_(doc), score_(*doc.GetScore()) {}

void ScowEvents::ConvertAll() {
    // The marks take the sides the file gives, whatever keys are held while it is read.
    const HeldMarkKeys noKeys(false, false);
    // The file and the score may differ in their number of bars; the smaller number ends the loop.
    for (int b = 0; b < int(f_.bars.size()) && b < score_.GetBarCount(); ++b) ConvertBar(b);
    AnchorSlursAndBeams();
    AnchorLyrics();
}

// The event's staff is not part of the location. A converter that uses it has to set the
// cross-staff offset on the item itself.
ScoreLocation ScowEvents::Location(const Event& e, int position) const {
    ScoreLocation at;
    at.track = score_.GetTrack(track_);
    at.trackIndex = track_;
    at.barIndex = std::int16_t(bar_);
    at.voice = std::uint16_t(e.voice);
    at.time = e.time;
    at.position = std::int16_t(position);
    return at;
}

// The bar's leading is taken off x first, and the result is held to 0-1023 so that an x outside
// the bar lands on its edge. It depends on bar_ and leading_, so it serves the current bar only.
int ScowEvents::Position(int x) const { return std::clamp(frame_.XToFraction(x - leading_, bar_), 0, 1023); }

// Sets the state the converters rely on, then walks the records until an end mark, a length that
// cannot be right or the end of the bar's bytes. A record that is merely unusable is stepped over
// instead.
void ScowEvents::ConvertBar(int b) {
    const ScowBar& bar = f_.bars[std::size_t(b)];
    bar_ = b;
    leading_ = bar.header[11];
    CBar* scoreBar = score_.GetBar(b);
    const int meterLength = scoreBar->GetMeterLength();
    const std::uint8_t* events = image_ + bar.eventsAt;
    std::uint8_t note22[28];
    // Five bytes are needed before a record's head can be read.
    for (std::size_t at = 0; at + 5 <= bar.eventsLength;) {
        const std::uint8_t* p = events + at;
        const int time = S16(p);
        if (time == -1 || (f_.older && time == 255)) break;
        // Byte 2 holds kind and voice, byte 4 staff and file track, and file time doubles into
        // ticks. For example 0x92 is kind 9, voice 2; 0x41 is staff 1 of file track 1; time 240
        // becomes 480.
        Event e{p, p[3], p[2] >> 4, p[2] & 0x07, p[4] & 0x3F, p[4] >> 6, 2 * time};
        if (e.length == 0) {
            // A zero length would never move the walk on, so it ends the bar, except for the one
            // version whose notes leave the length out and are 22 bytes long.
            if (e.kind != 9 || f_.version != 0x305) break;
            e.length = 22;
        }
        // A length below the head's five bytes or past the bar's data leaves no way to find the
        // next record, so the walk stops.
        if (e.length < 5 || e.length > bar.eventsLength - at) break;
        // Stepping on comes before the checks below, so that their continue passes to the next
        // record, and before e.length is rewritten for a short note.
        at += e.length;
        // An event naming no staff of the file's tracks, or at or past the bar's end, is left.
        track_ = frame_.ScoreTrack(e.fileTrack, 0);
        if (track_ < 0 || frame_.ScoreTrack(e.fileTrack, e.staff) < 0 || e.time < 0 || e.time >= meterLength) continue;
        if (e.kind == 9 && e.length == 22) {
            // The short note record of version 0x305, read into the long one without marks.
            std::memset(note22, 0, sizeof note22);
            std::memcpy(note22, p, 8);
            note22[10] = p[8];
            note22[11] = p[9];
            note22[12] = p[10];
            note22[13] = p[7];
            // Only the two dot bits are kept. The upper bits of byte 14 stay clear, which makes
            // ConvertNote return before it looks for articulations.
            note22[14] = std::uint8_t((p[12] >> 4) & 0x03);
            note22[15] = p[13];
            note22[16] = p[14];
            note22[17] = p[15];
            note22[18] = p[16];
            note22[19] = p[17];
            note22[20] = p[19];
            note22[21] = p[20];
            // The event now points at the rebuilt record, which is declared outside the loop and
            // so lives through the converter's call.
            e.p = note22;
            e.length = 28;
        }
        // The event's track bar is the current one (a note's marks grow it in place).
        if (CTrkBar* tb = score_.GetTrkBar(track_, bar_)) tb->SetCurrent();
        staffSize_ = frame_.StaffSize(track_);
        switch (e.kind) {
        case 0: ConvertTempo(e); break;
        case 1: ConvertClef(e); break;
        case 2: ConvertKey(e); break;
        case 3: ConvertTie(e); break;
        case 4: ConvertBeam(e); break;
        case 5: ConvertMark(e); break;
        case 6: ConvertLyric(e); break;
        case 7: ConvertChordSymbol(e); break;
        case 8: ConvertRest(e); break;
        case 9: ConvertNote(e); break;
        default: break;
        }
    }
}

void ScowEvents::ConvertTempo(const Event& e) {
    // The last field read is the word at 12, hence the 14 bytes.
    if (e.length < 14 || !score_.GetTrack(track_)->IsStandardStaff()) return;
    alignas(8) std::uint8_t bytes[CTempo::kSize] = {};
    // The file's tempo is in whole units and the item's in hundredths, held to the item's limits:
    // 120 becomes 12000.
    CTempo* mark = MakeTempoItem(bytes, std::clamp(S16(e.p + 10) * 100, CTempo::kMinTempo, CTempo::kMaxTempo));
    if (!mark) ThrowOutOfMemory();
    mark->SetTimeField(std::int16_t(e.time));
    mark->SetPositionField(std::int16_t(Position(S16(e.p + 12))));
    mark->SetFlagsA(std::uint8_t(mark->FlagsA() & ~0x02));
    if (!score_.GetBar(bar_)->AddItem(mark)) ThrowOutOfMemory();
}

void ScowEvents::ConvertClef(const Event& e) {
    if (e.length < 12) return;
    // The clef goes to the track of the staff itself, found by the event's staff number, and not
    // to track_ as other items do.
    CTrkBar* tb = score_.GetTrkBar(frame_.ScoreTrack(e.fileTrack, e.staff), bar_);
    if (!tb) return;
    const int clef = Clef(e.p[5]);
    alignas(8) std::uint8_t bytes[CClef::kSize] = {};
    CClef* c = CClef::Construct(bytes);
    c->InitNew(0, e.time, Position(S16(e.p + 10)));
    c->SetCode(clef);
    c->SetClefStaffPos(CTheory::GetClefSymbolPos(clef));
    c->CBaseItem::SetScale(75);
    c->SetXOffset(clef == 1 ? 200 : 240);
    if (!tb->InsertCopy(c)) ThrowOutOfMemory();
}

void ScowEvents::ConvertKey(const Event& e) {
    // A key change inside a bar is read as no accidentals.
    const int key = e.time != 0 ? 0 : std::min<int>(e.p[5], 14);
    if (!score_.GetTrack(track_)->IsStandardStaff()) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (tb && !tb->InsertKeySig(0, bar_, key, 0, false, 0, false, 1, (f_.options & 0x40) == 0 ? 1 : 0))
        ThrowOutOfMemory();
}

void ScowEvents::ConvertTie(const Event& e) {
    if (e.length < 16) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb) return;
    // The short record holds its x positions and staff position two bytes earlier.
    const bool longForm = e.length >= 18;
    const int startX = S16(e.p + (longForm ? 10 : 8)), endX = S16(e.p + (longForm ? 12 : 10));
    // File staff positions lie 6 above the score's, so 6 is taken off here and in the other
    // converters.
    const int pos = std::int8_t(e.p[longForm ? 14 : 12]) - 6;
    // In the last bar the flag is ignored and the tie ends in its own bar, since there is no bar
    // to reach into.
    const bool nextBar = (e.p[6] & 0x80) != 0 && bar_ + 1 < score_.GetBarCount();
    int endPosition = Position(endX);
    if (nextBar) {
        // The end's x is measured in the next bar, with that bar's own leading, so Position, which
        // uses the current bar's, cannot be used.
        const int leading = bar_ + 1 < int(f_.bars.size()) ? f_.bars[std::size_t(bar_) + 1].header[11] : 0;
        endPosition = std::clamp(frame_.XToFraction(endX - leading, bar_ + 1), 0, 1023);
    }
    const int h = std::int8_t(e.p[5]);
    alignas(8) std::uint8_t bytes[CTie::kSize + 8] = {};
    CTie* tie = CTie::Init(bytes, e.staff, e.time, Position(startX), endPosition, pos, e.voice, nextBar, h >= 0, false);
    if (!tie) ThrowOutOfMemory();
    // The curve: its height from the record, the controls 30 in from either end and 90 toward it.
    tie->SetHeight(h < 0 ? h * 30 : h * 30 + 30);
    tie->SetAboveBit(h >= 0);
    tie->PutWord(CTieType::kStartDx, 30);
    tie->PutWord(CTieType::kEndDx, -30);
    tie->PutWord(CTieType::kStartDy, h < 0 ? 90 : -90);
    tie->PutWord(CTieType::kEndDy, h < 0 ? 90 : -90);
    if (!tb->InsertCopy(tie)) ThrowOutOfMemory();
}

void ScowEvents::ConvertBeamSegment(const Event& e, const std::uint8_t* segment) {
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb) return;
    const int start = Position(S16(segment)), end = Position(S16(segment + 2));
    // The bracket's first number comes from the low nibble of byte 9, while the second is fixed at
    // 2: a nibble of 3 makes 3 against 2.
    alignas(8) std::uint8_t bytes[CTuplet::kSize] = {};
    CTuplet* tuplet = CTuplet::Init(bytes, 0, 60, 3, segment[9] & 0x0F, 2, e.voice, e.time, start,
                                    std::int8_t(segment[4]) - 6, e.staff, end, std::int8_t(segment[5]) - 6, e.staff);
    if (!tuplet) ThrowOutOfMemory();
    // A bracket with its number cleared and kept; the curve words, the hook and the second number
    // as the file's brackets have them.
    tuplet->SetShape(CTuplet::kBracketBit | CTuplet::kClearBit | CTuplet::kKeptBit);
    tuplet->SetStartDx(60);
    tuplet->SetStartDy(-120);
    tuplet->SetEndDx(120);
    tuplet->SetEndDy(-120);
    tuplet->SetHook(60);
    tuplet->SetNumbers(segment[9] & 0x0F, 2);
    tuplet->SetFlagsA(std::uint8_t(tuplet->FlagsA() | CBarItem::kRelayoutBit));
    if (!tb->InsertCopy(tuplet)) ThrowOutOfMemory();
}

void ScowEvents::ConvertBeam(const Event& e) {
    constexpr std::size_t kFirstSegment = 14;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb || e.length < kFirstSegment) return;
    // The segments the record holds whole.
    int count = std::min<int>(e.p[5], int((e.length - kFirstSegment) / BeamSegment::kSize));
    const std::uint8_t* segments = e.p + kFirstSegment;
    // With byte 6 equal to 4 the first segment is the tuplet bracket and is taken out of the beam.
    // If it was the only one, no beam is made.
    if (count > 0 && e.p[6] == 4) {
        ConvertBeamSegment(e, segments);
        segments += BeamSegment::kSize;
        --count;
    }
    if (count <= 0) return;
    count = std::min(count, 255);
    std::vector<std::uint8_t> bytes(std::size_t(CBeam::kSegments + BeamSegment::kSize * count), 0);
    // The record's size depends on its segment count and is written into the buffer before the
    // beam is constructed on it.
    rec::Put<std::int16_t>(bytes.data(), rec::kSize, std::int16_t(bytes.size()));
    CBeam* beam = CBeam::Construct(bytes.data());
    if (!beam) ThrowOutOfMemory();
    beam->InitNew(e.voice, e.time, Position(S16(segments)));
    beam->SetFlagsA(std::uint8_t(beam->FlagsA() | CBarItem::kRelayoutBit));
    beam->SetBeamFlags(std::uint8_t(CBeam::kBeatBeam | ((e.p[6] & 0x20) ? 0x02 : 0)));
    // Both ends start with the event's staff, three bits each: staff 1 gives 0x09.
    // AnchorSlursAndBeams later takes the offsets from the notes.
    beam->SetOffsetsByte(std::uint8_t((e.staff & 7) | (e.staff & 7) << 3));
    rec::Put(beam, CBeam::kStartStaffPos, std::int8_t(std::int8_t(segments[4]) - 6));
    rec::Put(beam, CBeam::kEndStaffPos, std::int8_t(std::int8_t(segments[5]) - 6));
    // The record holds every segment its count names (making it sized it to the fixed part's one).
    beam->SetSegmentCount(count);
    beam->CBaseItem::SetSize(std::int16_t(bytes.size()));
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* s = segments + BeamSegment::kSize * k;
        BeamSegment seg = beam->Segment(k);
        // A clear bit means up, as with a note's stem bit; bit 3 is the first end and bit 2 the
        // last.
        const bool firstUp = (s[13] & 0x08) == 0, lastUp = (s[13] & 0x04) == 0;
        seg.SetFlags(std::uint8_t((s[8] & 0x07) << BeamSegment::kLevelShift | (s[8] & 0x80 ? 0x01 : 0) |
                                  (s[8] & 0x40 ? 0x02 : 0) | (firstUp ? BeamSegment::kFirstUp : 0) |
                                  (lastUp ? BeamSegment::kLastUp : 0)));
        seg.Bytes()[BeamSegment::kNumber] = std::uint8_t(s[9] & 0x0F);
        seg.SetStartPosition(std::int16_t(Position(S16(s))));
        seg.SetEndPosition(std::int16_t(Position(S16(s + 2))));
        // Only ends whose stem is not up get the inset; the others keep what the zeroed buffer
        // gave them.
        if (!firstUp) seg.SetWord(BeamSegment::kStartInset, -30);
        if (!lastUp) seg.SetWord(BeamSegment::kEndInset, -30);
    }
    if (!tb->InsertCopy(beam)) ThrowOutOfMemory();
}

void ScowEvents::ConvertRest(const Event& e) {
    if (e.length < 16) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb) return;
    // A record of exactly 16 bytes is the short form: its x and staff position lie two bytes
    // earlier and it carries neither dots nor a tuplet ratio.
    const bool longForm = e.length > 16;
    const int x = longForm ? S16(e.p + 10) : S16(e.p + 8);
    const int pos = std::int8_t(longForm ? e.p[12] : e.p[10]);
    ScoreLocation at = Location(e, Position(x));
    at.noteValueIndex = std::int16_t(kRestValueBase + (e.p[5] & 0x0F));
    at.dots = std::int16_t(longForm ? e.p[14] & 3 : 0);
    // The ratio is packed in one byte, count in the high nibble: 0x32 is 3 in the space of 2.
    at.tupletCount = std::int16_t(longForm ? e.p[13] >> 4 : 0);
    at.tupletSpace = std::int16_t(longForm ? e.p[13] & 0x0F : 0);
    at.placementFlag = 1;
    at.staffPosition = pos - 6;
    alignas(8) std::uint8_t bytes[64] = {};
    CRest* rest = CRest::Construct(bytes);
    rest->PlaceAt(at);
    rest->SetFlagsB(std::uint8_t(rest->FlagsB() & ~CBarItem::kScratchBit));
    // restVoices has one bit for each voice, so the flag goes on the rests of the marked voices
    // alone.
    if (f_.restVoices & (1 << e.voice)) rest->SetFlagsA(std::uint8_t(rest->FlagsA() | 0x10));
    rest->SetStartStaffOffset(e.staff);
    if (e.p[6] & 0x20) rest->CBaseItem::SetScale(75);
    if (!tb->InsertCopy(rest)) ThrowOutOfMemory();
}

void ScowEvents::ConvertNote(const Event& e) {
    if (e.length < 22) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    if (!tb) return;
    const std::uint8_t* p = e.p;
    const int position = Position(S16(p + 10));
    const int staffPos = std::int8_t(p[12]) - 6;
    int accidental = p[21] & 7;
    if ((p[6] & 0x80) && accidental == 0) accidental = 3;
    const bool up = (p[20] & 0x80) == 0;

    // The head is filled in full first because both paths below need it: a chord takes it as a
    // further head, a new note has it copied over its own.
    alignas(8) std::uint8_t headBytes[NoteHead::kSize] = {};
    auto* head = reinterpret_cast<NoteHead*>(headBytes);
    head->SetShape(kShapes[p[5] >> 4]);
    head->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, (p[6] & 0x01) != 0);
    head->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, (p[6] & 0x02) != 0);
    head->SetCrossStaffOffset(e.staff);
    head->SetAccidental(accidental);
    head->SetBits(NoteHead::kAccByte, NoteHead::kAccShown | NoteHead::kAccForced, accidental != 0);
    head->SetPosition(staffPos);
    head->SetPitch(p[15]);
    head->SetByte(NoteHead::kVelocity, p[18]);
    head->SetByte(NoteHead::kRelease, p[19]);
    // Only the low ten bits count, and they are doubled into ticks: 240 gives 480, and 1023 gives
    // the largest, 2046.
    head->SetDuration(std::uint16_t(2 * (S16(p + 16) & 1023)));

    // A note of the voice already at that place takes this one as a further head.
    CBarItem* found = nullptr;
    // The match is on voice and horizontal position, not on time or staff, and the first one found
    // is kept. Rests are passed over.
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!found && item->IsNote() && item->VoiceField() == e.voice && item->PositionField() == position) found = item;
    });
    CRawNote* note = nullptr;
    if (found) {
        auto* existing = static_cast<CRawNote*>(found);
        const int first = existing->Head(0)->Position();
        // Decided before the note grows, because the old pointer must not be used after
        // ResizeNote. The stem length is taken from the new head only if it lies beyond the first
        // one on the stem's side: stem up, first head at 2, new head at 5.
        const bool restem = existing->IsStemUp() ? staffPos > first : staffPos < first;
        CBarItem* grown = tb->ResizeNote(found, head, 1);
        if (!grown) ThrowOutOfMemory();
        note = static_cast<CRawNote*>(grown);
        // Bit 0, the stem's direction, stays as the first head set it; only the length in the
        // upper seven bits is replaced.
        if (restem)
            note->SetStemByte(std::uint8_t((note->StemByte() & 0x01) | ((StemLength(p[20] & 0x1F, staffPos) & 0x7F) << 1)));
    } else {
        ScoreLocation at = Location(e, position);
        at.dots = std::int16_t(p[14] & 3);
        at.tupletCount = std::int16_t(p[13] >> 4);
        at.tupletSpace = std::int16_t(p[13] & 0x0F);
        at.staffPosition = staffPos;
        at.pitch = p[15];
        at.accidental = std::int16_t(accidental);
        at.noteValue = std::int16_t(p[5] & 0x0F);
        at.smallNote = 0;
        at.velocity = p[18];
        at.release = p[19];
        at.playDuration = std::uint16_t(std::max(1, 2 * (S16(p + 16) & 1023)));
        at.stemDirection = up ? 1 : 2;
        alignas(8) std::uint8_t bytes[64] = {};
        CNote* made = CNote::Construct(bytes);
        made->PlaceAt(at);
        // Must follow PlaceAt, which sets the note up from the location. The copy then brings in
        // what the location lacks, such as the tie bits, head shape and cross-staff offset.
        std::memcpy(made->Head(0), headBytes, NoteHead::kSize);
        // Direction in bit 0, length in bits 1 to 7: up with length 2 gives 5, up with length -6
        // gives 0xF5.
        made->SetStemByte(std::uint8_t((up ? 1 : 0) | ((StemLength(p[20] & 0x1F, staffPos) & 0x7F) << 1)));
        made->SetNoteFlags(std::uint8_t(made->NoteFlags() | CRawNote::kFlag6));
        made->SetFlagBit(CRawHead::kBeamedBit, (p[6] & 0x10) != 0);
        if (p[6] & 0x20) made->CBaseItem::SetScale(75);
        // From here on the record in the track bar is the one to change, not the one in the local
        // buffer, so the marks below go on what InsertCopy returned.
        CBarItem* placed = tb->InsertCopy(made);
        if (!placed) ThrowOutOfMemory();
        note = static_cast<CRawNote*>(placed);
    }

    // Articulations: the first word's marks, then the second's (bit 3 of the mark's flags set).
    if (!(p[14] & 0xC0) || e.length < 28) return;
    for (int word = 0; word < 2; ++word) {
        const int code = p[24 + 2 * word];
        if (code == 0) continue;
        // Either mapping may give -1, which is skipped, and marks past the note's limit are
        // dropped.
        for (const int mark : {MapArticulation(code), SecondMark(code)}) {
            if (mark < 0 || note->MarkCount() >= CRawHead::kMaxMarks) continue;
            alignas(8) std::uint8_t bytes[128] = {};
            auto* m = reinterpret_cast<NoteMark*>(bytes);
            note->InitMark(m, mark, 0, false);
            m->SetCode(std::uint8_t(mark));
            m->SetSize(std::int16_t(NoteMark::ClassSize(mark)));
            // Only the mark from MapArticulation carries the second word's bit; one added by
            // SecondMark has it cleared in either word.
            const bool secondWord = word == 1 && mark == MapArticulation(code);
            m->SetFlags(std::uint8_t(secondWord ? m->Flags() | 0x08 : m->Flags() & ~0x08));
            CRawHead* grown = note->AddMark(*m);
            if (!grown) ThrowOutOfMemory();
            // Adding a mark can change which record holds the note, so each round goes on with the
            // one AddMark returned.
            note = static_cast<CRawNote*>(grown);
        }
    }
}

}  // namespace formats
