// The functions a shared module offers to others, read from the dynamic
// symbol table of its file without loading it, so that a module that is no
// plug-in is refused before any of its code (its initialisers) runs.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace pgw {

// The names of the functions the module at `fd` defines with default
// visibility; none, with the reason in `why`, for a file that is not a
// 64-bit ELF module of this byte order or whose tables do not fit the file.
std::optional<std::set<std::string>> exportedFunctions(int fd, std::string* why);

} // namespace pgw
