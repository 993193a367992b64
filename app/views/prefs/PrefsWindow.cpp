/*
 * Builds the preferences window's controls without their texts, finds them again by tag and places
 * them by explicit geometry. The constructor creates the three pages and has one build method fill
 * each. layoutControls measures the controls, so it has to run after their texts are set and again
 * when they change; a Column carries the y position down each tab. placeTabView divides the window
 * between toolbar and pages. Selecting a page and closing the window can each be refused by a
 * callback.
 */
#include "app/views/prefs/PrefsWindow.h"

#include "KdButton.h"
#include "KdUI.h"
#include "app/views/prefs/PrefsTags.h"
#include "ui/ViewTag.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace pgw {

namespace {

constexpr int kGap = 8;        // between a text and the control it explains
constexpr int kGroupGap = 22;  // between the groups of a tab
constexpr int kIndent = 20;    // a text that explains the check box above it
constexpr int kButtonGap = 12; // between buttons of one row
constexpr int kTableHeight = 240;
constexpr int kDeviceViewHeight = 96; // the device settings this scanner line does not have
constexpr int kBoxPadding = 16;       // the initialise box around its controls

// Word wrap gives the label a height that depends on its width, which Column::place relies on.
// Plain text keeps characters such as < in a string from being read as markup.
QLabel* text(QWidget* parent, int tag) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    qx::ui::setTag(label, tag);
    return label;
}

QCheckBox* checkBox(QWidget* parent, int tag) {
    auto* box = new QCheckBox(parent);
    qx::ui::setTag(box, tag);
    return box;
}

KdButton* button(QWidget* parent, int tag) {
    auto* b = new KdButton(parent, std::make_unique<KdColoredPushButtonCell>(0));
    qx::ui::setTag(b, tag);
    return b;
}

// Callers use the result unchecked, so each tag the layout asks for must have been created by the
// build methods.
QWidget* tagged(QWidget* tab, int tag) {
    return qx::ui::itemInViewFromTag(tab, tag);
}

// The hint is raised to the widget's minimum and then to 110 x 32: a hint of 90 x 28 becomes 110 x
// 32, one of 150 x 28 becomes 150 x 32.
QSize buttonSize(QWidget* b) {
    return b->sizeHint().expandedTo(b->minimumSize()).expandedTo(QSize(110, 32));
}

// One column of controls; y runs down the tab from its top inset.
class Column {
public:
    Column(int x, int width, int y) : x_(x), width_(width), y_(y) {}

    // The indent moves the left edge and keeps the right one: in a column at 40 of width 640, an
    // indent of 20 gives x 60 and width 620. Wrapped texts are asked for their height at that
    // width, as their plain size hint assumes another one.
    void place(QWidget* w, int indent = 0) {
        const int width = width_ - indent;
        const int height = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        w->setGeometry(x_ + indent, y_, width, height);
        y_ += height;
    }
    // Buttons side by side at the column's left (or right) edge.
    void placeRow(const QList<QWidget*>& buttons, bool alignRight) {
        int total = 0;
        int height = 0;
        for (QWidget* b : buttons) {
            // The gap is added before each button but the first: widths of 110 and 130 make 110 +
            // 12 + 130 = 252.
            total += buttonSize(b).width() + (total > 0 ? kButtonGap : 0);
            height = std::max(height, buttonSize(b).height());
        }
        // With that total of 252, a right-aligned row in a column at 40 of width 640 starts at 428
        // and ends at 680.
        int x = alignRight ? x_ + width_ - total : x_;
        for (QWidget* b : buttons) {
            b->setGeometry(x, y_, buttonSize(b).width(), buttonSize(b).height());
            x += buttonSize(b).width() + kButtonGap;
        }
        // The tallest button sets how far the column moves on.
        y_ += height;
    }
    void skip(int gap) { y_ += gap; }
    int y() const { return y_; }

private:
    int x_;
    int width_;
    int y_;
};

// Has to add up widths and gaps just as placeRow does, or the window's width would not match the
// row placed in it.
int rowWidth(const QList<QWidget*>& buttons) {
    int total = 0;
    for (QWidget* b : buttons) {
        total += buttonSize(b).width() + (total > 0 ? kButtonGap : 0);
    }
    return total;
}

} // namespace

PrefsTabView::PrefsTabView(QWidget* parent) : QStackedWidget(parent) {}

