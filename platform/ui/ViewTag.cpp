/*
 * Keeps an integer on a QObject as a dynamic property and searches a widget tree for it. Reading
 * tells an untagged object from one tagged 0, and the search relies on that. It stops at the first
 * match.
 */
#include "ui/ViewTag.h"

#include <QVariant>
#include <QWidget>

namespace qx::ui {

namespace {
constexpr const char* kTagProperty = "qxTag";
} // namespace

void setTag(QObject* object, int tag) {
    if (object != nullptr) {
        object->setProperty(kTagProperty, tag);
    }
}

std::optional<int> tag(const QObject* object) {
    if (object == nullptr) {
        return std::nullopt;
    }
    const QVariant value = object->property(kTagProperty);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toInt();
}

QWidget* itemInViewFromTag(QWidget* view, int wanted) {
    if (view == nullptr) {
        return nullptr;
    }
    // An untagged view gives nullopt, which equals no number, so a search for 0 passes it by.
    if (tag(view) == wanted) {
        return view;
    }
    for (QObject* child : view->children()) {
        auto* sub = qobject_cast<QWidget*>(child);
        if (sub == nullptr || sub->isWindow()) {
            continue;
        }
        if (QWidget* found = itemInViewFromTag(sub, wanted)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace qx::ui
