// Name lists: own names, bases and their chains, the generated lists and title sanitising.
#include <gtest/gtest.h>

#include "InstrMgr/InstrumentDb.h"
#include "InstrMgr/NameList.h"

using namespace instr;

// A lookup tries the list's own name first, then its base, then falls back to the number as text.
// Only "Bank" names 0 differently, so 0 shows the own name winning over the base's, 40 shows the
// base answering and 41 shows the fallback. A negative number gives "---" instead of its digits.
TEST(NameListTest, BaseAnswersWhatTheListLacks) {
    CRealNameList gm(128, "General MIDI", nullptr);
    gm.SetName(0, "Acoustic Grand Piano");
    gm.SetName(40, "Violin");
    CRealNameList bank(128, "Bank", &gm);
    bank.SetName(0, "Warm Pad");
    EXPECT_EQ(bank.GetName(0), "Warm Pad");
    EXPECT_EQ(bank.GetName(40), "Violin");
    EXPECT_EQ(bank.GetName(41), "41");
    EXPECT_EQ(bank.GetName(-1), "---");
}

TEST(NameListTest, ChainsAndCyclesStopAfterEightBases) {
    // Ten lists, each based on the next; only the last names 5: nine steps away, past the limit.
    std::vector<std::unique_ptr<CRealNameList>> lists;
    for (int i = 0; i < 10; ++i) lists.push_back(std::make_unique<CRealNameList>(128, "L" + std::to_string(i), nullptr));
    // The loop stops at 8 because it links each list to the one after it; lists[9] ends the chain
    // with no base.
    for (int i = 0; i < 9; ++i) lists[i]->SetBasedOn(lists[i + 1].get());
    lists[9]->SetName(5, "far");
    lists[8]->SetName(6, "eight away");
    // From lists[0], lists[8] is eight bases away and still answers, while lists[9] is nine away
    // and does not, so 5 comes back as its number. Starting at lists[1] brings lists[9] within
    // eight steps, and the same name is found.
    EXPECT_EQ(lists[0]->GetName(5), "5");
    EXPECT_EQ(lists[0]->GetName(6), "eight away");
    EXPECT_EQ(lists[1]->GetName(5), "far");
    // Two lists based on each other: the number as text.
    CRealNameList a(128, "A", nullptr), b(128, "B", nullptr);
    // Neither list names 3, so without the step limit the lookup would go from a to b and back
    // forever.
    a.SetBasedOn(&b);
    b.SetBasedOn(&a);
    EXPECT_EQ(a.GetName(3), "3");
}

TEST(NameListTest, SetBasedOnRefusesItselfAndReadOnlyLists) {
    CRealNameList a(128, "A", nullptr);
    CGeneratedNameList numbers(GeneratedKind::Numeric0to127);
    a.SetBasedOn(&a);
    EXPECT_EQ(a.GetBasedOn(), nullptr);
    // A generated list cannot serve as a base; the refusal leaves the earlier base, here none, in
    // place.
    a.SetBasedOn(&numbers);
    EXPECT_EQ(a.GetBasedOn(), nullptr);
}

