/*
 * Holds the current MIDI sender, initially one that does nothing and reports success, so callers
 * need no null test.
 */
#include "model/MidiOut.h"

namespace {

class Nowhere : public MidiSender {
public:
    bool SendPatch(int, int, std::int32_t, int) override { return true; }
    bool SendRecord(int, int, int, int) override { return true; }
    bool SendMessage3(int, int, int, int) override { return true; }
};

Nowhere g_nowhere;
MidiSender* g_midi = &g_nowhere;

}  // namespace

MidiSender& TheMidi() { return *g_midi; }
// The sender is not owned and must outlive its registration; null restores the do-nothing one.
void SetTheMidi(MidiSender* midi) { g_midi = midi ? midi : &g_nowhere; }
bool MidiLayerExists() { return g_midi != &g_nowhere; }
