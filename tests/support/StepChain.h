// Runs test steps one after another in the script: each step runs once everything the steps
// before it queued (presses, keys, further calls) has been delivered, so a step may queue input
// and the next step sees its effect.
#pragma once
#include <functional>
#include <vector>

#include "framework/UiTest.h"

namespace testsupport {

inline void ChainSteps(std::vector<std::function<void()>> steps) {
    if (steps.empty()) return;
    fw::uitest::Call([steps]() mutable {
        const std::function<void()> first = steps.front();
        steps.erase(steps.begin());
        first();
        ChainSteps(steps);
    });
}

}  // namespace testsupport
