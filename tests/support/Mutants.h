// The readers' seeded mutation tests: mutants of seed texts (bytes flipped or replaced by a
// reader's special characters, slices cut and repeated), each handed to a check that names what
// broke. ZEL_FUZZ_ITERATIONS (1,500 by default) and ZEL_FUZZ_SEED run it longer or elsewhere.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct MutantEdits {
    std::string_view special;  // characters dropped in (NULs allowed)
    std::size_t cut = 64;      // the longest slice cut out
    std::size_t repeat = 300;  // the longest slice repeated
};

inline void CheckMutants(const std::vector<std::string>& seeds, unsigned defaultSeed, const MutantEdits& edits,
                         const std::function<std::string(const std::string&)>& check) {
    const char* env = std::getenv("ZEL_FUZZ_ITERATIONS");
    const int iterations = env ? std::atoi(env) : 1500;
    const char* seedEnv = std::getenv("ZEL_FUZZ_SEED");
    std::mt19937 rng(seedEnv ? unsigned(std::atoi(seedEnv)) : defaultSeed);
    for (int i = 0; i < iterations; ++i) {
        std::string s = seeds[rng() % seeds.size()];
        for (int n = 1 + int(rng() % 6); n > 0 && !s.empty(); --n) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = char(rng()); break;
            case 1: s[at] = edits.special[rng() % edits.special.size()]; break;
            case 2: s.erase(at, rng() % edits.cut); break;
            default: s.insert(at, s.substr(at, rng() % edits.repeat)); break;
            }
        }
        const std::string broke = check(s);
        ASSERT_TRUE(broke.empty()) << "mutant " << i << ": " << broke;
    }
}

}  // namespace testsupport
