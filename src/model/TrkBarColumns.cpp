// Column widths of a bar of a track: when the bar is respaced, each bar of a track raises the
// room each onset column needs after it and in front of it for its notes and rests (by value
// through the document's spacing table), accidentals, heads beside the stem, flags, grace notes,
// clefs and lyric syllables.
#include <algorithm>
#include <map>
#include <span>
#include <vector>

#include "framework/Arith.h"
#include "libraries/SpacingTable.h"
#include "model/Lyric.h"
#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/EngraverSettings.h"
#include "model/LentVector.h"
#include "model/ModelGlobals.h"
#include "model/ScoreDocument.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"

using namespace entry;

namespace {

// Open tuplets of a voice while its run is walked: the most the walk keeps.
constexpr int kOpenTuplets = 4;

// What every note of a track bar's measure reads alike, looked up once for the track bar: the
// document's spacing table (the program's when there is no document) and the engraver's margin
// of a note and gap between an accidental and its note.
struct ColumnSettings {
    const SpacingTable* table;
    int margin;
    int gap;

    ColumnSettings() {
        const SpacingTable* own = DocSpacingTable(g_model.currentDoc);
        table = own ? own : &CurrentSpacingTable();
        const EngraverSettings& e = CurrentEngraverSettings();
        margin = e.GetWord(EngraverSettings::kNoteMargin);
        gap = e.GetWord(EngraverSettings::kAccidentalToNote);
    }
    int Allot(int durationClass, int dotted, int triplet) const { return table->GetSpace(durationClass, dotted, triplet); }
    // The spacing-table width of a note or rest for its value, dots and tuplet.
    int AllotFor(const CBarItem* r) const { return Allot(ValueCode(r), Dots(r), TupletCount(r) != 0); }
};

// The last column whose time is not after the time (the first when every column is later).
int ColumnOf(std::span<const SpacingColumn> columns, int time) {
    auto it = std::upper_bound(columns.begin(), columns.end(), time,
                               [](int t, const SpacingColumn& c) { return t < c.time; });
    return it == columns.begin() ? 0 : int(it - columns.begin()) - 1;
}

// ColumnOf for a walk that meets the times mostly in rising order: the column found last, or the
// one after it, is taken when it is the last whose time is not after the time (the columns
// rise in time, so that one is the answer); else the columns are searched.
int ColumnOf(std::span<const SpacingColumn> columns, int time, int& last) {
    const int count = int(columns.size());
    for (int at = last; at < count && at <= last + 1; ++at)
        if (columns[std::size_t(at)].time <= time && (at + 1 == count || columns[std::size_t(at) + 1].time > time)) {
            last = at;
            return at;
        }
    last = ColumnOf(columns, time);
    return last;
}

// The room in front of the first column that a clef change at the bar's start stands in: the
// clef at its size and half a space to the note, never less than a space and a half. The room a
// system's own clef takes before the signs after it measures the clef with its gap.
int ClefChangeRoom(const CBarItem* clef) {
    const int scale = clef->Scale() ? clef->Scale() : 100;
    const int clefToOther = CurrentEngraverSettings().GetWord(EngraverSettings::kClefToOther);
    return std::max(180, MulDiv(clefToOther, scale, 100));
}

bool HeadBesideStemRight(const std::uint8_t* h) { return (h[kHeadLinks] & 0x30) == 0x10; }

// Spreads each column's width over the columns its longest note sounds through. The shares are
// taken from the widths as measured, so that notes overlapping in one voice (a chord of
// different values, a run written over itself) never thin each other's shares out: a column
// that a spread covers takes the largest share it is given. `measured` receives the widths as
// measured (as many columns).
void Spread(std::span<SpacingColumn> columns, std::span<SpacingColumn> measured) {
    const int count = int(columns.size());
    std::copy(columns.begin(), columns.end(), measured.begin());
    for (int i = 0; i < count; ++i) {
        const int end = measured[std::size_t(i)].time + measured[std::size_t(i)].duration;
        for (int j = i; j < count - 1 && measured[std::size_t(i)].duration > 0 && measured[std::size_t(j)].time < end; ++j)
            columns[std::size_t(j)].space = 0;
    }
    for (int i = 0; i < count; ++i)
        CTrkBar::SpreadColumnWidth(columns.data(), i, count, measured[std::size_t(i)].space,
                                   measured[std::size_t(i)].duration);
}

// One lyric syllable of a voice as the columns see it.
struct Syllable {
    int column;
    int width;     // twentieths
    bool hyphen;   // a hyphen follows it
    bool extended; // an extender line follows it: it stands left-aligned at its note
    int time;
};


// Widens the columns from `from` up to (not including) `to` evenly, rounded up, until together
// they hold `need`.
void WidenColumns(std::span<SpacingColumn> columns, int from, int to, int need) {
    if (to <= from) return;
    int have = 0;
    for (int i = from; i < to; ++i) have += columns[std::size_t(i)].space;
    if (have >= need) return;
    const int share = (need - have + (to - from) - 1) / (to - from);
    for (int i = from; i < to; ++i)
        columns[std::size_t(i)].space = std::int16_t(std::min(32767, columns[std::size_t(i)].space + share));
}

// The syllables of each verse: a centred one takes half its width in front of its column and half
// after it, an extended one all of it after; the first one at the bar's start (or the first of a
// pickup bar) pushes room in front of its column; between two syllables at least 60 stays free
// (120 around a hyphen), and what they lack is shared over the columns between them; the last one
// keeps its width inside the bar.
void PlaceSyllables(std::span<SpacingColumn> columns, const std::map<int, std::vector<Syllable>>& verses, bool pickup) {
    const int count = int(columns.size());
    for (const auto& [verse, list] : verses) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Syllable& s = list[k];
            const int left = s.extended ? 0 : s.width / 2;
            const int right = s.width - left;
            if (k == 0 && (s.time == 0 || pickup))
                columns[std::size_t(s.column)].preSpace = std::int16_t(std::max<int>(columns[std::size_t(s.column)].preSpace, left));
            if (k + 1 < list.size()) {
                const Syllable& next = list[k + 1];
                const int nextLeft = next.extended ? 0 : next.width / 2;
                WidenColumns(columns, s.column, next.column, right + (s.hyphen ? 120 : 60) + nextLeft);
            } else {
                WidenColumns(columns, s.column, count, right);
            }
        }
    }
}

