// Insert and delete track over the score's track insertion and removal.
#include "edit/TrackTask.h"

#include <algorithm>
#include <cstring>

#include "edit/AddTrackDlg.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

namespace {
constexpr int kMessageTooManyTracks = 10012;
constexpr std::uint16_t kTrackFiveLines = 1984;
constexpr int kTrackPercussionChannel = 9;

int StavesOfKind(int kind) { return kind == 7 ? 3 : kind == 6 ? 2 : 1; }

// While the change runs: the score's walks keep each run they name aside through the task (see
// CScore::RunKeeper), and the score has no keeper once it ends, or fails.
class KeeperWhileChanging final : public CScore::RunKeeper {
public:
    KeeperWhileChanging(CScore& score, CTrackTask& task) : score_(score), task_(task) { score_.runKeeper = this; }
    ~KeeperWhileChanging() { score_.runKeeper = nullptr; }
    KeeperWhileChanging(const KeeperWhileChanging&) = delete;
    KeeperWhileChanging& operator=(const KeeperWhileChanging&) = delete;
    void Keep(int track, int bar) override { task_.KeepTrackRun(track, bar); }
    void KeepAll() override { task_.KeepEveryTrackRun(); }

private:
    CScore& score_;
    CTrackTask& task_;
};
}  // namespace

void CTrackTask::BuildTemplate() {
    templateBytes.fill(0);
    CTrack* t = CTrack::Construct(templateBytes.data());
    t->Init(0, 0, kTrackFiveLines);
    // The current track's settings, from its display switches on; never its names.
    if (CTrack* current = score->GetTrack(insertIndex))
        std::memcpy(templateBytes.data() + CTrack::kDisplay, reinterpret_cast<const std::uint8_t*>(current) + CTrack::kDisplay,
                    CTrack::kSize - CTrack::kDisplay);
    for (int v = 0; v < CTrack::kVoices; ++v) t->SetVoiceDefName(v, "");
}

bool CTrackTask::Prepare() {
    if (!score || !document) return false;
    const int command = name;
    insertIndex = std::int16_t(std::clamp<int>(document->location.trackIndex, 0, std::max(0, score->GetTrackCount() - 1)));
    BuildTemplate();
    trackKind = ChosenPaletteButton() ? ChosenPaletteButton()() : 0;
    instrumentIndex = 0;
    dialogShown = 1;
    if (command == kInsertMenu) {
        dialogShown = 0;
        trackKind = 0;
        name = kInsert;
        CAddTrackDlg dlg(*score, Template());
        if (!dlg.RunModal(CAddTrackDlg::kTemplateId)) return false;
        trackKind = dlg.kind;
        instrumentIndex = dlg.staffChoice;
        if (dlg.after) insertIndex = std::int16_t(std::min<int>(insertIndex + 1, score->GetTrackCount()));
    }
    if (trackKind != 4 && trackKind != 5 && trackKind != 6 && trackKind != 7) trackKind = 0;
    return true;
}

