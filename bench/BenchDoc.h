// What the benchmarks that run commands through a document share: the drawing layer, the
// classes and the operations registered, and a document showing a score of quarter notes (see
// BenchScore.h) laid out and made current in place of the document's own score, which it gets
// back when the holder goes.
#pragma once
#include <cstdio>

#include "BenchScore.h"
#include "edit/Commands.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "platform/Port.h"

namespace bench {

class QuarterNoteDoc {
public:
    QuarterNoteDoc() = default;
    QuarterNoteDoc(const QuarterNoteDoc&) = delete;
    QuarterNoteDoc& operator=(const QuarterNoteDoc&) = delete;
    ~QuarterNoteDoc() { doc.score = own; }

    // False, with a message naming the benchmark, when the score could not be built.
    bool Open(const char* benchmark, int bars, int tracks) {
        InitDrawing();
        RegisterTrackClass();
        RegisterNotationClasses();
        edit::RegisterOperations();
        if (!score.BuildSkeleton(bars, tracks)) {
            std::fprintf(stderr, "%s: the score could not be built\n", benchmark);
            return false;
        }
        FillQuarterNotes(score);
        score.RecalcLayout(0);
        doc.score = &score;
        doc.MakeCurrent();
        return true;
    }

    CZelDoc doc;

private:
    CScore* own = doc.score;  // taken before the score below is made

public:
    CScore score{&doc};
};

}  // namespace bench
