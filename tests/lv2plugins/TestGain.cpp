// The tests' LV2 effect: a stereo gain, each output its input times the gain port's value. Built
// a second time under another URI as the plug-in of the faulty editor (TestFaultyUi.cpp).
#include <cstdint>

#include <lv2/core/lv2.h>

namespace {

#ifndef ZEL_TEST_GAIN_URI
#define ZEL_TEST_GAIN_URI "urn:zelmarin:test:gain"
#endif
constexpr const char* kGainUri = ZEL_TEST_GAIN_URI;

struct GainEffect {
    const float* in[2] = {};
    float* out[2] = {};
    const float* gain = nullptr;
};

LV2_Handle InstantiateGain(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) { return new GainEffect; }

// Ports: 0, 1 the inputs, 2, 3 the outputs (left, right), 4 the gain.
void ConnectGain(LV2_Handle handle, std::uint32_t port, void* data) {
    auto* effect = static_cast<GainEffect*>(handle);
    if (port < 2) effect->in[port] = static_cast<const float*>(data);
    else if (port < 4) effect->out[port - 2] = static_cast<float*>(data);
    else if (port == 4) effect->gain = static_cast<const float*>(data);
}

void RunGain(LV2_Handle handle, std::uint32_t frames) {
    auto* effect = static_cast<GainEffect*>(handle);
    const float g = effect->gain ? *effect->gain : 1.0f;
    for (int c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) effect->out[c][i] = effect->in[c][i] * g;
}

void CleanupGain(LV2_Handle handle) { delete static_cast<GainEffect*>(handle); }

const LV2_Descriptor kGainDescriptor = {kGainUri, InstantiateGain, ConnectGain, nullptr, RunGain, nullptr, CleanupGain, nullptr};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kGainDescriptor : nullptr;
}
