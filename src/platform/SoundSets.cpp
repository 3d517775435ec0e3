/*
 * Holds one sound set in g_state and answers from it which player owns a port, what players and
 * slots are called, and which slot a menu choice means. A load fills the state from text, which
 * puts the ports back to their defaults, and then matches the MIDI outputs against the port
 * pattern again. Name lookups go from a port to a player index and on to a slot, with a made-up
 * name where the set has none. The menus number their lines so that a chosen value converts back
 * to a player and a slot.
 */
#include "platform/SoundSets.h"

#include <cstring>

#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/Paths.h"
#include "platform/Devices.h"
#include "platform/StdMenu.h"

namespace SoundSets {
namespace {

constexpr const char* kPlayerPrefix = "Orchestra Player ";

// Default ports run from kFirstPlayerPort, so player index 3 starts with 1003; AssignPorts
// replaces them where an output matches.
State Initial() {
    State s;
    for (int i = 0; i < kPlayers; ++i) s.players[i].portId = kFirstPlayerPort + i;
    s.players[0].name = "Keyboards";
    s.players[0].slots[0] = "Steinway Piano";
    return s;
}

State g_state = Initial();

void ResetState() { Reset(); }
// Must stay below g_state: objects of one source file are initialised in order, so the state
// exists before its reset is registered.
[[maybe_unused]] const bool stateResetRegistered = fw::RegisterGlobalsReset(&ResetState);

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Steps over the LF of a CR LF pair, which would otherwise add an empty line and shift
            // the slot lines that ReadText finds by position.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Cut(std::string s) {
    if (s.size() > kNameChars) s.resize(kNameChars);
    return s;
}

}  // namespace

State& Current() { return g_state; }

void Reset() { g_state = Initial(); }

// Rebuilds every player from the text, default port included, but leaves fileName and portPattern
// alone. Ports matched earlier are lost here, so LoadPath calls AssignPorts afterwards.
void ReadText(const std::string& text) {
    State& s = g_state;
    s.version = text.find("Version=1") != std::string::npos ? 1 : 2;
    s.playerCount = kPlayers;
    const std::vector<std::string> lines = Lines(text);
    for (int i = 0; i < kPlayers; ++i) {
        Player& p = s.players[i];
        p = Player{};
        p.portId = kFirstPlayerPort + i;
        const std::string mark = "[Player=" + std::to_string(i + 1);
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find(mark) == std::string::npos) ++at;
        if (at == lines.size()) continue;  // a missing player stays empty
        const std::string& head = lines[at];
        const std::size_t section = head.find("Section=");
        if (section != std::string::npos) {
            // The 8 is the length of "Section=". A head line "[Player=1 Section=Strings]" gives
            // "Strings"; without the closing bracket the name runs to the line's end.
            const std::size_t from = section + 8, end = head.find(']', from);
            p.name = Cut(head.substr(from, end == std::string::npos ? std::string::npos : end - from));
        }
        // Slot j is looked for only in the j-th line after the head, so a line without its number
        // leaves that slot empty and does not move the later ones. The bound on lines.size()
        // covers a text that ends early.
        for (int j = 0; j < kSlots && at + 1 + std::size_t(j) < lines.size(); ++j) {
            const std::string& line = lines[at + 1 + std::size_t(j)];
            const std::string key = std::to_string(j + 1) + "=";
            const std::size_t k = line.find(key);
            if (k != std::string::npos) p.slots[j] = Cut(line.substr(k + key.size()));
        }
    }
}

bool LoadPath(const std::string& path, const std::string& fileName) {
    std::string text;
    // Reading into a local string first keeps the current set whole when the file cannot be read.
    if (!fw::ReadWholeFile(path, text)) return false;
    g_state.fileName = fileName;
    ReadText(text);
    AssignPorts(false);
    return true;
}

bool Load(const std::string& fileName) {
    // A slash is refused so that the name stays a plain file name within the "Sound Sets" folders.
    if (fileName.empty() || fileName.find('/') != std::string::npos) return false;
    for (const std::string& folder : {fw::UserDataFolder(), fw::InstalledDataFolder()})
        if (LoadPath(folder + "/Sound Sets/" + fileName, fileName)) return true;
    return false;
}

void AssignPorts(bool fill, const CDevices& outputs) {
    // Counts the matching outputs already handed out, across all players. With matches at list
    // places 2 and 5, player 0 takes 2, player 1 passes over it and takes 5, and the remaining
    // players find nothing and keep their ports.
    int found = 0;
    for (int i = 0; i < kPlayers; ++i) {
        Player& p = g_state.players[i];
        if (fill)
            for (int j = 0; j < kSlots; ++j) p.slots[j] = "Instrument " + std::to_string(j + 1);
        if (g_state.portPattern.empty()) continue;
        for (int n = 0, match = 0; n < outputs.GetCount(); ++n) {
            const DeviceRecord& r = outputs.GetAt(n);
            if (r.kind != CDevices::kOutput || !std::strstr(r.name, g_state.portPattern.c_str())) continue;
            // match counts this player's hits from the start of the list; the hit numbered found
            // is the first one not yet given away.
            if (match++ == found) {
                p.portId = r.id;
                ++found;
                break;
            }
        }
    }
}