void PrefsTabView::addTabViewItem(QWidget* view, const QString& identifier) {
    // The identifier travels on the page itself as a dynamic property, so no separate table has to
    // be kept in step with the pages.
    view->setProperty("tabIdentifier", identifier);
    addWidget(view);
}

int PrefsTabView::indexOfTabViewItemWithIdentifier(const QString& identifier) const {
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->property("tabIdentifier").toString() == identifier) {
            return i;
        }
    }
    return -1;
}

// The delegate is asked before anything changes, also when the page is already the current one.
// Without a delegate each known identifier is accepted.
bool PrefsTabView::selectTabViewItemWithIdentifier(const QString& identifier) {
    const int index = indexOfTabViewItemWithIdentifier(identifier);
    if (index < 0 || (delegate_ && !delegate_(index))) {
        return false;
    }
    setCurrentIndex(index);
    return true;
}

// Qt::Window keeps this a top-level window even when it has a parent; a parent alone would embed
// it.
PrefsWindow::PrefsWindow(QWidget* parent) : KdWindow(parent, Qt::Window) {
    setObjectName("Preference");
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("Toolbar_Prefs_ID");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu); // not customisable
    items_ = new QActionGroup(this);
    // At most one toolbar item can be checked at a time.
    items_->setExclusive(true);

    tabView_ = new PrefsTabView(this);
    // The pages start without a parent; adding them to the stacked widget gives them one, which
    // then owns them.
    auto* general = new QWidget;
    auto* plugin = new QWidget;
    auto* maintenance = new QWidget;
    // The order is fixed: tabBasicView, tabPluginView and tabMaintenanceView fetch the pages by
    // index 0, 1 and 2.
    tabView_->addTabViewItem(general, "Tab_General_ID");
    tabView_->addTabViewItem(plugin, "Tab_Plugin_ID");
    tabView_->addTabViewItem(maintenance, "Tab_Maintenance_ID");
    buildGeneral(general);
    buildPlugin(plugin);
    buildMaintenance(maintenance);
    resize(kWidth, 420);
    placeTabView();
}

void PrefsWindow::buildGeneral(QWidget* tab) {
    text(tab, kTagStartingWayText);
    checkBox(tab, kTagResidingBox);
    text(tab, kTagResidingText);
    text(tab, kTagDisplayText);
    checkBox(tab, kTagPlugInScanBox);
    checkBox(tab, kTagHideAppStartBox);
    text(tab, kTagBackupText);
    button(tab, kTagSaveBackupButton);
    button(tab, kTagLoadBackupButton);
}

void PrefsWindow::buildPlugin(QWidget* tab) {
    table_ = new QTableView(tab);
    qx::ui::setTag(table_, kTagPluginTable);
    // The controller reads selectedRows, which lists only rows selected in full, so a click has to
    // select the whole row.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column stretches to the table's edge, so there is nothing to scroll to sideways.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    button(tab, kTagPluginSettingButton);
    button(tab, kTagPluginValidButton);
}

// The frame is a sibling of the text and button controls, not their parent, so it has to be sized
// around them and kept behind them by layoutControls.
void PrefsWindow::buildMaintenance(QWidget* tab) {
    initializeView_ = new QWidget(tab);
    initializeView_->setObjectName("initializeView");
    deviceView_ = new QWidget(initializeView_);
    deviceView_->setObjectName("deviceView");
    auto* box = new QFrame(initializeView_);
    box->setObjectName("initializeBox");
    box->setFrameShape(QFrame::StyledPanel);
    box->setFrameShadow(QFrame::Sunken);
    text(initializeView_, kTagInitializeText);
    button(initializeView_, kTagInitializeButton);
    text(initializeView_, kTagInitializeSubText);
}

