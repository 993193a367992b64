/*
 * Fills and runs the settings pop-over for an input, output or job panel. The rows are built once,
 * in groups held outside the window; opening picks the model, measures the tallest arrangement,
 * puts the groups it needs into content_, fills their controls and shows the window. The user's
 * changes go from the wired controls to actionFromSettingWindow, while closeStep tidies the model,
 * redraws or removes the tile and lets go of the panel. panel_, kind_, index_ and isScanScreen_
 * say what is being edited, and a job's jobTabType says which of its parts is on show. The plug-in
 * host is optional, and without it the steps that need it are skipped.
 */
#include "app/views/settings/PanelSettingPopover.h"

#include "KD_FTextField.h"
#include "KdButton.h"
#include "KdPopoverWindow.h"
#include "KdSegmentedControl.h"
#include "KdStaticTextField.h"
#include "KdUI.h"
#include "PanelIBCell.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "app/views/settings/SettingValidation.h"
#include "app/views/settings/SettingVocabulary.h"
#include "app/views/settings/SheetParts.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/ViewLayout.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>

namespace pgw {

namespace {

namespace ui = qx::ui;
using namespace popover;

// The numbers depend on each other. Label 14 + 126 ends at 140, 6 short of the controls at 146; a
// full control ends at 146 + 260 = 406, and a narrow one at 300, 6 before the side button, which
// also ends at 406. That leaves 14 at the right, the same as on the left, so change them together.
constexpr int kGroupWidth = 420;
constexpr int kHeaderHeight = 34;
constexpr int kRowHeight = 34;
constexpr int kLabelX = 14;
constexpr int kLabelWidth = 126;
constexpr int kControlX = 146;
constexpr int kControlWidth = 260;
constexpr int kNarrowWidth = 154;
constexpr int kSideButtonX = 306;
constexpr int kSideButtonWidth = 100;
constexpr int kSummaryHeight = 52;
constexpr int kTabViewHeight = 40;
constexpr int kFooterHeight = 44;
constexpr int kIconSide = 48;

QString text(const char* key) {
    return sheet::text(key);
}

QWidget* makeRow(QWidget* group, const char* name, int height) {
    auto* r = new QWidget(group);
    r->setObjectName(name);
    r->resize(kGroupWidth, height);
    return r;
}

QLabel* rowLabel(QWidget* row, int tag, const char* key) {
    auto* l = sheet::label(row, tag, text(key), QRect(kLabelX, 7, kLabelWidth, 20));
    l->setWordWrap(false);
    return l;
}

// Tags, places and hands back the control with its own type, so that it can be made and set up in
// one expression. The tag is needed for more than looking up: connectControl wires nothing that
// has none.
template <class Control> Control* place(Control* c, int tag, QRect frame) {
    ui::setTag(c, tag);
    c->setGeometry(frame);
    // A pop-up keeps the width of its row, whatever its titles.
    if (auto* popUp = qobject_cast<QComboBox*>(c))
        popUp->setFixedWidth(frame.width());
    return c;
}

KdButton* plainButton(QWidget* parent, int tag, const QString& title, QRect frame) {
    auto* b = new KdButton(parent, std::make_unique<KdColoredPushButtonCell>(3));
    b->setText(title);
    return place(b, tag, frame);
}

QRect controlFrame(int y = 5, int width = kControlWidth) {
    return QRect(kControlX, y, width, 24);
}

QRect sideButtonFrame(int y = 5) {
    return QRect(kSideButtonX, y, kSideButtonWidth, 24);
}

// Gives null both when the tag is not found and when the view carrying it is of another class, so
// a caller can ask for just the interface it needs.
template <class Popup> Popup* popUpAt(QWidget* view, int tag) {
    return dynamic_cast<Popup*>(ui::itemInViewFromTag(view, tag));
}

// Does nothing for null or for a widget that is not a button, so the result of item() can be
// passed straight in. setChecked does not emit clicked, so filling a check box does not run its
// action.
void setChecked(QWidget* w, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(on);
}

void setEnabled(QWidget* w, bool on) {
    if (w)
        w->setEnabled(on);
}

// The sense is turned round here: callers say what is shown, while the view helper takes what is
// hidden.
void setShown(QWidget* w, bool shown) {
    if (w)
        ui::setHiddenItem(w, !shown);
}

} // namespace

PanelSettingPopover::PanelSettingPopover(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
    // The controls are built before the observers are added, so a driver notification finds them
    // in place. Both notifications end in driverDialogEnded, with true for the OK close and false
    // for the terminated dialog.
    build();
    auto& centre = qx::foundation::NotificationCenter::defaultCenter();
    centre.addObserver(this, kDriverCloseDSOkNotification, nullptr,
                       [this](const qx::foundation::Notification&) { driverDialogEnded(true); });
    centre.addObserver(this, kDriverTerminateUINotification, nullptr,
                       [this](const qx::foundation::Notification&) { driverDialogEnded(false); });
}

PanelSettingPopover::~PanelSettingPopover() {
    // The observer blocks and delayed calls hold a bare pointer to this object, so both are
    // withdrawn before anything is deleted.
    qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    qx::foundation::RunLoop::main().cancelPerforms(this);
    // A group that is not in content_ has no parent and must be deleted by hand; one that is still
    // inside goes with the window. This has to run before the window is deleted, since afterwards
    // the pointers of the groups inside could no longer be asked for their parent.
    for (QWidget* group : {tabView_, inputGroup_, outputGroup_, wholeGroup_, optionGroup_})
        if (group && !group->parent())
            delete group;
    delete window_;
}

// --- Building ----------------------------------------------------------------

void PanelSettingPopover::build() {
    window_ = new KdPopoverWindow();
    window_->setObjectName("_SettingWindow");
    content_ = new QWidget(window_->contentView());
    content_->setObjectName("_Setting_ContentView");
    content_->resize(kGroupWidth, 0);
    outlets_["_Setting_ContentView"] = content_;

    footer_ = makeRow(window_->contentView(), "_Setting_FooterView", kFooterHeight);
    outlets_["_Setting_FooterView"] = footer_;
    // Return closes; Escape is the popover's own (validate, then close).
    auto* close = new KdButton(footer_, std::make_unique<KdColoredPushButtonCell>(2));
    close->setText(text("Panel_Close"));
    close->setKeyEquivalent(QStringLiteral("\r"));
    place(close, kClose, QRect(kGroupWidth - 110, 8, 100, 28));
    plainButton(footer_, kDelete, text("PanelMenu_Delete"), QRect(10, 8, 100, 28));

    // The tab view, like the four groups, is made without a parent. It enters content_ only when
    // viewListWithPanelModel names it, and the destructor deletes it if it is outside at the end.
    tabView_ = new QWidget();
    tabView_->setObjectName("_Setting_Tab_View");
    tabView_->resize(kGroupWidth, kTabViewHeight);
    outlets_["_Setting_Tab_View"] = tabView_;
    tabBar_ =
        place(new KdSegmentedControl(tabView_), kTabBar, QRect(0, 5, kGroupWidth, KdSegmentedCell::kHeight));

    buildInputGroup();
    buildOutputGroup();
    buildWholeGroup();
    buildOptionGroup();

    // Two passes are needed, as the groups have no parent yet and are not found among the window's
    // children. Both come after the building, because a control added later would stay unwired,
    // and no control is met twice, which would run its action twice.
    for (QWidget* w : window_->findChildren<QWidget*>())
        connectControl(w);
    for (QWidget* group : {tabView_, inputGroup_, outputGroup_, wholeGroup_, optionGroup_})
        for (QWidget* w : group->findChildren<QWidget*>())
            connectControl(w);
}

// The header is added first, so it is the front of the group's row list. viewListWithPanelModel
// relies on that when it takes front() to round or square the header's corners.
QWidget* PanelSettingPopover::newGroup(const char* name, const char* headerName, int32_t titleTag,
                                       const char* titleKey) {
    auto* group = new QWidget();
    group->setObjectName(name);
    outlets_[name] = group;
    QList<QWidget*>& rows = rowsOf(name);
    QWidget* header = addRow(group, rows, headerName, kHeaderHeight);
    place(new KdTitleTextFieldCell(text(titleKey), header), titleTag, QRect(0, 2, kGroupWidth - 4, 28));
    return group;
}

// Enters the row in two places: in outlets_ by name, for finding it alone, and in the group's
// list, whose order is the order from top to bottom in layoutGroup.
QWidget* PanelSettingPopover::addRow(QWidget* group, QList<QWidget*>& rows, const char* name, int height) {
    QWidget* r = makeRow(group, name, height);
    outlets_[name] = r;
    rows.push_back(r);
    return r;
}

// Returns the member list itself, so that addRow appends to it. A name other than the three tested
// gets the input rows, so a new group needs its own test here.
QList<QWidget*>& PanelSettingPopover::rowsOf(const std::string& groupName) {
    if (groupName == "_Setting_Output_View")
        return outputRows_;
    if (groupName == "_Setting_Whole_View")
        return wholeRows_;
    if (groupName == "_Setting_Option_View")
        return optionRows_;
    return inputRows_;
}

void PanelSettingPopover::buildInputGroup() {
    inputGroup_ = newGroup("_Setting_Input_View", "_Setting_InputHeader_View", 2100, "InputPanel_Title");
    auto row = [&](const char* name, int height = kRowHeight) {
        return addRow(inputGroup_, inputRows_, name, height);
    };
    QWidget* r = row("_Setting_ColorMode_View");
    rowLabel(r, 2101, "ColorMode_Title");
    place(new ColorModePopUpButton(s_.isPhotoModeSupported, r), kColorMode, controlFrame());
    r = row("_Setting_PaperSize_View");
    rowLabel(r, 2103, "PaperSize_Title");
    place(new PaperSizePopUpButton(r), kPaperSize, controlFrame());
    r = row("_Setting_Resolution_View");
    rowLabel(r, 2105, "Resolution_Title");
    place(new ResolutionPopUpButton(r), kResolution, controlFrame());
    r = row("_Setting_ScanSide_View");
    rowLabel(r, 2107, "ReadPage_Title");
    place(new ScanSidePopUpButton(r), kScanSide, controlFrame());
    r = row("_Setting_DeskewDocument_View");
    rowLabel(r, 2109, "SkewType_Title");
    place(new SkewPopUpButton(r), kSkew, controlFrame());
    r = row("_Setting_DeskewCharDir_View");
    rowLabel(r, 2111, "RotateOrientText");
    sheet::checkBox(r, kCharDirection, text("Panel_CheckBox"), controlFrame());
    r = row("_Setting_UseDriver_View");
    rowLabel(r, 2113, "UseDriverUI");
    // The check box is cut to 60 so that the button fits on the same line: it starts at 146 + 66 =
    // 212 and is 194 wide, ending at 406 like the other controls.
    sheet::checkBox(r, kUseDriver, text("Panel_CheckBox"), controlFrame(5, 60));
    plainButton(r, kDriverDialog, text("OpenDriverUIBtn"), QRect(kControlX + 66, 5, kControlWidth - 66, 24));
}

void PanelSettingPopover::buildOutputGroup() {
    outputGroup_ = newGroup("_Setting_Output_View", "_Setting_OutputHeader_View", 2200, "OutputPanel_Title");
    auto row = [&](const char* name, int height = kRowHeight) {
        return addRow(outputGroup_, outputRows_, name, height);
    };
    // Made at its full height of 34 + 52 = 86, with the summary box below the pop-up's line.
    // openSettingWindow and fillOutput cut the row to 34 when there is no summary to show.
    QWidget* r = row("_Setting_OutputType_View", kRowHeight + kSummaryHeight);
    rowLabel(r, 2201, "OutputType_Title");
    place(new OutputTypePopUpButton(r), kOutputType, controlFrame(5, kNarrowWidth));
    plainButton(r, kPluginSettings, text("OutputType_DetailBtn"), sideButtonFrame());
    auto* summary =
        place(new QTextEdit(r), kSummary, QRect(kLabelX, kRowHeight, kGroupWidth - 28, kSummaryHeight - 6));
    summary->setReadOnly(true);
    summary->setFrameShape(QFrame::StyledPanel);

    r = row("_Setting_FileName_View", 2 * kRowHeight);
    // The sheet's wording of the title is long: it may take both lines.
    QLabel* nameLabel = rowLabel(r, 2205, "FileName_Title");
    nameLabel->setWordWrap(true);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    nameLabel->setGeometry(kLabelX, 7, kLabelWidth, 2 * kRowHeight - 14);
    auto* name = place(new KD_FTextField(r), kFreeName, controlFrame());
    // Line breaks are refused because the name is a single line, and pasted text could bring them
    // in.
    name->setInvalidCharsInString(QStringLiteral("\r\n"));
    name->setValidLength(kFreeNameMaxLength);
    sheet::checkBox(r, kUseFileNameRule, text("FileName_UseSetting"),
                    QRect(kControlX, kRowHeight + 3, kNarrowWidth, 24));
    plainButton(r, kFileNameDetails, text("FileName_DetailBtn"), sideButtonFrame(kRowHeight + 3));

    r = row("_Setting_FileFormat_View");
    rowLabel(r, 2209, "FileFormat_Title");
    place(new FileFormatPopUpButton(r), kFileFormat, controlFrame(5, kNarrowWidth));
    plainButton(r, kFormatDetails, text("FileFormat_DetailBtn"), sideButtonFrame());

    r = row("_Setting_FileSave_View");
    rowLabel(r, 2212, "FileSave_Title");
    place(new FileSavePopUpButton(r), kSaveFolder, controlFrame());
}

void PanelSettingPopover::buildWholeGroup() {
    wholeGroup_ = newGroup("_Setting_Whole_View", "_Setting_WholeHeader_View", 2300, "WholeTab_Title");
    auto row = [&](const char* name, int height = kRowHeight) {
        return addRow(wholeGroup_, wholeRows_, name, height);
    };
    // The title and the icon have rows of their own because viewListWithPanelModel hides them
    // separately: a job shows its title on one tab and the icon of its input or output on others.
    QWidget* r = row("_Setting_Title_View");
    rowLabel(r, 2301, "Whole_Name");
    auto* title = place(new KdTextField(r), kTitle, controlFrame());
    title->setInvalidCharsInString(QStringLiteral("\r\n"));
    title->setValidLength(kTitleMaxLength);

    // The row is 48 + 12 = 60 high, which leaves 6 above and 6 below the icon; the check box and
    // the button are stacked to the right of it.
    r = row("_Setting_WholeIcon_View", kIconSide + 12);
    rowLabel(r, 2303, "Whole_Icon");
    auto* icon = place(new QLabel(r), kIcon, QRect(kControlX, 6, kIconSide, kIconSide));
    icon->setAlignment(Qt::AlignCenter);
    sheet::checkBox(r, kOwnIcon, text("Whole_IconCheckBox"), QRect(kControlX + kIconSide + 10, 4, 158, 24));
    plainButton(r, kChooseIcon, text("Whole_IconSetBtn"), QRect(kControlX + kIconSide + 10, 32, 100, 24));
}

void PanelSettingPopover::buildOptionGroup() {
    optionGroup_ = newGroup("_Setting_Option_View", "_Setting_OptionHeader_View", 2400, "OptionTab_Title");
    auto row = [&](const char* name, int height = kRowHeight) {
        return addRow(optionGroup_, optionRows_, name, height);
    };
    QWidget* r = row("_Setting_EditImage_View");
    rowLabel(r, 2401, "EditImageAfterScan");
    sheet::checkBox(r, kEditImage, text("Panel_CheckBox"), controlFrame());
    r = row("_Setting_AddScan_View");
    rowLabel(r, 2403, "ValidAddScan");
    sheet::checkBox(r, kAddScan, text("Panel_CheckBox"), controlFrame());
    r = row("_Setting_AssignContents_View");
    // The same flag chooses the label and is passed to the pop-up, so the wording and the choices
    // offered stay in step.
    rowLabel(r, 2405, s_.isSupportedMultiDeviceBtns ? "AllocDevicveBtn" : "AllocJob");
    place(new ScanBtnStatusPopUpButton(s_.isSupportedMultiDeviceBtns, r), kScannerButton, controlFrame());

    r = row("_Setting_OrderContents_View", 96);
    rowLabel(r, 2407, "Orderoutput");
    orderTable_ = place(new QTableWidget(0, 1, r), kOrderTable, QRect(kControlX, 6, kNarrowWidth, 84));
    orderTable_->horizontalHeader()->hide();
    orderTable_->verticalHeader()->hide();
    orderTable_->horizontalHeader()->setStretchLastSection(true);
    orderTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    orderTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    orderTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tags are counted up from kOrderAdd, so the add, remove, up and down tags must be
    // consecutive and in the order of these symbols. The buttons start at 6, 27, 48 and 69 and are
    // 19 high, so the last ends at 88 inside the row of 96.
    const char* symbols[] = {"+", "\u2212", "\u2191", "\u2193"};
    for (int i = 0; i < 4; ++i)
        plainButton(r, kOrderAdd + i, QString::fromUtf8(symbols[i]), QRect(kSideButtonX, 6 + 21 * i, 34, 19));
}

void PanelSettingPopover::connectControl(QWidget* w) {
    // Labels have tags in this range too, but match no branch below and stay unwired. The combo
    // box, line edit and button signals used here come from the user and not from setters such as
    // setText or setChecked, so filling the controls from a model does not write back into it.
    const auto tag = ui::tag(w);
    if (!tag || *tag < 2000 || *tag > 2599)
        return;
    if (auto* popUp = qobject_cast<QComboBox*>(w)) {
        connect(popUp, &QComboBox::activated, this, [this, popUp] { actionFromSettingWindow(popUp); });
    } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        connect(button, &QAbstractButton::clicked, this, [this, button] { actionFromSettingWindow(button); });
    } else if (w == tabBar_) {
        connect(tabBar_, &KdSegmentedControl::segmentClicked, this,
                [this] { actionFromSettingWindow(tabBar_); });
    } else if (w == orderTable_) {
        // Unlike the signals above, this one also comes when code changes the selection, for
        // instance when rows are removed, hence the test that the window is open.
        connect(orderTable_, &QTableWidget::itemSelectionChanged, this, [this] {
            if (isOpen())
                updateOptionOrderButtons();
        });
    }
}