void CTrackTask::SetUpNewTracks() {
    const int first = insertIndex;
    const int n = StavesOfKind(trackKind);
    CTrack* track = score->GetTrack(first);
    if (!track) return;
    CTrack& templ = Template();
    // The template's settings, keeping the new track's display switches, lines and first strings.
    std::uint8_t* to = reinterpret_cast<std::uint8_t*>(track);
    std::uint8_t* from = templateBytes.data();
    std::memcpy(from + CTrack::kDisplay, to + CTrack::kDisplay, 8);
    std::memcpy(to + CTrack::kDisplay, from + CTrack::kDisplay, CTrack::kOwner - CTrack::kDisplay);
    std::memcpy(to + CTrack::kMarkTable, from + CTrack::kMarkTable, CTrack::kSize - CTrack::kMarkTable);
    track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() & ~0x04));
    const int port = track->GetDevice();

    switch (trackKind) {
    case 0:
        if (instrumentIndex < 2) {
            // The template's clef: the track's own unless the dialog chose one.
            const int clef = dialogShown == 0 ? templ.GetClef() : track->GetClef();
            track->SetClef(clef);
            track->SetTransposedClef(clef);
        } else {
            ApplyInstrumentTemplate(instrumentIndex - 2, track, &templ);
        }
        break;
    case 4:
        ApplyInstrumentTemplate(kPercussionEntry, track, &templ);
        track->SetStaffKind(1);
        track->SetVoiceChannel(-1, kTrackPercussionChannel);
        track->SetVoiceProgram(-1, -1, false);
        break;
    case 5:
        ApplyInstrumentTemplate(kTablatureEntry, track, &templ);
        if (dialogShown) {
            CTrack* neighbour = first > 0 ? score->GetTrack(first - 1) : score->GetTrack(first + 1);
            if (neighbour) track->SetVoiceChannel(-1, neighbour->GetVoiceChannel(0));
        }
        track->SetVoiceProgram(-1, -1, false);
        break;
    case 6: {
        ApplyInstrumentTemplate(kPianoEntry, track, &templ);
        track->SetVoiceChannel(-1, track->GetVoiceChannel(0));
        // The lower staff plays with the upper one's voices.
        if (CTrack* lower = score->GetTrack(first + 1)) {
            std::memcpy(reinterpret_cast<std::uint8_t*>(lower) + CTrack::kSlots,
                        reinterpret_cast<const std::uint8_t*>(track) + CTrack::kSlots, CTrack::kVoices * CTrack::kSlotSize);
            lower->SetVoiceCount(lower->GetVoiceCount());
        }
        break;
    }
    case 7: {
        track->SetName("Voice");
        track->SetAbbreviation("V.");
        if (CTrack* next = score->GetTrack(first + 1)) {
            next->SetDevice(port);
            ApplyInstrumentTemplate(kPianoEntry, next, &templ);
            next->SetDevice(port);
            const int channel = score->FindFreeChannel(first + 1, port, nullptr);
            if (channel >= 0) next->SetVoiceChannel(-1, channel);
            if (CTrack* lower = score->GetTrack(first + 2)) {
                std::memcpy(reinterpret_cast<std::uint8_t*>(lower) + CTrack::kSlots,
                            reinterpret_cast<const std::uint8_t*>(next) + CTrack::kSlots, CTrack::kVoices * CTrack::kSlotSize);
            }
        }
        break;
    }
    default: break;
    }
    score->NoteDeviceUsed(port);

    // A new staff whose clef the set-up changed has its notes placed for that clef below, which
    // reads the clef and key every system's staff carries from the recalculation: one the
    // insertion left for later is made first, as the insertion would have made it.
    if (barsLeftForRecalc) {
        bool clefChanged = false;
        for (int t = first; t < first + n && !clefChanged; ++t) {
            CTrack* made = score->GetTrack(t);
            for (int s = 0; made && s < score->GetLineCount() && !clefChanged; ++s) {
                CLine* line = score->GetLine(s);
                CStaff* staff = line ? line->GetStaff(t) : nullptr;
                clefChanged = staff && staff->GetClef() != made->GetShownClef();
            }
        }
        if (clefChanged) score->RecalcBars(false);
        barsLeftForRecalc = false;
    }

    // Every system's staves show the new tracks' clefs and lines.
    for (int t = first; t < first + n; ++t) {
        CTrack* made = score->GetTrack(t);
        if (!made) continue;
        for (int s = 0; s < score->GetLineCount(); ++s) {
            CLine* line = score->GetLine(s);
            CStaff* staff = line ? line->GetStaff(t) : nullptr;
            if (!staff) continue;
            staff->SetLineMask(made->GetLineMask());
            const int old = staff->GetClef();
            if (old == made->GetShownClef()) continue;
            staff->SetClef(made->GetShownClef());
            if (CTrkBar* tb = score->GetTrkBar(t, line->GetFirstBarIndex())) tb->RepositionForClef(0, old);
        }
    }
}

