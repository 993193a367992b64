// Reads an export list kept in the repository (one demangled symbol name a
// line, '#' comment lines), so that a test can check each entry has its case.
#pragma once

#include <fstream>
#include <set>
#include <string>

namespace qx::test {

// The names of the list at path; empty when it cannot be read.
inline std::set<std::string> readExportList(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        names.insert(line.substr(first, last - first + 1));
    }
    return names;
}

// The function entries of a list: names with an argument list, and plain C
// names, which the lists only hold for functions and words of data.
inline bool isFunctionName(const std::string& name) {
    return name.find(' ') == std::string::npos || name.back() == ')';
}

} // namespace qx::test
