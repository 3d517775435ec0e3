// Where the tests' committed data lives (tests/data in the source tree), as an absolute path,
// whatever folder the test runs in and however the compiler spelled the source file's path.
#pragma once
#include <string>

namespace testsupport {

// The source tree's tests folder, absolute. Only TestData.cpp is compiled with the folder's
// path, so every other test source compiles to the same object in any clone of the tree (a
// compiler cache serves a second clone).
const std::string& TestSourceDir();

// tests/data/<relative>, absolute.
inline std::string TestDataPath(const std::string& relative) {
    std::string path = TestSourceDir();
    path += "/data/";
    path += relative;
    return path;
}

}  // namespace testsupport
