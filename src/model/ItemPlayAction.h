// What an item that acts on playback gives the performer through its play-action slot
// (`CBarItem::GetPlayAction`): a graphic, a pedal line, a slur or a symbol. The item knows only
// itself, so its span is told from its own bar: the start bar 0 and the end bar the bars after
// it, the start position its time in ticks and the end position a share of the end bar
// (1/1024); the performer, which knows the bars being played, turns them into bars and ticks
// and fills the port, the channel and the two phase times.
#pragma once
#include <cstdint>

#include "model/Articulation.h"

struct ItemPlayAction {
    MarkPlayback playback{};  // both phases: the start's and the end's key switch, controller, program
    std::int16_t port = 0, channel = 0;
    std::int16_t voice = 0, slot = 0;  // the item's voice, and the mark memo it is kept in
    std::int32_t startBar = 0, endBar = 0;
    std::int32_t startPosition = 0, endPosition = 0;
    std::int32_t startTime = 0, endTime = 0;

    // An action is enabled when its first byte is set and it names a play voice, has no key
    // switch, or has a controller.
    bool Enabled() const {
        const MarkPlayback& p = playback;
        return p.GetSetting(0) && (p.GetSetting(1) || !p.GetSetting(2) || p.GetSetting(4) || p.GetSetting(5));
    }
};
