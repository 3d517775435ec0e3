#include "model/Page.h"
#include "model/Text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <utility>

#include "model/Bar.h"
#include "model/EngraverSettings.h"
#include "model/ItemArray.h"
#include "model/ItemFactory.h"
#include "model/ModelGlobals.h"
#include "model/NoticeHeightPass.h"
#include "model/PageLinks.h"
#include "model/PageSetup.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"
#include "model/ScoreDocument.h"
#include "model/Titles.h"
#include "model/ScoreFile.h"
#include "model/StaffExtents.h"
#include "platform/Artist.h"
#include "platform/ChunkStream.h"
#include "platform/DrawGlobals.h"

// A page text's own page test: its page filter (bits 3-5 of byte 17) against its page number
// (16-bit at 46).
bool PageTextOnPage(CScoreItem* text, int page) {
    if (rec::IsRemoved(text) || text->RecordSizeField() < CText::kFixedSize) return false;
    return static_cast<CText*>(text)->ShowsOnPage(page);
}

namespace {

// The largest number of steps a twips step walk takes before it gives up.
constexpr int kStepLimit = 1 << 16;

}  // namespace

// --- construction -------------------------------------------------------------------------------

CPage* CPage::Construct(void* record) {
    auto* page = static_cast<CPage*>(ConstructClass(0, record));
    std::memset(page->Bytes() + kFirstSystem, 0, kSize - kFirstSystem);
    return page;
}

void CPage::Init(CScore* score) {
    SetTypeAndSize(0);
    SetSystemCount(0);
    SetScore(score);
    if (score && score->GetDocument()) {
        const CPageSetup& setup = DocFileShare(score->GetDocument())->pageSetup;
        SetPaperRect(setup.GetPaperRect());
        SetPrintableRect(setup.GetMarginRect());
    }
    const EngraverSettings& e = CurrentEngraverSettings();
    SetGaps(e.GetWord(EngraverSettings::kGroupSpacing), e.GetWord(EngraverSettings::kStaffGroupSpacing),
            e.GetWord(EngraverSettings::kStaffSpacing));
    rec::Put<std::int16_t>(this, kLayoutWord1, e.GetWord(EngraverSettings::kBarsPerSystem));
    rec::Put<std::int16_t>(this, kLayoutWord2, e.GetWord(EngraverSettings::kGroupsPerPage));
}

RECT CPage::GetRectAt(int offset) const {
    return {rec::Get<std::int32_t>(this, offset), rec::Get<std::int32_t>(this, offset + 4),
            rec::Get<std::int32_t>(this, offset + 8), rec::Get<std::int32_t>(this, offset + 12)};
}

void CPage::SetRectAt(int offset, const RECT& r) {
    rec::Put<std::int32_t>(this, offset, r.left);
    rec::Put<std::int32_t>(this, offset + 4, r.top);
    rec::Put<std::int32_t>(this, offset + 8, r.right);
    rec::Put<std::int32_t>(this, offset + 12, r.bottom);
}

void CPage::SetGaps(int group, int system, int staff) {
    rec::Put(this, kGroupGap, std::int16_t(group));
    rec::Put(this, kSystemGap, std::int16_t(system));
    rec::Put(this, kStaffGap, std::int16_t(staff));
}

// --- links ----------------------------------------------------------------------------------------

CScore* CPage::GetScore() const { return reclink::LinkedScore(rec::Get<std::uint32_t>(this, kScoreLink)); }

void CPage::SetScore(CScore* score) { rec::Put<std::uint32_t>(this, kScoreLink, reclink::ScoreLink(score)); }

CZelDoc* CPage::GetDocument() const {
    CScore* score = GetScore();
    return score ? score->GetDocument() : nullptr;
}

CLine* CPage::GetLine(int i) const {
    CScore* score = GetScore();
    if (!score || i < 0 || i >= GetSystemCount()) return nullptr;
    return score->GetLine(GetFirstSystem() + i);
}

namespace {
NoticeHeightPass* t_noticeHeightPass = nullptr;
}  // namespace

NoticeHeightPass::NoticeHeightPass() : saved_(t_noticeHeightPass) { t_noticeHeightPass = this; }

