// zelscript commands of the page panes under the pointer: choose the current tool and its
// note-entry choices, let the pointer rest at a point of the score window's view (the hover:
// what lies there, the pointer's shape and the note-entry preview), click and drag there (or in
// a pane of the graphic window), and list what the clicks sounded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Script.h"
#include "framework/Cursor.h"
#include "framework/Menu.h"
#include "framework/UiTest.h"
#include "model/Bar.h"
#include "model/MidiOut.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "sequencer/ControllerView.h"
#include "sequencer/GraphicWindow.h"
#include "notation/RawNote.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/TimeRulerView.h"
#include "view/PagePane.h"
#include "view/ToolState.h"
#include "view/ViewGlobals.h"
#include "view/ZelView.h"

namespace zelscript {
namespace {

void RunTool(Context& ctx, const Args& args) {
    const char* usage = "ID [sub S] [value V] [button B] [dots D] [tuplet N M] [courtesy 0|1]";
    if (args.empty()) throw ScriptError(std::string("tool ") + usage);
    ToolState t = g_toolState;
    t.tool = std::int16_t(ArgIntIn(args, 0, "ID", 800, 925));
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) throw ScriptError(std::string("tool ") + usage);
        if (a == "sub")
            t.subTool = std::int16_t(ArgIntIn(args, ++i, "sub", 0, 925));
        else if (a == "value")
            t.value = std::int16_t(ArgIntIn(args, ++i, "value", 0, 31));
        else if (a == "button")
            t.button = std::int16_t(ArgIntIn(args, ++i, "button", 0, 999));
        else if (a == "dots")
            t.dots = std::int16_t(ArgIntIn(args, ++i, "dots", 0, 3));
        else if (a == "courtesy")
            t.courtesy = std::uint8_t(ArgIntIn(args, ++i, "courtesy", 0, 1));
        else if (a == "chord" && i + 4 < args.size()) {
            // The chord palette's root, bass (-1 none), key and bass-below choice.
            t.chordRoot = std::int16_t(ArgIntIn(args, ++i, "root", 0, 17));
            t.chordBass = std::int16_t(ArgIntIn(args, ++i, "bass", -1, 17));
            t.chordKey = std::uint16_t(ArgIntIn(args, ++i, "key", 0, 65535));
            t.chordBassBelow = std::uint8_t(ArgIntIn(args, ++i, "below", 0, 1));
        } else if (a == "paren")
            t.chordDisplay = std::uint8_t(ArgIntIn(args, ++i, "paren", 0, 1));
        else if (a == "index")
            t.chordIndex = std::int16_t(ArgIntIn(args, ++i, "index", -1, 32767));
        else if (a == "below")
            t.chordBassBelow = std::uint8_t(ArgIntIn(args, ++i, "below", 0, 1));
        else if (a == "textonly")
            t.chordTextOnly = std::uint8_t(ArgIntIn(args, ++i, "textonly", 0, 1));
        else if (a == "pending")
            t.chordFramePending = std::uint8_t(ArgIntIn(args, ++i, "pending", 0, 0));
        else if (a == "tuplet" && i + 2 < args.size()) {
            t.tupletNumber = std::int16_t(ArgIntIn(args, ++i, "tuplet", 0, 99));
            t.tupletSpace = std::int16_t(ArgIntIn(args, ++i, "tuplet space", 0, 99));
        } else
            throw ScriptError("tool: unknown choice " + a);
    }
    g_toolState = t;
    std::fprintf(ctx.out, "tool %d sub %d value %d button %d dots %d tuplet %d:%d\n", t.tool, t.subTool, t.value,
                 t.button, t.dots, t.tupletNumber, t.tupletSpace);
}

// The drum palette's grace-note count, as its option pop-up chooses it.
void RunGraces(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 1, "N");
    g_toolDefaults.drumGraceChoice = std::int16_t(ArgIntIn(args, 0, "N", 1, 8));
    std::fprintf(ctx.out, "graces %d\n", g_toolDefaults.drumGraceChoice);
}

