// dlgshot ID OUT.png: opens the dialog with template ID off the screen, filled with default
// data, and writes a picture of it.
// dlgshot --window NAME OUT.png: a picture of one of the program's own windows (controls: a
// sheet of the bar controls in their states; status: the status bar; debug: the debug window;
// graphic: the graphic window on the score;
// stdtoolbar, maintoolbar, stylebar, databox: the tool bars, databox the MIDI data box;
// fader: the gain fader at 0 dB; step, durations: the step-time entry window and the duration
// palette; chord, chord:frames: the chord window in either mode over the libraries CHORDS,FRAMES
// when they follow;
// palette:NAME: a tool palette),
// status, debug and graphic bound to the score file SCORE when one follows; an unknown name lists the
// known ones.
// dlgshot --help: the usage and the dialog templates it can draw.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BarShots.h"
#include "ControlsSheet.h"
#include "dialogs/AboutDlg.h"
#include "app/ImportDlg.h"
#include "app/AppGlobals.h"
#include "app/PrefSheet.h"
#include "framework/UiTest.h"
#include "model/Preferences.h"
#include "platform/FileNames.h"
#include "InstrMgr/HostApp.h"
#include "InstrMgr/InsFile.h"
#include "InstrMgr/InstrDialogs.h"
#include "InstrMgr/InstrTreeDlg.h"
#include "app/NewDocDlg.h"
#include "chrome/TupletDlg.h"
#include "edit/AttributeDlgs.h"
#include "edit/TabDlg.h"
#include "dialogs/TrackDlg.h"
#include "dialogs/TrackPropsDlg.h"
#include "dialogs/BarNumDlg.h"
#include "edit/AddTrackDlg.h"
#include "edit/PasteDlg.h"
#include "edit/MultiBarDlg.h"
#include "edit/KeySigTask.h"
#include "dialogs/CapoDlg.h"
#include "dialogs/ColorDlg.h"
#include "dialogs/MeterDlg.h"
#include "edit/MeterTask.h"
#include "dialogs/OttavaDlg.h"
#include "edit/OptimizeDlg.h"
#include "edit/PageLayoutDlg.h"
#include "edit/PageSizeDlg.h"
#include "edit/RepeatDlg.h"
#include "edit/StemDlg.h"
#include "edit/PerformanceDlgs.h"
#include "edit/ModifyDlgs.h"
#include "model/FindDataDlg.h"
#include "edit/TransposeDlg.h"
#include "edit/RespaceDlg.h"
#include "dialogs/TempoDlg.h"
#include "dialogs/EndingDlg.h"
#include "dialogs/ArticulationDlg.h"
#include "dialogs/CrescDlg.h"
#include "dialogs/DynaDlg.h"
#include "dialogs/ExprDlg.h"
#include "dialogs/ItemPlaybackDlg.h"
#include "edit/PlaybackTask.h"
#include "dialogs/OrnamentDlgs.h"
#include "dialogs/EnclosureDlg.h"
#include "dialogs/GlissDlg.h"
#include "dialogs/BarreDlg.h"
#include "dialogs/HarpDlg.h"
#include "edit/JumperTask.h"
#include "edit/TimeCodeTask.h"
#include "model/ItemFactory.h"
#include "model/Jumper.h"
#include "framework/Resources.h"
#include "framework/Window.h"
#include "model/BarNumber.h"
#include "dialogs/AllotDlg.h"
#include "libraries/AllotLib.h"
#include "dialogs/FontLibDlg.h"
#include "model/GuitarLib.h"
#include "dialogs/ChordDlg.h"
#include "dialogs/GuitarFrameDlg.h"
#include "libraries/FontLib.h"
#include "dialogs/DrumDlg.h"
#include "dialogs/PercDlg.h"
#include "libraries/DrumLib.h"
#include "libraries/InstLib.h"
#include "dialogs/InstLibDlg.h"
#include "model/EngraverDlg.h"
#include "model/EngraverSettings.h"
#include "view/LyricWnd.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/NewScore.h"
#include "model/PlaybackMarks.h"
#include "model/NoteFilterDlg.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "platform/StdDlg.h"
#include "platform/SymbolDlg.h"
#include "view/ExprLibDlg.h"
#include "view/MidiChoosers.h"

