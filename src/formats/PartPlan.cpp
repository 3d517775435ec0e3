/*
 * Lists a score's tracks as editable rows and turns those rows into plans for part scores.
 * FromScore fills the list, the drag and set methods edit it in place, and WalkParts reads it from
 * top to bottom, handing a finished PartPlan to its callback for each part score. The rows are
 * tied together by partEnd: a part runs up to and including the next flagged row, and the edits
 * keep the last row flagged. The two path helpers work on strings alone.
 */
#include "formats/PartPlan.h"

#include <algorithm>
#include <cstring>

#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBarWalk.h"
#include "notation/RawNote.h"

namespace parts {

namespace {

constexpr int kBraceKind = 1;
constexpr int kNoteType = 144;

}  // namespace

PartList PartList::FromScore(CScore& score, int currentTrack) {
    PartList list;
    const int count = std::min<int>(score.GetTrackCount(), kMaxRows);
    list.rows.resize(std::size_t(count));
    CLine* first = score.GetLine(0);
    for (int i = 0; i < count; ++i) {
        PartListEntry& row = list.rows[std::size_t(i)];
        row.selected = i == currentTrack ? 1 : 0;
        row.trackIndex = std::uint8_t(i);
        if (CTrack* track = score.GetTrack(i)) {
            char buffer[64] = {};
            track->GetName(buffer, false);
            // At most 31 bytes are copied, so the last byte keeps its initial zero and a longer
            // name is cut but still terminated.
            std::memcpy(row.name, buffer, sizeof row.name - 1);
        }
    }
    // Braced staves of the first system make one part.
    for (int i = 0; i < count && first; ++i) {
        CStaff* staff = first->GetStaff(i);
        if (!staff || staff->GetBracketKind(0) != kBraceKind) continue;
        const int span = staff->GetBracketSpan(0);
        // The span counts the staves below the first, and the last braced row keeps its flag: a
        // brace at row 2 with span 1 clears row 2 alone, so rows 2 and 3 form one part.
        for (int k = i; k <= i + span - 1 && k < count; ++k) list.rows[std::size_t(k)].partEnd = 0;
    }
    // A brace reaching past the listed rows clears the last flag too, so it is set again here.
    if (count > 0) list.rows.back().partEnd = 1;
    return list;
}

int PartList::SelectedCount() const {
    return int(std::count_if(rows.begin(), rows.end(), [](const PartListEntry& e) { return e.selected != 0; }));
}

bool PartList::DragRow(int r, int t, bool alt) {
    const int n = int(rows.size());
    if (r < 0 || r >= n) return false;
    const int tc = std::clamp(t, 0, n - 1);
    // Inside a part, a release on the next row would put the row back where it stands.
    if (t == r + 1 && !rows[std::size_t(r)].partEnd) return false;
    // Tested before the clamped row, which would equal r here: the last row pulled below the list
    // splits from the part above it.
    if (r == n - 1 && t >= n) {
        if (r < 1) return false;
        rows[std::size_t(r - 1)].partEnd = 1;
        return true;
    }
    if (tc == r) {
        if (!alt || r >= n - 1) return false;
        rows[std::size_t(r)].partEnd = rows[std::size_t(r)].partEnd ? 0 : 1;
        return true;
    }
    PartListEntry moved = rows[std::size_t(r)];
    // The row above inherits the part's end; otherwise the rows left behind would run into the
    // next part.
    if (r > 0 && moved.partEnd) rows[std::size_t(r - 1)].partEnd = 1;
    moved.partEnd = 0;
    rows.erase(rows.begin() + r);
    if (tc < r) {
        rows.insert(rows.begin() + tc, moved);
    } else if (t >= n) {
        // Released below the last row: the row ends the list as a part of its own.
        moved.partEnd = 1;
        rows.push_back(moved);
    } else {
        // The erase moved later rows up by one, hence the -1: with r = 1 and t = 3, rows 0 1 2 3
        // become 0 2 1 3, and the moved row joins the part of row 3.
        rows.insert(rows.begin() + (tc - 1), moved);
    }
    return true;
}

void PartList::SetSelected(int r, bool on, bool alt) {
    for (int k = r; k < int(rows.size()) && (k == r || alt); ++k) rows[std::size_t(k)].selected = on ? 1 : 0;
}

void PartList::SetVoicesPerPart(int r, int voices, bool alt) {
    voices = std::clamp(voices, 0, 4);
    for (int k = r; k < int(rows.size()) && (k == r || alt); ++k) rows[std::size_t(k)].voicesPerPart = std::int8_t(voices);
}

void PartList::SetSplit(int r, bool on, bool alt) {
    for (int k = r; k < int(rows.size()) && (k == r || alt); ++k) rows[std::size_t(k)].split = on ? 1 : 0;
}

std::vector<int> PartPlan::Tracks() const {
    // Looks just at the sign of each entry, so the order is that of the source tracks even after
    // rows were dragged.
    std::vector<int> out;
    for (int t = 0; t < kMaxRows; ++t)
        if (trackMap[std::size_t(t)] >= 0) out.push_back(t);
    return out;
}

namespace {

// Whether any track of the part holds a live item of the plan's voice group.
bool GroupHasItems(CScore& score, const PartPlan& plan) {
    const auto inGroup = [&](int voice) { return voice >= 0 && voice < kVoices && plan.voiceMap[std::size_t(voice)] >= 0; };
    for (int t : plan.Tracks()) {
        for (int b = 0; b < score.GetBarCount(); ++b) {
            bool hit = false;
            trkbar::ForEachLiveItem(score.GetTrkBar(t, b), [&](CBarItem* item) {
                // Keeps a later item of the bar from overwriting a match.
                if (hit) return;
                if (plan.splitHeads && item->TypeCode() == kNoteType) {
                    auto* note = ItemCast<CRawNote>(item);
                    for (int h = 0; h < note->GetHeadCount() && !hit; ++h) {
                        // The low four bits give a play voice from 1; 3 means voice index 2.
                        // Outside 1-8 the note's own voice counts, the same rule PartBuilder uses
                        // when it splits chords.
                        const int play = note->Head(h)->Byte(NoteHead::kPlayVoice) & 0x0F;
                        hit = inGroup(play >= 1 && play <= 8 ? play - 1 : item->VoiceField());
                    }
                } else {
                    hit = inGroup(item->VoiceField());
                }
            });
            if (hit) return true;
        }
    }
    return false;
}

// "Flute 1", "Flute 1&2", "Flute 1,2&3", "Flute 1,2,3&4".
std::string GroupName(const std::string& partName, int firstVoice, int voices) {
    std::string name = partName + " ";
    for (int k = 0; k < voices; ++k) {
        if (k > 0) name += k == voices - 1 ? "&" : ",";
        name += std::to_string(firstVoice + k + 1);
    }
    return name;
}

}  // namespace

bool WalkParts(CScore& score, const PartList& list, const std::function<bool(const PartPlan&)>& build) {
    const int rowCount = int(list.rows.size());
    int row = 0;
    int partNumber = 0;
    while (row < rowCount) {
        const int startRow = row;
        PartPlan plan;
        // A new plan's map holds zeros, which would read as place 0 for every track.
        plan.trackMap.fill(-1);
        int count = 0;
        const PartListEntry* first = nullptr;
        for (;;) {
            const PartListEntry& e = list.rows[std::size_t(row)];
            if (e.selected && e.trackIndex < kMaxRows) {
                plan.trackMap[e.trackIndex] = std::int16_t(count++);
                if (!first) first = &e;
            }
            ++row;
            if (e.partEnd || row >= rowCount) break;
        }
        // The row index is already past this part, and a part with nothing selected uses up no
        // number.
        if (count == 0) continue;
        std::string partName = first->name;
        // A namesake anywhere in the list, selected or not, adds the part number: two extracted
        // "Violin" parts numbered 0 and 1 become "Violin#1" and "Violin#2", which keeps their file
        // names apart.
        for (const PartListEntry& e : list.rows)
            if (&e != first && std::strcmp(e.name, first->name) == 0) {
                partName += "#" + std::to_string(partNumber + 1);
                break;
            }
        plan.partNumber = partNumber;
        plan.voicesPerPart = first->voicesPerPart;
        if (plan.voicesPerPart <= 0) {
            plan.voicesPerPart = 0;
            plan.splitHeads = false;
            for (int v = 0; v < kVoices; ++v) plan.voiceMap[std::size_t(v)] = std::int16_t(v);
            plan.firstVoice = 0;
            plan.name = partName;
            if (!build(plan)) return false;
        } else {
            const int v = std::min(plan.voicesPerPart, 4);
            plan.splitHeads = list.rows[std::size_t(startRow)].split != 0;
            for (int firstVoice = 0; firstVoice < kVoices; firstVoice += v) {
                plan.firstVoice = firstVoice;
                // Voices of the group are renumbered from 0: with v = 2 and firstVoice = 2, voices
                // 2 and 3 map to 0 and 1 and the rest to -1.
                for (int x = 0; x < kVoices; ++x)
                    plan.voiceMap[std::size_t(x)] =
                        x >= firstVoice && x < firstVoice + v ? std::int16_t(x - firstVoice) : std::int16_t(-1);
                if (!GroupHasItems(score, plan)) continue;
                plan.name = GroupName(partName, firstVoice, v);
                if (!build(plan)) return false;
            }
        }
        // Counted once per part, so its voice groups share one number.
        ++partNumber;
    }
    return true;
}

std::string PartFilePath(const std::string& basePath, const std::string& name) {
    std::string safe = name;
    // Just the part's name is changed; a slash left in it would point into another folder.
    std::replace(safe.begin(), safe.end(), '/', '-');
    return basePath + "-" + safe + ".zel";
}

std::string BasePathFromChoice(const std::string& chosen) {
    const std::size_t slash = chosen.find_last_of('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string folder = chosen.substr(0, nameAt);
    std::string name = chosen.substr(nameAt);
    // Both cuts take the first match and drop all that follows: "Song-part2.zel" gives "Song".
    if (const std::size_t cut = name.find("-part"); cut != std::string::npos) name.resize(cut);
    if (const std::size_t cut = name.find(".zel"); cut != std::string::npos) name.resize(cut);
    return folder + name;
}

}  // namespace parts
