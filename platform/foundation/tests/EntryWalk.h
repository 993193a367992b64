// A walk over a module's exported entry points with each allocation failing
// in turn, and the check that every entry of the module's export list (one
// demangled name a line, '#' comment lines) has its case in the walk.
#pragma once

#include "FailingNew.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qx::test {

struct EntryCase {
    const char* what;
    std::vector<std::string> symbols; // the exported names the case calls
    // Builds its inputs, arms the fault around the calls under test, and
    // checks their answers after disarming.
    void (*run)(AllocationFault&);
};

// No exception may leave a case, whichever allocation fails.
inline void walkEntries(std::span<const EntryCase> cases) {
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const long runs =
            forEachAllocationFault([&](AllocationFault& fault) { EXPECT_NO_THROW(c.run(fault)); });
        EXPECT_LT(runs, 100000) << "the walk never ended";
    }
}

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

// Every function and plain C word of the list has a case, and every name a
// case claims is exported; vtables and typeinfo of exported classes need none.
inline void expectEveryExportWalked(std::span<const EntryCase> cases, const std::string& listPath) {
    const std::set<std::string> exported = readExportList(listPath);
    ASSERT_FALSE(exported.empty()) << listPath;
    std::set<std::string> covered;
    for (const EntryCase& c : cases)
        covered.insert(c.symbols.begin(), c.symbols.end());
    for (const std::string& name : exported) {
        const bool callable = name.find(' ') == std::string::npos || name.back() == ')';
        if (callable) {
            EXPECT_EQ(covered.count(name), 1u) << "no case walks " << name;
        }
    }
    for (const std::string& name : covered)
        EXPECT_EQ(exported.count(name), 1u) << name << " is not exported";
}

} // namespace qx::test
