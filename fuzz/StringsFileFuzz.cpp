// The strings files: the application's tables and the data source's alert
// table, read by the one reader, and their texts filled as format texts.
// Input: the file.
#include "foundation/StringsFile.h"
#include "foundation/TextFormat.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) // a whole shipped table is about 20 KB
        return 0;
    const qx::foundation::StringsFile::Result table =
        qx::foundation::StringsFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<qx::foundation::FormatArgument> arguments{int64_t{-7}, std::string("x"),
                                                                int64_t{INT64_MIN}};
    for (const auto& [key, text] : table.entries) {
        qx::foundation::FormatText(text, arguments);
        qx::foundation::FormatText(key, int64_t{INT64_MAX});
    }
    return 0;
}
