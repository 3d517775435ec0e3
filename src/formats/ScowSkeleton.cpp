/*
 * Builds the score's frame in two phases around the placing of the events. Build makes the track
 * lookup tables and the arrays, then converts tracks, pages, systems, bars and titles in that
 * order, because later steps read what earlier ones stored. The bar conversion keeps raw header
 * values in bars_, from which XToFraction places events and MakeEndings draws the endings. Title
 * fonts hold the file's font numbers until Finish maps them, and the system offsets lose the top
 * margin there too, so Build and Finish are each meant to run once, in that order.
 */
#include "formats/ScowSkeleton.h"

#include "formats/ScoreBuilder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "model/Meter.h"
#include "model/Page.h"
#include "model/PageSetup.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/Tempo.h"
#include "model/SystemStaff.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/FontMap.h"

namespace formats {
namespace {

// The file's clef codes as the score's; codes past the table read as the treble clef.
int ClefForCode(int code) {
    // The index is the file's code: code 4 gives clef 7 and code 7 gives clef 11.
    static constexpr int kClefs[8] = {0, 1, 2, 3, 7, 9, 10, 11};
    return code >= 0 && code < 8 ? kClefs[code] : 0;
}

// The file's barline codes as the score's barline kinds; codes past the table: a plain line.
int Barline(int code) {
    // Code 3 gives kind 1 and code 6 gives kind 6. Kind 5 comes from code 8 alone, which matters
    // to ConvertBar, where a start line of kind 5 moves to the bar before.
    static constexpr int kKinds[9] = {0, 7, 2, 1, 3, 4, 6, 0, 5};
    return code >= 0 && code < 9 ? kKinds[code] : 0;
}

// Percent, indexed by a track's size code. Code 2 is 100, the same as the default AllocateScore
// sets.
constexpr int kStaffSizes[4] = {66, 80, 100, 125};
// Points, indexed by the margin code. FinishPageSetup skips code 0, so the first entry only keeps
// the index equal to the code.
constexpr int kMargins[10] = {0, 18, 24, 27, 36, 45, 54, 72, 90, 108};


// Reads five bytes: face and size as little-endian words, then the style. The face is still the
// file's own font number and means nothing to the font list until MapFont has run.
FontRef FontRecord(const std::uint8_t* p) {
    FontRef f;
    f.face = std::uint16_t(p[0] | p[1] << 8);
    f.size = std::uint16_t(p[2] | p[3] << 8);
    f.style = p[4];
    return f;
}

}  // namespace

// The file and the document are kept by reference and must outlive this object. The document must
// already have its score, since the pointer is dereferenced here.
ScowSkeleton::ScowSkeleton(const ScowFile& file, CZelDoc& doc) : f_(file), doc_(doc), score_(*doc.GetScore()) {}

// With file tracks of 2 and 1 staves, track 1 staff 0 is score track 2. The checks use the file's
// track list, not the lookup table, so Build must have filled the table first.
int ScowSkeleton::ScoreTrack(int fileTrack, int staff) const {
    if (fileTrack < 0 || fileTrack >= int(f_.tracks.size())) return -1;
    if (staff < 0 || staff >= f_.tracks[std::size_t(fileTrack)].staves) return -1;
    return firstScoreTrack_[std::size_t(fileTrack)] + staff;
}

int ScowSkeleton::XToFraction(int x, int bar) const {
    if (bar < 0 || bar >= int(bars_.size())) return 0;
    const BarEntry& e = bars_[std::size_t(bar)];
    const CBar* b = score_.GetBar(bar);
    const bool first = b && b->IsFirstInLine();
    // The usable room leaves out 12 points beside the leading width, or 16 in the first bar of a
    // line; the start is 8 or 12 points in.
    const int room = e.width - e.leading - (first ? 16 : 12);
    // A bar too narrow for its items places them at its start.
    if (room <= 0) return 0;
    // Width 120 and leading 8 leave a room of 100, so x = 58 gives 50 * 1024 / 100 = 512. The
    // result is not clamped: x below the start gives a negative value, and callers must bound it.
    return (x - (first ? 12 : 8)) * 1024 / room;
}

FontRef ScowSkeleton::MapFont(const FontRef& record) const {
    FontRef f = record;
    // Size and style pass through unchanged. Face 0 stays when the number is past the file's
    // names, there is no font list, or the name is not found.
    f.face = 0;
    if (record.face < f_.fonts.size())
        if (CFontList* fonts = GetFontList()) {
            FontRef found;
            if (fonts->FindFace(f_.fonts[record.face].c_str(), &found, true)) f.face = found.face;
        }
    return f;
}

bool ScowSkeleton::Build() {
    // A score track per staff of every file track.
    for (const ScowTrack& t : f_.tracks) {
        // Staves of 2 and 1 give firstScoreTrack_ {0, 2} and fileTrackOf_ {0, 0, 1}. The push
        // comes before the inner loop, so size() - 1 there is the current file track. Both vectors
        // are appended to, so a second Build would corrupt them.
        firstScoreTrack_.push_back(int(fileTrackOf_.size()));
        for (int s = 0; s < t.staves; ++s) fileTrackOf_.push_back(int(firstScoreTrack_.size()) - 1);
    }
    if (!AllocateScore()) return false;
    // Tracks come before systems, because ConvertSystem scales its staves from the sizes stored
    // here.
    for (int i = 0; i < int(f_.tracks.size()); ++i)
        for (int s = 0; s < f_.tracks[std::size_t(i)].staves; ++s) ConvertTrack(i, s, firstScoreTrack_[std::size_t(i)] + s);
    for (int i = 0; i < score_.GetPageCount(); ++i) ConvertPage(i);
    // Systems come before bars: ConvertBar finds its system from the first-bar indexes set here.
    for (int i = 0; i < score_.GetLineCount(); ++i)
        if (!ConvertSystem(i)) return false;
    // The order must be ascending. ConvertBar can change the meter, tempo and closing line of the
    // bar before, and converting that bar later would overwrite the change.
    for (int i = 0; i < score_.GetBarCount(); ++i) ConvertBar(i);
    // Also reads the margin code that FinishPageSetup applies, so it must come first.
    ConvertTitles();
    FinishPageSetup();
    return true;
}

bool ScowSkeleton::AllocateScore() {
    CScore& s = score_;
    const int tracks = int(fileTrackOf_.size());
    // A score holds at least a page, a system and a bar.
    const int bars = std::max(1, f_.barCount), systems = std::max(1, f_.systemCount), pages = std::max(1, f_.pageCount);
    if (!SizeScoreArrays(s, tracks, bars, systems, pages)) return false;
    bars_.assign(std::size_t(bars), BarEntry{});
    // Tracks whose size code is outside the table keep this 100 percent.
    staffSize_.assign(std::size_t(tracks), 100);
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < bars; ++b)
            if (!s.InsertTrkBar(t, b)) return false;
    return true;
}

