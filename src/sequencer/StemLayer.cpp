#include "sequencer/StemLayer.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "framework/DC.h"

namespace lane {

StemLayer::StemLayer(CDC& dc, const RECT& clip, int anchorRow)
    : dc_(dc),
      clip_(clip),
      anchor_(std::clamp(anchorRow, int(clip.top), std::max(int(clip.top), int(clip.bottom) - 1))),
      direct_(dc.GetROP2() != R2_COPYPEN) {}

void StemLayer::Fill(int x1, int y1, int x2, int y2, COLORREF colour) {
    if (x2 <= x1 || y2 <= y1) return;
    const int cx1 = std::max(x1, int(clip_.left)), cx2 = std::min(x2, int(clip_.right));
    const int cy1 = std::max(y1, int(clip_.top)), cy2 = std::min(y2, int(clip_.bottom));
    // Nothing of it shows: the clip region lies inside the clip box.
    if (!direct_ && (cx2 <= cx1 || cy2 <= cy1)) return;
    if (direct_ || cy1 > anchor_ || cy2 <= anchor_) {
        Draw();
        const RECT r{x1, y1, x2, y2};
        dc_.FillSolidRect(&r, colour);
        return;
    }
    held_.push_back(Held{cx1, cy1, cx2, cy2, colour});
}

void StemLayer::Draw() {
    if (held_.empty()) return;
    const int left = int(clip_.left), width = int(clip_.right) - left;
    // The rows the rectangles after the one at hand cover in each column: lo..hi, none while
    // lo > hi. Each covers a run that holds the anchor row, so together they cover one run.
    std::vector<int> lo(std::size_t(width), INT_MAX), hi(std::size_t(width), INT_MIN);
    // The pieces to fill, by colour (a lane has a few). No two share a pixel, so the order of
    // their fills does not matter; a piece of the same rows as the colour's last one and beside
    // it joins it (a fill costs by its rows, and neighbouring stems often end on one row).
    std::vector<std::pair<COLORREF, std::vector<RECT>>> pieces;
    std::size_t lastColour = 0;
    const auto add = [&](COLORREF colour, int x1, int y1, int x2, int y2) {
        if (lastColour >= pieces.size() || pieces[lastColour].first != colour) {
            lastColour = 0;
            while (lastColour < pieces.size() && pieces[lastColour].first != colour) ++lastColour;
            if (lastColour == pieces.size()) pieces.push_back({colour, {}});
        }
        std::vector<RECT>& rects = pieces[lastColour].second;
        if (!rects.empty()) {
            RECT& last = rects.back();
            if (last.top == y1 && last.bottom == y2 && (last.left == x2 || last.right == x1)) {
                last.left = std::min(int(last.left), x1);
                last.right = std::max(int(last.right), x2);
                return;
            }
        }
        rects.push_back(RECT{x1, y1, x2, y2});
    };
    for (std::size_t i = held_.size(); i-- > 0;) {
        const Held& h = held_[i];
        // The rows that show above and below what is covered, column by column; a run of
        // columns that show the same rows is one piece.
        int top1 = 0, top2 = 0, topFrom = h.x1, bottom1 = 0, bottom2 = 0, bottomFrom = h.x1;
        for (int x = h.x1; x < h.x2; ++x) {
            int& l = lo[std::size_t(x - left)];
            int& u = hi[std::size_t(x - left)];
            int t1 = h.y1, t2 = h.y2, b1 = 0, b2 = 0;
            if (l <= u) {
                t2 = std::min(h.y2, l);
                b1 = std::max(h.y1, u + 1);
                b2 = h.y2;
            }
            if (t2 <= t1) t1 = t2 = 0;
            if (b2 <= b1) b1 = b2 = 0;
            l = std::min(l, h.y1);
            u = std::max(u, h.y2 - 1);
            if (t1 != top1 || t2 != top2) {
                if (top2 > top1) add(h.colour, topFrom, top1, x, top2);
                top1 = t1, top2 = t2, topFrom = x;
            }
            if (b1 != bottom1 || b2 != bottom2) {
                if (bottom2 > bottom1) add(h.colour, bottomFrom, bottom1, x, bottom2);
                bottom1 = b1, bottom2 = b2, bottomFrom = x;
            }
        }
        if (top2 > top1) add(h.colour, topFrom, top1, h.x2, top2);
        if (bottom2 > bottom1) add(h.colour, bottomFrom, bottom1, h.x2, bottom2);
    }
    held_.clear();
    for (const auto& [colour, rects] : pieces) dc_.FillSolidRects(rects.data(), int(rects.size()), colour);
}

}  // namespace lane
