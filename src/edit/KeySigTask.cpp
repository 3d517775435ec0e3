#include "edit/KeySigTask.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/ColorDlg.h"
#include "edit/Transcriber.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/KeySig.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "platform/Artist.h"
#include "platform/Handles.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/Theory.h"

namespace {
constexpr UINT kMajorString = 3014, kMinorString = 3015;
// The preview staff: five lines this far apart, its clef this far in, the accidentals this far
// apart from this far in, in the music font of this size, each drawn this far below its staff
// position (the glyph's origin lies above its middle).
constexpr int kKeyLineGap = 6, kClefLeft = 8, kAccidentalStep = 7, kFirstAccidental = 34, kKeyGlyphSize = 24, kGlyphDrop = 3;
constexpr int kSharpGlyph = 33, kFlatGlyph = 34;

// The first shown key signature of a track's bar, or null.
CKeySig* FirstShownKey(CTrkBar* tb) {
    CKeySig* found = nullptr;
    trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
        if (!found && item->IsKeySig() && !static_cast<CKeySig*>(item)->IsHiddenKey())
            found = static_cast<CKeySig*>(item);
    });
    return found;
}

// The clef and key every staff starts each system with that holds one of the bars first to last
// (the first bar's system included), system after system, track after track; none when a bar
// has no system or a system lacks a staff.
std::vector<std::uint8_t> SystemStarts(CScore* score, int first, int last) {
    std::vector<std::uint8_t> starts;
    const int tracks = score->GetTrackCount();
    for (int b = first; b <= last; ++b) {
        CBar* bar = score->GetBar(b);
        CLine* line = bar ? bar->GetLine() : nullptr;
        if (!line) return {};
        if (b != first && line->GetFirstBarIndex() != b) continue;
        for (int t = 0; t < tracks; ++t) {
            CStaff* staff = line->GetStaff(t);
            if (!staff) return {};
            starts.push_back(staff->GetClef());
            starts.push_back(staff->GetKey());
        }
    }
    return starts;
}

// Whether a key's respelling may leave the bars `from` to `last` for later, to be respelled
// after the recalculation, bar after bar across the tracks, with what the same change done at
// once gives: none of those bars of a respelled track (`respelled`, by track) holds a key
// signature (the respelling takes it away and goes on from its key, and the recalculation reads
// it), and no bar of any track has a head drawn on another staff. Such a head is read and
// written by the other staff's respelling; a beam or slur of its track that reaches over the bar
// line from the bar before would then read it respelled or not as the tracks are taken in turn
// or bar after bar. The walk does not tell which heads such items reach.
bool RespellingMayBeLeft(CScore* score, int from, int last, const std::vector<std::uint8_t>& respelled) {
    const int tracks = score->GetTrackCount();
    for (int t = 0; t < tracks; ++t) {
        const bool own = respelled[std::size_t(t)] != 0;
        const CScore::TrkBarRow row = score->GetTrkBarRow(t);
        for (int b = from; b <= last; ++b) {
            CTrkBar* tb = row.At(b);
            if (!tb) return false;
            CBarItem* items = tb->GetItems();
            if (!items) continue;
            bool alone = true;
            trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(items), tb->GetRunLength(), [&](CBarItem* item) {
                if (item->IsRemoved()) return true;
                if (item->IsKeySig()) {
                    alone = !own;
                } else if (item->IsNote() || item->IsRawNote()) {
                    for (int h = 0, n = entry::HeadCount(item); h < n && alone; ++h)
                        alone = entry::HeadCross(entry::HeadAt(item, h)) == 0;
                }
                return alone;
            });
            if (!alone) return false;
        }
    }
    return true;
}

// The key a transposing staff shows taken back to the key that sounds.
int Sounding(const CTrack* track, int key) {
    if (!track || !track->IsTransposedDisplay() || track->GetTransposition() == 0) return key;
    return CTheory::GetKeyDegreeStep(key, -track->GetTransposition());
}
}  // namespace

