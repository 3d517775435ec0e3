/*
 * Fills an empty document score from plain setup and note records, then tidies, spaces and lays it
 * out. Build must succeed first: it sizes the arrays and links tracks, pages, bars and systems.
 * The Put methods then construct an item in local memory and insert it into a bar's run. Ties,
 * slurs, tuplets and beams look up notes already placed, by track, bar, time, voice and grace
 * kind, so notes go in before them. Once MoveStaffVoices has run, lookups need the track and voice
 * that MapVoice gives. The finishing passes change what is in the bars, and layout comes last.
 */
#include "formats/ScoreBuilder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/CodePage.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/Clef.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/Meter.h"
#include "model/Preferences.h"
#include "model/ModelGlobals.h"
#include "model/Page.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreLocation.h"
#include "model/ScoreStructure.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/Lyric.h"
#include "model/TieType.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/Beam.h"
#include "notation/Beaming.h"
#include "notation/Note.h"
#include "notation/Rest.h"
#include "platform/Devices.h"
#include "platform/DrawGlobals.h"
#include "platform/Handles.h"
#include "platform/Theory.h"

namespace formats {
namespace {

constexpr int kBrace = 1;
constexpr int kNoBracket = 127;
// Added to a rest's value to form its note value index: value 2 gives 13.
constexpr int kRestButtonBase = 11;
constexpr int kLineMask = 1984;

bool Live(const CBarItem* item) { return !item->IsRemoved(); }

// The type test comes first because the flags may only be read through CRawHead once the item is
// known to be a note or rest.
bool IsGraceItem(const CBarItem* item) {
    return item->IsNoteOrRest() && (static_cast<const CRawHead*>(item)->Flags() & CRawHead::kGraceBit) != 0;
}

// The record at an offset of its bar's run: records move whenever the run grows.
CBarItem* AtOffset(CTrkBar* tb, std::ptrdiff_t at) {
    // The offset counts bytes, not records, since records differ in size.
    return reinterpret_cast<CBarItem*>(reinterpret_cast<std::uint8_t*>(tb->GetItems()) + at);
}


// The first head of a note with the pitch (the first head when none has it).
int HeadOfPitch(CRawNote* note, int pitch) {
    // The fallback is index 0, so a caller cannot tell a missing pitch from a match on the first
    // head.
    for (int k = 0; k < note->HeadCountField(); ++k)
        if (note->Head(k)->Pitch() == pitch) return k;
    return 0;
}

}  // namespace

// A rest holds one offset of its own, while a note holds one per head and its first head speaks
// for the whole chord. A note without heads counts as being on its own staff.
int StaffOffsetOf(CBarItem* item) {
    if (item->IsRest()) return static_cast<CRest*>(item)->StaffOffsetField();
    auto* note = static_cast<CRawNote*>(item);
    return note->HeadCountField() > 0 ? note->Head(0)->CrossStaffOffset() : 0;
}

ScoreBuilder::ScoreBuilder(CZelDoc& doc) : doc_(doc), score_(doc.GetScore()) {}

// Out-of-range indexes give null, which callers take as nothing to do. The bar is also made
// current here, so a later call for another bar changes which one is current.
CTrkBar* ScoreBuilder::TrkBar(int track, int bar) {
    if (track < 0 || track >= score_->GetTrackCount() || bar < 0 || bar >= score_->GetBarCount()) return nullptr;
    CTrkBar* tb = score_->GetTrkBar(track, bar);
    if (tb) tb->SetCurrent();
    return tb;
}

// --- the empty score ------------------------------------------------------------------------------

bool SizeScoreArrays(CScore& s, int tracks, int bars, int systems, int pages) {
    if (!s.GetTrackArray()->SetSize(tracks) || !s.GetBarArray()->SetSize(bars) || !s.GetLineArray()->SetSize(systems) ||
        !s.GetPageArray()->SetSize(pages))
        return false;
    // The counts are written only after all four arrays have their size, so a failed resize leaves
    // the old counts standing.
    s.barCount = std::int16_t(bars);
    s.trackCount = std::int16_t(tracks);
    s.lineCount = std::int16_t(systems);
    s.pageCount = std::int16_t(pages);
    s.singleTrack = tracks == 1 ? 1 : 0;
    return true;
}

// Beat types must be powers of two, which the bit test checks: 8 & 7 is 0, but 6 & 5 is 4. With
// 1920 units for beat type 1, a bar may hold at most 16 * 1920 = 30720: 32/2 gives 32 * 960 =
// 30720 and passes, 17/1 gives 32640 and fails.
bool ValidMeter(int beats, int beatType) {
    if (beats < 1 || beats > 32) return false;
    if (beatType < 1 || beatType > 64 || (beatType & (beatType - 1)) != 0) return false;
    return beats * (1920 / beatType) <= 16 * 1920;
}

// Works only on a score that has no bars yet, and needs at least one staff and one bar. Staves
// past CScore::kMaxTracks are dropped without an error.
bool ScoreBuilder::Build(const ScoreSetup& setup) {
    CScore& s = *score_;
    if (s.GetBarCount() != 0 || setup.staves.empty() || setup.bars.empty()) return false;
    const int tracks = std::min<int>(int(setup.staves.size()), CScore::kMaxTracks);
    const int bars = int(setup.bars.size());
    // Systems and pages: the setup's breaks, else the document's counts.
    std::vector<int> systemStarts{0};
    // Page starts are indexes of systems, not of bars. Both lists begin with 0, so back() is valid
    // from the start and the first system and page exist even without breaks.
    std::vector<int> pageStarts{0};
    // One break of either kind is enough to turn the automatic division off. With page breaks
    // alone, all bars stay in one system.
    if (setup.systemBreaks.empty() && setup.pageBreaks.empty()) {
        // The lower limit of 1 keeps the loop below moving forward. With 10 bars and 4 per system
        // the starts are 0, 4 and 8.
        const int perSystem = std::max(1, doc_.GetBarsPerSystem());
        for (int b = perSystem; b < bars; b += perSystem) systemStarts.push_back(b);
        // More staves mean fewer systems on a page: 2 tracks allow 12 / 2 = 6, or fewer if the
        // document asks for fewer. With 30 tracks the division gives 0, which is raised to 1.
        const int perPage = std::max(1, std::min(std::max(1, 12 / tracks), std::max(1, doc_.GetSystemsPerPage())));
        for (int k = perPage; k < int(systemStarts.size()); k += perPage) pageStarts.push_back(k);
    } else {
        // A break counts only if it lies beyond the last one taken and inside the score. For 8
        // bars the breaks 4, 4, 3, 9 leave the starts 0 and 4, so no system ends up empty.
        for (int b : setup.systemBreaks)
            if (b > systemStarts.back() && b < bars) systemStarts.push_back(b);
        // Page breaks are limited by the number of systems, so the system list has to be complete
        // before this loop.
        for (int k : setup.pageBreaks)
            if (k > pageStarts.back() && k < int(systemStarts.size())) pageStarts.push_back(k);
    }
    const int systems = int(systemStarts.size());
    const int pages = int(pageStarts.size());
    if (!SizeScoreArrays(s, tracks, bars, systems, pages)) return false;

    // Tracks are set up before the systems because each system staff copies its clef and size from
    // its track further down.
    for (int t = 0; t < tracks; ++t) {
        const StaffSetup& staff = setup.staves[std::size_t(t)];
        CTrack* track = s.GetTrack(t);
        const int clef = std::clamp(staff.clef, 0, CTheory::kClefCount - 1);
        track->Init(0, clef, kLineMask);
        track->SetClef(clef);
        track->SetTransposedClef(clef);
        rec::Put<std::uint8_t>(track, CTrack::kStaffSize, 100);
        track->SetName(staff.name.c_str());
        track->SetAbbreviation(staff.abbreviation.c_str());
        // Bit 0 follows whether the name is shown and bit 1 whether there is an abbreviation. The
        // other flag bits keep the values they had after Init.
        std::uint8_t flags = track->GetTrackFlags();
        flags = std::uint8_t(staff.showName ? flags | 0x01 : flags & ~0x01);
        flags = std::uint8_t(!staff.abbreviation.empty() ? flags | 0x02 : flags & ~0x02);
        track->SetTrackFlags(flags);
        // The preferences' default output port (else the first of the list), as a new score's.
        if (CDevices* ports = GetMidiOutPorts()) {
            int port = g_preferences.Word(Preferences::kDefaultDevice);
            // The substitute port is tested again before use. If it is not available either, the
            // track keeps the device it had.
            if (!ports->IsPortAvailable(port)) port = ports->GetIdAt(0);
            if (port >= 0 && ports->IsPortAvailable(port)) track->SetDevice(port);
        }
        track->SetVoiceChannel(-1, std::clamp(staff.channel, 0, 15));
        track->SetVoiceProgram(-1, std::clamp(staff.program, 0, 127), false);
        for (int b = 0; b < bars; ++b)
            if (!s.InsertTrkBar(t, b)) return false;
    }
    for (int p = 0; p < pages; ++p) {
        CPage* page = s.GetPage(p);
        page->Init(&s);
        page->SetIndex(p);
        page->SetFirstSystem(pageStarts[std::size_t(p)]);
        // A page ends where the next begins, and the last one takes the remaining systems. Starts
        // 0, 3, 5 with 7 systems give counts of 3, 2 and 2.
        const int next = p + 1 < pages ? pageStarts[std::size_t(p) + 1] : systems;
        page->SetSystemCount(next - pageStarts[std::size_t(p)]);
    }
    // Finds the last page whose first system is at or before the given one. This relies on the
    // page starts rising strictly.
    auto pageOf = [&](int system) {
        int p = 0;
        while (p + 1 < pages && pageStarts[std::size_t(p) + 1] <= system) ++p;
        return p;
    };
    // The system index only moves forward with the bars, which works because the system starts are
    // in rising order.
    int system = 0;
    for (int b = 0; b < bars; ++b) {
        while (system + 1 < systems && systemStarts[std::size_t(system) + 1] <= b) ++system;
        CBar* bar = s.GetBar(b);
        if (!bar->GetItemArray() && !bar->SetDefaults()) return false;
        bar->SetLine(&s, system);
        const BarSetup& setupBar = setup.bars[std::size_t(b)];
        Meter* m = bar->GetMeter();
        // Numerator and denominator are narrowed to a byte and not tested here; ValidMeter is the
        // check for them.
        m->SetNumerator(std::uint8_t(setupBar.numerator));
        m->SetDenominator(std::uint8_t(setupBar.denominator));
        // Both symbol bits are cleared first, so a bar that asks for neither shows no symbol left
        // over from the defaults.
        std::uint8_t kind = std::uint8_t(m->GetKindFlags() & ~(Meter::kCommonTime | Meter::kCutTime));
        if (setupBar.common) kind |= Meter::kCommonTime;
        if (setupBar.cut) kind |= Meter::kCutTime;
        m->SetKindFlags(kind);
        const std::uint8_t display = m->GetDisplayFlags();
        // The first bar shows its meter whatever the setup says; later bars show it only on
        // request.
        m->SetDisplayFlags(b == 0 || setupBar.meterShown ? std::uint8_t(display | Meter::kShown)
                                                          : std::uint8_t(display & ~Meter::kShown));
        m->SetGroupCount(0);
        // The default beam groups are derived after the new numerator and denominator are in
        // place.
        m->SetDefaultBeamGroups();
        m->Update();
        bar->SetBarFlag(CBar::kShortBarBit, setupBar.pickup);
    }
    for (int i = 0; i < systems; ++i) {
        CLine* line = s.GetLine(i);
        const int page = pageOf(i);
        line->Init(s.GetPage(page));
        if (!line->GetStaffArray()) return false;
        const int first = systemStarts[std::size_t(i)];
        // Counted like the pages: up to the start of the next system, or to the end of the score
        // for the last one.
        const int next = i + 1 < systems ? systemStarts[std::size_t(i) + 1] : bars;
        line->SetIndex(i);
        line->SetBarCount(next - first);
        layout::SetWantedBars(line, next - first);
        line->SetFirstBarIndex(first);
        line->SetFirstBar(&s, first);
        line->SetPageIndex(page);
        line->SetPage(&s, page);
        // Only the first system is indented.
        line->SetLeftIndent(i == 0 ? setup.leftIndent : 0);
        for (int t = 0; t < tracks; ++t) {
            if (!line->InsertStaff(t)) return false;
            CStaff* staff = line->GetStaff(t);
            CTrack* track = s.GetTrack(t);
            // A system staff begins with the clef its track shows, so it must be set here for
            // every system and not just the first.
            staff->SetClef(track->GetShownClef());
            staff->SetScale(rec::Get<std::uint8_t>(track, CTrack::kStaffSize));
            staff->SetShown(true);
        }
    }
    s.Reindex();
    if (!s.ReflowFromPage(0)) return false;
    s.Reindex();
    // The first bar carries the score's bar numbering, hidden at the start of the score.
    std::uint8_t buffer[CBarNumber::kSize] = {};
    CBarNumber* number = CBarNumber::Construct(buffer);
    if (!number) return false;
    // The item is marked hidden before it goes into the bar; the other flag bits stay as
    // constructed.
    number->SetFlagsB(std::uint8_t(number->FlagsB() | CBarItem::kHiddenBit));
    if (!s.GetBar(0)->ReplaceBarNumberItem(number)) return false;
    s.Reindex();
    // The requested distance goes to the first system only, from its second staff on. Zero or less
    // leaves the spacing as it is.
    if (setup.staffSpacing > 0)
        if (CLine* first = s.GetLine(0))
            for (int t = 1; t < tracks; ++t) first->SetStaffSpacing(t, setup.staffSpacing);
    return true;
}

// A block or line out of range is ignored. The copy is given the size of the field, so the text
// has to fit the fixed record.
void ScoreBuilder::SetTitleLine(int block, int line, const std::string& text) {
    if (block < 0 || block >= TitleBlock::kBlocks || line < 0 || line >= TitleBlock::kLines) return;
    fw::CopyText(doc_.titles[block].lines[line].text, TitleLine::kTextSize, text);
}

// A staff that is not a standard one gets no key and no error. Key codes are held to 0 to 14, and
// unlike most Put methods a failed insertion throws here instead of returning false.
void ScoreBuilder::PutKey(int track, int bar, int key) {
    CTrack* t = score_->GetTrack(track);
    CTrkBar* tb = TrkBar(track, bar);
    if (!t || !tb || !t->IsStandardStaff()) return;
    if (!tb->InsertKeySig(0, bar, std::clamp(key, 0, 14), 0, false, 0, false, 0, 0)) ThrowOutOfMemory();
}

// Brackets are stored per system, so the same span is set on each of them. A span that does not
// fit the tracks is refused as a whole, not shortened.
void ScoreBuilder::PutBracket(int kind, int first, int last, bool replace) {
    if (first < 0 || last < first || last >= score_->GetTrackCount()) return;
    for (int k = 0; k < score_->GetLineCount(); ++k) {
        CLine* line = score_->GetLine(k);
        if (!line) continue;
        // With replace the same span is first set to kNoBracket, before the new kind is applied.
        if (replace) line->SetBracket(kNoBracket, first, last, false);
        line->SetBracket(kind, first, last, false);
    }
}

// --- notes and rests ----------------------------------------------------------------------------

CBarItem* ScoreBuilder::PutNote(int track, int bar, const NotePlan& plan, bool chord) {
    // The result points into the bar's run, so it holds only until the run next grows. To reach
    // the note after more insertions, look it up again with FindNote. Null means a bad track or
    // bar, or a failed insertion.
    CTrkBar* tb = TrkBar(track, bar);
    CBar* b = score_->GetBar(bar);
    if (!tb || !b) return nullptr;
    const int voice = std::clamp(plan.voice, 0, 7);
    const int value = std::clamp(plan.value, 0, 8);
    const int time = std::clamp(plan.time, 0, 32767);
    ScoreLocation at;
    at.track = score_->GetTrack(track);
    at.trackIndex = track;
    at.barIndex = std::int16_t(bar);
    at.voice = std::uint16_t(voice);
    at.time = time;
    // Time is in ticks, while the horizontal position is a fraction of the bar on a scale from 0
    // to 1023. Both are stored and both come from the same tick.
    at.position = std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023));
    at.dots = std::int16_t(std::clamp(plan.dots, 0, 3));
    at.tupletCount = std::int16_t(std::clamp(plan.tupletActual, 0, 255));
    at.tupletSpace = std::int16_t(std::clamp(plan.tupletNormal, 0, 255));
    // Rests leave here early, so the chord argument, pitch, velocity, duration and ties of the
    // plan have no effect on them.
    if (plan.rest) {
        alignas(8) std::uint8_t bytes[64] = {};
        CRest* rest = CRest::Construct(bytes);
        at.noteValueIndex = std::int16_t(kRestButtonBase + value);
        at.placementFlag = 1;
        at.staffPosition = 0;
        rest->PlaceAt(at);
        rest->SetFlagsB(std::uint8_t(rest->FlagsB() & ~CBarItem::kScratchBit));
        rest->SetFlagBit(CRawHead::kGraceBit, plan.grace);
        rest->SetStartStaffOffset(plan.crossStaff);
        // Only a cue rest is made smaller; a grace rest keeps its normal scale and just carries
        // the grace bit.
        if (plan.cue) rest->CBaseItem::SetScale(75);
        return tb->InsertCopy(rest);
    }
    at.staffPosition = std::clamp(plan.staffPos, -128, 127);
    at.pitch = std::int16_t(std::clamp(plan.pitch, 0, 127));
    at.accidental = std::int16_t(std::clamp(plan.accidental, 0, 5));
    at.noteValue = std::int16_t(value);
    at.smallNote = plan.grace ? 1 : 0;
    at.velocity = std::uint8_t(std::clamp(plan.velocity, 1, 127));
    at.release = 0;
    at.playDuration = std::uint16_t(std::clamp(plan.duration, 1, 32767));
    // Values 1 and 2 pass through as given, and anything else becomes 0.
    at.stemDirection = plan.stem == 1 ? 1 : plan.stem == 2 ? 2 : 0;
    alignas(8) std::uint8_t bytes[64] = {};
    CNote* note = CNote::Construct(bytes);
    note->PlaceAt(at);
    NoteHead* head = note->Head(0);
    head->SetCrossStaffOffset(std::clamp(plan.crossStaff, 0, 3));
    head->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, plan.accidentalShown);
    head->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, plan.tieStart);
    head->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, plan.tieEnd);
    // A grace note shares the time of its main note but starts earlier by its own duration: 60
    // ticks give an offset of -60. TimeGraceNotes later spreads several of them in a row.
    head->SetStartOffset(std::int16_t(plan.grace ? -std::clamp(plan.duration, 1, 32767) : 0));
    // Cue wins over grace: a note that is both gets 75, a plain grace note 60.
    if (plan.grace || plan.cue) note->CBaseItem::SetScale(plan.cue ? 75 : 60);
    if (chord) {
        // One more head of the note of the voice and grace kind at the time.
        CBarItem* found = nullptr;
        // The walk cannot be stopped from inside the lambda, so once a note is found the test on
        // it turns the remaining calls into no-ops. The first match wins.
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (found || !item->IsNote() || item->VoiceField() != voice || item->TimeField() != time) return;
            if (IsGraceItem(item) != plan.grace) return;
            found = item;
        });
        // Without a matching note the chord request falls through, and the head goes in as a note
        // of its own.
        if (found) {
            auto* target = static_cast<CNote*>(found);
            for (int k = 0; k < target->HeadCountField(); ++k)
                if (target->Head(k)->Pitch() == head->Pitch()) return found;  // the same head twice
            // The new head lives in the local buffer, so it stays readable while the run is
            // resized. Resizing may move the note, so only the returned pointer is used from here
            // on.
            CBarItem* grown = tb->ResizeNote(found, head, 1);
            if (grown) static_cast<CNote*>(grown)->LayoutChord();
            return grown;
        }
    }
    return tb->InsertCopy(note);
}