NoticeHeightPass::~NoticeHeightPass() { t_noticeHeightPass = saved_; }

int NoticeHeightPass::Of(const TitleBlock& notice) {
    NoticeHeightPass* pass = t_noticeHeightPass;
    if (!pass) return notice.GetHeight();
    // (Another document's block is measured as it stands.)
    if (pass->notice_ && pass->notice_ != &notice) return notice.GetHeight();
    if (!pass->notice_) {
        pass->height_ = notice.GetHeight();
        pass->notice_ = &notice;
    }
    return pass->height_;
}

// --- geometry ---------------------------------------------------------------------------------------

void CPage::MakeCurrent() {
    g_model.currentScore = GetScore();
    g_model.currentDoc = GetDocument();
    g_model.currentPage = this;
    if (g_draw.artist && g_model.currentDoc) g_draw.artist->SetZoom(DocZoom(g_model.currentDoc));
}

int CPage::TopToPage(int twips) { return GetPrintableRect().top + TwentiethsToView(twips); }

int CPage::LeftFromPage(int x) { return ViewToTwentieths(x - GetPrintableRect().left); }

int CPage::TopFromPage(int y) { return ViewToTwentieths(y - GetPrintableRect().top); }

int CPage::StepTwips(int twips, int step) {
    if (step == 0) return twips;
    const int start = TwentiethsToView(twips);
    int t = twips;
    for (int i = 0; i < kStepLimit; ++i) {
        t += step;
        if (TwentiethsToView(t) != start) break;
    }
    return t;
}

int CPage::GetContentBottom() {
    CLine* last = GetLine(GetSystemCount() - 1);
    CStaff* staff = last ? last->GetStaff(CLine::kLastShown) : nullptr;
    if (!staff) return 0;
    return staff->GetBottomLine() + TwentiethsToView(480);
}

void CPage::RefitStaves(int size) {
    for (int i = 0; i < GetSystemCount(); ++i)
        if (CLine* line = GetLine(i)) line->RefitStaves(size);
}

void CPage::UpdateShownStaves() {
    for (int i = 0; i < GetSystemCount(); ++i)
        if (CLine* line = GetLine(i); line && line->GetIndex() != 0) line->UpdateShownStaves();
    SpaceStaves(false);
}

int CPage::PageTextExtent(std::vector<RECT>* collector, bool top) {
    int result = top ? 0 : 32767;
    CScore* score = GetScore();
    CPageTextArray* texts = score ? score->GetPageTextArray() : nullptr;
    CLine* first = GetLine(0);
    CLine* last = GetLine(GetSystemCount() - 1);
    if (!texts || !first || !last) return result;
    for (int i = 0; i < texts->GetCount(); ++i) {
        CScoreItem* text = texts->GetItem(i);
        if (!text || !PageTextOnPage(text, GetIndex())) continue;
        RECT r;
        r = *text->GetBounds(&r);
        if (top && r.top < first->GetTop()) {
            result = std::max<int>(result, r.bottom + TwentiethsToView(360));
            if (collector) collector->push_back(r);
        } else if (!top && r.bottom > last->GetBottom()) {
            result = std::min<int>(result, r.top);
            if (collector) collector->push_back(r);
        }
    }
    return result;
}

// --- vertical layout ------------------------------------------------------------------------------

