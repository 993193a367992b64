// The plug-in's registry of its modal panels: each panel over the window it
// opened on.  While a panel runs, the registry keeps the chain of panels
// stacked above the host's window: on top while the application is active
// or a panel becomes the focus window, at the normal level over its parent
// when the application goes to the background.  Each plug-in module has its
// own registry.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QDialog;
class QWidget;

namespace pgw::plugin {

class KdModalPanelManager : public QObject {
public:
    // The level of a panel on top; the chain above it counts on from here.
    static constexpr int kActiveLevel = 4;
    static constexpr int kNormalLevel = 0;

    // The plug-in's registry, made on first use.
    static KdModalPanelManager& sharedModalPanelManager();

    // Records `window` over `parent` (none: no parent), replacing an earlier entry.
    void registerWindow(QWidget* window, QWidget* parent);
    void unregisterWindow(QWidget* window);
    bool isRegisteredWindow(const QWidget* window) const;
    QWidget* parentWindowForWindow(const QWidget* window) const;

    // Restacks the visible registered panels, bottom first, at `level`.
    void reorderPanels(int level);

    // The level the last reorder gave a window (kNormalLevel when none did).
    static int windowLevel(const QWidget* window);

private:
    KdModalPanelManager();
    void scheduleReorder(int level);

    struct Entry {
        QPointer<QWidget> window;
        QPointer<QWidget> parent;
    };
    std::vector<Entry> entries_;
};

// Registers a panel for the duration of a scope.
class ScopedModalPanel {
public:
    ScopedModalPanel(QWidget* window, QWidget* parent);
    ~ScopedModalPanel();
    ScopedModalPanel(const ScopedModalPanel&) = delete;
    ScopedModalPanel& operator=(const ScopedModalPanel&) = delete;

private:
    QPointer<QWidget> window_;
};

// Runs `dialog` modally over `parent` as a registered panel; a dialog that
// has no parent of its own is transient for `parent` while it runs.
// Answers the dialog's result.
int runModalPanel(QDialog* dialog, QWidget* parent);

} // namespace pgw::plugin