// Staves of one file track share its channels, programs, volumes, transposition and size; the clef
// is per staff, and the name goes to the first staff alone.
void ScowSkeleton::ConvertTrack(int fileTrack, int staff, int t) {
    const ScowTrack& r = f_.tracks[std::size_t(fileTrack)];
    CTrack* track = score_.GetTrack(t);
    const int clef = ClefForCode(r.clefs[std::size_t(staff)]);
    track->Init(clef == 11 || clef == 12 ? 1 : 0, clef, CStaff::kFiveLines);
    track->SetClef(clef);
    track->SetTransposedClef(clef);
    if (staff == 0) track->SetName(r.name.c_str());
    track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() | 0x01));
    for (int v = 0; v < 8; ++v) {
        track->SetVoiceChannel(v, std::clamp<int>(r.channels[std::size_t(v)], 0, 15));
        // The file counts programs from 1, the score from 0: 1 becomes 0, and a 0 is held at 0
        // rather than going negative.
        track->SetVoiceProgram(v, std::clamp(r.programs[std::size_t(v)] - 1, 0, 127), false);
        track->SetVoiceVolume(v, std::clamp<int>(r.volumes[std::size_t(v)], 0, 127), false);
        track->SetVoiceTranspose(v, r.transpose);
    }
    if (r.sizeCode >= 0 && r.sizeCode < 4) {
        staffSize_[std::size_t(t)] = kStaffSizes[r.sizeCode];
        rec::Put<std::uint8_t>(track, CTrack::kStaffSize, std::uint8_t(kStaffSizes[r.sizeCode]));
    }
}

