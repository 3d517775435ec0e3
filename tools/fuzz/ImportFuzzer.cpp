// libFuzzer entry for an importer of another score format (ZEL_IMPORT names its function, as the
// build gives it: the MusicXML, the compressed MusicXML, the transportable-file or the .enc/.mus
// importer): each input is
// imported into a new document's score. The import must end refused (101, 100; 105 for a version
// the .enc/.mus importer does not take) with nothing built, or in a score of a track, page,
// system and bar at least (each system a staff per track) that saves as the program saves it,
// opens again and saves again to the same bytes. A broken rule traps, so the
// fuzzer keeps the input. Build with ZEL_FUZZ=ON (docs/fuzzing.md).
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ToolScore.h"
#include "formats/EtfImport.h"
#include "formats/MusicXmlImport.h"
#include "formats/ScowEvents.h"
#include "framework/File.h"
#include "framework/MessageBox.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/System.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Setup {
    Setup() {
        tools::RegisterClasses();
        tools::UseStartupFonts();
        // The saves go to a file of this process's own in memory-backed storage.
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        savePath = std::string(dir) + "/zel-import-" + std::to_string(getpid()) + ".zel";
    }
    ~Setup() { unlink(savePath.c_str()); }
    fw::msgboxtest::Capture boxes;
    std::string savePath;
};

std::vector<std::uint8_t> Save(tools::ToolScore& s, const std::string& path) {
    Check(s.doc->WriteNative(path));
    std::string bytes;
    Check(fw::ReadWholeFile(path, bytes));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    std::vector<std::uint8_t> first;
    {
        tools::ToolScore a;
        const formats::ImportOutcome outcome = formats::ZEL_IMPORT(data, size, *a.doc);
        a.Refresh();
        if (outcome.code != 0) {
            Check(outcome.code == 101 || outcome.code == 100 || outcome.code == 105);
            Check(outcome.code == 100 || a.score->GetBarCount() == 0);
            return 0;
        }
        // What every importer hands on: a track, a page, a system and a bar at least, each
        // system a staff per track, each track a bar per bar.
        CScore& score = *a.score;
        Check(score.GetBarCount() > 0 && score.GetTrackCount() > 0 && score.GetPageCount() > 0 && score.GetLineCount() > 0);
        for (int l = 0; l < score.GetLineCount(); ++l) {
            CStaffArray* staves = score.GetLine(l)->GetStaffArray();
            Check(staves && staves->GetCount() == score.GetTrackCount());
        }
        for (int t = 0; t < score.GetTrackCount(); ++t) {
            CTrkBarArray* bars = score.GetTrkBarArray(t);
            Check(bars && bars->GetCount() == score.GetBarCount());
        }
        first = Save(a, setup.savePath);
    }
    tools::ToolScore b;
    CMemFile file(first);
    Check(b.doc->ReadNative(file) == CZelDoc::kReadOk);
    Check(Save(b, setup.savePath) == first);
    return 0;
}