// The caller must go on with the returned pointer, because adding a mark enlarges the record and
// may move it. When nothing is added the item comes back unchanged, and this covers a bad code, a
// full list of marks and a failed insertion.
CBarItem* ScoreBuilder::PutMark(CBarItem* item, int track, int bar, int code, int placement) {
    if (!item || !item->IsNoteOrRest() || code <= 0) return item;
    CTrkBar* tb = TrkBar(track, bar);
    if (!tb) return item;
    auto* note = static_cast<CRawHead*>(item);
    if (note->MarkCount() >= CRawHead::kMaxMarks) return item;
    alignas(8) std::uint8_t bytes[128] = {};
    auto* mark = reinterpret_cast<NoteMark*>(bytes);
    note->InitMark(mark, code, 0, false);
    mark->SetCode(std::uint8_t(code));
    mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
    // The side: the mark's own rule, or the one the file asks for (bit 2 of the flags turns it).
    const bool up = item->IsNote() && static_cast<CRawNote*>(item)->IsStemUp();
    const int rule = mark->GetPlacementKind();
    // Rule 1 puts the mark above when the stem is up, rule 0 above when it is not, rule 2 above in
    // every case, and other rules below. Rests count as having no upward stem, so rule 0 places
    // their marks above.
    const bool naturalAbove = rule == 1 ? up : rule == 0 ? !up : rule == 2;
    std::uint8_t flags = std::uint8_t(mark->Flags() & ~0x04);
    // The bit says "opposite of the natural side", not "above". With rule 0 and an upward stem the
    // natural side is below, so a placement of 1 sets the bit and -1 does not. Placement 0 accepts
    // the natural side.
    if (placement != 0 && (placement > 0) != naturalAbove) flags |= 0x04;
    mark->SetFlags(flags);
    CRawHead* grown = note->AddMark(*mark);
    return grown ? grown : item;
}

