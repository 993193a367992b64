/*
 * Remembers which window each modal panel lies over and restacks the visible panels when the
 * application changes state or a panel gets the focus. Those signals only start a short timer;
 * reorderPanels does the work, walking from the bottom panel to the one over it and so on.
 * runModalPanel is the way in for a dialog: it registers the dialog for the length of its event
 * loop through ScopedModalPanel. Entries hold guarded pointers, so a destroyed widget reads as
 * null and its entry is dropped at the next registration or removal.
 */
#include "plugins/kit/ModalPanelManager.h"

#include "ui/ChildWindows.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pgw::plugin {

namespace {

constexpr const char* kLevelProperty = "pgwPluginWindowLevel";
// Long enough for the activation that asked for it to finish first.
constexpr int kReorderDelayMs = 10;

} // namespace

// Never deleted, so the registry can still be used while other statics are destroyed. The first
// call must come after the application object exists: the constructor connects its signals once,
// and without them nothing restacks on its own.
KdModalPanelManager& KdModalPanelManager::sharedModalPanelManager() {
    static KdModalPanelManager* manager = new KdModalPanelManager();
    return *manager;
}

KdModalPanelManager::KdModalPanelManager() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) {
                             if (s == Qt::ApplicationActive) {
                                 scheduleReorder(kActiveLevel);
                             } else if (s == Qt::ApplicationInactive) {
                                 scheduleReorder(kNormalLevel);
                             }
                         });
        QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            for (const Entry& e : entries_) {
                if (e.window && e.window->windowHandle() == focus) {
                    scheduleReorder(kActiveLevel);
                    return;
                }
            }
        });
    }
}

void KdModalPanelManager::scheduleReorder(int level) {
    // A timer runs in the nested loop of a modal dialog too.
    QTimer::singleShot(kReorderDelayMs, this, [this, level] { reorderPanels(level); });
}

void KdModalPanelManager::registerWindow(QWidget* window, QWidget* parent) {
    if (!window) {
        return;
    }
    // Keeps one entry per window; a window registered again moves to the end with its new parent.
    unregisterWindow(window);
    entries_.push_back({window, parent});
}

// Entries whose window was destroyed go too, so a call with null still clears them out.
void KdModalPanelManager::unregisterWindow(QWidget* window) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return !e.window || e.window == window; }),
                   entries_.end());
}

bool KdModalPanelManager::isRegisteredWindow(const QWidget* window) const {
    // Without the null test, a null argument would match an entry whose window was destroyed.
    return window &&
           std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.window == window; });
}

QWidget* KdModalPanelManager::parentWindowForWindow(const QWidget* window) const {
    for (const Entry& e : entries_) {
        if (window && e.window == window) {
            return e.parent;
        }
    }
    return nullptr;
}

// The level is stored on the widget, not in its entry, so it outlasts unregisterWindow.
int KdModalPanelManager::windowLevel(const QWidget* window) {
    const QVariant v = window ? window->property(kLevelProperty) : QVariant();
    return v.isValid() ? v.toInt() : kNormalLevel;
}

// With panel A over the host and B over A, kActiveLevel gives A level 4 and B level 5;
// kNormalLevel gives both 0. Each is raised in turn, so B ends on top.
void KdModalPanelManager::reorderPanels(int level) {
    // The visible panels, in the order the application lists its windows.
    std::vector<QWidget*> list;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && isRegisteredWindow(w)) {
            list.push_back(w);
        }
    }
    if (list.empty()) {
        return;
    }
    // The walk below erases from list, but the links must be undone for the whole set at the end.
    const std::vector<QWidget*> snapshot = list;
    auto place = [&](QWidget* panel, QWidget* below, int panelLevel) {
        panel->setProperty(kLevelProperty, panelLevel);
        if (level != kActiveLevel && below) {
            qx::ui::addChildWindow(below, panel);
        } else if (below) {
            qx::ui::removeChildWindow(below, panel);
        }
        panel->raise();
    };
    // The bottom panel: the first whose parent is no registered panel.
    auto bottom = std::find_if(list.begin(), list.end(), [&](QWidget* w) {
        QWidget* parent = parentWindowForWindow(w);
        return !parent || !isRegisteredWindow(parent);
    });
    // No bottom is found when, for example, the only visible panel lies over a registered panel
    // that is hidden; the last one listed then starts the chain.
    QWidget* current = bottom == list.end() ? list.back() : *bottom;
    int currentLevel = level;
    place(current, parentWindowForWindow(current), currentLevel);
    while (list.size() > 1) {
        auto child = std::find_if(list.begin(), list.end(), [&](QWidget* w) {
            return w != current && parentWindowForWindow(w) == current;
        });
        if (child == list.end()) {
            break;
        }
        QWidget* next = *child;
        currentLevel = level == kActiveLevel ? currentLevel + 1 : level;
        place(next, current, currentLevel);
        // A placed panel leaves the list and cannot be chosen again, so the walk ends even if
        // parents form a circle.
        list.erase(std::find(list.begin(), list.end(), current));
        current = next;
    }
    if (level != kActiveLevel) {
        // Stacked above their parents, but free to move on their own.
        for (QWidget* w : snapshot) {
            if (QWidget* parent = parentWindowForWindow(w)) {
                qx::ui::removeChildWindow(parent, w);
            }
        }
    }
}

ScopedModalPanel::ScopedModalPanel(QWidget* window, QWidget* parent) : window_(window) {
    KdModalPanelManager::sharedModalPanelManager().registerWindow(window, parent);
}

ScopedModalPanel::~ScopedModalPanel() {
    // If the window was destroyed within the scope, window_ is null and the call removes the dead
    // entry.
    KdModalPanelManager::sharedModalPanelManager().unregisterWindow(window_);
}

// dialog must not be null and must outlive the call, as it may be used after exec returns.
int runModalPanel(QDialog* dialog, QWidget* parent) {
    const bool adopt = dialog->parentWidget() == nullptr && parent;
    if (adopt) {
        // setParent without flags would turn the dialog into an embedded child widget. It also
        // hides the widget, which exec shows again.
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
    }
    int result = 0;
    {
        ScopedModalPanel registered(dialog, parent);
        result = dialog->exec();
    }
    if (adopt) {
        // Gives the dialog back without a parent, so the later destruction of parent does not
        // delete it.
        dialog->setParent(nullptr, dialog->windowFlags());
    }
    return result;
}

} // namespace pgw::plugin
