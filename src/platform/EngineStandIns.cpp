/*
 * Holds the rack in one file-local vector that owns its slots, so an index is the order of adding.
 * Pointers from GetSlot are borrowed and dangle once CloseAll has run.
 */
#include "platform/EngineStandIns.h"

#include <vector>

#include "framework/CodePage.h"

namespace {

std::vector<std::unique_ptr<PlugInSlot>> g_slots;

}  // namespace

void PlugInSlot::GetDisplayName(char* text, std::size_t size) const {
    fw::CopyText(text, size, name_ + ": " + std::to_string(number_));
}

int PlugInTable::GetCount() { return int(g_slots.size()); }

PlugInSlot* PlugInTable::GetSlot(int index) {
    return index >= 0 && index < GetCount() ? g_slots[std::size_t(index)].get() : nullptr;
}

int PlugInTable::IndexOfPort(int portId) {
    for (int i = 0; i < GetCount(); ++i)
        if (g_slots[std::size_t(i)]->GetPortId() == portId) return i;
    return -1;
}

void PlugInTable::AddSlot(std::unique_ptr<PlugInSlot> slot) {
    // Null is dropped here because IndexOfPort dereferences the entries without a test.
    if (slot) g_slots.push_back(std::move(slot));
}

void PlugInTable::CloseAll() { g_slots.clear(); }
