// Patch helpers: a patch word turned into what an instrument record stores or a port is sent,
// and patch names by output port id with the General MIDI names when no definitions are loaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "InstrMgr/NameMgr.h"

// The bank and program an instrument record selects on its port and channel (138 bytes);
// SetPatchEntry writes all but the name and the unused bytes.
struct PatchEntry {
    std::int16_t program;        // -1 when a bank is involved or there is none
    std::uint16_t word;          // 0xFFFF, or the program for a built-in instrument
    char name[64];               // the patch's name, NUL-terminated
    std::uint16_t byteCount;     // of the packed word: 4, or 0
    std::uint8_t packed[4];      // the packed patch word; for a program alone FF FF FF program
    std::uint8_t unused[60];
    std::uint16_t port;
    std::uint8_t channel;
    std::uint8_t zero;
};
static_assert(sizeof(PatchEntry) == 138);
static_assert(offsetof(PatchEntry, byteCount) == 68 && offsetof(PatchEntry, packed) == 70 &&
              offsetof(PatchEntry, port) == 134 && offsetof(PatchEntry, channel) == 136);

int CheckGMProgram(int port, int channel, int program);
int GetGMPatchValue(int port, int channel, int program);
int GetGMPatchCount(int port, int channel);
// String 5000 + program, true, for programs 0-127; else empty text and false.
bool GetGMPatchName(int program, char* text, std::size_t size);
int GetProgramByte(int value);
PatchWord PackPatchBytes(const std::uint8_t bytes[4]);
// The bytes a port is sent for a word: byte 1 controller 0, byte 2 controller 32, byte 3 the
// program, 0xFF for none of each; -1 when there is nothing to send.
int BuildPatchBytes(std::int32_t word, std::uint8_t bytes[4], bool withBank);
// 0, or -1 for a program of 128-255 without bank (the entry unchanged).
int SetPatchEntry(int portId, int channel, std::int32_t word, PatchEntry& entry);

// The port's place among the chosen output ports, -1 when none has the id; set by the layer
// that keeps the port list (unset: no port has any id).
using PortIndexOfId = int (*)(int portId);
void SetPortIndexOfId(PortIndexOfId resolver);
int PortIndexOf(int portId);

// The name manager's patch name for the port with that id (a port no port has: none assigned).
bool GetPortPatchName(int portId, int channel, PatchWord word, char* text, std::size_t size);
// With a number text: the program + 1 first. Then, loaded, as GetPortPatchName; else the
// General MIDI name of a program alone; false otherwise.
bool GetPortPatchNameOrGM(int portId, int channel, PatchWord word, char* text, std::size_t size,
                          char* number = nullptr, std::size_t numberSize = 0);
