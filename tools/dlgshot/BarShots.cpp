/*
 * Makes picture files of the program's bars and tool windows, each set up in a frame window built
 * for the one picture. The Shot functions share one path: make the frame, open a score where the
 * window needs one, create and fill the window, pump the messages so that pending painting
 * happens, then save the image. They return 0 when the picture was written and 1 on failure; those
 * that choose a window by name return 2 for a name they don't handle. Pointers to locals that go
 * into longer-lived places, such as the application's main window or the platform globals, are set
 * back to null at the end.
 */
#include "BarShots.h"

#include <cstdio>
#include <memory>

#include "app/StatBar.h"
#include "app/VSTWnd.h"
#include "audio/EngineHost.h"
#include "platform/PlugInRack.h"
#include "chrome/ChordWnd.h"
#include "chrome/GainSlider.h"
#include "chrome/MainToolBar.h"
#include "chrome/MidiDataBox.h"
#include "chrome/StepWnd.h"
#include "chrome/StyleBar.h"
#include "chrome/ToolBox.h"
#include "framework/App.h"
#include "framework/CodePage.h"
#include "framework/ControlBar.h"
#include "framework/DC.h"
#include "model/ChordLib.h"
#include "model/GuitarLib.h"
#include "model/NewScore.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/FileNames.h"
#include "platform/PlatformGlobals.h"
#include "platform/Port.h"
#include "chrome/DebugWnd.h"
#include "sequencer/GraphicWindow.h"
#include "sequencer/PianoRollFrame.h"
#include "app/Transport.h"

namespace {

// The score of the picture: the file, or a new score.
std::unique_ptr<CZelDoc> OpenScore(const std::string& path) {
    // Null means that the file could not be opened or the new score not built. The caller owns the
    // document, so it has to outlive the windows that are given a pointer to it.
    auto doc = std::make_unique<CZelDoc>();
    if (!path.empty()) {
        if (!doc->OnOpenDocument(path.c_str())) return nullptr;
    } else {
        // Building a score needs a current port to measure with, and no window supplies one here,
        // so an information context is pushed for that time. The pop comes before the result is
        // tested, so both outcomes leave the port stack as it was, and before the context goes out
        // of scope.
        CDC measure;
        measure.CreateIC();
        PushPort(&measure);
        NewScoreSettings settings;
        const bool made = BuildNewScore(*doc->GetScore(), settings);
        PopPort();
        if (!made) return nullptr;
    }
    doc->SetCurrentBar(0, false);
    return doc;
}

// The frame belongs to the caller and is only filled in here. Docking is enabled for any side
// before the callers dock their bars in it.
bool MakeFrame(CFrameWnd& frame, int w, int h) {
    if (!frame.Create("Zelmarin")) return false;
    frame.MoveWindow(0, 0, w, h, TRUE);
    frame.EnableDocking(CBRS_ALIGN_ANY);
    frame.ShowWindow(SW_SHOW);
    return true;
}

}  // namespace

// Needs neither an application object nor a score, as the slider stands alone in the frame. Its
// rectangle gives a picture area of 46 by 260 (56 - 10 by 270 - 10).
int ShotFader(const std::string& out) {
    CFrameWnd frame;
    if (!MakeFrame(frame, 120, 320)) return 1;
    CSlider fader;
    if (!fader.Create(&frame, RECT{10, 10, 56, 270}, nullptr)) return 1;
    fw::PumpMessages();
    const bool saved = fader.SaveImage(out);
    frame.DestroyWindow();
    if (!saved) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
    return saved ? 0 : 1;
}

int ShotStatusBar(const std::string& out, const std::string& score) {
    CFrameWnd frame;
    if (!MakeFrame(frame, 820, 90)) return 1;
    auto doc = OpenScore(score);
    if (!doc) {
        std::fprintf(stderr, "dlgshot: cannot open %s\n", score.c_str());
        return 1;
    }
    CStatBar bar;
    if (!bar.Create(&frame)) return 1;
    frame.DockControlBar(&bar);
    fw::PumpMessages();
    // Runs once the bar is docked and the first pump has handled the messages from that. The
    // second pump then handles what the document and the message text set off, so both show in the
    // picture.
    bar.Init();
    bar.SetDocument(doc.get());
    bar.SetMessage("CPU: 12.50 %");
    fw::PumpMessages();
    const bool saved = bar.SaveImage(out);
    // The bar is still alive here and would keep its pointer to the document, so it is detached
    // before the frame is torn down.
    bar.SetDocument(nullptr);
    frame.DestroyWindow();
    if (!saved) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
    return saved ? 0 : 1;
}

