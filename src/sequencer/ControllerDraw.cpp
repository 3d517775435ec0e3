// The controller lane's picture: guide lines, the score's bar and beat lines, the values of the
// shown track as stems (or the tempo as a step line), the play cursor; and the value scale of
// its label pane.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "framework/DC.h"
#include "framework/Gdi.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/Tempo.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "sequencer/ControllerView.h"
#include "sequencer/GraphicFonts.h"
#include "sequencer/PianoRollFrame.h"
#include "sequencer/PianoRollView.h"
#include "sequencer/StemLayer.h"
#include "sequencer/TimeRulerView.h"

namespace {
// In ticks. Bars starting up to this far left of the view are still drawn, since their stems can
// reach into it.
constexpr long kLookBack = 3840;
constexpr long kBarWithoutScore = 1920;
// Indexes into ColorTable. Guide lines and beat lines share one colour.
enum : int { kBackground = 134, kGuideLine = 136, kBarLine = 137, kBeatLine = 136 };

// The clamp keeps a voice number outside 0-9 inside roleColors. DrawValueStem uses roles 8 and 9
// for its own states.
COLORREF Role(int role) { return ColorTable[g_draw.roleColors[std::clamp(role, 0, 9)]]; }

// x2 and y2 are exclusive, and an empty or reversed rectangle draws nothing.
void Fill(CDC& dc, int x1, int y1, int x2, int y2, COLORREF c) {
    if (x2 <= x1 || y2 <= y1) return;
    const RECT r{x1, y1, x2, y2};
    dc.FillSolidRect(&r, c);
}
}  // namespace

BOOL CControllerView::OnEraseBkgnd(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    if (dc) dc->FillSolidRect(&client, ColorTable[kBackground]);
    // TRUE tells Windows that the background is done.
    return TRUE;
}

// Selection wins over the voice colour. A voice that is not shown, or a missing score, gives role
// 8.
void CControllerView::DrawValueStem(lane::StemLayer& layer, int x, int y, int yBase, bool selected, int voice) const {
    CScore* score = GetScore();
    const COLORREF c = selected ? Role(9) : (score && score->IsVoiceShown(voice)) ? Role(voice) : Role(8);
    // A value on the base row has no height to show, so it becomes a 3 by 3 square: x 10, y 50
    // fills columns 9-11 and rows 49-51.
    if (y == yBase) {
        layer.Fill(x - 1, y - 1, x + 2, y + 2, c);
        return;
    }
    // The base end reaches one row further, away from y.
    if (y < yBase)
        layer.Fill(x, y, x + 2, yBase + 1, c);
    else
        layer.Fill(x, yBase, x + 2, y + 1, c);
}

