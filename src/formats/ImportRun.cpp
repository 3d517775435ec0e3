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
    ImportOutcome outcome;
    if (!doc.GetScore() || doc.GetScore()->GetBarCount() != 0) {
        outcome.code = 100;
        outcome.reason = "the score is not empty";
        return outcome;
    }
    SetErrorCode(0);
    try {
        outcome = import();
    } catch (const CMemoryException&) {
        outcome.code = 100;
        outcome.reason = "out of memory";
    } catch (const std::bad_alloc&) {
        outcome.code = 100;
        outcome.reason = "out of memory";
    } catch (const CException&) {
        outcome.code = GetErrorCode() ? GetErrorCode() : 100;
        outcome.reason = "the import was stopped";
    }
    return outcome;
}

struct BuildPort::Port {
    CClientDC dc{AfxGetMainWnd()};
};

BuildPort::BuildPort() : port_(std::make_unique<Port>()) { PushPort(&port_->dc); }

BuildPort::~BuildPort() { PopPort(); }

}  // namespace formats