// A bar that does not exist counts as done and gives true; false is kept for a failed insertion.
bool ScoreBuilder::PutClef(int track, int bar, int time, int clef) {
    CTrkBar* tb = TrkBar(track, bar);
    if (!tb) return true;
    alignas(8) std::uint8_t bytes[CClef::kSize] = {};
    CClef* c = CClef::Construct(bytes);
    CBar* b = score_->GetBar(bar);
    c->InitNew(0, time, std::clamp<int>(b->TickToFraction(time, false), 0, 1023));
    c->SetCode(clef);
    c->SetClefStaffPos(CTheory::GetClefSymbolPos(clef));
    c->CBaseItem::SetScale(75);
    // The shifts add up: at time 0 a clef is moved by -210, and clef 1 by a further -60, so both
    // together give -270. Later in the bar only the -60 can apply.
    c->SetXOffset((time == 0 ? -210 : 0) + (clef == 1 ? -60 : 0));
    return tb->InsertCopy(c) != nullptr;
}

// --- two-ended items ----------------------------------------------------------------------------

CBarItem* ScoreBuilder::FindNote(const NoteKey& key, bool notesOnly) {
    // Looking up a note makes its bar current, so callers that need a particular bar current must
    // look there last. If several notes match the key, the first in the run is returned.
    CTrkBar* tb = TrkBar(key.track, key.bar);
    if (!tb) return nullptr;
    CBarItem* found = nullptr;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (found || item->VoiceField() != key.voice || item->TimeField() != key.time) return;
        if (!(notesOnly ? item->IsNote() : item->IsNoteOrRest()) || IsGraceItem(item) != key.grace) return;
        found = item;
    });
    return found;
}

