// A right click sent to a browser as the mouse would send it, with a look at
// the context menu while it is up: the screenshot tour photographs it, the
// tests choose from it.  The menu closes after the look.
#pragma once

#include <QPoint>

#include <functional>

class QMenu;

namespace pgw {

class KdIBView;

// `at` is in the browser's viewport; false when no menu came up.
bool rightClickWithMenu(KdIBView* browser, QPoint at, const std::function<void(QMenu*)>& whileUp);

} // namespace pgw