void RunHover(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "X Y");
    auto* view = dynamic_cast<CZelView*>(ctx.Score().doc->view);
    if (!view) throw ScriptError("no score window: use `window` first");
    const POINT at{ArgInt(args, 0, "X"), ArgInt(args, 1, "Y")};
    CPagePane* pane = nullptr;
    RECT place{};
    for (int i = 0; i < view->GetPaneCount() && !pane; ++i) {
        CPagePane* p = view->GetPane(i);
        if (!p->IsWindowVisible()) continue;
        p->GetWindowRect(&place);
        view->ScreenToClient(&place);
        if (PtInRect(place, at)) pane = p;
    }
    if (!pane) {
        std::fprintf(ctx.out, "hover %ld %ld: no page\n", long(at.x), long(at.y));
        return;
    }
    pane->OnMouseMove(int(at.x - place.left), int(at.y - place.top));
    fw::uitest::RunUntilIdle();
    std::fprintf(ctx.out, "hover %ld %ld: page %d kind %d cursor %u select %d", long(at.x), long(at.y),
                 pane->GetPageNumber(), pane->hitKind, fw::CurrentCursor(), pane->selectInstead);
    if (g_view.previewShown)
        std::fprintf(ctx.out, " preview bar %d staff %d position %d", pane->previewBar, pane->previewStaff,
                     pane->previewStaffPosition);
    std::fprintf(ctx.out, "\n");
}

// What the clicks sounded: the note messages of the model's sends, in order.
class SoundLog : public MidiSender {
public:
    bool SendPatch(int, int, std::int32_t, int) override { return true; }
    bool SendRecord(int, int, int, int) override { return true; }
    bool SendMessage3(int, int status, int data1, int data2) override {
        if ((status & 0xE0) == 0x80) notes.push_back({(status & 0xF0) == 0x90 && data2 > 0, data1, data2});
        return true;
    }
    struct Note {
        bool on;
        int pitch, velocity;
    };
    std::vector<Note> notes;
};
SoundLog& Sounds() {
    static SoundLog log;
    static const bool installed = (SetTheMidi(&log), true);
    (void)installed;
    return log;
}

CZelView& ViewOf(Context& ctx) {
    auto* view = dynamic_cast<CZelView*>(ctx.Score().doc->view);
    if (!view) throw ScriptError("no score window: use `window` first");
    return *view;
}

// A place of the score as a pane and a point in it: T:B:P:S (track, bar, P a position 0-1023
// or tN the x of time N ticks, S a staff position) or @X:Y (a point of the view); or
// graphic:R:C:X:Y, the point X, Y of the graphic window's pane in row R, column C; or
// graphic:TICK:PITCH, the piano roll's point at that time, in the middle of that pitch's row.
struct Place {
    CPagePane* pane = nullptr;  // a page's pane; null for a graphic window's pane
    CWnd* wnd = nullptr;        // the window the mouse acts on
    POINT at{};
    int row = -1, column = -1;
};

Place ParseGraphicPlace(const std::string& text) {
    int r = 0, c = 0, x = 0, y = 0;
    const int n = std::sscanf(text.c_str(), "graphic:%d:%d:%d:%d", &r, &c, &x, &y);
    if (n != 4 && n != 2) throw ScriptError("place: graphic:R:C:X:Y or graphic:TICK:PITCH, got " + text);
    CPianoRollViewFrame* frame = GraphicHolder().GetFrame();
    if (!frame || !frame->IsWindowVisible()) throw ScriptError("no graphic window: use `cmd 37002` first");
    if (n == 2) {
        // A time and a pitch of the piano roll.
        CPianoRollView* roll = frame->GetPianoRoll();
        const int tick = r, pitch = c, kh = roll->KeyHeight();
        RECT client;
        roll->GetClientRect(&client);
        const int px = roll->TimeToX(tick), py = kh * (roll->GetTopNote() - pitch) + kh / 2;
        if (pitch < 0 || pitch > 127 || px < 0 || px >= client.right || py < 0 || py >= client.bottom)
            throw ScriptError("place " + text + ": not in the piano roll's view");
        r = 1;
        c = 1;
        x = px;
        y = py;
    }
    CWnd* pane = frame->GetPane(r, c);
    if (!pane || !pane->IsWindowVisible()) throw ScriptError("place " + text + ": no such pane");
    Place out;
    out.wnd = pane;
    out.at = POINT{x, y};
    out.row = r;
    out.column = c;
    return out;
}

