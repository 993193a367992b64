// Building the source's windows: the plain class names its window tables use
// ("FWindow", "VJScrollableView") map to the prefixed classes of this module,
// and every element's title passes the "$$" directives once the window is
// built ("Resolution$$FNSZ:11" shows "Resolution" at 11 points).
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace qxds::ui {

// Plain name as the window tables store it -> the prefixed class it becomes.
using ClassMap = std::map<std::string, std::string, std::less<>>;

// Makes a widget of a prefixed class under parent; null for a class the
// module does not know.
using WidgetMaker = std::function<QWidget*(QWidget* parent)>;
void RegisterKitClass(const std::string& className, WidgetMaker maker);

// The class map's answer for a plain name: the widget of the mapped class,
// or of the plain name itself when it is not mapped; null when neither is
// registered.
QWidget* MakeWidgetOfClass(const ClassMap& map, const std::string& plainName, QWidget* parent);

// A title split at its "$$" marker: the text before it, and the font size
// of an "FNSZ" directive after it.  A title without the marker stays whole.
struct STitleDirectives {
    QString title;
    std::optional<double> fontSize;
};
STitleDirectives ParseTitleDirectives(const QString& text);

// Visits every element under root, children first, then root itself: views
// and, for a tab view, its tab labels (as the tab view with the label index).
using ElementVisitor = std::function<void(QWidget* element, int tabIndex)>;
void PeekSubviews(QWidget* root, const ElementVisitor& visitor);

// The source's visitor: applies the title directives of one element.  A
// font size on a tab label changes the font of the whole tab view.
void ResourcePeeker(QWidget* element, int tabIndex);

// Builds a window: build() makes it from the table (through the class map),
// then the visitor walks it.  False, with nothing kept, when build() fails.
bool LoadBundleNib(const std::function<QWidget*()>& build, const ElementVisitor& visitor, QWidget** topLevel);

} // namespace qxds::ui