TEST(NameListTest, GeneratedListsFindTheirNumbers) {
    struct Case {
        // number is the index FindName must give, not the value of the text: in the 1..128 list
        // "128" is index 127. It means nothing in rows where found is false.
        GeneratedKind kind;
        const char* text;
        bool found;
        int number;
    };
    const Case cases[] = {
        {GeneratedKind::Numeric1to128, "1", true, 0},        // the digit one is 0
        {GeneratedKind::Numeric1to128, "128", true, 127},
        {GeneratedKind::Numeric1to128, "129", false, 0},
        {GeneratedKind::Numeric1to128, "0", false, 0},
        {GeneratedKind::Numeric0to16383, "300 Hall", true, 300},  // a blank ends the number
        {GeneratedKind::Numeric0to16383, "300Hall", false, 0},    // a letter does not
        {GeneratedKind::Numeric0to16383, "16384", false, 0},
        {GeneratedKind::Numeric0to127, "300Hall", false, 0},
        {GeneratedKind::Numeric0to127, "12Hall", true, 12},       // leading digits, as atoi
    };
    for (const Case& c : cases) {
        CGeneratedNameList list(c.kind);
        // No row expects -5, so a call that reports success without writing the number fails the
        // check below.
        int n = -5;
        EXPECT_EQ(list.FindName(c.text, n), c.found) << list.Title() << " " << c.text;
        if (c.found) { EXPECT_EQ(n, c.number) << list.Title() << " " << c.text; }
    }
    EXPECT_EQ(CGeneratedNameList(GeneratedKind::Numeric1to128).GetName(0), "1");
    EXPECT_EQ(CGeneratedNameList(GeneratedKind::Numeric0to16383).GetSize(), 16384);
    // The diatonic list answers with plain numbers, and SpellsNotes tells the caller that it has
    // to spell the notes itself. Like a fixed list, it refuses SetName.
    CGeneratedNameList diatonic(GeneratedKind::Diatonic);
    EXPECT_TRUE(diatonic.SpellsNotes());
    EXPECT_EQ(diatonic.GetName(60), "60");
    EXPECT_FALSE(diatonic.SetName(60, "C"));
}

TEST(NameListTest, OwnNamesSetRemovedAndWalked) {
    CRealNameList list(128, "L", nullptr);
    list.SetName(3, "three");
    EXPECT_TRUE(list.HasOwnNames());
    // Setting an empty name removes the entry, so the list is back to having no names of its own.
    list.SetName(3, "");
    EXPECT_FALSE(list.HasOwnNames());
    // The size of 128 does not limit what can be stored: 200 is kept and turns up in the walk
    // below.
    list.SetName(200, "past the size");
    list.SetName(1, "one");
    // A walk starts with the cursor at -1, and each call moves it on. Names come in number order,
    // not in the order they were set: 1 was set last but is seen first.
    int cursor = -1, n = 0;
    std::string name;
    std::vector<int> seen;
    while (list.NextOwnName(cursor, n, name)) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<int>{1, 200}));
    // Below -1 the cursor is no valid start, and the call reports no name although the list has
    // two.
    cursor = -2;
    EXPECT_FALSE(list.NextOwnName(cursor, n, name));
    // The search ignores case.
    EXPECT_TRUE(list.FindName("ONE", n));
    EXPECT_EQ(n, 1);
}

TEST(NameListTest, TitlesAreSanitised) {
    // Outer blanks are trimmed, and "=", ";" and the double quote become "-", "," and a single
    // quote.
    EXPECT_EQ(SanitizeName("  a=b;c\"d\"  "), "a-b,c'd'");
    // The constructor sanitises its title too; the blanks around the "=" stay because only the
    // outer ones are trimmed.
    CRealNameList list(128, " Bank = 1 ", nullptr);
    EXPECT_EQ(list.Title(), "Bank - 1");
}

TEST(InstrumentDbTest, StartsWithGeneratedListsAndDefault) {
    InstrumentDatabase db;
    EXPECT_EQ(db.DefaultList(ListKind::Patch)->Title(), "0..127");
    EXPECT_EQ(db.DefaultList(ListKind::Note)->Title(), "Diatonic");
    EXPECT_EQ(db.DefaultList(ListKind::Rpn)->Title(), "0..16383");
    ASSERT_EQ(db.Lists(ListKind::Patch).size(), 2u);
    EXPECT_EQ(db.Instruments().size(), 1u);
    EXPECT_EQ(db.GetAssignedInstrument(0, 0)->Name(), "<default>");
    // A port of -1 stands for no port and gets the default instrument, not null.
    EXPECT_EQ(db.GetAssignedInstrument(-1, 0), db.DefaultInstrument());
}

