// The preferences window as the layout "Preference" builds it: a toolbar of
// three items over a tabless tab view whose pages hold the tagged controls.
// It paints and lays out; PrefsCntlr decides what it shows.
#pragma once

#include "KdWindow.h"

#include <QStackedWidget>

#include <functional>

class QAbstractButton;
class QActionGroup;
class QCheckBox;
class QLabel;
class QTableView;
class QToolBar;

namespace pgw {

// A tab view without tabs: its pages are selected by identifier, and a
// delegate may refuse the selection.
class PrefsTabView : public QStackedWidget {
    Q_OBJECT

public:
    using ShouldSelect = std::function<bool(int index)>;

    explicit PrefsTabView(QWidget* parent);

    void addTabViewItem(QWidget* view, const QString& identifier);
    int indexOfTabViewItemWithIdentifier(const QString& identifier) const;
    // False when there is no such item or the delegate refuses it.
    bool selectTabViewItemWithIdentifier(const QString& identifier);
    void setDelegate(ShouldSelect delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return static_cast<bool>(delegate_); }

private:
    ShouldSelect delegate_;
};

class PrefsWindow : public KdWindow {
    Q_OBJECT

public:
    static constexpr int kWidth = 720;   // the table's columns need 640 points and the margins
    static constexpr int kMargin = 40;   // left and right of every tab's controls
    static constexpr int kTopInset = 30; // the sizing rule adds twice this to the content

    explicit PrefsWindow(QWidget* parent = nullptr);

    QToolBar* toolbar() const { return toolbar_; }
    QActionGroup* toolbarItems() const { return items_; }
    PrefsTabView* tabView() const { return tabView_; }
    QWidget* tabBasicView() const { return tabView_->widget(0); }
    QWidget* tabPluginView() const { return tabView_->widget(1); }
    QWidget* tabMaintenanceView() const { return tabView_->widget(2); }
    QWidget* initializeView() const { return initializeView_; }
    QWidget* deviceView() const { return deviceView_; }
    QTableView* pluginTable() const { return table_; }

    // Places every tab's controls one under the other for their present
    // texts, wrapping the texts at the window's width; the window grows
    // wider when a check box or a row of buttons needs it.
    void layoutControls();

    // The toolbar across the top, the tab view below it; also before the
    // window is shown, when Qt holds its resize events back.
    void placeTabView();

    // The window's "close" request: true lets it close.
    std::function<bool()> windowShouldClose;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildGeneral(QWidget* tab);
    void buildPlugin(QWidget* tab);
    void buildMaintenance(QWidget* tab);

    QToolBar* toolbar_ = nullptr;
    QActionGroup* items_ = nullptr;
    PrefsTabView* tabView_ = nullptr;
    QWidget* initializeView_ = nullptr;
    QWidget* deviceView_ = nullptr;
    QTableView* table_ = nullptr;
};

} // namespace pgw