void ScowSkeleton::ConvertPage(int i) {
    CPage* page = score_.GetPage(i);
    page->Init(&score_);
    page->SetIndex(i);
    // A page without a record starts at the first system and takes them all.
    const ScowPage p = i < int(f_.pages.size()) ? f_.pages[std::size_t(i)] : ScowPage{0, score_.GetLineCount()};
    page->SetFirstSystem(std::clamp(p.firstSystem, 0, score_.GetLineCount() - 1));
    // The count is cut to the systems left: of 5 systems with the first at 3, at most 2 remain.
    page->SetSystemCount(std::clamp(p.systemCount, 0, score_.GetLineCount() - page->GetFirstSystem()));
}

bool ScowSkeleton::ConvertSystem(int i) {
    // Stands in for a system without a record: page 0, first bar 0, no bars and no staff shown.
    static const std::vector<std::uint8_t> kEmpty(ScowSystem::kUsed, 0);
    const std::uint8_t* r = i < int(f_.systems.size()) ? f_.systems[std::size_t(i)].body.data() : kEmpty.data();
    CLine* line = score_.GetLine(i);
    const int page = std::clamp(S16(r), 0, score_.GetPageCount() - 1);
    line->Init(score_.GetPage(page));
    if (!line->GetStaffArray()) return false;
    line->SetIndex(i);
    line->SetPageIndex(page);
    line->SetPage(&score_, page);
    const int first = std::clamp(S16(r + 10), 0, score_.GetBarCount() - 1);
    line->SetFirstBarIndex(first);
    line->SetFirstBar(&score_, first);
    line->SetBarCount(std::clamp(S16(r + 12), 0, score_.GetBarCount() - first));
    const int tracks = score_.GetTrackCount();
    for (int s = 0; s < tracks; ++s)
        if (line->InsertStaff(s) < 0) return false;
    // The staves stand at their own heights below the first shown one.
    int base = 0;
    // Staff entries are 30 bytes each from byte 27, so 32 is the flag byte (entry + 5) and 40 the
    // height word (entry + 13). Staves past the 64th are not read.
    for (int s = 0; s < tracks && s < 64; ++s)
        if (r[32 + 30 * s] & 1) {
            base = S16(r + 40 + 30 * s);
            break;
        }
    // Offsets are in twentieths of a point. A height of 100 gives 2000 - 720 = 1280, from which
    // Finish takes the top margin.
    line->SetTopOffset(base * 20 - 720);
    for (int s = 0; s < tracks && s < 64; ++s) {
        const std::uint8_t* st = r + 27 + 30 * s;
        CStaff* staff = line->GetStaff(s);
        staff->SetDefaults();
        staff->SetClef(std::uint8_t(ClefForCode(st[0])));
        staff->SetKey(std::uint8_t(std::min<int>(st[1], 14)));
        staff->SetScale(staffSize_[std::size_t(s)]);
        const int fileTrack = fileTrackOf_[std::size_t(s)];
        const int ofTrack = s - firstScoreTrack_[std::size_t(fileTrack)];
        const bool visible = f_.tracks[std::size_t(fileTrack)].shown[std::size_t(ofTrack)] != 0;
        const bool shown = (st[5] & 1) != 0;
        // A staff shows only if both the system's flag and the file track's own flag allow it.
        staff->SetShown(shown && visible);
        const int y = S16(st + 13);
        // The distance is from the last staff flagged shown in this system: heights 100 and 160
        // give 60 * 20 = 1200. An unflagged staff gets 0 and leaves the base alone. The track's
        // own flag is not consulted, so a staff hidden by its track still keeps its distance.
        staff->SetSpacing(std::int16_t(s == 0 || !shown ? 0 : (y - base) * 20));
        if (shown) base = y;
    }
    // Brackets and braces, first level in the low nibble, second in the high: 9 opens a bracket
    // that the next staff of 5 closes, 10 a brace that the next staff of 6 closes.
    for (int level = 0; level < 2; ++level)
        for (int s = 0; s < tracks; ++s) {
            const int fileTrack = fileTrackOf_[std::size_t(s)];
            // One byte holds both levels: 0x59 closes a bracket or opens one by level, giving 9 at
            // the first level and 5 at the second.
            auto nibble = [&](int k) {
                const int ft = fileTrackOf_[std::size_t(k)];
                const int b = f_.tracks[std::size_t(ft)].brackets[std::size_t(k - firstScoreTrack_[std::size_t(ft)])];
                return level == 0 ? b & 0x0F : b >> 4;
            };
            (void)fileTrack;
            const int open = nibble(s);
            if (open != 9 && open != 10) continue;
            const int closing = open == 9 ? 5 : 6;
            // The nearest closing staff below wins; an opening without one draws nothing.
            for (int k = s + 1; k < tracks; ++k)
                if (nibble(k) == closing) {
                    line->SetBracket(open == 10 ? 1 : level == 0 ? 2 : 4, s, k, false);
                    break;
                }
        }
    return true;
}