// True also covers a tie that cannot be placed: a missing note, another track, or an end beyond
// the next bar. False means that building or inserting failed.
bool ScoreBuilder::PutTie(const NoteKey& from, int pitch, const NoteKey& to, int direction) {
    CBarItem* end = FindNote(to, true);
    if (!end || (to.bar != from.bar && to.bar != from.bar + 1) || to.track != from.track) return true;
    const int endPosition = end->PositionField();
    // The start is looked up after the end, which leaves the start's bar current for building the
    // tie.
    CBarItem* start = FindNote(from, true);
    if (!start) return true;
    CTrkBar* tb = TrkBar(from.track, from.bar);
    auto* note = static_cast<CRawNote*>(start);
    const int head = HeadOfPitch(note, pitch);
    // The tie of that head alone, by the tie's own rules; the head's selected bit picks it.
    for (int k = 0; k < note->HeadCountField(); ++k) note->Head(k)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, k == head);
    VoiceStats stats;
    const int voices = tb->GetVoiceStats(&stats, false);
    // The guard below frees this buffer on every way out, including the early returns.
    HandleBuffer ties;
    ties.Init();
    struct Free {
        HandleBuffer& b;
        ~Free() { b.Free(); }
    } freeTies{ties};
    const bool otherBar = to.bar != from.bar;
    // For an end in the next bar a time of 0 is passed instead of the note's time, which belongs
    // to that other bar. Only the position is passed as it stands.
    if (!CTie::BuildForNote(start, otherBar ? 0 : end->TimeField(), endPosition, voices, &ties, true)) return false;
    note->Head(head)->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, false);
    // An empty buffer means the tie rules produced nothing, which is not an error, and the heads
    // then keep their tie bits unchanged.
    if (ties.GetSize() == 0) return true;
    auto* tie = static_cast<CTie*>(static_cast<CBarItem*>(ties.GetData()));
    if (direction != 0) tie->SetAbove(direction > 0);
    // Both heads are marked before the tie goes in, since the insertion can move the records that
    // these pointers refer to.
    note->Head(head)->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true);
    const int endHead = HeadOfPitch(static_cast<CRawNote*>(end), pitch);
    static_cast<CRawNote*>(end)->Head(endHead)->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true);
    return tb->InsertBuffer(start->TimeField(), ties) != nullptr;
}

