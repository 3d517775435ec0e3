// The rack's text: which instruments and effects are loaded, in which order, their editor
// windows, presets, mute flags and state chunks, and the two fader gains. It is the body of a
// score file's "VSTD" chunk and the whole of a .vrk rack file. It looks like markup but is not:
// each state chunk is raw bytes between a start and an end tag, taken by its length.
//
//   <VST Rack>
//   \t<Instruments Count="N">
//   \t\t<VSTI Name="..." ID="..." Slot="..." Mute="0|1" Left=".." Top=".." Right=".." Bottom="..">
//   \t\t\t<Preset Name="..."/>                 (only with a current preset)
//   \t\t\t<Chunk Length="L">L raw bytes</Chunk>
//   \t\t</VSTI>
//   \t</Instruments>
//   \t<Effects Count="M"> ... <VSTFX ...> ... </Effects>
//   \t<Pre-Gain Value="tenths of a dB"/>
//   \t<Master-Gain Value="tenths of a dB"/>
//   </VST Rack>
//
// Lines end with CR LF. A text that does not begin "<VST Rack>" is taken as the other host's
// board or studio layout (audio/LayoutImport.h).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class VSTRackText {
public:
    // Elements of a rack text whose plug-ins are not installed, each as it stands in the text
    // (its lines whole), so that the rack written as it is now can carry them on.
    struct KeptElements {
        std::string instruments, effects;
        int instrumentCount = 0, effectCount = 0;
    };

    // The text of the rack as it is now, state chunks fetched from the engine; the kept
    // elements follow the rack's own in their lists.
    static std::string Write(const KeptElements& kept);
    static std::string Write();

    // The elements of a rack text that name plug-ins not installed. An element cut off by the
    // end of the text is not one of them.
    static KeptElements MissingElements(const char* text, std::size_t size);

    // What one read did.
    struct ReadResult {
        int instruments = 0, effects = 0;    // plug-ins of the text that are in the rack now
        std::vector<std::string> missing;    // names of plug-ins that are not installed
        bool cut = false;                    // a chunk ran past the end of the text
    };
    // Reads a rack text into the rack: each plug-in of the catalogue goes to its place (an
    // unchanged one of the same place is reloaded only when the user wants it, asked once a
    // read), plug-ins not installed are left out, surplus slots of the rack are closed, the
    // faders take their gains. The rack window hears of it.
    static ReadResult Read(const char* text, std::size_t size);

    // The question whether to reload an unchanged plug-in ("name" + the question); true: yes.
    // Tests put their own answer in place; empty puts the message box back.
    static void SetReloadQuestion(std::function<bool(const std::string& text)> ask);
};

// A fader of the rack set in decibels, its gain (10^(dB / 20)) sent to the engine.
void SetRackFader(int which, double db);