QWidget* PanelSettingPopover::item(int32_t tag) const {
    // What is on show is searched first, then the footer, then each group, so a control is found
    // whichever tab is up. A tag that nothing carries gives null, which setChecked, setEnabled and
    // setShown accept.
    if (QWidget* w = ui::itemInViewFromTag(content_, tag))
        return w;
    if (QWidget* w = ui::itemInViewFromTag(footer_, tag))
        return w;
    // Groups not shown now still hold their controls.
    for (QWidget* group : {tabView_, inputGroup_, outputGroup_, wholeGroup_, optionGroup_})
        if (QWidget* w = ui::itemInViewFromTag(group, tag))
            return w;
    return nullptr;
}

QWidget* PanelSettingPopover::outlet(const char* name) const {
    const auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : it->second;
}

// --- Opening -----------------------------------------------------------------

void PanelSettingPopover::openSettingWindow(const PanelRef& ref) {
    // With a reference, this edits the panel at that place in one of the browsers; without one, it
    // edits the running job from the scan screen. The delete title and the result are reset before
    // the first early return, so a call that opens nothing still clears them.
    auto& host = *s_.host;
    host.hideFieldEditor();
    if (auto* del = item(kDelete))
        static_cast<QAbstractButton*>(del)->setText(text("PanelMenu_Delete"));
    mSettingPanelResult = 0;
    if (isOpen() || !host.isValidAnimation())
        return;

    std::shared_ptr<PanelModel> panel;
    std::shared_ptr<JobModel> job;
    if (ref) {
        if (!host.isMainTopState())
            return;
        host.closePrefsPanel();
        kind_ = ref->first;
        index_ = ref->second;
        const auto& m = *s_.appModel;
        // An index outside the list gives null instead of reading past the end. So does a kind
        // other than 0 to 2, and the test for a null panel further down then returns before
        // anything is shown.
        auto pick = [&](const auto& list) -> std::shared_ptr<PanelModel> {
            return index_ >= 0 && size_t(index_) < list.size() ? list[size_t(index_)] : nullptr;
        };
        switch (kind_) {
        case 0:
            panel = pick(m.inputModel_List.get());
            break;
        case 1:
            panel = pick(m.outputModel_List.get());
            break;
        case 2:
            panel = pick(m.jobModel_List.get());
            break;
        default:
            break;
        }
        isScanScreen_ = false;
        setShown(item(kDelete), true);
        tabBarHidden_ = false;
        job = std::dynamic_pointer_cast<JobModel>(panel);
        if (job)
            job->jobTabType = kTabInput;
    } else {
        kind_ = 2;
        index_ = -1;
        job = host.runningJob();
        panel = job;
        isScanScreen_ = true;
        setShown(item(kDelete), false);
        if (job) {
            // Kept because closeStep writes this value back, so the job leaves the window with the
            // output position it came in with.
            savedOutputIndex_ = job->outputIndex;
            const auto outputs = job->jobOutputModel_List.get();
            // With one output there is nothing to choose between on the scan screen, so the tab
            // view is left out altogether.
            tabBarHidden_ = outputs.size() == 1;
            // With two or more outputs the later of the two positions wins. An outputIndex of 1
            // and a page number of 1 give max(2, 1) = tab 2, which passes over the first output,
            // whose segment updateOutputTab disables. With fewer than two outputs it is tab 1.
            job->jobTabType =
                outputs.size() < 2 ? 1 : std::max(job->outputIndex + 1, host.scanOutputPageNumber());
        }
    }
    if (!panel)
        return;
    // Must be set before the measuring below, since updateOutputTab takes the job from panel_ and
    // not from an argument.
    panel_ = panel;
    host.setTmpPanelModel_Setting(panel);
    prepareOutputTypeMenu();
    prepareFormatMenus();

    // The tallest arrangement sets the height, so switching tabs never
    // resizes; room for a plug-in's summary is kept when one may show it.
    if (QWidget* row = outlet("_Setting_OutputType_View"))
        row->resize(kGroupWidth, anyPluginShowsSummary() ? kRowHeight + kSummaryHeight : kRowHeight);
    float contentHeight = 0;
    if (job) {
        // Measuring puts the job on each tab in turn, so its real tab is kept here and put back
        // after the loop. Without that the window would open on the last tab measured.
        const int32_t remembered = job->jobTabType;
        const int n = int(job->jobOutputModel_List.get().size());
        // Fills segmentTags_, which the loop walks. A job with two outputs has 2 + 3 = 5 tabs in
        // its browser, but only 2 on the scan screen.
        updateOutputTab(isScanScreen_);
        const int tabs = isScanScreen_ ? n : n + 3;
        for (int i = 0; i < tabs && i < int(segmentTags_.size()); ++i) {
            job->jobTabType = segmentTags_[size_t(i)];
            contentHeight = std::max(contentHeight, ui::lengthOfViews(viewListWithPanelModel(job), false));
        }
        // Undoes what the measuring left behind. viewListWithPanelModel hides rows as it goes, so
        // the list for the real tab is made afresh below from rows that are all shown.
        emptyContentView(false);
        unhideGroupRows();
        job->jobTabType = remembered;
    }
    const QList<QWidget*> views = viewListWithPanelModel(panel);
    if (!job)
        contentHeight = ui::lengthOfViews(views, false);
    ui::addViewsInParentView(content_, views);
    ui::layoutViews(views, content_, contentHeight);

    // Geometry: the bubble holds the content and the footer with margins.
    window_->resize(content_->width() + 20, content_->height() + footer_->height() + 30);
    content_->move(13, 13);
    ui::layoutViews({content_, footer_}, nullptr, 0);

    // Filling comes after the views are in content_, because fillOutput restacks them when the
    // summary changes its row's height, and it does so only if the output group is inside.
    setupControls(panel);
    const auto outputs = editedOutputs();
    // An input panel has no outputs, so the plug-ins hear nothing of it, either here or in
    // closeStep.
    if (s_.plugins && !outputs.empty())
        s_.plugins->setupEditingPluginInfoList(outputs);

    // The bubble points at the panel's tile in its browser, or at the output button on the scan
    // screen. Without that button both the anchor and the rectangle stay empty.
    QWidget* anchor = nullptr;
    QRectF rect;
    if (!isScanScreen_) {
        anchor = host.panelBrowser(kind_);
        rect = host.tileRect(kind_, index_);
    } else {
        anchor = host.scanOutputButton();
        if (anchor) {
            // Qt's y grows downwards: raising the rectangle moves it up.
            rect = QRectF(anchor->rect()).translated(0, -8);
            anchor->setFocus();
        }
    }
    // Only a job has outputs to put in order. The table is filled first, since the buttons are
    // enabled from its row count and selection.
    if (job) {
        reloadOrderTable();
        updateOptionOrderButtons();
    }
    KdPopoverWindow::ShowPopoverWindowArgs args;
    args.parent = host.mainWindow();
    args.bounds = rect;
    args.view = anchor;
    args.side = isScanScreen_ ? 2 : 4;
    args.valueFromCorner = 20.0f;
    args.block = [this] { closeStep(); };
    window_->showPopoverWindow(args);
}

