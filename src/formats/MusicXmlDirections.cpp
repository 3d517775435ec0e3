// The MusicXML reader's barlines and directions (second walk): bar line kinds and repeats,
// dynamics, hairpins, octave lines, pedal marks, words and tempo marks, with the placement
// hints turned into item offsets (tenths x 120 / 10).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/MusicXmlReader.h"
#include "framework/Arith.h"
#include "framework/CodePage.h"
#include "model/Bar.h"
#include "model/PlaybackMarks.h"
#include "model/Score.h"
#include "model/Tempo.h"
#include "platform/Handles.h"

namespace formats {
namespace {

// Ticks of a beat unit (1 whole ... 6 thirty-second).
int UnitTicks(int unit, bool dotted) {
    // The index is the beat unit number used by the metronome marks, so 3 is the quarter with 480
    // ticks, or 720 when dotted. Numbers outside the table are clamped to its ends.
    static const int kTicks[7] = {3840, 1920, 960, 480, 240, 120, 60};
    const int t = kTicks[std::clamp(unit, 0, 6)];
    return dotted ? t + t / 2 : t;
}

// The position of a name is the mark number ReadDirection hands to PutDynamic, so the order must
// not change.
constexpr const char* kDynamicNames[16] = {"pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff",
                                           "fff",  "ffff", "sf", "fz", "sfz", "sffz", "fp", "sfp"};

}  // namespace

// Turns default-y, which counts upward from the staff's top line, into a downward distance in
// tenths from the edge on the item's side. Below the staff the 40 tenths of its height are taken
// off: -80 gives 40. Above it, 20 gives -20. Without the attribute the caller's y comes back
// unchanged.
int MusicXmlReader::ReadDefaultY(const MarkupTag& tag, bool above, int y) {
    std::int16_t v = 0;
    if (!CMarkupReader::GetNamedNumber(tag.text, "default-y", v)) return y;
    return above ? -v : -(v + 40);
}

// Tells a place given as zero from no place at all, which the y value alone cannot show.
bool MusicXmlReader::HasVerticalPlace(const MarkupTag& tag) {
    std::int16_t v = 0;
    return CMarkupReader::GetNamedNumber(tag.text, "default-y", v) || CMarkupReader::GetNamedNumber(tag.text, "relative-y", v);
}

int MusicXmlReader::DynamicOffset(bool above, bool placed, int y) {
    // A place the file gives is counted from the staff's edge on the dynamic's side; without
    // one, a dynamic below stands where the program puts a new one, under the staff.
    if (!placed) return above ? -240 : CDynamic::kDefaultOffset;
    // One tenth is 12 units: a dynamic below with y = 40 lands at 300 + 480 = 780, one above with
    // y = -20 at -240 - 240 = -480.
    return (above ? -240 : 300) + y * 120 / 10;
}

// A relative-y replaces the value passed in and is not added to it. Callers pass the result of
// ReadDefaultY, so relative-y wins over default-y, which wins over 0.
int MusicXmlReader::ReadRelativeY(const MarkupTag& tag, int y) {
    std::int16_t v = 0;
    if (!CMarkupReader::GetNamedNumber(tag.text, "relative-y", v)) return y;
    return -v;
}

void MusicXmlReader::ReadBarline(const MarkupTag& open) {
    char location[MarkupTag::kTextSize] = {};
    open.GetAttr("location", location);
    const bool closing = !std::strcmp(location, "right");
    int kind = 0;
    bool repeatEnd = false;
    // A tag with flagOrPos set is taken as having no content, so no children are read for it.
    if (!open.flagOrPos) {
        MarkupTag tag;
        while (ReadTag(tag, "barline")) {
            if (Is(tag, "bar-style")) {
                const std::string style = ReadText();
                if (style == "heavy-light") kind = 7;
                else if (style == "dotted" || style == "dashed") kind = 5;
                else if (style == "light-light") kind = 1;
                else if (style == "light-heavy") kind = 4;
                else if (style == "none") kind = 6;
            } else if (Is(tag, "ending")) {
                ReadEnding(tag);
            } else if (Is(tag, "repeat")) {
                char direction[MarkupTag::kTextSize] = {};
                tag.GetAttr("direction", direction);
                if (!std::strcmp(direction, "forward")) {
                    // A repeat overwrites the kind an earlier bar-style gave: light-heavy followed
                    // by a backward repeat ends as 3, not 4.
                    kind = 2;
                } else if (!std::strcmp(direction, "backward")) {
                    kind = 3;
                    repeatEnd = true;
                }
            }
        }
    }
    // The element has been read to its end by now, so a barline past the last bar can be dropped
    // without upsetting the reader's position.
    CBar* bar = measureIndex_ < barCount_ ? builder_.Score().GetBar(measureIndex_) : nullptr;
    if (!bar) return;
    // Needs both tests, because a later child may have changed the kind after a backward repeat
    // was seen.
    if (repeatEnd && kind == 3 && !bar->SetRepeatEnd()) ThrowOutOfMemory();
    if (closing) bar->SetClosingKind(kind);
    else bar->SetOpeningKind(kind);
}

void MusicXmlReader::ReadEnding(const MarkupTag& tag) {
    // The endings are the score's: the first part's make them, the others repeat them.
    if (partIndex_ != 0) return;
    char type[MarkupTag::kTextSize] = {};
    tag.GetAttr("type", type);
    if (!std::strcmp(type, "start")) {
        // The passes it plays on: every number it lists ("1", "1, 2", "1 2"), 1-8.
        char numbers[MarkupTag::kTextSize] = {};
        tag.GetAttr("number", numbers);
        int passes = 0;
        for (const char* c = numbers; *c;) {
            if (*c < '0' || *c > '9') {
                ++c;
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(c, &end, 10);
            // Each pass sets one bit, pass 1 the lowest: "1, 3" gives 1 | 4 = 5. Numbers outside 1
            // to 8 are skipped.
            if (n >= 1 && n <= 8) passes |= 1 << (n - 1);
            c = end;
        }
        // An ending that lists no valid pass is stored as not open, so its stop is ignored later.
        ending_ = OpenEnding{passes != 0, measureIndex_, passes, tag.flagOrPos ? std::string() : ReadText()};
    } else if ((!std::strcmp(type, "stop") || !std::strcmp(type, "discontinue")) && ending_.open) {
        // Closed before the range checks, so a stop that makes nothing still uses up the open
        // ending.
        ending_.open = false;
        if (measureIndex_ < ending_.bar || measureIndex_ >= barCount_) return;
        // The length counts both ends: an ending from bar 4 to bar 5 is 2 bars long.
        if (!builder_.PutEnding(ending_.bar, measureIndex_ - ending_.bar + 1, ending_.passes, ending_.text,
                                !std::strcmp(type, "discontinue")))
            ThrowOutOfMemory();
    }
}

// Reads one direction in two walks over the same children. The first finds what shifts or
// qualifies the whole direction, the second collects its items. Octave lines act as soon as they
// are met; of the other kinds, at most one item is made after the walk. Items are queued in marks_
// as closures that hold their values by copy, since the locals are gone and the reader's state may
// have moved on when they run.
void MusicXmlReader::ReadDirection(const MarkupTag& open) {
    const bool above = CMarkupReader::IsPlacementAbove(open);
    int staff = 0;
    // The first look: the offset, a sound tempo and the staff, wherever they stand in it.
    bool tempoFlag = false;
    int tempo = 0;
    {
        // The reader's place is kept here and put back after the loop, so the second walk meets
        // the same children again.
        const ElementStep keep = next_;
        MarkupTag tag;
        while (ReadTag(tag, "direction")) {
            if (Is(tag, "offset")) {
                const long long n = ReadNumber();
                // The offset is in divisions of a quarter: 2 with 4 divisions is half a quarter's
                // ticks. The product is formed in long long and clamped before it is narrowed to
                // int, and a division count of 0 is treated as 1.
                directionOffset_ = int(std::clamp<long long>(n * kTicksPerQuarter / std::max(1, divisions_), -32767, 32767));
            } else if (Is(tag, "sound")) {
                std::int16_t v = 0;
                if (CMarkupReader::GetNamedNumber(tag.text, "tempo", v) && v > 0) {
                    tempoFlag = true;
                    tempo = v;
                }
            } else if (Is(tag, "staff")) {
                // The file counts staves from 1, the reader from 0.
                staff = ReadNumber() - 1;
            }
        }
        next_ = keep;
    }
    // The shifts may point before the bar's start; the clamp holds the position at tick 0 then.
    const int time = std::clamp(time_ + directionOffset_ + pickupShift_, 0, 32767);
    const int bar = measureIndex_;
    // Taken from the first walk, because an octave-shift is handled before the second walk may
    // have come to the staff element.
    const int track = TrackOf(partIndex_, staff);

    // Words and metronome marks.
    bool text = false, metronome = false, dotted = false, parentheses = false;
    int beatUnit = 0, perMinute = 0, textX = 0, textY = 0;
    std::string words;
    FontRef font = wordFont_;
    // Dynamics.
    bool dynamics = false, dynamicPlaced = false;
    int dynamicX = 0, dynamicY = 0, velocity = 0;
    std::string dynamicName;
    // Hairpins, pedals.
    const Wedge* wedgeStop = nullptr;
    int wedgeEndBar = 0, wedgeEndTime = 0;
    bool pedal = false;
    int pedalY = 0;

    MarkupTag tag;
    while (ReadTag(tag, "direction")) {
        if (Is(tag, "words")) {
            text = true;
            // Each words element starts again from the default font and its own place, while the
            // text is appended. With several of them the last one decides font and position for
            // the joined text.
            font = wordFont_;
            ReadFont(tag, font);
            std::int16_t v = 0;
            textX = CMarkupReader::GetNamedNumber(tag.text, "relative-x", v) ? v : 0;
            textY = ReadRelativeY(tag, ReadDefaultY(tag, above, 0));
            if (!tag.flagOrPos) words += ReadText();
        } else if (Is(tag, "octave-shift")) {
            // The staff indexes the ottavas table, so a number outside it has to be skipped first.
            if (staff < 0 || staff >= kMaxStaves) continue;
            char type[MarkupTag::kTextSize] = {};
            tag.GetAttr("type", type);
            Ottava& o = part_->ottavas[staff];
            if (std::strcmp(type, "stop") != 0) {
                const bool down = std::strcmp(type, "up") != 0;
                o.above = down;
                o.bar = bar;
                o.time = time;
                o.y = ReadRelativeY(tag, ReadDefaultY(tag, down, 0));
                std::int16_t size = 8;
                CMarkupReader::GetNamedNumber(tag.text, "size", size);
                if (size <= 0) size = 8;
                // The sign carries the side: negative for a line above the staff, positive for one
                // below, and 0 means that no line is open. A size of 15 above is stored as -15 and
                // gives kind 2 at the stop, 8 above gives kind 0.
                o.size = down ? -size : size;
                o.covered = false;
            } else if (o.size != 0) {
                // 8va and 15ma above the staff, a line that plays an octave lower below it. The
                // line ends at the last note it holds: the stop stands where the next note starts.
                const int kind = o.size < 0 ? (o.size <= -15 ? 2 : 0) : 1;
                const int endBar = o.covered ? o.lastBar : bar;
                const int endTime = o.covered ? o.lastTime : time;
                CScore& score = builder_.Score();
                // A line without a track, with a missing bar, or whose end lies before its start
                // is dropped. The closure below relies on this check when it uses both bars
                // without testing them.
                if (track >= 0 && score.GetBar(o.bar) && score.GetBar(endBar) &&
                    (o.bar < endBar || (o.bar == endBar && o.time <= endTime))) {
                    // Copied because the table entry is cleared below and can be taken by the next
                    // line on this staff before the closure runs.
                    const Ottava from = o;
                    // With y = -30, a line above lands at -240 - 360 = -600; one below without a
                    // given place stays at 600.
                    const int offset = (kind == 1 ? 600 : -240) + from.y * 120 / 10;
                    marks_.push_back([this, from, endBar, endTime, track, kind, offset] {
                        CScore& s = builder_.Score();
                        // Ticks become a position within the bar, held to the range 0 to 1023.
                        const int start = std::clamp<int>(s.GetBar(from.bar)->TickToFraction(from.time, false), 0, 1023);
                        const int end = std::clamp<int>(s.GetBar(endBar)->TickToFraction(endTime, false), 0, 1023);
                        s.ApplyOttava(from.bar, start, endBar, end, track, offset, kind, true, true, true, false, 0);
                    });
                }
                // Marks the line as closed even if none was made, so a second stop does nothing.
                o.size = 0;
            }
        } else if (Is(tag, "metronome")) {
            text = true;
            metronome = true;
            // Drops the place an earlier words element gave, so words and metronome mark are put
            // at the default position.
            textX = textY = 0;
            char value[MarkupTag::kTextSize] = {};
            parentheses = tag.GetAttr("parentheses", value) && (!std::strcmp(value, "yes") || !std::strcmp(value, "on"));
            font = metronomeFont_;
            ReadFont(tag, font);
            if (tag.flagOrPos) continue;
            while (ReadTag(tag, "metronome")) {
                if (Is(tag, "beat-unit")) {
                    const std::string unit = ReadText();
                    // Names are matched by substring, apart from the exact "16th" and "32nd". An
                    // unknown name leaves beatUnit as it was, normally 0, and the tempo is then
                    // not restated in another unit.
                    if (unit.find("whole") != std::string::npos) beatUnit = 1;
                    else if (unit.find("half") != std::string::npos) beatUnit = 2;
                    else if (unit.find("quarter") != std::string::npos) beatUnit = 3;
                    else if (unit.find("eighth") != std::string::npos) beatUnit = 4;
                    else if (unit.find("sixteenth") != std::string::npos || unit == "16th") beatUnit = 5;
                    else if (unit.find("thirtysecond") != std::string::npos || unit == "32nd") beatUnit = 6;
                } else if (Is(tag, "beat-unit-dot")) {
                    dotted = true;
                } else if (Is(tag, "per-minute")) {
                    perMinute = ReadNumber();
                }
            }
        } else if (Is(tag, "pedal")) {
            pedal = true;
            char type[MarkupTag::kTextSize] = {};
            tag.GetAttr("type", type);
            // pedalSymbol_ is a member, so a pedal of any other type repeats the symbol of the
            // last start or stop.
            if (!std::strcmp(type, "start")) pedalSymbol_ = 208;
            else if (!std::strcmp(type, "stop")) pedalSymbol_ = 209;
            pedalY = ReadRelativeY(tag, ReadDefaultY(tag, above, 0));
        } else if (Is(tag, "dynamics")) {
            dynamics = true;
            std::int16_t v = 0;
            dynamicX = CMarkupReader::GetNamedNumber(tag.text, "default-x", v) ? v : 0;
            // A relative-x replaces default-x, in the same order of preference as for the vertical
            // place.
            if (CMarkupReader::GetNamedNumber(tag.text, "relative-x", v)) dynamicX = v;
            dynamicY = ReadRelativeY(tag, ReadDefaultY(tag, above, 0));
            dynamicPlaced = HasVerticalPlace(tag);
            if (tag.flagOrPos) continue;
            MarkupTag name;
            // Only the first child names the dynamic; further ones go by in the outer loop, which
            // has no case for them.
            if (ReadTag(name)) {
                const char* slash = std::strchr(name.text, '/');
                const char* close = std::strchr(name.text, '>');
                // The name runs from after "<" to the first of "/" and ">": "<mf/>" gives "mf".
                // The closing tag of an empty dynamics element gives an empty name, which matches
                // no mark below.
                const char* stop = slash && (!close || slash < close) ? slash : close;
                dynamicName.assign(name.text + 1, stop ? std::size_t(stop - name.text - 1) : 0);
            }
        } else if (Is(tag, "wedge")) {
            long number = 1;
            // The number stays 1 when the attribute is missing, so unnumbered hairpins share the
            // first entry.
            AttrNumber(tag, "number", &number);
            if (number < 1 || number > 16) continue;  // a number out of the table is left out
            Wedge& w = part_->wedges[number - 1];
            char type[MarkupTag::kTextSize] = {};
            tag.GetAttr("type", type);
            if (std::strcmp(type, "stop") != 0) {
                w.open = true;
                w.above = above;
                w.bar = bar;
                w.time = time;
                w.diminuendo = !std::strcmp(type, "diminuendo");
                w.y = ReadRelativeY(tag, ReadDefaultY(tag, above, 0));
            } else if (w.open) {
                // Only remembered here; the hairpin is made after the walk, when the staff is
                // settled.
                wedgeStop = &w;
                wedgeEndBar = bar;
                wedgeEndTime = time;
            }
        } else if (Is(tag, "staff")) {
            staff = ReadNumber() - 1;
        } else if (Is(tag, "sound")) {
            std::int16_t v = 0;
            if (CMarkupReader::GetNamedNumber(tag.text, "dynamics", v)) velocity = std::clamp<int>(v, 0, 127);
        }
    }
    // Reset before the returns below, so this offset cannot shift the next direction.
    directionOffset_ = 0;
    const int itemTrack = TrackOf(partIndex_, staff);
    if (itemTrack < 0 || bar >= barCount_) return;
    CScore& score = builder_.Score();

    // One item a direction: the first kind it holds of these.
    if (dynamics) {
        int mark = -1;
        for (int i = 0; i < 16; ++i)
            if (dynamicName == kDynamicNames[i]) mark = i;
        // A dynamic with an unknown name ends the direction here, and nothing else it holds is
        // made.
        if (mark < 0) return;
        const int dy = DynamicOffset(above, dynamicPlaced, dynamicY);
        // Moves the start left by 60 for each letter after the first. With "sfz" and dynamicX = 10
        // this is 120 - 120 = 0.
        const int dx = dynamicX * 120 / 10 - 60 * (std::max<int>(1, int(dynamicName.size())) - 1);
        marks_.push_back([this, itemTrack, bar, time, mark, velocity, dx, dy] {
            if (!builder_.PutDynamic(itemTrack, bar, time, 0, mark, velocity, dx, dy)) ThrowOutOfMemory();
        });
    } else if (wedgeStop) {
        // The copy comes before the entry is cleared, since wedgeStop points into that same table.
        // Clearing it frees the number for the next hairpin, even when the check below drops this
        // one.
        Wedge w = *wedgeStop;
        part_->wedges[wedgeStop - part_->wedges] = Wedge{};
        if (!score.GetBar(wedgeEndBar) || w.bar > wedgeEndBar) return;
        const int dy = (w.above ? -240 : 240) + w.y * 120 / 10;
        marks_.push_back([this, itemTrack, w, wedgeEndBar, wedgeEndTime, dy] {
            CBar* endBar = builder_.Score().GetBar(wedgeEndBar);
            const int endPosition = std::clamp<int>(endBar->TickToFraction(wedgeEndTime, false), 0, 1023);
            // The length is passed as the number of bars crossed, 0 when the hairpin ends in the
            // bar where it starts.
            if (!builder_.PutHairpin(itemTrack, w.bar, w.time, wedgeEndBar - w.bar, endPosition, w.diminuendo, dy))
                ThrowOutOfMemory();
        });
    } else if (pedal) {
        const int dy = (above ? -240 : 240) + pedalY * 120 / 10;
        // A local copy, because a later pedal changes pedalSymbol_ before the closure may run.
        const int symbol = pedalSymbol_;
        marks_.push_back([this, itemTrack, bar, time, symbol, dy] {
            if (!builder_.PutSymbol(itemTrack, bar, time, symbol, dy)) ThrowOutOfMemory();
        });
    } else if (text && !tempoFlag && !metronome) {
        // Below the staff, larger type starts higher: size 12 gives 300 - 240 = 60 before textY is
        // added.
        const int dy = (above ? -480 : 300 - 20 * int(font.size)) + textY * 120 / 10;
        const int dx = textX * 120 / 10;
        marks_.push_back([this, itemTrack, bar, time, words, font, dx, dy] {
            if (!builder_.PutText(itemTrack, bar, time, words, font, dx, dy)) ThrowOutOfMemory();
        });
    } else if (tempoFlag || metronome) {
        // A tempo mark: its words (15 characters at most) and its metronome mark; the tempo the
        // sound element gives in quarters a minute is restated in the shown beat unit. A sound
        // tempo alone makes a mark that shows nothing and plays.
        const int quarterTempo = std::clamp(tempo * 100, CTempo::kMinTempo, CTempo::kMaxTempo);
        // The beat unit sits in the bits from 4 up, and 3, the quarter, stands until the file
        // names another.
        std::uint8_t flags = 3 << 4;
        if (text) flags |= CTempo::kTextShownBit;
        if (metronome) flags |= CTempo::kMetronomeShownBit;
        int value = quarterTempo;
        if (beatUnit > 0) {
            // Puts the file's unit in place of the quarter and keeps the two lowest bits.
            flags = std::uint8_t((beatUnit << 4) | (flags & 0x03));
            if (dotted) flags |= CTempo::kDottedBit;
            if (parentheses) flags |= CTempo::kParenthesesBit;
            // A sound tempo of 120 shown in dotted quarters is 480 x 12000 / 720 = 8000, or 80 a
            // minute. Without a sound tempo, the number shown is already in the mark's own unit.
            value = tempoFlag ? MulDiv(480, quarterTempo, UnitTicks(beatUnit, dotted)) : perMinute * 100;
        } else if (!tempoFlag) {
            value = perMinute * 100;
        }
        // Neither a sound tempo nor a number: the tempo in force.
        if (!tempoFlag && perMinute <= 0) value = score.GetBar(bar)->GetTempo();
        const std::string shown = words.substr(0, fw::FitBytes(words, 15));
        const int dx = textX * 120 / 10;
        // Unlike the other items, a tempo is put with a bar and time but no track, and its height
        // is fixed at -30 whatever the file gives.
        marks_.push_back([this, bar, time, value, flags, shown, font, dx] {
            if (!builder_.PutTempo(bar, time, value, flags, shown, font, dx, -30)) ThrowOutOfMemory();
        });
    }
}

}  // namespace formats