bool CTrackTask::Perform() {
    if (!score || !document) return true;
    const int command = name;
    const bool insert = command == kInsert || command == kInsertMenu;
    const int n = insert ? StavesOfKind(trackKind) : -1;
    const int count = score->GetTrackCount();
    if (insert && count + n > kMaxTracks) {
        ShowAlertById(kAlertStop, kMessageTooManyTracks);
        hasSnapshot = 0;
        return true;
    }
    if (!insert && count <= 1) {
        hasSnapshot = 0;
        return true;
    }
    SetLayoutChanged();
    // Every track slot the change reaches: after an insertion the tracks moved up, after a
    // removal the last track's bars moved down a slot.
    const int lastSlot = std::max(count - 1, count - 1 + n);
    // The runs are not copied: the change's walks keep aside those it may write as they come to
    // them, after it only those it rewrote get copies of their own, and the others go back
    // through the exchange with the bars they became (a copy of every run of 64 x 1,000 was a
    // third of the command, and keeping every run aside an eighth). The removed track's runs,
    // which the change frees, are copied before it, and so are the systems' staves, which the
    // change rewrites in every system.
    if (!SaveTracks() || !SavePages() || !SaveLinesWithStaves() || !SaveBarArray() || !SaveTrackBarArrays(0, lastSlot) ||
        (!insert && !SaveRange(insertIndex, 0, insertIndex, score->GetBarCount() - 1)) || !KeepTrackRunsAside(count))
        ThrowOutOfMemory();
    // Everything that can fail for want of memory before the change is taken above. A change
    // that fails midway, or whose runs' copies after it cannot be made, is put back: the runs it
    // rewrote take the bytes kept back in place, in blocks a compaction leaves their size
    // meanwhile, without memory.
    struct RunsPutBackOnFailure {
        CTrackTask& task;
        bool saved = false;
        explicit RunsPutBackOnFailure(CTrackTask& t) : task(t) { ++g_model.runBlocksKept; }
        ~RunsPutBackOnFailure() {
            --g_model.runBlocksKept;
            if (!saved) task.SaveRunsOfMovedTracks(true);
        }
    } keptRuns{*this};
    {
        // The insertion leaves the bars to the recalculation below, after the new tracks'
        // set-up (recalculated in both, every bar was walked twice; the whole passes still
        // recalculate in both): that walk takes what the insertion's walk noted of each run
        // without a clef or key signature instead of reading every run of the score again. The
        // removal's walk over every run notes the runs it leaves as they stand for the walk
        // below the same way.
        const CScore::LayoutRunNotes runNotes(*score);
        const KeeperWhileChanging keeper(*score, *this);
        if (insert) {
            barsLeftForRecalc = !score->wholeScorePasses;
            if (!score->InsertTrack(insertIndex, trackKind, document->location.systemIndex, !barsLeftForRecalc))
                ThrowOutOfMemory();
            SetUpNewTracks();
        } else {
            if (!score->DeleteTrack(insertIndex)) ThrowOutOfMemory();
            if (document->location.trackIndex >= score->GetTrackCount())
                document->location.trackIndex = score->GetTrackCount() - 1;
        }
        // The pages' systems are placed on their pages first (their edges and staves: the
        // recalculation reads neither, and takes each system's space from its staves as the
        // placing does) and justified by the recalculation alone, which measures every system's
        // header and justifies it with its own note of the bars without key signatures: laid
        // out after it, every system was justified twice, the second time to the same bars.
        // Where it comes to every system, the placing leaves the headers to it (nothing in
        // between reads one; measured here too, every header was measured twice).
        document->RecalcPageGeometry(false, false, false, !(!score->wholeScorePasses && score->RecalcMeasuresEverySystem()));
        score->RecalcBars(false);
        document->LayoutViewPanes();
    }
    if (!SaveRunsOfMovedTracks()) ThrowOutOfMemory();
    keptRuns.saved = true;
    document->NotifyWindows(1, CZelDoc::kHintTaskDone);
    return true;
}