// The needs of one note or rest at its column (see CTrkBar::MeasureNoteColumn).
void MeasureNoteAt(const ColumnSettings& settings, CBarItem* item, CBarItem* previous, SpacingColumn* column, bool firstColumn) {
    const int margin = settings.margin;
    // What the previous note or rest takes of the room in front of this one.
    int previousRight;
    if (!previous || firstColumn) {
        previousRight = margin * 3 / 4;
    } else {
        previousRight = settings.AllotFor(previous);
        if (IsNoteRecord(previous) && IsStemUp(previous) && !IsBeamed(previous) && ValueCode(previous) > 3)
            previousRight -= 120;
        const int previousHeads = HeadCount(previous);
        for (int i = 0; i < previousHeads; ++i)
            if (HeadBesideStemRight(HeadAt(previous, i))) {
                previousRight -= 120;
                break;
            }
        previousRight -= 135;
    }
    if (item->TypeCode() == kRestType) {
        int width = ValueCode(item) == 0 ? settings.Allot(0, 0, 0) : settings.AllotFor(item);
        if (ValueCode(item) >= 4) width = std::max(width, 240);
        column->space = std::int16_t(std::max<int>(column->space, width));
        return;
    }
    if (IsGrace(item)) return;
    // Room in front: a leading arpeggio's overhang, then the widest head or accidental.
    int leading = 0;
    ForEachMark(item, [&](std::uint8_t* mark) {
        if (mark[kMarkCode] == 30) leading = std::max(leading, -int(rec::Get<std::int16_t>(mark, kMarkX)));
    });
    const int value = ValueCode(item);
    const int gap = settings.gap;
    // The heads are counted once: nothing below changes the record.
    const int headCount = HeadCount(item);
    int heads = 0;
    for (int i = 0; i < headCount; ++i) {
        const std::uint8_t* h = HeadAt(item, i);
        if ((h[kHeadLinks] & 0x20) && h[kHeadAccOffset] == 0) heads = std::max(heads, 120 + (value < 2 ? 60 : 0));
        if (HeadAccidentalShown(h) && !IsSlash(item)) {
            int room = 120 + ((h[kHeadAcc] & 0x10) ? 180 : 0) + 5 * h[kHeadAccOffset] + gap;
            if (value < 2 && !IsStemUp(item)) room += 60;
            heads = std::max(heads, room);
        }
    }
    const int before = leading + heads;
    int after = settings.AllotFor(item) + (IsShiftedRight(item) ? 120 : 0);
    if (value > 4)
        for (int i = 0; i < headCount; ++i)
            if (HeadBesideStemRight(HeadAt(item, i))) {
                after += 60;
                break;
            }
    column->space = std::int16_t(std::max<int>(column->space, after));
    column->preSpace = std::int16_t(std::max<int>(column->preSpace, before - previousRight));
}

