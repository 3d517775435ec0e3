// The new default score.
#include "model/KeySig.h"
#include "model/NewScore.h"

#include <algorithm>
#include <map>

#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/Page.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreFile.h"
#include "model/ScoreStructure.h"
#include "model/MidiOut.h"
#include "model/ScoreStructureStandIns.h"
#include "platform/Devices.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ScoreDocument.h"
#include <cstring>
#include <string>

namespace {

// Lies outside the channels 0 to 15 that AssignChannels hands out, so it can mark a voice as not
// yet assigned.
constexpr int kNoChannel = 255;

// Bracket kinds: a brace, and the group-continuation run.
constexpr int kBrace = 1;
constexpr int kGroupRun = 127;

// A text of the string table, the English text when the table lacks it.
std::string TableText(unsigned id, const char* fallback) {
    std::string s;
    if (!fw::LoadStringResource(id, s) || s.empty()) s = fallback;
    return s;
}

// Copies a zero-terminated text of at most n bytes into a title block's first line.
void CopyTitle(TitleBlock& block, const char* text, std::size_t n) {
    // The limit is one less than the smaller of source and line, which leaves room for the
    // terminator: a 64-byte setting gives at most 63 bytes. n must be at least 1, since 0 would
    // wrap around in the subtraction.
    const std::size_t len = strnlen(text, std::min<std::size_t>(n, TitleLine::kTextSize) - 1);
    // Clearing the whole line first supplies the terminator and leaves nothing of a longer old
    // text behind the new one.
    std::memset(block.lines[0].text, 0, sizeof block.lines[0].text);
    std::memcpy(block.lines[0].text, text, len);
}

// Gives track 0 the preferences' default output port ("Default Device") when that port is
// available.
void UseDefaultPort(CScore& score) {
    const int port = g_preferences.Word(Preferences::kDefaultDevice);
    if (GetMidiOutPorts()->IsPortAvailable(port)) score.GetTrack(0)->SetDevice(port);
}

}  // namespace

