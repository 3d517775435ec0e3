/*
 * Writes the rack as text, loads such a text back into the slots, and copies out of a text the
 * elements whose plug-ins are not installed, so that Write can put them back. While reading, what
 * an element's tags say is gathered in locals until its chunk tag, where the plug-in is looked up,
 * added and loaded. Chunks are raw bytes counted by their Length, so both readers step over them
 * by that count. A text that does not open as a rack is searched for a layout to import.
 */
#include "audio/RackText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/EngineHost.h"
#include "audio/LayoutImport.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "platform/Markup.h"
#include "platform/PlugInRack.h"

namespace {

using fw::audio::PlugInRecord;

// The reload question's text after the plug-in's name.
constexpr UINT kReloadQuestion = 6813;
// Two states whose lengths differ by less than this are taken as the same state.
constexpr long kSameStateSlack = 100;

// Built on first use and shared by the whole program; while it is empty, AskReload puts up the
// message box.
std::function<bool(const std::string&)>& ReloadQuestion() {
    static std::function<bool(const std::string&)> ask;
    return ask;
}

bool AskReload(const std::string& name) {
    std::string question;
    fw::LoadStringResource(kReloadQuestion, question);
    const std::string text = name + question;
    if (ReloadQuestion()) return ReloadQuestion()(text);
    return ::MessageBox(text.c_str(), "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The preset comes before the chunk because Read applies it when it reaches the chunk.
void AppendElement(std::string& out, const PlugInSlot& slot) {
    const char* kind = slot.IsInstrument() ? "VSTI" : "VSTFX";
    const int* r = slot.EditorRect();
    char line[900];
    // The id is written signed and read back signed, so 0xFFFFFFFE travels as -2.
    std::snprintf(line, sizeof line,
                  "\t\t<%s Name=\"%s\" ID=\"%d\" Slot=\"%u\" Mute=\"%d\" Left=\"%d\" Top=\"%d\" Right=\"%d\" Bottom=\"%d\">\r\n",
                  kind, slot.GetName(), std::int32_t(slot.GetId()), unsigned(slot.GetEngineHandle()),
                  slot.IsMuted() ? 1 : 0, r[0], r[1], r[2], r[3]);
    out += line;
    std::string preset;
    if (slot.GetCurrentPresetName(preset) && !preset.empty()) out += "\t\t\t<Preset Name=\"" + preset + "\"/>\r\n";
    const std::uint8_t* chunk = nullptr;
    std::uint32_t length = 0;
    // A plug-in that gives no state still gets a chunk element, of length 0: without one Read
    // would not add it.
    if (!slot.GetState(&chunk, &length) || !chunk) length = 0;
    out += "\t\t\t<Chunk Length=\"" + std::to_string(length) + "\">";
    if (length) out.append(reinterpret_cast<const char*>(chunk), length);
    out += "</Chunk>\r\n";
    out += std::string("\t\t</") + kind + ">\r\n";
}

// The installed plug-in a rack element names: by name first (the id as a hint), then by id.
bool FindInstalled(const char* name, std::int32_t id, PlugInRecord* record) {
    PlugInRecord found;
    // An id of -1 searches by name alone; another is widened unsigned, so that -2 becomes
    // 4294967294 rather than a negative number. A hit replaces the id, and the lookup by id then
    // has the last word, which also finds a plug-in whose name has changed.
    if (EngineHost::FindPlugInByName(name, &found, id == -1 ? -1 : std::int64_t(std::uint32_t(id))))
        id = std::int32_t(found.id);
    return EngineHost::FindPlugInById(std::uint32_t(id), record);
}

}  // namespace

// Keeps the table's decibels and the engine's linear gain in step: 0 dB gives 1.0, 20 dB gives 10
// and -20 dB gives 0.1.
void SetRackFader(int which, double db) {
    PlugInTable::SetFaderValue(which, db);
    EngineHost::SetGain(which, float(std::pow(10.0, db * 0.05)));
}

void VSTRackText::SetReloadQuestion(std::function<bool(const std::string&)> ask) { ReloadQuestion() = std::move(ask); }

std::string VSTRackText::Write() { return Write(KeptElements{}); }

std::string VSTRackText::Write(const KeptElements& kept) {
    std::string out = "<VST Rack>\r\n";
    // Kept elements are counted with the live ones, since they are written into the same list.
    out += "\t<Instruments Count=\"" + std::to_string(PlugInTable::GetCount() + kept.instrumentCount) + "\">\r\n";
    for (int i = 0; i < PlugInTable::GetCount(); ++i) AppendElement(out, *PlugInTable::GetSlot(i));
    out += kept.instruments;
    out += "\t</Instruments>\r\n";
    out += "\t<Effects Count=\"" + std::to_string(PlugInTable::GetEffectCount() + kept.effectCount) + "\">\r\n";
    for (int i = 0; i < PlugInTable::GetEffectCount(); ++i) AppendElement(out, *PlugInTable::GetEffect(i));
    out += kept.effects;
    out += "\t</Effects>\r\n";
    // Stored in whole tenths of a decibel, cut toward zero: -6.5 becomes -65, and Read divides by
    // 10.
    out += "\t<Pre-Gain Value=\"" + std::to_string(int(PlugInTable::GetFaderValue(0) * 10)) + "\"/>\r\n";
    out += "\t<Master-Gain Value=\"" + std::to_string(int(PlugInTable::GetFaderValue(1) * 10)) + "\"/>\r\n";
    out += "</VST Rack>\r\n";
    return out;
}

VSTRackText::ReadResult VSTRackText::Read(const char* text, std::size_t size) {
    ReadResult result;
    if (!text) return result;
    const char* end = text + size;
    static const char kHead[] = "<VST Rack>";
    if (size < sizeof kHead - 1 || std::memcmp(text, kHead, sizeof kHead - 1) != 0) {
        // Another host's layout, or nothing the rack knows: then nothing changes.
        CMarkupReader reader(text, end);
        MarkupTag tag;
        while (reader.ReadTag(tag)) {
            if (tag.StartsWith("<BoardLayout>")) {
                ImportBoardLayout(reader, end);
                break;
            }
            if (tag.StartsWith("<StudioLayout>")) {
                ImportStudioLayout(reader, end);
                break;
            }
        }
        return result;
    }

    CMarkupReader reader(text, end);
    MarkupTag tag;
    // Counts the plug-ins opened in the current list; at 0 a chunk belongs to none and is passed
    // over.
    int index = 0;
    bool instrument = true;
    char name[sizeof PlugInRecord{}.name] = {};
    std::int32_t id = -1;
    std::int16_t mute = 0;
    std::int32_t rect[4] = {50, 50, 1024, 1024};
    std::string pendingPreset;
    // One answer serves the whole text: the question is put at most once.
    bool userWantsReload = true, askOnce = true;
    while (reader.ReadTag(tag)) {
        if (tag.StartsWith("<Instruments ") || tag.StartsWith("<Effects ")) {
            index = 0;
        } else if (tag.StartsWith("<VSTI") || tag.StartsWith("<VSTFX")) {
            instrument = tag.StartsWith("<VSTI");
            ++index;
            pendingPreset.clear();
            name[0] = 0;
            tag.GetAttr("Name", name, sizeof name);
            id = -1;
            tag.GetLongAttr("ID", id);
            mute = 0;
            tag.GetIntAttr("Mute", mute);
            const char* keys[4] = {"Left", "Top", "Right", "Bottom"};
            for (int k = 0; k < 4; ++k) tag.GetLongAttr(keys[k], rect[k]);
        } else if (tag.StartsWith("<Preset")) {
            char preset[256] = {};
            tag.GetAttr("Name", preset, sizeof preset);
            pendingPreset = preset;
        } else if (tag.StartsWith("<Chunk")) {
            std::int32_t length = 0;
            tag.GetLongAttr("Length", length);
            if (length < 0) length = 0;
            if (std::size_t(length) > std::size_t(end - reader.pos)) {
                // The chunk runs past the text: nothing past the end is read.
                result.cut = true;
                break;
            }
            const char* chunk = reader.pos;
            // Moved on before the chunk is judged, so that each way out below leaves the reader
            // past the raw bytes and none of them is taken for a tag.
            reader.pos += length;
            PlugInRecord record;
            if (index <= 0) continue;  // a chunk outside a plug-in
            if (!FindInstalled(name, id, &record)) {
                result.missing.push_back(name);
                continue;
            }
            record.instrument = instrument ? 1 : 0;
            // Plug-ins take their places in the order read, so that one left out (not
            // installed) leaves no gap that the closing of surplus slots would eat into.
            int& loaded = instrument ? result.instruments : result.effects;
            const int at = loaded++;
            PlugInSlot* present = instrument ? PlugInTable::GetSlot(at) : PlugInTable::GetEffect(at);
            bool reload = true;
            if (present && present->GetId() == record.id) {
                const std::uint8_t* state = nullptr;
                std::uint32_t stateLength = 0;
                present->GetState(&state, &stateLength);
                // Only lengths are compared, not contents: 5000 and 5099 bytes count as the same
                // state, while 5000 and 5100 do not and load without asking.
                if (std::labs(long(stateLength) - long(length)) < kSameStateSlack) {
                    if (askOnce) {
                        userWantsReload = AskReload(present->GetName());
                        askOnce = false;
                    }
                    reload = userWantsReload;
                }
            }
            // A plug-in kept as it is has already been counted in `loaded`, so its slot survives
            // the closing at the end; its editor place and mute flag stay too.
            if (!reload) continue;
            const bool added = instrument ? PlugInTable::AddInstrument(at, record) : PlugInTable::AddEffect(at, record);
            if (!added) {
                // Gives the place back to the next plug-in and keeps the count true for the
                // closing at the end.
                --loaded;
                continue;
            }
            const int count = instrument ? PlugInTable::GetCount() : PlugInTable::GetEffectCount();
            PlugInSlot* slot = instrument ? PlugInTable::GetSlot(std::min(at, count - 1))
                                          : PlugInTable::GetEffect(std::min(at, count - 1));
            slot->SetEditorRect(rect[0], rect[1], rect[2], rect[3]);
            slot->SetMuted(mute != 0);
            if (slot->LoadState(chunk, std::uint32_t(length)) && !pendingPreset.empty()) {
                const auto& presets = slot->Presets();
                // The first preset whose name contains the stored one wins, so "Hall" would settle
                // on "Large Hall" if that came earlier.
                for (std::size_t p = 0; p < presets.size(); ++p)
                    if (std::strstr(presets[p].name, pendingPreset.c_str())) {
                        slot->SetCurrentPreset(int(p));
                        break;
                    }
                pendingPreset.clear();
            }
        } else if (tag.StartsWith("<Pre-Gain")) {
            std::int32_t value = 0;
            if (tag.GetLongAttr("Value", value)) SetRackFader(0, value / 10.0);
        } else if (tag.StartsWith("<Master-Gain")) {
            std::int32_t value = 0;
            if (tag.GetLongAttr("Value", value)) SetRackFader(1, value / 10.0);
        }
    }
    // Runs after a cut text too. With three instruments read and five in the rack, the slots from
    // 3 on are closed.
    PlugInTable::CloseInstrumentsFrom(result.instruments);
    PlugInTable::CloseEffectsFrom(result.effects);
    PlugInTable::NotifyChanged();
    return result;
}

// Follows the elements as Read does but leaves the rack alone, copying the text of each missing
// one unchanged with its indentation and line end.
VSTRackText::KeptElements VSTRackText::MissingElements(const char* text, std::size_t size) {
    KeptElements kept;
    static const char kHead[] = "<VST Rack>";
    if (!text || size < sizeof kHead - 1 || std::memcmp(text, kHead, sizeof kHead - 1) != 0) return kept;
    const char* end = text + size;
    CMarkupReader reader(text, end);
    MarkupTag tag;
    const char* elementStart = nullptr;  // the start of the open element's first line
    bool instrument = true, installed = true;
    for (;;) {
        // ReadTag moves the position past the tag, so the place before it is kept for finding
        // where the tag began.
        const char* before = reader.pos;
        if (!reader.ReadTag(tag)) break;
        if (tag.StartsWith("<VSTI") || tag.StartsWith("<VSTFX")) {
            instrument = tag.StartsWith("<VSTI");
            const char* open = static_cast<const char*>(std::memchr(before, '<', std::size_t(end - before)));
            if (!open) break;
            elementStart = open;
            while (elementStart > text && elementStart[-1] == '\t') --elementStart;
            char name[sizeof PlugInRecord{}.name] = {};
            tag.GetAttr("Name", name, sizeof name);
            std::int32_t id = -1;
            tag.GetLongAttr("ID", id);
            PlugInRecord record;
            // The same lookup as in Read, so both agree on what is missing.
            installed = FindInstalled(name, id, &record);
        } else if (tag.StartsWith("<Chunk")) {
            std::int32_t length = 0;
            tag.GetLongAttr("Length", length);
            if (length < 0) length = 0;
            if (std::size_t(length) > std::size_t(end - reader.pos)) break;  // cut off: not kept
            // Stepping over the state keeps a closing tag among its bytes from ending the element.
            reader.pos += length;
        } else if (elementStart && (tag.StartsWith("</VSTI") || tag.StartsWith("</VSTFX"))) {
            const char* elementEnd = reader.pos;
            // The line end is taken along, so that the element fits into Write's output as whole
            // lines.
            if (elementEnd + 1 < end && elementEnd[0] == '\r' && elementEnd[1] == '\n') elementEnd += 2;
            if (!installed) {
                (instrument ? kept.instruments : kept.effects).append(elementStart, elementEnd);
                ++(instrument ? kept.instrumentCount : kept.effectCount);
            }
            elementStart = nullptr;
        }
    }
    return kept;
}
