// Answers the modal windows a test's code opens: each handler, in turn,
// gets the next modal window that shows and closes it somehow.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace pgw::plugin::test {

class ModalResponder {
public:
    using Handler = std::function<void(QWidget*)>;
    explicit ModalResponder(std::vector<Handler> handlers);
    ~ModalResponder();

    // How many windows were answered, and the label texts of each.
    size_t answered() const { return texts_.size(); }
    const std::vector<QStringList>& texts() const { return texts_; }

private:
    void poll();

    std::vector<Handler> handlers_;
    std::vector<QStringList> texts_;
    // The modal windows up at the last look; one that shows again is new.
    std::vector<QPointer<QWidget>> shown_;
    // The last active modal window: one that is active again after another
    // was over it counts as a new showing (a dialog that stays after its alert).
    QPointer<QWidget> last_;
    // Answered while still under another one; its turn as active is not new.
    std::vector<QPointer<QWidget>> covered_;
    QTimer timer_;
};

// Clicks the visible button of `window` titled `title`; false when there is none.
bool clickButton(QWidget* window, const QString& title);
// Texts of the labels of a window.
QStringList labelTexts(QWidget* window);

} // namespace pgw::plugin::test
