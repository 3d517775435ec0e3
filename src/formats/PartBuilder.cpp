#include "formats/PartBuilder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "framework/CodePage.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "formats/ImportRun.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/Meter.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarWalk.h"
#include "model/ZelDoc.h"
#include "notation/NoteBase.h"
#include "notation/RawNote.h"
#include "platform/FontRef.h"

namespace parts {

namespace {

// The bounds kept per document for the run after (they are not part of the score file).
std::map<const CZelDoc*, RestBounds>& KeptBounds() {
    static std::map<const CZelDoc*, RestBounds> kept;
    return kept;
}
void ResetKeptBounds() { KeptBounds().clear(); }
[[maybe_unused]] const bool keptBoundsReset = fw::RegisterGlobalsReset(&ResetKeptBounds);

constexpr std::uint8_t kShowsMeterBit = 0x04;
constexpr std::uint8_t kFillsVoicesBit = 0x20;
constexpr std::uint8_t kNoLaterClefBit = 0x80;
constexpr std::uint8_t kAbbreviationShownBit = 0x02;
constexpr int kNoBracket = 0;
constexpr int kBracketPlaceholder = 7;
constexpr int kTempoType = 28;
constexpr int kPartLeastReducePercent = 10, kPartFullSizePercent = 100;
constexpr std::int16_t kPartBarNumberYOffset = -360;
constexpr std::uint16_t kPartBarNumberPoints = 10;
constexpr int kMultiRestType = 39;

// The current document and score of drawing, put back when the part document goes.
struct CurrentDocGuard {
    CZelDoc* doc = g_model.currentDoc;
    ~CurrentDocGuard() {
        if (doc) doc->MakeCurrent();
        else CZelDoc::ClearCurrent();
    }
};

bool FileExists(const std::string& utf8Path) {
    struct stat st{};
    return ::stat(utf8Path.c_str(), &st) == 0;
}

int PlayVoiceOf(CRawNote* note, int head) {
    const int play = note->Head(head)->Byte(NoteHead::kPlayVoice) & 0x0F;
    return play >= 1 && play <= 8 ? play - 1 : note->VoiceField();
}

void SetVoiceField(CBarItem* item, int voice) {
    item->SetFlagsB(std::uint8_t((item->FlagsB() & 0x1F) | ((voice & 7) << CBarItem::kVoiceShift)));
}

// The voices of one part track: heads split by play voice when asked, items of voices the
// part leaves out removed, tempo marks removed (the score-wide ones come back into the first
// track), the kept voices renumbered and their stems set for the part.
void MapVoices(CScore& score, int track, const PartPlan& plan) {
    const auto kept = [&](int voice) { return voice >= 0 && voice < kVoices && plan.voiceMap[std::size_t(voice)] >= 0; };
    CTrack* trackRecord = score.GetTrack(track);
    if (plan.voicesPerPart > 0 && trackRecord) {
        trackRecord->SetDisplaySwitches(std::uint8_t(trackRecord->GetDisplaySwitches() | kFillsVoicesBit));
        if (plan.voicesPerPart == 1) {
            trackRecord->SetVoiceStem(-1, 0);
        } else if (plan.voicesPerPart == 2) {
            trackRecord->SetVoiceStem(0, 1);
            trackRecord->SetVoiceStem(1, 2);
        }
    }
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CTrkBar* tb = score.GetTrkBar(track, b);
        if (!tb) continue;
        // Chords split by play voice first, over the whole bar, so that what hangs on a note
        // takes its voice before every voice is renumbered below.
        if (plan.splitHeads) trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (!item->IsNote()) return;
            auto* note = static_cast<CRawNote*>(item);
            // What hangs on the note (its beam, slurs and lines, tuplets) goes with it.
            LentAttachedList attached;
            note->CollectAttached(tb, attached.get(), CRawNote::kAllHeads);
            for (int h = note->GetHeadCount() - 1; h >= 0 && note->GetHeadCount() > 1; --h)
                if (!kept(PlayVoiceOf(note, h))) note->RemoveHead(h);
            if (note->GetHeadCount() == 1 && !kept(PlayVoiceOf(note, 0))) {
                item->MarkRemoved();
                return;
            }
            // The note takes the voice its first kept head plays in, unless its own is kept.
            if (!kept(item->VoiceField())) SetVoiceField(item, PlayVoiceOf(note, 0));
            // A head's own play voice (1-8) is numbered from the group's first voice, as the
            // voices themselves are below.
            for (int h = 0; h < note->GetHeadCount(); ++h) {
                NoteHead* head = note->Head(h);
                const int play = head->Byte(NoteHead::kPlayVoice) & 0x0F;
                if (play < 1 || play > kVoices || !kept(play - 1)) continue;
                const int rebased = plan.voiceMap[std::size_t(play - 1)] + 1;
                head->SetByte(NoteHead::kPlayVoice,
                              std::uint8_t((head->Byte(NoteHead::kPlayVoice) & 0xF0) | (rebased & 0x0F)));
            }
            for (int k = 0; k < attached->count; ++k) {
                CBarItem* record = attached->items[k];
                if (!record || !record->IsAlive()) continue;
                SetVoiceField(record, item->VoiceField());
                record->SetFlagsA(std::uint8_t(record->FlagsA() | CBarItem::kRelayoutBit));
            }
        });
        trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
            if (item->TypeCode() == kTempoType) {
                item->MarkRemoved();
                return;
            }
            if (!item->IsNoteFamily()) return;
            const int voice = item->VoiceField();
            if (!kept(voice)) {
                item->MarkRemoved();
                return;
            }
            SetVoiceField(item, plan.voiceMap[std::size_t(voice)]);
        });
        tb->Compact();
        if (plan.voicesPerPart == 1 || plan.voicesPerPart == 2) {
            trkbar::ForEachLiveItem(tb, [&](CBarItem* item) {
                if (item->IsNote()) static_cast<CRawNote*>(item)->UpdateStem(plan.voicesPerPart == 1 ? 0 : 3, true);
            });
        }
        if (plan.splitHeads) tb->Recalc(0);
    }
}

