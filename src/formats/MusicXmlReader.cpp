// The frame of the MusicXML reader: the two walks, the header, the part list, the parts and the
// measure loop with its table of what each measure holds.
#include "formats/MusicXmlReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats/ImportRun.h"
#include "framework/Arith.h"
#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/StringTable.h"
#include "framework/Window.h"
#include "model/Bar.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/FontMap.h"
#include "platform/Port.h"

namespace formats {

MusicXmlReader::MusicXmlReader(CZelDoc& doc) : doc_(doc), builder_(doc) {}

// --- the elements ----------------------------------------------------------------------------------

namespace {

// Appends to a tag text of at most kTextSize - 1 characters (a longer tag is cut).
void AppendToTag(MarkupTag& tag, std::size_t& length, std::string_view part) {
    // One byte is held back for the ending zero, so length never passes kTextSize - 1. Once the
    // text is full, room is 0 and further parts add nothing, which lets ReadTag append without
    // testing for space.
    const std::size_t room = MarkupTag::kTextSize - 1 - length;
    const std::size_t n = std::min(room, part.size());
    std::memcpy(tag.text + length, part.data(), n);
    length += n;
    tag.text[length] = 0;
}

// Whether a tag's text names exactly that element after its "<" (or "</").
bool TagNameIs(const char* text, const char* name) {
    // The character after the name decides: "part" matches a tag that goes on with a space, a
    // slash or the closing bracket, but not "part-list", where a hyphen follows.
    const std::size_t n = std::strlen(name);
    if (std::strncmp(text, name, n) != 0) return false;
    const char after = text[n];
    return after == '>' || after == '/' || after == ' ';
}

}  // namespace

bool MusicXmlReader::ReadTag(MarkupTag& tag, const char* end) {
    // The walk is over once next_ has no node, and every later call then returns false as well.
    if (!next_.node) return false;
    const ElementStep step = next_;
    // The walk moves on before the tag is written out, so next_ already points past this tag when
    // the caller acts on it.
    next_ = StepAfter(step);
    std::size_t length = 0;
    tag.text[0] = 0;
    tag.flagOrPos = 0;
    if (step.closing) {
        AppendToTag(tag, length, "</");
        AppendToTag(tag, length, step.node.name());
        AppendToTag(tag, length, ">");
        // Reading ends on the closing tag named by end, and that tag is consumed. A loop over an
        // element's content therefore leaves the walk just behind the element, ready for the
        // caller's own loop.
        return !(end && !std::strcmp(step.node.name(), end));
    }
    // ReadText takes its text from opened_, so it must be called before the next opening tag is
    // read. Closing tags leave opened_ alone.
    opened_ = step.node;
    AppendToTag(tag, length, "<");
    AppendToTag(tag, length, step.node.name());
    // Every attribute in double quotes, whatever quote the file used (a double quote inside the
    // value written as its entity, as the attribute readers decode it).
    for (pugi::xml_attribute a = step.node.first_attribute(); a; a = a.next_attribute()) {
        AppendToTag(tag, length, " ");
        AppendToTag(tag, length, a.name());
        AppendToTag(tag, length, "=\"");
        for (std::string_view value = a.value(); !value.empty();) {
            const std::size_t quote = value.find('"');
            AppendToTag(tag, length, value.substr(0, quote));
            if (quote == std::string_view::npos) break;
            AppendToTag(tag, length, "&quot;");
            value.remove_prefix(quote + 1);
        }
        AppendToTag(tag, length, "\"");
    }
    const bool empty = !step.node.first_child();
    // Emptiness is kept apart from the text because a long tag may be cut before its "/>". An
    // empty element still yields a closing step afterwards; callers that return early on this flag
    // leave that step to the outer loop, where Is() does not match it.
    tag.flagOrPos = empty ? 1 : 0;
    AppendToTag(tag, length, empty ? "/>" : ">");
    return true;
}

bool MusicXmlReader::Is(const MarkupTag& tag, const char* name) {
    return tag.text[0] == '<' && tag.text[1] != '/' && TagNameIs(tag.text + 1, name);
}

bool MusicXmlReader::IsClosing(const MarkupTag& tag, const char* name) {
    return tag.text[0] == '<' && tag.text[1] == '/' && TagNameIs(tag.text + 2, name);
}

std::string MusicXmlReader::ReadText() {
    std::string raw;
    // Only the element's own character data is joined, not that of its children, and the walk does
    // not move. A missing or blank text gives an empty string.
    for (pugi::xml_node c = opened_.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata) {
            raw += c.value();
        } else if (c.type() == pugi::node_cdata) {
            // A CDATA section's characters stand for themselves: its ampersands are kept.
            for (const char* v = c.value(); *v; ++v) raw += *v == '&' ? std::string("&amp;") : std::string(1, *v);
        }
    }
    const std::size_t first = raw.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = raw.find_last_not_of(" \t\r\n");
    return text_.ToCodePage(std::string_view(raw).substr(first, last - first + 1));
}