// List titles that differ only in case collide, and NewList answers with null. Instrument names
// are compared exactly, so "Piano" and "piano" can exist side by side and only a true repeat is
// refused.
TEST(InstrumentDbTest, TitlesUniqueUpToCaseInstrumentsByExactName) {
    InstrumentDatabase db;
    ASSERT_NE(db.NewList(ListKind::Patch, 128, "Piano"), nullptr);
    EXPECT_EQ(db.NewList(ListKind::Patch, 128, "piano"), nullptr);
    EXPECT_NE(db.AddInstrument("Piano"), nullptr);
    EXPECT_NE(db.AddInstrument("piano"), nullptr);
    EXPECT_EQ(db.AddInstrument("Piano"), nullptr);
}

TEST(InstrumentDbTest, DefaultControllerListChangeReachesOnlyTheDefaultInstrument) {
    InstrumentDatabase db;
    // This instrument has to exist before the default changes: the test shows that it keeps the
    // controller list it started with.
    CInstrument* before = db.AddInstrument("Before");
    CRealNameList* standard = db.NewList(ListKind::Controller, 128, "Standard");
    db.SetDefaultList(ListKind::Controller, standard);
    EXPECT_EQ(db.DefaultInstrument()->ControlList(), standard);
    EXPECT_EQ(before->ControlList()->Title(), "0..127");
}

TEST(InstrumentDbTest, PatchAndNoteListLookups) {
    InstrumentDatabase db;
    CInstrument* synth = db.AddInstrument("Synth");
    CRealNameList* any = db.NewList(ListKind::Patch, 128, "Any");
    CRealNameList* kit = db.NewList(ListKind::Note, 128, "Kit");
    // With no patch list set, the instrument falls back to the database default; once kAny is set,
    // that list serves bank 5.
    EXPECT_EQ(synth->GetPatchList(5), db.DefaultList(ListKind::Patch));
    synth->SetPatchList(kAny, any);
    EXPECT_EQ(synth->GetPatchList(5), any);
    synth->SetNoteList(kAny, 3, kit);  // (any bank, patch) is found only for bank "any"
    EXPECT_EQ(synth->GetNoteList(0, 3), db.DefaultList(ListKind::Note));
    EXPECT_EQ(synth->GetNoteList(kAny, 3), kit);
}

TEST(InstrumentDbTest, DestroyingAListDropsEveryUse) {
    InstrumentDatabase db;
    CInstrument* synth = db.AddInstrument("Synth");
    CRealNameList* kit = db.NewList(ListKind::Note, 128, "Kit");
    CRealNameList* child = db.NewList(ListKind::Note, 128, "Child");
    child->SetBasedOn(kit);
    // Three patches share the list, so removing just the first use would leave entries that point
    // to a destroyed list.
    for (int patch : {0, 1, 2}) synth->SetNoteList(0, patch, kit);
    db.DestroyList(kit);
    EXPECT_TRUE(synth->KeyTable().empty());
    // The base link has to be cleared as well, or a later lookup in the child would follow a
    // pointer to the destroyed list.
    EXPECT_EQ(child->GetBasedOn(), nullptr);
    EXPECT_EQ(db.FindNameList(ListKind::Note, "Kit"), nullptr);
}

TEST(InstrumentDbTest, RemovedInstrumentsAssignmentsFallBackToDefault) {
    InstrumentDatabase db;
    CInstrument* synth = db.AddInstrument("Synth");
    db.AssignInstrument(1, 9, synth);
    EXPECT_EQ(db.GetAssignedInstrument(1, 9), synth);
    EXPECT_TRUE(db.RemoveInstrument(synth));
    EXPECT_EQ(db.GetAssignedInstrument(1, 9), db.DefaultInstrument());
    // The assignment itself outlives the instrument; only its lookup falls back. The key is port *
    // 256 + channel, here 265.
    EXPECT_EQ(db.Assignments().count(1 * 256 + 9), 1u);
    // The default instrument cannot be removed, since the fallbacks above depend on it.
    EXPECT_FALSE(db.RemoveInstrument(db.DefaultInstrument()));
}