void AssignPorts(bool fill) {
    if (const CDevices* outputs = GetMidiOutPorts()) AssignPorts(fill, *outputs);
    else AssignPorts(fill, CDevices{});
}

// Compares with the ports as they are now: once AssignPorts has given player 0 a real output, 1000
// no longer finds it. If two players share a port, the lower index wins.
int PlayerIndexOfPort(int portId) {
    for (int i = 0; i < kPlayers; ++i)
        if (g_state.players[i].portId == portId) return i;
    return -1;
}

bool IsPlayerPort(int portId) { return portId >= kFirstPlayerPort; }

bool GetPlayerName(int portId, std::string& text) {
    const int i = PlayerIndexOfPort(portId);
    if (i < 0) {
        text = "Invalid port";
        return false;
    }
    text = g_state.players[i].name;
    return true;
}

bool GetSlotText(int player, int slot, std::string& text) {
    const std::string* name = player >= 0 && player < kPlayers && slot >= 0 && slot < kSlots
                                  ? &g_state.players[player].slots[slot]
                                  : nullptr;
    if (name && !name->empty()) {
        text = *name;
        return true;
    }
    text = "Slot " + std::to_string(slot + 1);
    return false;
}

bool GetSlotName(int portId, int slot, std::string& text, bool withPrefix) {
    const int player = PlayerIndexOfPort(portId);
    std::string slotText;
    const bool named = GetSlotText(player, slot, slotText);
    text = withPrefix ? kPlayerPrefix + std::to_string(player + 1) + " - " + slotText : slotText;
    return named;
}

bool GetPortDisplayName(int portId, std::string& text) {
    CDevices* outputs = GetMidiOutPorts();
    const int player = PlayerIndexOfPort(portId);
    // On failure text stays untouched, unlike GetPlayerName, which writes "Invalid port" into it.
    if (!outputs || !outputs->FindById(portId) || player < 0) return false;
    text = kPlayerPrefix + std::to_string(player + 1);
    if (!g_state.players[player].name.empty()) text += " - " + g_state.players[player].name;
    return true;
}

std::vector<std::pair<std::string, int>> SoundMenuLines() {
    std::vector<std::pair<std::string, int>> lines;
    for (int i = 0; i < kPlayers; ++i) {
        const Player& p = g_state.players[i];
        lines.emplace_back((p.name.empty() ? "Player " + std::to_string(i + 1) : p.name) + ":", 0);
        for (int j = 0; j < kSlots; ++j) {
            std::string slot;
            GetSlotText(i, j, slot);
            // Adding 1 keeps 0 free for titles. Player index 2, slot index 3 gives 2 * 8 + 3 + 1 =
            // 20, and ChooseSound turns it back with 19 / 8 = 2 and 19 % 8 = 3.
            lines.emplace_back("     " + slot, i * kSlots + j + 1);
        }
    }
    return lines;
}

bool ChooseSound(int x, int y, int* port, int* slot) {
    CStdMenu menu;
    if (!menu.Create()) return false;
    int pos = 0;
    for (const auto& [text, value] : SoundMenuLines()) {
        // A title goes in as -1 and is disabled, so even if its value came back, the range test
        // after Track would reject it.
        menu.InsertItem(pos, text.c_str(), value ? value : -1);
        if (!value) menu.DisableItem(pos);
        ++pos;
    }
    const int chosen = int(menu.Track(x, y));
    if (chosen <= 0 || chosen > kPlayers * kSlots) return false;
    *port = g_state.players[(chosen - 1) / kSlots].portId;
    *slot = (chosen - 1) % kSlots;
    return true;
}

// The port is only read, while slot goes in as the line to check and comes out as the choice; it
// keeps its value when the result is false.
bool ChooseSlot(int x, int y, int* port, int* slot) {
    const int player = PlayerIndexOfPort(*port);
    if (player < 0) return false;
    CStdMenu menu;
    if (!menu.Create()) return false;
    for (int j = 0; j < kSlots; ++j) {
        std::string text;
        GetSlotText(player, j, text);
        menu.InsertItem(j, text.c_str(), j + 1);
        if (j == *slot) menu.SetCheck(j, true);
    }
    const UINT chosen = menu.Track(x, y);
    if (chosen == 0 || chosen > UINT(kSlots)) return false;
    *slot = int(chosen) - 1;
    return true;
}

// Both words must be present, one in the text and the other in the pattern. With the pattern
// "Sample Studio", "Sample Orchestra:3" becomes "Sample Studio:3"; a text without a colon is
// replaced whole.
void RenameStudioPort(std::string& text) {
    if (text.find(kPlayerPortWord) == std::string::npos ||
        g_state.portPattern.find(kStudioPortWord) == std::string::npos)
        return;
    const std::size_t colon = text.find(':');
    text = g_state.portPattern + (colon == std::string::npos ? std::string() : text.substr(colon));
}

}  // namespace SoundSets
