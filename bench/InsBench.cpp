// Reading instrument definition files: a generated .INS of about 2 MB and one of about 8 MB
// (patch lists of 128 names each, a key list per list, an instrument per four lists), read
// from memory into a fresh database, and written back. Times are the median of five runs, in
// milliseconds; the last column compares the 8 MB file with the 2 MB one (4.0 is linear).
//
//   bench_ins
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "InstrMgr/InsFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Time(const std::function<void()>& f) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto a = Clock::now();
        f();
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    }
    return Median(runs);
}

std::string MakeIns(std::size_t bytes) {
    std::string patches = ".Patch Names\r\n", keys = ".Note Names\r\n", instruments = ".Instrument Definitions\r\n";
    for (int list = 0; patches.size() + keys.size() + instruments.size() < bytes; ++list) {
        patches += "\r\n[Bank " + std::to_string(list) + "]\r\n";
        for (int p = 0; p < 128; ++p) patches += std::to_string(p) + "=Patch " + std::to_string(list) + "." + std::to_string(p) + "\r\n";
        keys += "\r\n[Keys " + std::to_string(list) + "]\r\n";
        for (int k = 35; k < 82; ++k) keys += std::to_string(k) + "=Key " + std::to_string(k) + "\r\n";
        if (list % 4 == 0) instruments += "\r\n[Synth " + std::to_string(list / 4) + "]\r\n";
        instruments += "Patch[" + std::to_string(list % 4) + "]=Bank " + std::to_string(list) + "\r\nKey[" +
                       std::to_string(list % 4) + ",*]=Keys " + std::to_string(list) + "\r\n";
    }
    return patches + keys + instruments;
}

}  // namespace

int main() {
    std::printf("%-10s %10s %10s %10s %8s\n", "file", "bytes", "read ms", "write ms", "x 2 MB");
    double first = 0;
    for (std::size_t mb : {2u, 8u}) {
        const std::string text = MakeIns(mb << 20);
        const double read = Time([&] {
            instr::InstrumentDatabase db;
            instr::ReadInsText(db, text);
        });
        instr::InstrumentDatabase db;
        instr::ReadInsText(db, text);
        const double write = Time([&] { (void)instr::InsText(db); });
        if (!first) first = read;
        std::printf("%-10s %10zu %10.1f %10.1f %8.2f\n", (std::to_string(mb) + " MB").c_str(), text.size(), read, write,
                    read / first);
    }
}
