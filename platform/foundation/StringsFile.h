// Reader of string-table files: lines of `"key" = "text";` with C-style
// comments and the escapes \" \\ \n \t \r and \UXXXX (a UTF-16 code unit,
// surrogate pairs joined), as translators know them.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qx::foundation {

class StringsFile {
public:
    struct Result {
        std::map<std::string, std::string, std::less<>> entries;
        // Empty when the whole text was read; else what went wrong and on which line.
        std::string error;
    };

    // Entries up to the first error.
    static Result parse(std::string_view text);
};

} // namespace qx::foundation