// The marks that apply to every track (tempo marks, symbols and expressions for all tracks)
// copied from the source's tracks into the part's first track at their own time. Those on a
// track the part keeps stay where they are, all but tempo marks.
bool CopyScoreWideMarks(CScore& source, CScore& part, const PartPlan& plan) {
    bool ok = true;
    for (int t = 0; t < source.GetTrackCount(); ++t) {
        const bool inPart = t < kMaxRows && plan.trackMap[std::size_t(t)] >= 0;
        for (int b = 0; b < source.GetBarCount() && b < part.GetBarCount(); ++b) {
            std::vector<const CBarItem*> marks;
            trkbar::ForEachLiveItem(source.GetTrkBar(t, b), [&](CBarItem* item) {
                if (item->IsTrackItem()) return;
                if (inPart && item->TypeCode() != kTempoType) return;
                marks.push_back(item);
            });
            CTrkBar* target = part.GetTrkBar(0, b);
            for (const CBarItem* mark : marks)
                if (!target || !target->InsertCopy(mark)) ok = false;
        }
    }
    return ok;
}

// Brackets of the part's first system that reach past its last track end at it; a one-track
// part has none.
void FitBrackets(CScore& score) {
    const int tracks = score.GetTrackCount();
    for (int s = 0; s < score.GetLineCount(); ++s) {
        CLine* line = score.GetLine(s);
        for (int i = 0; line && i < line->GetStaffCount(); ++i) {
            CStaff* staff = line->GetStaff(i);
            if (!staff) continue;
            for (int level = 0; level < CStaff::kBracketSlots; ++level) {
                const int kind = staff->GetBracketKind(level);
                if (kind == kNoBracket || kind == kBracketPlaceholder) continue;
                if (tracks == 1) {
                    staff->Bracket(level)[CStaff::kBracketKind] = kNoBracket;
                    staff->SetBracketSpan(level, 0);
                } else if (i + staff->GetBracketSpan(level) > tracks - 1) {
                    staff->SetBracketSpan(level, std::uint8_t(tracks - 1 - i));
                }
            }
        }
    }
}

}  // namespace