void CPage::SpaceStaves(bool keep) {
    if (GetSystemCount() <= 0 || !GetLine(0)) return;
    if (GetGroupGap() == 0) {
        const EngraverSettings& e = CurrentEngraverSettings();
        SetGaps(e.GetWord(EngraverSettings::kGroupSpacing), e.GetWord(EngraverSettings::kStaffGroupSpacing),
                e.GetWord(EngraverSettings::kStaffSpacing));
    }
    CZelDoc* doc = GetDocument();
    int t = GetLine(0)->GetTopOffset();
    for (int s = 0; s < GetSystemCount(); ++s) {
        CLine* line = GetLine(s);
        if (!line) break;
        // Staves are placed at zoom 100 whatever the view shows.
        const std::int16_t zoom = doc ? std::exchange(DocFileShare(doc)->zoom, std::int16_t(100)) : 0;
        line->SetTopOffset(t);
        int groupEnd = -1;
        bool afterGroup = false;
        const int firstShown = line->GetFirstShownStaff();
        // The system's staves taken from its array, found once for the system (as GetStaff
        // takes them, for every staff of every system of the page).
        CStaffArray* const staves = line->GetStaffArray();
        const int n = staves ? staves->GetCount() : 0;
        for (int i = 0; i < n; ++i) {
            auto* staff = static_cast<CStaff*>(staves->GetAt(i));
            const bool shown = staff->IsShown();
            bool set = false;
            int spacing = 0;
            if (!keep) {
                set = true;
                if (shown) {
                    int last = -1;
                    if (i != n - 1 && (staff->OpensBracketGroup(&last) || afterGroup)) {
                        spacing = GetGroupGap() + 480;
                        afterGroup = false;
                        if (last >= 0) groupEnd = last;
                    } else {
                        spacing = GetStaffGap() + 480;
                        if (i == groupEnd) {
                            afterGroup = true;
                            groupEnd = -1;
                        }
                    }
                }
            }
            if (shown && i == firstShown) {
                set = true;
                spacing = 0;
            }
            // A staff that has the spacing already is left as it is: setting it again changes
            // nothing and moves no beam (most staves of a page spaced again keep theirs).
            if (set) {
                if (i == 0)
                    staff->SetSpacing(0);
                else if (staff->GetSpacing() != spacing)
                    line->SetStaffSpacing(i, spacing);
            }
            if (shown) t += staff->GetSpacing();
        }
        t += GetSystemGap() + 480;
        line->PlaceStaves();
        if (doc) DocFileShare(doc)->zoom = zoom;
    }
}

namespace {

// The band a list of rectangles spans: the highest top and the lowest bottom among them.
struct Band {
    LONG top = 0, bottom = 0;
};
template <class Rects>
Band BandOf(const Rects& rects) {
    if (rects.empty()) return {};
    Band band{rects.begin()->top, rects.begin()->bottom};
    for (const RECT& r : rects) {
        band.top = std::min(band.top, r.top);
        band.bottom = std::max(band.bottom, r.bottom);
    }
    return band;
}

// The largest amount by which a rectangle of the staff above reaches below the top of a
// rectangle of this staff that it intersects; 0 when none does. Only rectangles that reach
// into the other staff's band can intersect, so the pairs are taken among those: the bands are
// the lists' own (BandOf), or a staff's extent, which is the band of its walk's rectangles
// (the walk starts them with the staff's own band and widens the extent by each it takes).
template <class Above, class Below>
int LargestOverlap(const Above& above, Band aboveBand, const Below& rects, Band band) {
    if (above.empty() || rects.empty()) return 0;
    const LONG lowestAbove = aboveBand.bottom;
    const LONG highest = band.top;
    int overlap = 0;
    for (const RECT& u : above) {
        if (u.bottom <= highest) continue;
        for (const RECT& l : rects)
            if (l.top < lowestAbove && u.left < l.right && l.left < u.right && u.top < l.bottom && l.top < u.bottom)
                overlap = std::max<int>(overlap, u.bottom - l.top);
    }
    return overlap;
}

// The staff's extent: from what the pagination laying the pages out measured of the system,
// when it is (checked against the system before), else walked.
int StaffExtent(CScore* score, CLine* line, int i, std::vector<RECT>* collector) {
    if (!score || !score->staffExtents) return line->GetStaffExtent(i, collector);
    CStaff* staff = line->GetStaff(i);
    if (!staff) return 0;
    const RECT extent = score->staffExtents->Extent(*line, *staff, collector);
    return i == CLine::kFirstShown ? extent.top : extent.bottom;
}

// A system's record and its staves' records, one after another.
void TakeSystemRecords(CLine& line, std::vector<std::uint8_t>& into) {
    into.assign(line.Bytes(), line.Bytes() + CLine::kSize);
    if (CStaffArray* a = line.GetStaffArray())
        for (int i = 0; i < a->GetCount(); ++i) {
            const std::uint8_t* staff = static_cast<CStaff*>(a->GetAt(i))->Bytes();
            into.insert(into.end(), staff, staff + CStaff::kSize);
        }
}

// Whether the system's record and its staves' records are `held` (TakeSystemRecords).
bool SameSystemRecords(CLine& line, const std::vector<std::uint8_t>& held) {
    CStaffArray* a = line.GetStaffArray();
    const std::size_t staves = a ? std::size_t(a->GetCount()) : 0;
    if (held.size() != std::size_t(CLine::kSize) + staves * std::size_t(CStaff::kSize) ||
        std::memcmp(line.Bytes(), held.data(), CLine::kSize) != 0)
        return false;
    for (std::size_t i = 0; i < staves; ++i)
        if (std::memcmp(static_cast<CStaff*>(a->GetAt(int(i)))->Bytes(), held.data() + CLine::kSize + i * CStaff::kSize,
                        CStaff::kSize) != 0)
            return false;
    return true;
}

}  // namespace