// A slur may span any number of bars on one track but not run backwards. Unlike ties, its ends may
// be rests as well as notes.
bool ScoreBuilder::PutSlur(const NoteKey& from, const NoteKey& to, bool above) {
    if (to.track != from.track || to.bar < from.bar) return true;
    CBarItem* end = FindNote(to, false);
    if (!end) return true;
    // What the slur needs from its end is copied into locals before the lookup of the start makes
    // another bar current.
    const int endPosition = end->PositionField();
    const int endY = end->GetFirstHeadStaffPos();
    const int endStaff = StaffOffsetOf(end);
    CBarItem* start = FindNote(from, false);
    if (!start || start == end) return true;
    CTrkBar* tb = TrkBar(from.track, from.bar);
    alignas(8) std::uint8_t bytes[CSlur::kSize];
    // The end is stored as a distance in bars plus a position: from bar 3 to bar 5 the distance is
    // 2, and within one bar it is 0.
    CSlur* slur = CSlur::Init(bytes, from.voice, start->TimeField(), start->PositionField(), to.bar - from.bar, endPosition,
                              StaffOffsetOf(start), endStaff, start->GetFirstHeadStaffPos(), endY, above, false);
    // A rest has no heads to read, so only a note can supply the pitch.
    if (start->IsNote()) slur->SetPitch(static_cast<CRawNote*>(start)->Head(0)->Pitch());
    CBarItem* placed = tb->InsertCopy(slur);
    if (!placed) return false;
    // Its notes know it, and its curve follows them.
    tb->AttachLineEnds();
    tb->SetCurrent();
    // Attaching the ends may have changed the run, so the saved pointer is only compared with the
    // records of a fresh walk. The slur is flipped only if a record still starts at that address.
    // Type 255 ends the run.
    if (CBarItem* again = tb->GetItems()) {
        for (CBarItem* item = again; item && item->TypeCode() != 255; item = item->NextItem())
            if (item == placed) {
                item->Flip(1);
                break;
            }
    }
    return true;
}

// A tuplet must lie within one bar of one track. Any other request is skipped and reported as
// true.
bool ScoreBuilder::PutTuplet(const NoteKey& from, const NoteKey& to, int actual, int normal, int kind) {
    if (to.bar != from.bar || to.track != from.track || actual <= 0 || normal <= 0) return true;
    CTrkBar* tb = TrkBar(from.track, from.bar);
    if (!tb) return true;
    std::vector<CBarItem*> members;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        // Grace notes are left out because they share the time of a main note and would otherwise
        // be counted as members.
        if (!item->IsNoteOrRest() || item->VoiceField() != from.voice || IsGraceItem(item)) return;
        // Both ends of the range are included. Members keep the order of the run, and the tuplet
        // takes its start and end from the first and last of them.
        if (item->TimeField() < from.time || item->TimeField() > to.time) return;
        members.push_back(item);
    });
    if (members.empty()) return true;
    TupletMake make;
    make.number = std::clamp(actual, 1, 255);
    make.secondNumber = std::clamp(normal, 1, 255);
    // This has to come before Init, which reads the vertical ends and staff offsets from the same
    // structure.
    CTuplet::FitToNotes(members.data(), int(members.size()), make);
    alignas(8) std::uint8_t bytes[CTuplet::kSize];
    CTuplet* tuplet = CTuplet::Init(bytes, 0, 0, kind, make.number, make.secondNumber, from.voice,
                                    members.front()->TimeField(), members.front()->PositionField(), make.startY,
                                    make.startStaffOffset, members.back()->PositionField(), make.endY,
                                    make.endStaffOffset);
    return tb->AddTuplet(*tuplet, members.front()->TimeField()) != nullptr;
}

// Keys whose notes cannot be found are left out, and with fewer than two notes remaining there is
// nothing to beam and the answer is true.
bool ScoreBuilder::PutBeam(const std::vector<NoteKey>& notes) {
    if (notes.size() < 2) return true;
    std::vector<std::pair<CTrkBar*, CBarItem*>> found;
    for (const NoteKey& key : notes) {
        CBarItem* item = FindNote(key, false);
        if (!item) continue;
        // Two neighbouring keys can lead to the same note, for instance from two heads of one
        // chord, and it must enter the beam once.
        if (!found.empty() && found.back().second == item) continue;
        found.emplace_back(score_->GetTrkBar(key.track, key.bar), item);
    }
    if (found.size() < 2) return true;
    // The beam context is global, so it is initialised anew for each beam. Notes are added in the
    // order of the keys, and no record is inserted between finding and beaming, so the pointers
    // stay valid.
    g_beamContext.Init(found.front().first, 0, 0);
    for (auto& [tb, item] : found) g_beamContext.AddNote(item, tb);
    return g_beamContext.BeamNotes(false);
}