void CControllerView::OnDraw(CDC* dc) {
    CZelDoc* doc = GetZelDocument();
    if (!dc || !doc) return;
    RECT clip, client;
    dc->GetClipBox(&clip);
    GetClientRect(&client);
    // A lane too low for values draws none.
    if (client.bottom - client.top < 2) return;
    // The scale is at least 1 because the pitch bend row below is divided by it.
    const int max = GetMaxValue(), scale = std::max(1, valueScale_);
    // Stems stop at the clip's bottom when the zero row lies below it. A clip that starts at or
    // under the zero row has nothing to paint.
    const int baseline = std::min(int(clip.bottom), RowOfValue(0));
    if (clip.top >= baseline) return;
    // The lowest value worth drawing, with one row to spare. With top_ 127, scale 1 and a client
    // 100 rows high it is 26, so a value of 25 is skipped.
    const int smallest = std::max(0, top_ - int(client.bottom) * scale - scale);

    // The guide lines.
    const int step = lane::GuideStep(type_);
    for (int v = 0; step > 0 && v <= max; v += step) Fill(*dc, clip.left, RowOfValue(v), clip.right, RowOfValue(v) + 1, ColorTable[kGuideLine]);

    CScore* score = GetScore();
    const int count = score ? score->GetBarCount() : 0;
    const int track = GetTrackIndex();
    const bool allVoices = doc->location.allVoices != 0;
    const CTimeRulerView* ruler = Ruler();
    const bool fine = ruler && ruler->GetZoom() * 61 > CTimeRulerView::kQuarter;
    // TimeToX with the ruler found once (each look-up goes through the frame's splitter).
    const auto xOf = [&](long time) { return ruler ? ruler->Pixels(time - leftTime_) : 0; };
    // The bar and beat lines and the stems, over the guide lines, through the paint's layer; a
    // tempo lane fills each as it goes (its step line holds no base row).
    std::optional<lane::StemLayer> layer;
    // Pitch bend stems grow up or down from the centre value's row, the other stems from the
    // baseline.
    if (type_ != lane::kTempo) layer.emplace(*dc, clip, type_ == lane::kPitchBend ? RowOfValue(lane::kBendCentre) : baseline);
    const auto line = [&](int x, COLORREF c) {
        if (layer)
            layer->Fill(x, clip.top, x + 1, clip.bottom, c);
        else
            Fill(*dc, x, clip.top, x + 1, clip.bottom, c);
    };
    // With leftTime_ at 5000 this is 1160. Bars starting earlier only add their length to
    // barStart, except in a tempo lane, where their marks are still followed because the tempo at
    // the left edge comes from them.
    const long skip = leftTime_ <= kLookBack ? 0 : leftTime_ - kLookBack;
    // The tempo's step line: where it has got to.
    int tempoX = xOf(0), tempoRow = -1;
    // Draws the old tempo as a level run up to x, then the upright that joins it to the new row,
    // both two pixels thick.
    const auto tempoTo = [&](int x, int row) {
        if (tempoRow >= 0) {
            Fill(*dc, std::min(tempoX, x), tempoRow, std::max(tempoX, x) + 2, tempoRow + 2, ColorTable[0]);
            Fill(*dc, x, std::min(tempoRow, row), x + 2, std::max(tempoRow, row) + 2, ColorTable[0]);
        }
        tempoX = x;
        tempoRow = row;
    };
    long barStart = 0;
    // Bars store no start here, so the walk begins at bar 0 and adds up lengths. Past the score's
    // end the last bar's meter length repeats, which carries the grid on to the clip's right edge.
    for (int b = 0; xOf(barStart) <= clip.right; ++b) {
        CBar* bar = count > 0 ? score->GetBar(std::min(b, count - 1)) : nullptr;
        const long length = bar ? (b < count ? std::max(1, bar->GetLength()) : std::max(1, bar->GetMeterLength()))
                                 : kBarWithoutScore;
        const long beat = bar ? bar->GetBeatLength() : 480;
        if (barStart >= skip) {
            line(xOf(barStart), ColorTable[kBarLine]);
            // A beat length of 0 would never advance t, hence the test.
            if (fine && beat > 0)
                for (long t = barStart + beat; t < barStart + length; t += beat) line(xOf(t), ColorTable[kBeatLine]);
        }
        if (b < count && type_ == lane::kTempo) {
            // Tempo is kept in hundredths: 12000 is drawn at the row of 120. Each bar's own tempo
            // comes first, then the marks inside it.
            tempoTo(xOf(barStart), RowOfValue(bar->GetTempo() / 100));
            CBarItem* it = bar->GetFirstItem();
            // A bar's own list is bounded by its item count, while the track bar's list below ends
            // at type code 255.
            for (int i = 0, n = bar->GetItemCount(); it && i < n; ++i, it = it->NextItem()) {
                if (!it->IsTempo() || it->IsRemoved()) continue;
                tempoTo(xOf(barStart + it->TimeField()), RowOfValue(static_cast<CTempo*>(it)->GetValue() / 100));
            }
        } else if (b < count && barStart >= skip && track >= 0) {
            CTrkBar* tb = score->GetTrkBar(track, b);
            // Without allVoices the first pass draws the voices that are not shown and the second
            // the shown ones, so the latter end up on top. With allVoices a single pass takes
            // every voice.
            for (int pass = allVoices ? 1 : 0; tb && pass < 2; ++pass) {
                for (CBarItem* it = tb->GetItems(); it && it->TypeCode() != 255; it = it->NextItem()) {
                    if (it->IsRemoved() || !ItemMatchesType(it)) continue;
                    if (!allVoices && score->IsVoiceShown(it->VoiceField()) != (pass == 1)) continue;
                    const bool selected = it->IsSelectedBit();
                    if (type_ == lane::kVelocity) {
                        auto* note = static_cast<CRawNote*>(it);
                        // Each head of a chord gets its own stem, at its own play start and with
                        // its own velocity.
                        for (int h = 0; h < note->HeadCountField(); ++h) {
                            const NoteHead* head = note->Head(h);
                            const int velocity = head->Byte(NoteHead::kVelocity);
                            if (velocity < smallest) continue;
                            const int playVoice = sequencer::GetHeadPlayVoice(*head);
                            // A head counts as selected only when its note is too. A negative play
                            // voice falls back to the note's voice.
                            DrawValueStem(*layer, xOf(barStart + it->GetPlayStart(h)), RowOfValue(velocity), baseline,
                                          selected && head->IsSelected(), playVoice >= 0 ? playVoice : it->VoiceField());
                        }
                    } else if (type_ == lane::kPitchBend) {
                        // Bends are stored around zero, so the centre is added to put them on the
                        // lane's scale from 0 up.
                        const int v = it->GetValue() + lane::kBendCentre;
                        if (v < smallest) continue;
                        // Rounds to the nearest row, then goes one row up: at scale 128, a value
                        // 200 below top_ gives (200 + 64) / 128 = 2, less 1 is row 1.
                        DrawValueStem(*layer, xOf(barStart + it->TimeField()), (top_ - v + scale / 2) / scale - 1,
                                      RowOfValue(lane::kBendCentre), selected, it->VoiceField());
                    } else {
                        const int v = it->GetValue();
                        if (v < smallest) continue;
                        DrawValueStem(*layer, xOf(barStart + it->TimeField()), RowOfValue(v), baseline, selected, it->VoiceField());
                    }
                }
            }
        }
        barStart += length;
    }
    // The last tempo holds to the clip's right edge.
    if (type_ == lane::kTempo && tempoRow >= 0) tempoTo(clip.right, tempoRow);
    if (layer) layer->Draw();
    // The cursor comes last, over the finished picture, and only while its time lies inside the
    // view.
    if (cursorTime_ >= leftTime_ && cursorTime_ < leftTime_ + XToTicks(client.right)) InvertCursor(*dc);
}