// graphic-lane:TICK:VALUE: the controller lane's point at that time and value (pitch bend
// -8192..8191, tempo in beats a minute).
Place ParseLanePlace(const std::string& text) {
    int tick = 0, value = 0;
    if (std::sscanf(text.c_str(), "graphic-lane:%d:%d", &tick, &value) != 2)
        throw ScriptError("place: graphic-lane:TICK:VALUE, got " + text);
    CPianoRollViewFrame* frame = GraphicHolder().GetFrame();
    if (!frame || !frame->IsWindowVisible()) throw ScriptError("no graphic window: use `cmd 37002` first");
    CControllerView* lane = frame->GetControllerView();
    RECT client;
    lane->GetClientRect(&client);
    const int x = lane->TimeToX(tick);
    const int y = lane->RowOfValue(lane->GetType() == lane::kPitchBend ? value + lane::kBendCentre : value);
    if (x < 0 || x >= client.right || y < 0 || y >= client.bottom)
        throw ScriptError("place " + text + ": not in the controller lane's view");
    Place out;
    out.wnd = lane;
    out.at = POINT{x, y};
    out.row = 2;
    out.column = 1;
    return out;
}

Place ParsePagePlace(Context& ctx, const std::string& text) {
    CZelView& view = ViewOf(ctx);
    Place out;
    if (!text.empty() && text[0] == '@') {
        int x = 0, y = 0;
        if (std::sscanf(text.c_str() + 1, "%d:%d", &x, &y) != 2) throw ScriptError("place: @X:Y, got " + text);
        for (int i = 0; i < view.GetPaneCount() && !out.pane; ++i) {
            CPagePane* p = view.GetPane(i);
            if (!p->IsWindowVisible()) continue;
            RECT r;
            p->GetWindowRect(&r);
            view.ScreenToClient(&r);
            if (PtInRect(r, x, y)) {
                out.pane = p;
                out.at = POINT{LONG(x - r.left), LONG(y - r.top)};
            }
        }
        if (!out.pane) throw ScriptError("place " + text + ": no page there");
        return out;
    }
    int t = 0, b = 0, s = 0;
    char p[32] = {};
    if (std::sscanf(text.c_str(), "%d:%d:%31[^:]:%d", &t, &b, p, &s) != 4)
        throw ScriptError("place: T:B:P:S or @X:Y, got " + text);
    CScore& score = *ctx.Score().score;
    CBar* bar = score.GetBar(b);
    CTrkBar* tb = score.GetTrkBar(t, b);
    CStaff* staff = tb ? tb->GetStaff() : nullptr;
    if (!bar || !tb || !staff) throw ScriptError("place " + text + ": no such track or bar");
    const int position = p[0] == 't' ? bar->TickToFraction(std::atoi(p + 1), false) : std::atoi(p);
    CPage* page = bar->GetPage();
    for (int i = 0; i < view.GetPaneCount() && !out.pane; ++i)
        if (page && view.GetPane(i)->GetPageNumber() == page->GetIndex()) out.pane = view.GetPane(i);
    if (!out.pane) throw ScriptError("place " + text + ": its page is not shown");
    const RECT paper = page->GetPaperRect();
    if (p[0] == 'd') {
        // The MIDI data graph under the staff: the column of tick N (a head's there starts one
        // pixel right of it), S pixels above the graph's bottom row.
        RECT graph{};
        tb->GetRect(&graph);
        out.at = POINT{LONG(bar->TickToLinearX(std::atoi(p + 1)) + 1 - paper.left), LONG(graph.bottom - 1 - s - paper.top)};
        return out;
    }
    out.at = POINT{LONG(bar->FractionToX(position) - paper.left), LONG(staff->PositionToY(s) - paper.top)};
    return out;
}

Place ParsePlace(Context& ctx, const std::string& text) {
    if (text.rfind("graphic-lane:", 0) == 0) return ParseLanePlace(text);
    if (text.rfind("graphic:", 0) == 0) return ParseGraphicPlace(text);
    Place out = ParsePagePlace(ctx, text);
    out.wnd = out.pane;
    return out;
}

UINT Mods(const Args& args, std::size_t from, int* clicks) {
    UINT mods = fw::uitest::kNone;
    for (std::size_t i = from; i < args.size(); ++i) {
        if (args[i] == "shift") mods |= fw::uitest::kShift;
        else if (args[i] == "ctrl") mods |= fw::uitest::kCtrl;
        else if (args[i] == "alt") mods |= fw::uitest::kAlt;
        else if (args[i] == "double" && clicks) *clicks = 2;
        else throw ScriptError("unknown key " + args[i]);
    }
    return mods;
}

