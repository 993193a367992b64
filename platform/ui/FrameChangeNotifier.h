// Posts the view-frame-did-change notification, with the view as object, for
// every move or resize of a view, once per change of its frame. A window's
// frame is its content: it posts when the window is resized, not when moved.
#pragma once

#include <QObject>

#include <string_view>

class QWidget;

namespace qx::ui {

inline constexpr std::string_view kViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";

// Posts the notification for `view` now, whether or not its frame changed.
void postFrameDidChange(QWidget* view);

class FrameChangeNotifier : public QObject {
public:
    // Watches every widget of the application; once, on the GUI thread.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace qx::ui
