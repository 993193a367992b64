// Integer tags by which windows reach their views, menu items and actions.
#pragma once

#include <optional>

class QObject;
class QWidget;

namespace qx::ui {

void setTag(QObject* object, int tag);
// The object's tag; nullopt for an untagged object or none.
std::optional<int> tag(const QObject* object);

// The first view carrying `tag` among `view` itself and its descendants, depth
// first in child order; child windows are not part of a view's tree. Null for
// a null view or when none has the tag.
QWidget* itemInViewFromTag(QWidget* view, int tag);

} // namespace qx::ui
