// The audio engine of the program's software instruments, reached only through one opcode
// function and answering through one host callback: General MIDI sound fonts played by
// FluidSynth (the system's GM font and every .sf2/.sf3 of the plug-in folder are instruments,
// FluidSynth's reverb and chorus the effects), rendered in blocks to a system output, to a null
// output that runs its blocks silently, or to a wave file, with recording of the output to a
// 16- or 24-bit wave file. The records below are the ones exchanged through the opcodes, byte
// for byte.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fw::audio {

// One argument word of an opcode or of the callback (wide enough for an address).
using EngineWord = std::intptr_t;

// The host callback: a reason and seven words, p5 a float.
using EngineCallbackFn = int (*)(int reason, EngineWord p1, EngineWord p2, EngineWord p3, EngineWord p4, float p5,
                                 EngineWord p6, EngineWord p7);

// The engine's one entry: an opcode and six arguments, a5 a float; 0 is success.
using EngineOpcodeFn = int (*)(int opcode, EngineWord a1, EngineWord a2, EngineWord a3, EngineWord a4, float a5,
                               EngineWord a6);
int engineOpcode(int opcode, EngineWord a1, EngineWord a2, EngineWord a3, EngineWord a4, float a5, EngineWord a6);

enum EngineOp : int {
    kOpStart = 0,
    kOpSetCallback = 1,
    kOpClose = 2,
    kOpIdle = 3,
    kOpPreGain = 4,
    kOpMasterGain = 5,
    kOpCountDrivers = 6,
    kOpDescribeDriver = 7,
    kOpSelectDriver = 8,
    kOpStartAudio = 10,
    kOpStopAudio = 11,
    kOpDriverPanel = 12,
    kOpOpenDriver = 13,
    kOpArmRecording = 14,
    kOpStartRecording = 15,
    kOpStopRecording = 16,
    kOpPlugInFolder = 17,
    kOpLoadInstrument = 18,
    kOpUnloadInstrument = 19,
    kOpInstrumentEditor = 20,
    kOpSetInstrumentState = 22,
    kOpGetInstrumentState = 23,
    kOpLoadEffect = 24,
    kOpUnloadEffect = 25,
    kOpEffectEditor = 26,
    kOpSetEffectState = 28,
    kOpGetEffectState = 29,
    kOpListPlugIns = 30,
    kOpEffectPresets = 45,
    kOpSelectEffectPreset = 46,
    kOpInstrumentPresets = 49,
    kOpSelectInstrumentPreset = 50,
    // Ours: the file driver's wave file (a1 the address of its path), taken when the driver opens.
    kOpFileDriverPath = 60,
};

// The callback's reasons.
enum EngineReason : int {
    kReasonAudioBlock = 0,
    kReasonCpuLoad = 1,
    kReasonDiskLoad = 2,
    kReasonFileSize = 3,
    kReasonScanProgress = 4,
    kReasonMessage = 5,
};

// One output driver as the engine describes it; shown as "[type] device".
struct DriverInfo {
    char type[128] = {};
    char device[128] = {};
    std::uint8_t hasPanel = 0;
    std::uint8_t spare[3] = {};
    std::uint32_t sampleRate = 0;
};
static_assert(sizeof(DriverInfo) == 264);

// One plug-in of the catalogue as the engine lists it.
struct PlugInRecord {
    std::uint32_t id = 0;
    char name[512] = {};
    char group[268] = {};
    std::uint8_t hasEditor = 0;
    std::uint8_t instrument = 0;
    std::uint8_t spare[2] = {};
};
static_assert(sizeof(PlugInRecord) == 788);

struct PresetName {
    std::int32_t number = 0;  // bank × 128 + program
    char name[128] = {};
};
static_assert(sizeof(PresetName) == 132);

// One MIDI message for an instrument: the message, its millisecond within the block, and the
// engine slot number of the instrument.
struct EngineEvent {
    std::uint8_t bytes[3] = {};
    std::uint8_t unset[5] = {};
    double msOffset = 0;
    std::uint32_t slot = 0;
    std::uint8_t unset2[4] = {};
};
static_assert(sizeof(EngineEvent) == 24);
static_assert(offsetof(EngineEvent, msOffset) == 8 && offsetof(EngineEvent, slot) == 16);

// The song's transport as the host hands it over with every block.
struct EngineTransport {
    double songPosition = 0;  // quarter notes
    double tempo = 120.0;     // beats per minute
    double barStart = 0;      // the last bar boundary, quarter notes
    std::uint8_t unset[16] = {};
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::uint8_t playing = 0;
    std::uint8_t spare = 0;
    std::uint16_t zero = 0;
};
static_assert(offsetof(EngineTransport, numerator) == 40 && offsetof(EngineTransport, playing) == 48);

// The host's outgoing event list of a block: a count, then that many filled buffers.
constexpr int kEngineEventCapacity = 512;
struct EngineEventList {
    std::int32_t count = 0;
    EngineEvent* events[kEngineEventCapacity] = {};
};

// Where the engine looks for the system's General MIDI sound font (a test may point it
// elsewhere; empty: none).
void SetSystemSoundFont(const char* path);
const char* SystemSoundFont();

}  // namespace fw::audio
