// Damaged definition files: the fixture and the installed MASTER.INS mutated with a seeded
// generator (changed, dropped, inserted and repeated bytes and slices, a cut) go through the
// .INS and INSTRMAP.INI readers, which never fault, and what they read writes and reads back
// stably (InsFuzzCheck.h). ZEL_FUZZ_ITERATIONS and ZEL_FUZZ_SEED run it longer or elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "InsFuzzCheck.h"
#include "support/TestData.h"

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v ? std::strtol(v, nullptr, 10) : fallback;
}

std::string Mutate(std::string s, std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) { return n ? std::size_t(rng() % n) : 0; };
    static const char* const kPieces[] = {"[", "]", "=", "*", ",", ".", ";", "\r\n", "\n", "BasedOn=",
                                          "Patch[", "Key[", "Drum[", "BankSelMethod=", "Control=",
                                          ".Patch Names\n", ".Instrument Definitions\n", "<default>", "-1", "65535"};
    const int steps = 1 + int(rng() % 6);
    for (int i = 0; i < steps && !s.empty(); ++i) {
        const std::size_t at = pick(s.size());
        switch (rng() % 7) {
        case 0: s[at] = char(rng()); break;
        case 1: s.erase(at, 1 + pick(16)); break;
        case 2: s.insert(at, kPieces[pick(std::size(kPieces))]); break;
        case 3: s.insert(at, s.substr(pick(s.size()), 1 + pick(300))); break;
        case 4: s.resize(at); break;
        case 5: s.insert(at, std::string(1 + pick(400), char('a' + pick(26)))); break;
        default: s[at] = "\0\r\n[]=."[pick(7)]; break;
        }
    }
    return s;
}

}  // namespace

TEST(InsMutationTest, MutatedFilesReadWithoutFaultAndWriteBackStably) {
    const std::vector<std::string> seeds = {Bytes(testsupport::TestDataPath("InstrMgr/Fixture.ins")),
                                            Bytes(std::string(std::getenv("ZEL_DATA_DIR")) + "/MASTER.INS")};
    ASSERT_FALSE(seeds[0].empty());
    ASSERT_FALSE(seeds[1].empty());
    const long iterations = EnvNumber("ZEL_FUZZ_ITERATIONS", 1500);
    std::mt19937 rng(unsigned(EnvNumber("ZEL_FUZZ_SEED", 1)));
    for (long i = 0; i < iterations; ++i) {
        const std::string input = Mutate(seeds[std::size_t(i) % seeds.size()], rng);
        const std::string fault = insfuzz::Check(input);
        ASSERT_EQ(fault, "") << "mutant " << i;
    }
}
