/*
 * Joins instrument slots and MIDI output ports into one list under a single index, with the slots
 * first. The name look-up resolves the port id before it asks for any name, so an index past the
 * end never reaches the name sources.
 */
#include "model/MidiChoosers.h"

#include <string>

#include "InstrMgr/PatchHelpers.h"
#include "framework/CodePage.h"
#include "platform/Devices.h"
#include "platform/VSTDeviceDefs.h"
#include "platform/PlugInRack.h"

MidiChoosers& TheMidiChoosers() {
    static MidiChoosers choosers;
    return choosers;
}

// --- the combined output list ----------------------------------------------------------------

int GetOutputEntryCount() {
    CDevices* ports = GetMidiOutPorts();
    return PlugInTable::GetCount() + (ports ? ports->GetCount() : 0);
}

// With two slots, index 2 is place 0 in the output list.
int GetOutputEntryPortId(int index) {
    if (const PlugInSlot* slot = PlugInTable::GetSlot(index)) return slot->GetPortId();
    CDevices* ports = GetMidiOutPorts();
    const int at = index - PlugInTable::GetCount();
    if (!ports || index < 0 || at < 0 || at >= ports->GetCount()) return -1;
    return ports->GetIdAt(at);
}

int GetOutputEntryName(int index, char* text, std::size_t size, bool numbered) {
    if (!text || size == 0) return -1;
    // Ended before the look-up, so a failed one leaves an empty string, not old characters.
    text[0] = 0;
    const int port = GetOutputEntryPortId(index);
    if (port < 0) return -1;
    char name[160] = {};
    if (const PlugInSlot* slot = PlugInTable::GetSlot(index)) {
        slot->GetDisplayName(index, name, sizeof name);
    } else {
        // The instrument definitions know a MIDI port by its place in the output list.
        const int device = index - PlugInTable::GetCount();
        // A name that is found but empty also falls back to the device's. The port list can't be
        // null here, because the id came from it.
        if (!GetNameMgr()->GetInstrumentName(device, 0, name, sizeof name) || name[0] == 0)
            GetMidiOutPorts()->GetPortName(port, name, sizeof name);
    }
    std::string out = numbered ? std::to_string(index + 1) + " - " : std::string();
    out += name;
    fw::CopyText(text, size, out);
    return port;
}