// --- marks and words ------------------------------------------------------------------------------

bool ScoreBuilder::PutDynamic(int track, int bar, int time, int voice, int mark, int velocity, int dx, int dy) {
    CTrkBar* tb = TrkBar(track, bar);
    CBar* b = score_->GetBar(bar);
    if (!tb || !b) return true;
    alignas(8) std::uint8_t bytes[CDynamic::kSize + 8] = {};
    auto* d = static_cast<CDynamic*>(ConstructClass(CDynamic::kType, bytes));
    if (!d) return true;
    d->InitMark(std::clamp(mark, 0, 15), score_->GetTrack(track));
    d->SetTimeField(std::int16_t(time));
    d->SetPositionField(std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023)));
    d->SetVoice(std::clamp(voice, 0, 7));
    d->SetVerticalOffset(dy);
    d->SetHorizontalOffset(dx);
    d->SetPlayKind(CDynamic::kControllerKind);
    // Zero or less keeps the value InitMark left; anything larger is limited to 127, so 200
    // becomes 127.
    if (velocity > 0) d->SetValue(std::clamp(velocity, 0, 127));
    return tb->InsertCopy(d) != nullptr;
}

bool ScoreBuilder::PutHairpin(int track, int bar, int time, int endBars, int endPosition, bool decrescendo, int dy) {
    CTrkBar* tb = TrkBar(track, bar);
    CBar* b = score_->GetBar(bar);
    if (!tb || !b) return true;
    alignas(8) std::uint8_t bytes[CCresc::kSize + 8] = {};
    auto* h = static_cast<CCresc*>(ConstructClass(CCresc::kType, bytes));
    if (!h) return true;
    h->SetShape(decrescendo ? CCresc::kDecrescendo : CCresc::kCrescendo);
    h->SetTimeField(std::int16_t(time));
    h->SetPositionField(std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023)));
    // The end is not in ticks: it is a number of bars ahead and a position from 0 to 1023 in that
    // bar. Negative bar counts are taken as 0, the starting bar.
    h->SetEnd(std::max(0, endBars), std::clamp(endPosition, 0, 1023));
    h->SetVerticalPosition(dy);
    h->SetUpper(90);
    h->SetLower(110);
    h->SetStartOffset(0);
    h->SetAllVoices(true);
    h->SetPlayKind(1);
    h->SetController(7);
    h->InitCurve();
    return tb->InsertCopy(h) != nullptr;
}

bool ScoreBuilder::PutSymbol(int track, int bar, int time, int character, int dy) {
    CTrkBar* tb = TrkBar(track, bar);
    CBar* b = score_->GetBar(bar);
    if (!tb || !b) return true;
    alignas(8) std::uint8_t bytes[CSymbol::kSize] = {};
    // The character is a code in the default music font, so its meaning depends on that font.
    CSymbol* sym = CSymbol::Make(bytes, character, g_draw.defaultMusicFontRef, CSymbol::kMusicFontBit);
    if (!sym) return true;
    sym->SetTimeField(std::int16_t(time));
    sym->SetPositionField(std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023)));
    sym->SetVoice(0);
    sym->SetY(dy);
    return tb->InsertCopy(sym) != nullptr;
}

bool ScoreBuilder::PutText(int track, int bar, int time, const std::string& text, const FontRef& font, int dx, int dy) {
    CTrkBar* tb = TrkBar(track, bar);
    CBar* b = score_->GetBar(bar);
    if (!tb || !b || text.empty()) return true;
    // Text has no fixed length, so the record is built in a buffer measured for this text instead
    // of a fixed local array.
    std::vector<std::uint8_t> buffer(std::size_t(CText::PlainSize(text.c_str()) + 16), 0);
    CText* t = CText::MakePlain(buffer.data(), int(buffer.size()), CText::kTypeCode, CText::kBarText, text.c_str(),
                                font, false);
    if (!t) return true;
    t->SetTimeField(std::int16_t(time));
    t->SetPositionField(std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023)));
    t->SetX(dx);
    t->SetY(dy);
    return tb->InsertCopy(t) != nullptr;
}

bool ScoreBuilder::PutLyric(int track, int bar, int time, int voice, int verse, const std::string& text,
                            const FontRef& font, bool hyphen, bool extender) {
    CTrkBar* tb = TrkBar(track, bar);
    CBar* b = score_->GetBar(bar);
    if (!tb || !b || text.empty()) return true;
    // Cutting comes first, because the record below is sized from the shortened text and not from
    // the one passed in.
    const std::string shown = text.substr(0, fw::FitBytes(text, 250));
    std::vector<std::uint8_t> record(std::size_t(CLyric::SizeFor(int(shown.size()))), 0);
    CLyric* l = CLyric::Make(record.data(), 0, 0, std::clamp(verse, 0, 7), shown.c_str(), font);
    if (!l) return true;
    // The text bit is added to the flags that Make left. Hyphen and extender are independent, so a
    // syllable can carry both.
    std::uint8_t flags = std::uint8_t(l->LyricFlags() | CLyric::kHoldsTextBit);
    if (hyphen) flags |= CLyric::kHyphenBit;
    if (extender) flags |= CLyric::kExtenderBit;
    l->SetLyricFlags(flags);
    l->SetTimeField(std::int16_t(time));
    l->SetPositionField(std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023)));
    l->SetVoice(std::clamp(voice, 0, 7));
    return tb->InsertCopy(l) != nullptr;
}