bool CPage::AvoidCollisions(int footLimit) {
    MakeCurrent();
    CScore* score = GetScore();
    if (!score || GetSystemCount() <= 0) return false;
    // The systems whose shifts may decide what stays on the page, or whose beams the shifts
    // move: every one without the extents kept, as their own shifts are measured at once.
    int measured = GetSystemCount();
    if (footLimit != INT_MAX && score->staffExtents) {
        for (int s = 1; s < measured; ++s)
            if (CLine* line = GetLine(s); line && line->GetBottom() > footLimit) measured = s;
        for (int s = measured; s < GetSystemCount(); ++s) {
            CLine* line = GetLine(s);
            const int n = line && line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
            bool beams = false;
            for (int t = 0; t < n && !beams; ++t) beams = score->staffExtents->HoldsCrossStaffBeams(*line, t);
            if (beams) {
                measured = GetSystemCount();
                break;
            }
        }
    }
    // The rectangles of the staff above and of this one: those the pagination keeps, looked at
    // where it keeps them, or (the page's texts, a walk without the kept measures) in a room
    // of their own, the two rooms taken in turn.
    std::vector<RECT> aboveRoom, room;
    PageTextExtent(&aboveRoom, true);
    StaffExtents::Rects above, rects;
    bool aboveKept = false;
    // The band of the rectangles above and of this staff's (each staff's extent where it is
    // measured here: the rectangles are not walked again for it).
    Band aboveBand = BandOf(aboveRoom), band;
    struct Shift {
        int system;
        int staff;
        bool firstShown;
        int overlap;
    };
    std::vector<Shift> shifts;
    for (int s = 0; s < measured; ++s) {
        CLine* line = GetLine(s);
        if (!line) break;
        const int n = line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
        const int firstShown = line->GetFirstShownStaff();
        if (score->staffExtents) score->staffExtents->Check(*line);
        for (int i = 0; i < n; ++i) {
            if (!line->GetStaff(i)->IsShown()) continue;
            bool kept = false;
            if (score->staffExtents) {
                const RECT extent = score->staffExtents->Extent(*line, *line->GetStaff(i), rects, room);
                kept = !rects.InRoom();
                band = Band{extent.top, extent.bottom};
            } else {
                room.clear();
                const RECT extent = line->MeasureStaffExtent(*line->GetStaff(i), &room);
                band = Band{extent.top, extent.bottom};
            }
            int overlap = 0;
            if (aboveKept) overlap = kept ? LargestOverlap(above, aboveBand, rects, band) : LargestOverlap(above, aboveBand, room, band);
            else overlap = kept ? LargestOverlap(aboveRoom, aboveBand, rects, band) : LargestOverlap(aboveRoom, aboveBand, room, band);
            if (overlap > 0) shifts.push_back({s, i, i == firstShown, overlap});
            std::swap(above, rects);
            std::swap(aboveRoom, room);
            aboveKept = kept;
            aboveBand = band;
        }
    }
    for (const Shift& shift : shifts) {
        CLine* line = GetLine(shift.system);
        const int d = ViewToTwentieths(shift.overlap);
        if (shift.firstShown)
            line->SetTopOffset(line->GetTopOffset() + d);
        else
            line->SetStaffSpacing(shift.staff, line->GetStaff(shift.staff)->GetSpacing() + d);
        for (int s = shift.system + 1; s < GetSystemCount(); ++s)
            if (CLine* after = GetLine(s)) after->SetTopOffset(after->GetTopOffset() + d);
    }
    // Nothing shifted, and the last system's staves placed where they stood: that system, checked
    // last above with nothing walked since, stands as its check found it (placing a system's
    // staves writes its own record and its staves' records, nothing of its bars), and the page's
    // stretch, which checks it next, may take it as checked then (on a page of one system of 64
    // staves, a quarter of a million instructions less a page).
    CLine* last = score->staffExtents && shifts.empty() ? GetLine(GetSystemCount() - 1) : nullptr;
    if (last && !score->staffExtents->CheckedLastWithoutWalk(*last)) last = nullptr;
    // (In the kept extents' room, taken once: a block taken and given back each page moved what
    // the allocator did for the rest of the layout.)
    std::vector<std::uint8_t>* held = last ? &score->staffExtents->RecordsRoom() : nullptr;
    if (last) TakeSystemRecords(*last, *held);
    for (int s = 0; s < GetSystemCount(); ++s)
        if (CLine* line = GetLine(s)) line->PlaceStaves();
    return last && SameSystemRecords(*last, *held);
}

