// What every importer of this folder shares around its reader: the guard that turns an exception
// raised while reading or building into the import's result, and the drawing port the new score
// is built over.
#pragma once
#include <functional>
#include <memory>

#include "formats/MusicXmlImport.h"

class CZelDoc;

namespace formats {

// Runs an import into the document's score, which must be empty (else 100). An out-of-memory
// exception ends it with 100, another framework exception with the global error code (100 when
// none was set).
ImportOutcome RunImport(CZelDoc& doc, const std::function<ImportOutcome()>& import);

// The main window's client area (a screen context without one) as the current drawing port
// while it lives.
class BuildPort {
public:
    BuildPort();
    ~BuildPort();
    BuildPort(const BuildPort&) = delete;
    BuildPort& operator=(const BuildPort&) = delete;

private:
    struct Port;
    std::unique_ptr<Port> port_;
};

}  // namespace formats