int MusicXmlReader::ReadNumber() {
    const std::string text = ReadText();
    // Digits are read up to the first other character, so "2.5" gives 2, and an empty text gives
    // 0. The limit of half the int range lets a caller add two such numbers without overflow.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return int(std::clamp<long long>(v, INT_MIN / 2, INT_MAX / 2));
}

bool MusicXmlReader::AttrNumber(const MarkupTag& tag, const char* name, long* v) {
    char value[MarkupTag::kTextSize];
    // When the attribute is missing or does not begin with a number, *v is left as it was, so a
    // caller can set its default beforehand, as ReadPartGroup does with 1. A value such as "12x"
    // counts as 12.
    if (!tag.GetAttr(name, value)) return false;
    char* end = nullptr;
    const long long n = std::strtoll(value, &end, 10);
    if (end == value) return false;
    *v = long(std::clamp<long long>(n, -1000000, 1000000));
    return true;
}

std::size_t MusicXmlReader::OffsetOf(pugi::xml_node node) const {
    // Parsed in place: the element's name stands in the text just after its "<".
    const std::size_t at = std::size_t(node.name() - parsed_.data());
    return at > 0 && at <= parsed_.size() ? at - 1 : 0;
}

bool MusicXmlReader::ParseElements() {
    // The parser writes into its buffer, so it gets a copy, and text_ stays whole for the searches
    // below. The nodes of xml_ point into parsed_, which must not be changed or freed while they
    // are in use.
    parsed_ = text_.Text();
    // Character data and CDATA kept, line ends made plain; no entity expanded here (the element
    // texts and attributes decode theirs as they are read), no document type read.
    const unsigned options = pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute;
    const pugi::xml_parse_result result =
        xml_.load_buffer_inplace(parsed_.data(), parsed_.size(), options, pugi::encoding_utf8);
    pugi::xml_node root;
    // The root is looked for before the parse result is tested, because the parser keeps the nodes
    // it built up to a fault. A broken file of another kind is thus reported by its root and not
    // by its syntax.
    for (pugi::xml_node c = xml_.first_child(); c && !root; c = c.next_sibling())
        if (c.type() == pugi::node_element) root = c;
    const std::size_t size = parsed_.size();
    if (!root || std::strcmp(root.name(), "score-partwise") != 0) {
        Fail(ImportProblem::XmlNoRoot, root ? OffsetOf(root) : size);
        return false;
    }
    rootAt_ = OffsetOf(root);
    if (!result) {
        // Cut off: the text ends before the root closes (elements left open, no closing tag after the
        // fault), or inside its last tag.
        const std::size_t at = std::min(std::size_t(result.offset), size);
        const std::string& text = text_.Text();
        // Two examples: a text that stops after a measure's opening tag has no closing tag further
        // on and counts as cut off. A wrongly named closing tag in the middle has others after it
        // and counts as not well formed.
        const bool cut = result.status == pugi::status_end_element_mismatch ? text.find("</", at) == std::string::npos
                                                                           : text.find('>', at) == std::string::npos;
        if (cut) {
            Fail(ImportProblem::XmlEndsInsideRoot, size);
        } else {
            Fail(ImportProblem::XmlNotWellFormed, std::size_t(result.offset));
            outcome_.reason += std::string(": ") + result.description();
        }
        return false;
    }
    root_ = root;
    return true;
}