// Asks about every plug-in and not just the one in use, because the output type can be switched
// while the window is open and the height is settled beforehand.
bool PanelSettingPopover::anyPluginShowsSummary() const {
    if (!s_.plugins)
        return false;
    const auto ids = s_.plugins->pluginIDList();
    return std::any_of(ids.begin(), ids.end(), [this](const std::string& id) {
        return flagOf(s_.plugins->valueForPluginIDWithType(id, kPluginValueShowSettingSummary));
    });
}

// An output panel gives itself, a job all its outputs in order, and an input or no panel an empty
// list. It reads panel_, so closeStep has to call it before letting go of the panel.
std::vector<std::shared_ptr<OutputModel>> PanelSettingPopover::editedOutputs() const {
    if (auto output = std::dynamic_pointer_cast<OutputModel>(panel_))
        return {output};
    if (auto job = std::dynamic_pointer_cast<JobModel>(panel_))
        return job->jobOutputModel_List.get();
    return {};
}

void PanelSettingPopover::prepareOutputTypeMenu() {
    auto* popUp = popUpAt<OutputTypePopUpButton>(outputGroup_, kOutputType);
    if (!popUp)
        return;
    std::vector<OutputTypePopUpButton::Plugin> plugins;
    if (s_.plugins) {
        const auto ids = s_.plugins->pluginIDList();
        for (size_t i = 0; i < ids.size(); ++i) {
            OutputTypePopUpButton::Plugin p;
            const auto title = s_.plugins->valueForPluginIDWithType(ids[i], kPluginValueTitle);
            const auto icon = s_.plugins->valueForPluginIDWithType(ids[i], kPluginValueIcon);
            // A plug-in that gives no title is listed under its ID, so it can still be chosen.
            p.title = title && title->string() ? *title->string() : ids[i];
            if (icon && icon->string())
                p.iconPath = *icon->string();
            // The position in the plug-in list is the entry's index, and fillOutput later selects
            // by the index the plug-in host gives for an ID, so the two numberings must agree.
            p.index = int32_t(i);
            plugins.push_back(p);
        }
    }
    popUp->remakeMenuList(plugins);
}