namespace {

// The instrument manager's dialogs: two output ports and a small database, its instruments on
// some of the first port's channels.
class ShotHost : public IInstrMgrHostApp {
public:
    int GetOutputPortCount() override { return 2; }
    std::string GetOutputPortName(int index) override { return index == 0 ? "USB MIDI Out" : "Sound Module"; }
    void ShowStatus(const char*, ...) override {}
    void ShowMessage(const char*) override {}
    void OnInstrumentsChanged() override {}
};
struct InstrumentShots {
    ShotHost host;
    instr::InstrumentDatabase db;
    std::vector<std::string> importNames = {"Studio Synth", "Drum Machine", "Piano Module", "String Expander"};
    InstrumentShots() {
        db.SetHost(&host);
        instr::ReadInsText(db, ".Patch Names\n[Synth Sounds]\n0=Warm Pad\n1=Bright Lead\n"
                               ".Note Names\n[Drum Keys]\n36=Kick\n38=Snare\n"
                               ".Instrument Definitions\n[Studio Synth]\nPatch[*]=Synth Sounds\n"
                               "[Drum Machine]\nKey[*,*]=Drum Keys\nDrum[*,*]=1\n[Piano Module]\n");
        db.AssignInstrument(0, 0, db.FindInstrument("Studio Synth"));
        db.AssignInstrument(0, 9, db.FindInstrument("Drum Machine"));
    }
};

// The dialog class of a template, with its default data.
struct Shown {
    // A new score of voice and piano (three tracks) in a document of its own; with `current`
    // renumbered and made the current document.
    CScore& VoiceAndPiano(bool current) {
        RegisterTrackClass();
        RegisterNotationClasses();
        doc = std::make_unique<CZelDoc>();
        NewScoreSettings settings;
        settings.arrangement = 2;
        BuildNewScore(*doc->score, settings);
        if (current) {
            doc->score->Reindex();
            doc->MakeCurrent();
        }
        return *doc->score;
    }
    EngraverSettings engraver;
    SpacingTable spacing = BuiltInSpacingTable();
    MidiImportSettings import;
    alignas(8) std::uint8_t barNumber[CBarNumber::kSize] = {};
    std::unique_ptr<CScore> score;
    std::unique_ptr<CZelDoc> doc;
    alignas(8) std::array<std::uint8_t, CTrack::kSize> track{};
    CKeySigTask keySig;
    int capo[2] = {2, 1};  // the fret and the chord name's mode
    std::uint8_t color = 6;  // palette colour 5
    std::uint16_t shortBar = 0;
    std::int16_t meterRange[2] = {5, 12};
    Meter meter{}, previousMeter{};
    HollywoodStyle hollywood;
    std::int16_t ottava[5] = {0, 1, 0, 1, 1};  // the kind, then the short texts, dashed, brackets, line
    EditGlobals::PageLayoutChoices pageLayout;
    // Three tracks, the second hidden.
    std::int16_t optimiseCount = 1;
    std::uint8_t optimiseAuto = 0, optimiseShown[64] = {1, 0, 1};
    // Staves 8 spaces apart, staff groups 10, groups 12; collisions avoided.
    EditGlobals::RespaceChoices respace{960, 1200, 1440, 0, 1, 0};
    alignas(8) std::uint8_t tempo[CTempo::kSize] = {};
    std::int16_t tempoRange[2] = {5, 12};
    alignas(8) std::uint8_t ending[CEnding::kSize] = {};
    TimeCodeRecord timeCode;
    alignas(8) std::uint8_t jumper[CTextJumper::kSize] = {};
    alignas(8) std::uint8_t harp[CHarpPed::kSize] = {};
    alignas(8) std::uint8_t barre[CBarre::kSize] = {};
    alignas(8) std::uint8_t gliss[CGlissando::kSize] = {};
    // A new text frame's enclosure: gaps of 40 and a pen of 20, shown, for the item alone.
    std::uint8_t enclosure[12] = {0, 0, 0, 0, 0, 0, 40, 0, 40, 0, 20, 0};
    std::uint8_t enclosureShown = 1;
    int enclosureToAll = 0;
    // An end repeat played twice, plain.
    std::uint8_t repeatWinged = 0;
    std::int32_t repeatCount = 2;
    EditGlobals::TransposeChoices transpose;
    std::int16_t stemLength = 14;
    EditGlobals::QuantizeChoices quantize;
    EditGlobals::ModifyChoices modify;
    EditGlobals::ModifyCtrlChoices modifyCtrl;
    FindCriteria find;
    EditGlobals::HumanizeChoices humanize;
    // The playback time dialog's first run; the scale dialog on an item at 100 %.
    EditGlobals::PlaybackTimeChoices playbackTime;
    std::int16_t percent = 100;
    // A bass track's new tablature: four strings, the hand position at the fifth fret of eight.
    CTabDlg::Values tab{{55, 50, 45, 40}, 4, 4, 7, 0, 1};
    EditGlobals::TablatureChoices tabSettings;
    std::unique_ptr<InstrumentShots> instruments = std::make_unique<InstrumentShots>();
    // The symbol chooser on "A" of the first face at 12 points.
    FontRef symbolFont{0, 12, 0, 0};
    std::uint16_t symbolCharacter = 'A';
    // The note filter's first criteria of a run.
    NoteFilterCriteria noteFilter;
    // A forte at velocity 100 played as a velocity on every voice.
    alignas(8) std::uint8_t dynamic[CDynamic::kSize] = {};
    int dynamicScope = 0;
    // A trill by semitones in sixteenths of 60 ticks, slowly faster; a mordent of pattern 1.
    TrillSettings trill{0, 1, 2, 0, 60, 1, 0, {}};
    // A crescendo from p to f over a rising curve, its text "cresc." shown.
    alignas(8) std::uint8_t cresc[CCresc::kSize] = {};
    int crescScope = 0;
    MordentSettings mordent{0, 1, 1, 0, 0, 0, 0, {}};
    // A graphic's playback: it plays 10 ticks late, adds 20 to the velocity and sends
    // controller 64 at 127 at its start.
    CEditPlaybackTask::Playback playback;
    // "rit." over four bars from 120.00 to 90.00, printed with a dashed line.
    ExpressionDef expression{};
    // The symbol-map library with no character mapped.
    CFontLib fontLib;
    // The instrument library's dialog on the built-in instruments.
    std::unique_ptr<CInstLib> instLib;
    // The drum library's dialog on the built-in map with the General MIDI names.
    std::unique_ptr<CDrumLib> drumLib;
    // The expression library's dialog on the built-in expressions, the first two changed.
    std::unique_ptr<CExprLib> exprLib;
    // The guitar library as it starts: one default frame.
    CGuitarLib guitarLib;
    CChordLib chordLib;
    std::unique_ptr<CDialog> dialog;
};

void MakeDialog(UINT id, Shown& s) {
    switch (id) {
    case CEngraverDlg::kTemplateId:
        InitEngraverSettings(s.engraver);
        s.dialog = std::make_unique<CEngraverDlg>(&s.engraver);
        break;
    case CInstLibDlg::kTemplateId: {
        s.instLib = std::make_unique<CInstLib>();
        s.instLib->BuildDefaults();
        auto d = std::make_unique<CInstLibDlg>();
        d->library = s.instLib.get();
        std::snprintf(d->title, sizeof d->title, "Orchestral.lib");
        s.dialog = std::move(d);
        break;
    }
    case CDrumDlg::kTemplateId: {
        s.drumLib = std::make_unique<CDrumLib>();
        s.drumLib->SetDefaultNames();
        auto d = std::make_unique<CDrumDlg>();
        d->library = s.drumLib.get();
        std::snprintf(d->title, sizeof d->title, "GM Drum Map.lib");
        s.dialog = std::move(d);
        break;
    }
    case CExpLibDlg::kTemplateId: {
        s.exprLib = std::make_unique<CExprLib>();
        s.exprLib->AddBuiltIns();
        // The first plays a tempo; the second reaches all tracks, in bold.
        s.exprLib->GetEntry(0)->kind = ExpressionDef::kTempo;
        s.exprLib->GetEntry(1)->flags = 1;
        s.exprLib->GetEntry(1)->font.style = FontRef::kBold;
        auto d = std::make_unique<CExpLibDlg>();
        d->library = s.exprLib.get();
        std::snprintf(d->title, sizeof d->title, "Expressions.lib");
        s.dialog = std::move(d);
        break;
    }
    // A new expression's playback: none, no key switch.
    case CPlayDlg::kTemplateId: s.dialog = std::make_unique<CPlayDlg>(); break;
    case CPercDlg::kTemplateId: {
        // The built-in drum kit's instrument with the drum library's keys in use.
        s.instLib = std::make_unique<CInstLib>();
        s.instLib->BuildDefaults();
        DrumLib().SetDefaultNames();
        auto d = std::make_unique<CPercDlg>();
        for (int i = 0; i < s.instLib->GetCount(); ++i) {
            if (s.instLib->GetInstrument(i)->staffKind != 1) continue;
            s.instLib->FillDrumMap(std::int16_t(i));
            d->instrument = *s.instLib->GetInstrument(i);
            break;
        }
        s.dialog = std::move(d);
        break;
    }
    case CAllotDlg::kTemplateId: {
        auto d = std::make_unique<CAllotDlg>(&s.spacing, true);
        std::snprintf(d->title, sizeof d->title, "Medium Allotments.lib");
        s.dialog = std::move(d);
        break;
    }
    case CFontLibDlg::kTemplateId: {
        auto d = std::make_unique<CFontLibDlg>();
        d->library = &s.fontLib;
        s.dialog = std::move(d);
        break;
    }
    case CGuitarFrameDlg::kTemplateId: {
        auto d = std::make_unique<CGuitarFrameDlg>();
        d->library = &s.guitarLib;
        s.dialog = std::move(d);
        break;
    }
    case CChordDlg::kTemplateId: {
        // The new library, which the chord drawing reads its fonts and spellings from.
        g_platform.chordLib = &s.chordLib;
        auto d = std::make_unique<CChordDlg>();
        d->library = &s.chordLib;
        s.dialog = std::move(d);
        break;
    }
    case CNewDocDlg::kTemplateId: s.dialog = std::make_unique<CNewDocDlg>(); break;
    case CAboutDlg::kTemplateId: s.dialog = std::make_unique<CAboutDlg>(); break;
    // Bank select 0 and a program, the second select blank.
    case CBankDlg::kTemplateId: s.dialog = std::make_unique<CBankDlg>(0x00FF05FFu); break;
    case CTupletDlg::kTemplateId: s.dialog = std::make_unique<CTupletDlg>(); break;
    case CPasteDlg::kTemplateId: s.dialog = std::make_unique<CPasteDlg>(); break;
    // The lyric window with its editor in the placeholder's place.
    case CLyricWnd::kTemplateId: s.dialog = std::make_unique<CLyricWnd>(); break;
    case CBarNumDlg::kTemplateId:
        // A new bar number from bar 1: its defaults (centred, every system, above the staff).
        rec::Put<std::int16_t>(s.barNumber, rec::kSize, std::int16_t(CBarNumber::kSize));
        CBarNumber::Construct(s.barNumber);
        s.dialog = std::make_unique<CBarNumDlg>(s.barNumber, 1, 0);
        break;
    case CMultiBarDlg::kTemplateId: {
        // A new rest of four bars from bar 9, thin ends, its number above the staff and the
        // range of bars below.
        auto dlg = std::make_unique<CMultiBarDlg>();
        dlg->record[CMultiBarDlg::kFillByte] = 80;
        dlg->record[CMultiBarDlg::kFlags] = CMultiBarDlg::kRangeBit;
        rec::Put<std::int16_t>(dlg->record, CMultiBarDlg::kNumberDistance, 240);
        dlg->count = 4;
        dlg->firstNumber = 8;
        dlg->numberFont = FontRef{0, 12, 0, 0};
        dlg->rangeFont = FontRef{0, 10, 0, 0};
        s.dialog = std::move(dlg);
        break;
    }
    case CKeySigDlg::kTemplateId: {
        // One flat from bar 5 to bar 12 of a score of 40 bars.
        s.keySig.first = 4;
        s.keySig.last = 11;
        auto dlg = std::make_unique<CKeySigDlg>(&s.keySig, 40);
        dlg->key = 1;
        s.dialog = std::move(dlg);
        break;
    }
    // The first run on a score of four systems of four bars a page: every box on.
    case CPageLayoutDlg::kTemplateId: s.dialog = std::make_unique<CPageLayoutDlg>(&s.pageLayout, 4, 4); break;
    case CEnclosureDlg::kTemplateId:
        s.dialog = std::make_unique<CEnclosureDlg>(s.enclosure, &s.enclosureShown, &s.enclosureToAll);
        break;
    case CRepeatDlg::kTemplateId:
        s.dialog = std::make_unique<CRepeatDlg>(&s.repeatWinged, &s.repeatCount, true);
        break;
    // The first run: a diatonic octave up.
    case CTransposeDlg::kTemplateId: s.dialog = std::make_unique<CTransposeDlg>(&s.transpose); break;
    case CQuantizeDlg::kTemplateId: s.dialog = std::make_unique<CQuantizeDlg>(&s.quantize); break;
    case CHumanizeDlg::kTemplateId: s.dialog = std::make_unique<CHumanizeDlg>(&s.humanize); break;
    // The first run: a duration set to half a beat.
    case CModifyDlg::kTemplateId: s.dialog = std::make_unique<CModifyDlg>(&s.modify); break;
    case CModifyCtrlDlg::kTemplateId: s.dialog = std::make_unique<CModifyCtrlDlg>(&s.modifyCtrl); break;
    // The first run: the defaults, the eight marks' pictures over their switches.
    case CFindDataDlg::kTemplateId: s.dialog = std::make_unique<CFindDataDlg>(&s.find); break;
    case CStemDlg::kTemplateId: s.dialog = std::make_unique<CStemDlg>(&s.stemLength); break;
    case COffsetDlg::kTemplateId: s.dialog = std::make_unique<COffsetDlg>(&s.playbackTime); break;
    case CPctDlg::kTemplateId: s.dialog = std::make_unique<CPctDlg>(&s.percent); break;
    case CTabDlg::kTemplateId: s.dialog = std::make_unique<CTabDlg>(&s.tab, &s.tabSettings); break;
    case CRespaceDlg::kTemplateId: s.dialog = std::make_unique<CRespaceDlg>(&s.respace); break;
    case CCapoDlg::kTemplateId: s.dialog = std::make_unique<CCapoDlg>(&s.capo[0], &s.capo[1]); break;
    case CColorDlg::kTemplateId: s.dialog = std::make_unique<CColorDlg>(&s.color); break;
    case CMeterDlg::kTemplateId: {
        // 6/8 from bar 5 to bar 12 of a score of 40 bars, after bars of 4/4, in colour 5.
        s.meter.SetPreset(8, false);
        s.meter.Update();
        s.meter.bytes[Meter::kPreset] = 6;
        s.previousMeter.SetPreset(0, false);
        auto dlg = std::make_unique<CMeterDlg>(&s.meter, &s.shortBar, s.meterRange, 40, &s.previousMeter, &s.hollywood);
        dlg->working = s.meter;
        s.dialog = std::move(dlg);
        break;
    }
    case CTempoDlg::kTemplateId:
        // A quarter at 96 with its text "Allegretto" shown, from bar 5 to bar 12 of 40 bars.
        MakeTempoItem(s.tempo, 9600);
        s.tempo[CTempo::kUnit] |= CTempo::kTextShownBit;
        std::memcpy(s.tempo + CTempo::kText, "Allegretto", 10);
        s.dialog = std::make_unique<CTempoDlg>(reinterpret_cast<CTempo*>(s.tempo), s.tempoRange, 40);
        break;
    case CTimeCodeDlg::kTemplateId:
        // Above every system's first bar at 25 frames, from 1:02:03.
        s.timeCode.flags[TimeCodeRecord::kWhere] = 2;
        s.timeCode.frameRate = 1;
        s.timeCode.start = 3723000;
        s.dialog = std::make_unique<CTimeCodeDlg>(&s.timeCode);
        break;
    case CGlissDlg::kTemplateId:
        // A straight glissando of thickness 4 showing "gliss.", played chromatically.
        if (auto* g = static_cast<CGlissando*>(ConstructClass(CGlissando::kType, s.gliss))) {
            g->SetWaveSize(4);
            g->SetShowsText(true);
            g->SetText(CGlissando::kDefaultText);
            s.gliss[CGlissando::kPlayKind] = 1;
        }
        s.dialog = std::make_unique<CGlissDlg>(reinterpret_cast<CGlissando*>(s.gliss));
        break;
    case CBarreDlg::kTemplateId:
        // A half barre at the fifth fret with its end hook, dashed.
        if (auto* b = static_cast<CBarre*>(ConstructClass(CBarre::kType, s.barre))) {
            b->SetFret(5);
            b->SetFraction(3);
            b->SetHook(true);
            b->SetLineStyle(1);
        }
        s.dialog = std::make_unique<CBarreDlg>(reinterpret_cast<CBarre*>(s.barre));
        break;
    case CNoteFilterDlg::kTemplateId: s.dialog = std::make_unique<CNoteFilterDlg>(&s.noteFilter); break;
    case CSymbolDlg::kTemplateId:
        s.dialog = std::make_unique<CSymbolDlg>(&s.symbolFont, &s.symbolCharacter, false);
        break;
    case CHarpDlg::kTemplateId:
        // D flat, B sharp, the others natural, shown as the diagram.
        if (auto* h = static_cast<CHarpPed*>(ConstructClass(CHarpPed::kType, s.harp))) {
            h->SetPedal(0, -1);
            h->SetPedal(2, 1);
        }
        s.dialog = std::make_unique<CHarpDlg>(reinterpret_cast<CHarpPed*>(s.harp));
        break;
    case CJumperDlg::kTemplateId:
        // A "To Coda" in bar 12.
        if (auto* j = static_cast<CJumper*>(ConstructClass(CTextJumper::kType, s.jumper))) {
            j->SetKind(CJumper::kToCoda);
            j->SetText("To Coda #2");
        }
        s.dialog = std::make_unique<CJumperDlg>(s.jumper, 11);
        break;
    case CEndingDlg::kTemplateId:
        // The ending played on passes 1 and 3.
        if (auto* e = static_cast<CJumper*>(ConstructClass(CEnding::kType, s.ending))) {
            e->SetKind(CJumper::kEndingBefore);
            e->SetCount(5);
            e->SetText("1,3.");
        }
        s.dialog = std::make_unique<CEndingDlg>(s.ending);
        break;
    case COttavaDlg::kTemplateId: s.dialog = std::make_unique<COttavaDlg>(&s.ottava[0], &s.ottava[1]); break;
    case CHollywoodDlg::kTemplateId:
        // Four tracks, the first and third showing the signature; lines of 3 pixels.
        s.hollywood.trackCount = 4;
        s.hollywood.trackShown[0] = s.hollywood.trackShown[2] = 1;
        rec::Put<std::int16_t>(s.hollywood.words, 2, 12);
        s.dialog = std::make_unique<CHollywoodDlg>(&s.hollywood);
        break;
    case CImportDlg::kTemplateId: {
        // Three proposed staves of a format 0 file: a melody, a bass part and drums.
        s.import.fileName = "song.mid";
        s.import.format = 0;
        s.import.mapChannels = 1;
        s.import.staffCount = 1;
        MidiImportTrack& t = s.import.entries[0];
        t.trackNumber = 0;
        const int channels[3] = {0, 1, 9}, low[3] = {60, 36, 35}, high[3] = {79, 52, 49}, programs[3] = {73, 33, -1};
        for (int k = 0; k < 3; ++k) {
            MidiChannelStats& c = t.stats[channels[k]];
            c.used = 1;
            c.lowest = std::uint8_t(low[k]);
            c.highest = std::uint8_t(high[k]);
            c.notes = 20;
            c.firstProgram = std::int16_t(programs[k]);
        }
        CMidiImport::ProposeStaves(s.import, false);
        s.dialog = std::make_unique<CImportDlg>(s.import);
        break;
    }
    case COptimizeDlg::kTemplateId: {
        // A new score of voice and piano: three tracks.
        s.dialog = std::make_unique<COptimizeDlg>(s.VoiceAndPiano(false), &s.optimiseCount, &s.optimiseAuto, s.optimiseShown, 3);
        break;
    }
    case CPageSizeDlg::kTemplateId: {
        // A new score of voice and piano on the program's default page.
        s.VoiceAndPiano(true);
        s.dialog = std::make_unique<CPageSizeDlg>(*s.doc);
        break;
    }
    case CTrackDlg::kTemplateId: {
        // The voice of a new score of voice and piano.
        s.VoiceAndPiano(true);
        auto dlg = std::make_unique<CTrackDlg>();
        dlg->SetDocument(s.doc.get());
        s.dialog = std::move(dlg);
        break;
    }
    case CTrackPropertiesDlg::kTemplateId: {
        // The voice of a new score of voice and piano, two of its voices with named sounds.
        CScore& score = s.VoiceAndPiano(true);
        score.GetTrack(0)->SetVoiceDefName(0, "Strings Legato");
        score.GetTrack(0)->SetVoiceDefName(1, "Strings Pizzicato");
        s.dialog = std::make_unique<CTrackPropertiesDlg>(score, 0);
        break;
    }
    case CAddTrackDlg::kTemplateId: {
        // A treble staff made from a new track, for a score of no tracks.
        s.score = std::make_unique<CScore>(nullptr);
        CTrack* t = CTrack::Construct(s.track.data());
        t->Init(0, 0, 1984);
        s.dialog = std::make_unique<CAddTrackDlg>(*s.score, *t);
        break;
    }
    case CAssignInstrumentsDlg::kTemplateId:
        s.dialog = std::make_unique<CAssignInstrumentsDlg>(s.instruments->db, 0, 0);
        break;
    case CInstrumentTreeDlg::kTemplateId:
        s.dialog = std::make_unique<CInstrumentTreeDlg>(s.instruments->db, s.instruments->db.FindInstrument("Studio Synth"));
        break;
    case CImportInstrumentsDlg::kTemplateId:
        s.dialog = std::make_unique<CImportInstrumentsDlg>(s.instruments->importNames);
        break;
    case CBankNumberDlg::kTemplateId: {
        auto bank = std::make_unique<CBankNumberDlg>();
        bank->value = -1;
        s.dialog = std::move(bank);
        break;
    }
    case CPatchNumberDlg::kTemplateId: {
        auto patch = std::make_unique<CPatchNumberDlg>();
        patch->value = -1;
        s.dialog = std::move(patch);
        break;
    }
    case CDynaDlg::kTemplateId:
        if (auto* d = static_cast<CDynamic*>(ConstructClass(CDynamic::kType, s.dynamic))) {
            d->SetMark(7);
            d->SetValue(100);
            d->SetAllVoices(true);
            d->SetController(7);
        }
        s.dialog = std::make_unique<CDynaDlg>(reinterpret_cast<CDynamic*>(s.dynamic), &s.dynamicScope, 0, "");
        break;
    case CCrescDlg::kTemplateId:
        if (auto* h = static_cast<CCresc*>(ConstructClass(CCresc::kType, s.cresc))) {
            const int curve[7] = {50, 60, 70, 80, 90, 100, 110};
            for (int i = 0; i < 7; ++i) h->SetCurveValue(i, curve[i]);
            h->SetTextForm(true);
            std::memcpy(s.cresc + CCresc::kText, "cresc.", 6);
            s.cresc[CCresc::kStartMark] = 3;
            s.cresc[CCresc::kEndMark] = 8;
            h->SetController(7);
        }
        s.dialog = std::make_unique<CCrescDlg>(reinterpret_cast<CCresc*>(s.cresc), &s.crescScope, 0, "");
        break;
    case CEditMarkDlg::kTemplateId: {
        // A voice and piano score's first track's table, its first mark shown.
        s.VoiceAndPiano(true);
        CTrack* track = s.doc->score->GetTrack(0);
        s.dialog = std::make_unique<CEditMarkDlg>(*s.doc->score, *s.doc, &track->MarkTable().Entry(0), -1);
        break;
    }
    case CPlaybackDlg::kTemplateId: {
        s.VoiceAndPiano(true);
        s.playback.sets = 2;
        s.playback.startOffset = 10;
        s.playback.block[CPlaybackDlg::kOptions] = CPlaybackDlg::kVelocityBit;
        rec::Put<std::int16_t>(s.playback.block, CPlaybackDlg::kVelocityWord, 20);
        s.playback.block[CPlaybackDlg::kControllerByte] = 65;
        s.playback.block[CPlaybackDlg::kValueByte] = 127;
        s.dialog = std::make_unique<CPlaybackDlg>(s.playback, *s.doc->score, *s.doc);
        break;
    }
    case CExprDlg::kTemplateId: {
        ExpressionDef& e = s.expression;
        e.kind = ExpressionDef::kTempo;
        e.flags = CExprDlg::kPrintedBit | 2 << 2;
        e.gradualBars = 3;
        e.font = FontRef{0, 12, FontRef::kItalic, 0};
        std::memcpy(e.text, "rit.", 4);
        rec::Put<std::uint16_t>(e.playback, 0, 12000);
        rec::Put<std::uint16_t>(e.playback, 2, 9000);
        s.dialog = std::make_unique<CExprDlg>(e, 0, 0, 0, true, nullptr);
        break;
    }
    case CTrillDlg::kTemplateId: s.dialog = std::make_unique<CTrillDlg>(s.trill, 0, ""); break;
    case CMordentDlg::kTemplateId: s.dialog = std::make_unique<CMordentDlg>(s.mordent, 0, ""); break;
    default: s.dialog = std::make_unique<CStdDlg>(); break;
    }
}

// The usage, then every dialog template the program holds: its id and the comment that names it.
void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: dlgshot ID OUT.png | dlgshot --window NAME OUT.png [SCORE]\ndialog templates:\n");
    for (const UINT id : fw::ListResources("dialogs")) {
        std::string text, name;
        fw::LoadResourceText("dialogs", id, text);
        if (text.rfind("# ", 0) == 0) name = text.substr(2, text.find('\n') - 2);
        std::fprintf(to, "  %u  %s\n", id, name.c_str());
    }
}

}  // namespace