// Sizes the arrays, fills tracks, pages, bars and systems, then reflows and spaces. Pages come
// before systems because each system is initialised with its page. A score that already has bars
// is left as it is and reported as success. A failure further down returns at once with what was
// built so far.
bool CScore::BuildSkeleton(int barsWanted, int tracksWanted) {
    const int P = std::max(1, DocBarsPerSystem(document));
    const int Q = std::max(1, DocSystemsPerPage(document));
    if (barsWanted < 1 || tracksWanted < 1 || tracksWanted > kMaxTracks) return false;
    // More than one system's worth is cut down to full systems: with 5 bars to a system, 32 bars
    // become 30 in 6 systems, while 3 bars stay 3 in one short system.
    if (barsWanted > P) barsWanted -= barsWanted % P;
    if (barCount != 0) return true;
    int systems = std::max(1, barsWanted / P);
    if (barsWanted > P && barsWanted % P != 0) ++systems;
    // Aims at twelve staves to a page, within the document's limit of systems: 2 tracks give 12 /
    // 2 = 6 systems, or Q if that is smaller. Above 12 tracks the division gives 0 and is raised
    // to 1.
    const int S = std::max(1, std::min(std::max(1, 12 / tracksWanted), Q));
    // With 8 systems at 6 to a page the division gives 1 and the remainder adds a second page.
    int pagesWanted = std::max(1, systems / S);
    if (systems > S && systems % S != 0) ++pagesWanted;
    if (!tracks->SetSize(tracksWanted) || !bars->SetSize(barsWanted) || !lines->SetSize(systems) ||
        !pages->SetSize(pagesWanted))
        return false;
    barCount = std::int16_t(barsWanted);
    trackCount = std::int16_t(tracksWanted);
    lineCount = std::int16_t(systems);
    pageCount = std::int16_t(pagesWanted);
    singleTrack = tracksWanted == 1 ? 1 : 0;
    for (int t = 0; t < tracksWanted; ++t) {
        auto* track = GetTrack(t);
        track->Init(0, (tracksWanted > 1 && t == tracksWanted - 1) ? 1 : 0, 1984);
        CTrkBarArray* a = GetTrkBarArray(t);
        for (int b = 0; b < barsWanted; ++b)
            if (!InsertTrkBar(t, b)) return false;
        if (a->GetCount() != barsWanted) return false;
    }
    for (int p = 0; p < pagesWanted; ++p) {
        CPage* page = GetPage(p);
        page->Init(this);
        page->SetIndex(p);
        page->SetFirstSystem(p * S);
        // The last page takes the remainder: 8 systems at 6 to a page give 6 and 2. A remainder of
        // 0 means a full last page.
        const int rest = systems % S;
        page->SetSystemCount(p == pagesWanted - 1 && rest != 0 ? rest : std::min(S, systems - p * S));
    }
    for (int b = 0; b < barsWanted; ++b) {
        CBar* bar = GetBar(b);
        if (!bar->GetItemArray() && !bar->SetDefaults()) return false;
        bar->SetLine(this, std::min(systems - 1, b / P));
    }
    for (int i = 0; i < systems; ++i) {
        CLine* line = GetLine(i);
        line->Init(GetPage(i / S));
        if (!line->GetStaffArray()) return false;
        line->SetIndex(i);
        line->SetBarCount(std::min(P, barsWanted - i * P));
        layout::SetWantedBars(line, P);
        line->SetFirstBarIndex(i * P);
        line->SetFirstBar(this, i * P);
        line->SetPageIndex(i / S);
        line->SetPage(this, i / S);
        for (int t = 0; t < tracksWanted; ++t) {
            if (!line->InsertStaff(t)) return false;
            CStaff* staff = line->GetStaff(t);
            CTrack* track = GetTrack(t);
            // The staff is set from its track's present clef and scale, so a later change of the
            // track has to be carried over again, as BuildNewScore does.
            staff->SetClef(track->GetShownClef());
            staff->SetScale(rec::Get<std::uint8_t>(track, CTrack::kStaffSize));
            staff->SetShown(true);
        }
    }
    Reindex();
    if (!ReflowFromPage(0)) return false;
    Reindex();
    // The first bar carries the score's bar numbering, hidden at the start of the score.
    std::uint8_t buffer[CBarNumber::kSize] = {};
    CBarNumber* number = CBarNumber::Construct(buffer);
    if (!number) return false;
    number->SetFlagsB(std::uint8_t(number->FlagsB() | CBarItem::kHiddenBit));
    if (!GetBar(0)->ReplaceBarNumberItem(number)) return false;
    Reindex();
    for (int p = 0; p < pageCount; ++p) GetPage(p)->SpaceStaves(false);
    for (int s = 0; s < lineCount; ++s) GetLine(s)->Relayout();
    DocLayoutAllPages(document, true);
    return true;
}

// Asks for 16 bars, which BuildSkeleton may cut to whole systems. As that also succeeds on a score
// that has bars, the steps after it then apply to the existing score.
bool CScore::BuildMinimalScore() {
    if (!BuildSkeleton(16, 1)) return false;
    if (CLine* line = GetLine(0)) line->SetTopOffset(DocPageTopSpace(document, 0));
    if (CPage* page = GetPage(0)) page->SpaceStaves(true);
    RecalcBars(false);
    return true;
}

// Works in two passes: the first marks the voices of each track unassigned, the second gives each
// track still unassigned a channel and hands it on to later tracks of the same instrument number.
// Instruments and devices must therefore be set before the call.
void AssignChannels(CScore& score) {
    const int n = score.GetTrackCount();
    for (int t = 0; t < n; ++t)
        if (CTrack* track = score.GetTrack(t))
            for (int v = 0; v < 8; ++v) track->SetVoiceChannel(v, kNoChannel);
    std::map<int, int> next;
    for (int t = 0; t < n; ++t) {
        CTrack* track = score.GetTrack(t);
        if (!track || track->GetVoiceChannel(0) != kNoChannel) continue;
        const int device = std::max(0, track->GetDevice());
        const int c = next[device];
        // Channel 9 is the General MIDI percussion channel, counted from 0; other tracks take the
        // device's counter, which starts at 0.
        const int channel = track->IsPercussionStaff() ? 9 : c;
        for (int v = 0; v < 8; ++v) track->SetVoiceChannel(v, channel);
        track->SetVoicePatch(-1, track->GetVoicePatch(0), true);
        const int instrument = track->GetInstrument();
        // A two-staff piano ends on one channel this way: the second staff has the same instrument
        // number and is then passed over by the check at the top of the loop.
        for (int u = t + 1; u < n; ++u) {
            CTrack* other = score.GetTrack(u);
            if (other && other->GetInstrument() == instrument && other->GetVoiceChannel(0) == kNoChannel)
                for (int v = 0; v < 8; ++v) other->SetVoiceChannel(v, channel);
        }
        // Steps over 9 and stays at 15: the counter runs 0 to 8, then 10 to 15, so from its
        // sixteenth use on a device it keeps giving 15.
        int advanced = c < 15 ? c + 1 : 15;
        if (advanced == 9) advanced = 10;
        next[device] = advanced;
    }
}

