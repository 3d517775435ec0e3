// The value graph the score draws under each staff with the MIDI data box's settings: the handles
// of the values it drew, which a press on the graph finds, and the playback values of an item
// that plays over a span. The bars and items draw into it; the box's settings and their window
// are model/MidiDataBox.h.
#pragma once
#include <cstdint>
#include <vector>

class CBar;
class CBarItem;
class CTrkBar;

// A value the data graph drew, as a press on it finds it: the item, the bar of a track it lies
// in, the drawn point (page coordinates), the value and which of the item's values it is (an
// expression's second tempo, a hairpin's curve point), and the bar and tick the value stands at
// (a span's end or a hairpin's later points stand in later bars).
struct DataHandle {
    CBarItem* item = nullptr;
    CTrkBar* trkBar = nullptr;
    int x = 0, y = 0, value = 0, element = 0;
    CBar* bar = nullptr;
    int tick = 0;
};
// The handles of the graphs drawn last; a bar of a track drawn again forgets its own first.
std::vector<DataHandle>& DataHandles();
void ForgetDataHandles(const CTrkBar* trkBar);
// The element the values drawn next record (0 unless a drawing says otherwise).
int& DataHandleElement();

// The playback values of an item that plays over a span (a slur, a graphic) in the value graph:
// at its start and at its end, the controller value its setting sends there when that controller
// is the one shown (kind 3), or the velocity it sets (kind 2), each as a stalk on the staff of its
// own bar's system with a handle (element 0 the start, 1 the end); two on one system are joined by
// a line 2 pixels wide.
void DrawSpanPlayback(CBarItem& item);
// The playback setting a slur or a graphic keeps in its record (MarkPlayback's layout), or null
// for another item or a record of an older file that holds none.
std::uint8_t* SpanPlaybackSetting(CBarItem& item);