// A page of the preferences sheet: the sheet opened on it over the default preferences.
int ShotPreferencesPage(int index, const char* out) {
    SetUpProgramFolder();
    g_preferences.SetDefaults();
    g_preferences.SetDefaultFonts();
    g_app.prefLastPage = std::int16_t(index);
    fw::uitest::Session session;
    bool saved = false;
    fw::uitest::OnNextModal([&saved, out](CDialog& sheet) {
        fw::PumpMessages();
        sheet.UpdateWindow();
        saved = sheet.SaveImage(out);
    });
    RunPreferencesSheet();
    if (!saved) {
        std::fprintf(stderr, "dlgshot: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int ShowWindowByName(const std::string& name, const char* out, const std::string& score) {
    const char* known[] = {"controls", "status", "debug", "graphic", "stdtoolbar", "maintoolbar", "stylebar",
                           "databox", "fader", "step", "durations", "chord", "chord:frames", "rack",
                           "palette:NAME"};
    if (name == "status") return ShotStatusBar(out, score);
    if (name == "rack") return ShotRackWindow(out);
    if (name == "fader") return ShotFader(out);
    if (name == "graphic") return ShotGraphicWindow(out, score);
    if (const int shot = ShotToolWindow(name, out); shot != 2) return shot;
    if (name == "debug") return ShotDebugWindow(out, score);
    if (const int shot = ShotStepWindow(name, out, score); shot != 2) return shot;
    if (const int shot = ShotChordWindow(name, out, score); shot != 2) return shot;
    if (name != known[0]) {
        std::fprintf(stderr, "dlgshot: no window \"%s\"; known windows:", name.c_str());
        for (const char* k : known) std::fprintf(stderr, " %s", k);
        std::fprintf(stderr, "\n");
        return 2;
    }
    ControlsSheet sheet;
    if (!sheet.Create()) {
        std::fprintf(stderr, "dlgshot: the controls sheet could not be made\n");
        return 1;
    }
    if (!sheet.Save(out)) {
        std::fprintf(stderr, "dlgshot: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (argc < 3 || (first == "--window" && argc < 4)) {
        PrintUsage(stderr);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::string(argv[1]) == "--window") {
        InitDrawing();
        return ShowWindowByName(argv[2], argv[3], argc > 4 ? argv[4] : "");
    }
    const UINT id = UINT(std::strtoul(argv[1], nullptr, 10));
    InitDrawing();
    if (const UINT* page = std::find(std::begin(CPrefPage::kTemplates), std::end(CPrefPage::kTemplates), id);
        page != std::end(CPrefPage::kTemplates))
        return ShotPreferencesPage(int(page - std::begin(CPrefPage::kTemplates)), argv[2]);
    Shown shown;
    MakeDialog(id, shown);
    if (!shown.dialog->Create(id, nullptr)) {
        std::fprintf(stderr, "dlgshot: no dialog template %u\n", id);
        return 1;
    }
    shown.dialog->ShowWindow(SW_SHOW);
    fw::PumpMessages();
    shown.dialog->UpdateWindow();
    if (!shown.dialog->SaveImage(argv[2])) {
        std::fprintf(stderr, "dlgshot: cannot write %s\n", argv[2]);
        return 1;
    }
    shown.dialog->DestroyWindow();
    return 0;
}
