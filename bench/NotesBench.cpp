// Note drawing: a page of 16 staves x 8 bars, every bar sixteen 16th-note chords of three heads
// (one with an accidental), drawn into a memory port. Prints milliseconds per page.
#include <chrono>
#include <cstdio>
#include <vector>

#include "framework/DC.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Page.h"
#include "model/ZelDoc.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Artist.h"
#include "platform/Port.h"

namespace {

// Builds a small score, fills it with identical bars of chords, then times repeated drawing passes
// over it and reports the average. The same constants size the skeleton and bound the loops that
// fill and draw it, so they have to change together. Both helpers make a track bar current before
// working on its items, and drawing goes through the port pushed in main.
constexpr int kBars = 8, kStaves = 16, kChords = 16;

// Fills every track bar with the chords, laid out.
void FillScore(CScore& score) {
    // One buffer, a note header followed by room for three heads, serves as the template for every
    // chord.
    std::vector<std::uint8_t> bytes(CRawNote::kHeads + 3 * NoteHead::kSize, 0);
    for (int t = 0; t < kStaves; ++t) {
        for (int b = 0; b < kBars; ++b) {
            CTrkBar* trkBar = score.GetTrkBar(t, b);
            trkBar->SetCurrent();
            for (int k = 0; k < kChords; ++k) {
                // Clears what the previous chord left, so each note starts from zeroed fields.
                std::fill(bytes.begin(), bytes.end(), 0);
                CNote* note = CNote::Construct(bytes.data());
                note->SetHeadCountField(3);
                note->CBaseItem::SetSize(std::int16_t(bytes.size()));
                note->SetNoteValue(5);
                note->SetTimeField(std::int16_t(k * 120));
                // Multiplying first keeps the division exact: k = 15 gives 15 * 1024 / 16 = 960.
                note->SetPositionField(std::int16_t(k * 1024 / kChords));
                note->SetStemUpBit(k % 2 == 0);
                const int base = (k % 8) - 6;
                for (int h = 0; h < 3; ++h) {
                    NoteHead* head = note->Head(h);
                    // The top head is pulled down one step to make a second: k = 0 gives positions
                    // -6, -4 and -3.
                    head->SetPosition(base + 2 * h + (h == 2 ? -1 : 0));
                    head->SetDuration(120);
                }
                note->Head(1)->SetAccidental(1);
                note->Head(1)->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
                // Layout runs on the inserted item, not on the template, which the next chord
                // overwrites; a null result is skipped.
                if (CBarItem* placed = trkBar->InsertCopy(note)) placed->LayoutChord();
            }
        }
    }
}

// Draws every note of the score's systems (the eight bars).
int DrawPage(CScore& score) {
    int drawn = 0;
    for (int s = 0; s < score.GetLineCount(); ++s) {
        CLine* line = score.GetLine(s);
        for (int j = 0; j < line->GetBarCount(); ++j) {
            for (int t = 0; t < kStaves; ++t) {
                CTrkBar* trkBar = score.GetTrkBar(t, line->GetFirstBarIndex() + j);
                trkBar->SetCurrent();
                // Read after SetCurrent, and repeated for each track bar, so the font size follows
                // the current staff.
                GetArtist()->SetMusicFont(g_model.currentStaff->GetFontSize());
                // A type of 255 ends the list, as does a null item.
                for (CBarItem* item = trkBar->GetItems(); item && item->Type() != 255; item = item->NextItem()) {
                    item->Draw();
                    ++drawn;
                }
            }
        }
    }
    return drawn;
}

}  // namespace

int main() {
    RegisterTrackClass();
    RegisterNotationClasses();
    CZelDoc doc;
    CScore score(&doc);
    // Takes bars before staves, whereas GetTrkBar takes the track first.
    if (!score.BuildSkeleton(kBars, kStaves)) return 1;
    g_model.currentScore = &score;
    score.RecalcLayout(0);
    for (int k = 0; k < score.GetLineCount(); ++k) score.GetLine(k)->Relayout();
    FillScore(score);

    InitDrawing();
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(1240, 1754);
    dc.SelectObject(&bitmap);
    PushPort(&dc);
    DrawPage(score);  // warm the glyph caches
    const int runs = 20;
    int notes = 0;
    const auto start = std::chrono::steady_clock::now();
    // Each pass overwrites the count, so the printed figure is for one page, not for all 20 runs.
    for (int i = 0; i < runs; ++i) notes = DrawPage(score);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PopPort();
    std::printf("note drawing, %d staves x %d bars of 16th-note chords (%d notes, %d systems): %.2f ms per page\n",
                kStaves, kBars, notes, score.GetLineCount(), ms / runs);
    return 0;
}