const char* ToolName(const CTool* tool) {
    if (!tool) return "none";
    if (dynamic_cast<const CPianoRollToolSelect*>(tool)) return "select";
    if (dynamic_cast<const CPianoRollToolDraw*>(tool)) return "draw";
    if (dynamic_cast<const CPianoRollToolLine*>(tool)) return "line";
    if (dynamic_cast<const CPianoRollToolErase*>(tool)) return "erase";
    return "scrub";
}

void PrintClick(Context& ctx, const char* what, const Place& p) {
    CZelDoc& doc = *ctx.Score().doc;
    if (!p.pane) {
        // The graphic window: its time scale, the piano roll's tool and what is selected.
        CPianoRollViewFrame* frame = GraphicHolder().GetFrame();
        const CTimeRulerView* ruler = frame ? frame->GetTimeRuler() : nullptr;
        const CPianoRollView* roll = frame ? frame->GetPianoRoll() : nullptr;
        std::fprintf(ctx.out, "%s graphic %d:%d at %ld %ld: origin %ld zoom %d snap %d, tool %s, selected %d\n", what,
                     p.row, p.column, long(p.at.x), long(p.at.y), ruler ? ruler->GetOrigin() : 0L,
                     ruler ? ruler->GetZoom() : 0, ruler && ruler->IsSnapOn() ? 1 : 0,
                     ToolName(roll ? roll->GetTool() : nullptr),
                     doc.GetSelection() ? doc.GetSelection()->GetItemCount() : 0);
        return;
    }
    std::fprintf(ctx.out, "%s page %d at %ld %ld: insertion track %d bar %d time %g voice %d, undo %d\n", what,
                 p.pane->GetPageNumber(), long(p.at.x), long(p.at.y), doc.location.trackIndex, doc.location.barIndex,
                 doc.location.time, doc.location.voice, doc.GetUndoPosition());
}

void RunClick(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 5, "PLACE [shift] [ctrl] [alt] [double]");
    const Place p = ParsePlace(ctx, args[0]);
    int clicks = 1;
    const UINT mods = Mods(args, 1, &clicks);
    Sounds();
    // The pointer comes to rest there first, as a user's does.
    fw::uitest::Move(p.wnd, int(p.at.x), int(p.at.y), mods);
    fw::uitest::Click(p.wnd, int(p.at.x), int(p.at.y), fw::uitest::kLeft, mods, clicks);
    fw::uitest::RunUntilIdle();
    PrintClick(ctx, "click", p);
}

void RunDrag(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 5, "PLACE PLACE [shift] [ctrl] [alt]");
    const Place from = ParsePlace(ctx, args[0]);
    const Place to = ParsePlace(ctx, args[1]);
    if (from.wnd != to.wnd) throw ScriptError("drag: both places must lie on one page or pane");
    const UINT mods = Mods(args, 2, nullptr);
    Sounds();
    // In steps of at most 4 units, so that the drag follows the way.
    std::vector<POINT> way{from.at};
    const int steps = std::max(1L, std::max(std::labs(to.at.x - from.at.x), std::labs(to.at.y - from.at.y)) / 4);
    for (int i = 1; i <= steps; ++i)
        way.push_back(POINT{from.at.x + (to.at.x - from.at.x) * i / steps, from.at.y + (to.at.y - from.at.y) * i / steps});
    fw::uitest::Move(from.wnd, int(from.at.x), int(from.at.y), mods);
    fw::uitest::TakeWarps();
    fw::uitest::Drag(from.wnd, way, fw::uitest::kLeft, mods);
    fw::uitest::RunUntilIdle();
    PrintClick(ctx, "drag", to);
    // Where the drag put the pointer itself (the last time), in the page's pane.
    const std::vector<POINT> warps = fw::uitest::TakeWarps();
    if (!warps.empty()) {
        POINT p = warps.back();
        from.wnd->ScreenToClient(&p);
        std::fprintf(ctx.out, "pointer put %zu times, last at %ld %ld\n", warps.size(), long(p.x), long(p.y));
    }
}

