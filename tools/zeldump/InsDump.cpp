// zeldump --ins: the lists and instruments an .INS file gives, as the program reads it.
#include "InsDump.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "InstrMgr/InsFile.h"

namespace {

using namespace instr;

// PrintDatabase indexes this by the numeric value of ListKind, so the order must follow the
// enumerators and there must be an entry for each of the kListKinds kinds.
const char* const kKindNames[] = {"Patch Names", "Note Names", "Controller Names", "RPN Names", "NRPN Names"};

// A bank or patch of -1 stands for any, and shows as a star: -1 gives "*", 5 gives "5".
std::string Number(int v) { return v == -1 ? "*" : std::to_string(v); }

void PrintDatabase(const InstrumentDatabase& db) {
    for (int k = 0; k < kListKinds; ++k) {
        const auto kind = static_cast<ListKind>(k);
        std::printf("%s (default %s)\n", kKindNames[k], db.DefaultList(kind)->Title().c_str());
        for (const CNameList* list : db.Lists(kind)) {
            std::printf("  [%s]%s size %d", list->Title().c_str(), list->IsReadOnly() ? " generated" : "", list->GetSize());
            if (list->GetBasedOn()) std::printf(" based on [%s]", list->GetBasedOn()->Title().c_str());
            std::printf("\n");
            // NextOwnName moves the cursor on and fills n and name until it returns false; -1
            // starts it before the first name. Names taken from a list this one is based on are
            // not repeated here; the heading only gives that list's title.
            int cursor = -1, n = 0;
            std::string name;
            while (list->NextOwnName(cursor, n, name)) std::printf("    %d=%s\n", n, name.c_str());
        }
    }
    std::printf("Instruments\n");
    for (const auto& i : db.Instruments()) {
        std::printf("  [%s] method %d%s control [%s] rpn [%s] nrpn [%s]\n", i->Name().c_str(), i->BankSelMethod(),
                    i->UsesNotesAsControllers() ? " notes as controllers" : "", i->ControlList()->Title().c_str(),
                    i->RpnList()->Title().c_str(), i->NrpnList()->Title().c_str());
        // The three tables are keyed by bank and patch packed into one value, which KeyBank and
        // KeyPatch take apart. Patch lists depend on the bank alone, so only that half is printed.
        for (const auto& [key, list] : i->PatchTable())
            std::printf("    patch bank %s: [%s]\n", Number(KeyBank(key)).c_str(), list->Title().c_str());
        for (const auto& [key, list] : i->KeyTable())
            std::printf("    keys bank %s patch %s: [%s]\n", Number(KeyBank(key)).c_str(), Number(KeyPatch(key)).c_str(),
                        list->Title().c_str());
        for (const auto& [key, drum] : i->DrumTable())
            std::printf("    drum bank %s patch %s: %s\n", Number(KeyBank(key)).c_str(), Number(KeyPatch(key)).c_str(),
                        drum ? "yes" : "no");
    }
}

}  // namespace

int RunInsCommand(int argc, char** argv) {
    // The answer -1 lets the caller try its other commands. From here on the arguments are this
    // command's: 2 means wrong usage, 1 a failed read or write, 0 success.
    if (argc < 2 || std::strcmp(argv[1], "--ins") != 0) return -1;
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--write") == 0)) {
        std::fprintf(stderr, "usage: zeldump --ins FILE.INS [--write OUT.INS]\n");
        return 2;
    }
    InstrumentDatabase db;
    InsReport report;
    if (!ReadInsFile(db, argv[2], &report)) {
        std::fprintf(stderr, "zeldump: %s\n", report.error.c_str());
        return 1;
    }
    // Trace lines go out as they are, with no newline added, and to stderr so that redirected
    // output holds only the listing.
    for (const std::string& line : report.trace) std::fprintf(stderr, "%s", line.c_str());
    PrintDatabase(db);
    // Writing comes after the listing, so a failed write still leaves the whole listing on stdout,
    // with exit code 1.
    if (argc == 5 && !WriteInsFile(db, argv[4], &report)) {
        std::fprintf(stderr, "zeldump: %s\n", report.error.c_str());
        return 1;
    }
    return 0;
}