// The measure of a run whose one live record is a rest, as the walk over the voices gives it: every
// voice of the run but the rest's has nothing to measure and merges nothing but zeros; the
// rest's voice asks the rest's own width at its column, which spreads over the columns up to the
// rest's end when a later column starts inside it (the last column keeps the width whole). The
// rest opens no tuplet, so its duration is read as the full walk reads it outside one.
void MeasureOnlyRest(const ColumnSettings& settings, CBarItem* rest, std::span<SpacingColumn> columns) {
    const int count = int(columns.size());
    for (SpacingColumn& c : columns) {
        c.space = std::max<std::int16_t>(c.space, 0);
        c.preSpace = std::max<std::int16_t>(c.preSpace, 0);
    }
    columns[0].endSpace = std::int16_t(std::max<int>(columns[0].endSpace, 0));
    const int at = ColumnOf(columns, rest->TimeField());
    SpacingColumn own;
    MeasureNoteAt(settings, rest, nullptr, &own, at == 0);
    const int width = own.space;
    int duration = 0;
    if (at < count - 1) {
        NoteDurations durations;
        double d = durations.Of(*rest);
        if (TupletCount(rest) != 0) d += 0.0001;
        duration = std::int16_t(std::max<int>(0, int(d)));
    }
    if (duration <= 0) {
        columns[std::size_t(at)].space = std::max<std::int16_t>(columns[std::size_t(at)].space, std::int16_t(width));
        return;
    }
    // Every column's space is at least 0 here, so a share below 0 changes none of them.
    CTrkBar::SpreadColumnWidth(columns.data(), at, count, width, duration);
}

}  // namespace

void CTrkBar::SpreadColumnWidth(SpacingColumn* columns, int from, int count, int width, int duration) {
    if (duration <= 0) return;
    const int end = columns[from].time + duration;
    for (int i = from; i < count - 1 && columns[i].time < end; ++i)
        columns[i].space = std::int16_t(
            std::max<int>(columns[i].space, (columns[i + 1].time - columns[i].time) * width / duration));
}

void CTrkBar::MergeColumns(SpacingColumn* target, const SpacingColumn* source, int count) {
    for (int i = 0; i < count; ++i) {
        target[i].index = source[i].index;
        target[i].space = std::max(target[i].space, source[i].space);
        target[i].preSpace = std::max(target[i].preSpace, source[i].preSpace);
    }
}

void CTrkBar::MeasureNoteColumn(CBarItem* item, CBarItem* previous, SpacingColumn* column, bool firstColumn) {
    MeasureNoteAt(ColumnSettings(), item, previous, column, firstColumn);
}