void CPage::StretchToBottom(bool lastAsChecked) {
    CLine* last = GetLine(GetSystemCount() - 1);
    if (!last) return;
    CScore* score = GetScore();
    if (score && score->staffExtents && !(lastAsChecked && score->staffExtents->CheckedLastWithoutWalk(*last)))
        score->staffExtents->Check(*last);
    const int bottom = StaffExtent(score, last, CLine::kLastShown, nullptr);
    // The notice block stands at the bottom of the printable area, moved by its offset.
    CZelDoc* doc = GetDocument();
    const TitleBlock* notice = doc ? &DocFileShare(doc)->titles[3] : nullptr;
    const int titleOffset = notice ? notice->yOffset : 0;
    const int titleHeight = notice ? ScaleToView(NoticeHeightPass::Of(*notice)) : 0;
    int free = ScaleFromView(GetPrintableRect().bottom + TwentiethsToView(titleOffset) - titleHeight - bottom);
    int step = 20;
    if (free < 1) {
        step = -20;
        free = -free;
    }
    int shown = 0;
    for (int s = 0; s < GetSystemCount(); ++s)
        if (CLine* line = GetLine(s)) shown += line->CountShownStaves();
    if (shown <= 2) return;
    if (shown < 7) free = std::min(free, 36);
    else if (shown < 11) free = std::min(free, 72);
    else if (shown < 16) free = std::min(free, 144);
    // The stretch hands out one unit at a time: each round gives every later system its
    // index in units of top offset and every shown staff with spacing one unit more, until
    // the free room is spent or a round gives nothing. The rounds run on plain numbers here;
    // each system and staff then takes its whole change at once, which moves every record
    // (the cross-staff beams included) exactly as the units one by one would.
    const int systems = GetSystemCount();
    struct StaffRun {
        CLine* line;
        int system;
        int index;
        int original;
        int spacing;  // as the staff holds it, 16-bit
        bool shown;
        int units;
    };
    std::vector<StaffRun> staves;
    std::vector<int> firstStaff(std::size_t(systems) + 1, 0);
    std::vector<CLine*> lines(std::size_t(systems), nullptr);
    int present = 0;
    for (; present < systems; ++present) {
        CLine* line = GetLine(present);
        if (!line) break;
        lines[std::size_t(present)] = line;
        firstStaff[std::size_t(present)] = int(staves.size());
        const int n = line->GetStaffArray() ? line->GetStaffArray()->GetCount() : 0;
        for (int i = 0; i < n; ++i) {
            CStaff* staff = line->GetStaff(i);
            staves.push_back({line, present, i, staff->GetSpacing(), staff->GetSpacing(), staff->IsShown(), 0});
        }
    }
    firstStaff[std::size_t(present)] = int(staves.size());
    std::vector<std::int64_t> ownShift(std::size_t(present), 0), laterShift(std::size_t(present) + 1, 0);
    // No system goes lower than its 16-bit top offset reaches (on a page taller than that): the
    // stretch ends before a unit that would carry the last system, the lowest, past it. The
    // units that move the last system: its own top's and those of the staves of the systems
    // before it.
    const int lastSystem = present - 1;
    const std::int64_t reach =
        step > 0 && present > 0 ? std::int64_t(INT16_MAX) - lines[std::size_t(lastSystem)]->GetTopOffset() : INT64_MAX;
    std::int64_t lastShift = 0;
    // The rounds that give every system and staff its share while the free room holds a whole
    // round are taken at once: a round takes the same units each time until a staff's spacing
    // comes to 0 (it takes no more) or would run past the 16 bits it is held in, so they are
    // counted and given in one. The rounds after them go one by one as below.
    if (free >= 1 && present > 0) {
        int perRound = present * (present - 1) / 2;
        for (const StaffRun& run : staves)
            if (run.shown && run.spacing != 0) ++perRound;
        int rounds = perRound > 0 ? free / perRound : 0;
        int lastPerRound = lastSystem;
        for (const StaffRun& run : staves)
            if (run.system < lastSystem && run.shown && run.spacing != 0) ++lastPerRound;
        if (lastPerRound > 0 && reach / (std::int64_t(step) * lastPerRound) < rounds)
        if (lastPerRound > 0) rounds = int(std::min<std::int64_t>(rounds, std::max<std::int64_t>(0, reach / (std::int64_t(step) * lastPerRound))));
        for (const StaffRun& run : staves) {
            if (rounds <= 0) break;
            if (!run.shown || run.spacing == 0) continue;
            const int last = run.spacing + rounds * step;
            if (last < INT16_MIN || last > INT16_MAX) rounds = 0;
            // The round whose unit brings the spacing to 0 is the last this staff takes.
            else if (run.spacing % step == 0 && -run.spacing / step >= 1) rounds = std::min(rounds, -run.spacing / step);
        }
        if (rounds > 0) {
            lastShift += std::int64_t(step) * lastPerRound * rounds;
            free -= rounds * perRound;
            for (int k = 1; k < present; ++k) ownShift[std::size_t(k)] += std::int64_t(step) * k * rounds;
            for (StaffRun& run : staves) {
                if (!run.shown || run.spacing == 0) continue;
                run.spacing = std::int16_t(run.spacing + rounds * step);
                run.units += rounds;
                laterShift[std::size_t(run.system) + 1] += std::int64_t(step) * rounds;
            }
        }
    }
    for (int before = free + 1; free >= 1 && free != before;) {
        before = free;
        for (int k = 0; k < systems && free >= 1; ++k) {
            if (k >= present) break;
            if (k > 0) {
                if (free < k) break;
                if (k == lastSystem && lastShift + std::int64_t(step) * k > reach) {
                    free = 0;
                    break;
                }
                if (k == lastSystem) lastShift += std::int64_t(step) * k;
                ownShift[std::size_t(k)] += std::int64_t(step) * k;
                free -= k;
            }
            for (int j = firstStaff[std::size_t(k)]; j < firstStaff[std::size_t(k) + 1] && free >= 1; ++j) {
                StaffRun& run = staves[std::size_t(j)];
                if (!run.shown || run.spacing == 0) continue;
                if (k < lastSystem && lastShift + step > reach) {
                    free = 0;
                    break;
                }
                if (k < lastSystem) lastShift += step;
                run.spacing = std::int16_t(run.spacing + step);
                run.units += 1;
                free -= 1;
                laterShift[std::size_t(k) + 1] += step;
            }
        }
    }
    std::int64_t carried = 0;
    for (int k = 0; k < present; ++k) {
        carried += laterShift[std::size_t(k)];
        const std::int64_t shift = ownShift[std::size_t(k)] + carried;
        if (shift != 0) lines[std::size_t(k)]->SetTopOffset(int(lines[std::size_t(k)]->GetTopOffset() + shift));
    }
    for (const StaffRun& run : staves) {
        // The whole change in one: the units it took, each of `step`.
        if (run.units > 0) run.line->SetStaffSpacing(run.index, run.original + run.units * step);
    }
    for (int s = 0; s < GetSystemCount(); ++s)
        if (CLine* line = GetLine(s)) line->PlaceStaves();
}

