// The script engine: the command table, line splitting, argument helpers, running a script.
#include "Script.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <unistd.h>

#include "ScriptRun.h"
#include "InstrMgr/NameMgr.h"
#include "app/AppGlobals.h"
#include "app/GraphicWindowCommands.h"
#include "app/ZelApp.h"
#include "sequencer/GraphicWindow.h"
#include "chrome/ChordWnd.h"
#include "chrome/StepWnd.h"
#include "framework/App.h"
#include "framework/ControlBar.h"
#include "model/ApplicationOps.h"
#include "framework/UiTest.h"
#include "platform/PlatformGlobals.h"

namespace zelscript {

namespace {

// Runs a script line by line. RunScript readies the program's state, splits each line into words,
// finds the command in the table and calls its run function with the words that are left. One
// Context passes through the whole run, so a score that one command opens is there for the next.
// Static registrars in other files fill the table during static initialisation, so it is a
// function-local static, built on first use whichever file registers first. Helpers and commands
// report failure by throwing, and RunScript alone turns that into a message and exit status 1.
std::map<std::string, Command>& Table() {
    static std::map<std::string, Command> table;
    return table;
}

// Base 0 lets a script write hex, and makes a leading zero octal: "0x1F" gives 31 and "010" gives
// 8. Trailing characters, as in "12a", are refused through *end, and *value is written only on
// success.
bool ParseInt(const std::string& s, int* value) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || v < INT_MIN || v > INT_MAX) return false;
    *value = int(v);
    return true;
}

}  // namespace

// Throws instead of giving back a null, so a command can use the result without a check of its
// own.
tools::ToolScore& Context::Score() {
    if (!score) throw ScriptError("no score: start with `new N` or `open FILE`");
    return *score;
}

// For "a.zel" in a script from "cases", this tries "a.zel" and then "cases/a.zel". When neither
// exists the path comes back as typed, so a later message can name it as the script wrote it.
std::string Context::InputPath(const std::string& path) const {
    if (path.empty() || path[0] == '/' || access(path.c_str(), F_OK) == 0) return path;
    const std::string beside = scriptFolder + "/" + path;
    return access(beside.c_str(), F_OK) == 0 ? beside : path;
}

void UiSession() {
    static fw::uitest::Session* session = nullptr;
    if (!session) session = new fw::uitest::Session;  // kept for the script's life
}

GraphicWindow& GraphicHolder() {
    // Kept for the script's life, as the session is: its window outlives no framework state.
    if (!g_app.graphicHolder) MakeGraphicWindowHolder();
    return *g_app.graphicHolder;
}

void MakeStepWindows() {
    if (g_app.stepWnd) return;
    UiSession();
    // Kept for the script's life, as the session is.
    static CWinApp* app = AfxGetApp() ? nullptr : new CWinApp("zelscript");
    (void)app;
    // The chord and step windows below are created over the main frame, so one is made first
    // unless the program already has one.
    if (!AfxGetMainWnd()) {
        auto* frame = new CFrameWnd;
        if (!frame->Create("Zelmarin")) throw ScriptError("the main frame cannot be made");
        frame->MoveWindow(0, 0, 900, 600, TRUE);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        AfxGetApp()->m_pMainWnd = frame;
    }
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    g_app.chordWnd = new CChordWnd;
    if (!g_app.chordWnd->Create(frame)) throw ScriptError("the chord window cannot be made");
    g_app.stepWnd = new CStepWnd;
    if (!g_app.stepWnd->Create(frame)) throw ScriptError("the step-time window cannot be made");
    // The step window refers to the chord window, which is why the chord window is made before it.
    g_app.stepWnd->chordWindow = g_app.chordWnd;
    g_app.noteSize = new CNoteSize;
    if (!g_app.noteSize->CreateBar()) throw ScriptError("the duration palette cannot be made");
    AppOps().supportWindowKey = [](int ch, int scanCode) { return CZelApp::SupportWindowKey(ch, scanCode); };
}

void RegisterCommand(Command command) {
    const std::string name = command.name;
    // A name that is registered twice keeps the later command, since the assignment replaces the
    // entry.
    Table()[name] = std::move(command);
}

