// The sample player's sound sets: a studio of eight players reached through MIDI output ports,
// each with eight instrument slots, named by a sound-set file. Gives the names of players and
// slots, each player's port, and the menus that choose a player's slot for a track.
#pragma once
#include <string>
#include <vector>

class CDevices;

namespace SoundSets {

inline constexpr int kPlayers = 8;
inline constexpr int kSlots = 8;
inline constexpr int kFirstPlayerPort = 1000;
inline constexpr std::size_t kNameChars = 31;  // a player's or slot's name keeps at most these
// The words of the sample player's MIDI output names: its studio's, and its players' own.
inline constexpr const char* kStudioPortWord = "Sample Studio";
inline constexpr const char* kPlayerPortWord = "Sample Orchestra";

struct Player {
    int portId = 0;
    std::string name;
    std::string slots[kSlots];
};

// The one sound set: its format version (1 when the file says "Version=1", else 2), players,
// the file last read and the pattern the players' output port names contain.
struct State {
    int version = 2;
    int playerCount = kPlayers;
    Player players[kPlayers];
    std::string fileName;
    std::string portPattern;
};
State& Current();
// Version 2, eight players, player 1 "Keyboards" with "Steinway Piano" in its first slot.
void Reset();

// Reads the named file from the "Sound Sets" folder of the writable folder, else of the
// installed data folder; a file that cannot be read changes nothing (false).
bool Load(const std::string& fileName);
// Reads a sound set from a file's path; false (nothing changed) when it cannot be read.
bool LoadPath(const std::string& path, const std::string& fileName);
// Reads a sound set from its text: lines end at CR, LF or CR LF.
void ReadText(const std::string& text);
// Gives each player the port of the i-th output of the list whose name holds the port pattern
// (none without a pattern); with fill, names the slots "Instrument 1" to "Instrument 8" first.
void AssignPorts(bool fill, const CDevices& outputs);
void AssignPorts(bool fill);

int PlayerIndexOfPort(int portId);
bool IsPlayerPort(int portId);
bool GetPlayerName(int portId, std::string& text);
bool GetSlotText(int player, int slot, std::string& text);
// The slot's text, after "Orchestra Player n - " when asked.
bool GetSlotName(int portId, int slot, std::string& text, bool withPrefix);
// "Orchestra Player n", then " - " and the player's name when it has one; false when the port
// is no known output or no player's.
bool GetPortDisplayName(int portId, std::string& text);
// The lines of the sound menu: per player a title line and its eight slots indented by five
// blanks (value player × 8 + slot + 1; titles 0).
std::vector<std::pair<std::string, int>> SoundMenuLines();
// Chooses a player's slot from every player's: its port and slot. False when nothing is chosen.
bool ChooseSound(int x, int y, int* port, int* slot);
// Chooses one of the port's player's eight slots, the current one marked. False when the port
// is not a player's or nothing is chosen.
bool ChooseSlot(int x, int y, int* port, int* slot);
// A port name of the sample player's studio takes the studio's output name before its ":".
void RenameStudioPort(std::string& text);

}  // namespace SoundSets