void RunRightClick(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "PLACE ID");
    const Place p = ParsePagePlace(ctx, args[0]);
    const int id = ArgIntIn(args, 1, "ID", 0, 65535);
    const std::size_t before = fw::uitest::Menus().size();
    fw::uitest::Move(p.pane, int(p.at.x), int(p.at.y));
    fw::uitest::AnswerMenu(UINT(id));
    fw::uitest::Click(p.pane, int(p.at.x), int(p.at.y), fw::uitest::kRight);
    fw::uitest::RunUntilIdle();
    if (fw::uitest::Menus().size() == before) {
        std::fprintf(ctx.out, "rclick: no menu\n");
        return;
    }
    // The menu as it showed: each item's id and state (grey, checked).
    for (const fw::uitest::MenuItem& item : fw::uitest::Menus().back().items) {
        if (item.flags & MF_SEPARATOR) continue;
        std::fprintf(ctx.out, "  %u%s%s\n", item.id, (item.flags & MF_GRAYED) ? " grey" : "",
                     (item.flags & MF_CHECKED) ? " checked" : "");
    }
    PrintClick(ctx, "rclick", p);
}

void RunGraphic(Context& ctx, const Args& args) {
    CPianoRollViewFrame* frame = GraphicHolder().GetFrame();
    if (!frame || !frame->IsWindowVisible()) throw ScriptError("no graphic window: use `cmd 37002` first");
    CPianoRollView* roll = frame->GetPianoRoll();
    CTimeRulerView* ruler = frame->GetTimeRuler();
    CZelDoc& doc = *ctx.Score().doc;
    static const std::pair<const char*, UINT> tools[] = {
        {"select", CPianoRollViewFrame::kSelectTool}, {"draw", CPianoRollViewFrame::kDrawTool},
        {"line", CPianoRollViewFrame::kLineTool},     {"erase", CPianoRollViewFrame::kEraseTool},
        {"scrub", CPianoRollViewFrame::kScrubTool}};
    static const char* const laneTypes[] = {"velocity", "bend", "pressure", "controller", "tempo", "program"};
    CControllerView* lane = frame->GetControllerView();
    bool notes = false, laneShown = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "notes") {
            notes = true;
            continue;
        }
        if (i + 1 >= args.size()) throw ScriptError("graphic: " + a + " needs a value");
        const std::string& v = args[++i];
        if (a == "track") {
            const int track = ArgIntIn(args, i, "track", 0, ctx.Score().score->GetTrackCount() - 1);
            doc.SetCurrentTrack(track);
            roll->RefreshTrack();
        } else if (a == "zoom") {
            ruler->SetZoom(ArgIntIn(args, i, "zoom", CTimeRulerView::kMinZoom, CTimeRulerView::kMaxZoom));
        } else if (a == "tool") {
            const auto* t = std::find_if(std::begin(tools), std::end(tools), [&](const auto& e) { return v == e.first; });
            if (t == std::end(tools)) throw ScriptError("graphic tool: select, draw, line, erase or scrub");
            frame->SendMessage(WM_COMMAND, t->second, 0);
        } else if (a == "snap") {
            if (v != "on" && v != "off") throw ScriptError("graphic snap on|off");
            if ((v == "on") != ruler->IsSnapOn()) frame->SendMessage(WM_COMMAND, CPianoRollViewFrame::kSnapToGrid, 0);
        } else if (a == "lane") {
            const auto* t = std::find(std::begin(laneTypes), std::end(laneTypes), v);
            if (t == std::end(laneTypes))
                throw ScriptError("graphic lane: velocity, bend, pressure, controller, tempo or program");
            lane->ChooseType(int(t - std::begin(laneTypes)));
            laneShown = true;
        } else if (a == "controller") {
            const int n = ArgIntIn(args, i, "controller", 0, 127);
            if (lane->GetType() != lane::kControlChange) throw ScriptError("graphic controller N: after lane controller");
            lane->ApplyControllerText(std::to_string(n));
            laneShown = true;
        } else if (a == "top") {
            roll->SetTopNote(ArgIntIn(args, i, "top", 0, 127));
            if (CPianoRollLabelView* strip = frame->GetLabelView()) strip->SetTopNote(roll->GetTopNote());
            roll->UpdateVScrollBar();
            roll->Invalidate();
        } else {
            throw ScriptError("graphic: unknown " + a);
        }
    }
    fw::uitest::RunUntilIdle();
    std::fprintf(ctx.out, "graphic track %d zoom %d tool %s snap %d top %d origin %ld\n", roll->GetTrackIndex(),
                 ruler->GetZoom(), ToolName(roll->GetTool()), ruler->IsSnapOn() ? 1 : 0, roll->GetTopNote(),
                 roll->GetOrigin());
    if (laneShown)
        std::fprintf(ctx.out, "lane %s controller %d top %d\n", laneTypes[std::clamp(lane->GetType(), 0, 5)],
                     lane->GetController(), lane->GetTop());
    if (!notes) return;
    roll->ForEachHead(0, 0x7FFF, [&](const CPianoRollView::HeadPlace& p) {
        std::fprintf(ctx.out, "  note bar %d start %ld length %d pitch %d%s\n", p.bar, p.start,
                     int(p.note->Head(p.head)->Duration()), p.pitch,
                     p.note->IsSelectedBit() && p.note->Head(p.head)->IsSelected() ? " selected" : "");
        return true;
    });
}