bool CKeySigTask::Prepare() {
    if (!score || !document || score->GetBarCount() <= 0) return false;
    const int count = score->GetBarCount();
    first = std::int16_t(std::clamp<int>(document->location.barIndex, 0, count - 1));
    last = std::int16_t(count - 1);
    int selFirst = 0, selLast = 0;
    const bool selected = document->GetSelectedBarRange(&selFirst, &selLast) && selFirst >= 0 && selFirst < count;
    if (selected) {
        first = std::int16_t(selFirst);
        last = std::int16_t(std::clamp(selLast, selFirst, count - 1));
    }
    const int t = std::clamp<int>(document->location.trackIndex, 0, std::max(0, score->GetTrackCount() - 1));
    int clefThere = 0, keyThere = 0;
    score->GetTrkBar(t, first)->GetClefAndKeyAt(0, &clefThere, &keyThere);
    clef = std::int16_t(clefThere);
    for (int b = first + 1; b < count; ++b)
        if (CKeySig* k = FirstShownKey(score->GetTrkBar(t, b))) {
            keyAfter = k->GetKey();
            if (!selected) last = std::int16_t(b - 1);
            break;
        }
    atBarEnd = 0;
    CKeySigDlg dlg(this, count);
    dlg.firstFill = true;
    return dlg.RunModal(CKeySigDlg::kTemplateId);
}

