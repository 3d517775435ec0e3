// Key-switch (51000) and controller (51001) expressions through the document's command handler:
// the entry the page's pop-up chose names the text, the key or the controller pair of a new
// expression at the insertion point; each is undone to the bytes it found.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/DrumExprTask.h"
#include "edit/EditFixture.h"
#include "libraries/ExprLib.h"
#include "model/PlaybackMarks.h"
#include "platform/DrawGlobals.h"
#include "platform/VSTDeviceDefs.h"

using edittest::EditScore;

namespace {

// Definitions with the tables a test gives (none when empty), remembering what was asked.
struct TableDefs : VSTDeviceDefs {
    std::vector<VSTKeyEntry> keys;
    std::vector<VSTControllerName> controllers;
    // Stays -1 until a table is asked for, so the port check in the test also proves that the
    // handler asked at all.
    int askedPort = -1;
    std::string askedInstrument;
    // The answer is false when the test gave no keys, which is how a case plays a device without
    // key switches. The caller's vector is replaced whole, so its length is the number of filled
    // entries.
    bool GetKeySwitches(int port, const char* instrument, std::vector<VSTKeyEntry>& table) override {
        Asked(port, instrument);
        table = keys;
        return !keys.empty();
    }
    // The caller owns the array and must have room for the entries given. Entries past them are
    // left as they were, and a call with either flag set fails the test from in here.
    bool GetControllerNames(int port, const char* instrument, VSTControllerName* table, bool byNumber,
                            bool withDefaults) override {
        Asked(port, instrument);
        EXPECT_FALSE(byNumber);
        EXPECT_FALSE(withDefaults);
        for (std::size_t i = 0; i < controllers.size(); ++i) table[i] = controllers[i];
        return !controllers.empty();
    }
    void Asked(int port, const char* instrument) {
        askedPort = port;
        askedInstrument = instrument ? instrument : "";
    }
};

// strncpy fills the rest of the field with zeros after a shorter name, but writes no end when the
// name fills the field.
VSTKeyEntry Key(const char* name, int pitch) {
    VSTKeyEntry e;
    std::strncpy(e.name, name, sizeof e.name);
    e.pitch = std::int16_t(pitch);
    return e;
}

VSTControllerName Controller(const char* name, int cc, int value) {
    VSTControllerName e;
    std::strncpy(e.name, name, sizeof e.name);
    e.cc = std::int16_t(cc);
    e.value = std::int16_t(value);
    return e;
}

// Longer than the field on purpose: only the field's own size is copied from it, so no zero byte
// gets in.
const std::string kLongName(66, 'x');  // fills the key entry's name with no end in it

struct Case {
    const char* what;
    int command, index;
    std::vector<VSTKeyEntry> keys;
    std::vector<VSTControllerName> controllers;
    std::string text;  // the own text, empty for none
    // The record's size in bytes: 42 without text, else 42 plus the text and its end, rounded up
    // to even. "Exp" gives 42 + 4 = 46, "Expr" 42 + 5 rounded to 48, 64 characters 42 + 65 rounded
    // to 108.
    int size;
    int playMode, keySwitch, controller, value;
};

constexpr int kTrack = 1, kBar = 2, kVoice = 1, kTime = 480, kPosition = 300;

// The pointers lead into the bar's run, so they must not be used once an edit or an undo has
// changed it.
std::vector<CExpression*> Expressions(EditScore& s) {
    std::vector<CExpression*> out;
    for (CBarItem* item : s.Live(kTrack, kBar))
        if (item->TypeCode() == CExpression::kType) out.push_back(CExpression::Of(item));
    return out;
}

// The index goes in with the location, since the command itself carries only its number.
void PlaceInsertion(EditScore& s, int index) {
    ScoreLocation& at = s.doc->location;
    at.trackIndex = kTrack;
    at.barIndex = kBar;
    at.voice = kVoice;
    at.time = kTime;
    at.position = kPosition;
    at.drumEntry = index;
}

}  // namespace