// The walk goes from step to step without recursion, however deep the elements nest.
MusicXmlReader::ElementStep MusicXmlReader::StepAfter(const ElementStep& step) const {
    // An opening step leads to the first child element, or to the element's own closing step if it
    // has none. Text nodes are passed over here, as ReadText fetches them from the element.
    if (!step.closing) {
        pugi::xml_node child = step.node.first_child();
        while (child && child.type() != pugi::node_element) child = child.next_sibling();
        return child ? ElementStep{child, false} : ElementStep{step.node, true};
    }
    // The root's closing step is the last one. The empty step returned here makes ReadTag report
    // the end, and keeps the walk from climbing to the document node.
    if (step.node == root_) return {};
    pugi::xml_node sibling = step.node.next_sibling();
    while (sibling && sibling.type() != pugi::node_element) sibling = sibling.next_sibling();
    return sibling ? ElementStep{sibling, false} : ElementStep{step.node.parent(), true};
}

void MusicXmlReader::Fail(ImportProblem problem, std::size_t at) {
    // The first failure stands, so a later one cannot replace the more exact cause and position
    // already recorded.
    if (outcome_.code) return;
    outcome_ = Refusal(problem, text_.FileOffset(at));
}

void MusicXmlReader::AddNotice(unsigned stringId, std::initializer_list<std::string> texts) {
    std::string format;
    // Each "%s" takes the next text in order, and inserted text is not searched again, so a "%s"
    // inside a title stays as it is. Placeholders left over when the texts run out are copied
    // literally. Without the string resource no notice is added.
    if (!fw::LoadStringResource(stringId, format)) return;
    std::string line;
    auto next = texts.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 2, "%s") == 0 && next != texts.end()) {
            line += *next++;
            ++i;
        } else {
            line += format[i];
        }
    }
    if (!notice_.empty()) notice_ += "\n";
    notice_ += line;
}

void MusicXmlReader::ReadFont(const MarkupTag& tag, FontRef& font) const {
    // The face's name reaches the font list in the code page.
    MarkupTag converted = tag;
    // Text already in the code page is taken unchanged; converting it from UTF-8 would garble the
    // letters beyond ASCII.
    const std::string text = text_.GetSource() == ImportText::Source::kCodePage ? std::string(tag.text)
                                                                                : fw::FromUtf8(tag.text);
    fw::CopyText(converted.text, MarkupTag::kTextSize, text);
    CMarkupReader::ReadFontAttrs(converted, font);
}

void MusicXmlReader::SkipElement(const char* end) {
    MarkupTag tag;
    // Call this right after the opening tag has been read. The loop consumes everything up to and
    // including the closing tag of that name, so nothing inside reaches the caller's branches.
    while (ReadTag(tag, end)) {
    }
}

// --- the two walks ----------------------------------------------------------------------------------

ImportOutcome MusicXmlReader::Run(const std::uint8_t* bytes, std::size_t size) {
    text_.Decode(bytes, size);
    // The full capacity is taken at once and ReadScorePart stops at kMaxParts, so the records do
    // not move while the list grows, and pointers and references into it stay valid.
    parts_.reserve(kMaxParts);
    // The user's fonts are set before the first walk so that ReadDefaults can replace them with
    // those the file names.
    wordFont_ = g_preferences.Font(0);
    lyricFont_ = g_preferences.Font(4);
    metronomeFont_ = g_preferences.Font(13);

    if (!ParseElements()) return outcome_;
    // The same reading code runs twice, steered by pass_. Walk 0 collects the header, the parts
    // and the measure tables; walk 1 goes over the parts again once BuildScore has made the score.
    // The steps cannot change places, as walk 1 relies on the tables and on the tracks given to
    // the parts.
    pass_ = 0;
    ReadDocument();
    // Without any score-part there is nothing to build. If an earlier failure is already recorded,
    // Fail keeps that one.
    if (partCount_ == 0) Fail(ImportProblem::XmlNoPart, rootAt_);
    if (outcome_.code) return outcome_;

    BuildPort port;
    doc_.MakeCurrent();
    if (!BuildScore()) {
        outcome_ = Refusal(ImportProblem::OutOfMemory, 0);
        return outcome_;
    }
    pass_ = 1;
    measureIndex_ = 0;
    ReadDocument();
    FinishScore();
    outcome_.notice = notice_;
    return outcome_;
}

