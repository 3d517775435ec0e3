// Patch helpers: packing patch words into bytes and entries, General MIDI names.
#include "InstrMgr/PatchHelpers.h"

#include <string>

#include "framework/CodePage.h"
#include "framework/StringTable.h"

namespace {

// Converts patch words to and from the byte forms used for sending and for instrument records, and
// finds patch names by port id. A port id is first turned into a place in the port list by a
// callback, then the name manager is asked; General MIDI names stand in while no definitions are
// loaded. The byte orders differ between the functions, so their arrays are not interchangeable.
PortIndexOfId g_portIndexOfId = nullptr;

void PutPatchText(char* text, std::size_t size, const std::string& value) {
    if (text && size) fw::CopyText(text, size, value);
}

}  // namespace

// Only the upper end is tested; a negative program is returned as it is.
int CheckGMProgram(int, int, int program) { return program < 128 ? program : -1; }
int GetGMPatchValue(int, int, int program) { return program; }
int GetGMPatchCount(int, int) { return 128; }

bool GetGMPatchName(int program, char* text, std::size_t size) {
    std::string name;
    if (program < 0 || program > 127 || !fw::LoadStringResource(5000 + program, name)) {
        PutPatchText(text, size, "");
        return false;
    }
    PutPatchText(text, size, name);
    return true;
}

// The low byte is read as signed, so 0x0102FF05 gives 5 and a byte of 0xFF gives -1.
int GetProgramByte(int value) { return value == -1 ? -1 : static_cast<std::int8_t>(value & 0xFF); }

PatchWord PackPatchBytes(const std::uint8_t bytes[4]) {
    return PatchWord(bytes[0]) << 24 | PatchWord(bytes[1]) << 16 | PatchWord(bytes[2]) << 8 | bytes[3];
}

// Word 0x0102FF05 becomes FF 01 02 05; the bank byte of method 3 is not carried over. Word 5
// becomes FF FF FF 05, or FF 00 00 05 with withBank, which sends bank 0 explicitly.
int BuildPatchBytes(std::int32_t word, std::uint8_t bytes[4], bool withBank) {
    if (word == -1) return -1;
    const auto w = static_cast<std::uint32_t>(word);
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0xFF;
    const std::uint8_t program = w & 0xFF;
    if (((w & 0xFFFFFF00u) || withBank) && program < 128) {
        bytes[1] = static_cast<std::uint8_t>(w >> 24);
        bytes[2] = static_cast<std::uint8_t>(w >> 16);
        bytes[3] = program;
        return 0;
    }
    // Also reached by a banked word whose program is above 127; it fails here with the bytes
    // already set to 0xFF.
    if (w >= 128) return -1;
    bytes[3] = program;
    return 0;
}

int SetPatchEntry(int portId, int channel, std::int32_t word, PatchEntry& entry) {
    const auto w = static_cast<std::uint32_t>(word);
    // Tested before the first write, so a refused word leaves the entry as it was.
    if (word != -1 && !(w & 0xFFFFFF00u) && w >= 128) return -1;
    entry.port = static_cast<std::uint16_t>(portId);
    entry.channel = static_cast<std::uint8_t>(channel);
    entry.word = 0xFFFF;
    entry.zero = 0;
    if (word == -1) {
        entry.program = -1;
        entry.byteCount = 0;
        for (auto& b : entry.packed) b = 0xFF;
    } else if (w & 0xFFFFFF00u) {
        entry.program = -1;
        entry.byteCount = 4;
        // Lowest byte first: 0x0102FF05 is stored as 05 FF 02 01, whereas a program alone goes
        // into the last byte.
        for (int i = 0; i < 4; ++i) entry.packed[i] = static_cast<std::uint8_t>(w >> (8 * i));
    } else {
        entry.program = static_cast<std::int16_t>(w);
        entry.byteCount = 4;
        entry.packed[0] = entry.packed[1] = entry.packed[2] = 0xFF;
        entry.packed[3] = static_cast<std::uint8_t>(w);
    }
    return 0;
}

void SetPortIndexOfId(PortIndexOfId resolver) { g_portIndexOfId = resolver; }

// Without a resolver each id gives -1, which the name manager treats as a port with no instrument
// assigned.
int PortIndexOf(int portId) { return g_portIndexOfId ? g_portIndexOfId(portId) : -1; }

bool GetPortPatchName(int portId, int channel, PatchWord word, char* text, std::size_t size) {
    return GetNameMgr()->GetPatchName(PortIndexOf(portId), channel, word, text, size);
}

bool GetPortPatchNameOrGM(int portId, int channel, PatchWord word, char* text, std::size_t size, char* number,
                          std::size_t numberSize) {
    // Written whatever the name lookup returns.
    if (number && numberSize) fw::CopyText(number, numberSize, std::to_string((word & 0xFF) + 1));
    if (GetNameMgr()->IsLoaded()) return GetPortPatchName(portId, channel, word, text, size);
    // Both 5 and 0xFFFFFF05 are a program alone; 0x0000FF05 names bank 0 and gets no General MIDI
    // name.
    const bool programAlone = word < 128 || (word & kNoBankBits) == kNoBankBits;
    if (programAlone && (word & 0xFF) < 128) return GetGMPatchName(static_cast<int>(word & 0xFF), text, size);
    PutPatchText(text, size, "");
    return false;
}
