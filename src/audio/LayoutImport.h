// Layouts of another plug-in host opened as rack files: the board layout and the studio layout
// carry the state of the orchestral sample player (up to eight instances) and its reverb. The
// import finds those two plug-ins in the engine's catalogue, puts them into the rack, decodes
// their stored state (base64, then zlib) and hands it to the engine wrapped as a bank image of
// the common plug-in bank format ("CcnK" ... "FBCh", big-endian).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMarkupReader;

// The plug-ins a layout knows, by their catalogue names, and the four-character ids their bank
// images carry.
inline constexpr char kLayoutPlayerName[] = "Studio Orchestra";
inline constexpr char kLayoutReverbName[] = "Studio Ambience";

// A bank image of the common plug-in bank format, held in the host's byte order.
class VSTFxBank {
public:
    virtual ~VSTFxBank() = default;

    // A bank with one opaque chunk of that size: "CcnK", byte size 0, "FBCh", version 1, one
    // program, the chunk size at offset 156, the chunk (zeroed) from offset 160.
    void CreateChunkBank(std::uint32_t chunkSize);
    // Reads a whole bank file: a program bank ("FxBk") or a chunk bank ("FBCh") of version 0 or
    // 1 whose chunk or programs lie inside the file. False (and no image kept) otherwise.
    bool LoadFile(const std::string& path);
    bool LoadBytes(const std::uint8_t* bytes, std::size_t size);
    // A copy of the image in file byte order (big-endian).
    std::vector<std::uint8_t> SaveImage() const;

    void SetPlugInId(std::uint32_t id);
    void SetPlugInVersion(std::uint32_t version);
    // Copies a chunk into a chunk bank (cut to its size); false for a program bank.
    bool SetChunk(const std::uint8_t* chunk, std::uint32_t size);
    // Program i of a program bank (its header's offset in the image), -1 without one.
    long GetProgram(int i) const;
    int GetProgramCount() const;
    bool IsValid() const { return !image_.empty(); }
    bool IsChunkBank() const { return chunk_; }
    std::uint32_t PlugInId() const;
    const std::vector<std::uint8_t>& Image() const { return image_; }

private:
    std::uint32_t Word(std::size_t at) const;
    void SetWord(std::size_t at, std::uint32_t v);

    std::vector<std::uint8_t> image_;  // every header word and parameter in the host's order
    bool chunk_ = false;
};

// Base64 (RFC 4648 alphabet) of text into out: each group of four characters gives its first
// byte always, and its second and third unless "=" stands in place of the third or fourth
// character. The byte sum adds every byte as a signed 8-bit value. Characters outside the
// alphabet end the text.
std::size_t DecodeBase64(const std::string& text, std::int32_t* byteSum, std::vector<std::uint8_t>& out);

// The state a layout stores: decoded; when compressed, unpacked to exactly `unpackedSize` bytes
// (1 to 64 MB; anything zlib refuses or that comes out short gives nothing); the byte sum of the
// decoded bytes must equal `expectedSum` when the layout stores one.
std::vector<std::uint8_t> DecodeChunkText(const std::string& text, bool compressed, std::uint32_t unpackedSize,
                                          bool sumStored, std::int32_t expectedSum);
// A chunk bank image (file byte order) around a state, with the plug-in id of four characters
// read as a big-endian number and plug-in version 1.
std::vector<std::uint8_t> WrapChunkAsBank(const char id[4], const std::uint8_t* state, std::uint32_t size);
// DecodeChunkText, then WrapChunkAsBank with "gbnc" for the reverb and "NKpO" for the player.
std::vector<std::uint8_t> MakeBankImage(bool effect, const std::string& text, bool compressed, std::uint32_t size,
                                        bool sumStored, std::int32_t expectedSum);

// The imports, from the tag after "<BoardLayout>" / "<StudioLayout>" on to `end`: both faders
// at 0 dB, then each known plug-in of the catalogue into the rack with its state. A board
// layout names its plug-ins by "<Module " tags (the reverb "AMB_UID", player n "STOn_UID") and
// keeps their state in "<CustomData" elements; a studio layout by "<Effect"/"<Instrument" type
// numbers with "<Chunk" elements.
void ImportBoardLayout(CMarkupReader& reader, const char* end);
void ImportStudioLayout(CMarkupReader& reader, const char* end);