void PanelSettingPopover::prepareFormatMenus() {
    auto* popUp = popUpAt<FileFormatPopUpButton>(outputGroup_, kFileFormat);
    if (!popUp || !s_.plugins)
        return;
    for (const auto& id : s_.plugins->pluginIDList()) {
        // The pop-up outlives each opening, so a plug-in's entries are taken out before they are
        // added; otherwise they would pile up from one opening to the next. A plug-in without a
        // list of file types adds an empty one.
        popUp->removeMenuByPluginID(id);
        popUp->addOtherMenu(s_.plugins->supportedFileTypeValueList(id).value_or(std::vector<int32_t>{}), id);
    }
    // Starts from the state with no plug-in; fillOutput then switches the menu to the plug-in of
    // the output being shown.
    popUp->changeMenuByPluginID(std::nullopt);
}

// Closes the gaps of hidden rows by laying out the others alone. It asks isHidden and not
// isVisible, because while the group is off screen isVisible is false for every row, even those
// meant to be shown.
void PanelSettingPopover::layoutGroup(QWidget* group, const QList<QWidget*>& rows) {
    QList<QWidget*> shown;
    for (QWidget* r : rows)
        if (!r->isHidden())
            shown.push_back(r);
    ui::layoutViews(shown, group, 0);
}

