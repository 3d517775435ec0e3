// The track's conversions between played MIDI keys and written staff positions on standard,
// percussion and tablature staves, the note head a key takes, and the upkeep of the drum map
// against the track's notes.
#include <algorithm>

#include "model/Bar.h"
#include "model/BarSpacing.h"
#include "model/Score.h"
#include "libraries/DrumLib.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/TrkBarEntryFields.h"
#include "model/TrkBarWalk.h"
#include "platform/Theory.h"

namespace {

// Fields of notes and performance notes, and of their heads.
using entry::kBeamedBit;
// The beam's re-layout bits: byte 8 bit 0 and byte 16 bit 5.
enum : int { kBeamRelayoutByte = 16 };
enum : std::uint8_t { kBeamRelayoutBit = 0x20 };

// The stored count is capped by the heads that fit in the record's size, and a record too short
// for its heads gives 0, so loops up to this count stay inside the record. A count byte of 5 in a
// record with room for 3 heads gives 3.
int HeadCount(const CBarItem* note) {
    const int count = rec::Get<std::uint8_t>(note, entry::kHeadCount);
    const int room = (note->RecordSizeField() - entry::kHeads) / entry::kHeadSize;
    return std::max(0, std::min(count, room));
}
std::uint8_t* Head(CBarItem* note, int i) { return note->Bytes() + entry::kHeads + entry::kHeadSize * i; }

// Calls f(bar, note) for every live note and performance note of the track's bars.
template <typename F>
void ForEachNote(CScore* score, int track, F&& f) {
    if (!score) return;
    for (int b = 0; b < score->GetBarCount(); ++b) {
        CTrkBar* bar = score->GetTrkBar(track, b);
        if (!bar || !bar->GetItems()) continue;
        // f returns false to stop. The flag carries that out of the record walk, so the remaining
        // bars are skipped as well; CollectDrumMap stops this way once its key list is full.
        bool go = true;
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(bar->GetItems()), bar->GetRunLength(), [&](CBarItem* r) {
            if (!r->IsRemoved() && r->IsNoteOrRawNote()) go = f(bar, r);
            return go;
        });
        if (!go) return;
    }
}

}  // namespace

// A position that is on no line gives 0, the same answer as the first string, so the result alone
// does not tell the two apart.
int CTrack::GetStringOfPosition(int pos) {
    int lines[8];
    const int n = GetLinePositions(lines);
    for (int i = 0; i < n; ++i)
        if (lines[i] == pos) return i;
    return 0;
}

int CTrack::PlayedToWrittenPitch(int key, int voice, int clef, int keySig) {
    if (IsPercussionStaff()) {
        // The lookup with the voice goes first. When it finds nothing, the first map entry with
        // this key gives the position, whatever its voice.
        int i = FindDrumByKey(key, voice);
        for (int d = 0; i < 0 && d < kDrums; ++d)
            if (GetDrumKey(d) == key) i = d;
        return i < 0 ? 0 : GetDrumPosition(i);
    }
    if (IsTablatureStaff()) {
        int lines[8];
        const int n = GetLinePositions(lines);
        // On tablature the key is taken as a string index, not as a pitch: with six lines, 0 to 5
        // select a line's position.
        if (key >= 0 && key < n) return lines[key];
    }
    return CTheory::PitchToStaffPos(key, clef, keySig);
}

int CTrack::WrittenToPlayedPitch(int pos, int voice, int clefOrFret, int keySig) {
    if (IsPercussionStaff()) {
        int i = FindDrumByPosition(pos, voice);
        // A position not found for the voice is tried once more as voice 0, as GetNoteHeadForKey
        // does for keys.
        if (i < 0) i = FindDrumByPosition(pos, 0);
        if (i >= 0) return GetDrumKey(i);
    } else if (IsTablatureStaff()) {
        int lines[8];
        const int n = GetLinePositions(lines);
        // Here clefOrFret is the fret. An open string of key 40, fret 3 and offset 0 give key 43.
        for (int i = 0; i < n; ++i)
            if (lines[i] == pos) return GetOpenStringKey(i) + clefOrFret + GetOpenStringOffset();
    }
    return CTheory::StaffPosToPitch(pos, clefOrFret, keySig);
}

int CTrack::GetNoteHeadForKey(int key, int voice, int string) {
    if (IsPercussionStaff()) {
        int i = FindDrumByKey(key, voice);
        if (i < 0) i = FindDrumByKey(key, 0);
        return i < 0 ? 0 : GetDrumHead(i);
    }
    if (IsTablatureStaff()) {
        // The reverse of the sum in WrittenToPlayedPitch, with 32 added: key 43 on an open string
        // of 40 with offset 0 is fret 3 and gives head 35. Heads 32 to 57 stand for frets 0 to 25;
        // outside them the result is 0.
        const int p = key - GetOpenStringKey(string) + 32 - GetOpenStringOffset();
        return p >= 32 && p < 58 ? p : 0;
    }
    return 0;
}

