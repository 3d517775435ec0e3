/*
 * Fills the class table: each added class gets a 1-based index, type codes are then bound to
 * indices, and a class's behaviour can be replaced later through its code.
 */
#include "model/ItemClass.h"

#include <algorithm>

#include "model/ModelGlobals.h"

ItemClassTable::ItemClassTable() { std::fill(std::begin(byCode_), std::end(byCode_), 0u); }

std::uint32_t ItemClassTable::Add(const ItemClassInfo& info) {
    // Growing the vector may move its entries, so pointers from an earlier ByIndex do not outlast
    // this call.
    classes_.push_back(info);
    classes_.back().castsKnown = 0;
    classes_.back().barItem = info.behaviour ? info.behaviour->AsBarItem() : nullptr;
    count_ = std::uint32_t(classes_.size());
    return count_;
}

void ItemClassTable::BindCode(int code, std::uint32_t classIndex) {
    if (code >= 0 && code < 256) byCode_[code] = classIndex;
}

bool ItemClassTable::SetBehaviourForCode(int code, const ItemBehaviour* behaviour) {
    const std::uint32_t index = IndexForCode(code);
    if (index == 0 || index > classes_.size() || !behaviour) return false;
    classes_[index - 1].behaviour = behaviour;
    // Forgets the cast answers of the old behaviour, so BehaviourAs asks the new one.
    classes_[index - 1].castsKnown = 0;
    classes_[index - 1].barItem = behaviour->AsBarItem();
    return true;
}

RECT* ItemBehaviour::SetCurrentRect(CBaseItem& item, RECT* rect) const {
    // A null rect leaves the previous rectangle in place.
    if (rect) g_model.currentItemRect = *rect;
    return rect;
}