// --- stored forms ---------------------------------------------------------------------------------

void CPage::WritePage(CChunkStream& s) {
    const RECT paper = GetPaperRect();
    const RECT printable = GetPrintableRect();
    s.BeginChunk(MakeChunkTag("PAGE"), -1);
    s.WriteWord(GetFirstSystem());
    s.WriteWord(GetSystemCount());
    s.WriteWord(rec::Get<std::uint16_t>(this, kColumns));
    s.WriteWord(rec::Get<std::uint16_t>(this, kRows));
    s.WriteCoord(GetGroupGap());
    s.WriteCoord(GetSystemGap());
    s.WriteCoord(GetStaffGap());
    s.WriteWord(rec::Get<std::int16_t>(this, kLayoutWord1));
    s.WriteWord(rec::Get<std::int16_t>(this, kLayoutWord2));
    s.WriteLong(std::uint32_t((printable.left - paper.left) * 4));
    s.WriteLong(std::uint32_t((printable.top - paper.top) * 4));
    s.WriteLong(std::uint32_t((paper.right - printable.right) * 4));
    s.WriteLong(std::uint32_t((paper.bottom - printable.bottom) * 4));
    s.WriteLong(std::uint32_t((paper.right - paper.left) * 4));
    s.WriteLong(std::uint32_t((paper.bottom - paper.top) * 4));
    s.EndChunk(-1);
}

