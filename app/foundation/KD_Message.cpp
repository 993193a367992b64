/*
 * Turns exceptions into localized texts and runs modal alerts one at a time. An error goes from
 * its exception to a text, then either straight to a panel or into a queue if one is already up.
 * As each panel closes, it schedules the next queued text, so the queue drains one panel per turn
 * of the main thread. The showing flag and the queue have no lock, which is why workers must enter
 * through the functions that switch to the main thread. Error texts also go to the host's
 * processing window.
 */
#include "app/foundation/KD_Message.h"

#include "app/foundation/AlertPresenter.h"
#include "app/foundation/Localization.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/ServiceSlot.h"

#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <deque>
#include <new>

namespace pgw {

namespace {

// Owned by the main thread, as every showing operation runs there.
bool sShowingPanel = false;
// Error texts that arrived while a panel was up, shown one after the other.
std::deque<std::string> sPendingErrors;
// A storm of failures (one per page) shows each distinct text once, and only so many.
constexpr size_t kMaxPendingErrors = 8;

// Starts without a host, so each use tests the pointer first.
ServiceSlot<KD_Message::Host>& hostSlot() {
    static ServiceSlot<KD_Message::Host> s([] { return std::shared_ptr<KD_Message::Host>(); });
    return s;
}

// The key must hold a value; callers check optional ones before calling.
std::string text(const OptString& key) {
    return Localization::main()->localizedString(*key);
}

void postRunModal(bool start) {
    qx::foundation::NotificationCenter::defaultCenter().post(
        kKdAlertRunModalNotification,
        qx::foundation::Value::pointer(const_cast<void*>(KD_Message::notificationObject())),
        qx::foundation::makeDictionary({{kIsStartRunmodalKey, start}}));
}

// Return goes to the default button; with two buttons and the first as
// default, Escape to the second; every other button has none.
void setKeyEquivalents(std::vector<AlertButton>& buttons, int32_t defaultButton) {
    int64_t n = static_cast<int64_t>(buttons.size());
    // The default is a position in the list, and one that is not there falls back to the first
    // button. Two buttons with default 2 give Return and Escape; with default 1 the second gets
    // Return and the first no key.
    int64_t d = n == 1 ? 0 : (n == 2 && defaultButton == 2) ? 0 : defaultButton;
    for (int64_t i = 0; i < n; ++i) {
        std::string& key = buttons[static_cast<size_t>(i)].keyEquivalent;
        key = i == d ? "\r" : (n == 2 && d == 0 && i == 1) ? "\x1b" : "";
    }
}

std::string infoString(const Dict& info, const char* key) {
    const Value* v = find(&info, key);
    return v && v->string() ? *v->string() : std::string();
}

// The message of an error exception, and whether it was the out-of-memory one;
// no text for silent names and for the two keys that need their information.
struct ErrorText {
    std::string text;
    bool outOfMemory = false;
};

ErrorText errorTextOf(const std::string& name, const std::optional<Dict>& info) {
    auto strings = Localization::main();
    if (name.empty() || name == ErrorKey::kSilent) {
        return {};
    }
    if (!KD_Message::isPGWErr(name)) {
        return {strings->localizedString("Err_UnknownError")};
    }
    if (name == "Err_NotPossibleContinue") {
        if (!info) {
            return {};
        }
        const Value* code = find(&*info, ErrorKey::kPluginErrCodeKey);
        // A missing or non-numeric code is shown as 0.
        int64_t n = code ? asInteger(*code).value_or(0) : 0;
        return {strings->localizedFormat(name, n)};
    }
    if (name == "Err_NotCreatePdfAFromOCRLang") {
        if (!info) {
            return {};
        }
        return {strings->localizedFormat(name, infoString(*info, ErrorKey::kOCRLangSettingKey))};
    }
    return {strings->localizedString(name)};
}

PanelArgs errorPanel(const std::string& message) {
    std::shared_ptr<KD_Message::Host> host = hostSlot().get();
    PanelArgs args;
    args.title = "Error";
    // Passed as ready text, because it is already localized and must not be looked up again as a
    // key.
    args.localizedMessage = message;
    args.button1 = "OK";
    args.style = KD_Message::kStyleCritical;
    // While the setting window is visible the plain alert is used, which also sends the run-modal
    // notifications.
    args.useKdAlert = !(host && host->isVisibleSettingWindow());
    return args;
}

void showNextPendingError() {
    // Checked again because this runs later, when another panel may have opened. Nothing is lost
    // then: that panel schedules this function once more when it closes.
    if (sShowingPanel || sPendingErrors.empty()) {
        return;
    }
    std::string message = std::move(sPendingErrors.front());
    // Removed before the panel runs, so that the same text arriving during the alert can queue
    // again.
    sPendingErrors.pop_front();
    KD_Message::showPanel(errorPanel(message));
}

// Returns after the panel closes if it could open one, at once if the text was queued. With eight
// texts waiting, a ninth gets no panel but still reaches the processing window.
void showErrorText(const std::string& message) {
    if (!sShowingPanel) {
        KD_Message::showPanel(errorPanel(message));
    } else if (sPendingErrors.size() < kMaxPendingErrors &&
               std::find(sPendingErrors.begin(), sPendingErrors.end(), message) == sPendingErrors.end()) {
        // One panel at a time: this one follows when the current one closes.
        sPendingErrors.push_back(message);
    }
    if (std::shared_ptr<KD_Message::Host> host = hostSlot().get()) {
        MainThread::performAndWait([&] { host->setStateInfoStrForProcWinForPfm("", message); });
    }
}

} // namespace

void KD_Message::setHost(std::shared_ptr<Host> host) {
    hostSlot().set(std::move(host));
}

bool KD_Message::isPGWErr(std::string_view name) {
    return std::find(kErrorKeys.begin(), kErrorKeys.end(), name) != kErrorKeys.end();
}

bool KD_Message::showErrorPanel(const std::exception& e) {
    ErrorText t;
    if (const auto* key = dynamic_cast<const ErrorKey*>(&e)) {
        t = errorTextOf(key->name(), key->userInfo());
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        // The one place where the flag becomes true; an ErrorKey leaves it false whatever its
        // name.
        t = {Localization::main()->localizedString("Err_MemFullError"), true};
    } else {
        t = errorTextOf("Err_UnknownError", std::nullopt);
    }
    if (!t.text.empty()) {
        showErrorText(t.text);
    }
    return t.outOfMemory;
}

// Rethrowing is the way to reach the exception behind the pointer. A null pointer shows nothing,
// and a type outside std::exception is reported as the unknown error.
bool KD_Message::showErrorPanel(const std::exception_ptr& e) {
    if (!e) {
        return false;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return showErrorPanel(ex);
    } catch (...) {
        return showErrorPanel(ErrorKey("Err_UnknownError"));
    }
}

void KD_Message::showErrorPanelOnMainThread(const std::exception_ptr& e) {
    MainThread::performAndWait([&] { showErrorPanel(e); });
}

int32_t KD_Message::showPanel(const PanelArgs& args) {
    if (sShowingPanel) {
        return -2;
    }
    // Cleared however the run ends; errors that came meanwhile follow.
    struct Showing {
        Showing() { sShowingPanel = true; }
        ~Showing() {
            sShowingPanel = false;
            if (!sPendingErrors.empty()) {
                // Scheduled rather than called, so this panel's caller gets its answer before the
                // next alert opens.
                MainThread::performLater(showNextPendingError);
            }
        }
    } showing;

    AlertRequest r;
    r.skinned = args.useKdAlert;
    r.style = args.style;
    r.headline = args.title ? text(args.title) : " ";
    r.message = args.localizedMessage ? *args.localizedMessage : args.message ? text(args.message) : " ";
    // The numbers are the answers handed back by showPanel, not positions. A third button without
    // a second still answers -1, though it stands second in the list.
    r.buttons.push_back({args.button1 ? text(args.button1) : text("OK"), "", 1});
    if (args.button2) {
        r.buttons.push_back({text(args.button2), "", 0});
    }
    if (args.button3) {
        r.buttons.push_back({text(args.button3), "", -1});
    }
    setKeyEquivalents(r.buttons, args.defaultButton);

    // Stays empty without a presenter or when the presenter gives no answer; both end as -2.
    std::optional<int32_t> result;
    if (std::shared_ptr<AlertPresenter> presenter = AlertPresenter::current()) {
        if (!r.skinned) {
            postRunModal(true);
        }
        result = presenter->runModal(r);
        if (!r.skinned) {
            postRunModal(false);
        }
    }
    return result.value_or(-2);
}

void KD_Message::performShowPanelOnMainThread(const PanelArgs& args, bool wait) {
    if (wait) {
        MainThread::performAndWait([&] { showPanel(args); });
    } else {
        // The arguments are captured by value, since the caller's may be gone when this runs; the
        // waiting branch can refer to them.
        MainThread::performLater([args] { showPanel(args); });
    }
}

const void* KD_Message::notificationObject() {
    // Only the address matters: it is unique and stays the same for the whole run, so observers
    // can match on it.
    static const char tag = 0;
    return &tag;
}

} // namespace pgw