int ShotDebugWindow(const std::string& out, const std::string& score) {
    CWinApp app("dlgshot");
    CFrameWnd frame;
    if (!MakeFrame(frame, 900, 600)) return 1;
    app.m_pMainWnd = &frame;
    auto doc = OpenScore(score);
    if (!doc) {
        std::fprintf(stderr, "dlgshot: cannot open %s\n", score.c_str());
        return 1;
    }
    // Starts as failure, so a window that can't be created falls through to the common clean-up
    // and still returns 1.
    int status = 1;
    {
        // The inner scope destroys the window while its parent frame and the document still exist;
        // only then is the frame destroyed.
        CDebugWnd wnd;
        if (wnd.Create(&frame)) {
            wnd.SetDocument(doc.get());
            wnd.ShowBar();
            fw::PumpMessages();
            status = wnd.SaveImage(out) ? 0 : 1;
            if (status) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
        }
    }
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    return status;
}

int ShotStepWindow(const std::string& name, const std::string& out, const std::string& score) {
    if (name != "step" && name != "durations") return 2;
    CWinApp app("dlgshot");
    CFrameWnd frame;
    if (!MakeFrame(frame, 600, 400)) return 1;
    app.m_pMainWnd = &frame;
    // A score that fails to open doesn't end this one: the document is tested before use below,
    // and the window is then shown without one.
    auto doc = OpenScore(score);
    int status = 1;
    {
        // CNoteSize is the base of CStepWnd, so one pointer serves both names. The cast gives null
        // for "durations", which takes the CreateBar path and skips the document and the idle
        // update.
        std::unique_ptr<CNoteSize> wnd(name == "step" ? new CStepWnd : new CNoteSize);
        auto* step = dynamic_cast<CStepWnd*>(wnd.get());
        if (step ? step->Create(&frame) : wnd->CreateBar()) {
            if (step && doc) step->SetDocument(doc.get());
            wnd->Show();
            if (step) step->IdleUpdate();
            fw::PumpMessages();
            wnd->UpdateWindow();
            status = wnd->SaveImage(out) ? 0 : 1;
            if (status) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
        } else {
            std::fprintf(stderr, "dlgshot: the %s window could not be made\n", name.c_str());
        }
    }
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    return status;
}

int ShotChordWindow(const std::string& name, const std::string& out, const std::string& libs) {
    if (name != "chord" && name != "chord:frames") return 2;
    CWinApp app("dlgshot");
    CFrameWnd frame;
    if (!MakeFrame(frame, 600, 400)) return 1;
    app.m_pMainWnd = &frame;
    // The libraries: the files named (chord library, then guitar-frame library, a comma
    // between), else new ones.
    CChordLib chords;
    CGuitarLib frames;
    const std::size_t comma = libs.find(',');
    // With "a.lib,b.lib" the comma is at 5, giving "a.lib" and, from 6 on, "b.lib". Without a
    // comma the whole string names the chord library and the second path is empty; an empty path
    // leaves that library new.
    const std::string paths[2] = {libs.substr(0, comma), comma == std::string::npos ? "" : libs.substr(comma + 1)};
    CLibrary* kinds[2] = {&chords, &frames};
    for (int i = 0; i < 2; ++i) {
        if (paths[i].empty()) continue;
        FileSpec record;
        fw::CopyText(record.path, sizeof record.path, fw::FromUtf8(paths[i].c_str()));
        if (!kinds[i]->Load(record)) {
            std::fprintf(stderr, "dlgshot: the library refuses %s\n", paths[i].c_str());
            return 1;
        }
    }
    // Set only after both files have loaded, so the early return above never leaves the globals
    // pointing at these locals.
    g_platform.chordLib = &chords;
    g_platform.guitarLib = &frames;
    // A new score, as the program has one open (its making applies the preferences' colours).
    auto doc = OpenScore("");
    int status = 1;
    {
        CChordWnd wnd;
        if (wnd.Create(&frame)) {
            wnd.SetDocument(doc.get());
            wnd.Show();
            wnd.SetMode(name == "chord:frames");
            fw::PumpMessages();
            wnd.UpdateWindow();
            status = wnd.SaveImage(out) ? 0 : 1;
            if (status) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
        } else {
            std::fprintf(stderr, "dlgshot: the chord window could not be made\n");
        }
    }
    // Both libraries are locals, so the globals must let go of them before the function returns,
    // and after the chord window is gone.
    g_platform.chordLib = nullptr;
    g_platform.guitarLib = nullptr;
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    return status;
}