void CPage::ReadPage(CChunkStream& s) {
    Init(nullptr);
    const RECT paper = GetPaperRect();
    const RECT printable = GetPrintableRect();
    // What the page holds now, as the stored fields, so that a short chunk keeps them.
    std::int32_t margins[6] = {(printable.left - paper.left) * 4, (printable.top - paper.top) * 4,
                               (paper.right - printable.right) * 4, (paper.bottom - printable.bottom) * 4,
                               (paper.right - paper.left) * 4, (paper.bottom - paper.top) * 4};
    if (s.BeginReadChunk(MakeChunkTag("PAGE")) > 0) {
        const auto word = [&](int offset) {
            std::int16_t v = rec::Get<std::int16_t>(this, offset);
            s.ReadWordTo(&v);
            rec::Put(this, offset, v);
        };
        const auto coord = [&](int offset) {
            std::int16_t v = rec::Get<std::int16_t>(this, offset);
            s.ReadCoordTo(&v);
            rec::Put(this, offset, v);
        };
        word(kFirstSystem);
        word(kSystemCount);
        word(kColumns);
        word(kRows);
        coord(kGroupGap);
        coord(kSystemGap);
        coord(kStaffGap);
        word(kLayoutWord1);
        word(kLayoutWord2);
        s.ReadLongs(margins, 6);
    }
    s.EndReadChunk();
    RECT p;
    p.left = -(margins[0] / 4);
    p.top = -(margins[1] / 4);
    p.right = p.left + margins[4] / 4;
    p.bottom = p.top + margins[5] / 4;
    SetPaperRect(p);
    SetPrintableRect({0, 0, p.right - margins[2] / 4, p.bottom - margins[3] / 4});
}

// --- behaviour ------------------------------------------------------------------------------------

const PageBehaviour& PageBehaviour::Instance() {
    static const PageBehaviour behaviour;
    return behaviour;
}

RECT* PageBehaviour::GetBounds(CScoreItem& item, RECT* rect) const {
    *rect = static_cast<CPage&>(item).GetPaperRect();
    return rect;
}

void PageBehaviour::Invalidate(CScoreItem& item) const {
    auto& page = static_cast<CPage&>(item);
    if (CZelDoc* doc = page.GetDocument()) DocAddDirtyRect(doc, page.GetPaperRect(), page.GetIndex());
}

void PageBehaviour::Read(CScoreItem& item, CChunkStream& stream) const { static_cast<CPage&>(item).ReadPage(stream); }

void PageBehaviour::Write(CScoreItem& item, CChunkStream& stream) const { static_cast<CPage&>(item).WritePage(stream); }
