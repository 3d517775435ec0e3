/*
 * Runs an import callback against an empty score and turns the exceptions it catches into an
 * ImportOutcome, so callers read one result type. BuildPort keeps a client DC pushed as the
 * current drawing port for as long as it lives.
 */
#include "formats/ImportRun.h"

#include <new>

#include "framework/DC.h"
#include "framework/Exceptions.h"
#include "framework/Globals.h"
#include "framework/Window.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/Handles.h"
#include "platform/Port.h"

namespace formats {

ImportOutcome RunImport(CZelDoc& doc, const std::function<ImportOutcome()>& import) {
    if (!doc.GetScore() || doc.GetScore()->GetBarCount() != 0) return Refusal(ImportProblem::ScoreNotEmpty, 0);
    // Cleared first, so a code found by the last handler was set during this import.
    SetErrorCode(0);
    ImportOutcome outcome;
    try {
        outcome = import();
    } catch (const CMemoryException&) {
        outcome = Refusal(ImportProblem::OutOfMemory, 0);
    } catch (const std::bad_alloc&) {
        outcome = Refusal(ImportProblem::OutOfMemory, 0);
    } catch (const CException&) {
        outcome = Refusal(ImportProblem::ImportStopped, 0);
        outcome.code = GetErrorCode() ? GetErrorCode() : 100;
    }
    return outcome;
}

struct BuildPort::Port {
    CClientDC dc{AfxGetMainWnd()};
};

// The DC sits in its own heap block, so the pushed pointer stays valid.
BuildPort::BuildPort() : port_(std::make_unique<Port>()) { PushPort(&port_->dc); }

// The pop runs before port_ is destroyed, so the DC outlives its time as current port.
BuildPort::~BuildPort() { PopPort(); }

}  // namespace formats