void ScowSkeleton::ConvertBar(int i) {
    // A bar without a header reads as zeros, which the fallbacks below turn into 4/4 with zero
    // width.
    static const std::array<std::uint8_t, ScowBar::kHeaderSize> kEmpty{};
    const std::uint8_t* h = i < int(f_.bars.size()) ? f_.bars[std::size_t(i)].header.data() : kEmpty.data();
    BarEntry& e = bars_[std::size_t(i)];
    e.width = S16(h + 16);
    e.leading = h[11];
    e.endings = h[15];
    e.endingFlags = h[14];
    e.height = h[18];
    e.drop = h[19];
    e.place = h[36];
    e.noHook = h[37] == 1;

    CBar* bar = score_.GetBar(i);
    if (!bar->GetItemArray()) bar->SetDefaults();
    // Takes the last system that starts at or before this bar, which relies on first-bar indexes
    // rising from system to system.
    int system = 0;
    while (system + 1 < score_.GetLineCount() && score_.GetLine(system + 1)->GetFirstBarIndex() <= i) ++system;
    bar->SetLine(&score_, system);
    Meter* m = bar->GetMeter();
    // Accepts powers of two up to 64, since n & (n - 1) is zero only for those; 0, 3 or 128 become
    // 4.
    const int den = h[9] && (h[9] & (h[9] - 1)) == 0 && h[9] <= 64 ? h[9] : 4;
    // A bar holds at most 32,767 ticks: more beats than that are cut to as many as fit.
    const int num = std::min({h[8] ? int(h[8]) : 4, 99, 32767 / (1920 / den)});
    // Over 4 a beat is 1920 / 4 = 480 ticks, so at most 32767 / 480 = 68 beats remain; over 8 the
    // limit would be 136, so 99 applies first.
    m->SetNumerator(std::uint8_t(num));
    m->SetDenominator(std::uint8_t(den));
    std::uint8_t kind = std::uint8_t(m->GetKindFlags() & ~(Meter::kCommonTime | Meter::kCutTime));
    if (h[2] == 'c') kind |= Meter::kCommonTime;
    if (h[2] == 'C') kind |= Meter::kCutTime;
    m->SetKindFlags(kind);
    const bool shown = (f_.options & 0x20) == 0;
    m->SetDisplayFlags(shown ? std::uint8_t(m->GetDisplayFlags() | Meter::kShown)
                             : std::uint8_t(m->GetDisplayFlags() & ~Meter::kShown));
    // The beam groups of the bar's own meter, not those its record held before.
    m->SetGroupCount(0);
    m->SetDefaultBeamGroups();
    m->Update();
    // A tempo the score cannot hold is brought into its range, as reading a score file does.
    const int tempo = std::clamp(S16(h) * 100, CTempo::kMinTempo, CTempo::kMaxTempo);
    bar->SetTempo(std::uint16_t(tempo));
    // A meter change noted on the bar after one flagged bar moves back to it.
    const bool changes = (h[14] & 0x02) != 0, flagged = (h[14] & 0x04) != 0;
    bar->SetBarFlag(CBar::kShortBarBit, flagged);
    // The earlier bar's flag was set by its own conversion. Its meter is replaced before the
    // preset below is applied to this bar's meter.
    if (changes && i > 0) {
        CBar* before = score_.GetBar(i - 1);
        if (before->GetBarFlags() & CBar::kShortBarBit) {
            *before->GetMeter() = *m;
            before->SetTempo(bar->GetTempo());
        }
    }
    // The preset of the time signature, which keeps the signs and whether the meter shows.
    const std::uint8_t signs = std::uint8_t(m->GetKindFlags() & (Meter::kCommonTime | Meter::kCutTime));
    // 4/4 gives 4, 6/8 gives 6 / 3 + 6 = 8 and 12/8 gives 10. 3/4 matches no case and keeps the
    // default beam groups.
    int preset = -1;
    if (m->IsCutTime()) preset = 1;
    else if (m->IsCommonTime() || num == 4) preset = num % 6;
    else if (den == 8 && num % 3 == 0) preset = num / 3 + 6;
    if (preset >= 0) {
        m->SetPreset(preset, true);
        m->SetKindFlags(std::uint8_t(m->GetKindFlags() | signs));
        if (!shown) m->SetDisplayFlags(std::uint8_t(m->GetDisplayFlags() & ~Meter::kShown));
        m->Update();
    }
    bar->SetContentWidth((e.width - e.leading) * 20);
    // Barlines: the end code closes this bar (0xFF with kind 6, code 6 read as 3); then a start
    // code 0xFF closes the bar before (this one in the first bar) with kind 6, and a start kind 5
    // moves to the bar before as its closing line.
    bar->SetClosingKind(h[13] == 0xFF ? 6 : Barline(h[13] == 6 ? 3 : h[13]));
    if (h[12] == 0xFF) {
        score_.GetBar(std::max(0, i - 1))->SetClosingKind(6);
    } else {
        const int kindStart = Barline(h[12]);
        if (kindStart == 5 && i > 0) {
            score_.GetBar(i - 1)->SetClosingKind(5);
            bar->SetOpeningKind(0);
        } else {
            bar->SetOpeningKind(kindStart);
        }
    }
}

