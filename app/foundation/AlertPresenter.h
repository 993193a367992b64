// What KD_Message needs of a modal alert, so that the UI kit can put its
// alerts behind it and tests can answer without a window.
//
// runModal() shows one alert and returns when it closes:
// - `request.skinned` asks for the UI kit's skinned alert, else the plain one;
// - the buttons come first to last, each with its title, its key equivalent
//   ("\r" Return, "\x1b" Escape, or "" none, which also removes any default
//   one) and the code the run answers when it closes the alert;
// - the headline and message are shown literally (never used as formats).
// The answer is the code of the button that closed it, or nullopt when no
// alert could be made.  A skinned alert posts "kKdAlertRunModalNotification"
// itself, with {"IsStartRunmodalKey": true} before and false after its run and
// itself as the notification's object; for the plain alert KD_Message posts them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

struct AlertButton {
    std::string title;
    std::string keyEquivalent;
    int32_t result = 1; // 1 first, 0 second, -1 third
};

struct AlertRequest {
    bool skinned = true;
    int32_t style = 2; // 1 informational, 2 critical
    std::string headline;
    std::string message;
    std::vector<AlertButton> buttons;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual std::optional<int32_t> runModal(const AlertRequest& request) = 0;

    // The installed presenter; none until the UI kit (or a test) installs one,
    // and then no alert can be made.
    static std::shared_ptr<AlertPresenter> current();
    static void setCurrent(std::shared_ptr<AlertPresenter> presenter);
};

constexpr const char* kKdAlertRunModalNotification = "kKdAlertRunModalNotification";
constexpr const char* kIsStartRunmodalKey = "IsStartRunmodalKey";

} // namespace pgw
