// The file-name builder of the file-name settings, as the scan-job flow asks
// it: the name an output's naming fields give at the moment of the call.  The
// views install the builder; until then, and for a null output, the name is "".
#pragma once

#include <memory>
#include <string>

namespace pgw {

class OutputModel;

class FileNameQuery {
public:
    virtual ~FileNameQuery() = default;
    virtual std::string currentFileName(const OutputModel& output) const = 0;

    static std::shared_ptr<const FileNameQuery> current();
    static void setCurrent(std::shared_ptr<const FileNameQuery> query);
    // The installed builder's answer; "" for a null output or without a builder.
    static std::string currentFileNameOf(const OutputModel* output);
};

} // namespace pgw
