// The application's failure channel: code that fails throws an ErrorKey named
// by one of the error keys (each also the string-table key of its message);
// the step that started the work catches it and shows it with KD_Message.
// "NoErr_OnlyThrow" and an empty name abort a step without any message.
#pragma once

#include "app/foundation/Value.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace pgw {

class ErrorKey : public std::exception {
public:
    static constexpr const char* kSilent = "NoErr_OnlyThrow";
    // User information keys of two messages that carry a value.
    static constexpr const char* kPluginErrCodeKey =
        "ErrInfo_PluginErrCodeKey"; // number, "Err_NotPossibleContinue"
    static constexpr const char* kOCRLangSettingKey =
        "ErrInfo_OCRLangSetting"; // string, "Err_NotCreatePdfAFromOCRLang"

    explicit ErrorKey(std::string name, std::optional<Dict> userInfo = std::nullopt)
        : name_(std::move(name)), userInfo_(std::move(userInfo)) {}

    const std::string& name() const { return name_; }
    const std::optional<Dict>& userInfo() const { return userInfo_; }
    const char* what() const noexcept override { return name_.c_str(); }

private:
    std::string name_;
    std::optional<Dict> userInfo_;
};

// Ends the failing step with the message of `key`.
[[noreturn]] inline void fail(const char* key) {
    throw ErrorKey(key);
}

// The 40 error keys, in the order of the key test.
extern const std::array<const char*, 40> kErrorKeys;

} // namespace pgw