void NeedArgs(const Args& args, std::size_t min, std::size_t max, const char* usage) {
    if (args.size() < min || args.size() > max) throw ScriptError(std::string("usage: ") + usage);
}

int ArgInt(const Args& args, std::size_t i, const char* what) {
    int v = 0;
    if (i >= args.size()) throw ScriptError(std::string("missing ") + what);
    if (!ParseInt(args[i], &v)) throw ScriptError(std::string(what) + " must be a number, not \"" + args[i] + "\"");
    return v;
}

// Both bounds are included. Commands pass a count less one as the upper bound, so with a count of
// 0 the range is 0 to -1 and every number is refused before it can index anything.
int ArgIntIn(const Args& args, std::size_t i, const char* what, int low, int high) {
    const int v = ArgInt(args, i, what);
    if (v < low || v > high)
        throw ScriptError(std::string(what) + " must be " + std::to_string(low) + "-" + std::to_string(high));
    return v;
}

void ArgRange(const Args& args, std::size_t i, const char* what, int* first, int* last) {
    if (i >= args.size()) throw ScriptError(std::string("missing ") + what);
    const std::string& s = args[i];
    // The search starts at the second character so that a leading minus is read as a sign: "-3" is
    // a single number, and "-3--1" splits at index 2 into -3 and -1.
    const std::size_t dash = s.find('-', 1);
    if (dash == std::string::npos) {
        *first = *last = ArgInt(args, i, what);
        return;
    }
    // Equal ends are accepted, but a range that runs backwards, such as "5-2", is an error and is
    // not swapped.
    if (!ParseInt(s.substr(0, dash), first) || !ParseInt(s.substr(dash + 1), last) || *last < *first)
        throw ScriptError(std::string(what) + " must be N or N-M, not \"" + s + "\"");
}

// A quote opens a quoted word only where a word starts; inside a plain word it is an ordinary
// character. A carriage return counts as a blank, so scripts with CRLF line ends split the same
// way.
std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i++];
            }
            if (i >= line.size()) throw ScriptError("unclosed quote");
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        // Pushed even when empty, so "" in a script passes an empty argument.
        words.push_back(word);
    }
    return words;
}

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "usage: zelscript SCRIPT [-o OUT.zel] [--round-trip]\n"
                 "                                       runs a script (- reads standard input); with\n"
                 "                                       --round-trip its score must save, open and save\n"
                 "                                       again to the same bytes\n"
                 "       zelscript --check DIR           runs every DIR/NAME.zs (with --round-trip) and\n"
                 "                                       compares with NAME.out\n"
                 "                                       (ZEL_UPDATE_REFERENCES=1 rewrites the .out files)\n"
                 "\ncommands:\n");
    // The table is a sorted map, so the list comes out in name order with the two-word "print"
    // commands together.
    for (const auto& [name, c] : Table())
        std::fprintf(out, "  %s%s%s\n      %s\n", name.c_str(), c.usage.empty() ? "" : " ", c.usage.c_str(),
                     c.help.c_str());
}

// What start-up registers, once, before the first line: the record classes, then the edit and
// view operations and the palette's button, tool and sub-tool hooks, so that a script's first
// key or command runs as it does in the program.
void StartAsTheProgram() {
    tools::RegisterClasses();
    CZelApp::RegisterEditingHooks();
    // The instrument definitions as start-up loads them (the program's MIDI layer does);
    // their messages go to the error output.
    GetNameMgr()->SetMessageSink([](const char* text) { std::fprintf(stderr, "zelscript: %s\n", text); });
    // The message sink is set by now, so whatever loading reports reaches the error output. The
    // check keeps a second script in the same process from loading again.
    if (!GetNameMgr()->IsLoaded()) GetNameMgr()->Load();
    // The libraries as start-up makes and loads them: the chord library a chord symbol plays
    // from, the drum map a new track's drum slots come from, and the others.
    if (!g_platform.chordLib) {
        // The chord library stands for the whole set: when it exists, the others are taken as made
        // and loaded too.
        CZelApp::CreateLibraries();
        CZelApp::LoadLibraries();
    }
}

