// A document with a new score of voice and piano (three tracks, 24 bars) for the edit tests,
// in a temporary settings home, with the record classes registered and the document current.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Globals.h"
#include "model/ApplicationOps.h"
#include "model/BarItem.h"
#include "model/Clef.h"
#include "model/EditTask.h"
#include "model/KeySig.h"
#include "model/NewScore.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "model/NoteMark.h"
#include "model/Page.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Port.h"
#include "support/TempHome.h"

namespace edittest {

struct EditScore {
    testsupport::TempHome home;
    std::unique_ptr<CZelDoc> doc;
    CScore* score = nullptr;

    EditScore() {
        fw::ResetAllGlobals();
        RegisterTrackClass();
        RegisterNotationClasses();
        InitDrawing();
        doc = std::make_unique<CZelDoc>();
        NewScoreSettings settings;
        settings.arrangement = 2;
        BuildNewScore(*doc->score, settings);
        score = doc->score;
        score->Reindex();
        doc->MakeCurrent();
    }

    // The run of track t's bar b as bytes, end record included.
    std::vector<std::uint8_t> Run(int t, int b) {
        CTrkBar* tb = score->GetTrkBar(t, b);
        const auto* p = reinterpret_cast<const std::uint8_t*>(tb->GetItems());
        return std::vector<std::uint8_t>(p, p + tb->GetRunLength());
    }
    // Every run of the score, track by track.
    std::vector<std::vector<std::uint8_t>> AllRuns() {
        std::vector<std::vector<std::uint8_t>> all;
        for (int t = 0; t < score->GetTrackCount(); ++t)
            for (int b = 0; b < score->GetBarCount(); ++b) all.push_back(Run(t, b));
        return all;
    }
    // A rest of a voice at a time in track t's bar b, selected when asked.
    CBarItem* AddRest(int t, int b, int time, int voice, bool selected) {
        CTrkBar* tb = score->GetTrkBar(t, b);
        tb->SetCurrent();
        CBarItem* rest = tb->NewItem(128, time);
        rest->SetVoice(voice);
        if (selected) rest->Select();
        return rest;
    }
    // A note of the given MIDI pitches (staff position = pitch - 60) and value code in track
    // t's bar b; selected (with every head) when asked.
    CRawNote* AddNote(int t, int b, int time, int value, std::vector<int> pitches, int voice = 0,
                      bool selected = false) {
        CTrkBar* tb = score->GetTrkBar(t, b);
        tb->SetCurrent();
        std::vector<std::uint8_t> bytes(CRawNote::kHeads + NoteHead::kSize * pitches.size(), 0);
        CRawNote* note = CNote::Construct(bytes.data());
        note->SetHeadCountField(int(pitches.size()));
        note->CBaseItem::SetSize(std::int16_t(bytes.size()));
        note->SetNoteValue(value);
        note->SetTimeField(std::int16_t(time));
        note->SetVoice(voice);
        const int duration = int(note->GetDuration());
        for (std::size_t k = 0; k < pitches.size(); ++k) {
            NoteHead* h = note->Head(int(k));
            h->SetPitch(pitches[k]);
            h->SetPosition(pitches[k] - 60);
            h->SetDuration(std::uint16_t(duration));
        }
        auto* placed = static_cast<CRawNote*>(tb->InsertCopy(note));
        if (selected) placed->SelectPart(CRawNote::kAllHeads);
        return placed;
    }
    // A key signature of two flats (code 2) at bar 5 of track 0 and a quarter note every third
    // bar (0, 3, ..., 21) of each of the first three tracks (pitches 60, 62, 64); false when the
    // key could not be made.
    bool AddKeyAndNotesEveryThirdBar() {
        CTrkBar* keyBar = score->GetTrkBar(0, 5);
        keyBar->SetCurrent();
        auto* key = static_cast<CKeySig*>(keyBar->NewItem(CKeySig::kTypeCode, 0));
        if (!key) return false;
        key->SetKey(2);
        for (int t = 0; t < 3; ++t)
            for (int b = 0; b < 24; b += 3) AddNote(t, b, 0, 3, {60 + t * 2});
        return true;
    }
    // A mark of the code added to a note or rest; the record, which may have moved.
    CRawHead* AddMark(CRawHead* item, int code) {
        std::uint8_t bytes[64] = {};
        auto* mark = reinterpret_cast<NoteMark*>(bytes);
        mark->Init(code);
        mark->SetCode(std::uint8_t(code));
        mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
        return item->AddMark(*mark);
    }
    // The live records of track t's bar b, in run order.
    std::vector<CBarItem*> Live(int t, int b) {
        std::vector<CBarItem*> out;
        for (CBarItem* i = score->GetTrkBar(t, b)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (!i->IsRemoved()) out.push_back(i);
        return out;
    }
    // A clef of `code` in the middle of track t's bar b (at 960): it holds from there to the
    // system's end, or to the next clef.
    void PutClefInTheMiddle(int t, int b, int code) {
        CTrkBar* tb = score->GetTrkBar(t, b);
        tb->SetCurrent();
        CBarItem* clef = tb->NewItem(CClef::kTypeCode, 960);
        ASSERT_NE(clef, nullptr);
        clef->InitNew(0, 960, 558);
        static_cast<CClef*>(clef)->SetCode(code);
    }
    // A clef 1 in the middle of track 0's bar 1 (at 960) and three flats at the start of its
    // bar 2: from there to the system's end its staff reads clef 1 and three flats.
    void PutClefOneInBarOneAndThreeFlatsInBarTwo() {
        ASSERT_NO_FATAL_FAILURE(PutClefInTheMiddle(0, 1, 1));
        CTrkBar* bar2 = score->GetTrkBar(0, 2);
        bar2->SetCurrent();
        CBarItem* flats = bar2->NewItem(CKeySig::kTypeCode, 0);
        ASSERT_NE(flats, nullptr);
        static_cast<CKeySig*>(flats)->SetKey(3);
    }
    // The selection's extent over tracks t1-t2 and bars b1-b2.
    void SelectExtent(int t1, int t2, int b1, int b2) {
        CSelect* sel = doc->GetSelection();
        sel->Reset();
        sel->lower[kExtentTrackField] = std::int16_t(t1);
        sel->upper[kExtentTrackField] = std::int16_t(t2);
        sel->lower[kExtentBarField] = std::int16_t(b1);
        sel->upper[kExtentBarField] = std::int16_t(b2);
        sel->lower[4] = sel->lower[5] = 0;
        sel->upper[4] = sel->upper[5] = 32767;
    }
    static constexpr int kExtentTrackField = 1, kExtentBarField = 3;
    // The first bar on page `page` (the last bar when none stands there).
    int FirstBarOnPage(int page) {
        int b = 0;
        while (b < score->GetBarCount() - 1 && score->GetBar(b)->GetPage() != score->GetPage(page)) ++b;
        return b;
    }
};

// The pages an edit's redraw list names, in order, each entry checked to cover its page's whole
// paper.
inline std::vector<int> PagesListedWhole(const CScoreTask& task, CScore& score) {
    std::vector<int> pages;
    for (const PageDirtyRect& d : task.DirtyRects()) {
        pages.push_back(d.page);
        const RECT paper = score.GetPage(d.page)->GetPaperRect();
        EXPECT_TRUE(d.rect.left <= paper.left && d.rect.top <= paper.top && d.rect.right >= paper.right &&
                    d.rect.bottom >= paper.bottom)
            << d.page;
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// The readers that finish the bars an edit left pending in every edit that leaves them, in this
// order: the idle turns one bar at a time, the file's writing (compared with the same edit done
// at once), undo and redo of both. `bytes` writes a score's file.
enum CommonPendingReader { kIdleTurnsReader, kFileWritingReader, kUndoRedoReader };
template <class WriteBytes>
void ReadPendingBars(int reader, EditScore& quick, EditScore& atOnce, const std::string& where, WriteBytes bytes) {
    switch (reader) {
        case kIdleTurnsReader: {
            int turns = 0;
            while (quick.score->ContinuePendingBars(1, 1e9)) ASSERT_LT(++turns, 10000) << where;
            EXPECT_GT(turns, 2) << where;
            break;
        }
        case kFileWritingReader: EXPECT_TRUE(bytes(quick) == bytes(atOnce)) << where; break;
        case kUndoRedoReader:
            for (EditScore* s : {&quick, &atOnce}) s->doc->Undo();
            EXPECT_TRUE(bytes(quick) == bytes(atOnce)) << where << " (undone)";
            for (EditScore* s : {&quick, &atOnce}) s->doc->Redo();
            break;
        default: ADD_FAILURE() << where << ": not a common reader";
    }
}

// While it lives, the application's operation that names the last page the views show answers
// `page` (-1: no view shows the score).
struct ShownPageOp {
    explicit ShownPageOp(int& page) { AppOps().lastShownPage = [&page](CZelDoc*) { return page; }; }
    ~ShownPageOp() { AppOps().lastShownPage = nullptr; }
};

}  // namespace edittest
