/*
 * Moves plug-in states out of another host's layout text into the rack, and reads, builds and
 * saves the bank images that carry them. Each import walks the tags once from front to back: a tag
 * naming a plug-in found in the catalogue fills a Pending, and the next state of sufficient size
 * spends it through LoadPending. VSTFxBank turns its words to the host's order when it reads and
 * back when it saves, so the methods in between work on plain integers at fixed offsets.
 */
#include "audio/LayoutImport.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include "audio/EngineHost.h"
#include "audio/RackText.h"
#include "platform/Markup.h"
#include "platform/PlugInRack.h"

namespace {

using fw::audio::PlugInRecord;

// Takes exactly four characters and the terminator, so a literal of another length does not
// compile. The first character lands in the top byte, which is how ReadBE sees the same four bytes
// in a file.
constexpr std::uint32_t Magic(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}
constexpr std::uint32_t kChunkMagic = Magic("CcnK"), kChunkBank = Magic("FBCh"), kProgramBank = Magic("FxBk"),
                        kProgramMagic = Magic("FxCk");
// Bank header: seven words (magic, byte size, bank magic, version, plug-in id, plug-in version,
// program count), reserved bytes to 156, then a chunk bank's chunk size and chunk from 160 or a
// program bank's programs from 156 (each seven words, a 28-byte name, parameters from 56).
constexpr std::size_t kHeaderWords = 7, kChunkSizeAt = 156, kChunkAt = 160, kProgramsAt = 156, kParamsAt = 56;
// A state a layout stores is loaded from this size on, and unpacks to at most this size.
constexpr std::uint32_t kLeastState = 200, kMostState = 64u << 20;
// The layouts' plug-in texts and type numbers.
constexpr char kReverbUid[] = "AMB_UID", kPlayerUid[] = "STO0_UID";
constexpr char kPlayerType[] = "1313566799", kReverbType[] = "1734504035";

std::uint32_t ReadBE(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
void WriteBE(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The plug-in the layout names, put into the rack at its place with its state.
struct Pending {
    // True from the tag that names a known plug-in until a state is loaded for it or another
    // plug-in's tag comes.
    bool pending = false, effect = false;
    int place = 0;
    PlugInRecord record;
};

// Adds the plug-in first and decodes afterwards, so a state that fails its checks still leaves the
// plug-in in the rack, only without LoadState called.
void LoadPending(Pending& p, const std::string& text, bool compressed, std::uint32_t size, bool sumStored,
                 std::int32_t sum) {
    // Spent before the add is tried: a second state neither adds the plug-in again nor retries a
    // failed add.
    p.pending = false;
    const bool added = p.effect ? PlugInTable::AddEffect(p.place, p.record) : PlugInTable::AddInstrument(p.place, p.record);
    if (!added) return;
    const int count = p.effect ? PlugInTable::GetEffectCount() : PlugInTable::GetCount();
    // The place asked for can lie past the last slot; with place 5 and three slots the state goes
    // to slot 2.
    const int at = std::min(p.place, count - 1);
    PlugInSlot* slot = p.effect ? PlugInTable::GetEffect(at) : PlugInTable::GetSlot(at);
    const std::vector<std::uint8_t> bank = MakeBankImage(p.effect, text, compressed, size, sumStored, sum);
    if (slot && !bank.empty()) slot->LoadState(bank.data(), std::uint32_t(bank.size()));
}

// The text from the reader's place up to `close`; the reader moves past `close` (to the end
// when it is missing).
std::string TextUpTo(CMarkupReader& reader, const char* end, const char* close) {
    const std::size_t n = std::strlen(close);
    const char* from = reader.pos;
    for (const char* p = from; p + n <= end; ++p)
        if (*p == close[0] && std::memcmp(p, close, n) == 0) {
            reader.pos = p + n;
            return std::string(from, p);
        }
    reader.pos = end;
    return std::string(from, end);
}

// Acts on effect slot 0, the place both imports give the reverb. SelectPreset takes no number, so
// SetCurrentPreset has to come first; a negative number selects nothing.
void SelectEffectPreset(long number) {
    if (number < 0) return;
    if (PlugInSlot* reverb = PlugInTable::GetEffect(0)) {
        reverb->SetCurrentPreset(int(number));
        reverb->SelectPreset();
    }
}

}  // namespace

// --- bank images -----------------------------------------------------------------------------------

std::uint32_t VSTFxBank::Word(std::size_t at) const {
    // Nothing is checked here: the four bytes from `at` must lie inside the image.
    std::uint32_t v;
    std::memcpy(&v, image_.data() + at, 4);
    return v;
}

void VSTFxBank::SetWord(std::size_t at, std::uint32_t v) { std::memcpy(image_.data() + at, &v, 4); }

// The plug-in id and version stay 0 until their setters run. A chunk of 1000 bytes makes an image
// of 1160.
void VSTFxBank::CreateChunkBank(std::uint32_t chunkSize) {
    image_.assign(kChunkAt + std::size_t(chunkSize), 0);
    chunk_ = true;
    SetWord(0, kChunkMagic);
    SetWord(4, 0);
    SetWord(8, kChunkBank);
    SetWord(12, 1);
    SetWord(24, 1);
    SetWord(kChunkSizeAt, chunkSize);
}

bool VSTFxBank::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        image_.clear();
        chunk_ = false;
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadBytes(bytes.data(), bytes.size());
}

// Checks the whole structure on the raw bytes before keeping any of it, noting on the way which
// offsets hold words. The bytes must not come from this bank's own image, since that is cleared
// first.
bool VSTFxBank::LoadBytes(const std::uint8_t* bytes, std::size_t size) {
    image_.clear();
    chunk_ = false;
    if (!bytes || size < kProgramsAt) return false;
    const std::uint32_t bank = ReadBE(bytes + 8), version = ReadBE(bytes + 12);
    if (ReadBE(bytes) != kChunkMagic || version > 1 || (bank != kChunkBank && bank != kProgramBank)) return false;
    std::vector<std::size_t> words;  // offsets of the words held in the host's order
    for (std::size_t w = 0; w < kHeaderWords; ++w) words.push_back(w * 4);
    std::size_t used = 0;
    if (bank == kChunkBank) {
        if (size < kChunkAt) return false;
        const std::uint32_t chunk = ReadBE(bytes + kChunkSizeAt);
        // Subtracting from a size known to be at least 160 cannot wrap, as adding to the stored
        // chunk size could. A file of 1160 bytes admits a chunk of up to 1000.
        if (chunk > size - kChunkAt) return false;
        words.push_back(kChunkSizeAt);
        used = kChunkAt + chunk;
    } else {
        const std::uint32_t programs = ReadBE(bytes + 24);
        std::size_t at = kProgramsAt;
        for (std::uint32_t i = 0; i < programs; ++i) {
            // Here `at` never exceeds the size, so the subtraction cannot wrap, and an inflated
            // program count fails as soon as the bytes run out.
            if (size - at < kParamsAt) return false;
            if (ReadBE(bytes + at) != kChunkMagic || ReadBE(bytes + at + 8) != kProgramMagic) return false;
            const std::uint32_t params = ReadBE(bytes + at + 24);
            // Compares counts, not byte totals, so a huge count cannot overflow: with 96 bytes
            // left from `at`, at most (96 - 56) / 4 = 10 parameters fit.
            if (params > (size - at - kParamsAt) / 4) return false;
            for (std::size_t w = 0; w < kHeaderWords; ++w) words.push_back(at + w * 4);
            for (std::uint32_t k = 0; k < params; ++k) words.push_back(at + kParamsAt + k * 4);
            at += kParamsAt + std::size_t(params) * 4;
        }
        used = at;
    }
    image_.assign(bytes, bytes + used);
    for (std::size_t at : words) SetWord(at, ReadBE(bytes + at));
    chunk_ = bank == kChunkBank;
    return true;
}

// Names, reserved bytes and the chunk pass through in the copy. Counts and offsets are read from
// image_, still in the host's order, never from `out`, where they may already be swapped.
std::vector<std::uint8_t> VSTFxBank::SaveImage() const {
    std::vector<std::uint8_t> out = image_;
    if (image_.empty()) return out;
    for (std::size_t w = 0; w < kHeaderWords; ++w) WriteBE(out.data() + w * 4, Word(w * 4));
    if (chunk_) {
        WriteBE(out.data() + kChunkSizeAt, Word(kChunkSizeAt));
        return out;
    }
    for (int i = 0; i < GetProgramCount(); ++i) {
        const std::size_t at = std::size_t(GetProgram(i));
        for (std::size_t w = 0; w < kHeaderWords; ++w) WriteBE(out.data() + at + w * 4, Word(at + w * 4));
        for (std::uint32_t k = 0; k < Word(at + 24); ++k) WriteBE(out.data() + at + kParamsAt + k * 4, Word(at + kParamsAt + k * 4));
    }
    return out;
}

// A chunk bank answers 0 whatever its header says, which keeps the loops over programs away from
// its opaque bytes.
int VSTFxBank::GetProgramCount() const { return image_.empty() || chunk_ ? 0 : int(Word(24)); }

// Programs vary in length, so the way to program i leads through those before it: after a first
// program of 10 parameters the second begins at 156 + 56 + 40 = 252.
long VSTFxBank::GetProgram(int i) const {
    if (i < 0 || i >= GetProgramCount()) return -1;
    std::size_t at = kProgramsAt;
    for (int k = 0; k < i; ++k) at += kParamsAt + std::size_t(Word(at + 24)) * 4;
    return long(at);
}

// The id stands in the bank header and again in every program header, at offset 16 of each; the
// plug-in version follows the same pattern at offset 20.
void VSTFxBank::SetPlugInId(std::uint32_t id) {
    if (image_.empty()) return;
    SetWord(16, id);
    for (int i = 0; i < GetProgramCount(); ++i) SetWord(std::size_t(GetProgram(i)) + 16, id);
}

void VSTFxBank::SetPlugInVersion(std::uint32_t version) {
    if (image_.empty()) return;
    SetWord(20, version);
    for (int i = 0; i < GetProgramCount(); ++i) SetWord(std::size_t(GetProgram(i)) + 20, version);
}

std::uint32_t VSTFxBank::PlugInId() const { return image_.empty() ? 0 : Word(16); }

// A shorter chunk leaves the remaining bytes and the stored chunk size as they were, so after
// CreateChunkBank the tail stays zero.
bool VSTFxBank::SetChunk(const std::uint8_t* chunk, std::uint32_t size) {
    if (!chunk_ || image_.empty() || !chunk) return false;
    std::memcpy(image_.data() + kChunkAt, chunk, std::min<std::size_t>(size, Word(kChunkSizeAt)));
    return true;
}

// --- stored states ---------------------------------------------------------------------------------

std::size_t DecodeBase64(const std::string& text, std::int32_t* byteSum, std::vector<std::uint8_t>& out) {
    out.clear();
    std::int32_t sum = 0;
    int group[4], n = 0;
    bool ended = false;
    // Summed as signed bytes, to match the sum a layout stores: 200 counts as -56.
    const auto emit = [&](int value) {
        out.push_back(std::uint8_t(value));
        sum += std::int8_t(std::uint8_t(value));
    };
    for (std::size_t i = 0; i < text.size() && !ended; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        const int v = c == '=' ? -2 : Base64Value(c);
        if (v == -1) break;
        group[n++] = v;
        // Bytes come out only for a full group: "TWFuTQ" gives the three bytes of "TWFu" and
        // nothing for the two characters left over.
        if (n < 4) continue;
        n = 0;
        if (group[0] < 0 || group[1] < 0) break;
        emit((group[0] << 2) | (group[1] >> 4));
        // "TQ==" ends here with one byte, 19 * 4 + 1 = 77; "TWE=" gives two bytes and ends at the
        // next test.
        if (group[2] < 0) {
            ended = true;
            break;
        }
        emit(((group[1] & 15) << 4) | (group[2] >> 2));
        if (group[3] < 0) {
            ended = true;
            break;
        }
        emit(((group[2] & 3) << 6) | group[3]);
    }
    if (byteSum) *byteSum = sum;
    return out.size();
}

std::vector<std::uint8_t> DecodeChunkText(const std::string& text, bool compressed, std::uint32_t unpackedSize,
                                          bool sumStored, std::int32_t expectedSum) {
    std::vector<std::uint8_t> decoded;
    std::int32_t sum = 0;
    decoded.reserve(text.size() * 3 / 4 + 3);
    DecodeBase64(text, &sum, decoded);
    // The sum covers the decoded bytes while still compressed, so it is tested before unpacking.
    if (sumStored && sum != expectedSum) return {};
    if (!compressed) return decoded;
    if (unpackedSize == 0 || unpackedSize > kMostState || decoded.empty()) return {};
    std::vector<std::uint8_t> unpacked(unpackedSize);
    // Goes in as the buffer's capacity and comes back as the bytes written: a longer stream makes
    // uncompress fail, a shorter one shows in the comparison.
    uLongf length = unpackedSize;
    if (uncompress(unpacked.data(), &length, decoded.data(), uLong(decoded.size())) != Z_OK || length != unpackedSize)
        return {};
    return unpacked;
}

// The bank has to be created first, since the setters do nothing on an empty image. The id is read
// and saved big-endian, so its four characters stand at offset 16 in the order given.
std::vector<std::uint8_t> WrapChunkAsBank(const char id[4], const std::uint8_t* state, std::uint32_t size) {
    VSTFxBank bank;
    bank.CreateChunkBank(size);
    bank.SetChunk(state, size);
    bank.SetPlugInId(ReadBE(reinterpret_cast<const std::uint8_t*>(id)));
    bank.SetPlugInVersion(1);
    return bank.SaveImage();
}

std::vector<std::uint8_t> MakeBankImage(bool effect, const std::string& text, bool compressed, std::uint32_t size,
                                        bool sumStored, std::int32_t expectedSum) {
    const std::vector<std::uint8_t> state = DecodeChunkText(text, compressed, size, sumStored, expectedSum);
    if (state.empty()) return {};
    return WrapChunkAsBank(effect ? "gbnc" : "NKpO", state.data(), std::uint32_t(state.size()));
}

// --- the imports -----------------------------------------------------------------------------------

void ImportBoardLayout(CMarkupReader& reader, const char* end) {
    SetRackFader(0, 0.0);
    SetRackFader(1, 0.0);
    // Places follow the order of the tags, not the players' numbers: "STO5_UID" ahead of
    // "STO2_UID" takes place 0, and the other place 1.
    int players = 0;
    Pending p;
    std::string chunk;
    bool compressed = false;
    std::uint32_t size = 0;
    MarkupTag tag;
    while (reader.ReadTag(tag)) {
        if (tag.StartsWith("<Module ")) {
            char values[CMarkupReader::kTextBufferSize] = {};
            CMarkupReader::ListQuotedValues(tag.text, values, sizeof values);
            const std::string uid = values;
            p.pending = false;  // what follows belongs to this plug-in, if it is one we know
            if (uid == kReverbUid) {
                if (EngineHost::FindPlugInByName(kLayoutReverbName, &p.record, -1)) p = {true, true, 0, p.record};
            } else {
                for (int n = 1; n <= 8; ++n) {
                    std::string player = kPlayerUid;
                    player[3] = char(player[3] + n);
                    if (uid != player) continue;
                    if (EngineHost::FindPlugInByName(kLayoutPlayerName, &p.record, -1)) p = {true, false, players++, p.record};
                    break;
                }
            }
        } else if (tag.StartsWith("<CustomData")) {
            char name[64] = {};
            tag.GetAttr("name", name, sizeof name);
            const std::string key = name;
            if (key == "VSTChunk") {
                chunk = TextUpTo(reader, end, "</CustomData>");
            } else if (key == "VSTChunkCompressed") {
                char value[CMarkupReader::kTextBufferSize];
                reader.ReadText(value, sizeof value);
                compressed = std::strcmp(value, "yes") == 0;
            } else if (key == "VSTChunkSize") {
                std::int32_t v = 0;
                reader.ReadTextLong(v);
                size = v > 0 ? std::uint32_t(v) : 0;
            } else if (key == "curProg") {
                std::int32_t v = -1;
                reader.ReadTextLong(v);
                if (p.effect) SelectEffectPreset(v);
            } else if (key == "VSTChunkSum") {
                // The sum triggers the load, so the chunk, its compression and its size must have
                // come before it in the layout.
                std::int32_t sum = 0;
                reader.ReadTextLong(sum);
                if (size >= kLeastState && p.pending) LoadPending(p, chunk, compressed, size, true, sum);
                // A later sum without a size of its own then falls below kLeastState and loads
                // nothing.
                size = 0;
            }
        }
    }
    PlugInTable::NotifyChanged();
}

namespace {

// One chunk element of a studio layout: its size, its text, and the pending plug-in loaded.
void ImportLayoutChunk(CMarkupReader& reader, const char* end, const MarkupTag& tag, Pending& p) {
    std::int32_t size = 0;
    tag.GetLongAttr("size", size);
    if (size <= 0) return;
    const std::string text = TextUpTo(reader, end, "</Chunk>");
    // The studio layout stores no sum of its own.
    if (std::uint32_t(size) >= kLeastState && p.pending) LoadPending(p, text, true, std::uint32_t(size), false, 0);
}

// The character after the word must end it, so that a tag named Effects is not taken for Effect.
bool IsTag(const MarkupTag& tag, const char* word) {
    const std::size_t n = std::strlen(word);
    return tag.StartsWith(word) && (tag.text[n] == ' ' || tag.text[n] == '>' || tag.text[n] == '/');
}

}  // namespace

void ImportStudioLayout(CMarkupReader& reader, const char* end) {
    SetRackFader(0, 0.0);
    SetRackFader(1, 0.0);
    int players = 0;
    Pending p;
    MarkupTag tag;
    while (reader.ReadTag(tag) && !tag.StartsWith("</StudioLayout>")) {
        if (IsTag(tag, "<Effect")) {
            char type[32] = {};
            tag.GetAttr("type", type, sizeof type);
            std::int16_t slot = 0;
            // An effect's slot number sets the place of the instruments after it: slot 3 sends the
            // next known one to place 3 and the one after to 4.
            if (tag.GetIntAttr("slot", slot)) players = slot;
            p.pending = false;
            if (std::strcmp(type, kReverbType) == 0 && EngineHost::FindPlugInByName(kLayoutReverbName, &p.record, -1))
                p = {true, true, 0, p.record};
            // This loop shares `tag` with the outer one and takes everything up to the closing
            // tag, so an instrument nested in an effect would be passed over.
            while (reader.ReadTag(tag) && !tag.StartsWith("</Effect>")) {
                std::int32_t number = -1;
                if (IsTag(tag, "<Preset") && tag.GetLongAttr("number", number)) SelectEffectPreset(number);
                else if (IsTag(tag, "<Chunk")) ImportLayoutChunk(reader, end, tag, p);
            }
        } else if (IsTag(tag, "<Instrument")) {
            char type[32] = {};
            tag.GetAttr("type", type, sizeof type);
            p.pending = false;
            if (std::strcmp(type, kPlayerType) == 0 && EngineHost::FindPlugInByName(kLayoutPlayerName, &p.record, -1))
                p = {true, false, players++, p.record};
            while (reader.ReadTag(tag) && !tag.StartsWith("</Instrument>"))
                if (IsTag(tag, "<Chunk")) ImportLayoutChunk(reader, end, tag, p);
        }
    }
    PlugInTable::NotifyChanged();
}