void CTrkBar::MeasureColumns(SpacingColumn* columns, int count, const double* lengths) {
    if (!columns || count <= 0) return;
    SetCurrent();
    const ColumnSettings settings;
    // Whether the run holds one live record alone: the look stops at the second.
    int live = 0;
    CBarItem* only = nullptr;
    if (CBarItem* items = GetItems())
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(items), GetRunLength(), [&](CBarItem* item) {
            if (item->IsRemoved()) return true;
            only = item;
            return ++live < 2;
        });
    if (live == 1 && only->TypeCode() == kRestType && !IsGrace(only)) {
        MeasureOnlyRest(settings, only, std::span<SpacingColumn>(columns, std::size_t(count)));
        return;
    }
    // Voice 0 is walked first whatever the run holds, and its walk notes the voices of every live
    // record for the voices after it.
    bool voiceSeen[8] = {true};
    const int margin = settings.margin;
    // The meter's length is read for a clef alone (most runs hold none).
    int meterLength = -1;
    const auto meter = [&] {
        if (meterLength < 0) meterLength = GetMeterLength();
        return meterLength;
    };

    // Three rows of the columns in one lent list: the voices' widths merged, one voice's own, and
    // that voice's widths as measured before they spread.
    LentVector<SpacingColumn> rows;
    rows->resize(std::size_t(count) * 3);
    const std::span<SpacingColumn> merged(rows->data(), std::size_t(count));
    const std::span<SpacingColumn> local(rows->data() + count, std::size_t(count));
    const std::span<SpacingColumn> measured(rows->data() + 2 * std::size_t(count), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        merged[std::size_t(i)].index = columns[i].index;
        merged[std::size_t(i)].time = columns[i].time;
    }
    int endSpace = 0;
    // Each voice measures into its own copy, so that one voice's spreading never thins out the
    // widths another voice asked for; the copies merge at the end.
    std::copy(merged.begin(), merged.end(), local.begin());
    LentVector<CBarItem*> graceList;
    std::vector<CBarItem*>& graces = *graceList;
    NoteDurations durations;
    for (int voice = 0; voice < 8; ++voice) {
        if (!voiceSeen[voice]) continue;
        for (SpacingColumn& c : local) c.space = c.preSpace = c.duration = 0;
        CBarItem* previous = nullptr;
        graces.clear();
        CBarItem* open[kOpenTuplets] = {};
        int depth = 0;
        bool hadNotes = false;
        std::map<int, std::vector<Syllable>> verses;
        int lastColumn = 0;
        // The live record's place in the run (its length's in `lengths`).
        int ordinal = -1;
        const bool noting = voice == 0;
        trkbar::ForEachLiveItem(this, [&](CBarItem* item) {
            ++ordinal;
            if (noting) voiceSeen[item->VoiceField()] = true;
            if (item->VoiceField() != voice) return;
            const int type = item->TypeCode();
            const int at = ColumnOf(local, item->TimeField(), lastColumn);
            SpacingColumn& column = local[std::size_t(at)];
            if ((type == kNoteType || type == kRestType) && !IsGrace(item)) {
                if (depth > 0 && open[depth - 1]->GetEndPosition() <= item->PositionField()) --depth;
                double d = lengths ? lengths[ordinal] : durations.Of(*item);
                if (TupletCount(item) != 0) {
                    if (depth >= 2) {
                        const auto* outer = static_cast<const CTuplet*>(open[depth - 2]);
                        const int actual = outer->Number(), normal = outer->SecondNumber();
                        if (actual && normal) d = d * normal / actual;
                    }
                    d += 0.0001;
                }
                column.duration = std::int16_t(std::max<int>(column.duration, int(d)));
                MeasureNoteAt(settings, item, previous, &column, at == 0);
                if (!graces.empty()) {
                    int sum = HeadRoom(item);
                    for (CBarItem* g : graces) sum += GraceWidth(g) + GraceAccidentalRoom(g);
                    if (item->TimeField() == 0) sum += 15 - margin / 2;
                    if (item->TimeField() == 0 || !previous || at == 0)
                        column.preSpace = std::int16_t(std::max<int>(column.preSpace, sum));
                    else
                        column.preSpace = std::int16_t(
                            std::max<int>(column.preSpace, sum - (local[std::size_t(at - 1)].space - 150)));
                    graces.clear();
                }
                previous = item;
                hadNotes = true;
            } else if (type == kNoteType && IsGrace(item)) {
                graces.push_back(item);
            } else if (type == kGuitarFrameType) {
                item->SetHorizontalOffset(0);
            } else if (type == CClef::kTypeCode) {
                if (item->PositionField() < 1024 && item->TimeField() < meter()) {
                    if (at == 0) {
                        column.preSpace = std::int16_t(std::max<int>(column.preSpace, ClefChangeRoom(item)));
                    } else if (previous && local[std::size_t(at - 1)].space < 360) {
                        local[std::size_t(at - 1)].space = std::int16_t(local[std::size_t(at - 1)].space + 120);
                        column.preSpace = std::int16_t(std::max<int>(column.preSpace, 120));
                    }
                } else {
                    const bool close = count >= 2 && columns[count - 1].time - columns[count - 2].time < 240;
                    endSpace = std::max(endSpace, close ? 240 : 180);
                }
            } else if (type == kLyricType && item->RecordSizeField() >= CLyric::kFixedSize) {
                RECT bounds{};
                item->GetBounds(&bounds);
                const int width = std::max(0, item->ViewToTwentieths(bounds.right - bounds.left));
                const auto* lyric = static_cast<const CLyric*>(item);
                verses[lyric->GetVerse()].push_back({at, width, lyric->HasHyphen(), lyric->HasExtender(), item->TimeField()});
                while (depth > 0 && open[depth - 1]->GetEndPosition() <= item->PositionField()) --depth;
            } else if (type == CTuplet::kType) {
                if (depth < kOpenTuplets) open[depth++] = item;
            } else if (!item->IsData() && type != kRawNoteType && !(item->IsTempo() && item->IsHidden())) {
                while (depth > 0 && open[depth - 1]->GetEndPosition() <= item->PositionField()) --depth;
            }
        });
        if (hadNotes) {
            Spread(local, measured);
            // Most voices carry no syllables: the bar's pickup is then not asked.
            if (!verses.empty()) PlaceSyllables(local, verses, GetPickupOffset() > 0);
        }
        MergeColumns(merged.data(), local.data(), count);
    }
    MergeColumns(columns, merged.data(), count);
    columns[0].endSpace = std::int16_t(std::max<int>(columns[0].endSpace, endSpace));
}
