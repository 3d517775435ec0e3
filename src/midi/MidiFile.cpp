/*
 * Reads and writes Standard MIDI File bytes in memory. For reading, Attach takes the bytes,
 * ReadHeader checks them and records where the track chunks start, SeekTrack points at one chunk,
 * and ReadEvent then steps through its events until it returns false. A refusal leaves a problem
 * code, its text, the byte offset and the track index behind. For writing, WriteHeader comes
 * first, then each track runs from BeginTrack through its events to EndTrack, which appends the
 * finished chunk to out. The two directions work on separate members; the tick scale kDivision is
 * common to both.
 */
#include "midi/MidiFile.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before its shift: as a plain int, a first byte of
    // 0x80 or more would be shifted into the sign bit. The caller makes sure that four bytes are
    // there.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
void PutBe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x >> 24));
    v.push_back(std::uint8_t(x >> 16));
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}
void PutBe16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}

}  // namespace

// --- reading ----------------------------------------------------------------------------------------

namespace {

struct ProblemEntry {
    SmfProblem problem;
    unsigned stringId;
    const char* text;
};
// Rows are found by their problem code, so their order is free. A code without a row, such as
// None, gives an empty text and string id 0.
constexpr ProblemEntry kProblems[] = {
    {SmfProblem::ShortFile, 3240, "the file is shorter than a header"},
    {SmfProblem::NotMidi, 3241, "the file does not start with MThd"},
    {SmfProblem::HeaderLength, 3242, "the header chunk's length does not fit the file"},
    {SmfProblem::Format, 3243, "only formats 0 and 1 are read"},
    {SmfProblem::NoTracks, 3244, "the file has no tracks"},
    {SmfProblem::DivisionZero, 3245, "division 0"},
    {SmfProblem::SmpteNoTicks, 3246, "an SMPTE division of no ticks"},
    {SmfProblem::TrackMissing, 3247, "a track chunk lies past the file's end"},
    {SmfProblem::NotATrack, 3248, "a chunk that is not a track stands where a track should"},
    {SmfProblem::NumberTooLong, 3249, "a variable-length number longer than four bytes"},
    {SmfProblem::NoStatus, 3250, "a data byte with no status in force"},
    {SmfProblem::TrackEndsEarly, 3251, "the track ends inside an event"},
    {SmfProblem::TooLong, 3252, "the times run past the longest score"},
    {SmfProblem::TooManyBars, 3253, "the music runs past 32,000 bars"},
    {SmfProblem::TooLarge, 3257, "the file is larger than 64 MB"},
};

const ProblemEntry* EntryOf(SmfProblem why) {
    for (const ProblemEntry& e : kProblems)
        if (e.problem == why) return &e;
    return nullptr;
}

// The data bytes of a system message other than system exclusive and meta: MTC quarter frame
// (F1) and song select (F3) one, song position (F2) two, the rest none.
int SystemMessageDataBytes(int status) {
    if (status == 0xF1 || status == 0xF3) return 1;
    if (status == 0xF2) return 2;
    return 0;
}

// A chunk's tag as a chunk starts it: four printable characters.
bool LooksLikeChunkTag(const std::uint8_t* tag) {
    return std::all_of(tag, tag + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

const char* CMidiFile::ProblemText(SmfProblem why) {
    const ProblemEntry* e = EntryOf(why);
    return e ? e->text : "";
}

unsigned CMidiFile::ProblemStringId(SmfProblem why) {
    const ProblemEntry* e = EntryOf(why);
    return e ? e->stringId : 0;
}

// Takes over the bytes and forgets everything learned from an earlier file. The track list is
// empty afterwards, so SeekTrack refuses every index until ReadHeader has run.
void CMidiFile::Attach(std::vector<std::uint8_t> bytes) {
    image = std::move(bytes);
    position = chunkEnd = 0;
    overrun = 0;
    cut = false;
    trackChunks.clear();
    skippedChunks = 0;
    skippedTag.clear();
    trailing = 0;
    currentTrack = -1;
    errorText.clear();
    errorAt = 0;
    errorProblem = SmfProblem::None;
    errorTrackIndex = -1;
}

// Records the problem against the current track and returns false, so a bool method can return it
// directly; others follow it with a comma and their own result.
bool CMidiFile::Fail(SmfProblem why, std::size_t at) {
    Refuse(why, at, currentTrack);
    return false;
}

void CMidiFile::Refuse(SmfProblem why, std::size_t at, int track) {
    errorProblem = why;
    errorText = ProblemText(why);
    errorAt = at;
    errorTrackIndex = track;
}

int CMidiFile::ReadHeader(SmfHeader* result) {
    currentTrack = -1;
    // Fourteen bytes are the 8-byte chunk head plus the six bytes of format, track count and
    // division. Past this test the fixed offsets below can be read, and size() - 8 cannot wrap
    // around.
    if (image.size() < 14) return Fail(SmfProblem::ShortFile, 0), kBadFile;
    std::memcpy(header.tag, image.data(), 4);
    header.length = Be32(image.data() + 4);
    header.format = Be16(image.data() + 8);
    header.trackCount = Be16(image.data() + 10);
    header.division = std::int16_t(Be16(image.data() + 12));
    // The caller gets the fields before they are checked, so a file refused further down still
    // shows what its header said.
    if (result) *result = header;
    if (std::memcmp(header.tag, "MThd", 4) != 0) return Fail(SmfProblem::NotMidi, 0), kBadFile;
    // A header longer than six bytes is accepted; the chunk scan starts after its full stated
    // length.
    if (header.length < 6 || header.length > image.size() - 8) return Fail(SmfProblem::HeaderLength, 4), kBadFile;
    if (header.format > 1) return Fail(SmfProblem::Format, 8), kBadFile;
    if (header.division == 0) return Fail(SmfProblem::DivisionZero, 12), kBadFile;
    if (header.division < 0) {
        // SMPTE: frames per second (negative high byte) times ticks per frame per second, read
        // at 120 quarters per minute (a quarter is half a second).
        const int fps = -std::int8_t(std::uint16_t(header.division) >> 8);
        const int perFrame = std::uint16_t(header.division) & 0xFF;
        // For example, division bytes E7 28 mean 25 frames of 40 ticks: 1000 ticks a second, so
        // 500 a quarter. One frame of one tick halves to 0 and is refused.
        division = fps * perFrame / 2;
        if (division <= 0) return Fail(SmfProblem::SmpteNoTicks, 12), kBadFile;
    } else {
        division = header.division;
    }
    // The chunks after the header: the tracks are the "MTrk" chunks, others are skipped by
    // their length. A chunk that runs past the file's end is the last one (a track is read up
    // to the end); what follows the last chunk without starting one is left alone.
    trackChunks.clear();
    // The tracks are counted by scanning, not taken from the header's track count.
    skippedChunks = 0;
    skippedTag.clear();
    trailing = 0;
    for (std::size_t at = 8 + std::size_t(header.length); at < image.size();) {
        if (image.size() - at < 8 || !LooksLikeChunkTag(image.data() + at)) {
            trailing = image.size() - at;
            break;
        }
        const std::uint32_t length = Be32(image.data() + at + 4);
        const bool track = std::memcmp(image.data() + at, "MTrk", 4) == 0;
        if (track) {
            trackChunks.push_back(at);
        } else {
            // The tag kept is that of the first skipped chunk; later ones just raise the count.
            if (skippedChunks++ == 0) skippedTag.assign(reinterpret_cast<const char*>(image.data() + at), 4);
        }
        // Tested after the chunk is recorded, so a track cut short by the file's end is still in
        // the list.
        if (length > image.size() - at - 8) break;
        at += 8 + std::size_t(length);
    }
    if (trackChunks.empty()) return Fail(SmfProblem::NoTracks, 10), kBadFile;
    return 0;
}

// Stricter than the scan in ReadHeader: the chunk must lie wholly inside the file. The size tests
// come first so that neither the reads nor the subtraction leave the image.
bool CMidiFile::IsTrackChunk(std::size_t at) const {
    if (at > image.size() || image.size() - at < 8) return false;
    if (std::memcmp(image.data() + at, "MTrk", 4) != 0) return false;
    return Be32(image.data() + at + 4) <= image.size() - at - 8;
}

bool CMidiFile::SeekTrack(int n, SmfEvent* event) {
    // Set before the range test, so that a refusal names the index asked for.
    currentTrack = n;
    overrun = 0;
    cut = false;
    if (n < 0 || n >= int(trackChunks.size())) return Fail(SmfProblem::TrackMissing, image.size());
    const std::size_t at = trackChunks[std::size_t(n)];
    const std::uint32_t length = Be32(image.data() + at + 4);
    const std::size_t room = image.size() - at - 8;
    // A chunk that claims more than the file holds is read up to the file's end.
    position = at + 8;
    chunkEnd = position + std::min<std::size_t>(length, room);
    // The number of claimed bytes the file lacks. Above zero, it makes ReadEvent treat an event
    // that breaks off as the end of the track and not as an error.
    overrun = length > room ? std::uint32_t(length - room) : 0;
    *event = SmfEvent{};
    // A fresh event starts at tick 0 with no remainder and no running status. The caller passes
    // this same event to each ReadEvent, which carries those values from one call to the next.
    event->multiplier = kDivision;
    return true;
}

// Seven bits a byte, highest first, with the top bit set on all but the last: 83 60 gives 3 * 128
// + 96 = 480. Four bytes hold at most 0x0FFFFFFF.
bool CMidiFile::ReadVarLen(std::uint32_t* value) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        if (position >= chunkEnd) return Fail(SmfProblem::TrackEndsEarly, position);
        const std::uint8_t b = image[position++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return Fail(SmfProblem::NumberTooLong, position - 4);
}

// Returns false with metaType 0x2F at the end of the track and on an error alike; the problem code
// tells them apart. The caller must stop at the first false, as bytes may still follow an
// end-of-track event in the chunk.
bool CMidiFile::ReadEvent(SmfEvent* e) {
    auto end = [e] {
        e->metaType = 0x2F;
        e->length = 0;
        e->data = nullptr;
        return false;
    };
    // An event cut off by the file's end (the chunk claimed bytes past it) ends the track with
    // what it held: the damage is the file's cut, not the track's.
    auto cutOff = [&](SmfProblem why, std::size_t at) {
        if (overrun > 0 && why == SmfProblem::TrackEndsEarly) {
            cut = true;
            return end();
        }
        return Fail(why, at), end();
    };
    // A chunk that runs out between two events ends the track without an error, even with no
    // end-of-track event.
    if (position >= chunkEnd) return end();
    const std::size_t eventAt = position;
    std::uint32_t delta = 0;
    if (!ReadVarLen(&delta)) {
        // ReadVarLen has already recorded the failure, so it has to be withdrawn here when the
        // file's cut is the cause. A number that is too long stays an error.
        if (errorProblem == SmfProblem::TrackEndsEarly && overrun > 0) {
            errorProblem = SmfProblem::None;
            errorText.clear();
            cut = true;
        }
        return end();
    }
    // Rescale to 480 per quarter, the remainder carried so that times never drift; the sum is
    // taken in 64 bits and a time past the longest score refuses the track.
    const std::int64_t scaled = std::int64_t(delta) * e->multiplier;
    std::int64_t tick = std::int64_t(e->tick) + scaled / division;
    std::int64_t rem = e->remainder + scaled % division;
    // Both remainders are below division, so one carry is enough. At division 384 a delta of 1
    // scales to 1 tick, remainder 96; after four of them the remainder reaches 384 and adds a
    // tick, giving 5 for 4 * 480 / 384.
    if (rem >= division) {
        ++tick;
        rem -= division;
    }
    // Tested in 64 bits before the tick is stored, so the narrowing below cannot lose anything.
    if (tick > kMaxTick) return Fail(SmfProblem::TooLong, eventAt), end();
    e->tick = std::int32_t(tick);
    e->remainder = std::int16_t(rem);
    if (position >= chunkEnd) return cutOff(SmfProblem::TrackEndsEarly, position);
    if (image[position] & 0x80) {
        e->status = image[position++];
        // Channel statuses alone are remembered: F0 and above never become the running status.
        if (e->status < 0xF0) e->runningStatus = e->status;
    } else {
        // A data byte continues the last channel status, also after a meta or system-exclusive
        // event.
        if (e->runningStatus == 0) return Fail(SmfProblem::NoStatus, position), end();
        e->status = e->runningStatus;
    }
    e->metaType = 0;
    // A variable-length number inside the event: a cut one ends the track as cutOff says.
    auto readLength = [&](std::uint32_t* length) {
        if (ReadVarLen(length)) return true;
        if (errorProblem == SmfProblem::TrackEndsEarly && overrun > 0) {
            errorProblem = SmfProblem::None;
            errorText.clear();
            cut = true;
        }
        return false;
    };
    if (e->status == 0xFF) {
        if (position >= chunkEnd) return cutOff(SmfProblem::TrackEndsEarly, position);
        e->metaType = image[position++];
        std::uint32_t length = 0;
        if (!readLength(&length)) return end();
        if (length > chunkEnd - position) return cutOff(SmfProblem::TrackEndsEarly, position);
        // The reported length stops at 65535, but position moves on by the full length, so the
        // next event is still found. The data pointer looks into image and is good until the next
        // Attach.
        e->length = std::uint16_t(std::min<std::uint32_t>(length, 0xFFFF));
        e->data = image.data() + position;
        e->offset = std::uint32_t(position);
        position += length;
        if (e->metaType == 0x2F) {
            e->length = 0;
            return false;
        }
        return true;
    }
    if (e->status == 0xF0 || e->status == 0xF7) {
        std::uint32_t length = 0;
        if (!readLength(&length)) return end();
        if (length > chunkEnd - position) return cutOff(SmfProblem::TrackEndsEarly, position);
        // The data starts after the length number, without the F0 or F7 itself; status tells which
        // of the two it was.
        e->length = std::uint16_t(std::min<std::uint32_t>(length, 0xFFFF));
        e->data = image.data() + position;
        e->offset = std::uint32_t(position);
        position += length;
        return true;
    }
    if (e->status > 0xF0) {
        // A system common message (F1-F6) cancels running status; a real-time one (F8-FE)
        // leaves it in force.
        const std::size_t n = std::size_t(SystemMessageDataBytes(e->status));
        if (e->status < 0xF8) e->runningStatus = 0;
        if (n > chunkEnd - position) return cutOff(SmfProblem::TrackEndsEarly, position);
        e->length = std::uint16_t(n);
        e->data = n ? image.data() + position : nullptr;
        e->offset = std::uint32_t(position);
        position += n;
        return true;
    }
    // The mask matches C0 to DF, program change and channel pressure, which carry one data byte;
    // the other channel messages carry two.
    const std::size_t n = (e->status & 0xE0) == 0xC0 ? 1 : 2;
    if (n > chunkEnd - position) return cutOff(SmfProblem::TrackEndsEarly, position);
    e->length = std::uint16_t(n);
    e->data = image.data() + position;
    e->offset = std::uint32_t(position);
    position += n;
    return true;
}

// --- writing ----------------------------------------------------------------------------------------

void CMidiFile::WriteHeader(int tracks) {
    // Appends to out without clearing it. The track count is fixed here, before any track is
    // written, so it must equal the number of EndTrack calls that follow.
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    PutBe32(out, 6);
    PutBe16(out, 1);
    PutBe16(out, std::uint16_t(tracks));
    PutBe16(out, kDivision);
}

void CMidiFile::BeginTrack() {
    track.clear();
    currentTick = lastTick = 0;
}

void CMidiFile::WriteVarLen(std::uint32_t value) {
    // Groups of seven bits are collected lowest first and then written in reverse; 32 bits need at
    // most five. 480 is collected as 60, 83 and written as 83 60.
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = std::uint8_t(value & 0x7F);
    while (value >>= 7) bytes[n++] = std::uint8_t(0x80 | (value & 0x7F));
    while (n) track.push_back(bytes[--n]);
}

void CMidiFile::WriteDelta() {
    // A tick before the last event is written with delta 0, and lastTick does not move back. After
    // an event at 960, one at 900 lands at 960 too, and one at 1000 then gets delta 40.
    const std::int32_t delta = std::max(0, currentTick - lastTick);
    WriteVarLen(std::uint32_t(delta));
    lastTick = std::max(lastTick, currentTick);
}

void CMidiFile::WriteEvent(const std::uint8_t* bytes, std::size_t n) {
    WriteDelta();
    track.insert(track.end(), bytes, bytes + n);
}

void CMidiFile::WriteChannel(int status, int data1, int data2) {
    // The status byte is written every time, with no running status. Data is cut to seven bits,
    // since a set top bit would read as a new status.
    const std::uint8_t bytes[3] = {std::uint8_t(status), std::uint8_t(data1 & 0x7F), std::uint8_t(data2 & 0x7F)};
    WriteEvent(bytes, (status & 0xE0) == 0xC0 ? 2 : 3);
}

void CMidiFile::WriteMeta(int type, const std::uint8_t* data, std::size_t n) {
    WriteDelta();
    track.push_back(0xFF);
    track.push_back(std::uint8_t(type));
    WriteVarLen(std::uint32_t(n));
    if (n) track.insert(track.end(), data, data + n);
}

void CMidiFile::WriteText(int type, std::string_view text) {
    WriteMeta(type, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void CMidiFile::WriteTimeSignature(int numerator, int denominator, int clickTicks) {
    // The file stores the denominator as a power of two: 8 becomes 3. One that is no power of two
    // goes up to the next, and the largest is 128.
    int power = 0;
    while (power < 7 && (1 << power) < denominator) ++power;
    // The third byte counts MIDI clocks per click, 24 to a quarter of 480 ticks, hence the 20: a
    // click of 480 ticks gives 24. The last byte is the usual 8 thirty-seconds to a quarter.
    const std::uint8_t data[4] = {std::uint8_t(numerator), std::uint8_t(power), std::uint8_t(clickTicks / 20), 8};
    WriteMeta(0x58, data, 4);
}

void CMidiFile::WriteTempo(int quarterTempo) {
    if (quarterTempo <= 0) return;
    // The tempo is in hundredths of a quarter per minute: 12000 gives 50000 * 10 = 500000
    // microseconds a quarter, which is 120 a minute. Dividing before the multiplication keeps the
    // product's large factor out of int.
    const std::uint32_t us = std::uint32_t(600000000 / quarterTempo) * 10;
    const std::uint8_t data[3] = {std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)};
    WriteMeta(0x51, data, 3);
}

void CMidiFile::WriteKeySignature(int code) {
    // Codes 8 to 14 are one to seven sharps and 1 to 7 one to seven flats; others give no
    // accidentals. Code 10 writes 3, code 3 writes -3 as the byte FD. The second byte, 0, means
    // major.
    int sf = 0;
    if (code >= 8 && code <= 14)
        sf = code - 7;
    else if (code >= 1 && code <= 7)
        sf = -code;
    const std::uint8_t data[2] = {std::uint8_t(std::int8_t(sf)), 0};
    WriteMeta(0x59, data, 2);
}

void CMidiFile::WriteLyric(std::string_view text, bool wordContinues, bool extender) {
    std::string t(text.substr(0, 250));
    if (!wordContinues) t += ' ';
    WriteText(0x05, t);
    // The extender is a second, empty lyric at the same tick, so its delta is 0.
    if (extender) WriteMeta(0x05, nullptr, 0);
}

void CMidiFile::WriteSysex(const std::uint8_t* bytes, std::size_t n) {
    // The F0 is written below, ahead of the length, and is not counted in it, so a leading one is
    // dropped: F0 7E F7 becomes F0 02 7E F7. Data without it comes out the same.
    if (n && bytes[0] == 0xF0) {
        ++bytes;
        --n;
    }
    WriteDelta();
    track.push_back(0xF0);
    WriteVarLen(std::uint32_t(n));
    track.insert(track.end(), bytes, bytes + n);
}

void CMidiFile::EndTrack() {
    // The end-of-track event lands at the current tick, so a tick set past the last message
    // lengthens the track. It has to be in the buffer before the size is taken.
    WriteMeta(0x2F, nullptr, 0);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The chunk's length stands before its data, which is why events gather in track first and
    // reach out here.
    PutBe32(out, std::uint32_t(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    track.clear();
}