int ShotGraphicWindow(const std::string& out, const std::string& score) {
    CWinApp app("dlgshot");
    CFrameWnd frame;
    if (!MakeFrame(frame, 760, 560)) return 1;
    app.m_pMainWnd = &frame;
    auto doc = OpenScore(score);
    if (!doc) {
        std::fprintf(stderr, "dlgshot: cannot open %s\n", score.c_str());
        return 1;
    }
    int status = 1;
    {
        // The main frame's area, the graphic window in it at its own place.
        CWnd area;
        RECT client;
        frame.GetClientRect(&client);
        GraphicWindow holder;
        // The area is the holder's parent, so it is created first, and the holder isn't tried if
        // that fails. Being declared first, it is also destroyed last.
        if (area.Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, &frame, 0xE900) && holder.Create(&area)) {
            holder.SetTitle(doc.get());
            holder.Show();
            fw::PumpMessages();
            // The picture is of the frame inside the holder, not of the holder itself.
            status = holder.GetFrame()->SaveImage(out) ? 0 : 1;
            if (status) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
        } else {
            std::fprintf(stderr, "dlgshot: the graphic window could not be made\n");
        }
    }
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    return status;
}

int ShotToolWindow(const std::string& name, const std::string& out) {
    const bool isPalette = name.rfind("palette:", 0) == 0;
    // The prefix is 8 characters long, so the name looked up starts right after the colon. A
    // negative index stands for no palette, and the test below rejects it before any window is
    // made.
    const int palette = isPalette ? FindPaletteByName(name.c_str() + 8) : -1;
    if (!(name == "stdtoolbar" || name == "maintoolbar" || name == "stylebar" || name == "databox" || palette >= 0)) {
        if (isPalette) {
            std::fprintf(stderr, "dlgshot: no palette \"%s\"; palettes:", name.c_str() + 8);
            for (int i = 0; i < kPaletteCount; ++i) std::fprintf(stderr, " %s", GetPaletteDef(i).name);
            std::fprintf(stderr, "\n");
        }
        return 2;
    }
    CWinApp app("dlgshot");
    CFrameWnd frame;
    if (!MakeFrame(frame, 900, 600)) return 1;
    app.m_pMainWnd = &frame;
    int status = 1;
    {
        CStdToolBar standard;
        CMainToolBar tools;
        CTransport transport;
        // The main tool bar calls back to have the transport created in the frame it passes. Both
        // bars are made and docked whichever window is pictured.
        if (standard.Create(&frame) && tools.Create(&frame, [&transport](CFrameWnd* f) { return transport.Create(f); })) {
            frame.DockControlBar(&standard);
            frame.DockControlBar(&tools);
            auto doc = OpenScore("");
            tools.SetDocument(doc.get());
            // The default serves "maintoolbar"; the branches below replace it. The pointer only
            // borrows the window, which is either a local or an object reached through its
            // accessor.
            CWnd* shown = &tools;
            if (name == "stdtoolbar") {
                shown = &standard;
            } else if (name == "stylebar") {
                shown = &StyleBarObject();
                StyleBarObject().Show();
            } else if (name == "databox") {
                shown = &MidiDataBoxObject();
                MidiDataBoxObject().Show();
            } else if (palette >= 0) {
                shown = &Palette(palette);
                Palette(palette).Show();
            }
            fw::PumpMessages();
            shown->UpdateWindow();
            status = shown->SaveImage(out) ? 0 : 1;
            if (status) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
            // The document is declared inside this block and dies before the tool bar does, so the
            // bar must drop its pointer here.
            tools.SetDocument(nullptr);
        }
    }
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    return status;
}