void RunMidi(Context& ctx, const Args& args) {
    NeedArgs(args, 0, 0, "midi");
    SoundLog& log = Sounds();
    for (const SoundLog::Note& n : log.notes)
        std::fprintf(ctx.out, "%s %d %d\n", n.on ? "on" : "off", n.pitch, n.velocity);
    if (log.notes.empty()) std::fprintf(ctx.out, "midi: nothing sounded\n");
    log.notes.clear();
}

const CommandRegistrar paneCommands{
    {"tool", "ID [sub S] [value V] [button B] [dots D] [tuplet N M] [courtesy 0|1] [chord ROOT BASS KEY BELOW] [paren 0|1] [index I] "
     "[below 0|1] [textonly 0|1] [pending 0]",
     "makes a tool current with its note-entry choices (903 the notes: sub 903 note, 922 rest, 921 accidental; 920 "
     "the chords: spelled root and bass 0-17, bass -1 none, chord key, bass below 0|1, symbols in parentheses, the "
     "library's frame index, frames with the bass below or their name alone, no own frame pending)",
     RunTool},
    {"graces", "N", "the drum palette's grace-note tool (2900) puts in N grace notes (1-8)", RunGraces},
    {"hover", "X Y",
     "the pointer rests at a point of the score window's view: what lies there, the pointer's shape and the "
     "note-entry preview",
     RunHover},
    {"click", "PLACE [shift] [ctrl] [alt] [double]",
     "the pointer rests at PLACE and the left button clicks there with the current tool; PLACE is T:B:P:S (track, "
     "bar, P a position 0-1023 or tN the x of time N ticks, S a staff position; dN:S the MIDI data graph's column of time N, "
     "S pixels above its bottom row), @X:Y (a point of the view), graphic:R:C:X:Y (a point of the graphic window's "
     "pane in row R, column C, after `cmd 37002`), graphic:TICK:PITCH (the piano roll's) or graphic-lane:TICK:VALUE "
     "(the controller lane's point of that time and value)",
     RunClick},
    {"graphic",
     "[track N] [zoom D] [tool select|draw|line|erase|scrub] [snap on|off] [top P] "
     "[lane velocity|bend|pressure|controller|tempo|program] [controller N] [notes]",
     "the graphic window (after `cmd 37002`): the piano roll shows track N, the time scale D pixels a quarter "
     "note, the tool is made current, snap to grid set, pitch P in the top row, the controller lane shows the kind "
     "(and controller N of the controller lane, as typed into its list); prints the state (and the lane's kind, "
     "controller and top value), with notes the notes the piano roll shows (start, length, pitch, selected)",
     RunGraphic},
    {"drag", "PLACE PLACE [shift] [ctrl] [alt]",
     "the left button pressed at the first place, moved to the second in small steps and released there; "
     "prints where the drag put the pointer itself, if it did", RunDrag},
    {"rclick", "PLACE ID", "the right button clicks at PLACE and ID is chosen from the context menu (0: none); "
     "prints the menu's items (id, grey, checked) as they showed", RunRightClick},
    {"midi", "", "prints and clears what the clicks and drags sounded, as on|off PITCH VELOCITY", RunMidi},
};

}  // namespace
}  // namespace zelscript
