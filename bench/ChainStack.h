// What the chain comparison's programs share: the stack's file names and how
// a chain reports each side it finished.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace chains {

// A page with less than this share of black pixels counts as blank in the
// outside chains: about what is left of dust and edge shadow on an empty page.
constexpr double kOutsideBlankShare = 0.002;

// kind: "duplex" (the scanner's two-sided colour stream), "duplex-gray",
// "front" / "back" (a generic driver's one-sided gray JPEG files) or
// "front-colour" / "back-colour" (its one-sided colour files).
inline std::string sheetFile(const std::string& dir, int index, const char* kind) {
    char name[64];
    std::snprintf(name, sizeof name, "/sheet%02d-%s.jpg", index, kind);
    return dir + name;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        bytes.clear();
    return bytes;
}

// What a chain answers for one side: whether it took it for blank and the
// corners of the page it cut out (left-top, right-top, left-bottom,
// right-bottom), in the pixels of the scan it was given.
struct SideResult {
    int sheet = 0;
    bool back = false;
    bool blank = false;
    bool found = false;
    double x[4] = {}, y[4] = {};
};

inline void printSide(const SideResult& r) {
    std::printf("side %d %d %d %d", r.sheet, r.back ? 1 : 0, r.blank ? 1 : 0, r.found ? 1 : 0);
    for (int k = 0; k < 4; ++k)
        std::printf(" %.2f %.2f", r.x[k], r.y[k]);
    std::printf("\n");
}

// A chain prints this once before its first side: the CPU time its process
// spent on starting (loading its libraries, setting itself up), which the
// table reports apart from the sides.
inline void printStartup() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("startup %.6f\n", double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6);
}

} // namespace chains