bool CKeySigTask::Perform() {
    if (!score) return true;
    const int count = score->GetBarCount(), tracks = score->GetTrackCount();
    if (tracks <= 0 || first < 0 || last < first || last >= count) return true;
    auto& c = g_edit.keySig;
    const int current = std::clamp<int>(curTrack, 0, tracks - 1);
    const bool endsEarly = last < count - 1;
    if (endsEarly) {
        int clef = 0, k = 0;
        score->GetTrkBar(current, last + 1)->GetClefAndKeyAt(0, &clef, &k);
        keyAfter = std::uint8_t(k);
    }
    const CTrack* own = score->GetTrack(current);
    const int chosen = Sounding(own, c.chosenKey), after = Sounding(own, keyAfter);
    c.direction = std::int16_t(c.transpose ? (c.up ? 1 : -1) : 0);
    keyChanged = false;
    // Bar after bar, in order, the bars from two pages past the last shown one on are left for
    // the idle turns or the first reader that reaches them (see CScore::FirstBarLeftPending).
    // The respelling of the bars from there to the run's end is left with them when that gives
    // what the change done at once gives (RespellingMayBeLeft): the recalculation reads nothing
    // of those bars that their respelling writes, and their respelling reads nothing of what the
    // recalculation writes but the clef and key their systems start with, which it is given as
    // they stood before the recalculation. Without it, the respelling was three quarters of a
    // key over half of a large score.
    const int end = std::min(last + 1, count - 1) + 1;
    const int leftFrom = std::min(score->FirstBarLeftPending(first), end);
    std::vector<std::uint8_t> respelled(static_cast<std::size_t>(tracks), 0);
    for (int t = c.allStaves ? 0 : current; t < tracks; ++t) {
        respelled[std::size_t(t)] = 1;
        if (!c.allStaves) break;
    }
    const int respellLeft = !atBarEnd && leftFrom > first && leftFrom <= last && !SystemStarts(score, first, last).empty() &&
                                    RespellingMayBeLeft(score, leftFrom, last, respelled)
                                ? leftFrom
                                : last + 1;
    respellLeftFrom = respellLeft <= last ? std::int16_t(respellLeft) : std::int16_t(-1);
    // The bars after the first whose respelling is left are written only by their steps, which
    // save them first: the snapshot copies their runs as the steps reach them, not now (copying
    // every run of the run's bars was two fifths of a key over half of 64 x 1,000, and the first
    // such edit of a process spent three times as long again faulting in the fresh memory of the
    // copies). The first is saved now: the bar before it, done now, may write into it.
    const int saveFirst = std::max(first - 1, 0), saveLast = std::min(last + 1, count - 1);
    if (!(respellLeft <= last ? SaveTrackBarRangeLeavingRuns(0, saveFirst, tracks - 1, saveLast, respellLeft + 1, last)
                              : SaveTrackBarRange(0, saveFirst, tracks - 1, saveLast)))
        ThrowOutOfMemory();
    // A key written at the score's start is also the tracks' own key.
    if (first == 0 && !SaveTracks()) ThrowOutOfMemory();
    // Per track, per bar respelled from the first: 1 where the respelling's accidentals read no
    // other track's heads.
    std::vector<std::vector<std::uint8_t>> ownHeadsOnly(static_cast<std::size_t>(tracks));
    // Per track, the respelling of the bars left (track -1: none).
    std::vector<KeyRespelling> rest(static_cast<std::size_t>(tracks));
    for (int t = c.allStaves ? 0 : current; t < tracks; ++t) {
        CTrkBar* tb = score->GetTrkBar(t, first);
        int clef = 0, before = 0;
        tb->GetClefAndKeyAt(0, &clef, &before);
        if (!atBarEnd && after != chosen && endsEarly)
            if (!score->GetTrkBar(t, last + 1)->InsertKeySig(0, last + 1, after, 0, c.beforeBarline != 0, c.naturals,
                                                             c.courtesy != 0, 0, color))
                ThrowOutOfMemory();
        if (!tb->InsertKeySig(0, last, chosen, c.direction, c.beforeBarline != 0, c.naturals, c.courtesy != 0, atBarEnd,
                              color, &ownHeadsOnly[std::size_t(t)], respellLeft, &rest[std::size_t(t)]))
            ThrowOutOfMemory();
        if (Sounding(score->GetTrack(t), before) != chosen) keyChanged = true;
        if (!c.allStaves) break;
    }
    // The clef and key each staff starts each system of the run with, as the respelling leaves
    // them: a system whose respelling is left starts with the key in force where the new key
    // stands on each respelled track, as the respelling would have written it.
    std::vector<std::uint8_t> startsRespelled = SystemStarts(score, first, last);
    if (respellLeft <= last && !startsRespelled.empty()) {
        std::size_t system = 0;
        for (int b = first; b <= last; ++b) {
            CLine* line = score->GetBar(b)->GetLine();
            if (b != first && line->GetFirstBarIndex() != b) continue;
            if (b >= respellLeft)
                for (int t = 0; t < tracks; ++t)
                    if (rest[std::size_t(t)].track >= 0)
                        startsRespelled[(system * std::size_t(tracks) + std::size_t(t)) * 2 + 1] =
                            std::uint8_t(rest[std::size_t(t)].inForce);
            ++system;
        }
    }
    score->RecalcBarsFromBar(first);
    const std::vector<std::uint8_t> startsRecalculated = SystemStarts(score, first, last);
    // A bar left for later is respelled first, track after track, each under the clef and key
    // its system started with before the recalculation (the recalculation's own are put back
    // after it).
    // Then the accidentals of every bar again, now that every track is respelled and the systems
    // start with the clefs and keys the recalculation gives them. A bar after the first whose
    // respelling read no other track's heads, whose system starts as it did then and whose
    // re-timing changed none of the records its accidentals read has the accidentals its
    // respelling gave it: they are left (on a key signature over half of a large score, an
    // eighth of the operation; the re-timing there rewrites a quarter of the bars and none of
    // their notes).
    const int runFirst = first, runLast = last;
    auto again = [walked = score, runFirst, runLast, tracks, respellLeft, rest = std::move(rest),
                  ownHeadsOnly = std::move(ownHeadsOnly), startsRespelled, startsRecalculated, system = -1,
                  run = std::vector<std::uint8_t>(), save = StepSaver()](int b) mutable {
        // The bar and the next, which its steps may reach, are saved before they are written.
        save(b, b + 1);
        CBar* bar = walked->GetBar(b);
        CLine* line = bar ? bar->GetLine() : nullptr;
        if (b == runFirst || !line || line->GetFirstBarIndex() == b) ++system;
        if (b >= respellLeft && b <= runLast)
            for (int t = 0; t < tracks; ++t) {
                KeyRespelling& r = rest[std::size_t(t)];
                if (r.track < 0 || r.next != b) continue;
                CStaff* staff = line ? line->GetStaff(t) : nullptr;
                const std::size_t start = (std::size_t(system) * std::size_t(tracks) + std::size_t(t)) * 2;
                const std::uint8_t clef = staff ? staff->GetClef() : 0, key = staff ? staff->GetKey() : 0;
                if (staff && start + 1 < startsRespelled.size()) {
                    staff->SetClef(startsRespelled[start]);
                    staff->SetKey(startsRespelled[start + 1]);
                }
                CTrkBar::RespellNextBar(walked, r, &ownHeadsOnly[std::size_t(t)]);
                if (staff) {
                    staff->SetClef(clef);
                    staff->SetKey(key);
                }
            }
        for (int t = 0; t < tracks; ++t) {
            CTrkBar* tb = walked->GetTrkBar(t, b);
            if (!tb) continue;
            tb->SetCurrent();
            const std::vector<std::uint8_t>& own = ownHeadsOnly[std::size_t(t)];
            const std::size_t start = (std::size_t(system) * std::size_t(tracks) + std::size_t(t)) * 2;
            const bool settled = !walked->wholeScorePasses && b > runFirst && b <= runLast &&
                                 std::size_t(b - runFirst) < own.size() && own[std::size_t(b - runFirst)] &&
                                 start + 1 < startsRespelled.size() && startsRespelled.size() == startsRecalculated.size() &&
                                 startsRespelled[start] == startsRecalculated[start] &&
                                 startsRespelled[start + 1] == startsRecalculated[start + 1];
            const std::uint8_t* items = settled && tb->GetItems() ? tb->Block()->Address() : nullptr;
            if (items) run.assign(items, items + tb->GetRunLength());
            tb->RecalcTimes(nullptr, nullptr);
            const bool retimed = !items || !tb->ReadsAccidentalsAs(run.data(), std::uint32_t(run.size()));
            if (!settled || retimed) tb->RecalcAccidentals();
        }
    };
    for (int b = first; b < leftFrom; ++b) again(b);
    if (leftFrom < end) score->LeaveBarsPending(leftFrom, end, std::move(again));
    curBar = first;
    SetLayoutChanged(true);
    return true;
}