void PrefsWindow::layoutControls() {
    QWidget* general = tabBasicView();
    QWidget* plugin = tabPluginView();

    // The window is as wide as its widest check box or row of buttons needs.
    const QList<QWidget*> backupRow{tagged(general, kTagSaveBackupButton),
                                    tagged(general, kTagLoadBackupButton)};
    const QList<QWidget*> pluginRow{tagged(plugin, kTagPluginSettingButton),
                                    tagged(plugin, kTagPluginValidButton)};
    // Only controls that cannot wrap are measured; the texts adapt to whatever width results.
    int needed = std::max(rowWidth(backupRow), rowWidth(pluginRow));
    for (int tag : {kTagResidingBox, kTagPlugInScanBox, kTagHideAppStartBox}) {
        needed = std::max(needed, tagged(general, tag)->sizeHint().width());
    }
    // This button stands inside the box, so the padding on both sides, 32 points together, counts
    // as part of its need.
    needed =
        std::max(needed, tagged(initializeView_, kTagInitializeButton)->sizeHint().width() + 2 * kBoxPadding);
    // A need of 600 points leaves the window at 720 with a column of 640; a need of 660 gives 740
    // and 660.
    const int width = std::max(kWidth, needed + 2 * kMargin);
    const int column = width - 2 * kMargin;

    Column g(kMargin, column, kTopInset);
    g.place(tagged(general, kTagStartingWayText));
    g.skip(kGap);
    g.place(tagged(general, kTagResidingBox));
    g.skip(2);
    g.place(tagged(general, kTagResidingText), kIndent);
    g.skip(kGroupGap);
    g.place(tagged(general, kTagDisplayText));
    g.skip(kGap);
    g.place(tagged(general, kTagPlugInScanBox));
    g.skip(4);
    g.place(tagged(general, kTagHideAppStartBox));
    g.skip(kGroupGap);
    g.place(tagged(general, kTagBackupText));
    g.skip(kGap + 4);
    g.placeRow(backupRow, false);

    Column p(kMargin, column, kTopInset);
    table_->setGeometry(kMargin, kTopInset, column, kTableHeight);
    // The table is placed directly, so the column has to skip its height by hand: the buttons
    // start at 30 + 240 + 12 = 282.
    p.skip(kTableHeight + kGap + 4);
    p.placeRow(pluginRow, true);

    // The initialise view fills its tab; its device view stands on top until
    // the controller takes it away.
    initializeView_->setGeometry(0, 0, width, 2000);
    deviceView_->setGeometry(kMargin, kTopInset, column, kDeviceViewHeight);
    // The box stands around the controls, so they alone give the tab its height.
    const int controlsTop = kTopInset + kDeviceViewHeight;
    // The device view spans 30 to 126 and the controls start at 126, so the box begins at 110,
    // over the last 16 points of the device view's strip.
    const int boxTop = controlsTop - kBoxPadding;
    // Inset by the padding on both sides: a column of 640 at 40 becomes 608 at 56.
    Column m(kMargin + kBoxPadding, column - 2 * kBoxPadding, controlsTop);
    m.place(tagged(initializeView_, kTagInitializeText));
    m.skip(kGap + 4);
    m.placeRow({tagged(initializeView_, kTagInitializeButton)}, false);
    m.skip(kGap + 4);
    m.place(tagged(initializeView_, kTagInitializeSubText));
    auto* box = initializeView_->findChild<QFrame*>("initializeBox", Qt::FindDirectChildrenOnly);
    // Sized last, because only now is the end of the controls known. If they end at 250, the box
    // is 250 + 16 - 110 = 156 high.
    box->setGeometry(kMargin, boxTop, column, m.y() + kBoxPadding - boxTop);
    // Puts the frame at the bottom of the stacking order, so it cannot cover the controls within
    // its area.
    box->lower();

    // The local width hides the method of that name, hence this->. Shorter texts can narrow the
    // window again, though not below kWidth. The height is left as it is.
    if (this->width() != width) {
        resize(width, height());
        placeTabView();
    }
}

void PrefsWindow::resizeEvent(QResizeEvent* event) {
    KdWindow::resizeEvent(event);
    placeTabView();
}

void PrefsWindow::placeTabView() {
    // The toolbar's hint grows with its items, so it is read anew on each call.
    const int top = toolbar_->sizeHint().height();
    toolbar_->setGeometry(0, 0, width(), top);
    // A window lower than its toolbar would give a negative height, so that is cut off at 0.
    tabView_->setGeometry(0, top, width(), std::max(0, height() - top));
}

void PrefsWindow::closeEvent(QCloseEvent* event) {
    // An unset callback lets the window close. Ignoring the event is what tells Qt to keep it
    // open.
    if (windowShouldClose && !windowShouldClose()) {
        event->ignore();
        return;
    }
    KdWindow::closeEvent(event);
}

} // namespace pgw