void MusicXmlReader::ReadDocument() {
    // Each walk starts again at the root's opening step, over the same element tree; nothing is
    // parsed a second time.
    next_ = {root_, false};
    MarkupTag tag;
    if (ReadTag(tag)) ReadScorePartwise(tag);
}

void MusicXmlReader::ReadScorePartwise(const MarkupTag& root) {
    staffDistance_ = 2160;
    leftMargin_ = 1440;
    if (root.flagOrPos) return;
    MarkupTag tag;
    // The loop sees tags at every depth, not just the root's children. Containers such as work or
    // identification need no branch of their own, since their contents come up here in turn.
    while (ReadTag(tag, "score-partwise")) {
        // The header and the part list are left out of the second walk: reading the list again
        // would append every part record once more.
        if (pass_ == 1) {
            if (Is(tag, "part") || Is(tag, "part")) ReadPart(tag);
            continue;
        }
        // Both elements write the same field, so the one later in the file wins, even when it is
        // empty.
        if (Is(tag, "work-title") || Is(tag, "movement-title")) {
            title_ = ReadText();
        } else if (Is(tag, "work-number") || Is(tag, "movement-number")) {
            number_ = ReadText();
        } else if (Is(tag, "rights")) {
            rights_ = ReadText();
        } else if (Is(tag, "part-list")) {
            if (!tag.flagOrPos) ReadPartList();
        } else if (Is(tag, "part") || Is(tag, "part")) {
            ReadPart(tag);
        } else if (Is(tag, "creator")) {
            // The zeroed buffer makes a missing type compare as an empty string, which matches
            // neither kind.
            char kind[MarkupTag::kTextSize] = {};
            tag.GetAttr("type", kind);
            if (!std::strcmp(kind, "composer")) composer_ = ReadText();
            else if (!std::strcmp(kind, "poet")) poet_ = ReadText();
        } else if (Is(tag, "defaults")) {
            if (!tag.flagOrPos) ReadDefaults();
        }
    }
}

void MusicXmlReader::ReadDefaults() {
    MarkupTag tag;
    while (ReadTag(tag, "defaults")) {
        if (Is(tag, "staff-distance")) {
            // The limit comes before the factor: 80 becomes 1600, and the largest possible result
            // is 1600 * 20 = 32000.
            staffDistance_ = std::clamp(ReadNumber(), 0, 1600) * 20;
        } else if (Is(tag, "left-margin")) {
            // The scale comes to a factor of 9, so 100 becomes 900. Every value from 1600 up ends
            // at the limit of 14400.
            const int v = MulDiv(std::clamp(ReadNumber(), 0, 20000), 1440, 160);
            leftMargin_ = std::clamp(v, 0, 14400);
        } else if (Is(tag, "word-font")) {
            ReadFont(tag, wordFont_);
        } else if (Is(tag, "lyric-font")) {
            ReadFont(tag, lyricFont_);
        }
    }
}

// --- the part list ----------------------------------------------------------------------------------

void MusicXmlReader::ReadPartList() {
    MarkupTag tag;
    while (ReadTag(tag, "part-list")) {
        // The order of these elements matters: a group finds its first and last part from the
        // number of parts read so far.
        if (Is(tag, "score-part")) ReadScorePart(tag);
        else if (Is(tag, "part-group")) ReadPartGroup(tag);
    }
}

void MusicXmlReader::ReadScorePart(const MarkupTag& open) {
    if (open.flagOrPos) return;
    if (partCount_ >= kMaxParts) {
        // A part past the table is left out with all it holds.
        SkipElement("score-part");
        return;
    }
    parts_.emplace_back();
    PartRecord& part = parts_.back();
    // An absent id leaves an empty string, and ReadPart then finds this record only for a part
    // that also has no id.
    char id[MarkupTag::kTextSize] = {};
    open.GetAttr("id", id);
    part.id = id;
    MarkupTag tag;
    while (ReadTag(tag, "score-part")) {
        if (Is(tag, "part-name") || Is(tag, "part-name")) {
            if (!tag.flagOrPos) part.name = ReadText();
        } else if (Is(tag, "part-abbreviation")) {
            if (!tag.flagOrPos) part.abbreviation = ReadText();
        } else if (Is(tag, "score-instrument")) {
            if (!tag.flagOrPos) SkipElement("score-instrument");
        } else if (Is(tag, "midi-instrument")) {
            if (tag.flagOrPos) continue;
            // This inner loop reuses tag and ends at the closing midi-instrument, not at the
            // part's end. If a part has several such elements, the last channel and the last
            // program read are kept.
            while (ReadTag(tag, "midi-instrument")) {
                if (Is(tag, "midi-channel")) part.midiChannel = ReadNumber();
                else if (Is(tag, "midi-program")) part.midiProgram = ReadNumber();
            }
        }
    }
    // Counted only after the whole element is read, so partCount_ is this part's own index until
    // here, and afterwards the index of the next one.
    ++partCount_;
}