int CKeySigDlg::PositionOfKey(int key) {
    if (key <= 0 || key > kMaxPosition) return kCenter;
    return key <= 7 ? kCenter - key : key;
}

int CKeySigDlg::KeyOfPosition(int position) {
    position = std::clamp(position, 0, int(kMaxPosition));
    if (position == kCenter) return 0;
    return position < kCenter ? kCenter - position : position;
}

void CKeySigDlg::KeyName(int key, char* out, std::size_t size) {
    int tonic = 0, minor = 0;
    CTheory::GetKeyTonic(key, tonic, minor);
    std::string major, relative;
    CTheory::FormatSpelledPitch(tonic, key, 0, major);
    CTheory::FormatSpelledPitch(minor, key, 0, relative);
    char majorWord[32] = {}, minorWord[32] = {};
    LoadStringLine(kMajorString, majorWord);
    LoadStringLine(kMinorString, minorWord);
    std::snprintf(out, size, "%s%s/%s%s", major.c_str(), majorWord, relative.c_str(), minorWord);
}

void CKeySigDlg::InitControls() {
    auto& c = g_edit.keySig;
    CScore* score = task ? task->score : nullptr;
    if (firstFill) {
        firstFill = false;
        if (score && task->document) {
            const int t = std::clamp<int>(task->document->location.trackIndex, 0, std::max(0, score->GetTrackCount() - 1));
            const int b = std::clamp<int>(task->document->location.barIndex, 0, std::max(0, score->GetBarCount() - 1));
            if (CKeySig* k = FirstShownKey(score->GetTrkBar(t, b))) {
                key = k->GetKey();
                c.naturals = std::int16_t(k->GetNaturalMode());
                task->atBarEnd = k->GetFlags() > 63 ? 1 : 0;
                task->color = std::uint8_t(k->ColorField());
            }
        }
    }
    drawnKey = key;
    if (task) task->key = key;
    SetScrollRange(kChooser, 0, kMaxPosition);
    CStdDlg::SetScrollPos(kChooser, PositionOfKey(key));
    const int from = task ? task->first + 1 : 1, to = task ? task->last + 1 : barCount;
    SetupNumericField(kFrom, kFormatInteger, std::clamp(from, 1, std::max(1, barCount)), 1, std::max(1, barCount), false);
    SetupNumericField(kTo, kFormatInteger, std::clamp(to, 1, std::max(1, barCount)), 1, std::max(1, barCount), false);
    SetButtonIcon(kToLast, kLastBarIcon);
    SetCheck(kAllStaves, c.allStaves != 0);
    SetCheck(kTranspose, c.transpose != 0);
    SetCheck(kUp, c.up != 0);
    SetCheck(kDown, c.up == 0);
    EnableControl(kUp, c.transpose != 0);
    EnableControl(kDown, c.transpose != 0);
    for (int i = 0; i < 3; ++i) SetCheck(kNoNaturals + i, c.naturals == i);
    SetCheck(kBefore, c.beforeBarline != 0);
    SetCheck(kAfter, c.beforeBarline == 0);
    SetCheck(kCourtesy, c.courtesy != 0);
    SetCheck(kBarEnd, task && task->atBarEnd);
    AddDrawnControl(kPreview, 1);
    AddDrawnControl(kColor, 0);
    ShowName();
}

void CKeySigDlg::SetScrollPos(int id, int pos) {
    if (id != kChooser) {
        CStdDlg::SetScrollPos(id, pos);
        return;
    }
    pos = std::clamp(pos, 0, int(kMaxPosition));
    CStdDlg::SetScrollPos(id, pos);
    const int k = KeyOfPosition(pos);
    if (k == key) return;
    key = std::int16_t(k);
    if (task) task->key = key;
    ShowName();
    if (CWnd* p = GetDlgItem(kPreview)) p->Invalidate();
}