void PanelSettingPopover::unhideGroupRows() {
    // Shows rows again whatever an earlier tab hid. Inside a group that is off screen this only
    // clears the row's own hidden mark; nothing appears until the group does.
    for (const auto* rows : {&inputRows_, &outputRows_, &wholeRows_})
        for (QWidget* r : *rows)
            r->show();
}

void PanelSettingPopover::emptyContentView(bool keepTabBar) {
    // The list is a copy, so taking views out during the loop does not disturb it. The views are
    // only taken out, as the same groups are used again for the next tab or opening. keepTabBar
    // leaves the tab view in its place.
    const QList<QWidget*> children = content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!keepTabBar || *it != tabView_)
            ui::removeViewInParentView(content_, *it);
}

QList<QWidget*> PanelSettingPopover::viewListWithPanelModel(const std::shared_ptr<PanelModel>& panel) {
    // More than a query: it hides rows, lays out the groups it names and sets their headers'
    // corners, so the widgets are left as the last call arranged them. It does not touch content_;
    // the caller adds the views. No panel, or an input or output tab whose list is empty, gives an
    // empty list.
    if (!panel)
        return {};
    auto header = [](QWidget* row) {
        for (QObject* child : row->children())
            if (auto* title = dynamic_cast<KdTitleTextFieldCell*>(child))
                return title;
        return static_cast<KdTitleTextFieldCell*>(nullptr);
    };
    auto inputLayout = [&](bool rounded) {
        layoutGroup(inputGroup_, inputRows_);
        header(inputRows_.front())->setIsRounded(rounded);
    };
    auto outputLayout = [&](bool rounded) {
        layoutGroup(outputGroup_, outputRows_);
        header(outputRows_.front())->setIsRounded(rounded);
    };
    QWidget* titleRow = outlet("_Setting_Title_View");
    QWidget* iconRow = outlet("_Setting_WholeIcon_View");
    // Rows are hidden before the layout, so that the group shrinks to what is left. Its header is
    // never rounded, since another view stands above it in each arrangement.
    auto wholeLayout = [&](bool withTitle, bool withIcon) {
        titleRow->setHidden(!withTitle);
        iconRow->setHidden(!withIcon);
        layoutGroup(wholeGroup_, wholeRows_);
        header(wholeRows_.front())->setIsRounded(false);
    };

    QList<QWidget*> views;
    if (std::dynamic_pointer_cast<InputModel>(panel)) {
        inputLayout(true);
        wholeLayout(true, true);
        views = {inputGroup_, wholeGroup_};
    } else if (std::dynamic_pointer_cast<OutputModel>(panel)) {
        outputLayout(true);
        wholeLayout(true, true);
        views = {outputGroup_, wholeGroup_};
    } else if (auto job = std::dynamic_pointer_cast<JobModel>(panel)) {
        // Tabs 1 to 3 are outputs counted from one. The input and output tabs show the icon row
        // without the title, and a tag that matches no test lands on the last branch, with the
        // title and no icon.
        const int32_t tab = job->jobTabType;
        if (tab == kTabInput) {
            if (job->jobInputModel_List.get().empty())
                return {};
            inputLayout(false);
            wholeLayout(false, true);
            views = {tabView_, inputGroup_, wholeGroup_};
        } else if (tab >= 1 && tab <= 3) {
            if (job->jobOutputModel_List.get().empty())
                return {};
            outputLayout(false);
            wholeLayout(false, true);
            views = {tabView_, outputGroup_};
            // On the scan screen an output tab has no icon row, which leaves the output's own
            // settings alone.
            if (!isScanScreen_)
                views.push_back(wholeGroup_);
        } else if (tab == kTabOptions) {
            layoutGroup(optionGroup_, optionRows_);
            header(optionRows_.front())->setIsRounded(false);
            views = {tabView_, optionGroup_};
        } else {
            wholeLayout(true, false);
            views = {tabView_, wholeGroup_};
        }
        // With the tab view gone the output header is the top of the bubble, so it takes the
        // rounded corners it has for a plain output panel.
        if (tabBarHidden_) {
            views.removeAll(tabView_);
            header(outputRows_.front())->setIsRounded(true);
        }
    }
    return views;
}

// --- The tab bar and the order table -----------------------------------------