// Walks the block by fixed strides: 14 entries of 96 bytes, 4 of 160, 320 skipped, 9 fonts of 10,
// 10 skipped, then the margin code at byte 2404. The offset advances even when an entry is not
// read, so a short block leaves the later values as they were.
void ScowSkeleton::ConvertTitles() {
    const std::vector<std::uint8_t>& t = f_.titles;
    auto entry = [&](std::size_t at, TitleLine& line, TitleBlock* layout) {
        if (at + 96 > t.size()) return;
        const std::uint8_t* e = t.data() + at;
        // The font is copied so that style bit 0x04 can be cleared without touching the file's
        // data.
        std::uint8_t font[6];
        std::memcpy(font, e + 10, 6);
        font[4] = std::uint8_t(font[4] & ~0x04);
        line.font = FontRecord(font);
        const char* text = reinterpret_cast<const char*>(e + 32);
        // The text field need not end in a zero, so the scan stops at its 64 bytes.
        std::string s(text, strnlen(text, 64));
        fw::CopyText(line.text, TitleLine::kTextSize, s.substr(0, 63));
        if (layout) {
            layout->flip = e[21];
            int align = e[16] == 6 ? 1 : e[16];
            // A flipped block toggles bit 0x20 unless its alignment is 1: 0 becomes 0x20 and 2
            // becomes 0x22.
            if (e[21] && align != 1) align ^= 0x20;
            layout->alignment = std::uint16_t(align);
            layout->startPage = std::int16_t(S16(e + 22));
            layout->pageOffset = std::int16_t(S16(e + 24));
        }
    };
    std::size_t at = 0;
    for (int l = 0; l < 3; ++l, at += 96) entry(at, doc_.titles[0].lines[l], nullptr);
    for (int l = 0; l < 3; ++l, at += 96) entry(at, doc_.titles[1].lines[l], nullptr);
    for (int l = 0; l < 4; ++l, at += 96) entry(at, doc_.titles[2].lines[l], nullptr);
    for (int b = 4; b < 8; ++b, at += 96) entry(at, doc_.titles[b].lines[0], &doc_.titles[b]);
    for (int l = 0; l < 4; ++l, at += 160) entry(at, doc_.titles[3].lines[l], nullptr);
    at += 320;
    for (int k = 0; k < 9; ++k, at += 10)
        if (at + 6 <= t.size()) titleFonts_[std::size_t(k)] = FontRecord(t.data() + at);
    at += 10;
    if (at + 2 <= t.size()) marginCode_ = S16(t.data() + at);
}

