// The compression of a printed document's page streams. The PDF engine deflates each page's
// drawing when the page ends, always at zlib's default level (6): on a long score that was two
// fifths of the print's time. Level 5 finds nearly every repeat level 6 finds (the pages of a
// 51-page score 1 % larger) in three fifths of the time. The engine takes no level from its
// caller, so the program begins zlib streams itself: while a document prints on a thread, a
// stream that thread begins at the default level is begun at kPrintLevel. Every other stream,
// and every other thread's, begins as zlib begins it.
#include <zlib.h>

#include "framework/GdiImpl.h"

namespace fw {

namespace {
constexpr int kPrintLevel = 5;
// Documents printing on this thread (a preview draws pictures and writes no stream).
thread_local int t_printingDocuments = 0;
}  // namespace

void PrintCompression(bool printing) {
    if (printing)
        ++t_printingDocuments;
    else if (t_printingDocuments > 0)
        --t_printingDocuments;
}

}  // namespace fw

// zlib's own beginning of a stream at a level, with its other settings as zlib gives them (a
// window of 2^15 bytes, memory level 8, the default strategy); the program's definition comes
// before the library's for every caller in the process.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize) {
    if (level == Z_DEFAULT_COMPRESSION && fw::t_printingDocuments > 0) level = fw::kPrintLevel;
    return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version, streamSize);
}
