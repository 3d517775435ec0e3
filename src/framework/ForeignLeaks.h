// The font library leaks a little when Qt asks it for a fallback face while shaping a text (the
// matched pattern is never freed) or loads its configuration, and GLib keeps type data it cannot
// reach when the synthesizer first starts. Those leaks are the system's, not ours; in a sanitizer
// build the leak checker would find them at every exit, and matching them against its
// suppressions reads the whole program's debug information (about a second of CPU for each run
// of a tool or test program). The calls that reach those libraries hold a ForeignAllocations
// while they run: the checker looks away from the blocks allocated meanwhile. Our own code
// allocates nothing inside those calls. Elsewhere it is nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fw {

class ForeignAllocations {
public:
#if defined(__SANITIZE_ADDRESS__)
    ForeignAllocations() { __lsan_disable(); }
    ~ForeignAllocations() { __lsan_enable(); }
#else
    ForeignAllocations() {}
#endif
    ForeignAllocations(const ForeignAllocations&) = delete;
    ForeignAllocations& operator=(const ForeignAllocations&) = delete;
};

}  // namespace fw