bool ScoreBuilder::PutEnding(int bar, int span, int passes, const std::string& text, bool open) {
    // The passes are a bit mask with bit n standing for pass n + 1, and only the low eight bits
    // count. A mask of 256 therefore does nothing and returns true.
    CBar* b = score_->GetBar(bar);
    if (!b || span < 1 || (passes & 0xFF) == 0) return true;
    alignas(8) std::uint8_t scratch[CEnding::kSize + 64] = {};
    auto* made = static_cast<CBarItem*>(ConstructClass(CEnding::kType, scratch));
    if (!made) return false;
    CEnding* ending = CEnding::Of(made);
    // An ending that includes the first pass gets one kind and all others the second: mask 5
    // counts as first, mask 6 does not.
    const bool first = (passes & 1) != 0;
    ending->SetKind(first ? CJumper::kEndingBefore : CJumper::kEndingAfter);
    // The passes it plays on are what playback reads.
    ending->SetPass(passes & 0xFF);
    ending->SetCount(passes & 0xFF);
    std::string shown = text;
    // Without a text the label is built from the mask: 5 has bits 0 and 2 set and gives "1.,3.".
    if (shown.empty())
        for (int n = 0; n < 8; ++n)
            if (passes & (1 << n)) shown += (shown.empty() ? "" : ",") + std::to_string(n + 1) + ".";
    ending->SetText(shown.substr(0, fw::FitBytes(shown, CJumper::kMaxText)));
    ending->SetTarget(span);
    if (open) ending->PutWord(CEnding::kRightHook, 0);
    // All fields are set before this call, and the bar's items are sorted only once the new one is
    // among them.
    if (!b->AddItem(made)) return false;
    b->SortItems();
    return true;
}

bool ScoreBuilder::PutTempo(int bar, int time, int tempo, std::uint8_t unitFlags, const std::string& text,
                            const FontRef& font, int dx, int dy) {
    // A tempo mark belongs to the bar and not to a track, so it goes into the bar's own items and
    // applies to all staves.
    CBar* b = score_->GetBar(bar);
    if (!b) return true;
    alignas(8) std::uint8_t bytes[CTempo::kSize] = {};
    CTempo* mark = MakeTempoItem(bytes, std::clamp(tempo, CTempo::kMinTempo, CTempo::kMaxTempo));
    if (!mark) return true;
    mark->SetTimeField(std::int16_t(time));
    mark->SetPositionField(std::int16_t(std::clamp<int>(b->TickToFraction(time, false), 0, 1023)));
    rec::Put<std::uint8_t>(mark, CTempo::kUnit, unitFlags);
    mark->SetX(dx);
    mark->SetY(dy);
    FontRef textFont = font;
    // The whole structure is copied into the record byte by byte, so the padding is cleared to
    // keep stray values out of it.
    textFont.pad = 0;
    std::memcpy(mark->Bytes() + CTempo::kTextFont, &textFont, sizeof textFont);
    // One byte less than the field is used. As the field is zeroed first, a zero always remains
    // after the text.
    const std::string shown = text.substr(0, fw::FitBytes(text, CTempo::kTextSize - 1));
    std::memset(mark->Bytes() + CTempo::kText, 0, CTempo::kTextSize);
    std::memcpy(mark->Bytes() + CTempo::kText, shown.data(), shown.size());
    return b->AddItem(mark) != nullptr;
}

// --- finishing ----------------------------------------------------------------------------------

ScoreBuilder::VoiceMoves ScoreBuilder::MoveStaffVoices(int firstTrack, int staves) {
    // Gives voices written mainly on a further staff of a part to that staff's own track. The
    // returned table is needed by every later lookup of these notes, since both track and voice
    // number may have changed.
    VoiceMoves moves;
    if (staves < 2) return moves;
    // Per voice, the notes and rests on the part's own staff and on each further one.
    int counts[4][8] = {};
    const int bars = score_->GetBarCount();
    for (int b = 0; b < bars; ++b) {
        trkbar::ForEachLiveItem(score_->GetTrkBar(firstTrack, b), [&](CBarItem* item) {
            if (!item->IsNoteOrRest()) return;
            const int offset = StaffOffsetOf(item);
            if (offset >= 0 && offset < 4) ++counts[offset][item->VoiceField()];
        });
    }
    bool any = false;
    for (int offset = 1; offset < staves && offset < 4; ++offset) {
        if (firstTrack + offset >= score_->GetTrackCount()) break;
        int firstMoved = -1;
        for (int v = 0; v < 8; ++v) {
            // A voice moves only if the other staff holds more than twice as many of its items as
            // its own staff. With 3 against 7, 6 is less than 7 and it moves; with 4 against 7 it
            // stays. Empty voices stay too, and a voice already assigned keeps its first new
            // staff.
            if (moves.offset[v] != 0 || 2 * counts[0][v] >= counts[offset][v]) continue;
            if (firstMoved < 0) firstMoved = v;
            moves.offset[v] = offset;
            // Moved voices are renumbered from the first one going to that staff, keeping the
            // gaps: voices 1 and 3 become 0 and 2.
            moves.voice[v] = v - firstMoved;
            any = true;
        }
    }
    if (!any) return moves;
    for (int b = 0; b < bars; ++b) {
        CTrkBar* from = score_->GetTrkBar(firstTrack, b);
        if (!from) continue;
        // The walk keeps a byte offset instead of a pointer. Moved records are only flagged as
        // removed and still take up their space, so the next offset stays correct; FillAndTidy
        // compacts them away later.
        for (std::ptrdiff_t at = 0;;) {
            CBarItem* item = AtOffset(from, at);
            if (item->TypeCode() == 255) break;
            const std::ptrdiff_t next = at + item->RecordSizeField();
            const int v = item->VoiceField();
            const int offset = moves.offset[v];
            if (Live(item) && item->IsNoteOrRest() && offset != 0) {
                // The copy is taken before the original gets its removed bit, so the moved note
                // does not arrive marked as removed.
                std::vector<std::uint8_t> copy(item->Bytes(), item->Bytes() + item->RecordSizeField());
                item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit));
                auto* moved = reinterpret_cast<CBarItem*>(copy.data());
                // The mask keeps the low five flag bits and clears the old voice above them, so
                // the new number can be put in its place.
                moved->SetFlagsB(std::uint8_t((moved->FlagsB() & 0x1F) | (moves.voice[v] << CBarItem::kVoiceShift)));
                if (moved->IsRest()) {
                    // Staff offsets are relative to the track that holds the item. After a move by
                    // 1, an item displayed on the second staff goes from 1 to 0, and one left on
                    // the first staff goes from 0 to -1, so both stay where they were seen.
                    static_cast<CRest*>(moved)->SetStartStaffOffset(StaffOffsetOf(moved) - offset);
                } else {
                    auto* note = static_cast<CRawNote*>(moved);
                    for (int k = 0; k < note->HeadCountField(); ++k)
                        note->Head(k)->SetCrossStaffOffset(note->Head(k)->CrossStaffOffset() - offset);
                }
                CTrkBar* to = TrkBar(firstTrack + offset, b);
                if (!to || !to->InsertCopy(moved)) ThrowOutOfMemory();
                // Fetching the target bar made it current, so the source bar is made current again
                // before the walk goes on.
                from->SetCurrent();
            }
            at = next;
        }
    }
    return moves;
}

