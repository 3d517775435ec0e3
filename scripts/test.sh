#!/usr/bin/env bash
# Sets up, builds and runs every test headless; then runs them again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (ZEL_SKIP_SANITIZERS=1 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j "$(nproc)" "$@")

if [[ "${ZEL_SKIP_SANITIZERS:-0}" != 1 ]]; then
  if [[ "${ZEL_FREE_PLAIN_BUILD:-0}" == 1 ]]; then
    # On a machine short of disk (CI): the plain build's objects and precompiled headers are
    # not needed once its tests passed.
    find build \( -name '*.o' -o -name '*.gch' \) -delete
  fi
  mkdir -p build-asan
  cp -r build/fonts build-asan/
  # The libraries optimised a little (-O1; the tests' own sources stay at -O0, see
  # cmake/ZelModule.cmake) and line tables only (-g1): reports still name file and line.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" >/dev/null
  cmake --build build-asan -j "$(nproc)" --target zel_test_binaries
  (cd build-asan && ctest --output-on-failure -j "$(nproc)" "$@")
fi