void ScowSkeleton::FinishPageSetup() {
    score_.Reindex();
    CPageSetup& ps = doc_.unscaledPageSetup;
    if (marginCode_ >= 1 && marginCode_ <= 9) {
        const int m = kMargins[marginCode_];
        ps.SetMarginsPoints(m, m, m, m);
    }
    const bool landscape = f_.orientation == 2;
    const RECT paper = ps.GetPaperRect();
    const int w = paper.right - paper.left, h = paper.bottom - paper.top;
    // The paper is turned only when its shape disagrees with the file; square paper counts as
    // portrait. The margins are read before the size changes and written back after, so each side
    // keeps its own.
    if (landscape != (w > h)) {
        const RECT margins = ps.GetMarginsPoints();
        ps.SetPaperSizePoints(h, w);
        ps.SetMarginsPoints(margins.left, margins.top, margins.right, margins.bottom);
    }
    doc_.landscape = landscape ? 1 : 0;
    doc_.SetScoreSize(std::clamp(f_.scoreSize, 5, 400));
    for (int i = 0; i < score_.GetLineCount(); ++i) {
        CLine* line = score_.GetLine(i);
        line->PlaceStaves();
        line->Relayout();
        line->UpdateBrackets();
    }
    doc_.LayoutAllPages(true);
}