void MusicXmlReader::ReadPartGroup(const MarkupTag& open) {
    char type[MarkupTag::kTextSize] = {};
    open.GetAttr("type", type);
    long number = 1;
    AttrNumber(open, "number", &number);
    // Group numbers start at 1 in the file and the table at 0. A missing number counts as 1.
    const int index = int(number) - 1;
    int symbol = -1;
    if (!open.flagOrPos) {
        MarkupTag tag;
        while (ReadTag(tag, "part-group")) {
            if (!Is(tag, "group-symbol")) continue;
            const std::string text = ReadText();
            if (text.find("bracket") != std::string::npos) symbol = 2;
            else if (text.find("brace") != std::string::npos) symbol = 1;
        }
    }
    if (index < 0 || index >= int(groups_.size())) return;  // a number out of the table is left out
    PartGroup& group = groups_[std::size_t(index)];
    // A stop element usually carries no symbol; the -1 then leaves in place the one its start
    // element set.
    if (symbol >= 0) group.symbol = symbol;
    if (!std::strcmp(type, "start")) {
        // For a group around the third and fourth parts, the start comes with partCount_ at 2,
        // giving firstPart 2, and the stop with partCount_ at 4, giving lastPart 3.
        group.firstPart = partCount_;
    } else if (!std::strcmp(type, "stop")) {
        group.lastPart = partCount_ - 1;
        // The count reaches up to the highest number that was stopped, so slots below it may
        // belong to numbers the file never used.
        groupCount_ = std::max(groupCount_, index + 1);
    }
}

// --- parts and measures -----------------------------------------------------------------------------

void MusicXmlReader::ReadPart(const MarkupTag& open) {
    if (open.flagOrPos) return;
    char id[MarkupTag::kTextSize] = {};
    open.GetAttr("id", id);
    part_ = nullptr;
    partIndex_ = -1;
    // The first record with this id wins. The index is the part's place in the part list, whatever
    // the order in which the part elements follow.
    for (int i = 0; i < int(parts_.size()); ++i)
        if (parts_[std::size_t(i)].id == id) {
            part_ = &parts_[std::size_t(i)];
            partIndex_ = i;
            break;
        }
    // A part that no score-part names (or one past the table) is left out.
    if (!part_ || (pass_ == 1 && part_->firstTrack < 0)) {
        SkipElement("part");
        part_ = nullptr;
        return;
    }
    // Transposition and open beams belong to one part in one walk. They are cleared in both, or
    // the second walk would begin with what the end of the first one left.
    part_->diatonic = part_->chromatic = 0;
    for (auto& kind : part_->beamOpen) kind[0] = kind[1] = false;
    for (auto& kind : part_->beams) kind[0].clear(), kind[1].clear();
    if (pass_ == 0) {
        part_->staffCount = 1;
        part_->measures.clear();
        part_->midBarKeys.clear();
        part_->transposes = false;
        part_->trackTransposition = 0;
        part_->voiceNames.clear();
    } else {
        // The second walk starts each staff from its initial clef, not from the last one in use.
        for (int s = 0; s < kMaxStaves; ++s) part_->currentClef[s] = part_->initialClef[s];
    }
    // Every part counts its measures from 0, so measures with the same index in different parts
    // share one bar.
    measureIndex_ = 0;
    systemBreaks_ = 0;
    pageBreaks_ = 0;
    MarkupTag tag;
    while (ReadTag(tag, "part")) {
        if (Is(tag, "measure") || Is(tag, "measure")) ReadMeasure(tag);
    }
    // part_ is set only while a part is being read, and is null between parts.
    part_ = nullptr;
}

