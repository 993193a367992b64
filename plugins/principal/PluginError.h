// A failure inside a plug-in's operation: a named error whose name is the
// key of its message in the plug-in's strings.  The protocol operation that
// started the work catches it and answers a result code.
#pragma once

#include <stdexcept>
#include <string>

namespace pgw::plugin {

inline constexpr const char* kNotFoundIDException = "NotFoundIDException";
inline constexpr const char* kFailCreateException = "FailCreateException";
inline constexpr const char* kFailExecuteOperationException = "FailExecuteOperationException";

class PluginError : public std::runtime_error {
public:
    explicit PluginError(std::string name) : std::runtime_error(name), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace pgw::plugin