void PanelSettingPopover::updateOutputTab(bool isScanScreen) {
    auto job = std::dynamic_pointer_cast<JobModel>(panel_);
    if (!job)
        return;
    const int n = int(job->jobOutputModel_List.get().size());
    // The tag is remembered and not the segment's position, because positions shift when outputs
    // are added or removed: the options segment is at 2 with one output and at 3 with two. It must
    // be read before segmentTags_ is cleared.
    const int32_t remembered = selectedSegmentTag();
    const int count = isScanScreen ? n : n + 3;
    std::vector<std::pair<QString, int32_t>> segments;
    if (!isScanScreen)
        segments.push_back({text("JobPanel_TabTitle_Input"), kTabInput});
    const QString output = text("JobPanel_TabTitle_Output");
    // A single output has the bare title; two or more are numbered from one, as their tags are.
    for (int i = 0; i < n; ++i)
        segments.push_back({n == 1 ? output : QString("%1%2").arg(output).arg(i + 1), i + 1});
    if (!isScanScreen) {
        segments.push_back({text("JobPanel_TabTitle_Option"), kTabOptions});
        segments.push_back({text("JobPanel_TabTitle_Whole"), kTabGeneral});
    }
    tabBar_->setSegmentCount(count);
    segmentTags_.clear();
    qreal total = 0;
    const QFontMetricsF metrics(tabBar_->font());
    for (int i = 0; i < count; ++i) {
        tabBar_->setLabel(segments[size_t(i)].first, i);
        const qreal width = metrics.horizontalAdvance(segments[size_t(i)].first) + 12;
        tabBar_->setWidth(width, i);
        total += width;
        segmentTags_.push_back(segments[size_t(i)].second);
    }
    const int tabWidth = tabView_->width();
    QRect frame = tabBar_->geometry();
    // Each segment gets its text width plus 12, and the bar is centred and then moved 8 to the
    // left: a total of 300 in 420 puts it at 60 - 8 = 52.
    frame.setWidth(int(std::ceil(total)));
    frame.moveLeft(int((tabWidth - total) * 0.5 - 8));
    // When the titles are too wide to centre, the bar takes the whole width and the segments share
    // it equally: five in 420 get 420 / 5 - 3 = 81 each.
    if (frame.x() < 0 || frame.width() > tabWidth) {
        frame = QRect(0, frame.y(), tabWidth, frame.height());
        for (int i = 0; i < count; ++i)
            tabBar_->setWidth(qreal(tabWidth) / count - 3, i);
    }
    tabBar_->setGeometry(frame);
    setSelectedSegmentTag(remembered);
    for (int i = 0; i < count; ++i) {
        // On the scan screen segment i is output i, as there is no input segment before it.
        // Outputs before the job's current one can no longer be chosen: an outputIndex of 1
        // disables just the first.
        const bool written = isScanScreen && job->outputIndex > i;
        tabBar_->setEnabled(!written, i);
    }
}

void PanelSettingPopover::setSelectedSegmentTag(int32_t tag) {
    // A tag that is not in the bar, such as that of an output just removed, selects no segment,
    // and selectedSegmentTag then answers -1.
    const auto it = std::find(segmentTags_.begin(), segmentTags_.end(), tag);
    tabBar_->setSelectedSegment(it == segmentTags_.end() ? -1 : int(it - segmentTags_.begin()));
}

int32_t PanelSettingPopover::selectedSegmentTag() const {
    const int s = tabBar_->selectedSegment();
    return s >= 0 && size_t(s) < segmentTags_.size() ? segmentTags_[size_t(s)] : -1;
}

void PanelSettingPopover::reloadOrderTable() {
    auto job = std::dynamic_pointer_cast<JobModel>(panel_);
    const auto outputs = job ? job->jobOutputModel_List.get() : std::vector<std::shared_ptr<OutputModel>>{};
    // Keeps the table's selection signal quiet while rows come and go, so the caller has to run
    // updateOptionOrderButtons afterwards, as openSettingWindow does.
    const QSignalBlocker quiet(orderTable_);
    orderTable_->setRowCount(int(outputs.size()));
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::string id = outputs[i] ? outputs[i]->pluginID.get().value_or("") : "";
        // An output with no plug-in is named as going to a file, and so is a missing one. A
        // plug-in without a title leaves its row blank.
        QString title = text("OutputType_ToFile");
        if (!id.empty() && s_.plugins) {
            const auto t = s_.plugins->valueForPluginIDWithType(id, kPluginValueTitle);
            title = t && t->string() ? QString::fromStdString(*t->string()) : QString();
        }
        orderTable_->setItem(int(i), 0, new QTableWidgetItem(title));
    }
}

void PanelSettingPopover::updateOptionOrderButtons() {
    // With three rows and the first selected, remove and down are on and up is off. The last
    // remaining row cannot be removed, so a job keeps at least one output, and with nothing
    // selected only add can be used.
    const int r = orderTable_->rowCount();
    const auto selected = orderTable_->selectionModel()->selectedRows();
    const int s = selected.isEmpty() ? -1 : selected.front().row();
    setEnabled(item(kOrderAdd), r < kMaxJobOutputs);
    setEnabled(item(kOrderRemove), r > 1 && s >= 0);
    setEnabled(item(kOrderUp), s > 0);
    setEnabled(item(kOrderDown), s >= 0 && s < r - 1);
}

// --- Filling -----------------------------------------------------------------

PanelSettingPopover::Models PanelSettingPopover::modelsOf(const std::shared_ptr<PanelModel>& panel) const {
    // Gathers the models the filling works on. For a job, the input or output comes from
    // jobTabType, while current, which the icon controls use, follows the segment selected in the
    // bar. For a plain panel, current is the panel itself and whole is its own.
    Models m;
    m.input = std::dynamic_pointer_cast<InputModel>(panel);
    m.output = std::dynamic_pointer_cast<OutputModel>(panel);
    m.job = std::dynamic_pointer_cast<JobModel>(panel);
    if (m.job) {
        const int32_t tab = m.job->jobTabType;
        const auto inputs = m.job->jobInputModel_List.get();
        const auto outputs = m.job->jobOutputModel_List.get();
        if (tab == kTabInput && !inputs.empty())
            m.input = inputs.front();
        // Output tabs count from one and the list from zero, so tab 2 is outputs[1]. A tab beyond
        // the list leaves the output null, and nothing is filled for it.
        if (tab >= 1 && tab <= 3 && size_t(tab) <= outputs.size())
            m.output = outputs[size_t(tab) - 1];
        m.whole = m.job->job_WholeModel.get();
        const int32_t segment = selectedSegmentTag();
        if (segment == kTabInput)
            m.current = m.input;
        else if (segment >= 1 && segment <= 3)
            m.current = m.output;
    } else {
        m.whole = m.input    ? m.input->input_WholeModel.get()
                  : m.output ? m.output->output_WholeModel.get()
                             : nullptr;
        m.current = panel;
    }
    return m;
}