// The order matters: the arrangement sets up the tracks, the systems are set from them, the
// settings go into the bars, and the channels follow from the final instruments and devices. False
// also comes for an arrangement outside 0 to 4 and, except for 4, for a score that already has
// bars. After a failed instrument template the score already holds its skeleton.
bool BuildNewScore(CScore& score, const NewScoreSettings& settings, ScoreFileDoc* doc) {
    const int arrangement = settings.arrangement;
    if (arrangement < 0 || arrangement > 4) return false;
    if (arrangement != 4 && score.GetBarCount() != 0) return false;  // a new score starts empty
    switch (arrangement) {
        case 0:
            if (!score.BuildSkeleton(32, 1)) return false;
            // Choice 0 keeps the plain staff, 1 sets the track up again, and from 2 on the choice
            // less 2 is the template's index, so 5 applies template 3.
            if (settings.singleStaffChoice == 1) score.GetTrack(0)->Init(0, 1, 1984);
            // An instrument template that cannot be applied fails the build rather than
            // leaving a plain staff in its place.
            if (settings.singleStaffChoice >= 2 &&
                !ApplyInstrumentTemplate(settings.singleStaffChoice - 2, score.GetTrack(0)))
                return false;
            break;
        case 1:
            if (!score.BuildSkeleton(32, 2)) return false;
            for (int t = 0; t < 2; ++t) {
                for (int v = 0; v < 8; ++v) score.GetTrack(t)->SetVoiceProgram(v, 0, false);
                score.GetTrack(t)->SetInstrument(0);
            }
            score.GetTrack(0)->SetName(TableText(10200, "Piano").c_str());
            score.GetTrack(0)->SetAbbreviation(TableText(10201, "Pn.").c_str());
            score.GetTrack(0)->SetTrackFlags(std::uint8_t(score.GetTrack(0)->GetTrackFlags() | 1));
            break;
        case 2: {
            if (!score.BuildSkeleton(24, 3)) return false;
            score.GetTrack(1)->Init(0, 0, 1984);
            // The voice has another instrument number than the two piano staves, so AssignChannels
            // lets the piano staves share a channel without the voice.
            const int programs[3] = {54, 0, 0};
            for (int t = 0; t < 3; ++t) {
                for (int v = 0; v < 8; ++v) score.GetTrack(t)->SetVoiceProgram(v, programs[t], false);
                score.GetTrack(t)->SetInstrument(programs[t]);
            }
            score.GetTrack(0)->SetName(TableText(10202, "Voice").c_str());
            score.GetTrack(1)->SetName(TableText(10200, "Piano").c_str());
            score.GetTrack(1)->SetAbbreviation(TableText(10201, "Pn.").c_str());
            for (int t = 0; t < 2; ++t)
                score.GetTrack(t)->SetTrackFlags(std::uint8_t(score.GetTrack(t)->GetTrackFlags() | 1));
            UseDefaultPort(score);
            break;
        }
        case 3:
            if (!score.BuildSkeleton(32, 2)) return false;
            score.GetTrack(1)->Init(2, 13, 2016);
            for (int t = 0; t < 2; ++t) {
                for (int v = 0; v < 8; ++v) score.GetTrack(t)->SetVoiceProgram(v, 26, false);
                score.GetTrack(t)->SetInstrument(26);
            }
            // The guitar sounds an octave below its written notes: its voices play 12 lower.
            score.GetTrack(0)->SetVoiceTranspose(-1, -12);
            score.GetTrack(0)->SetHighRange(81);
            score.GetTrack(0)->SetLowRange(40);
            UseDefaultPort(score);
            break;
        default: {
            if (score.GetBarCount() == 0 && !score.BuildSkeleton(32, 1)) return false;
            // The first call fetches the hook and the second pair of parentheses runs it; without
            // a hook the list is empty and the tracks keep their devices.
            const std::vector<int> ports = ChosenOutputPorts() ? ChosenOutputPorts()() : std::vector<int>{};
            if (!ports.empty())
                for (int t = 0; t < score.GetTrackCount(); ++t)
                    if (CTrack* track = score.GetTrack(t); track && !GetMidiOutPorts()->IsPortAvailable(track->GetDevice()))
                        track->SetDevice(ports.front());
            if (CItemArray* items = score.GetBar(0)->GetItemArray())
                for (int i = 0; i < items->GetCount(); ++i) {
                    auto* item = static_cast<CBarItem*>(items->GetAt(i));
                    // The old tempo and key marks are flagged and not taken out, so the count and
                    // indexes of this loop stay valid.
                    if (item && (item->TypeCode() == CTempo::kTypeCode || item->TypeCode() == CKeySig::kTypeCode))
                        item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kRemovedBit));
                }
            break;
        }
    }
    for (int s = 0; s < score.GetLineCount(); ++s) {
        CLine* line = score.GetLine(s);
        if (arrangement == 1) {
            line->SetBracket(kGroupRun, 0, 1, false);
            line->SetBracket(kBrace, 0, 1, false);
        } else if (arrangement == 2) {
            line->SetBracket(kGroupRun, 1, 2, false);
            line->SetBracket(kBrace, 1, 2, false);
        }
        // Init or a template may have changed the tracks after BuildSkeleton set the staves from
        // them, so clef and scale are set again, along with the line mask, which BuildSkeleton
        // does not set. Arrangement 4 leaves the staves as they are.
        if (arrangement != 4) {
            for (int t = 0; t < score.GetTrackCount(); ++t)
                if (CStaff* staff = line->GetStaff(t)) {
                    staff->SetClef(score.GetTrack(t)->GetShownClef());
                    staff->SetLineMask(score.GetTrack(t)->GetLineMask());
                    staff->SetScale(rec::Get<std::uint8_t>(score.GetTrack(t), CTrack::kStaffSize));
                }
            line->UpdateBrackets();
        }
    }
    if (!settings.keepSettings) {
        if (doc) {
            CopyTitle(doc->titles[0], settings.title, sizeof settings.title);
            CopyTitle(doc->titles[2], settings.text3, sizeof settings.text3);
            CopyTitle(doc->titles[3], settings.text4, sizeof settings.text4);
        }
        Meter meter{};
        meter.SetPreset(settings.meterPreset, false);
        meter.Update();
        CBar* first = score.GetBar(0);
        std::uint8_t buffer[CTempo::kSize] = {};
        CTempo* mark = MakeTempoItem(buffer, settings.tempo);
        // The display code plus 1 goes into the high four bits, the flags into the low ones: the
        // default 2 gives 0x30, and 0x36 with both flags set.
        std::uint8_t unit = std::uint8_t(((settings.tempoDisplay + 1) & 0x0F) << 4);
        if (settings.tempoFlagA) unit |= 0x02;
        if (settings.tempoFlagB) unit |= 0x04;
        rec::Put<std::uint8_t>(mark, CTempo::kUnit, unit);
        if (!first->InsertItemSorted(mark)) return false;
        first->SetBarFlag(CBar::kShortBarBit, settings.pickup != 0);
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CBar* bar = score.GetBar(b);
            *bar->GetMeter() = meter;
            bar->MeasureContents();
            bar->Respace();
        }
        if (settings.key != 0)
            for (int t = 0; t < score.GetTrackCount(); ++t)
                if (!score.GetTrkBar(t, 0)->InsertKeySig(0, -1, settings.key, 0, false, 0, false, 0, 0)) return false;
    }
    // Runs once instruments and devices are final; arrangement 4 keeps the channels its tracks
    // have.
    if (arrangement != 4) AssignChannels(score);
    score.Reindex();
    // The staves' clefs and bar 0's marks changed without a recalculation: the next one walks
    // the whole score, not from what an earlier one carried into a later system.
    score.ForgetRecalcStarts();
    if (!settings.keepSettings) {
        score.RecalcBars(false);
        if (arrangement != 4) ScoreFile::AfterLoad(score, doc);
    }
    // Programs, channels and devices may have changed, so the MIDI layer, if there is one, is
    // asked to send its setup again.
    if (MidiLayerExists()) TheMidi().AskSetupResend();
    return true;
}
