// The drum library's sound menu runs the line chooser of the MIDI choosers, which the model
// holds above the library: this one member of the drum library is defined here.
#include <string>
#include <vector>

#include "libraries/DrumLib.h"
#include "model/MidiChoosers.h"
#include "platform/PlatformGlobals.h"

bool CDrumLib::RunDrumSoundMenu(int x, int y, int port, int channel, std::int32_t patchWord, int* head, int* key,
                                int* position, int* voice) {
    const std::vector<SoundLine> lines = SoundLines(port, channel, patchWord, g_platform.altDown != 0);
    const auto& choose = TheMidiChoosers().lines;
    if (lines.empty() || !choose) return false;
    std::vector<std::string> texts;
    int chosen = -1;
    for (const SoundLine& line : lines) {
        if (line.key == *key) chosen = int(texts.size());
        texts.push_back(line.text);
    }
    if (!choose(x, y, texts, &chosen) || chosen < 0 || chosen >= int(lines.size())) return false;
    const int picked = lines[std::size_t(chosen)].key;
    const DrumKey& entry = *GetDrumEntry(std::int16_t(picked));
    *key = picked;
    *head = entry.noteHead;
    *position = entry.position;
    *voice = entry.voice;
    return true;
}