void ScoreBuilder::MapVoice(const VoiceMoves& moves, int firstTrack, int* track, int* voice) {
    *track = firstTrack;
    // A voice that did not move, or is out of range, keeps its number and stays on the first
    // track. If voice 2 moved by 1 and became 0, track 3 and voice 2 turn into track 4 and voice
    // 0.
    if (*voice < 0 || *voice > 7 || moves.offset[*voice] == 0) return;
    *track = firstTrack + moves.offset[*voice];
    *voice = moves.voice[*voice];
}

void ScoreBuilder::TimeGraceNotes() {
    for (int t = 0; t < score_->GetTrackCount(); ++t) {
        for (int b = 0; b < score_->GetBarCount(); ++b) {
            CTrkBar* tb = TrkBar(t, b);
            if (!tb) continue;
            // Sorting comes first because the walk below takes the grace notes it has met as
            // belonging to the next normal note of the voice.
            tb->SortItems();
            for (int v = 0; v < 8; ++v) {
                std::vector<CBarItem*> graces;
                CRawNote* before = nullptr;
                trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                    if (!item->IsNote() || item->VoiceField() != v) return;
                    auto* note = static_cast<CRawNote*>(item);
                    if (IsGraceItem(item)) {
                        graces.push_back(item);
                        return;
                    }
                    // Grace notes with no normal note after them in the bar never get here and
                    // keep the start offset PutNote gave them.
                    if (!graces.empty()) {
                        tb->SpreadGraceNotes(graces.data(), int(graces.size()),
                                             note->HeadCountField() ? note->Head(0)->StartOffset() : 0);
                        // A note sounding into the first grace note ends where it starts.
                        auto* first = static_cast<CRawNote*>(graces.front());
                        // Read after the spreading, which sets the offsets. A main note at 480
                        // whose first grace note has an offset of -60 gives 420.
                        const int graceStart =
                            first->TimeField() + (first->HeadCountField() ? first->Head(0)->StartOffset() : 0);
                        if (before)
                            for (int k = 0; k < before->HeadCountField(); ++k) {
                                NoteHead* h = before->Head(k);
                                const int start = before->TimeField() + h->StartOffset();
                                // Only a head that starts before the grace note and sounds past it
                                // is shortened, so the new length is at least 1. A head from 0
                                // lasting 480 is cut to 420 when the grace note starts at 420.
                                if (start < graceStart && start + h->Duration() > graceStart)
                                    h->SetDuration(std::uint16_t(graceStart - start));
                            }
                        graces.clear();
                    }
                    // Only normal notes are remembered, and rests do not reset this. It starts
                    // empty in each bar, so a note of the previous bar is not shortened.
                    before = note;
                });
            }
        }
    }
}

bool ScoreBuilder::FillAndTidy(const std::vector<bool>& pickup) {
    for (int t = 0; t < score_->GetTrackCount(); ++t) {
        for (int b = 0; b < score_->GetBarCount(); ++b) {
            CTrkBar* tb = TrkBar(t, b);
            if (!tb) continue;
            // The records of voices that moved away go.
            tb->Compact();
            // Pickup bars are not filled, which lets them stay short. Bars beyond the end of the
            // list count as ordinary ones.
            const bool isPickup = b < int(pickup.size()) && pickup[std::size_t(b)];
            if (!isPickup)
                for (int v = 0; v < 8; ++v)
                    if (!tb->FillGaps(v, false, false, false)) return false;
            tb = TrkBar(t, b);
            // Filling may have added rests, so the bar is sorted again before accidentals and ties
            // are worked out from the order of its notes.
            tb->SortItems();
            tb->RecalcAccidentals();
            tb->UpdateTies();
        }
    }
    return true;
}

bool ScoreBuilder::SpaceBars() {
    // Spaces the bars without touching pages or staff distances, which LayOut does in addition. It
    // stops at the first bar that fails.
    CScore& s = *score_;
    s.Reindex();
    s.RecalcBars(false);
    for (int b = 0; b < s.GetBarCount(); ++b)
        if (CBar* bar = s.GetBar(b); bar && !bar->Respace()) return false;
    return true;
}

bool ScoreBuilder::LayOut() {
    CScore& s = *score_;
    s.Reindex();
    s.RecalcBars(false);
    auto respaceAll = [&](bool brackets) {
        for (int b = 0; b < s.GetBarCount(); ++b) {
            CBar* bar = s.GetBar(b);
            if (!bar) continue;
            CLine* line = bar->GetLine();
            // Brackets belong to the system, so they are updated once, at its first bar, and only
            // in the pass that asks for it.
            if (brackets && line && line->GetFirstBarIndex() == b) line->UpdateBrackets();
            if (!bar->Respace()) return false;
        }
        return true;
    };
    auto spacePages = [&](bool stretch) {
        for (int p = 0; p < s.GetPageCount(); ++p) {
            CPage* page = s.GetPage(p);
            if (!page) continue;
            page->SpaceStaves(false);
            page->AvoidCollisions();
            // Stretching is left to the last pass, so the staff scale is fitted to pages that have
            // not been stretched yet.
            if (stretch) page->StretchToBottom();
        }
    };
    if (!respaceAll(true)) return false;
    s.ReflowFromPage(0);
    s.Reindex();
    spacePages(false);
    s.FitStaffScale();
    // Fitting the scale can change the size of the staves, so the division into pages, the staff
    // spacing and the bar spacing are all done a second time.
    s.ReflowFromPage(0);
    s.Reindex();
    spacePages(true);
    if (!respaceAll(false)) return false;
    doc_.LayoutAllPages(true);
    return true;
}

}  // namespace formats
