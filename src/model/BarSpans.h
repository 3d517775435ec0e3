// The bar spans of many items in one walk: each item class's bar item behaviour is found once,
// by class index, instead of through the class table for every item asked.
#pragma once
#include <cstdint>
#include <vector>

#include "model/BarItem.h"
#include "model/ItemClass.h"

class BarSpans {
public:
    BarSpans() {
        const ItemClassTable& classes = ItemClasses();
        behaviours_.assign(classes.Size() + 1, nullptr);
        for (std::uint32_t c = 1; c < behaviours_.size(); ++c)
            if (const ItemClassInfo* info = classes.ByIndex(c)) behaviours_[c] = info->barItem;
    }
    // What item.GetBarSpan() answers: a class without bar item behaviour spans no bars.
    int Of(CBarItem& item) const {
        const std::uint32_t c = item.ClassIndex();
        const BarItemBehaviour* behaviour = c < behaviours_.size() ? behaviours_[c] : nullptr;
        return behaviour ? behaviour->GetBarSpan(item) : 0;
    }
    // What item.ReachesOtherStaff() answers.
    bool ReachesOtherStaff(CBarItem& item) const {
        const std::uint32_t c = item.ClassIndex();
        const BarItemBehaviour* behaviour = c < behaviours_.size() ? behaviours_[c] : nullptr;
        return (behaviour ? *behaviour : BarItemBehaviour::Bare()).ReachesOtherStaff(item);
    }
    // The behaviours by class index (null for index 0 and classes without one), and how many.
    const BarItemBehaviour* const* Data() const { return behaviours_.data(); }
    std::uint32_t Count() const { return std::uint32_t(behaviours_.size()); }

private:
    std::vector<const BarItemBehaviour*> behaviours_;
};
