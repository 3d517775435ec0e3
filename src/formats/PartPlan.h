// Extract Parts: the part list the user edits (one row per track, grouped into parts), the walk
// that turns it into part scores (tracks, voice groups and names) and the part files' names.
// The dialog, the tools and the tests share it; nothing here draws or asks.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CScore;
class CZelDoc;

namespace parts {

inline constexpr int kMaxRows = 64;
inline constexpr int kVoices = 8;

// One row of the part list: a track of the source score.
struct PartListEntry {
    std::uint8_t split = 0;          // heads of a chord tested and split by their play voice
    std::uint8_t selected = 0;       // the row's track is extracted
    std::uint8_t partEnd = 1;        // the last row of its part
    std::uint8_t trackIndex = 0;     // the source track
    std::int8_t voicesPerPart = 0;   // 0 the whole track, else 1-4 voices a part
    char name[32] = {};              // the track's name as shown
};

// The rows, in the dialog's order.
struct PartList {
    std::vector<PartListEntry> rows;

    // Every track its own row and part, braced staves of the first system one part, only
    // `currentTrack` selected.
    static PartList FromScore(CScore& score, int currentTrack);
    int SelectedCount() const;

    // The row handle dragged from row r and released over row t (t may be the row count or
    // beyond when released below the last row); alt held: a release on the row itself joins its
    // part with the next one or splits them there. True when the list changed.
    bool DragRow(int r, int t, bool alt);
    // Sets a row's selection, voices or split flag; with alt the value reaches every row below.
    void SetSelected(int r, bool on, bool alt);
    void SetVoicesPerPart(int r, int voices, bool alt);
    void SetSplit(int r, bool on, bool alt);
};

// One part score to build: the source tracks it holds (by source track, -1 none, else its
// place in the part), which voices stay and what they become, and its name.
struct PartPlan {
    int partNumber = 0;
    std::string name;
    std::array<std::int16_t, kMaxRows> trackMap{};
    std::array<std::int16_t, kVoices> voiceMap{};
    int firstVoice = 0;
    int voicesPerPart = 0;
    bool splitHeads = false;
    // The source tracks of the part in score order.
    std::vector<int> Tracks() const;
};

// Walks the list: each part with a selected row, split into voice groups when its first
// selected row asks for it; groups without a live item of their voices give nothing. `build`
// is called for each part score in order; when it returns false the walk stops and false is
// returned.
bool WalkParts(CScore& score, const PartList& list, const std::function<bool(const PartPlan&)>& build);

// The file of a part: the base path, "-", the name with every "/" as "-", then ".zel".
std::string PartFilePath(const std::string& basePath, const std::string& name);
// The base path from the path the user chose: the file name cut at "-part", then the path cut
// at ".zel" (only the file name is looked at, never a folder's name).
std::string BasePathFromChoice(const std::string& chosen);

}  // namespace parts