int StoredReducePercent() {
    const int stored = g_preferences.Byte(Preferences::kExtractPercentage);
    return stored == 0 ? kPartFullSizePercent : std::clamp(stored, kPartLeastReducePercent, kPartFullSizePercent);
}

bool AskReplaceFile() {
    std::string text;
    fw::LoadStringResource(kReplaceFileString, text);
    return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

RestBounds GetRestBounds(const CZelDoc* doc) {
    const auto it = KeptBounds().find(doc);
    return it == KeptBounds().end() ? RestBounds{} : it->second;
}

void SetRestBounds(const CZelDoc* doc, RestBounds bounds) { KeptBounds()[doc] = bounds; }

PartBuilder::PartBuilder(CZelDoc& source, const ExtractOptions& options, std::string basePath, ExtractHooks hooks)
    : source(source), options(options), basePath(std::move(basePath)), hooks(std::move(hooks)) {}

PartBuilder::~PartBuilder() = default;

bool PartBuilder::Build(const PartPlan& plan) {
    result = kPartNoMemory;
    failure.clear();
    if (hooks.starting) hooks.starting(plan.name);
    if (!hooks.step()) {
        result = kPartStopped;
        return false;
    }
    CurrentDocGuard guard;
    // The part is built over the main window's client area (a screen context without one), so
    // that its track names are measured for the systems' indents and labels.
    formats::BuildPort port;
    try {
        if (sourceBytes.empty()) sourceBytes = ScoreFile::WriteToBytes(*source.GetScore(), source);
        auto part = std::make_unique<CZelDoc>();
        if (!BuildInto(*part, plan)) return false;
        const std::string path = PartFilePath(basePath, fw::ToUtf8(plan.name));
        if (!Save(*part, path)) return false;
        written.push_back(path);
        result = kPartSaved;
        return true;
    } catch (const std::bad_alloc&) {
        result = kPartNoMemory;
    } catch (const CException&) {
        result = kPartNoMemory;
    }
    return false;
}

bool PartBuilder::BuildInto(CZelDoc& part, const PartPlan& plan) {
    CMemFile file(sourceBytes);
    if (part.ReadNative(file) != CZelDoc::kReadOk) return false;
    // A part is a new document: its own printer settings and page setup (the source's are not
    // taken), at the part's score size below.
    part.TakeNewPageSetup();
    part.MakeCurrent();
    CScore& score = *part.GetScore();
    score.Reindex();
    if (!hooks.step()) {
        result = kPartStopped;
        return false;
    }

    // Tracks: those of the part, in the score's order.
    for (int t = score.GetTrackCount() - 1; t >= 0; --t)
        if (t >= kMaxRows || plan.trackMap[std::size_t(t)] < 0)
            if (!score.DeleteTrack(t)) return false;
    for (int t = 0; t < score.GetTrackCount(); ++t) {
        CTrack* track = score.GetTrack(t);
        std::uint8_t display = std::uint8_t(track->GetDisplaySwitches() | kShowsMeterBit);
        if (t == 0) display = std::uint8_t(display & ~kNoLaterClefBit);
        track->SetDisplaySwitches(display);
        rec::Put(track, CTrack::kStaffSize, std::uint8_t(100));
        track->SetTrackFlags(std::uint8_t(track->GetTrackFlags() & ~kAbbreviationShownBit));
        track->SetLabelOffsets(true, 0, track->GetLabelOffsetY(true));
        track->SetLabelOffsets(false, 0, track->GetLabelOffsetY(false));
    }
    score.singleTrack = score.GetTrackCount() == 1 && !options.leftEdgeBar ? 1 : 0;

    // Systems: no indents but the first system's left one, every staff shown.
    for (int s = 0; s < score.GetLineCount(); ++s) {
        CLine* line = score.GetLine(s);
        if (s > 0) line->SetLeftIndent(0);
        line->SetRightIndent(0);
        for (int i = 0; i < line->GetStaffCount(); ++i)
            if (CStaff* staff = line->GetStaff(i)) staff->SetShown(true);
    }
    FitBrackets(score);

    // Bars: multi-bar rests undone (rebuilt below when asked for); a bar's own bar-number item
    // back at its default place and plain 10-point size; no system-wide time signatures.
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CBar* bar = score.GetBar(b);
        bar->SetMultiRestSpan(0);
        bar->SetBarFlag(CBar::kCoveredBit, false);
        if (CBarItem* own = bar->GetBarNumberItem(true)) {
            rec::Put<std::int16_t>(own, CBarNumber::kXOffset, 0);
            rec::Put<std::int16_t>(own, CBarNumber::kYOffset, kPartBarNumberYOffset);
            FontRef font = rec::Get<FontRef>(own, CBarNumber::kFont);
            font.size = kPartBarNumberPoints;
            font.style = 0;
            rec::Put(own, CBarNumber::kFont, font);
        }
        Meter* meter = bar->GetMeter();
        meter->bytes[Meter::kKindFlags] &= std::uint8_t(~Meter::kKindDisplay);
        meter->bytes[Meter::kDisplayFlags] &= std::uint8_t(~Meter::kPresetFlag);
        meter->Update();
    }
    if (!hooks.step()) {
        result = kPartStopped;
        return false;
    }
    for (int t = 0; t < score.GetTrackCount(); ++t) {
        for (int b = 0; b < score.GetBarCount(); ++b)
            trkbar::ForEachLiveItem(score.GetTrkBar(t, b), [](CBarItem* item) {
                if (item->TypeCode() == kMultiRestType) item->MarkRemoved();
            });
        MapVoices(score, t, plan);
    }
    if (!CopyScoreWideMarks(*source.GetScore(), score, plan)) return false;
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b)
            if (CTrkBar* tb = score.GetTrkBar(t, b)) {
                tb->Compact();
                tb->RecalcAccidentals();
            }

    // A part shows transposing instruments at written pitch.
    if (!score.transposedDisplay) score.ToggleTransposedDisplay();
    score.Reindex();
    score.CheckLyricLines();
    for (int b = 0; b < score.GetBarCount(); ++b)
        if (!score.GetBar(b)->Respace()) return false;
    part.SetScoreSize(options.reducePercent);
    if (options.multiRests) {
        SetRestBounds(&source, {options.restMin, options.restMax});
        if (!score.BuildMultiRests(0, score.GetBarCount(), options.restMin, options.restMax, nullptr)) return false;
    }
    if (!hooks.step()) {
        result = kPartStopped;
        return false;
    }
    part.ResetInsertionPoint();
    score.ApplyEngraverSpacing();
    if (!score.RecalcLayout(0)) return false;
    for (int s = 0; s < score.GetLineCount(); ++s) score.GetLine(s)->Rejustify(false);
    return true;
}

bool PartBuilder::Save(CZelDoc& part, const std::string& path) {
    if (FileExists(path)) {
        if (!overwriteAll) {
            const bool yes = askOverwrite && hooks.askOverwrite();
            askOverwrite = false;
            if (!yes) {
                result = kPartStopped;
                return false;
            }
            overwriteAll = true;
        }
    }
    int osError = 0;
    if (!part.WriteNative(path, &osError)) {
        result = kPartSaveFailed;
        failure = path + ": " + (osError ? std::strerror(osError) : "the file could not be written");
        return false;
    }
    return true;
}

bool ExtractParts(CZelDoc& source, const PartList& list, const ExtractOptions& options, const std::string& basePath,
                  ExtractHooks hooks, std::vector<std::string>* written, std::string* failure) {
    PartBuilder builder(source, options, basePath, std::move(hooks));
    const bool ok = WalkParts(*source.GetScore(), list, [&](const PartPlan& plan) { return builder.Build(plan); });
    if (written) *written = builder.Written();
    if (failure) *failure = builder.Failure();
    return ok;
}

}  // namespace parts
