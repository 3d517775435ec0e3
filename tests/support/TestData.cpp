// The source tree's tests folder, as the build gave it.
#include "support/TestData.h"

namespace testsupport {

const std::string& TestSourceDir() {
    static const std::string dir = ZEL_TEST_SOURCE_DIR;
    return dir;
}

}  // namespace testsupport