bool MusicXmlReader::ReadMeasure(const MarkupTag& open) {
    // Times run from the start of the measure, so nothing is carried over from the one before.
    time_ = 0;
    chordTime_ = 0;
    graceOffset_ = 0;
    directionOffset_ = 0;
    if (open.flagOrPos) return true;
    // Measures past the table are passed over in both walks and do not advance measureIndex_.
    if (measureIndex_ >= kMaxBars) {
        SkipElement("measure");
        return true;
    }
    if (pass_ == 0) {
        std::vector<MeasureEntry>& table = part_->measures;
        MeasureEntry entry;
        // The time symbol stays in force until a measure changes it, so a new entry inherits it
        // from the previous one.
        if (!table.empty()) entry.timeSymbol = table.back().timeSymbol;
        entry.implicit = open.AttrEquals("implicit", "yes");
        entry.staves = 1;
        table.push_back(entry);
    }
    // A pickup (a first measure its notes do not fill) stands at the end of its bar, where its
    // notes sound before the next bar.
    pickupShift_ = 0;
    // Needs the length found by the first walk and the bar made by BuildScore, hence only walk 1.
    // With a bar length of 3840 and notes filling 960, the shift is 2880. A first measure that is
    // full, has no length or is not marked implicit stays at the start.
    if (pass_ == 1 && measureIndex_ == 0 && measureIndex_ < int(part_->measures.size()) && barCount_ > 0) {
        const MeasureEntry& entry = part_->measures[0];
        const int length = builder_.Score().GetBar(0)->GetMeterLength();
        if (entry.implicit && entry.length > 0 && entry.length < length) pickupShift_ = length - entry.length;
    }
    MarkupTag tag;
    while (ReadTag(tag, "measure")) {
        if (Is(tag, "attributes")) {
            if (!tag.flagOrPos) ReadAttributes();
        } else if (Is(tag, "note")) {
            if (!tag.flagOrPos && !ReadNote()) return false;
        } else if (Is(tag, "backup")) {
            ReadBackupForward(true);
        } else if (Is(tag, "forward")) {
            ReadBackupForward(false);
        } else if (Is(tag, "print")) {
            // Breaks are counted in the first walk only, and the table keeps the counts.
            if (pass_ != 0) continue;
            // A break counts only when the file asks for one.
            if (tag.AttrEquals("new-system", "yes")) ++systemBreaks_;
            if (tag.AttrEquals("new-page", "yes")) ++pageBreaks_;
        } else if (pass_ == 1 && Is(tag, "barline")) {
            ReadBarline(tag);
        } else if (pass_ == 1 && Is(tag, "direction")) {
            if (!tag.flagOrPos) ReadDirection(tag);
        }
    }
    if (pass_ == 0) {
        // The entry pushed before the loop is still the last one, and is completed here with what
        // the measure's content has settled.
        MeasureEntry& entry = part_->measures.back();
        entry.divisions = divisions_;
        // Both counts run on from the start of the part and are not reset per measure. With new
        // systems at the third and sixth measures, the entries read 0, 0, 1, 1, 1, 2, so a break
        // shows as a rise from one entry to the next.
        entry.systemBreaks = systemBreaks_;
        entry.pageBreaks = pageBreaks_;
        // The longest part decides: parts of 30 and 32 measures give 32 bars.
        barCount_ = std::max(barCount_, measureIndex_ + 1);
    }
    ++measureIndex_;
    return true;
}

// --- the entry --------------------------------------------------------------------------------------

int MusicXmlReader::TrackOf(int part, int staff) const {
    // A part's staves take consecutive tracks. With firstTrack 3 and two staves, staff 1 gives
    // track 4 and staff 2 gives -1. Callers must test for -1, which also stands for an unknown
    // part or one without tracks.
    if (part < 0 || part >= int(parts_.size())) return -1;
    const PartRecord& p = parts_[std::size_t(part)];
    if (p.firstTrack < 0 || staff < 0 || staff >= p.staffCount) return -1;
    return p.firstTrack + staff;
}

}  // namespace formats