void PanelSettingPopover::setupControls(const std::shared_ptr<PanelModel>& panel) {
    if (!panel)
        return;
    Models m = modelsOf(panel);
    if (m.job && !tabBarHidden_)
        setSelectedSegmentTag(m.job->jobTabType);
    if (m.job)
        m = modelsOf(panel); // the selected segment names the icon controls' model
    // A job fills only the group of its current tab; -1 stands for a plain panel, whose one model
    // is filled without a test of the tab.
    const int32_t tab = m.job ? m.job->jobTabType : -1;
    if (m.input && (!m.job || tab == kTabInput))
        fillInput(*m.input);
    if (m.output && (!m.job || (tab >= 1 && tab <= 3)))
        fillOutput(*m.output);
    if (m.job && tab == kTabOptions) {
        setChecked(item(kEditImage), m.job->isImageProcess);
        setChecked(item(kAddScan), m.job->isContinueScan);
        if (auto* popUp = popUpAt<KdSettingPopUpButton>(optionGroup_, kScannerButton))
            popUp->selectItemWithTag(m.job->scanBtnStatus);
    }
    fillWhole(m);
}

void PanelSettingPopover::fillInput(const InputModel& input) {
    // With the driver's own settings in use, the pop-ups and the character direction box still
    // show the stored values but cannot be changed, and only then can the driver dialog be opened.
    const bool driver = input.isUseDriverSetting;
    const std::pair<int32_t, int32_t> popUps[] = {{kColorMode, input.scnStColorType},
                                                  {kPaperSize, input.scnStPaperSizeType},
                                                  {kResolution, input.scnStResolutionType},
                                                  {kScanSide, input.scnStReaderSideType},
                                                  {kSkew, input.scnStSkewType}};
    for (const auto& [tag, value] : popUps) {
        auto* popUp = popUpAt<KdSettingPopUpButton>(inputGroup_, tag);
        popUp->selectItemWithTag(value);
        popUp->setEnabled(!driver);
    }
    setChecked(item(kCharDirection), input.isRecCharDir);
    setEnabled(item(kCharDirection), !driver);
    setChecked(item(kUseDriver), driver);
    setEnabled(item(kDriverDialog), driver);
}