// --- the value scale ----------------------------------------------------------------------------

BOOL CControllerLabelView::OnEraseBkgnd(CDC* dc) {
    RECT client;
    GetClientRect(&client);
    if (dc) dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CControllerLabelView::OnDraw(CDC* dc) {
    if (!dc || !lane_) return;
    RECT client;
    GetClientRect(&client);
    if (client.bottom - client.top < 2) return;
    dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
    CFont* old = dc->SelectObject(sequencer::GraphicFont(sequencer::kFontA));
    TEXTMETRIC tm{};
    // The metrics belong to the selected font, so they are read after SelectObject.
    dc->GetTextMetrics(&tm);
    const int type = lane_->GetType(), max = lane::MaxValue(type), scale = lane::ValueScale(type);
    // Bend labels are shown as signed numbers, with the centre as 0.
    const int shift = type == lane::kPitchBend ? lane::kBendCentre : 0;
    // Aligned to the right edge; the text's trailing space leaves the gap.
    const auto label = [&](int shown, int y) {
        char text[32];
        std::snprintf(text, sizeof text, "%d ", shown);
        const SIZE size = dc->GetTextExtent(text, int(std::strlen(text)));
        dc->TextOut(int(client.right) - size.cx, y, text, int(std::strlen(text)));
    };
    const int step = lane::GuideStep(type);
    // The inner labels are centred on their rows. The two ends are left to the calls below, which
    // set the top label under its row and the bottom one above its row, so that both stay inside
    // the scale.
    for (int v = step; step > 0 && v < max; v += step) label(v - shift, lane::RowOfValue(top_, scale, v) - tm.tmHeight / 2);
    label(type == lane::kPitchBend ? 8191 : max, lane::RowOfValue(top_, scale, max));
    label(-shift, lane::RowOfValue(top_, scale, 0) - tm.tmHeight);
    if (old) dc->SelectObject(old);
}