bool CKeySigDlg::OnKey(UINT code, UINT) {
    const int pos = PositionOfKey(key);
    if (code == 30) {
        if (pos > 0) SetScrollPos(kChooser, pos - 1);
        return true;
    }
    if (code == 31) {
        if (pos < kMaxPosition) SetScrollPos(kChooser, pos + 1);
        return true;
    }
    return false;
}

void CKeySigDlg::OnControl(int id) {
    auto& c = g_edit.keySig;
    switch (id) {
    case kAllStaves: c.allStaves = GetCheck(kAllStaves) ? 1 : 0; break;
    case kTranspose:
        c.transpose = GetCheck(kTranspose) ? 1 : 0;
        EnableControl(kUp, c.transpose != 0);
        EnableControl(kDown, c.transpose != 0);
        break;
    case kUp:
    case kDown: c.up = id == kUp ? 1 : 0; break;
    case kNoNaturals:
    case kAllNaturals:
    case kChangedNaturals: c.naturals = std::int16_t(id - kNoNaturals); break;
    case kBefore:
    case kAfter: c.beforeBarline = id == kBefore ? 1 : 0; break;
    case kCourtesy: c.courtesy = GetCheck(kCourtesy) ? 1 : 0; break;
    case kBarEnd:
        if (task) task->atBarEnd = GetCheck(kBarEnd) ? 1 : 0;
        break;
    case kColor:
        if (task) {
            CColorDlg colors(&task->color);
            if (colors.RunModal())
                if (CWnd* w = GetDlgItem(kColor)) w->Invalidate();
        }
        break;
    case kToLast: SetupNumericField(kTo, kFormatInteger, barCount, 1, std::max(1, barCount), false); break;
    case IDOK: {
        c.chosenKey = key;
        for (int field : {int(kFrom), int(kTo)})
            if (const int typed = GetInt(field); typed < 1 || typed > barCount) {
                WarningBeep();
                GotoControl(field);
                CStdDlg::OnControl(field);
                return;
            }
        const int from = GetNumericField(kFrom), to = GetNumericField(kTo);
        if (to < from) {
            WarningBeep();
            SetupNumericField(kTo, kFormatInteger, from, 1, std::max(1, barCount), false);
            GotoControl(kTo);
            CStdDlg::OnControl(kTo);
            return;
        }
        if (task) {
            task->first = std::int16_t(from - 1);
            task->last = std::int16_t(to - 1);
        }
        break;
    }
    default: break;
    }
    CStdDlg::OnControl(id);
}

void CKeySigDlg::ShowName() {
    char name[64] = {};
    KeyName(key, name, sizeof name);
    SetText(kName, name);
}

void CKeySigDlg::DrawControl(int id) {
    CArtist* a = GetArtist();
    if (!a) return;
    RECT r;
    GetControlRect(id, &r);
    if (id == kPreview) {
        DrawPreview();
    } else if (id == kColor) {
        a->FrameRect(r);
        const RECT inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        const int c = task ? task->color : 0;
        a->FillRectColor(inner, c > 0 ? c - 1 : 0);
    } else {
        CStdDlg::DrawControl(id);
    }
}

void CKeySigDlg::DrawPreview() {
    CArtist* a = GetArtist();
    RECT r;
    GetControlRect(kPreview, &r);
    a->EraseRect(r);
    // Staff positions count half spaces up from the middle line.
    const int middle = (r.top + r.bottom) / 2;
    const int top = middle - 2 * kKeyLineGap;
    for (int line = 0; line < 5; ++line) a->Line(r.left + 4, top + line * kKeyLineGap, r.right - 4, top + line * kKeyLineGap);
    const int clef = task ? task->clef : 0;
    a->SetMusicFont(kKeyGlyphSize);
    a->DrawGlyph(r.left + kClefLeft, middle - CTheory::GetClefSymbolPos(clef) * kKeyLineGap / 2, CTheory::GetClefGlyph(clef));
    const int count = CTheory::GetKeyAccidentalCount(key);
    const bool sharps = key >= 8;
    for (int i = 0; i < count && i < 7; ++i) {
        const int position = sharps ? CTheory::GetClefSharpPos(clef, i) : CTheory::GetClefFlatPos(clef, i);
        a->DrawChar(r.left + kFirstAccidental + i * kAccidentalStep, middle - position * kKeyLineGap / 2 + kGlyphDrop,
                    sharps ? kSharpGlyph : kFlatGlyph);
    }
    drawnKey = key;
}
