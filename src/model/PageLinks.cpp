#include "model/PageLinks.h"

#include <unordered_map>
#include <vector>

#include "model/Score.h"
#include "model/ScoreArrays.h"

namespace reclink::detail {
constinit LinkTables g_tables;
}  // namespace reclink::detail

namespace {

using reclink::detail::kGenerationMask;
using reclink::detail::kSlotBits;
using reclink::detail::kSlotMask;

struct ObjectTable {
    std::vector<CStdArray*> objects{nullptr};      // slot 0 is never used
    std::vector<std::uint16_t> generations{0};
    std::vector<std::uint32_t> free;
    std::unordered_map<CStdArray*, std::uint32_t> ids;
};

ObjectTable& objects() {
    static ObjectTable table;
    return table;
}

std::vector<CScore*>& scores() {
    static std::vector<CScore*> table;
    return table;
}

// The inline look-ups' view of the tables, after a change to them.
void ShowTables() {
    ObjectTable& o = objects();
    std::vector<CScore*>& s = scores();
    reclink::detail::g_tables = {o.objects.data(), o.generations.data(), std::uint32_t(o.objects.size()), s.data(),
                                 std::uint32_t(s.size())};
}

}  // namespace

namespace reclink {

std::uint32_t ObjectId(CStdArray* object) {
    if (!object) return 0;
    ObjectTable& t = objects();
    if (auto it = t.ids.find(object); it != t.ids.end()) return it->second;
    std::uint32_t slot;
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
    } else {
        slot = std::uint32_t(t.objects.size());
        if (slot > kSlotMask) return 0;
        t.objects.push_back(nullptr);
        t.generations.push_back(0);
    }
    t.objects[slot] = object;
    const std::uint32_t id = (std::uint32_t(t.generations[slot]) << kSlotBits) | slot;
    t.ids[object] = id;
    ShowTables();
    return id;
}

void ForgetObject(CStdArray* object) {
    ObjectTable& t = objects();
    auto it = t.ids.find(object);
    if (it == t.ids.end()) return;
    const std::uint32_t slot = it->second & kSlotMask;
    t.ids.erase(it);
    t.objects[slot] = nullptr;
    t.generations[slot] = std::uint16_t((t.generations[slot] + 1) & kGenerationMask);
    t.free.push_back(slot);
    ShowTables();
}

std::uint32_t ScoreLink(CScore* score, int index) {
    if (!score || index < -1 || index >= 0xFFFF) return 0;
    std::vector<CScore*>& t = scores();
    // A score stands in the table once, and the one asked is most often the newest: the look-up
    // ends at it. (Walked whole, it cost every link a step for each score the session ever made,
    // and the same click more instructions whenever the allocator put a new score at an address
    // the table did not hold.)
    std::uint32_t slot = 0;
    for (std::size_t i = t.size(); i-- > 0;)
        if (t[i] == score) {
            slot = std::uint32_t(i + 1);
            break;
        }
    if (!slot) {
        if (t.size() >= 0xFFFF) return 0;
        t.push_back(score);
        slot = std::uint32_t(t.size());
        ShowTables();
    }
    return (slot << 16) | std::uint32_t(index + 1);
}

CPage* LinkedPage(std::uint32_t link) {
    CScore* score = LinkedScore(link);
    const int index = LinkedIndex(link);
    return (score && index >= 0) ? score->GetPage(index) : nullptr;
}

CLine* LinkedLine(std::uint32_t link) {
    CScore* score = LinkedScore(link);
    const int index = LinkedIndex(link);
    if (!score || index < 0) return nullptr;
    // With no bars pending the system is read from the systems' array at once, as GetLine reads
    // it (a command over every note of a large score follows millions of bars to their systems).
    if (score->HasPendingBars()) return score->GetLine(index);
    CLineArray* lines = score->GetLineArray();
    return (lines && index < lines->GetCount()) ? static_cast<CLine*>(lines->GetAt(index)) : nullptr;
}

CBar* LinkedBar(std::uint32_t link) {
    CScore* score = LinkedScore(link);
    const int index = LinkedIndex(link);
    return (score && index >= 0) ? score->GetBar(index) : nullptr;
}

}  // namespace reclink