namespace {

std::string ScriptFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The score a script made, saved, opened and saved, opened and saved again through the document
// as the program saves and opens: the two later saves must hold the same bytes. Empty when they
// do, else what went wrong. The files go to a temporary folder of their own.
std::string ScriptScoreRoundTrip(tools::ToolScore& made) {
    const char* temp = std::getenv("TMPDIR");
    std::string base = std::string(temp && *temp ? temp : "/tmp") + "/zelscript-round-XXXXXX";
    // mkdtemp writes the folder's real name over the X characters in base itself, so the file
    // paths can only be built after this call.
    if (!mkdtemp(base.data())) return "cannot make a temporary folder";
    const std::string saved = base + "/made.zel", first = base + "/first.zel", second = base + "/second.zel";
    std::string problem;
    try {
        // The first save is not compared. It only gives ReadScore something to open, and the
        // comparison is between the two saves made from scores that were read.
        tools::WriteScore(made, saved);
        tools::WriteScore(*tools::ReadScore(saved), first);
        tools::WriteScore(*tools::ReadScore(first), second);
        const std::string a = ScriptFileBytes(first), b = ScriptFileBytes(second);
        if (a != b) {
            // Ends at the first byte that differs, or at the shorter length when one file is the
            // beginning of the other: 100 and 120 bytes with the same start report offset 100.
            std::size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
            problem = "the score the script made does not save back as it was read: the second save differs from "
                      "the first at offset " + std::to_string(at);
        }
    } catch (const std::exception& e) {
        problem = std::string("the score the script made does not save back as it was read: ") + e.what();
    }
    std::error_code ignored;
    // Outside the try block, so the folder is also removed after a failed save or open. The error
    // code form does not throw for a file system error, so the problem found above is still
    // returned.
    std::filesystem::remove_all(base, ignored);
    return problem;
}

}  // namespace

int RunScript(std::istream& in, const std::string& folder, const std::string& outPath, bool roundTrip) {
    StartAsTheProgram();
    Context ctx;
    ctx.scriptFolder = folder;
    std::string text;
    try {
        while (std::getline(in, text)) {
            // Counted before the line is looked at, so blank lines and comments count too and the
            // number matches a text editor's.
            ++ctx.line;
            std::vector<std::string> words = SplitLine(text);
            // Tested after splitting, so an indented # starts a comment as well.
            if (words.empty() || words[0][0] == '#') continue;
            const Command* command = nullptr;
            std::size_t used = 1;
            // The two-word name is tried first: "print staff 0 1" finds "print staff" and passes
            // only 0 and 1. If there is no such pair, the first word alone is looked up and the
            // second stays an argument.
            if (words.size() >= 2) {
                const auto two = Table().find(words[0] + " " + words[1]);
                if (two != Table().end()) {
                    command = &two->second;
                    used = 2;
                }
            }
            if (!command) {
                const auto one = Table().find(words[0]);
                if (one == Table().end()) throw ScriptError("unknown command \"" + words[0] + "\" (see --help)");
                command = &one->second;
            }
            command->run(ctx, Args(words.begin() + std::ptrdiff_t(used), words.end()));
            std::fflush(ctx.out);
        }
        if (!outPath.empty()) {
            ctx.line = 0;
            tools::WriteScore(ctx.Score(), outPath);
        }
        // A script that leaves no score passes, while saving to outPath without one is an error,
        // because Score() throws.
        if (roundTrip && ctx.score) {
            ctx.line = 0;
            const std::string problem = ScriptScoreRoundTrip(*ctx.score);
            if (!problem.empty()) throw ScriptError(problem);
        }
    } catch (const std::exception& e) {
        // Flushed before the message is written, so that output and error keep their order when
        // both go to the same place.
        std::fflush(stdout);
        if (ctx.line > 0)
            std::fprintf(stderr, "zelscript: line %d: %s\n", ctx.line, e.what());
        else
            std::fprintf(stderr, "zelscript: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace zelscript