void ScowSkeleton::MakeEndings() {
    const int bars = score_.GetBarCount();
    for (int i = 0; i < bars; ++i) {
        const BarEntry& e = bars_[std::size_t(i)];
        if (!e.endings || !(e.endingFlags & 0x80)) continue;
        // The ending runs on over bars that carry passes but no start flag. Starting at bar 4,
        // with bar 5 continuing and bar 6 empty, end is 6 and the target 2 bars.
        int end = i + 1;
        while (end < bars && bars_[std::size_t(end)].endings && !(bars_[std::size_t(end)].endingFlags & 0x80)) ++end;
        alignas(8) std::uint8_t scratch[CEnding::kSize + 64] = {};
        auto* made = static_cast<CBarItem*>(ConstructClass(CEnding::kType, scratch));
        if (!made) ThrowOutOfMemory();
        CEnding* ending = CEnding::Of(made);
        const bool first = (e.endings & 1) != 0;
        ending->SetKind(first ? CJumper::kEndingBefore : CJumper::kEndingAfter);
        ending->PutByte(CJumper::kKind, std::uint8_t(first ? CJumper::kEndingBefore : CJumper::kEndingAfter));
        // The passes the ending plays on are its count (a mask: bit n the pass n + 1), which
        // playback reads; the pass counter starts at zero.
        ending->SetCount(e.endings);
        ending->SetPass(0);
        std::string text;
        // A mask of 0x05 gives the text "1.,3.".
        for (int n = 0; n < 8; ++n)
            if (e.endings & (1 << n)) text += (text.empty() ? "" : ",") + std::to_string(n + 1) + ".";
        ending->SetText(text);
        const FontRef font = MapFont(titleFonts_[5]);
        ending->SetFont(CEnding::kTextFont, font);
        ending->SetTarget(end - i);
        // The geometry in the record's order: the first hook, the end's offset, the second hook,
        // the height and the text's offset.
        const int hook = (e.height - e.drop) * 60;
        ending->PutWord(CEnding::kLeftHook, hook);
        // Ends 80 units short when another ending starts right after it; an ending on the first
        // bar of the score always gets 0.
        ending->PutWord(CEnding::kEndX, i > 0 && end < bars && (bars_[std::size_t(end)].endingFlags & 0x80) ? -80 : 0);
        ending->PutWord(CEnding::kRightHook, e.noHook ? 0 : hook);
        ending->PutWord(CEnding::kHeight, e.height * 60);
        // Larger fonts pull the text back: place 2 at size 12 gives 120 + 240 - 180 = 180.
        ending->PutWord(CEnding::kTextX, e.place * 60 + 240 - font.size * 15);
        CBar* bar = score_.GetBar(i);
        if (!bar->AddItem(made)) ThrowOutOfMemory();
        if (first) bar->SetRepeatEnd();
    }
}

void ScowSkeleton::Finish() {
    MakeEndings();
    score_.Reindex();
    // Replaces the clefs ConvertTrack took from the track records with those of the first system's
    // staves.
    for (int t = 0; t < score_.GetTrackCount(); ++t) {
        CTrack* track = score_.GetTrack(t);
        CLine* line = score_.GetLine(0);
        const CStaff* staff = line ? line->GetStaff(t) : nullptr;
        if (staff) {
            track->SetClef(staff->GetClef());
            track->SetTransposedClef(staff->GetClef());
        }
    }
    const RECT margins = doc_.unscaledPageSetup.GetMarginsPoints();
    for (int i = 0; i < score_.GetLineCount(); ++i) {
        CLine* line = score_.GetLine(i);
        // Margins are in points, offsets in twentieths: a 36-point margin takes off 720. Running
        // this twice would subtract it twice.
        line->SetTopOffset(line->GetTopOffset() - 20 * margins.top);
    }
    // Until here the title faces are file font numbers. Mapping an already mapped face would look
    // it up as a file number again and could pick another font.
    for (int b : {0, 1})
        for (int l = 0; l < 3; ++l) doc_.titles[b].lines[l].font = MapFont(doc_.titles[b].lines[l].font);
    for (int b : {2, 3})
        for (int l = 0; l < 4; ++l) doc_.titles[b].lines[l].font = MapFont(doc_.titles[b].lines[l].font);
    for (int b = 4; b < 8; ++b) doc_.titles[b].lines[0].font = MapFont(doc_.titles[b].lines[0].font);
    // Comes last so that the endings added above are part of the recalculation.
    score_.RecalcBars(false);
}

}  // namespace formats