// Gathers the distinct keys of the track's notes, at most kDrums, and rebuilds the map with one
// slot per key, from the highest key down. Returns the number of slots filled; a track without
// notes gives 0 and keeps its old map.
int CTrack::CollectDrumMap(CScore* score) {
    int keys[kDrums];
    int n = 0;
    ForEachNote(score, GetIndex(), [&](CTrkBar*, CBarItem* note) {
        for (int h = 0; h < HeadCount(note) && n < kDrums; ++h) {
            const int key = Head(note, h)[entry::kHeadPitch];
            if (std::find(keys, keys + n, key) == keys + n) keys[n++] = key;
        }
        return n < kDrums;
    });
    if (n == 0) return 0;
    std::sort(keys, keys + n, [](int a, int b) { return a > b; });
    bool taken[kDrums] = {};
    // Keys are cleared in all slots first, so that those after the n new ones keep no key of the
    // old map.
    for (int i = 0; i < kDrums; ++i) PutByte(kDrumKeys + i, 0);
    int position[kDrums];
    for (int i = 0; i < n; ++i) {
        const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(keys[i]));
        if (entry->name[0] != 0) {
            // Place j stands for position 6 - 2 * j, so a library position of 2 marks place 2.
            for (int j = 0; j < kDrums; ++j)
                if (entry->position == 6 - 2 * j) {
                    taken[j] = true;
                    break;
                }
            position[i] = entry->position;
        } else {
            position[i] = -1;
        }
        PutByte(kDrumKeys + i, std::uint8_t(keys[i]));
        PutByte(kDrumHeads + i, entry->noteHead);
        PutByte(kDrumVoices + i, entry->voice);
    }
    // Drums the library does not place go to 16, then to the free places from the top down.
    int placed = 0;
    for (int i = 0; i < n; ++i) {
        if (position[i] != -1) continue;
        position[i] = 16;
        if (std::find(taken, taken + kDrums, false) != taken + kDrums) position[i] = 6 - 2 * placed;
        ++placed;
    }
    for (int i = 0; i < n; ++i) PutByte(kDrumPositions + i, std::uint8_t(std::int8_t(position[i])));
    return n;
}

void CTrack::ApplyDrumMap(CScore* score) {
    if (!score) return;
    for (int b = 0; b < score->GetBarCount(); ++b) {
        CTrkBar* bar = score->GetTrkBar(GetIndex(), b);
        if (!bar || !bar->GetItems()) continue;
        bar->SetCurrent();
        int beams = 0;
        trkbar::ForEachRecord(reinterpret_cast<std::uint8_t*>(bar->GetItems()), bar->GetRunLength(), [&](CBarItem* note) {
            if (note->IsRemoved() || !note->IsNoteOrRawNote()) return true;
            if (rec::Get<std::uint8_t>(note, entry::kBaseFlags) & kBeamedBit) {
                if (CBarItem* beam = bar->FindBeamOfNote(note)) {
                    // The heads are about to move, so the note's beam is marked for a new layout.
                    // The bar is recalculated once after the walk, however many beams were marked.
                    beam->SetFlagsA(std::uint8_t(beam->FlagsA() | 0x01));
                    rec::Put<std::uint8_t>(beam, kBeamRelayoutByte,
                                           std::uint8_t(rec::Get<std::uint8_t>(beam, kBeamRelayoutByte) | kBeamRelayoutBit));
                    ++beams;
                }
            }
            for (int h = 0; h < HeadCount(note); ++h) {
                std::uint8_t* head = Head(note, h);
                const int i = FindDrumByKey(head[entry::kHeadPitch], note->VoiceField());
                if (i < 0) continue;
                // The move is a distance, not a target: a mapped position of 2 and a stored one of
                // -2 give 4. The stored byte is signed, hence the cast, and the head's address is
                // taken again after the move.
                NoteMoveHead(*note, h, GetDrumPosition(i) - std::int8_t(head[entry::kHeadPos]));
                head = Head(note, h);
                // The head number fills the upper six bits and the lower two are kept: head 5 over
                // a byte of 0x03 gives 0x17.
                head[entry::kHeadShape] = std::uint8_t((head[entry::kHeadShape] & 0x03) | ((GetDrumHead(i) & 63) << 2));
                head[entry::kHeadAcc] = std::uint8_t(head[entry::kHeadAcc] & 0x1F);
            }
            note->LayoutChord();
            return true;
        });
        if (beams > 0) bar->Recalc(2);
    }
}

void CTrack::ApplyDrumVoices(CScore* score) {
    ForEachNote(score, GetIndex(), [&](CTrkBar*, CBarItem* note) {
        if (note->TypeCode() != 112) return true;
        for (int h = 0; h < HeadCount(note); ++h) {
            const int key = Head(note, h)[entry::kHeadPitch];
            for (int i = 0; i < kDrums; ++i) {
                if (GetDrumKey(i) != key) continue;
                // The voice goes into the top three bits, so voice 2 gives 0x40 beside the five
                // bits kept. The first head whose key is in the map decides for the whole note,
                // and the walk goes on with the next one.
                note->SetFlagsB(std::uint8_t((note->FlagsB() & 0x1F) | ((GetDrumVoice(i) & 7) << 5)));
                return true;
            }
        }
        return true;
    });
}
