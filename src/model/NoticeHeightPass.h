// The notice block's height through one layout pass over pages.
#pragma once

class TitleBlock;

// The stretch of every page measures the notice block at the foot of the page (its lines'
// fonts, one metrics look-up each): a pass that lays out many pages, with nothing it does
// changing the block, its fonts or the zoom its pages are measured at, holds one of these
// while it stretches them, and the block is measured once, at the first page, and taken as
// measured there at the others.
class NoticeHeightPass {
public:
    NoticeHeightPass();
    ~NoticeHeightPass();
    NoticeHeightPass(const NoticeHeightPass&) = delete;
    NoticeHeightPass& operator=(const NoticeHeightPass&) = delete;
    // The block's height: measured, or as the pass measured it (the pass held outside its own
    // document's pages measures each time).
    static int Of(const TitleBlock& notice);

private:
    NoticeHeightPass* saved_;
    const TitleBlock* notice_ = nullptr;
    int height_ = 0;
};
