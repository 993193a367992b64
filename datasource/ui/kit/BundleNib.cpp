/*
 * Makes widgets from registered class names and cleans up the titles of a finished window.
 * RegisterKitClass fills a table shared by the whole process, and MakeWidgetOfClass looks names up
 * in it, so a class must be registered before a window that uses it is built. LoadBundleNib runs
 * the caller's build function and then sends the visitor through the tree with PeekSubviews.
 * ResourcePeeker is such a visitor: it strips the directives from an element's title and applies
 * the font size they give.
 */
#include "BundleNib.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <mutex>

namespace qxds::ui {

namespace {

constexpr QStringView kDirectiveMarker = u"$$";
constexpr QStringView kFontSizeKey = u"FNSZ";

struct KitClasses {
    std::mutex mutex;
    std::map<std::string, WidgetMaker, std::less<>> makers;
};

// Built on the first call, so registration works even from static initialisers in other sources.
KitClasses& Classes() {
    static KitClasses classes;
    return classes;
}

void ResizeFont(QWidget* widget, double points) {
    QFont font = widget->font();
    font.setPointSizeF(points);
    widget->setFont(font);
}

} // namespace

// Registering a name again replaces its earlier maker.
void RegisterKitClass(const std::string& className, WidgetMaker maker) {
    KitClasses& classes = Classes();
    std::lock_guard lock(classes.mutex);
    classes.makers[className] = std::move(maker);
}

QWidget* MakeWidgetOfClass(const ClassMap& map, const std::string& plainName, QWidget* parent) {
    const auto mapped = map.find(plainName);
    const std::string& name = mapped != map.end() ? mapped->second : plainName;
    WidgetMaker maker;
    {
        KitClasses& classes = Classes();
        std::lock_guard lock(classes.mutex);
        const auto found = classes.makers.find(name);
        if (found == classes.makers.end())
            return nullptr;
        // The maker is copied so that it can run after the lock is released. A maker that itself
        // calls MakeWidgetOfClass would otherwise block on the same mutex.
        maker = found->second;
    }
    return maker(parent);
}

// "Resolution$$FNSZ:11" has its marker at 10: the title is the first 10 characters, and the
// directives start at 12 as "FNSZ:11", giving size 11.
STitleDirectives ParseTitleDirectives(const QString& text) {
    const qsizetype marker = text.indexOf(kDirectiveMarker);
    if (marker < 0)
        return {text, std::nullopt};
    STitleDirectives result{text.left(marker), std::nullopt};
    const QString directives = text.mid(marker + kDirectiveMarker.size());
    for (const QString& piece : directives.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = piece.split(u':');
        // Pieces with another key or without a colon are passed over, so the rest of the list
        // still counts. With several valid sizes the last one wins.
        if (parts.size() < 2 || parts[0].trimmed() != kFontSizeKey)
            continue;
        bool ok = false;
        const double size = parts[1].trimmed().toDouble(&ok);
        if (ok && size > 0)
            result.fontSize = size;
    }
    return result;
}

void PeekSubviews(QWidget* root, const ElementVisitor& visitor) {
    if (root == nullptr)
        return;
    // This walks the live child list, so a visitor must not add, remove or delete widgets while it
    // runs.
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A tab view's pages are walked as its children; its bar as labels.
        if (widget != nullptr && qobject_cast<QTabBar*>(widget) == nullptr)
            PeekSubviews(widget, visitor);
    }
    // The labels are visited after the pages' contents and before the tab view itself, which comes
    // last with index -1.
    if (auto* tabs = qobject_cast<QTabWidget*>(root)) {
        for (int i = 0; i < tabs->count(); ++i)
            visitor(tabs, i);
    }
    visitor(root, -1);
}

void ResourcePeeker(QWidget* element, int tabIndex) {
    if (auto* tabs = qobject_cast<QTabWidget*>(element); tabs != nullptr && tabIndex >= 0) {
        const STitleDirectives parsed = ParseTitleDirectives(tabs->tabText(tabIndex));
        tabs->setTabText(tabIndex, parsed.title);
        if (parsed.fontSize)
            ResizeFont(tabs, *parsed.fontSize);
        return;
    }
    // Elements of other kinds carry no title handled here and are left alone, among them a tab
    // view visited with index -1.
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(element))
        text = button->text();
    else if (auto* label = qobject_cast<QLabel*>(element))
        text = label->text();
    else if (auto* box = qobject_cast<QGroupBox*>(element))
        text = box->title();
    else
        return;
    // A title without the marker is not written back, and its font stays as it is.
    if (!text.contains(kDirectiveMarker))
        return;
    const STitleDirectives parsed = ParseTitleDirectives(text);
    if (auto* button = qobject_cast<QAbstractButton*>(element))
        button->setText(parsed.title);
    else if (auto* label = qobject_cast<QLabel*>(element))
        label->setText(parsed.title);
    else if (auto* box = qobject_cast<QGroupBox*>(element))
        box->setTitle(parsed.title);
    if (parsed.fontSize)
        ResizeFont(element, *parsed.fontSize);
}

bool LoadBundleNib(const std::function<QWidget*()>& build, const ElementVisitor& visitor,
                   QWidget** topLevel) {
    QWidget* window = build ? build() : nullptr;
    // Written before the check, so after a failed build the caller's pointer is null and not
    // stale.
    if (topLevel != nullptr)
        *topLevel = window;
    if (window == nullptr)
        return false;
    if (visitor)
        PeekSubviews(window, visitor);
    return true;
}

} // namespace qxds::ui
