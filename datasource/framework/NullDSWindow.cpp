/*
 * Answers alerts from one process-wide set of answers instead of asking a user. The set is filled
 * from the environment on first use and can later be replaced as a whole; a mutex guards both
 * reading and replacing. Each alert works on its own copy, so a replacement during an alert
 * affects only later ones.
 */
#include "NullDSWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qxds {

namespace {

// 1 to 3 from the environment variable, else the fallback.
int32_t ButtonFromEnvironment(const char* name, int32_t fallback) {
    const char* text = std::getenv(name);
    // Exactly one digit counts: "3" gives 3, while "0", "12" and an empty text give the fallback.
    if (text == nullptr || std::strlen(text) != 1 || text[0] < '1' || text[0] > '3')
        return fallback;
    return text[0] - '0';
}

struct AnswerStore {
    std::mutex mutex;
    SNullWindowAnswers answers;
    // Runs once, at the first Store call; later changes to the environment have no effect.
    AnswerStore() {
        answers.alertButton = ButtonFromEnvironment("QXT72_ALERT_BUTTON", answers.alertButton);
        answers.continueTag = ButtonFromEnvironment("QXT72_CONTINUE_BUTTON", answers.continueTag);
    }
};

AnswerStore& Store() {
    static AnswerStore store;
    return store;
}

const char* ContinueTagName(int32_t tag) {
    switch (tag) {
    case 1:
        return "start";
    case 3:
        return "keep";
    default:
        return "stop";
    }
}

} // namespace

SNullWindowAnswers CNullDSWindow::Answers() {
    AnswerStore& store = Store();
    std::lock_guard lock(store.mutex);
    return store.answers;
}

void CNullDSWindow::SetAnswers(const SNullWindowAnswers& answers) {
    AnswerStore& store = Store();
    std::lock_guard lock(store.mutex);
    store.answers = answers;
}

int32_t CNullDSWindow::runCriticalAlert(const SAlertText& alert) {
    const SNullWindowAnswers answers = Answers();
    const int32_t count = static_cast<int32_t>(alert.buttons.size());
    // With the default 2, a two-button alert gives 2 and a one-button alert 1. An empty button
    // list also gives 1, so the title below checks count before indexing.
    const int32_t button = answers.alertButton >= 1 && answers.alertButton <= count ? answers.alertButton : 1;
    if (answers.report) {
        const char* title = count > 0 ? alert.buttons[static_cast<size_t>(button - 1)].c_str() : "";
        std::fprintf(stderr, "QXT72 alert: \"%s\" \"%s\" -> \"%s\"\n", alert.message.c_str(),
                     alert.info.c_str(), title);
    }
    return button;
}

int32_t CNullDSWindow::runModalContinueModeAlert(int32_t, const std::string& message) {
    const SNullWindowAnswers answers = Answers();
    if (answers.report)
        std::fprintf(stderr, "QXT72 continue alert: \"%s\" -> %s\n", message.c_str(),
                     ContinueTagName(answers.continueTag));
    return answers.continueTag;
}

} // namespace qxds