TEST(DrumExpression, TheChosenEntryNamesTheExpressionAndIsUndoneToTheBytesItFound) {
    // The copy overwrites every byte of the name, the end included, so a reader that looks for a
    // zero would run on into the fields behind it.
    VSTKeyEntry unended = Key("", 40);
    std::memcpy(unended.name, kLongName.data(), sizeof unended.name);
    // An index past the filled entries still gives play mode 1 with key 0, while a device that
    // answers false gives play mode 0. Both leave an expression without text.
    const std::vector<Case> cases = {
        {"a named key switch plays its key", 51000, 1, {Key("Sustain", 24), Key("Legato", 26)}, {},
         "Legato", 50, 1, 26, 0, 0},
        {"a key switch past the filled entries is empty", 51000, 5, {Key("Sustain", 24)}, {}, "", 42, 1, 0, 0, 0},
        {"a key-switch name is read within its 64 bytes", 51000, 0, {unended}, {}, std::string(64, 'x'), 108, 1, 40,
         0, 0},
        {"an unnamed controller keeps its pair", 51001, 0, {}, {Controller("", 64, 100)}, "", 42, 0, 0, 64, 100},
        {"an odd name and its end make an even record", 51001, 1, {}, {Controller("Mod", 1, 0), Controller("Exp", 11, 90)},
         "Exp", 46, 0, 0, 11, 90},
        {"an even name is rounded up", 51001, 0, {}, {Controller("Expr", 11, 70)}, "Expr", 48, 0, 0, 11, 70},
        {"a device without key switches", 51000, 3, {}, {Controller("Expr", 11, 70)}, "", 42, 0, 0, 0, 0},
        {"a device without controllers", 51001, 3, {Key("Sustain", 24)}, {}, "", 42, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditScore s;
        TableDefs defs;
        defs.keys = c.keys;
        defs.controllers = c.controllers;
        // The definitions are a global pointer to a local object. The former one goes back right
        // after the command, before an ASSERT can leave the test and keep the pointer dangling.
        VSTDeviceDefs* kept = GetVSTDeviceDefs();
        SetVSTDeviceDefs(&defs);
        CTrack* track = s.score->GetTrack(kTrack);
        track->SetDevice(1000);
        track->SetVoiceDefName(kVoice, "1 Violin");
        // Taken after the track's device and voice name are set, so the comparison after the undo
        // covers the command alone.
        const auto before = s.AllRuns();
        const int undos = s.doc->GetUndoPosition();
        PlaceInsertion(s, c.index);
        s.doc->OnCommandRange(UINT(c.command));
        SetVSTDeviceDefs(kept);

        EXPECT_EQ(defs.askedPort, 1000);
        EXPECT_EQ(defs.askedInstrument, "1 Violin");
        const auto found = Expressions(s);
        ASSERT_EQ(found.size(), 1u);
        CExpression* e = found[0];
        EXPECT_EQ(e->TimeField(), kTime);
        EXPECT_EQ(e->PositionField(), kPosition);
        EXPECT_EQ(e->VoiceField(), kVoice);
        EXPECT_EQ(e->Byte(15), 226);
        EXPECT_EQ(e->GetVerticalOffset(), -360);
        EXPECT_EQ(e->GetKind(), CExpression::kPatchKind);
        EXPECT_TRUE(e->HasLegacyLine());
        EXPECT_EQ(e->GetPlayMode(), c.playMode);
        EXPECT_EQ(e->HasOwnText(), !c.text.empty());
        EXPECT_TRUE(e->IsPrinted());
        EXPECT_EQ(e->GetLineStyle(), 3);
        EXPECT_EQ(e->GetEndBar(), 0);
        EXPECT_EQ(e->GetEndPosition(), kPosition);
        EXPECT_EQ(e->Byte(CExpression::kKeySwitch), c.keySwitch);
        EXPECT_EQ(e->Byte(32), 255);
        EXPECT_EQ(e->Byte(33), 255);
        // The value stands before the controller number: the pair 64, 100 is read as 100 here and
        // 64 in the next byte.
        EXPECT_EQ(e->Byte(34), c.value);
        EXPECT_EQ(e->Byte(35), c.controller);
        EXPECT_EQ(e->GetFont().face, g_draw.standardFontRefs[0].face);
        EXPECT_EQ(e->GetFont().size, CExprLib::kBuiltInSize);
        EXPECT_EQ(std::string(e->GetText()), c.text);
        EXPECT_EQ(e->RecordSizeField(), c.size);
        EXPECT_EQ(s.doc->GetUndoPosition(), undos + 1);
        s.doc->Undo();
        EXPECT_EQ(s.AllRuns(), before);
    }
}

// An entry index the tables cannot hold changes nothing and leaves no undo entry.
TEST(DrumExpression, AnIndexPastTheTablesIsRefused) {
    // Unlike index 5 above, which is past the filled entries but accepted, these are refused; 128
    // is the lowest one tried.
    for (const int index : {128, 1000, -1}) {
        SCOPED_TRACE(index);
        EditScore s;
        TableDefs defs;
        defs.keys = {Key("Sustain", 24)};
        VSTDeviceDefs* kept = GetVSTDeviceDefs();
        SetVSTDeviceDefs(&defs);
        const auto before = s.AllRuns();
        const int undos = s.doc->GetUndoPosition();
        PlaceInsertion(s, index);
        s.doc->OnCommandRange(CAddDrumExprTask::kKeySwitch);
        SetVSTDeviceDefs(kept);
        EXPECT_EQ(s.AllRuns(), before);
        EXPECT_EQ(s.doc->GetUndoPosition(), undos);
    }
}