void PanelSettingPopover::fillOutput(const OutputModel& output) {
    const std::string id = output.pluginID.get().value_or("");
    // The plug-in has to be loaded as well as named. If it is not, the output is filled like one
    // saved to a file, with the file name, format and folder controls shown.
    const bool hasPlugin = !id.empty() && s_.plugins && s_.plugins->pluginObjectByID(id) != nullptr;
    bool showSettings = false, showSummary = false, showFileName = true, showFileType = true;
    if (hasPlugin) {
        showSettings = flagOf(s_.plugins->valueForPluginIDWithType(id, kPluginValueShowSettingButton));
        showSummary = flagOf(s_.plugins->valueForPluginIDWithType(id, kPluginValueShowSettingSummary));
        showFileName = flagOf(s_.plugins->valueForPluginIDWithType(id, kPluginValueShowFileNameSetting));
        showFileType = flagOf(s_.plugins->valueForPluginIDWithType(id, kPluginValueShowFileTypeSetting));
    }
    if (auto* popUp = popUpAt<KdSettingPopUpButton>(outputGroup_, kOutputType)) {
        const int32_t index =
            id.empty() || !s_.plugins ? -1 : s_.plugins->indexOfPluginInfoListByPluginID(id);
        popUp->selectItemWithTag(index);
    }
    setShown(item(kPluginSettings), showSettings);

    QString summary;
    if (showSummary)
        summary =
            QString::fromStdString(s_.plugins->settingSummary(id, output.pluginGUID.get().value_or("")));
    auto* box = static_cast<QTextEdit*>(item(kSummary));
    setShown(box, showSummary);
    if (showSummary) {
        box->setFont(QApplication::font());
        box->setPlainText(summary);
    }
    // Without a summary its row keeps only the pop-up's line.
    if (QWidget* row = outlet("_Setting_OutputType_View")) {
        const int height = showSummary ? kRowHeight + kSummaryHeight : kRowHeight;
        if (row->height() != height) {
            row->resize(row->width(), height);
            // Restacking is needed only while the group is on show; otherwise
            // viewListWithPanelModel lays it out when its turn comes.
            if (outputGroup_->parent() == content_) {
                layoutGroup(outputGroup_, outputRows_);
                QList<QWidget*> stack;
                for (QWidget* v : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (!v->isHidden())
                        stack.push_back(v);
                // Children come in the order in which they were put in, which need not be the
                // order on screen, so they are sorted by height before the views below the changed
                // row are moved up or down.
                std::sort(stack.begin(), stack.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
                ui::layoutViews(stack, nullptr, 0);
            }
        }
    }

    for (int tag : {2205, kFreeName, kUseFileNameRule, kFileNameDetails, 2209})
        setShown(item(tag), showFileName);
    // A field being typed in is left alone: each keystroke runs the action, and setting the text
    // again would move the cursor to the end.
    if (auto* field = qobject_cast<QLineEdit*>(item(kFreeName)); field && !field->hasFocus())
        field->setText(QString::fromStdString(output.freeFileName.get().value_or("")));
    setChecked(item(kUseFileNameRule), output.isUseFNSetting);
    setEnabled(item(kFileNameDetails), output.isUseFNSetting);

    auto* format = popUpAt<FileFormatPopUpButton>(outputGroup_, kFileFormat);
    setShown(format, showFileType);
    if (showFileType) {
        // The menu has to hold this plug-in's file types before the stored type is selected, or
        // the tag might not be among its items.
        format->changeMenuByPluginID(output.pluginID.get());
        format->selectItemWithTag(output.fileFormatType);
    }
    setShown(item(kFormatDetails), showFileName && output.fileFormatType != 3);

    // The save folder is for outputs written to a file, so its title and pop-up go away when a
    // plug-in takes the output.
    setShown(item(2212), !hasPlugin);
    auto* save = popUpAt<KdSettingPopUpButton>(outputGroup_, kSaveFolder);
    setShown(save, !hasPlugin);
    if (!hasPlugin) {
        // The item for the output's own folder shows the path itself, so its text is renewed on
        // each filling; with no path it is blank.
        const int index = save->indexOfItemWithTag(vocab::kSaveTypeOwnFolder);
        if (index >= 0)
            save->setItemText(index, QString::fromStdString(output.fileSavePath().value_or("")));
        save->selectItemWithTag(output.saveType);
    }
}

// A job or a null model gives no icon, and fillWhole then clears the picture.
qx::ui::ImageRef PanelSettingPopover::iconOf(const PanelModel* model) const {
    if (auto* input = dynamic_cast<const InputModel*>(model))
        return PanelIBCell::getInputIcon(input);
    if (auto* output = dynamic_cast<const OutputModel*>(model))
        return PanelIBCell::getOutputIcon(output);
    return nullptr;
}

void PanelSettingPopover::fillWhole(const Models& m) {
    if (!m.whole)
        return;
    if (!outlet("_Setting_Title_View")->isHidden())
        if (auto* title = qobject_cast<QLineEdit*>(item(kTitle)); title && !title->hasFocus())
            title->setText(QString::fromStdString(m.whole->title.get().value_or("")));
    // In a job, the title comes from the job's own whole model but the icon from the input or
    // output selected in the bar. With neither, the box is unchecked and the button disabled.
    const auto own = m.current ? m.current->wholeModel() : nullptr;
    setChecked(item(kOwnIcon), own && own->useAlternateIcon);
    setEnabled(item(kChooseIcon), own && own->useAlternateIcon);
    if (!outlet("_Setting_WholeIcon_View")->isHidden()) {
        auto* view = static_cast<QLabel*>(item(kIcon));
        const auto icon = iconOf(m.current.get());
        // Scaled in device pixels so that the icon stays sharp: at a ratio of 2 the 48-point view
        // takes a picture of up to 96 by 96, with its proportions kept.
        view->setPixmap(icon ? QPixmap::fromImage(icon->render(view->devicePixelRatioF()))
                                   .scaled(view->size() * view->devicePixelRatioF(), Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation)
                             : QPixmap());
    }
}

// --- The text fields' delegate -------------------------------------------------

void PanelSettingPopover::controlTextDidChange(QWidget* control) {
    // Passes each keystroke in the two free text fields on at once, so the model does not wait for
    // the field to lose focus. A control without a tag counts as 0 and is ignored.
    const int tag = control ? ui::tag(control).value_or(0) : 0;
    if (tag == kFreeName || tag == kTitle)
        actionFromSettingWindow(control);
}

void PanelSettingPopover::controlTextDidEndEditing(QWidget* control) {
    const int tag = control ? ui::tag(control).value_or(0) : 0;
    if (tag != kFreeName && tag != kTitle)
        return;
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        // Spaces are trimmed only when editing ends, since doing it at each keystroke would make
        // it impossible to type a space between two words. The text is set only if it differs,
        // which leaves the cursor and undo history alone otherwise.
        if (auto trimmed = PgwUtilsMethod::deleteSpaceHeadAndTail(field->text().toStdString()))
            if (QString::fromStdString(*trimmed) != field->text())
                field->setText(QString::fromStdString(*trimmed));
    }
    // Needed even after setText above, because that does not emit textEdited and the trimmed text
    // would not reach the model.
    actionFromSettingWindow(control);
}

// --- Closing -------------------------------------------------------------------

void PanelSettingPopover::closeStep() {
    // The flag stays up for the whole step and is lowered on the last line, so an early return
    // added in between would leave it set.
    sIsClosingSettingWindow = true;
    auto& host = *s_.host;
    // This copy keeps the model alive after the panel is removed from its list and panel_ is
    // reset; the scan screen branch near the end still needs it.
    const std::shared_ptr<PanelModel> panel = panel_;

    orderTable_->setRowCount(0);
    emptyContentView(false);
    unhideGroupRows();
    tabBarHidden_ = false;

    // The title is trimmed in the model too, as the window can close without the field having
    // finished its editing. A missing title becomes an empty one.
    if (auto whole = panel ? panel->wholeModel() : nullptr)
        whole->title.set(
            PgwUtilsMethod::deleteSpaceHeadAndTail(whole->title.get().value_or("")).value_or(""));
    // Taken while panel_ is still set. The list also holds on to the outputs, so the plug-in
    // clean-up after a removal can still go through them.
    const auto outputs = editedOutputs();
    if (s_.plugins && !outputs.empty())
        s_.plugins->clearExceptTargetFileFormatType(outputs);

    const auto& m = *s_.appModel;
    const int32_t sizeType = kind_ == 0   ? m.input_PanelSizeType
                             : kind_ == 1 ? m.output_PanelSizeType
                                          : m.job_PanelSizeType;
    if (auto job = std::dynamic_pointer_cast<JobModel>(panel)) {
        // -1 means no scanner button. If this job took button 2 and another job had it, the other
        // is set to -1 and its tile redrawn; jobs are compared by pointer, so this one keeps its
        // button. The scan screen edits the running job and takes no button from the others.
        if (!isScanScreen_ && job->scanBtnStatus != -1) {
            // A scanner button starts one job at most.
            for (const auto& other : m.jobModel_List.get()) {
                if (other && other != job && other->scanBtnStatus == job->scanBtnStatus) {
                    other->scanBtnStatus = -1;
                    PanelIBCell::createPanelImage(other.get(), sizeType);
                }
            }
        }
        // The tab is only a state of the window, so it is put back for the next opening, when the
        // measuring loop will have moved it again.
        job->jobTabType = kTabInput;
    }
    // Result 1 asks for deletion, which applies only to a panel in a browser, never to the running
    // job. A deleted panel is removed instead of having its tile drawn again.
    const bool deleted = !isScanScreen_ && mSettingPanelResult == 1;
    if (!isScanScreen_) {
        if (deleted) {
            host.removePanel(kind_, index_);
        } else if (panel) {
            PanelIBCell::createPanelImage(panel.get(), sizeType);
        }
    }
    if (s_.plugins && !outputs.empty())
        s_.plugins->deleteDisusedPluginID(outputs);
    panel_.reset();
    host.setTmpPanelModel_Setting(nullptr);
    if (!isScanScreen_) {
        // After a deletion index_ names another panel or none, so the browser is reloaded without
        // an index.
        host.reloadBrowser(kind_, deleted ? std::nullopt : std::optional<int64_t>(index_));
    } else {
        host.showScanInfo();
        if (auto job = std::dynamic_pointer_cast<JobModel>(panel))
            job->outputIndex = savedOutputIndex_;
    }
    // Cleared so that a deletion does not carry over into the next close.
    mSettingPanelResult = 0;
    // The main window comes back to the front after the bubble, but not when the user has hidden
    // the application, which this would bring back up.
    if (KdWindow* main = host.mainWindow(); main && !host.isApplicationHidden()) {
        main->raise();
        main->activateWindow();
    }
    sIsClosingSettingWindow = false;
}

} // namespace pgw