namespace {

// The picture's engine: a catalogue of two instruments and an effect, every call answered.
int ShotEngine(int op, fw::audio::EngineWord a1, fw::audio::EngineWord a2, fw::audio::EngineWord a3, fw::audio::EngineWord,
               float, fw::audio::EngineWord) {
    namespace a = fw::audio;
    static const char* names[] = {"GM", "Strings", "Hall"};
    static const char* presets[] = {"Grand Piano", "Bright Piano"};
    switch (op) {
    case a::kOpCountDrivers: *reinterpret_cast<std::int32_t*>(a1) = 0; return 0;
    // Asked in two steps: a null a1 gets the count in a2, otherwise a1 is an array with room for
    // a3 records. With a3 at 2, only "GM" and "Strings" are filled in.
    case a::kOpListPlugIns:
        if (!a1) {
            *reinterpret_cast<std::int32_t*>(a2) = 3;
            return 0;
        }
        for (int i = 0; i < 3 && i < a3; ++i) {
            auto& r = reinterpret_cast<a::PlugInRecord*>(a1)[i];
            r = a::PlugInRecord{};
            r.id = std::uint32_t(i + 1);
            std::snprintf(r.name, sizeof r.name, "%s", names[i]);
            // Records 0 and 1 are instruments, record 2 ("Hall") is the effect.
            r.instrument = i < 2 ? 1 : 0;
        }
        return 0;
    case a::kOpInstrumentPresets:
    case a::kOpEffectPresets: {
        // Here the count is used both ways: it receives 2 when a1 is null, and otherwise tells how
        // many names the array can take. Every plug-in gets the same two presets.
        auto* count = reinterpret_cast<std::int32_t*>(a2);
        if (!a1) {
            *count = 2;
            return 0;
        }
        for (int i = 0; i < 2 && i < *count; ++i)
            std::snprintf(reinterpret_cast<a::PresetName*>(a1)[i].name, 128, "%s", presets[i]);
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

int ShotRackWindow(const std::string& out) {
    CWinApp app("dlgshot");
    CFrameWnd frame;
    if (!MakeFrame(frame, 900, 600)) return 1;
    app.m_pMainWnd = &frame;
    EngineHost::SetEngine(&ShotEngine);
    EngineHost::Start(nullptr);
    fw::audio::PlugInRecord r;
    // Each instrument is added at the current count, that is at the end of the table, and number 0
    // is used twice, so the rack shows one instrument in two slots.
    for (int n : {0, 1, 0})
        if (EngineHost::GetInstrument(n, &r)) PlugInTable::AddInstrument(PlugInTable::GetCount(), r);
    if (EngineHost::GetEffect(0, &r)) PlugInTable::AddEffect(0, r);
    // Slots 1 and 2 come from the additions above, so these calls have to follow them. They give
    // the slots differing states to show.
    PlugInTable::GetSlot(1)->SetMuted(true);
    PlugInTable::GetSlot(2)->SetCurrentPreset(1);
    PlugInTable::SetFaderValue(0, -6.0);
    int status = 1;
    {
        CVSTWnd wnd;
        if (wnd.Create(&frame)) {
            wnd.ShowMeter(0, "CPU: 12.50 %");
            wnd.ShowBar();
            fw::PumpMessages();
            status = wnd.SaveImage(out) ? 0 : 1;
            if (status) std::fprintf(stderr, "dlgshot: cannot write %s\n", out.c_str());
        }
    }
    // The table is emptied while the engine is still running, and after the rack window that
    // displays it has been destroyed.
    PlugInTable::CloseAll();
    EngineHost::Shutdown();
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
    return status;
}
